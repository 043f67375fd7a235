#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace firmware {

FolderLock::FolderLock(const QString &folder) : m_folder(folder)
{
}

FolderLock::~FolderLock()
{
    unlock();
}

QString FolderLock::lockfilename()
{
    return QStringLiteral("firmware.lock");
}

bool FolderLock::tryLock()
{
    if (locked())
        return true;
    m_busy = false;
    m_error.clear();
    QDir().mkpath(m_folder);
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(lockfilename()));
    // The file is never removed: a lock on a name that another holder could unlink and make
    // anew would lock nothing.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A lock file made by another account of a shared folder may not be written by this one:
    // an flock needs no more than reading it.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int denied = errno;
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            errno = denied;   // none there, and none may be made
    }
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_busy = errno == EWOULDBLOCK;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FolderLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace firmware
