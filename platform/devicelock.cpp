#include "devicelock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

QMutex &guard()
{
    static QMutex m;
    return m;
}

QStringList &folders()
{
    static QStringList f;
    return f;
}

// The notices already given: each stale lock file (and its PID) is named once per process.
QSet<QString> &said()
{
    static QSet<QString> s;
    return s;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// LCK.. and the device's name below /dev with '/' as '_': "LCK..ttyUSB0", "LCK..pts_3".
QString lockName(const QString &path)
{
    QString name = path;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

struct OldLock {
    qint64 pid = 0;
    QString program;   // the program that wrote it, where the file names it
};

// An old lock file: the PID as text (padded with blanks, as the serial tools write it), on
// the first line; a second line names the program where Qt wrote the file.
OldLock readOldLock(const QString &file)
{
    OldLock lock;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return lock;
    const QList<QByteArray> lines = f.read(4096).split('\n');
    bool ok = false;
    lock.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok)
        lock.pid = 0;
    lock.program = QString::fromLocal8Bit(lines.value(1).trimmed());
    return lock;
}

enum class Owner { None, Gone, Reused, Lives };

// A process that has ended but was not reaped yet by its parent holds nothing any more.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the name, which may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Whether the process of a lock file lives: a PID that is gone, or that another program has
// been given since (the name the kernel keeps, at most 15 characters, differs), holds nothing.
Owner ownerOf(const OldLock &lock)
{
    if (lock.pid <= 0 || lock.pid > std::numeric_limits<pid_t>::max())
        return Owner::None;
    if ((::kill(pid_t(lock.pid), 0) != 0 && errno == ESRCH) || ended(lock.pid))
        return Owner::Gone;
    if (lock.program.isEmpty())
        return Owner::Lives;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(lock.pid));
    if (!comm.open(QIODevice::ReadOnly))
        return Owner::Lives;
    const QString running = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return running.isEmpty() || QFileInfo(lock.program).fileName().left(15) == running ? Owner::Lives : Owner::Reused;
}

bool lives(const OldLock &lock)
{
    return ownerOf(lock) == Owner::Lives;
}

// The PID of a lock of the kernel's on device's file (flock and its kin), from /proc/locks.
qint64 kernelLockHolder(const QString &device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"; a waiter's line has "->" after the number.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] == "->")
            continue;
        const QList<QByteArray> id = f[5].split(':');
        if (id.size() != 3)
            continue;
        bool okMajor = false, okMinor = false, okInode = false;
        const uint maj = id[0].toUInt(&okMajor, 16);
        const uint min = id[1].toUInt(&okMinor, 16);
        const qulonglong inode = id[2].toULongLong(&okInode);
        if (!okMajor || !okMinor || !okInode || maj != major(st.st_dev) || min != minor(st.st_dev)
            || inode != qulonglong(st.st_ino))
            continue;
        const qint64 pid = f[4].toLongLong();
        if (pid > 0)
            return pid;
    }
    return 0;
}

struct OldLockCheck {
    qint64 holder = 0;       // a live process that holds the device by its lock file
    QStringList notices;
};

// The old scheme's lock files of device: a live one refuses it; a stale one is removed, and
// where it cannot be (another user's file in the sticky lock folder) it is passed over.
OldLockCheck checkOldLocks(const QString &device)
{
    OldLockCheck check;
    for (const QString &file : oldLockFiles(device)) {
        if (!QFileInfo::exists(file))
            continue;
        const OldLock lock = readOldLock(file);
        const Owner owner = ownerOf(lock);
        if (owner == Owner::Lives) {
            check.holder = lock.pid;
            return check;
        }
        const bool removed = QFile::remove(file);
        const QString key = file + QLatin1Char(' ') + QString::number(lock.pid);
        const QMutexLocker locker(&guard());
        if (said().contains(key))
            continue;
        said().insert(key);
        const QString whose = owner == Owner::Gone     ? QStringLiteral("PID %1, gone").arg(lock.pid)
                            : owner == Owner::Reused ? QStringLiteral("PID %1, now another program's").arg(lock.pid)
                                                     : QStringLiteral("no PID");
        check.notices << (removed ? QStringLiteral("stale lock file %1 (%2): removed").arg(file, whose)
                                  : QStringLiteral("stale lock file %1 (%2) cannot be removed: the port is "
                                                   "used all the same")
                                        .arg(file, whose));
    }
    return check;
}

DeviceOpen refused(int fd, qint64 holder)
{
    if (fd >= 0)
        ::close(fd);
    DeviceOpen r;
    r.error = EBUSY;
    r.holder = holder;
    r.errorString = heldText(holder);
    return r;
}

