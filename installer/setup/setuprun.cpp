#include "setuprun.h"

#include "checkedfiles.h"
#include "desktopentry.h"
#include "fileowner.h"
#include "package.h"
#include "paths.h"
#include "openedprogram.h"
#include "removallog.h"
#include "removalrun.h"
#include "roothome.h"
#include "safeplace.h"
#include "sessionbus.h"
#include "starter.h"
#include "workfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace installer {

namespace {

QString underRoot(const QString &relative)
{
    return QDir(platform::rootFolder()).filePath(relative);
}

// The removal program serves every package, under one name. Once this setup has put its build
// there, the removal logs of the other packages name that build's sum, so that the installer
// starts it for them as well: each program folder below the Program Files folders, walked to from
// the root folder. The log this setup wrote is its own.
void vouchForRemover(const QString &remover, const QString &sum, const QString &ownLog)
{
    const QString root = platform::rootFolder();
    for (const QString &programs : {platform::programFilesFolder(), platform::programFilesX86Folder()}) {
        const SafeFolder top = SafeFolder::look(root, programs);
        for (const QString &package : top.names()) {
            if (top.kindOf(package) != SafeFolder::Kind::Folder)
                continue;
            const SafeFolder folder = SafeFolder::open(root, top.filePath(package));
            for (const QString &name : folder.names()) {
                if (!RemovalLog::isLogName(name) || QDir::cleanPath(folder.filePath(name)) == QDir::cleanPath(ownLog)
                    || folder.kindOf(name) != SafeFolder::Kind::File)
                    continue;
                // Run as root, a log that others may change stays as it is, not made root's.
                const QByteArray text = RemovalLog::read(folder, name, nullptr);
                if (text.isNull())
                    continue;
                const QByteArray changed = RemovalLog::withRemoverSum(text, remover, sum);
                if (!changed.isNull())
                    writeFileAtomically(folder, name, changed, nullptr);
            }
        }
    }
}

} // namespace

bool runServerSwitch(const QString &base, const QString &program, const QString &sha256, const QString &option,
                     QString *error)
{
    QString why;
    const OpenedProgram opened = OpenedProgram::open(base, program, sha256, &why);
    if (!opened.isOpen()) {
        if (error)
            *error = QStringLiteral("%1 %2 was not run: %3").arg(program, option, why);
        return false;
    }
    const platform::ProcessResult r = starter().runOpened(opened, {option}, QFileInfo(program).path());
    if (r.started && r.finished && r.exitCode == 0)
        return true;
    if (error) {
        const QString said = QString::fromLocal8Bit(r.errorOutput + r.output).trimmed();
        *error = QStringLiteral("%1 %2 failed%3").arg(program, option,
                     said.isEmpty() ? (r.errorString.isEmpty() ? QString() : QStringLiteral(": ") + r.errorString)
                                    : QStringLiteral(": ") + said);
    }
    return false;
}

void clearTemporaries(const QString &base, const QString &folder, const std::function<bool(const QString &)> &ours)
{
    const SafeFolder f = SafeFolder::open(base, folder);
    if (!f.isOpen())
        return;
    for (const QString &entry : f.names()) {
        const QString of = temporaryOf(entry);
        if (!of.isEmpty() && ours(of) && f.kindOf(entry) != SafeFolder::Kind::Folder)
            f.removeFile(entry);
    }
}

void SetupRun::step(const QString &text)
{
    if (progress)
        progress(text);
}

bool SetupRun::makeFolder(const QString &base, const QString &folder, QString *error)
{
    // One level at a time, so that the run knows which folders it made.
    QStringList made;
    const bool ok = makeSafeFolder(base, folder, &made, error);
    for (const QString &m : std::as_const(made))
        m_madeFolders.append({base, m});
    return ok;
}

