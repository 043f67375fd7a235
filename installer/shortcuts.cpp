// Desktop shortcuts: the start-menu entry a setup made, copied onto the desktop, and taken away
// again once an uninstall has removed that entry.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "paths.h"
#include "removallog.h"
#include "safeplace.h"
#include "starter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <optional>
#include <unistd.h>

const brevokinstallform::Shortcut brevokinstallform::PumpShortcut{
    QStringLiteral("BrevokKaliver"), QStringLiteral("Brevok_Pump.desktop"),
    QStringLiteral("Pump shortcut copied to desktop"), QStringLiteral("can not find PUMP shortcut ")};
const brevokinstallform::Shortcut brevokinstallform::InjectorShortcut{
    QStringLiteral("BrevokJ70monitor"), QStringLiteral("Brevok_Injector.desktop"),
    QStringLiteral("Injector shortcut copied to desktop"), QStringLiteral("can not find Injector shortcut ")};

namespace {

QByteArray contentOf(const QString &file)
{
    QFile f(file);
    return installer::isPlainFile(file) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString brevokinstallform::startmenuentry(const Shortcut &s) const
{
    const QString file = s.entry + QStringLiteral("/") + s.entry + QStringLiteral(".desktop");
    for (const QString &menu : {WINDOWSappdatamap, WINDOWSallusersdatamap})
        if (QFileInfo::exists(menu + file))
            return menu + file;
    return QString();
}

void brevokinstallform::copyshortcut(const Shortcut &s)
{
    const QString found = startmenuentry(s);
    if (found.isEmpty()) {
        platform::dialogs().message(s.notfoundtext, QLatin1String(ProgramTitle));
        return;
    }
    const QString target = WINDOWSdesk + s.desktopname;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    // A desktop starts only launchers that their owner may execute.
    if (!installer::copyChecked(found, target, WINDOWSdesk, QString(), true, nullptr)) {
        showerror(QStringLiteral("error in copy shortcut to desktop"));
        return;
    }
    platform::dialogs().message(s.copiedtext, QLatin1String(ProgramTitle));
}

brevokinstallform::DesktopCopy brevokinstallform::desktopcopy(const Shortcut &s) const
{
    const QString entry = startmenuentry(s);
    const QString desktop = WINDOWSdesk + s.desktopname;
    const QByteArray bytes = contentOf(desktop);
    if (entry.isEmpty() || bytes.isEmpty() || bytes != contentOf(entry))
        return {};
    return {entry, desktop, bytes};
}

namespace {

// A removal log as it stands, read in its folder as walked to from the root folder; nothing, with
// why, when it cannot be read or, run as root, is one that others may change.
QString asroot(const QString &refusal)
{
    return QStringLiteral("this uninstall runs as root, but %1").arg(refusal);
}

std::optional<installer::RemovalLog> readlog(const installer::SafeFolder &folder, const QString &name, QString *why)
{
    bool refused = false;
    const QByteArray text = installer::RemovalLog::read(folder, name, why, &refused);
    if (refused && why)
        *why = asroot(*why);
    if (text.isNull())
        return std::nullopt;
    return installer::RemovalLog::parse(text, why);
}

} // namespace

QString brevokinstallform::refusedlog(const QString &file) const
{
    QString why;
    bool refused = false;
    const installer::SafeFolder folder = installer::SafeFolder::look(platform::rootFolder(), QFileInfo(file).path());
    installer::RemovalLog::read(folder, QFileInfo(file).fileName(), &why, &refused);
    return refused ? asroot(why) : QString();
}

bool brevokinstallform::lognamesall(const QString &log, const QString &other) const
{
    // A log that cannot be read, or that others may change, names nothing to be kept for.
    const installer::SafeFolder folder = installer::SafeFolder::look(platform::rootFolder(), QFileInfo(log).path());
    const auto named = readlog(folder, QFileInfo(other).fileName(), nullptr);
    if (!named)
        return true;
    return readlog(folder, QFileInfo(log).fileName(), nullptr).value_or(installer::RemovalLog()).names(*named);
}

QStringList brevokinstallform::removalprogramsums(const QString &program) const
{
    QStringList sums;
    const QString root = platform::rootFolder();
    for (const QString &programs : {WINDOWSprogmap, WINDOWSprogmap86})
        for (const QString &package : {QStringLiteral("BrevokKaliver"), QStringLiteral("BrevokJ70monitor")}) {
            const installer::SafeFolder folder = installer::SafeFolder::look(root, programs + package);
            for (const QString &name : folder.names()) {
                if (!installer::RemovalLog::isLogName(name) || folder.kindOf(name) != installer::SafeFolder::Kind::File)
                    continue;
                const auto log = readlog(folder, name, nullptr);
                if (log && !log->removerSum.isEmpty() && QDir::cleanPath(log->remover) == QDir::cleanPath(program))
                    sums << log->removerSum.toLower();
            }
        }
    return sums;
}

installer::OpenedProgram brevokinstallform::openremovalprogram(const QString &log, QString *why) const
{
    // The log as walked to from the root folder, and the removal program as a setup put it in
    // place: opened in the Windows folder the walk reached, checked against a sum a removal log
    // keeps for it, and run as that very file.
    const QString root = platform::rootFolder();
    const installer::SafeFolder folder = installer::SafeFolder::open(root, QFileInfo(log).path(), why);
    const auto parsed = readlog(folder, QFileInfo(log).fileName(), why);
    if (!parsed)
        return {};
    const QString program = WINDOWSdir + QStringLiteral("st6unst");
    installer::OpenedProgram opened = installer::OpenedProgram::open(root, program, QString(), why);
    if (!opened.isOpen())
        return {};
    const bool named = QDir::cleanPath(parsed->remover) == QDir::cleanPath(program) && !parsed->removerSum.isEmpty();
    // Every package installs the removal program under the one name: the setup of another package
    // may have put its own build there since, and its log keeps the sum of that one.
    if ((named && opened.sha256() == parsed->removerSum.toLower()) || removalprogramsums(program).contains(opened.sha256()))
        return opened;
    const bool older = parsed->remover.isEmpty() || parsed->removerSum.isEmpty();
    if (!named && !older) {
        *why = QStringLiteral("the removal log %1 names another removal program, %2, and %3 is not one that a setup of "
                              "the software installed here put in place")
                   .arg(log, parsed->remover, program);
        return {};
    }
    *why = named ? QStringLiteral("%1 is not the removal program that a setup put in place: its sum is not the one "
                                  "that %2, or any other removal log of the software installed here, keeps for it")
                       .arg(program, log)
                 : QStringLiteral("the removal log %1 was written by an older setup and holds no sum for %2, so the "
                                  "removal program cannot be checked and is not started")
                       .arg(log, program);
    return {};
}

std::shared_ptr<brevokinstallform::Removal> brevokinstallform::startremoval(const QString &log, const Shortcut &s,
                                                                          QString *why)
{
    auto removal = std::make_shared<Removal>();
    removal->copy = desktopcopy(s);
    // The user may answer before the removal has ended (its own boxes are still open): the
    // shortcut is then looked at again once it has.
    const QPointer<brevokinstallform> self(this);
    const auto ended = [self, removal] {
        if (self && removal->confirmed)
            self->removedesktopcopy(removal->copy);
    };
    const installer::OpenedProgram program = openremovalprogram(log, why);
    if (!program.isOpen())
        return nullptr;
    if (!installer::starter().startOpenedWatched(program, {QStringLiteral("-n"), log}, WINDOWSdir, ended)) {
        *why = QStringLiteral("%1 could not be started").arg(program.path());
        return nullptr;
    }
    return removal;
}

void brevokinstallform::confirmremoval(const std::shared_ptr<Removal> &removal)
{
    removal->confirmed = true;
    removedesktopcopy(removal->copy);
}

void brevokinstallform::removedesktopcopy(const DesktopCopy &copy)
{
    // Only while the entry it was copied from is gone, and only as the installer put it there.
    if (copy.bytes.isEmpty() || QFileInfo::exists(copy.entry) || QFileInfo(copy.entry).isSymLink())
        return;
    if (contentOf(copy.desktop) == copy.bytes)
        installer::removeSafeFile(WINDOWSdesk, copy.desktop);
}

void brevokinstallform::copypumpshortcut()
{
    copyshortcut(PumpShortcut);
}

void brevokinstallform::copyinjshortcut()
{
    copyshortcut(InjectorShortcut);
}
