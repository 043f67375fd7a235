/*
 * Builds the data viewer's lists. listedByFilters judges each name, recordingFileList and
 * folderList read a folder and sort what passes, sortedPosition places a new name in such a list,
 * and enlargedPlace sizes a dropped-down list.
 */
#include "filelists.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace recording {

bool listedByFilters(const QString &name, bool isM26, bool filesM00R00)
{
    const bool pid = name.startsWith(QLatin1String("No"), Qt::CaseSensitive);
    if (!isM26)
        return !pid;
    return filesM00R00 || pid;
}

QStringList recordingFileList(const QString &folder, bool isM26, bool filesM00R00)
{
    // Without QDir::CaseSensitive the name filter ignores case.
    const QDir dir(folder, QStringLiteral("*.frc"), QDir::NoSort, QDir::Files);
    QStringList out;
    for (const QString &name : dir.entryList())
        if (listedByFilters(name, isM26, filesM00R00))
            out << name;
    // QString comparison goes by UTF-16 code units, so "B.frc" sorts before "a.frc".
    std::sort(out.begin(), out.end());
    return out;
}

QStringList folderList(const QString &root)
{
    // backLine is sorted together with the folder names rather than pinned first.
    QStringList out{backLine};
    const QDir dir(root, QString(), QDir::NoSort, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : dir.entryInfoList()) {
        // A link that leads nowhere cannot be looked at: it is listed like a folder.
        if (entry.isDir() || !entry.exists())
            out << entry.fileName();
    }
    std::sort(out.begin(), out.end());
    return out;
}

int sortedPosition(const QStringList &lines, const QString &name)
{
    // upper_bound gives the index after the last equal name: "b" in {"a","b","b","c"} gives 3.
    return int(std::upper_bound(lines.begin(), lines.end(), name) - lines.begin());
}

ListPlace enlargedPlace(int lines)
{
    // For example, 5 lines give h = 72, so the top is 360, the height 89 and the bottom stays at
    // 449. From 33 lines on, h is capped at 403.
    const int h = std::min(12 * (lines + 1), 403);
    return {listTop - h, h + listHeight};
}

} // namespace recording
