/*
 * Maps COM numbers to serial devices. A registered entry under the ports folder (a symlink, or a
 * file whose first line names the device) comes first; otherwise the Nth of the system's sorted
 * serial devices is used. BREVOK_COM_ONLY narrows everything to one COM number. Entries written by
 * registerComPort carry the device's change time as their own modification time, which
 * comPortEntryRecords compares with a device to tell whether the entry still names it.
 */
#include "comports.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/sysmacros.h>

namespace platform {

QString portsFolder()
{
    return QDir(dataFolder()).filePath(QStringLiteral("ports"));
}

static QString entryPath(int comNumber)
{
    return QDir(portsFolder()).filePath(QStringLiteral("COM%1").arg(comNumber));
}

namespace {

// Empty unless a lister was set; serialDevices then uses it instead of QSerialPortInfo.
std::function<QList<SerialDeviceInfo>()> &lister()
{
    static std::function<QList<SerialDeviceInfo>()> l;
    return l;
}

} // namespace

void setSerialDeviceLister(std::function<QList<SerialDeviceInfo>()> l)
{
    lister() = std::move(l);
}

QList<SerialDeviceInfo> serialDevices()
{
    QList<SerialDeviceInfo> devices;
    if (lister()) {
        devices = lister()();
    } else {
        const auto ports = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : ports) {
            SerialDeviceInfo d;
            d.path = info.systemLocation();
            if (info.hasVendorIdentifier())
                d.vendor = info.vendorIdentifier();
            if (info.hasProductIdentifier())
                d.product = info.productIdentifier();
            d.serialNumber = info.serialNumber();
            devices << d;
        }
    }
    // Sorted by path so that the fallback numbering in comPortDevice is stable; e.g. with
    // /dev/ttyACM0 and /dev/ttyUSB0, COM1 is ttyACM0.
    std::sort(devices.begin(), devices.end(),
              [](const SerialDeviceInfo &a, const SerialDeviceInfo &b) { return a.path < b.path; });
    return devices;
}

QStringList systemSerialDevices()
{
    QStringList devices;
    for (const SerialDeviceInfo &d : serialDevices())
        devices << d.path;
    devices.removeDuplicates();
    return devices;
}

SerialDeviceInfo serialDeviceInfo(const QString &path)
{
    // A link such as /dev/serial/by-id/... names the device it points to now.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const SerialDeviceInfo &d : serialDevices()) {
        // Matches either the path as given or both paths resolving to the same real file; the
        // result keeps the caller's path.
        if (d.path == path || (!canonical.isEmpty() && QFileInfo(d.path).canonicalFilePath() == canonical)) {
            SerialDeviceInfo found = d;
            found.path = path;
            return found;
        }
    }
    SerialDeviceInfo unknown;
    unknown.path = path;
    return unknown;
}

QString findUsbDevice(const SerialDeviceInfo &wanted)
{
    if (!wanted.hasUsbIdentity())
        return QString();
    QString found;
    for (const SerialDeviceInfo &d : serialDevices()) {
        if (!d.sameUsbIdentity(wanted))
            continue;
        if (!found.isEmpty())
            return QString();   // not one device: none can be told for the lost one
        found = d.path;
    }
    return found;
}

int comPortOnly()
{
    const QByteArray value = qgetenv("BREVOK_COM_ONLY").trimmed();
    if (value.isEmpty())
        return 0;
    // An unset or blank variable means no restriction (0). A value that is not a positive integer
    // gives -1, and comPortLeftOut then leaves every port out, since no COM number equals -1.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n >= 1)
        return n;
    // Said once per program: every port it opens asks.
    static const bool warned = [&value] {
        qWarning("BREVOK_COM_ONLY=%s is no COM number (1, 2, ...): no COM port leads anywhere", value.constData());
        return true;
    }();
    Q_UNUSED(warned);
    return -1;
}

bool comPortLeftOut(int comNumber)
{
    const int only = comPortOnly();
    return only != 0 && comNumber != only;
}