bool SetupRun::keepOld(const SafeFolder &folder, const QString &name, QString *backup, QString *error)
{
    backup->clear();
    const SafeFolder::Kind kind = folder.kindOf(name);
    if (kind == SafeFolder::Kind::Missing)
        return true;
    if (kind == SafeFolder::Kind::Folder) {
        *error = QStringLiteral("%1 is a folder").arg(folder.filePath(name));
        return false;
    }
    // A second name for what stands there (a link stays a link): it stays whole while the new
    // file is renamed over the name, and comes back if the run is undone.
    const QString aside = keptAsideName(name, QCoreApplication::applicationPid());
    folder.removeFile(aside);
    // Where the file system has no second names, a plain file is copied (never a link's target).
    const bool linked = ::linkat(folder.fd(), QFile::encodeName(name).constData(), folder.fd(),
                                 QFile::encodeName(aside).constData(), 0)
                        == 0;
    if (!linked
        && !(kind == SafeFolder::Kind::File
             && copyChecked(folder.filePath(name), folder, aside, QString(),
                            QFileInfo(folder.filePath(name)).isExecutable(), nullptr))) {
        *error = QStringLiteral("cannot keep the old %1 aside").arg(folder.filePath(name));
        return false;
    }
    *backup = aside;
    return true;
}

bool SetupRun::install(const QString &dst, const QString &base, const QString &sha256, bool server,
                       const std::function<bool(const SafeFolder &, QString *)> &write, QString *error)
{
    // One walk to the folder: what stands there is kept aside and replaced in the folder looked at.
    const SafeFolder folder = SafeFolder::open(base, QFileInfo(dst).path(), error);
    if (!folder.isOpen())
        return false;
    const QString name = QFileInfo(dst).fileName();
    // An older server is registered again by the undo only as it stood here.
    const QString oldSum = server ? OpenedProgram::open(folder, name, QString(), nullptr).sha256() : QString();
    QString backup;
    if (!keepOld(folder, name, &backup, error))
        return false;
    if (!write(folder, error)) {
        if (!backup.isEmpty())
            folder.removeFile(backup);
        return false;
    }
    m_installed.append({base, dst, sha256, backup, backup.isEmpty() ? QString() : oldSum});
    return true;
}

void SetupRun::undo(QStringList *stays, QString *busNote)
{
    // A server whose registration cannot be taken back stays, and with it what the next removal
    // needs: its log and the removal program.
    QStringList kept;
    // A server that replaced an older copy of itself registers that copy again.
    for (auto it = m_installed.crbegin(); it != m_installed.crend(); ++it) {
        const bool registered = m_registered.contains(it->path);
        if (registered && it->backup.isEmpty()
            && !runServerSwitch(it->base, it->path, it->sha256, QStringLiteral("/unregserver"), nullptr)) {
            kept << it->path;
            continue;
        }
        // Walked to again from the base: a folder exchanged for a link meanwhile is left alone.
        const SafeFolder folder = SafeFolder::open(it->base, QFileInfo(it->path).path());
        const QString name = QFileInfo(it->path).fileName();
        if (folder.isOpen()) {
            if (!kept.isEmpty() && it->path == m_plan.remover) {
                if (!it->backup.isEmpty())
                    folder.removeFile(it->backup);
                continue;
            }
            if (it->backup.isEmpty()) {
                if (folder.kindOf(name) != SafeFolder::Kind::Folder)
                    folder.removeFile(name);
            } else {
                folder.rename(it->backup, name);
            }
        }
        if (registered && !it->oldSum.isEmpty())
            runServerSwitch(it->base, it->path, it->oldSum, QStringLiteral("/regserver"), nullptr);
    }
    // The log goes last: an undo that is killed as well leaves it for the removal. When a server
    // stays, the log names just that now.
    if (!m_log.isEmpty() && kept.isEmpty()) {
        removeSafeFile(m_logBase, m_log);
    } else if (!m_log.isEmpty()) {
        RemovalLog rest;
        rest.title = m_plan.title;
        rest.folders = m_plan.folders;
        rest.files = kept;
        rest.servers = kept;
        for (const QString &k : std::as_const(kept))
            rest.serverSums.insert(k, m_plan.serverSums.value(k));
        rest.remover = m_plan.remover;
        rest.removerSum = m_plan.removerSum;
        writeFileAtomically(m_log, m_logBase, rest.text(), nullptr);
        // The removal program stays with what stays, in place of the one the others' logs name.
        vouchForOwnRemover();
    }
    for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
        removeSafeFolder(liesBelow(it->base, it->path) ? it->base : it->path, it->path);
    if (!m_registered.isEmpty())
        *busNote = reloadSessionBus(QStringLiteral("This setup was undone, but the bus may still offer the driver until "
                                                   "it reads its configuration again (at the next login)."));
    if (stays)
        *stays = kept;
}