// Root opens no device a user owns: a user's pseudo-terminal (a simulated pump, a terminal) is
// that user's line, whatever its number says. The owner's uid when root must leave it, else -1.
qint64 usersdevice(const struct stat &st)
{
    return ::geteuid() == 0 && st.st_uid != 0 ? qint64(st.st_uid) : -1;
}

DeviceOpen ownedbyuser(int fd, qint64 uid)
{
    if (fd >= 0)
        ::close(fd);
    DeviceOpen r;
    r.error = EACCES;
    r.errorString = QStringLiteral("a user's device (owner uid %1): not opened as root").arg(uid);
    return r;
}

} // namespace

QString heldText(qint64 holder)
{
    return holder > 0 ? QStringLiteral("held by another program (PID %1)").arg(holder)
                      : QStringLiteral("held by another program");
}

void setOldLockFolders(const QStringList &f)
{
    const QMutexLocker locker(&guard());
    folders() = f;
}

QStringList oldLockFiles(const QString &device)
{
    QStringList lockFolders;
    {
        const QMutexLocker locker(&guard());
        lockFolders = folders();
    }
    if (lockFolders.isEmpty()) {
        // /var/lock is a link to /run/lock on most systems: each folder once.
        for (const QString &folder : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")}) {
            const QString real = QFileInfo(folder).canonicalFilePath();
            if (!real.isEmpty() && !lockFolders.contains(real))
                lockFolders << real;
        }
    }
    // A link such as /dev/serial/by-id/... was locked under its own name or its device's.
    QStringList names{lockName(device)};
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty() && !names.contains(lockName(canonical)))
        names << lockName(canonical);
    QStringList files;
    for (const QString &folder : std::as_const(lockFolders)) {
        for (const QString &name : std::as_const(names))
            files << QDir(folder).filePath(name);
    }
    return files;
}

qint64 deviceHolder(const QString &device)
{
    if (const qint64 pid = kernelLockHolder(device))
        return pid;
    for (const QString &file : oldLockFiles(device)) {
        const OldLock lock = readOldLock(file);
        if (lives(lock))
            return lock.pid;
    }
    return 0;
}

DeviceOpen openHeldDevice(const QString &device, DeviceHold hold)
{
    DeviceOpen r;
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (const qint64 uid = usersdevice(st); uid >= 0)
            return ownedbyuser(-1, uid);
    }
    // Non-blocking: no wait for a carrier, and reads and writes that never wait.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // EBUSY: another program marked the line exclusive.
        if (error == EBUSY)
            return refused(-1, deviceHolder(device));
        r.error = error;
        r.errorString = errnoText(error);
        return r;
    }
    // The device opened is the one looked at: not another put in its place meanwhile.
    if (::fstat(fd, &st) == 0) {
        if (const qint64 uid = usersdevice(st); uid >= 0)
            return ownedbyuser(fd, uid);
    }
    // The lock comes before anything else: a line held elsewhere keeps its settings and mark.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return refused(fd, kernelLockHolder(device));
        ::close(fd);
        r.error = error;
        r.errorString = errnoText(error);
        return r;
    }
    const OldLockCheck old = checkOldLocks(device);
    if (old.holder > 0) {
        DeviceOpen held = refused(fd, old.holder);
        held.notices = old.notices;
        return held;
    }
    // Another program's exclusive mark without a lock (a terminal program): a normal user's
    // open fails on it with EBUSY, root's passes. Refused all the same, its mark untouched.
    int othersmark = 0;
    if (::ioctl(fd, TIOCGEXCL, &othersmark) == 0 && othersmark != 0) {
        // Our own lock goes first: it is not the holder to name.
        ::close(fd);
        DeviceOpen held = refused(-1, deviceHolder(device));
        held.notices = old.notices;
        return held;
    }
    r.notices = old.notices;
    if (hold == DeviceHold::Exclusive) {
        if (::ioctl(fd, TIOCEXCL) != 0) {
            r.error = errno;
            r.errorString = r.error == ENOTTY ? QStringLiteral("not a serial device") : errnoText(r.error);
            ::close(fd);
            return r;
        }
        r.marked = true;
    }
    r.fd = fd;
    return r;
}

bool DeviceLock::tryLock(const QString &device)
{
    release();
    m_device = device;
    const DeviceOpen r = openHeldDevice(device, DeviceHold::LockOnly);
    for (const QString &notice : r.notices)
        qWarning().noquote() << "serial port:" << notice;
    m_holder = r.holder;
    m_error = r.errorString;
    m_fd = r.fd;
    return m_fd >= 0;
}

void DeviceLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
