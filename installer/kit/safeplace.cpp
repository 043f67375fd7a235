#include "safeplace.h"

#include "fileowner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

std::function<void(const QString &)> &openedHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// What stands at path, without following a link at its last step.
SafeFolder::Kind kindAt(int dirfd, const QByteArray &name)
{
    struct stat st {};
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SafeFolder::Kind::Missing : SafeFolder::Kind::Other;
    if (S_ISLNK(st.st_mode))
        return SafeFolder::Kind::Link;
    if (S_ISDIR(st.st_mode))
        return SafeFolder::Kind::Folder;
    return S_ISREG(st.st_mode) ? SafeFolder::Kind::File : SafeFolder::Kind::Other;
}

// Why a step could not be opened as a real folder; code is the failed call's errno.
QString refusal(int dirfd, const QByteArray &name, const QString &path, bool making, int code)
{
    switch (kindAt(dirfd, name)) {
    case SafeFolder::Kind::Link:
        return QStringLiteral("%1 is a symbolic link").arg(path);
    case SafeFolder::Kind::Missing:
        return making ? QStringLiteral("cannot make the folder %1: %2").arg(path, systemError(code))
                      : QStringLiteral("%1 is missing").arg(path);
    case SafeFolder::Kind::Folder:
        return QStringLiteral("cannot open %1: %2").arg(path, systemError(code));
    default:
        return making ? QStringLiteral("%1 is in the way of a folder").arg(path)
                      : QStringLiteral("%1 is no folder").arg(path);
    }
}

