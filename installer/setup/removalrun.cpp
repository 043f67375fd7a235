#include "removalrun.h"

#include "checkedfiles.h"
#include "paths.h"
#include "removallog.h"
#include "safeplace.h"
#include "sessionbus.h"
#include "setuprun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

namespace installer {

RemovalPlaces::RemovalPlaces(const QString &logFile, const QStringList &loggedFolders)
    : m_root(platform::rootFolder()), m_menu(QDir::cleanPath(platform::startMenuFolder()))
{
    m_system = {QDir::cleanPath(platform::windowsFolder())};
    m_programFiles = {QDir::cleanPath(platform::programFilesFolder()),
                      QDir::cleanPath(platform::programFilesX86Folder())};
    // The package's program folder is where its log lies, when that is below Program Files.
    const QString folder = QFileInfo(QDir::cleanPath(logFile)).path();
    for (const QString &p : std::as_const(m_programFiles))
        if (liesBelow(p, folder))
            m_own << folder;
    // Its start-menu entry is the folder it made directly in the start menu.
    for (const QString &f : loggedFolders)
        if (liesBelow(m_menu, f) && QFileInfo(QDir::cleanPath(f)).path() == m_menu)
            m_ownMenu << QDir::cleanPath(f);
}

namespace {

// The log's bytes, read in its folder as opened from the root folder when it lies below it, else
// from its own folder; null with why when it cannot be read or, run as root, is refused.
QByteArray readLog(const QString &logFile, QString *why, bool *refused)
{
    const QString root = platform::rootFolder();
    const QString folder = QFileInfo(QDir::cleanPath(logFile)).path();
    const SafeFolder f = SafeFolder::look(liesBelow(root, folder) || QDir::cleanPath(root) == folder ? root : folder,
                                          folder, why);
    return RemovalLog::read(f, QFileInfo(logFile).fileName(), why, refused);
}

// An absolute path without a ".." step, which the kernel would resolve through a link before it.
bool plainPath(const QString &path)
{
    return QDir::isAbsolutePath(path) && !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

} // namespace

QString RemovalPlaces::fileBase(const QString &path) const
{
    if (!plainPath(path))
        return QString();
    for (const QString &b : m_system + m_own)
        if (liesBelow(b, path))
            return m_root;
    for (const QString &b : m_ownMenu)
        if (liesBelow(b, path))
            return m_menu;
    return QString();
}

QString RemovalPlaces::folderBase(const QString &path) const
{
    if (!plainPath(path))
        return QString();
    const QString p = QDir::cleanPath(path);
    for (const QString &b : m_system + m_programFiles)
        if (p == b || liesBelow(b, p))
            return m_root;
    if (p == m_menu || liesBelow(m_menu, p))
        return m_menu;
    return QString();
}

bool RemovalPlaces::mayDeleteFile(const QString &path) const
{
    const QString base = fileBase(path);
    return !base.isEmpty() && isSafePlace(base, path);
}

bool RemovalPlaces::mayDeleteFolder(const QString &path) const
{
    const QString base = folderBase(path);
    return !base.isEmpty() && isSafeFolder(base, path);
}

bool RemovalPlaces::ownsFile(const QString &path) const
{
    const QStringList own = m_own + m_ownMenu;
    if (!plainPath(path) || std::none_of(own.cbegin(), own.cend(), [&](const QString &o) { return liesBelow(o, path); }))
        return false;
    // What the removal leaves alone (a link, a folder, a place reached through a link) is none of
    // the package's files, and a log naming it would never be done with.
    const QFileInfo fi(path);
    return (!fi.exists() && !fi.isSymLink()) || (mayDeleteFile(path) && isPlainFile(path));
}

bool RemovalPlaces::ownsFolder(const QString &path) const
{
    if (folderBase(path).isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    for (const QString &o : m_own + m_ownMenu)
        if (p == o || liesBelow(o, p) || liesBelow(p, o))
            return !std::any_of(m_system.cbegin(), m_system.cend(),
                                [&](const QString &s) { return p == s || liesBelow(s, p); });
    return false;
}

RemovalResult RemovalRun::run(const QString &logFile)
{
    RemovalResult result;
    const auto step = [this](const QString &t) {
        if (progress)
            progress(t);
    };
    // The log is read in its folder as walked to from the root folder (from the folder itself
    // when it lies elsewhere): run as root, never through a folder another user may change.
    QString error;
    bool refused = false;
    const QByteArray text = readLog(logFile, &error, &refused);
    if (refused) {
        result.error = QStringLiteral("This removal runs as root, but %1.").arg(error);
        result.refused = true;
        return result;
    }
    if (text.isNull()) {
        result.error = QStringLiteral("The removal log %1 cannot be read%2.")
                           .arg(logFile, error.isEmpty() ? QString() : QStringLiteral(": ") + error);
        return result;
    }
    const std::optional<RemovalLog> log = RemovalLog::parse(text, &error);
    if (!log) {
        result.error = QStringLiteral("The removal log %1 is damaged: %2.").arg(logFile, error);
        return result;
    }
    result.title = log->title;
    if (confirm && !confirm(log->title)) {
        result.cancelled = true;
        return result;
    }

    const RemovalPlaces places(logFile, log->folders);
    QStringList kept;
    bool unregistered = false;
    for (const QString &s : log->servers) {
        if (!places.mayDeleteFile(s) || !isPlainFile(s)) {
            if (QFileInfo(s).exists() || QFileInfo(s).isSymLink())
                result.leftAlone << s;
            continue;
        }
        step(QStringLiteral("Unregistering %1").arg(s));
        unregistered = true;
        // Only the very program the setup installed runs: a log without its sum cannot tell.
        const QString sum = log->serverSums.value(s);
        if (sum.isEmpty())
            error = QStringLiteral("%1 /unregserver was not run: the removal log holds no sum for it").arg(s);
        if (sum.isEmpty() || !runServerSwitch(places.fileBase(s), s, sum, QStringLiteral("/unregserver"), &error)) {
            result.unregisterFailures << error;
            kept << QDir::cleanPath(s);
        }
    }
    if (unregistered)
        result.busNote = reloadSessionBus(QStringLiteral("The driver is unregistered, but the bus may still offer it "
                                                         "until it reads its configuration again (at the next login)."));

    // Each file is deleted in its folder as opened from its base, and only while it is a plain
    // file there; what a killed setup left beside it under a temporary name goes with it.
    const auto deleteIn = [&](const QString &file, bool plainOnly) {
        const QString base = places.fileBase(file);
        const SafeFolder folder = base.isEmpty() ? SafeFolder() : SafeFolder::open(base, QFileInfo(file).path());
        const QString name = QFileInfo(file).fileName();
        if (!folder.isOpen())
            return false;
        for (const QString &entry : folder.names())
            if (temporaryOf(entry) == name && folder.kindOf(entry) != SafeFolder::Kind::Folder)
                folder.removeFile(entry);
        const SafeFolder::Kind kind = folder.kindOf(name);
        if (kind == SafeFolder::Kind::Missing)
            return true;
        if (plainOnly && kind != SafeFolder::Kind::File)
            return false;
        return folder.removeFile(name);
    };
    // The package's other removal logs and the installer's copy of one, which a setup over an
    // installed package names: they go last, with this one, so that a removal killed midway
    // leaves a log of what is still there.
    const QString logFolder = QFileInfo(QDir::cleanPath(logFile)).path();
    QStringList logs;
    for (const QString &file : log->files) {
        if (kept.contains(QDir::cleanPath(file)))
            continue;
        if (QFileInfo(QDir::cleanPath(file)).path() == logFolder && RemovalLog::isLogName(QFileInfo(file).fileName())) {
            logs << file;
            continue;
        }
        const QFileInfo fi(file);
        const bool there = fi.exists() || fi.isSymLink();
        if (there && (!places.mayDeleteFile(file) || !isPlainFile(file))) {
            result.leftAlone << file;
            continue;
        }
        if (there)
            step(QStringLiteral("Deleting %1").arg(file));
        if (!deleteIn(file, true) && there)
            result.leftAlone << file;
    }
    // What a setup killed while it put the removal program in place left beside it.
    clearTemporaries(platform::rootFolder(), platform::windowsFolder(),
                     [](const QString &n) { return n == QLatin1String(RemovalProgram); });
    const bool whole = kept.isEmpty() && result.leftAlone.isEmpty();
    // The installer keeps a copy of the log it hands over beside it. It goes with the log, and
    // when the log is written anew as well: it would bring back a log of what is gone.
    const QString copy = QFileInfo(logFile).dir().filePath(QLatin1String(RemovalLog::BackupName));
    const bool copyOfLog = places.mayDeleteFile(copy) && isPlainFile(copy) && !sha256OfFile(copy).isEmpty()
                           && sha256OfFile(copy) == QString::fromLatin1(
                                  QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    if (whole && places.mayDeleteFile(logFile)) {
        for (const QString &other : std::as_const(logs))
            if (places.mayDeleteFile(other))
                deleteIn(other, true);
        if (copyOfLog)
            deleteIn(copy, true);
        deleteIn(logFile, true);
    }

    // The folders the setup made go when they are empty, the deepest first.
    QStringList folders = log->folders;
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return QDir::cleanPath(a).count(QLatin1Char('/')) > QDir::cleanPath(b).count(QLatin1Char('/'));
    });
    for (const QString &folder : std::as_const(folders)) {
        // Only an empty folder can be removed; one that still holds anything stays.
        const QString base = places.folderBase(folder);
        if (!base.isEmpty() && removeSafeFolder(base, folder))
            step(QStringLiteral("Deleted the folder %1").arg(folder));
    }
    // Something stayed: the log names just that now, for a removal once it has been seen to.
    if (!whole) {
        RemovalLog rest;
        rest.title = log->title;
        for (const QString &f : std::as_const(folders))
            if (QFileInfo(f).isDir())
                rest.folders.prepend(f);
        for (const QString &f : log->files)
            if (QFileInfo::exists(f) || QFileInfo(f).isSymLink())
                rest.files << f;
        for (const QString &s : log->servers)
            if (kept.contains(QDir::cleanPath(s))) {
                rest.servers << s;
                if (log->serverSums.contains(s))
                    rest.serverSums.insert(s, log->serverSums.value(s));
            }
        rest.remover = log->remover;
        rest.removerSum = log->removerSum;
        if (places.mayDeleteFile(logFile)
            && writeFileAtomically(logFile, places.fileBase(logFile), rest.text(), nullptr) && copyOfLog)
            deleteIn(copy, true);
    }
    result.ok = whole;
    return result;
}

} // namespace installer
