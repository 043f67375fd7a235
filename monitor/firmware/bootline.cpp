/*
 * Forwards each BootLine call to the shared serial port, fixing its settings to 19200 baud, no
 * parity, 8 data bits and 1 stop bit when the line is opened.
 */
#include "bootline.h"

#include "serialport.h"

namespace firmware {

void SerialBootLine::setComPort(int comNumber)
{
    m_port.setComPort(comNumber);
}

int SerialBootLine::comPort() const
{
    return m_port.comPort();
}

bool SerialBootLine::open()
{
    return m_port.setSettings(QStringLiteral("19200,N,8,1")) && m_port.open();
}

void SerialBootLine::close()
{
    m_port.close();
}

bool SerialBootLine::isOpen() const
{
    return m_port.isOpen();
}

bool SerialBootLine::write(const QByteArray &bytes)
{
    // True only when the port reports every byte written; a partial write counts as failure.
    return m_port.write(bytes) == bytes.size();
}

QByteArray SerialBootLine::readAll()
{
    return m_port.readAll();
}

bool SerialBootLine::waitForReadyRead(int ms)
{
    return m_port.waitForReadyRead(ms);
}

} // namespace firmware
