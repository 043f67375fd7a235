#include "setuprun.h"

#include "checkedfiles.h"
#include "desktopentry.h"
#include "package.h"
#include "paths.h"
#include "removallog.h"
#include "safeplace.h"
#include "starter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr const char *RemovalProgram = "st6unst";

QString underRoot(const QString &relative)
{
    return QDir(platform::rootFolder()).filePath(relative);
}

} // namespace

bool runServerSwitch(const QString &program, const QString &option, QString *error)
{
    const platform::ProcessResult r = starter().run(program, {option}, QFileInfo(program).path());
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

void SetupRun::step(const QString &text)
{
    if (progress)
        progress(text);
}

bool SetupRun::makeFolder(const QString &base, const QString &folder, QString *error)
{
    // One level at a time, so that the run knows which folders it made.
    return makeSafeFolder(base, folder, &m_madeFolders, error);
}

bool SetupRun::keepOld(const QString &dst, const QString &base, QString *backup, QString *error)
{
    backup->clear();
    struct stat st {};
    if (::lstat(QFile::encodeName(dst).constData(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is a folder").arg(dst);
        return false;
    }
    // A second name for what stands there (a link stays a link): it stays whole while the new
    // file is renamed over the name, and comes back if the run is undone.
    const QString b = QStringLiteral("%1/.%2.setup-old-%3")
                          .arg(QFileInfo(dst).path(), QFileInfo(dst).fileName())
                          .arg(QCoreApplication::applicationPid());
    ::unlink(QFile::encodeName(b).constData());
    // Where the file system has no second names, a plain file is copied (never a link's target).
    if (::link(QFile::encodeName(dst).constData(), QFile::encodeName(b).constData()) != 0
        && !(S_ISREG(st.st_mode) && copyChecked(dst, b, base, QString(), (st.st_mode & S_IXUSR) != 0, nullptr))) {
        *error = QStringLiteral("cannot keep the old %1 aside").arg(dst);
        return false;
    }
    *backup = b;
    return true;
}

bool SetupRun::install(const QString &src, const QString &dst, const QString &base, bool executable,
                       QString *error)
{
    QString backup;
    if (!isSafePlace(base, dst, error) || !keepOld(dst, base, &backup, error))
        return false;
    if (!copyChecked(src, dst, base, sha256OfFile(src), executable, error)) {
        if (!backup.isEmpty())
            ::unlink(QFile::encodeName(backup).constData());
        return false;
    }
    m_installed.append({dst, backup});
    return true;
}

bool SetupRun::writeNew(const QString &dst, const QString &base, const QByteArray &bytes, QString *error)
{
    QString backup;
    if (!isSafePlace(base, dst, error) || !keepOld(dst, base, &backup, error))
        return false;
    if (!writeFileAtomically(dst, base, bytes, error)) {
        if (!backup.isEmpty())
            ::unlink(QFile::encodeName(backup).constData());
        return false;
    }
    m_installed.append({dst, backup});
    return true;
}

void SetupRun::undo()
{
    if (!m_log.isEmpty())
        QFile::remove(m_log);
    // A server that replaced an older copy of itself registers that copy again.
    for (auto it = m_installed.crbegin(); it != m_installed.crend(); ++it) {
        const bool registered = m_registered.contains(it->path);
        if (registered && it->backup.isEmpty())
            runServerSwitch(it->path, QStringLiteral("/unregserver"), nullptr);
        if (it->backup.isEmpty())
            QFile::remove(it->path);
        else
            ::rename(QFile::encodeName(it->backup).constData(), QFile::encodeName(it->path).constData());
        if (registered && !it->backup.isEmpty())
            runServerSwitch(it->path, QStringLiteral("/regserver"), nullptr);
    }
    for (auto it = m_madeFolders.crbegin(); it != m_madeFolders.crend(); ++it)
        QDir().rmdir(*it);
    if (!m_registered.isEmpty())
        reloadSessionBus();
}

void SetupRun::commit()
{
    for (const Installed &i : std::as_const(m_installed))
        if (!i.backup.isEmpty())
            QFile::remove(i.backup);
}

SetupResult SetupRun::run(const QString &packageFolder)
{
    SetupResult result;
    m_madeFolders.clear();
    m_installed.clear();
    m_registered.clear();
    m_log.clear();
    const QDir pkg(packageFolder);

    step(QStringLiteral("Reading the setup list"));
    const QString listPath = pkg.filePath(QString::fromLatin1(SetupList::FileName));
    QFile listFile(listPath);
    if (!isPlainFile(listPath) || !listFile.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1 is missing").arg(listPath);
        return result;
    }
    QString error;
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

    step(QStringLiteral("Unpacking %1").arg(list->archive));
    QTemporaryDir unpacked;
    if (!unpacked.isValid()) {
        result.error = QStringLiteral("no private folder to unpack into: %1").arg(unpacked.errorString());
        return result;
    }
    if (!unpackMembers(pkg.filePath(list->archive), names, unpacked.path(), &error)) {
        result.error = error;
        return result;
    }
    step(QStringLiteral("Checking the files"));
    for (const SetupFile &f : list->files) {
        const QString p = QDir(unpacked.path()).filePath(f.name);
        if (!isPlainFile(p) || sha256OfFile(p) != f.sha256) {
            result.error = QStringLiteral("%1 in %2 is damaged").arg(f.name, list->archive);
            return result;
        }
    }

    const auto failed = [&](const QString &why) {
        step(QStringLiteral("Undoing this setup"));
        undo();
        result.error = why;
        return result;
    };
    RemovalLog log;
    log.title = list->title;
    const QString root = platform::rootFolder();
    const QString menu = platform::startMenuFolder();
    for (const SetupFile &f : list->files) {
        const QString folder = underRoot(f.target);
        const QString dst = QDir(folder).filePath(f.name);
        step(QStringLiteral("Installing %1").arg(dst));
        if (!makeFolder(root, folder, &error)
            || !install(QDir(unpacked.path()).filePath(f.name), dst, root,
                        QFileInfo(QDir(unpacked.path()).filePath(f.name)).isExecutable(), &error))
            return failed(error);
        // The removal program serves every package and stays.
        if (f.name != QLatin1String(RemovalProgram))
            log.files << dst;
    }
    for (const SetupFile &f : list->files) {
        if (!f.registerServer)
            continue;
        const QString dst = QDir(underRoot(f.target)).filePath(f.name);
        step(QStringLiteral("Registering %1").arg(dst));
        if (!runServerSwitch(dst, QStringLiteral("/regserver"), &error))
            return failed(error);
        m_registered << dst;
        log.servers << dst;
    }
    if (!m_registered.isEmpty())
        reloadSessionBus();

    const QString programFolder = underRoot(list->programFolder);
    if (!list->menuEntry.isEmpty()) {
        const QString menuFolder = QDir(menu).filePath(list->menuEntry);
        const QString entry = QDir(menuFolder).filePath(list->menuEntry + QStringLiteral(".desktop"));
        step(QStringLiteral("Writing the start-menu entry %1").arg(entry));
        const QString program = QDir(programFolder).filePath(list->menuProgram);
        const QString icon = list->menuIcon.isEmpty() ? QString()
                                                      : QDir(programFolder).filePath(list->menuIcon);
        if (!makeFolder(menu, menuFolder, &error)
            || !writeNew(entry, menu, desktopEntry(list->menuEntry, program, icon), &error))
            return failed(error);
        log.files << entry;
    }

    if (!makeFolder(root, programFolder, &error))
        return failed(error);
    // The package's own folders go whenever they are empty, also after a setup over an older one.
    log.folders = m_madeFolders;
    for (const QString &own : {programFolder, list->menuEntry.isEmpty()
                                                  ? QString()
                                                  : QDir(menu).filePath(list->menuEntry)})
        if (!own.isEmpty() && !log.folders.contains(QDir::cleanPath(own)))
            log.folders << QDir::cleanPath(own);
    const QString name = RemovalLog::freeName(programFolder);
    if (name.isEmpty())
        return failed(QStringLiteral("%1 holds too many removal logs").arg(programFolder));
    m_log = QDir(programFolder).filePath(name);
    step(QStringLiteral("Writing the removal log %1").arg(m_log));
    if (!writeFileAtomically(m_log, root, log.text(), &error))
        return failed(error);
    commit();
    result.ok = true;
    result.logFile = m_log;
    return result;
}

} // namespace installer
