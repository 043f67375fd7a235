#pragma once
// Whether a pump answers on a COM port the driver does not hold: the port is opened as the
// driver opens it (a port another program holds is left alone), "i" is written as the driver's
// own port test writes it, and the port is let go again once the pump's prompt (or its
// bootloader's answer) has come, or after a second and a half, with its line's settings as they
// were found. Nothing waits meanwhile: the answer comes from the event loop. The monitor asks so
// for the port the user chose while the driver serves the pump on another port, which stays
// shown until the chosen port answers.
//
// Only the device that port's pump answered on is asked: a COM number names a path, and the
// device behind the path may be another program's by now (a pseudo-terminal whose simulated pump
// ended goes, with its number, to the next terminal opened; another converter may sit where the
// pump's was). A converter is known by its USB identity, a pseudo-terminal by its COM entry and
// its node (a terminal opened anew under the same number is another node); an entry written
// anew since (a simulated pump started again, the user's own new link) names the port's device
// afresh, as the driver's recovery takes it.

#include "comports.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace platform {
class SerialPort;
}

namespace mainwindow {

// The device a COM port leads to, as it stands when taken.
struct PortDevice {
    int comport = 0;
    QString path;                      // where the COM number led (empty: nowhere)
    QString entrystamp;                // its COM entry (platform::comPortEntryStamp); empty: none
    bool pty = false;
    QString node;                      // a pseudo-terminal's node: its number and when it was made
    platform::SerialDeviceInfo usb;    // a converter's identity
    static PortDevice now(int comport);
    QString text() const;              // for the log: the path, and the identity it is known by
};

enum class PortLook {
    Away,    // nothing there now (the line unplugged, the simulated pump gone)
    Same,    // the device the pump answered on
    Other,   // another device: not to be asked
};
// What comport leads to now, against the device its pump answered on.
PortLook lookat(const PortDevice &answered, const PortDevice &now);

class PortProbe : public QObject {
public:
    enum class Outcome {
        Answered,   // a pump (or its bootloader) answered
        Silent,     // the device is the pump's, but no pump answered (why says what it gave)
        Away,       // nothing to ask there
        Other,      // the port leads to another device: it was not asked
    };
    // Runs once, from the event loop.
    using Done = std::function<void(Outcome outcome, const QString &why)>;

    explicit PortProbe(QObject *parent = nullptr);
    ~PortProbe() override;

    // Asks comport, when it still leads to answered's device. False (done not run) while a probe
    // is under way.
    bool start(int comport, const PortDevice &answered, Done done);
    bool running() const { return m_port != nullptr || m_done != nullptr; }

private:
    void finish(Outcome outcome, const QString &why);

    std::unique_ptr<platform::SerialPort> m_port;
    QTimer *m_limit;
    QByteArray m_answer;
    Done m_done;
};

} // namespace mainwindow