void SetupRun::commit()
{
    for (const Installed &i : std::as_const(m_installed))
        if (!i.backup.isEmpty())
            removeSafeFile(i.base, QDir(QFileInfo(i.path).path()).filePath(i.backup));
    takeInOtherLogs();
    vouchForOwnRemover();
}

RemovalLog SetupRun::wholeLog(const SafeFolder &folder, QStringList *logs) const
{
    // A setup over an installed package finds the logs of the earlier setups in the program
    // folder, its own going to the next free name. Whichever log a removal is then given (the
    // installer takes the highest-numbered for the pump software, ST6UNST.LOG for the injector
    // software, a terminal the one its user names, also the installer's copy of one), it must
    // remove the whole package and leave none of them: so each of them names what this run
    // installs, what the earlier logs that may be trusted name, and every log there. Run as root,
    // a log that others may change names nothing to be trusted.
    // Of an earlier log only what that log's own removal would take as the package's is taken:
    // below its program folder and start-menu entry, and the folders on the way to them, whatever
    // this version installs (an older version's folder of its own goes too). Below the Windows
    // folder, shared with the system and other packages, only this setup's own folders; files
    // and servers there only as this setup installs and registers them, which its plan names.
    const QString own = QFileInfo(m_log).fileName();
    RemovalLog whole = m_plan;
    const auto add = [](QStringList &to, const QString &path) {
        if (!to.contains(path))
            to << path;
    };
    logs->clear();
    for (const QString &name : folder.names()) {
        if (name == own || !RemovalLog::isLogName(name) || folder.kindOf(name) != SafeFolder::Kind::File)
            continue;
        *logs << name;
        const QByteArray text = RemovalLog::read(folder, name, nullptr);
        const std::optional<RemovalLog> earlier = text.isNull() ? std::nullopt : RemovalLog::parse(text, nullptr);
        if (!earlier)
            continue;
        const RemovalPlaces places(folder.filePath(name), earlier->folders);
        for (const QString &f : earlier->folders)
            if (places.ownsFolder(f) || m_systemFolders.contains(QDir::cleanPath(f)))
                add(whole.folders, QDir::cleanPath(f));
        for (const QString &f : earlier->files)
            if (places.ownsFile(f))
                add(whole.files, QDir::cleanPath(f));
    }
    if (!logs->isEmpty())
        for (const QString &name : *logs + QStringList{own})
            add(whole.files, folder.filePath(name));
    return whole;
}

void SetupRun::takeInOtherLogs()
{
    // This run's own log has named all of it since its first write (run); the others are written
    // over with the same, so that none of them names less than the whole package.
    const SafeFolder folder = SafeFolder::open(m_logBase, QFileInfo(m_log).path());
    if (!folder.isOpen())
        return;
    QStringList logs;
    const QByteArray text = wholeLog(folder, &logs).text();
    if (logs.isEmpty())
        return;
    for (const QString &name : logs + QStringList{QFileInfo(m_log).fileName()})
        writeFileAtomically(folder, name, text, nullptr);
}

