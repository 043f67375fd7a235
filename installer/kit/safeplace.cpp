#include "safeplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace installer {

namespace {

enum class Kind { Missing, Folder, Link, Other };

// What stands at path, without following a link at its last step.
Kind kindOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// path made absolute (relative to the current folder) and cleaned; empty when it holds a ".."
// step, which the kernel would resolve through whatever link stands before it.
QString absolute(const QString &path)
{
    if (path.isEmpty() || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// The steps from base down to path, each as a whole path; empty when path is base.
QStringList stepsBelow(const QString &base, const QString &path)
{
    QStringList out;
    QString at = base;
    for (const QString &part : path.mid(base.size() + (base.endsWith(QLatin1Char('/')) ? 0 : 1))
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += (at.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
        out << at;
    }
    return out;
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

bool isSafeFolder(const QString &base, const QString &folder, QString *error)
{
    const QString b = absolute(base);
    const QString f = absolute(folder);
    if (b.isEmpty() || !QFileInfo(b).isDir())
        return fail(error, QStringLiteral("%1 is no folder").arg(base));
    if (f.isEmpty())
        return fail(error, QStringLiteral("%1 is no plain path").arg(folder));
    if (f == b)
        return true;
    if (!liesBelow(b, f))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(f, b));
    for (const QString &step : stepsBelow(b, f)) {
        switch (kindOf(step)) {
        case Kind::Folder:
            continue;
        case Kind::Link:
            return fail(error, QStringLiteral("%1 is a symbolic link").arg(step));
        case Kind::Missing:
            return fail(error, QStringLiteral("%1 is missing").arg(step));
        case Kind::Other:
            return fail(error, QStringLiteral("%1 is no folder").arg(step));
        }
    }
    return true;
}

bool isSafePlace(const QString &base, const QString &file, QString *error)
{
    const QString f = absolute(file);
    if (!liesBelow(base, file))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(file, base));
    if (!isSafeFolder(base, QFileInfo(f).path(), error))
        return false;
    if (kindOf(f) == Kind::Folder)
        return fail(error, QStringLiteral("%1 is a folder").arg(f));
    return true;
}

bool makeSafeFolder(const QString &base, const QString &folder, QStringList *made, QString *error)
{
    const QString b = absolute(base);
    const QString f = absolute(folder);
    if (b.isEmpty() || f.isEmpty())
        return fail(error, QStringLiteral("%1 is no plain path").arg(b.isEmpty() ? base : folder));
    if (f != b && !liesBelow(b, f))
        return fail(error, QStringLiteral("%1 lies outside %2").arg(f, b));
    // The base and the folders above it are the user's own: made as they are missing.
    QStringList missing;
    for (QString at = b; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink(); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &m : std::as_const(missing)) {
        if (!QDir().mkdir(m))
            return fail(error, QStringLiteral("cannot make the folder %1").arg(m));
        if (made)
            *made << m;
    }
    if (!QFileInfo(b).isDir())
        return fail(error, QStringLiteral("%1 is in the way of a folder").arg(b));
    for (const QString &step : stepsBelow(b, f)) {
        switch (kindOf(step)) {
        case Kind::Folder:
            continue;
        case Kind::Missing:
            if (!QDir().mkdir(step))
                return fail(error, QStringLiteral("cannot make the folder %1").arg(step));
            if (made)
                *made << step;
            continue;
        case Kind::Link:
            return fail(error, QStringLiteral("%1 is a symbolic link").arg(step));
        case Kind::Other:
            return fail(error, QStringLiteral("%1 is in the way of a folder").arg(step));
        }
    }
    return true;
}

} // namespace installer