// One entry's name: no path, no "." or "..".
bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// path made absolute (relative to the current folder) and cleaned; empty when it holds a ".."
// step, which the kernel would resolve through whatever link stands before it.
QString absolute(const QString &path)
{
    if (path.isEmpty() || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// The names of the steps from base down to path; empty when path is base.
QStringList partsBelow(const QString &base, const QString &path)
{
    if (path == base)
        return {};
    return path.mid(base.size() + (base.endsWith(QLatin1Char('/')) ? 0 : 1)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Makes name in dirfd (at is its whole path) and opens it: 0700 while it is new, then 0755.
// -1 with errno when it cannot; EEXIST when something stands there.
int makeFolderAt(int dirfd, const QByteArray &name)
{
    if (::mkdirat(dirfd, name.constData(), 0700) != 0)
        return -1;
    const int fd = ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::fchmod(fd, 0755) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Run as root, a folder that another user may change is no place to work in: that user could
// put a link or a program of theirs there for root to follow or run.
bool changeableByOthers(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) != 0 || platform::othersMayChange(st);
}

// The base and the missing folders above it, outermost first (the base's own parents are the
// user's and taken as they are).
QStringList missingChain(const QString &base)
{
    QStringList missing;
    for (QString at = base; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink(); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    return missing;
}

} // namespace

bool liesBelow(const QString &base, const QString &path)
{
    const QString b = absolute(base);
    const QString p = absolute(path);
    if (b.isEmpty() || p.isEmpty())
        return false;
    if (b == QLatin1String("/"))
        return p.size() > 1;
    return p.startsWith(b + QLatin1Char('/'));
}

SafeFolder::SafeFolder(SafeFolder &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

SafeFolder &SafeFolder::operator=(SafeFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

SafeFolder::~SafeFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SafeFolder SafeFolder::walk(const QString &base, const QString &folder, bool create, bool opened,
                            QStringList *made, QString *error)
{
    SafeFolder out;
    const QString b = absolute(base);
    const QString f = absolute(folder);
    if (b.isEmpty() || f.isEmpty()) {
        fail(error, QStringLiteral("%1 is no plain path").arg(b.isEmpty() ? base : folder));
        return out;
    }
    if (f != b && !liesBelow(b, f)) {
        fail(error, QStringLiteral("%1 lies outside %2").arg(f, b));
        return out;
    }
    const bool root = ::geteuid() == 0;
    QString why;
    if (root && !platform::onlyRootMayChange(b, &why, true)) {
        fail(error, why);
        return out;
    }
    if (create) {
        for (const QString &m : missingChain(b)) {
            const int fd = makeFolderAt(AT_FDCWD, encoded(m));
            if (fd < 0 && errno != EEXIST) {
                fail(error, QStringLiteral("cannot make the folder %1: %2").arg(m, systemError(errno)));
                return out;
            }
            if (fd >= 0) {
                ::close(fd);
                if (made)
                    *made << m;
            }
        }
    }
    // The base as it is: a link there, or above it, is the user's choice of place.
    int fd = ::open(encoded(b).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        fail(error, code == ENOENT    ? QStringLiteral("%1 is missing").arg(b)
                    : code == ENOTDIR ? (create ? QStringLiteral("%1 is in the way of a folder").arg(b)
                                                : QStringLiteral("%1 is no folder").arg(b))
                                      : QStringLiteral("cannot open %1: %2").arg(b, systemError(code)));
        return out;
    }
    QString at = b;
    const auto tell = [&] {
        if (opened && openedHook())
            openedHook()(at);
    };
    tell();
    for (const QString &part : partsBelow(b, f)) {
        at = join(at, part);
        const QByteArray name = encoded(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            next = makeFolderAt(fd, name);
            if (next >= 0) {
                if (made)
                    *made << at;
            } else if (errno == EEXIST) {
                next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        if (next < 0) {
            const int code = errno;
            fail(error, refusal(fd, name, at, create, code));
            ::close(fd);
            return out;
        }
        ::close(fd);
        fd = next;
        if (root && changeableByOthers(fd)) {
            fail(error, QStringLiteral("%1 may be changed by users other than root").arg(at));
            ::close(fd);
            return out;
        }
        tell();
    }
    out.m_fd = fd;
    out.m_path = f;
    return out;
}

SafeFolder SafeFolder::open(const QString &base, const QString &folder, QString *error)
{
    return walk(base, folder, false, true, nullptr, error);
}

SafeFolder SafeFolder::look(const QString &base, const QString &folder, QString *error)
{
    return walk(base, folder, false, false, nullptr, error);
}

SafeFolder SafeFolder::make(const QString &base, const QString &folder, QStringList *made, QString *error)
{
    return walk(base, folder, true, true, made, error);
}

SafeFolder SafeFolder::adopt(int fd, const QString &path)
{
    SafeFolder out;
    out.m_fd = fd;
    out.m_path = path;
    return out;
}

QString SafeFolder::filePath(const QString &name) const
{
    return join(m_path, name);
}

SafeFolder::Kind SafeFolder::kindOf(const QString &name) const
{
    if (!isOpen() || !plainName(name))
        return Kind::Other;
    return kindAt(m_fd, encoded(name));
}

QStringList SafeFolder::names() const
{
    QStringList out;
    if (!isOpen())
        return out;
    // A listing of its own: the folder's descriptor keeps its place.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return out;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            out << name;
    }
    ::closedir(dir);
    return out;
}

bool SafeFolder::removeFile(const QString &name, QString *error) const
{
    if (!isOpen() || !plainName(name))
        return fail(error, QStringLiteral("%1 is no plain name").arg(name));
    if (::unlinkat(m_fd, encoded(name).constData(), 0) != 0) {
        const int code = errno;
        return fail(error, code == ENOENT ? QStringLiteral("%1 is missing").arg(filePath(name))
                           : code == EISDIR ? QStringLiteral("%1 is a folder").arg(filePath(name))
                                            : QStringLiteral("cannot delete %1: %2").arg(filePath(name), systemError(code)));
    }
    return true;
}

bool SafeFolder::removeFolder(const QString &name, QString *error) const
{
    if (!isOpen() || !plainName(name))
        return fail(error, QStringLiteral("%1 is no plain name").arg(name));
    if (kindOf(name) == Kind::Link)
        return fail(error, QStringLiteral("%1 is a symbolic link").arg(filePath(name)));
    if (::unlinkat(m_fd, encoded(name).constData(), AT_REMOVEDIR) != 0)
        return fail(error, QStringLiteral("cannot delete the folder %1: %2").arg(filePath(name), systemError(errno)));
    return true;
}

bool SafeFolder::rename(const QString &from, const QString &to, QString *error) const
{
    if (!isOpen() || !plainName(from) || !plainName(to))
        return fail(error, QStringLiteral("%1 or %2 is no plain name").arg(from, to));
    if (::renameat(m_fd, encoded(from).constData(), m_fd, encoded(to).constData()) != 0)
        return fail(error, QStringLiteral("cannot rename %1 to %2: %3").arg(filePath(from), to, systemError(errno)));
    return true;
}

bool isSafeFolder(const QString &base, const QString &folder, QString *error)
{
    return SafeFolder::look(base, folder, error).isOpen();
}

bool isSafePlace(const QString &base, const QString &file, QString *error)
{
    const QString f = absolute(file);
    if (!liesBelow(base, file))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(file, base));
    const SafeFolder folder = SafeFolder::look(base, QFileInfo(f).path(), error);
    if (!folder.isOpen())
        return false;
    if (folder.kindOf(QFileInfo(f).fileName()) == SafeFolder::Kind::Folder)
        return fail(error, QStringLiteral("%1 is a folder").arg(f));
    return true;
}

QStringList missingFolders(const QString &base, const QString &folder)
{
    const QString b = absolute(base);
    const QString f = absolute(folder);
    if (b.isEmpty() || f.isEmpty() || (f != b && !liesBelow(b, f)))
        return {};
    QStringList out = missingChain(b);
    QString at = b;
    bool missing = !out.isEmpty();
    for (const QString &part : partsBelow(b, f)) {
        at = join(at, part);
        missing = missing || (!QFileInfo::exists(at) && !QFileInfo(at).isSymLink());
        if (missing)
            out << at;
    }
    return out;
}

bool makeSafeFolder(const QString &base, const QString &folder, QStringList *made, QString *error)
{
    return SafeFolder::make(base, folder, made, error).isOpen();
}

bool removeSafeFile(const QString &base, const QString &file, QString *error)
{
    const QString f = absolute(file);
    if (f.isEmpty() || !liesBelow(base, f))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(file, base));
    const SafeFolder folder = SafeFolder::open(base, QFileInfo(f).path(), error);
    return folder.isOpen() && folder.removeFile(QFileInfo(f).fileName(), error);
}

bool removeSafeFolder(const QString &base, const QString &folder, QString *error)
{
    const QString b = absolute(base);
    const QString f = absolute(folder);
    if (!b.isEmpty() && f == b) {
        if (::rmdir(encoded(f).constData()) != 0)
            return fail(error, QStringLiteral("cannot delete the folder %1: %2").arg(f, systemError(errno)));
        return true;
    }
    if (f.isEmpty() || !liesBelow(b, f))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(folder, base));
    const SafeFolder parent = SafeFolder::open(b, QFileInfo(f).path(), error);
    return parent.isOpen() && parent.removeFolder(QFileInfo(f).fileName(), error);
}

void setOpenedHook(std::function<void(const QString &folder)> hook)
{
    openedHook() = std::move(hook);
}

} // namespace installer
