/*
 * Lists folder entries by Windows-style wild cards. wildcardMatch turns a pattern into an
 * anchored, case-insensitive regular expression, listFolder filters a QDir listing with it, and
 * sortNames orders the result. listPattern splits a path into its folder and its last part, which
 * is the pattern.
 */
#include "filelisting.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace installer {

bool wildcardMatch(const QString &pattern, const QString &name)
{
    // A trailing ".*" also matches no extension at all, as on Windows.
    QString p = pattern;
    bool optionalExtension = false;
    // Example: "monitor*.*" becomes monitor.*(\..*)?, which matches both "Monitor" and
    // "monitor.cfg".
    if (p.endsWith(QLatin1String(".*"))) {
        p.chop(2);
        optionalExtension = true;
    }
    QString rx;
    for (const QChar c : p) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    if (optionalExtension)
        rx += QLatin1String("(\\..*)?");
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::DotMatchesEverythingOption);
    return re.match(name).hasMatch();
}

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Names that differ only in case are ordered by exact comparison, so "A" and "a" always
        // come out in one fixed order.
        return c != 0 ? c < 0 : a < b;
    });
}

QStringList listFolder(const QString &folder, const QString &pattern, Entries entries)
{
    // QDir::Hidden is not set, so hidden entries are left out.
    QDir::Filters filters = QDir::Files;
    if (entries == Entries::FilesAndFolders)
        filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    QStringList out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return out;
    for (const QString &name : dir.entryList(filters, QDir::NoSort))
        if (wildcardMatch(pattern, name))
            out << name;
    sortNames(out);
    return out;
}

QStringList listPattern(const QString &patternPath, Entries entries)
{
    const int slash = patternPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return listFolder(QStringLiteral("."), patternPath, entries);
    // A pattern directly below the root keeps "/" as its folder, not an empty one.
    return listFolder(slash == 0 ? QStringLiteral("/") : patternPath.left(slash),
                      patternPath.mid(slash + 1), entries);
}

} // namespace installer
