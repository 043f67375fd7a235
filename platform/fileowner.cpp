/*
 * Judges files by their owner and write bits as lstat reports them, so the entry tests never
 * follow a symbolic link themselves. ownedByUserOrAdministrator looks at one entry;
 * onlyRootMayChange walks every prefix of a path from "/" down, applies othersMayChange to each
 * entry that is no link, and, once a link has been passed, checks again along the real path of the
 * deepest entry reached. fail fills the optional reason and returns false.
 */
#include "fileowner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ownedByUserOrAdministrator(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool othersMayChange(const struct stat &st)
{
    return st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool onlyRootMayChange(const QString &path, QString *why, bool missingIsRoots)
{
    if (!QDir::isAbsolutePath(path))
        return fail(why, QStringLiteral("%1 is no absolute path").arg(path));
    // For "/opt/b/c" the steps are "/", "/opt", "/opt/b" and "/opt/b/c"; cleanPath has already
    // folded any "." and "..".
    QStringList steps{QStringLiteral("/")};
    QString at;
    for (const QString &part : QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        steps << (at += QLatin1Char('/') + part);
    QString reached;
    bool linked = false;
    for (const QString &step : std::as_const(steps)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(step).constData(), &st) != 0) {
            // The break leaves every deeper step unchecked, while reached keeps the deepest entry
            // that exists.
            if (missingIsRoots && errno == ENOENT)
                break;
            // A file where a folder should be is in the way, not missing.
            if (errno == ENOTDIR)
                return fail(why, QStringLiteral("%1 is no folder, but stands in the way of %2").arg(reached, path));
            return fail(why, QStringLiteral("%1 not found").arg(step));
        }
        reached = step;
        // A link's own mode bits are not tested, since Linux reports them all set; the folder it
        // stands in was checked on the step before.
        if (S_ISLNK(st.st_mode)) {
            linked = true;
            continue;
        }
        if (othersMayChange(st))
            return fail(why, QStringLiteral("%1 may be changed by users other than root").arg(step));
    }
    if (!linked)
        return true;
    // Where the links lead: that chain must be root's as well.
    const QString real = QFileInfo(reached).canonicalFilePath();
    if (real.isEmpty())
        return fail(why, QStringLiteral("%1 leads nowhere").arg(reached));
    // The recursion ends once the real path equals the entry reached, so no link remains on the
    // way.
    return real == reached || onlyRootMayChange(real, why);
}

} // namespace platform
