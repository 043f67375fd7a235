#include "unpackfolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr char Prefix[] = "brevok-setup-";

// A folder of name in folder, this user's and no link, locked exclusively; -1 when it is none
// or a running setup holds it.
int lockLeftBehind(const QString &folder, const QString &name)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

UnpackFolder::UnpackFolder()
{
    const QString temp = QDir::tempPath();
    // A setup starting at the same moment may clear a folder made here before it is locked:
    // once locked, it must still be there.
    for (int attempt = 0; attempt < 3 && m_lock < 0; ++attempt) {
        m_dir = std::make_unique<QTemporaryDir>(QDir(temp).filePath(QLatin1String(Prefix) + QStringLiteral("XXXXXX")));
        if (!m_dir->isValid()) {
            m_error = m_dir->errorString();
            return;
        }
        const int fd = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            m_lock = fd;
        } else {
            m_error = QStringLiteral("cannot hold %1: %2").arg(m_dir->path(), QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (m_lock >= 0)
        clearLeftBehind(temp);
}

UnpackFolder::~UnpackFolder()
{
    m_dir.reset();
    if (m_lock >= 0)
        ::close(m_lock);
}

void UnpackFolder::clearLeftBehind(const QString &folder)
{
    static const QRegularExpression form(QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QLatin1String(Prefix)));
    const QStringList names = QDir(folder).entryList({QLatin1String(Prefix) + QLatin1Char('*')},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!form.match(name).hasMatch())
            continue;
        const int fd = lockLeftBehind(folder, name);
        if (fd < 0)
            continue;
        // Held while it goes, so that no other setup starts on it meanwhile.
        QDir(QDir(folder).filePath(name)).removeRecursively();
        ::close(fd);
    }
}

} // namespace installer
