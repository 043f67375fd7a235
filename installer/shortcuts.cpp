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
#include <cstdio>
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

installer::OpenedProgram brevokinstallform::openremovalprogram(const QString &log, QString *why) const
{
    // The log as walked to from the root folder, and the removal program as the setup that
    // wrote it put it in place: opened in the Windows folder the walk reached, checked against the
    // sum the log keeps for it, and run as that very file.
    const QString root = platform::rootFolder();
    const installer::SafeFolder folder = installer::SafeFolder::open(root, QFileInfo(log).path(), why);
    const int fd = folder.isOpen() ? installer::openEntry(folder, QFileInfo(log).fileName(), why) : -1;
    QFile in;
    if (fd < 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const auto parsed = installer::RemovalLog::parse(in.read(1 << 20), why);
    if (!parsed)
        return {};
    const QString program = WINDOWSdir + QStringLiteral("st6unst");
    if (QDir::cleanPath(parsed->remover) != QDir::cleanPath(program) || parsed->removerSum.isEmpty()) {
        *why = QStringLiteral("the removal log %1 holds no sum for %2").arg(log, program);
        return {};
    }
    return installer::OpenedProgram::open(root, program, parsed->removerSum, why);
}

std::shared_ptr<brevokinstallform::Removal> brevokinstallform::startremoval(const QString &log, const Shortcut &s)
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
    QString why;
    const installer::OpenedProgram program = openremovalprogram(log, &why);
    if (!program.isOpen()
        || !installer::starter().startOpenedWatched(program, {QStringLiteral("-n"), log}, WINDOWSdir, ended)) {
        std::fprintf(stderr, "brevokinstall: the removal program was not started%s\n",
                     why.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + why));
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
