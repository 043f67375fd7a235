#include "portprobe.h"

#include "pumpreply.h"

#include "serialport.h"

#include <QTimer>

#include <utility>

namespace mainwindow {

namespace {
// A pump answers "i" within milliseconds; a USB-serial converter and a loaded machine add some.
constexpr int AnswerLimitMs = 1500;
} // namespace

PortProbe::PortProbe(QObject *parent) : QObject(parent), m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { finish(false, QStringLiteral("no answer")); });
}

PortProbe::~PortProbe() = default;

bool PortProbe::start(int comport, Done done)
{
    if (m_port)
        return false;
    m_done = std::move(done);
    m_answer.clear();
    m_port = std::make_unique<platform::SerialPort>();
    m_port->setComPort(comport);
    if (!m_port->open()) {
        const QString why = m_port->errorString();
        // Told from the event loop, as an answer would be.
        QTimer::singleShot(0, this, [this, why] { finish(false, why); });
        return true;
    }
    connect(m_port.get(), &platform::SerialPort::readyRead, this, [this] {
        m_answer += m_port->readAll();
        const QString text = QString::fromLatin1(m_answer);
        if (text.contains(pumpreply::Prompt) || text.contains(pumpreply::BootloaderMark))
            finish(true, {});
    });
    connect(m_port.get(), &platform::SerialPort::deviceLost, this, [this] { finish(false, QStringLiteral("the device went away")); });
    m_port->discardInput();
    if (m_port->write(QByteArrayLiteral("i\r")) < 0) {
        const QString why = m_port->errorString();
        QTimer::singleShot(0, this, [this, why] { finish(false, why); });
        return true;
    }
    m_limit->start(AnswerLimitMs);
    return true;
}

void PortProbe::finish(bool answered, const QString &why)
{
    if (!m_port)
        return;
    m_limit->stop();
    // Let go before anybody is told: the driver is handed the port next.
    std::unique_ptr<platform::SerialPort> port = std::move(m_port);
    port->disconnect(this);
    port->close();
    const Done done = std::exchange(m_done, {});
    if (done)
        done(answered, why);
}

} // namespace mainwindow
