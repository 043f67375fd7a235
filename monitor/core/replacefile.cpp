#include "replacefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

Status replacefile(const QString &folder, const QString &name, const QByteArray &bytes, mode_t mode)
{
    const auto failed = [](const QString &what) {
        return Error{Error::InvalidArgument, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))};
    };
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(QStringLiteral("cannot open the folder ") + folder);
    // A name of our own, created here and now: nothing planted can stand in for it.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temp = "." + QFile::encodeName(name) + "." + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const Error e = failed(QStringLiteral("cannot create a file in ") + folder);
        ::close(dir);
        return e;
    }
    // The file replaced keeps its permissions (a group's write on a shared folder, say), never
    // more than mode allows; the umask does not narrow them again.
    struct stat old {};
    if (::fstatat(dir, QFile::encodeName(name).constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & mode & 0777);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = done == bytes.size();
    int writeerrno = errno;
    // On the disk before it takes the name: after a power cut the name holds the old file or
    // the whole new one, never an empty one.
    const bool synced = written && ::fsync(fd) == 0;
    if (written && !synced)
        writeerrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        ::unlinkat(dir, temp.constData(), 0);
        ::close(dir);
        errno = synced ? errno : writeerrno;
        return failed(QStringLiteral("cannot write ") + name);
    }
    // rename replaces whatever stands under the name (a link included) in one step.
    if (::renameat(dir, temp.constData(), dir, QFile::encodeName(name).constData()) != 0) {
        const Error e = failed(QStringLiteral("cannot replace ") + name);
        ::unlinkat(dir, temp.constData(), 0);
        ::close(dir);
        return e;
    }
    // And the folder, so that the rename itself survives a power cut. The file is in place by
    // now whatever this answers (some file systems cannot sync a folder).
    ::fsync(dir);
    ::close(dir);
    return {};
}

} // namespace core
