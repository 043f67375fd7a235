#include "removalrun.h"

#include "checkedfiles.h"
#include "paths.h"
#include "removallog.h"
#include "setuprun.h"
#include "starter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace installer {

bool isRemovable(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    for (const QString &base : {platform::programFilesFolder(), platform::programFilesX86Folder(),
                                platform::windowsFolder(), platform::startMenuFolder()}) {
        const QString b = QDir::cleanPath(base);
        if (!clean.startsWith(b + QLatin1Char('/')))
            continue;
        // Every folder from the base down to the entry's own must be a real folder, no link.
        QString folder = b;
        const QStringList steps = clean.mid(b.size() + 1).split(QLatin1Char('/'));
        for (int i = 0; i < steps.size(); ++i) {
            const QFileInfo fi(folder);
            if (fi.isSymLink() || !fi.isDir())
                return false;
            folder += QLatin1Char('/') + steps[i];
        }
        return true;
    }
    return false;
}

RemovalResult RemovalRun::run(const QString &logFile)
{
    RemovalResult result;
    const auto step = [this](const QString &t) {
        if (progress)
            progress(t);
    };
    QFile f(logFile);
    if (!isPlainFile(logFile) || !f.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("The removal log %1 cannot be read.").arg(logFile);
        return result;
    }
    QString error;
    const std::optional<RemovalLog> log = RemovalLog::parse(f.read(1 << 20), &error);
    f.close();
    if (!log) {
        result.error = QStringLiteral("The removal log %1 is damaged: %2.").arg(logFile, error);
        return result;
    }
    result.title = log->title;
    if (confirm && !confirm(log->title)) {
        result.cancelled = true;
        return result;
    }

    QStringList kept;
    bool unregistered = false;
    for (const QString &s : log->servers) {
        if (!isRemovable(s) || !isPlainFile(s)) {
            if (QFileInfo(s).exists() || QFileInfo(s).isSymLink())
                result.leftAlone << s;
            continue;
        }
        step(QStringLiteral("Unregistering %1").arg(s));
        unregistered = true;
        if (!runServerSwitch(s, QStringLiteral("/unregserver"), &error)) {
            result.unregisterFailures << error;
            kept << QDir::cleanPath(s);
        }
    }
    if (unregistered)
        reloadSessionBus();

    for (const QString &file : log->files) {
        if (kept.contains(QDir::cleanPath(file)))
            continue;
        const QFileInfo fi(file);
        if (!fi.exists() && !fi.isSymLink())
            continue;
        if (!isRemovable(file) || !isPlainFile(file)) {
            result.leftAlone << file;
            continue;
        }
        step(QStringLiteral("Deleting %1").arg(file));
        if (!QFile::remove(file))
            result.leftAlone << file;
    }
    if (kept.isEmpty() && isRemovable(logFile))
        QFile::remove(logFile);

    QStringList folders = log->folders;
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return QDir::cleanPath(a).count(QLatin1Char('/')) > QDir::cleanPath(b).count(QLatin1Char('/'));
    });
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo fi(folder);
        if (fi.isSymLink() || !fi.isDir() || !isRemovable(folder))
            continue;
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            step(QStringLiteral("Deleting the folder %1").arg(folder));
            QDir().rmdir(folder);
        }
    }
    result.ok = kept.isEmpty() && result.leftAlone.isEmpty();
    return result;
}

} // namespace installer
