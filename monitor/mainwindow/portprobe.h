#pragma once
// Whether a pump answers on a COM port the driver does not hold: the port is opened as the
// driver opens it (a port another program holds is left alone), "i" is written as the driver's
// own port test writes it, and the port is let go again once the pump's prompt (or its
// bootloader's answer) has come, or after a second and a half. Nothing waits meanwhile: the
// answer comes from the event loop. The monitor asks so for the port the user chose while the
// driver serves the pump on another port, which stays shown until the chosen port answers.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace platform {
class SerialPort;
}

namespace mainwindow {

class PortProbe : public QObject {
public:
    // answered: a pump (or its bootloader) answered; why: what the port gave otherwise, for the
    // log. Runs once, from the event loop.
    using Done = std::function<void(bool answered, const QString &why)>;

    explicit PortProbe(QObject *parent = nullptr);
    ~PortProbe() override;

    // False (done not run) while a probe is under way.
    bool start(int comport, Done done);
    bool running() const { return m_port != nullptr; }

private:
    void finish(bool answered, const QString &why);

    std::unique_ptr<platform::SerialPort> m_port;
    QTimer *m_limit;
    QByteArray m_answer;
    Done m_done;
};

} // namespace mainwindow
