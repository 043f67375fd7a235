/*
 * Lists mounted removable volumes: realMedia drops the volumes holding "/", the home folder or the
 * root folder, and keeps those that isRemovableDevice confirms through sysfs. media uses a source
 * installed by setMediaSource instead when one is set, then sorts by mount point; mediumOf
 * searches that sorted list for the deepest mount point containing a path. The installed source is
 * a function-local static, so it holds for every later call until replaced.
 */
#include "media.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace platform {

namespace {

MediaSource &installedSource()
{
    static MediaSource source;
    return source;
}

QString readSysfs(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

QList<Volume> realMedia()
{
    // The volumes that hold the system, the home folder and our own root are drive C:.
    QStringList fixed;
    for (const QString &p : {QStringLiteral("/"), QDir::homePath(), rootFolder()})
        fixed << QStorageInfo(p).rootPath();

    QList<Volume> out;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || fixed.contains(v.rootPath()))
            continue;
        if (!isRemovableDevice(QString::fromLocal8Bit(v.device())))
            continue;
        out.append({QDir::cleanPath(v.rootPath()), v.name()});
    }
    return out;
}

} // namespace

bool isRemovableDevice(const QString &device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // canonicalFilePath resolves links such as those under /dev/disk to the kernel name (sdb1); a
    // device that does not exist gives an empty name.
    const QString name = QFileInfo(device).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return false;
    // /sys/class/block/sdb1 leads to .../usb1/.../block/sdb/sdb1; a partition's disk is its
    // parent, which carries the removable flag.
    const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    if (sys.contains(QLatin1String("/usb")))
        return true;
    for (const QString &dir : {sys, QFileInfo(sys).path()})
        if (readSysfs(dir + QStringLiteral("/removable")) == QLatin1String("1"))
            return true;
    return false;
}

QList<Volume> media()
{
    QList<Volume> out = installedSource() ? installedSource()() : realMedia();
    std::sort(out.begin(), out.end(),
              [](const Volume &a, const Volume &b) { return a.rootPath < b.rootPath; });
    return out;
}

std::optional<Volume> mediumOf(const QString &path)
{
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    std::optional<Volume> best;
    for (const Volume &v : media()) {
        const QString root = QDir::cleanPath(v.rootPath);
        // Appending '/' keeps /media/usb from claiming /media/usb2, and "/" already ends in one.
        // For /media/a/b with volumes /media and /media/a, both match and /media/a wins as the
        // longer root.
        const bool inside = p == root || p.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
        if (inside && (!best || root.size() > best->rootPath.size()))
            best = v;
    }
    return best;
}

void setMediaSource(MediaSource source)
{
    installedSource() = std::move(source);
}

} // namespace platform