void SetupRun::vouchForOwnRemover()
{
    for (const Installed &i : std::as_const(m_installed))
        if (!m_plan.remover.isEmpty() && i.path == m_plan.remover)
            vouchForRemover(i.path, i.sha256, m_log);
}

SetupResult SetupRun::run(const QString &packageFolder)
{
    SetupResult result;
    m_madeFolders.clear();
    m_installed.clear();
    m_registered.clear();
    m_log.clear();
    m_logBase.clear();
    m_plan = RemovalLog();
    m_systemFolders.clear();

    step(QStringLiteral("Reading the setup list"));
    // The package as it stands in its folder, read through the folder's descriptor. Run as root,
    // that folder must be one no other user may change: whoever may, chooses what root installs
    // and runs.
    QString error;
    const SafeFolder pkg = SafeFolder::look(packageFolder, packageFolder, &error);
    if (!pkg.isOpen()) {
        result.error = ::geteuid() == 0 && !platform::onlyRootMayChange(packageFolder)
                           ? QStringLiteral("this setup runs as root, but %1. Run it from a folder that only root may "
                                            "change (the installer, run as root, copies the packages into %2), or as "
                                            "the user whose folder it is, without sudo")
                                 .arg(error, underRoot(QStringLiteral("BrevokSetup")))
                           : error;
        return result;
    }
    const QString listName = QString::fromLatin1(SetupList::FileName);
    const QString listPath = pkg.filePath(listName);
    QFile listFile;
    const int listFd = openEntry(pkg, listName);
    if (listFd < 0 || !listFile.open(listFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (listFd >= 0)
            ::close(listFd);
        result.error = QStringLiteral("%1 is missing").arg(listPath);
        return result;
    }
    const std::optional<SetupList> list = SetupList::parse(listFile.read(1 << 20), &error);
    if (!list) {
        result.error = QStringLiteral("%1 is damaged: %2").arg(listPath, error);
        return result;
    }
    result.title = list->title;
    const SetupFile *menuFile = nullptr;
    QStringList names;
    for (const SetupFile &f : list->files) {
        names << f.name;
        if (f.name == list->menuProgram && f.target == list->programFolder)
            menuFile = &f;
    }
    if (!list->menuEntry.isEmpty() && !menuFile) {
        result.error = QStringLiteral("%1 names no program %2 for its menu entry").arg(listPath, list->menuProgram);
        return result;
    }

    // Where everything goes, and what the removal log will name. The log keeps a path a line;
    // a path with a line end in it could never be removed again, so nothing is installed then.
    const QString root = platform::rootFolder();
    const QString menu = platform::startMenuFolder();
    const QString programFolder = underRoot(list->programFolder);
    const QString menuFolder = list->menuEntry.isEmpty() ? QString() : QDir(menu).filePath(list->menuEntry);
    const QString entry = list->menuEntry.isEmpty()
                              ? QString()
                              : QDir(menuFolder).filePath(list->menuEntry + QStringLiteral(".desktop"));
    const QString menuProgram = QDir(programFolder).filePath(list->menuProgram);
    const QString menuIcon = list->menuIcon.isEmpty() ? QString() : QDir(programFolder).filePath(list->menuIcon);
    QStringList targets{root, menu, programFolder, menuFolder, entry, menuProgram, menuIcon};
    for (const SetupFile &f : list->files)
        targets << QDir(underRoot(f.target)).filePath(f.name);
    for (const QString &t : std::as_const(targets))
        if (t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'))) {
            result.error = QStringLiteral("the path %1 holds a line end, which the removal log cannot keep").arg(t);
            return result;
        }
    // A path the environment gave with bytes that are no UTF-8 would be read as another one.
    if (const QString odd = undecodableEnvironmentPath(); !odd.isEmpty()) {
        result.error = odd;
        return result;
    }
    // Run as root, every folder the run makes or writes into, and the registration's, must be
    // one that no other user may change.
    for (const QString &t : targets + QStringList{platform::userBusServicesFolder()})
        if (const QString why = t.isEmpty() ? QString() : rootRefusal(t); !why.isEmpty()) {
            result.error = QStringLiteral("this setup runs as root, but %1").arg(why);
            return result;
        }

    step(QStringLiteral("Unpacking %1").arg(list->archive));
    // Run as root without a temporary folder of root's, the private folder goes into the root
    // folder: made first when it is missing (its place was checked above), and taken away again,
    // when empty, by a run that fails.
    QStringList madeRoot;
    const auto unmakeRoot = qScopeGuard([&] {
        if (!result.ok)
            for (auto it = madeRoot.crbegin(); it != madeRoot.crend(); ++it)
                ::rmdir(QFile::encodeName(*it).constData());
    });
    if (::geteuid() == 0 && WorkFolder::parentFolder(root, nullptr).isEmpty() && !QFileInfo::exists(root)
        && !makeSafeFolder(root, root, &madeRoot, &error)) {
        result.error = error;
        return result;
    }
    // Run as root, into a folder of root's alone (workfolder.h); the folder in which the user's
    // own killed setups left theirs is cleared.
    const WorkFolder unpacked(QStringLiteral("brevok-setup-"), root);
    if (!unpacked.isValid()) {
        result.error = QStringLiteral("no private folder to unpack into: %1").arg(unpacked.errorString());
        return result;
    }
    if (!unpackMembers(pkg, list->archive, names, unpacked.folder(), &error)) {
        result.error = error;
        return result;
    }
    step(QStringLiteral("Checking the files"));
    for (const SetupFile &f : list->files) {
        if (sha256OfEntry(unpacked.folder(), f.name) != f.sha256) {
            result.error = QStringLiteral("%1 in %2 is damaged").arg(f.name, list->archive);
            return result;
        }
    }

    const auto failed = [&](const QString &why) {
        step(QStringLiteral("Undoing this setup"));
        undo(&result.stays, &result.busNote);
        result.error = why;
        if (!result.stays.isEmpty())
            result.logFile = m_log;
        return result;
    };

    // The removal log as planned, written before the first file: a run killed midway leaves
    // nothing that its log does not name.
    RemovalLog log;
    log.title = list->title;
    const auto plan = [&log](const QString &base, const QString &folder) {
        for (const QString &m : missingFolders(base, folder))
            if (!log.folders.contains(m))
                log.folders << m;
    };
    QHash<QString, QStringList> perFolder;   // the package's names in each of its folders
    for (const SetupFile &f : list->files) {
        const QString folder = underRoot(f.target);
        plan(root, folder);
        perFolder[QDir::cleanPath(folder)] << f.name;
        // The removal program serves every package and stays; the installer starts it only as
        // this setup put it in place.
        if (f.name != QLatin1String(RemovalProgram)) {
            log.files << QDir(folder).filePath(f.name);
        } else {
            log.remover = QDir(folder).filePath(f.name);
            log.removerSum = f.sha256;
        }
        if (f.registerServer) {
            log.servers << QDir(folder).filePath(f.name);
            log.serverSums.insert(QDir(folder).filePath(f.name), f.sha256);
        }
    }
    if (!entry.isEmpty()) {
        plan(menu, menuFolder);
        log.files << entry;
    }
    plan(root, programFolder);
    // The package's own folders, and those from the root folder down to its program folder, go
    // whenever they are empty: also after a setup over an older one, or over one killed before
    // its log was in place.
    QStringList own{menuFolder};
    for (QString f = QDir::cleanPath(programFolder); liesBelow(root, f); f = QFileInfo(f).path())
        own << f;
    for (const QString &f : std::as_const(own))
        if (!f.isEmpty() && !log.folders.contains(QDir::cleanPath(f)))
            log.folders << QDir::cleanPath(f);

    // What an earlier run that was killed left in the package's folders goes first.
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        const bool program = it.key() == QDir::cleanPath(programFolder);
        clearTemporaries(root, it.key(), [&](const QString &n) {
            return it.value().contains(n) || (program && RemovalLog::isLogName(n));
        });
    }
    if (!perFolder.contains(QDir::cleanPath(programFolder)))
        clearTemporaries(root, programFolder, RemovalLog::isLogName);
    if (!entry.isEmpty())
        clearTemporaries(menu, menuFolder, [&](const QString &n) { return n == QFileInfo(entry).fileName(); });

    if (!makeFolder(root, programFolder, &error))
        return failed(error);
    const QString name = RemovalLog::freeName(programFolder);
    if (name.isEmpty())
        return failed(QStringLiteral("%1 holds too many removal logs").arg(programFolder));
    m_log = QDir(programFolder).filePath(name);
    m_logBase = root;
    m_plan = log;
    // This setup's own folders below the Windows folder: those it installs to, and the folders on
    // the way to them.
    const QString windows = QDir::cleanPath(platform::windowsFolder());
    for (const QString &f : perFolder.keys())
        for (QString up = f; up == windows || liesBelow(windows, up); up = QFileInfo(up).path())
            if (!m_systemFolders.contains(up))
                m_systemFolders << up;
    // Over an installed package the log names the earlier logs and what they name from the first:
    // a run killed before its end leaves a log that the installer may keep alone, and that still
    // removes the whole package.
    step(QStringLiteral("Writing the removal log %1").arg(m_log));
    {
        const SafeFolder folder = SafeFolder::open(root, programFolder, &error);
        QStringList logs;
        if (!folder.isOpen() || !writeFileAtomically(folder, name, wholeLog(folder, &logs).text(), &error))
            return failed(error);
    }

    // The removal program first: a run killed from here on can be removed from the installer.
    QList<SetupFile> order = list->files;
    std::stable_partition(order.begin(), order.end(),
                          [](const SetupFile &f) { return f.name == QLatin1String(RemovalProgram); });
    for (const SetupFile &f : std::as_const(order)) {
        const QString folder = underRoot(f.target);
        const QString dst = QDir(folder).filePath(f.name);
        step(QStringLiteral("Installing %1").arg(dst));
        if (!makeFolder(root, folder, &error)
            || !install(dst, root, f.sha256, f.registerServer,
                        [&](const SafeFolder &in, QString *e) {
                            return copyEntryChecked(unpacked.folder(), f.name, in, f.name, f.sha256, e);
                        },
                        &error))
            return failed(error);
    }
    for (const SetupFile &f : list->files) {
        if (!f.registerServer)
            continue;
        const QString dst = QDir(underRoot(f.target)).filePath(f.name);
        step(QStringLiteral("Registering %1").arg(dst));
        if (!runServerSwitch(root, dst, f.sha256, QStringLiteral("/regserver"), &error))
            return failed(error);
        m_registered << dst;
    }
    if (!m_registered.isEmpty())
        result.busNote = reloadSessionBus(QStringLiteral("The software is installed and its driver registered, but "
                                                         "the bus starts the driver only once it reads its "
                                                         "configuration again (at the next login)."));

    if (!entry.isEmpty()) {
        step(QStringLiteral("Writing the start-menu entry %1").arg(entry));
        const QByteArray text = desktopEntry(list->menuEntry, menuProgram, menuIcon);
        if (!makeFolder(menu, menuFolder, &error)
            || !install(entry, menu, QString(), false,
                        [&](const SafeFolder &in, QString *e) {
                            return writeFileAtomically(in, QFileInfo(entry).fileName(), text, e);
                        },
                        &error))
            return failed(error);
    }
    commit();
    result.ok = true;
    result.logFile = m_log;
    return result;
}

} // namespace installer
