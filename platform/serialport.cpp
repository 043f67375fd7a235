#include "serialport.h"

#include "comports.h"

#include <QSerialPort>
#include <QSocketNotifier>

#include <poll.h>

namespace platform {

bool parseSerialSettings(const QString &text, SerialSettings *out)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    SerialSettings s;
    s.baud = parts[0].toInt(&ok);
    if (!ok || s.baud <= 0)
        return false;
    if (parts[1].size() != 1 || !QStringLiteral("NEOMS").contains(parts[1].toUpper()))
        return false;
    s.parity = parts[1].toUpper().at(0).toLatin1();
    s.dataBits = parts[2].toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return false;
    if (parts[3] == QLatin1String("1"))
        s.stopBits = 1;
    else if (parts[3] == QLatin1String("2"))
        s.stopBits = 2;
    else
        return false;
    if (out)
        *out = s;
    return true;
}

SerialPort::SerialPort(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    // While quiet, bytes are taken in by the reader's own calls; it is not told of them.
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        if (!m_quiet)
            emit readyRead();
    });
    connect(m_port, &QSerialPort::errorOccurred, this, [this] { onQtError(); });
}

SerialPort::~SerialPort()
{
    close();
}

void SerialPort::setComPort(int comNumber)
{
    m_comNumber = comNumber;
    m_path.clear();
}

void SerialPort::setDevicePath(const QString &path)
{
    m_comNumber = 0;
    m_path = path;
}

bool SerialPort::setSettings(const QString &text)
{
    SerialSettings s;
    if (!parseSerialSettings(text, &s)) {
        setError(SerialError::BadSettings, QStringLiteral("bad serial settings: %1").arg(text));
        return false;
    }
    m_settings = s;
    m_settingsText = text;
    return true;
}

bool SerialPort::open()
{
    if (m_port->isOpen())
        m_port->close();
    clearError();
    QString device = m_path;
    if (m_comNumber > 0) {
        device = comPortDevice(m_comNumber);
        if (device.isEmpty()) {
            setError(SerialError::NotFound, QStringLiteral("COM%1 does not exist").arg(m_comNumber));
            return false;
        }
        m_path = device;
    }
    return openDevice(device);
}

bool SerialPort::reopen(const QString &device)
{
    if (m_port->isOpen())
        m_port->close();
    clearError();
    m_path = device;
    return openDevice(device);
}

bool SerialPort::openDevice(const QString &device)
{
    if (device.isEmpty()) {
        setError(SerialError::NotFound, QStringLiteral("no serial device chosen"));
        return false;
    }
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const auto e = m_port->error();
        const SerialError mine = e == QSerialPort::DeviceNotFoundError ? SerialError::NotFound
                               : e == QSerialPort::PermissionError     ? SerialError::PermissionDenied
                                                                       : SerialError::Other;
        setError(mine, m_port->errorString());
        m_port->clearError();
        return false;
    }
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (m_settings.parity) {
    case 'E': parity = QSerialPort::EvenParity; break;
    case 'O': parity = QSerialPort::OddParity; break;
    case 'M': parity = QSerialPort::MarkParity; break;
    case 'S': parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    const bool ok = m_port->setBaudRate(m_settings.baud)
                 && m_port->setParity(parity)
                 && m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits))
                 && m_port->setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
                 && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        setError(SerialError::Other, m_port->errorString());
        m_port->clearError();
        m_port->close();
        return false;
    }
    m_info = serialDeviceInfo(device);
    return true;
}

void SerialPort::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialPort::isOpen() const
{
    return m_port->isOpen();
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (!m_port->isOpen()) {
        setError(SerialError::NotOpen, QStringLiteral("port not open"));
        return -1;
    }
    const qint64 n = m_port->write(data);
    if (n < 0) {
        checkLost();
        if (m_error == SerialError::None)
            setError(SerialError::Other, m_port->errorString());
        return -1;
    }
    // Push the bytes out now: callers write a command and then wait for its reply.
    m_port->flush();
    checkLost();
    return n;
}

QByteArray SerialPort::readAll()
{
    if (!m_port->isOpen())
        return QByteArray();
    // Take in what the kernel holds without waiting, also when no event loop has run.
    liftQuiet();
    if (!m_port->waitForReadyRead(0))
        checkHangup();
    checkLost();
    // A device that hung up was closed just now: nothing more to read from it.
    if (!m_port->isOpen())
        return QByteArray();
    const QByteArray data = m_port->readAll();
    restoreQuiet();
    return data;
}

qint64 SerialPort::bytesAvailable() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

void SerialPort::discardInput()
{
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    readAll();
}

bool SerialPort::waitForReadyRead(int ms)
{
    if (!m_port->isOpen())
        return false;
    liftQuiet();
    const bool got = m_port->waitForReadyRead(ms);
    if (!got)
        checkHangup();
    checkLost();
    restoreQuiet();
    return got;
}

// QSerialPort stops listening while its read buffer is full, so a buffer of one byte lets at
// most one notification through between two reads; putting its read notifier to sleep after
// each read saves that one as well. Reads lift the limit to take in everything.
void SerialPort::setQuietReading(bool quiet)
{
    m_quiet = quiet;
    m_port->setReadBufferSize(0);   // wakes the notifier
    restoreQuiet();
}

void SerialPort::liftQuiet()
{
    if (m_quiet)
        m_port->setReadBufferSize(0);
}

void SerialPort::restoreQuiet()
{
    if (!m_quiet)
        return;
    m_port->setReadBufferSize(1);
    const auto notifiers = m_port->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *n : notifiers) {
        if (n->type() == QSocketNotifier::Read)
            n->setEnabled(false);
    }
}

bool SerialPort::waitForBytesWritten(int ms)
{
    if (!m_port->isOpen())
        return false;
    const bool done = m_port->waitForBytesWritten(ms);
    checkLost();
    return done;
}

void SerialPort::clearError()
{
    m_error = SerialError::None;
    m_errorString.clear();
}

void SerialPort::setError(SerialError e, const QString &text)
{
    m_error = e;
    m_errorString = text;
}

// A tty whose other end is gone can stay silent to QSerialPort's waits: ask the device.
void SerialPort::checkHangup()
{
    if (!m_port->isOpen() || m_port->bytesAvailable() > 0)
        return;
    pollfd p{static_cast<int>(m_port->handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return;
    m_port->close();
    setError(SerialError::DeviceLost, QStringLiteral("the device hung up"));
    emit deviceLost();
}

void SerialPort::onQtError()
{
    checkLost();
}

// A vanished device shows as a resource error (an unplugged USB converter) or as a read or
// write that fails on a hung-up tty (the far end of a pseudo-terminal closed). A working tty
// never fails a read, so all three count as lost. The port is closed then, so that a reopen
// can find the device again.
void SerialPort::checkLost()
{
    const auto e = m_port->error();
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) {
        if (e == QSerialPort::TimeoutError)
            m_port->clearError();
        return;
    }
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError
        || e == QSerialPort::WriteError) {
        const QString text = m_port->errorString();
        m_port->clearError();
        const bool wasOpen = m_port->isOpen();
        if (wasOpen)
            m_port->close();
        setError(SerialError::DeviceLost, text);
        if (wasOpen)
            emit deviceLost();
    }
    // Other errors belong to the call that caused them (open, settings), which reports them.
}

} // namespace platform
