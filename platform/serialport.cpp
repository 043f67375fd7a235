#include "serialport.h"

#include "comports.h"
#include "devicelock.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

SerialPort::SerialPort(QObject *parent)
    : QObject(parent),
      m_readNotifier(new QSocketNotifier(QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(QSocketNotifier::Write, this))
{
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] {
        const qsizetype before = m_input.size();
        if (!takeIn())
            return;
        if (m_input.size() == before)
            checkHangup();
        // While quiet, bytes are taken in by the reader's own calls; it is not told of them.
        else if (!m_quiet)
            emit readyRead();
    });
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        flushOutput();
        updateNotifiers();
    });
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
    close();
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
    close();
    clearError();
    m_path = device;
    return openDevice(device);
}

bool SerialPort::openDevice(const QString &device)
{
    m_holder = 0;
    if (device.isEmpty()) {
        setError(SerialError::NotFound, QStringLiteral("no serial device chosen"));
        return false;
    }
    const DeviceOpen opened = openHeldDevice(device, DeviceHold::Exclusive);
    for (const QString &text : opened.notices) {
        qWarning().noquote() << "serial port:" << text;
        emit notice(text);
    }
    if (opened.fd < 0) {
        m_holder = opened.holder;
        const int e = opened.error;
        const SerialError mine = (e == ENOENT || e == ENODEV || e == ENXIO) ? SerialError::NotFound
                               : (e == EBUSY || e == EACCES || e == EPERM)  ? SerialError::PermissionDenied
                                                                            : SerialError::Other;
        setError(mine, opened.errorString);
        return false;
    }
    m_fd = opened.fd;
    m_marked = opened.marked;
    if (!applySettings()) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        close();
        setError(SerialError::Other, QStringLiteral("cannot set the line up: %1").arg(why));
        return false;
    }
    m_readNotifier->setSocket(m_fd);
    m_writeNotifier->setSocket(m_fd);
    updateNotifiers();
    m_info = serialDeviceInfo(device);
    m_pty = isPseudoTerminal(device);
    m_entryStamp = m_comNumber > 0 ? comPortEntryStamp(m_comNumber) : QString();
    m_entryRecords = m_pty && m_comNumber > 0 && comPortEntryRecords(m_comNumber, m_fd);
    return true;
}

namespace {

speed_t speedOf(qint32 baud)
{
    struct Rate { qint32 baud; speed_t speed; };
    static const Rate rates[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    };
    for (const Rate &r : rates) {
        if (r.baud == baud)
            return r.speed;
    }
    return B0;
}

} // namespace

// Raw bytes both ways, no flow control, no echo; a read waits for nothing (the descriptor is
// non-blocking) and gives 0 only when the line hung up.
bool SerialPort::applySettings()
{
    const speed_t speed = speedOf(m_settings.baud);
    if (speed == B0) {
        errno = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return false;
    if (m_restoreLine)
        m_foundLine = std::make_unique<termios>(t);
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    switch (m_settings.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (m_settings.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (m_settings.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return ::tcsetattr(m_fd, TCSANOW, &t) == 0;
}

void SerialPort::close()
{
    if (m_fd < 0)
        return;
    // Off before the descriptor goes: a notifier must never watch a closed one.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (const std::unique_ptr<termios> found = std::move(m_foundLine))
        ::tcsetattr(m_fd, TCSANOW, found.get());
    // The mark stays with the device while anybody else has it open (a pseudo-terminal's far
    // end keeps its side open): lifted here when it is ours, never another program's; the
    // lock goes with the descriptor.
    if (m_marked)
        ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_marked = false;
    m_input.clear();
    m_output.clear();
}

bool SerialPort::isOpen() const
{
    return m_fd >= 0;
}

void SerialPort::updateNotifiers()
{
    m_readNotifier->setEnabled(m_fd >= 0 && !m_quiet);
    m_writeNotifier->setEnabled(m_fd >= 0 && !m_output.isEmpty());
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (m_fd < 0) {
        setError(SerialError::NotOpen, QStringLiteral("port not open"));
        return -1;
    }
    m_output += data;
    // Out now as far as the line takes it: callers write a command and then wait for its reply.
    if (!flushOutput())
        return -1;
    updateNotifiers();
    return data.size();
}

bool SerialPort::flushOutput()
{
    while (m_fd >= 0 && !m_output.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_output.constData(), size_t(m_output.size()));
        if (n > 0) {
            m_output.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;   // the rest when the line takes it
        lose(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
        return false;
    }
    return m_fd >= 0;
}

// A working line never fails a read: a read of nothing (a hung-up tty) or one that fails (the
// far end of a pseudo-terminal closed, an unplugged converter) means the device is gone.
bool SerialPort::takeIn()
{
    char chunk[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_input.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        lose(n == 0 ? QStringLiteral("the device hung up") : QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return false;
}

// A tty whose other end is gone may report it only by its poll flags: true while it is there.
bool SerialPort::checkHangup()
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)) || bytesAvailable() > 0)
        return true;
    lose(QStringLiteral("the device hung up"));
    return false;
}

void SerialPort::lose(const QString &text)
{
    const bool wasOpen = m_fd >= 0;
    close();
    setError(SerialError::DeviceLost, text);
    if (wasOpen)
        emit deviceLost();
}

QByteArray SerialPort::readAll()
{
    if (m_fd < 0)
        return QByteArray();
    // Takes in what the kernel holds without waiting, also when no event loop has run. A device
    // that hung up was closed just now: nothing more comes from it.
    if (!takeIn())
        return QByteArray();
    QByteArray data;
    data.swap(m_input);
    return data;
}

qint64 SerialPort::bytesAvailable() const
{
    if (m_fd < 0)
        return 0;
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
        waiting = 0;
    return m_input.size() + waiting;
}

void SerialPort::discardInput()
{
    if (m_fd < 0)
        return;
    ::tcflush(m_fd, TCIFLUSH);
    m_input.clear();
    readAll();
}

bool SerialPort::waitForReadyRead(int ms)
{
    if (m_fd < 0)
        return false;
    const QDeadlineTimer deadline(qMax(0, ms));
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(deadline.remainingTime()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const qsizetype before = m_input.size();
        if (!takeIn())
            return false;
        if (m_input.size() > before) {
            if (!m_quiet)
                emit readyRead();
            return true;
        }
        // Woken without a byte: a line that hung up says so by its flags alone.
        if (!checkHangup() || deadline.hasExpired())
            return false;
    }
}

bool SerialPort::waitForBytesWritten(int ms)
{
    if (m_fd < 0 || m_output.isEmpty())
        return false;
    const QDeadlineTimer deadline(qMax(0, ms));
    while (!m_output.isEmpty()) {
        pollfd p{m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(deadline.remainingTime()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (!flushOutput())
            return false;
    }
    updateNotifiers();
    return true;
}

// Quiet: the read notifier sleeps, so that arriving bytes wake nobody; the reads take them in.
void SerialPort::setQuietReading(bool quiet)
{
    m_quiet = quiet;
    updateNotifiers();
}

void SerialPort::clearError()
{
    m_error = SerialError::None;
    m_errorString.clear();
    m_holder = 0;
}

void SerialPort::setError(SerialError e, const QString &text)
{
    m_error = e;
    m_errorString = text;
}

} // namespace platform
