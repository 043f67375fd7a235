#include "workfolder.h"

#include "fileowner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr int MaxDepth = 64;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The names in the open folder fd, without "." and "..", from a listing of its own.
QList<QByteArray> entriesOf(int fd)
{
    QList<QByteArray> out;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return out;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return out;
    }
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out << QByteArray(e->d_name);
    ::closedir(dir);
    return out;
}

// Whether the open folders a and b lie on one mount.
bool sameMount(int a, int b)
{
    struct statx sa {}, sb {};
    if (::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &sa) == 0 && ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &sb) == 0
        && (sa.stx_mask & sb.stx_mask & STATX_MNT_ID))
        return sa.stx_mnt_id == sb.stx_mnt_id;
    // Kernels that tell no mount id: another file system at least is told apart.
    struct stat ta {}, tb {};
    return ::fstat(a, &ta) == 0 && ::fstat(b, &tb) == 0 && ta.st_dev == tb.st_dev;
}

// Opens the folder name in the open folder dirfd: never through a link, and never into a folder
// mounted there (EXDEV), so that what is emptied is the folder this user's run made, not
// whatever file system was mounted at its name. -1 with errno when it cannot.
int openFolderIn(int dirfd, const char *name)
{
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const int fd = int(::syscall(SYS_openat2, dirfd, name, &how, sizeof how));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return fd;
    // Without openat2: the folder opened must lie on its parent's mount.
    const int opened = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened >= 0 && !sameMount(dirfd, opened)) {
        ::close(opened);
        errno = EXDEV;
        return -1;
    }
    return opened;
}

bool removeBelow(int fd, int depth)
{
    bool whole = true;
    for (const QByteArray &name : entriesOf(fd)) {
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = depth < MaxDepth ? openFolderIn(fd, name.constData()) : -1;
            if (sub < 0) {
                whole = false;
                continue;
            }
            whole = removeBelow(sub, depth + 1) && whole;
            ::close(sub);
            whole = ::unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0 && whole;
        } else {
            whole = ::unlinkat(fd, name.constData(), 0) == 0 && whole;
        }
    }
    return whole;
}

// Whether the entry name of parent is still the folder open as fd.
bool stillThere(int parent, const QByteArray &name, int fd)
{
    struct stat at {}, held {};
    return ::fstatat(parent, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0
           && S_ISDIR(at.st_mode) && at.st_dev == held.st_dev && at.st_ino == held.st_ino;
}

// The folder and its content go, through the parent's descriptor and its own.
void removeFolder(int parent, const QByteArray &name, int fd)
{
    removeBelow(fd, 0);
    if (stillThere(parent, name, fd))
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

} // namespace

bool removeContents(int fd)
{
    return removeBelow(fd, 0);
}

QString WorkFolder::parentFolder(const QString &rootFallback, QString *why)
{
    if (::geteuid() != 0)
        return QDir::tempPath();
    // The temporary folder the caller's environment names is no place for root unless no user
    // could change it.
    QString refused;
    const QString temp = qEnvironmentVariable("TMPDIR");
    if (!temp.isEmpty() && QDir::isAbsolutePath(temp) && platform::onlyRootMayChange(temp, &refused))
        return QDir::cleanPath(temp);
    if (!rootFallback.isEmpty() && QDir::isAbsolutePath(rootFallback)
        && platform::onlyRootMayChange(rootFallback, &refused))
        return QDir::cleanPath(rootFallback);
    if (refused.isEmpty())
        refused = QStringLiteral("TMPDIR names no such folder");
    if (why)
        *why = QStringLiteral("run as root, there is no folder that only root may change to work in: %1. Set TMPDIR to "
                              "a folder that only root may change, or make %2 one (root's, and writable by no one "
                              "else, as every folder above it)")
                   .arg(refused, rootFallback.isEmpty() ? QStringLiteral("the root folder") : rootFallback);
    return QString();
}

WorkFolder::WorkFolder(const QString &prefix, const QString &rootFallback)
{
    const QString parent = parentFolder(rootFallback, &m_error);
    if (parent.isEmpty())
        return;
    m_parent = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (m_parent < 0 || ::fstat(m_parent, &st) != 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(parent, systemError(errno));
        return;
    }
    if (::geteuid() == 0 && platform::othersMayChange(st)) {
        m_error = QStringLiteral("%1 may be changed by users other than root").arg(parent);
        return;
    }
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // A run starting at the same moment may clear a folder made here before it is locked: once
    // locked, it must still be there.
    for (int attempt = 0; attempt < 100 && !m_folder.isOpen(); ++attempt) {
        QByteArray name = QFile::encodeName(prefix);
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
        if (::mkdirat(m_parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = QStringLiteral("cannot make a folder in %1: %2").arg(parent, systemError(errno));
            return;
        }
        const int fd = openFolderIn(m_parent, name.constData());
        struct stat own {};
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fchmod(fd, 0700) == 0 && ::fstat(fd, &own) == 0
            && own.st_nlink > 0 && own.st_uid == ::geteuid() && stillThere(m_parent, name, fd)) {
            m_name = QFile::decodeName(name);
            m_folder = SafeFolder::adopt(fd, QDir(parent).filePath(m_name));
            m_error.clear();
        } else {
            m_error = QStringLiteral("cannot hold a folder in %1: %2").arg(parent, systemError(errno));
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (m_folder.isOpen())
        clearLeftBehind(m_parent, prefix, m_name);
}

WorkFolder::~WorkFolder()
{
    if (m_folder.isOpen())
        removeFolder(m_parent, QFile::encodeName(m_name), m_folder.fd());
    m_folder = SafeFolder();
    if (m_parent >= 0)
        ::close(m_parent);
}

void WorkFolder::clearLeftBehind(int parentFd, const QString &prefix, const QString &own)
{
    const QRegularExpression form(QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(prefix)));
    for (const QByteArray &name : entriesOf(parentFd)) {
        // This run's own folder is never left behind, whatever now stands at its name.
        const QString decoded = QFile::decodeName(name);
        if (decoded == own || !form.match(decoded).hasMatch())
            continue;
        const int fd = openFolderIn(parentFd, name.constData());
        if (fd < 0)
            continue;
        struct stat st {};
        // Held while it goes, so that no other run starts on it meanwhile.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeFolder(parentFd, name, fd);
        ::close(fd);
    }
}

} // namespace installer
