#pragma once
// The PC's power time-outs that would end a long watch of the pump: a sleeping PC drops the
// serial line and the recording stops. The monitor asks, for its own run only, that the screen
// not blank and the system not sleep:
//   monitor time-out   an inhibition of org.freedesktop.ScreenSaver (session bus)
//   standby time-out   a login1 inhibitor lock "sleep:idle", mode "block" (system bus), whose
//                      file descriptor is held until the program ends
//   disk time-out      no desktop equivalent: left as the PC has it
// Mains and battery ask for the same thing. Nothing on the PC is changed beyond the run.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace platform {

enum class PowerSetting {
    MonitorTimeoutAC,
    MonitorTimeoutDC,
    StandbyTimeoutAC,
    StandbyTimeoutDC,
    DiskTimeoutAC,
    DiskTimeoutDC,
};

class PowerSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PowerSettings() override = default;

    // Starts the request that keeps setting from acting while this program runs, without
    // waiting for it. False when it cannot be started (logged, one line).
    virtual bool setNever(PowerSetting setting) = 0;
};

class DesktopPower : public PowerSettings {
    Q_OBJECT
public:
    explicit DesktopPower(const QDBusConnection &session = QDBusConnection::sessionBus(),
                          const QDBusConnection &system = QDBusConnection::systemBus(),
                          QObject *parent = nullptr);
    ~DesktopPower() override;   // gives both inhibitions back

    bool setNever(PowerSetting setting) override;

    bool sleepInhibited() const { return m_sleep.state == Held; }
    bool screenInhibited() const { return m_screen.state == Held; }

signals:
    // A request has been answered (held or failed).
    void answered();

private:
    enum State { Idle, Pending, Held, Failed };
    struct Inhibition {
        State state = Idle;
        bool missinglogged = false;
    };
    bool request(Inhibition &which, QDBusConnection &bus, const QDBusMessage &call, const char *what);

    QDBusConnection m_session;
    QDBusConnection m_system;
    Inhibition m_sleep;
    Inhibition m_screen;
    QDBusUnixFileDescriptor m_sleeplock;
    uint m_screencookie = 0;
    bool m_disklogged = false;
};

// The installed power settings: a DesktopPower on the desktop's buses unless a test installed
// another.
PowerSettings &power();
void setPower(PowerSettings *p);   // nullptr goes back to the real one; the caller keeps ownership

} // namespace platform
