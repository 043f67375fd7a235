/*
 * Keeps the PC's screen from blanking and the system from sleeping while the program runs, by
 * asking over D-Bus for two inhibitions: a screen saver Inhibit on the session bus, answered with
 * a cookie, and a login1 "sleep:idle" block on the system bus, answered with a file descriptor.
 * setNever maps each setting to one of them, and request sends the call without waiting. When the
 * reply arrives, the matching Inhibition moves from Pending to Held or Failed and answered is
 * emitted. The destructor hands the cookie back, and the sleep lock ends when the descriptor
 * member closes. power() returns a PowerSettings installed through setPower, otherwise one shared
 * DesktopPower.
 */
#include "powersettings.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPower, "brevok.power")

namespace platform {

namespace {

const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Who = QStringLiteral("Kaliver");
const QString Why = QStringLiteral("watching a pump: sleep would cut the serial line");

// Not owned here; while null, power() falls back to the shared DesktopPower.
PowerSettings *installedPower = nullptr;

} // namespace

DesktopPower::DesktopPower(const QDBusConnection &session, const QDBusConnection &system, QObject *parent)
    : PowerSettings(parent), m_session(session), m_system(system)
{
}

DesktopPower::~DesktopPower()
{
    // Only a Held screen inhibition has a cookie to give back; send does not wait for an answer,
    // so the destructor never blocks on the bus.
    if (m_screen.state == Held && m_session.isConnected()) {
        m_session.send(QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                                      QStringLiteral("UnInhibit"))
                       << m_screencookie);
    }
    // The sleep lock ends when its descriptor closes, with m_sleeplock.
}

bool DesktopPower::setNever(PowerSetting setting)
{
    switch (setting) {
    case PowerSetting::MonitorTimeoutAC:
    case PowerSetting::MonitorTimeoutDC:
        // AC and DC land on the same Inhibition, so the second call finds it Pending or Held and
        // returns true without a second bus call.
        return request(m_screen, m_session,
                       QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                                      QStringLiteral("Inhibit"))
                           << Who << Why,
                       "screen saver");
    case PowerSetting::StandbyTimeoutAC:
    case PowerSetting::StandbyTimeoutDC:
        return request(m_sleep, m_system,
                       QDBusMessage::createMethodCall(Login1Service, Login1Path, Login1Manager, QStringLiteral("Inhibit"))
                           << QStringLiteral("sleep:idle") << Who << Why << QStringLiteral("block"),
                       "sleep inhibitor");
    case PowerSetting::DiskTimeoutAC:
    case PowerSetting::DiskTimeoutDC:
        if (!m_disklogged) {
            m_disklogged = true;
            qCInfo(lcPower) << "disk time-out: no desktop equivalent, left as the PC has it";
        }
        // Logged once per object, but always false: nothing is requested for the disk.
        return false;
    }
    return false;
}

bool DesktopPower::request(Inhibition &which, QDBusConnection &bus, const QDBusMessage &call, const char *what)
{
    // Mains and battery share one inhibition: a second request joins the first.
    if (which.state == Pending || which.state == Held)
        return true;
    // A Failed state is neither Pending nor Held, so a later call tries again, while the
    // missing-bus warning is written only once per Inhibition.
    if (!bus.isConnected()) {
        which.state = Failed;
        if (!which.missinglogged) {
            which.missinglogged = true;
            qCWarning(lcPower).noquote() << what << "not requested: no bus connection";
        }
        return false;
    }
    which.state = Pending;
    // The watcher is parented to this object and released with deleteLater once its reply has been
    // handled.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // Only m_sleep and m_screen are ever passed, so a flag is enough for the reply handler to pick
    // the member again.
    const bool sleep = &which == &m_sleep;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sleep, what] {
        watcher->deleteLater();
        Inhibition &w = sleep ? m_sleep : m_screen;
        const QDBusMessage reply = watcher->reply();
        // An error, or a reply without arguments, leaves Failed, which lets a later setNever
        // retry.
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
            w.state = Failed;
            qCWarning(lcPower).noquote() << what << "not granted:" << reply.errorMessage();
        } else if (sleep) {
            // login1 answers with a descriptor, and the lock lasts as long as it stays open, so
            // holding it in m_sleeplock keeps sleep blocked.
            m_sleeplock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            w.state = m_sleeplock.isValid() ? Held : Failed;
            if (!m_sleeplock.isValid())
                qCWarning(lcPower).noquote() << what << "not granted: no lock descriptor";
        } else {
            // The cookie is what UnInhibit needs in the destructor.
            m_screencookie = reply.arguments().constFirst().toUInt();
            w.state = Held;
        }
        emit answered();
    });
    return true;
}

PowerSettings &power()
{
    if (installedPower)
        return *installedPower;
    // Ends with the application, which gives the inhibitions back.
    static QPointer<DesktopPower> desktop;
    // QPointer turns null once the application deletes the object, so a later call builds a fresh
    // one instead of using a dangling pointer.
    if (!desktop)
        desktop = new DesktopPower(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                                   QCoreApplication::instance());
    return *desktop;
}

void setPower(PowerSettings *p)
{
    // Passing nullptr makes power() return the DesktopPower again.
    installedPower = p;
}

} // namespace platform