QString comPortDevice(int comNumber)
{
    if (comNumber < 1 || comPortLeftOut(comNumber))
        return QString();
    const QString entry = comPortEntry(comNumber);
    // With BREVOK_COM_ONLY set, only a registered entry counts; the position in the device list is
    // used only without it. E.g. with three devices and no entry, COM2 is the second sorted path.
    if (!entry.isEmpty() || comPortOnly() != 0)
        return entry;
    const QStringList devices = systemSerialDevices();
    return comNumber <= devices.size() ? devices.at(comNumber - 1) : QString();
}

QString comPortEntry(int comNumber)
{
    if (comNumber < 1)
        return QString();
    const QFileInfo entry(entryPath(comNumber));
    if (entry.isSymLink())
        return entry.symLinkTarget();
    if (entry.isFile()) {
        QFile f(entry.filePath());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
        return line;
    }
    return QString();
}

QString comPortEntryStamp(int comNumber)
{
    if (comNumber < 1)
        return QString();
    struct stat st {};
    if (::lstat(QFile::encodeName(entryPath(comNumber)).constData(), &st) != 0)
        return QString();
    // Uses lstat, so the stamp describes the entry itself; replacing it (a new inode) or changing
    // its metadata changes the stamp, letting callers tell a re-registered entry from the one they
    // read.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_ctim.tv_sec))
        .arg(qlonglong(st.st_ctim.tv_nsec));
}

bool comPortEntryRecords(int comNumber, int deviceFd)
{
    struct stat entry {};
    struct stat device {};
    if (comNumber < 1 || ::lstat(QFile::encodeName(entryPath(comNumber)).constData(), &entry) != 0
        || !S_ISLNK(entry.st_mode) || ::fstat(deviceFd, &device) != 0)
        return false;
    // Only a symlink entry can match. registerComPort set its modification time to the device's
    // change time, so equality means the device is the one the entry was written for.
    return entry.st_mtim.tv_sec == device.st_ctim.tv_sec && entry.st_mtim.tv_nsec == device.st_ctim.tv_nsec;
}

bool comPortEntryRecords(int comNumber, const QString &device)
{
    const QByteArray path = QFile::encodeName(device);
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool records = comPortEntryRecords(comNumber, fd);
    ::close(fd);
    return records;
}

bool isPseudoTerminal(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Unix 98 pseudo-terminals' far ends (/dev/pts/N).
    const unsigned int m = major(st.st_rdev);
    // A path that stat cannot read, or that is not a character device in this major range, counts
    // as no pseudo-terminal.
    return m >= 136 && m <= 143;
}

bool registerComPort(int comNumber, const QString &devicePath)
{
    if (comNumber < 1 || devicePath.isEmpty())
        return false;
    if (!QDir().mkpath(portsFolder()))
        return false;
    const QString path = entryPath(comNumber);
    // Replace atomically, so that a reader never finds the entry missing.
    const QString tmp = path + QStringLiteral(".new");
    // A leftover .new from an earlier failed call would make the link fail.
    QFile::remove(tmp);
    if (!QFile::link(devicePath, tmp))
        return false;
    // The entry records when the device it names was made (its change time, as the entry's
    // own modification time): a pseudo-terminal's number goes to the next terminal opened, and
    // only this records which one the entry was written for (comPortEntryRecords).
    struct stat device {};
    if (::stat(QFile::encodeName(devicePath).constData(), &device) == 0) {
        // AT_SYMLINK_NOFOLLOW stamps the link itself, not the device. If stat fails, the link
        // keeps its own times and comPortEntryRecords will not match it.
        const timespec times[2] = {device.st_ctim, device.st_ctim};
        ::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

bool unregisterComPort(int comNumber)
{
    const QString path = entryPath(comNumber);
    // Also true when there was nothing to remove; false only while a link is still there after the
    // attempt.
    return QFile::remove(path) || !QFileInfo(path).isSymLink();
}

} // namespace platform
