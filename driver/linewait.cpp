#include "linewait.h"

#include "serialport.h"

#include <utility>

LineWait::LineWait(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LineWait::fire);
}

LineWait::~LineWait()
{
    unhook();
}

void LineWait::after(int ms, std::function<void()> then)
{
    cancel();
    m_then = std::move(then);
    m_timer.start(qMax(0, ms));
}

void LineWait::forbytes(platform::SerialPort *port, int ms, std::function<void()> then)
{
    cancel();
    m_then = std::move(then);
    if (port && port->isOpen()) {
        m_port = port;
        // The wait must hear the bytes arrive, also on a line read quietly otherwise.
        m_quiet = port->quietReading();
        m_data = connect(port, &platform::SerialPort::readyRead, this, &LineWait::fire);
        m_lost = connect(port, &platform::SerialPort::deviceLost, this, &LineWait::fire);
        port->setQuietReading(false);
        // Bytes that came before the wait began wake nobody: look at once.
        if (port->bytesAvailable() > 0)
            ms = 0;
    }
    m_timer.start(qMax(0, ms));
}

void LineWait::cancel()
{
    m_timer.stop();
    unhook();
    m_then = nullptr;
}

void LineWait::unhook()
{
    disconnect(m_data);
    disconnect(m_lost);
    if (m_port && m_port->isOpen())
        m_port->setQuietReading(m_quiet);
    m_port = nullptr;
}

void LineWait::fire()
{
    m_timer.stop();
    unhook();
    // The callback may start the next wait on this object.
    if (std::function<void()> then = std::exchange(m_then, nullptr))
        then();
}
