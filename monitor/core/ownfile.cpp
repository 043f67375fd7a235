/*
 * Opens a named file once and keeps the descriptor only when fstat shows a regular file owned by
 * the effective user, so the check and the later read concern the same file. The stat taken at
 * open also guards remove, which unlinks the name only while it still leads to the same device and
 * inode. A refused open leaves m_fd at -1, and missing() tells ENOENT apart from every other
 * failure.
 */
#include "ownfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace core {

bool acceptablerequest(mode_t mode, uid_t owner, uid_t user)
{
    // Both tests are needed: S_ISREG turns away directories, devices and FIFOs, and the owner test
    // turns away a file of another user.
    return S_ISREG(mode) && owner == user;
}

OwnFile::OwnFile(const QString &path) : m_path(path)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing; a link refused by O_NOFOLLOW or a permission error leaves
        // it false.
        m_missing = errno == ENOENT;
        return;
    }
    // The descriptor is checked, not the name, so a name swapped after the open cannot change what
    // was checked.
    if (::fstat(fd, &m_stat) != 0 || !acceptablerequest(m_stat.st_mode, m_stat.st_uid, ::geteuid())) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

OwnFile::~OwnFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> OwnFile::firstline(bool complete)
{
    if (m_fd < 0)
        return std::nullopt;
    QByteArray data(MaxLine, Qt::Uninitialized);
    qint64 got = 0;
    qsizetype end = -1;
    // Short reads loop. For a file "abc\ndef" the first read returns 7 bytes, the scan stops at
    // index 3 and "abc" is returned.
    while (got < MaxLine && end < 0) {
        const ssize_t n = ::read(m_fd, data.data() + got, size_t(MaxLine - got));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // Only the bytes this read added are scanned, from offset got onward.
        for (qsizetype i = got; i < got + n; ++i) {
            if (data[i] == '\r' || data[i] == '\n') {
                end = i;
                break;
            }
        }
        got += n;
    }
    // With no line end, end of file makes the whole content the line, while a full buffer is
    // refused only when complete is asked for.
    if (end < 0) {
        if (complete && got >= MaxLine)
            return std::nullopt;
        end = got;
    }
    return data.left(end);
}

bool OwnFile::remove()
{
    struct stat now {};
    const QByteArray name = QFile::encodeName(m_path);
    // lstat does not follow links, so a link now put under the name has another inode and is left
    // alone.
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != m_stat.st_dev || now.st_ino != m_stat.st_ino)
        return false;
    return ::unlink(name.constData()) == 0;
}

} // namespace core
