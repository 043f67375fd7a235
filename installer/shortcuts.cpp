// Desktop shortcuts: the start-menu entry a setup made, copied onto the desktop.

#include "brevokinstallform.h"
#include "dialogs.h"

#include <QFile>
#include <QFileInfo>

void brevokinstallform::copyshortcut(const QString &entry, const QString &desktopname,
                                     const QString &copiedtext, const QString &notfoundtext)
{
    const QString file = entry + QStringLiteral("/") + entry + QStringLiteral(".desktop");
    QString found = WINDOWSappdatamap + file;
    if (!QFileInfo::exists(found)) {
        found = WINDOWSallusersdatamap + file;
        if (!QFileInfo::exists(found)) {
            platform::dialogs().message(notfoundtext, QLatin1String(ProgramTitle));
            return;
        }
    }
    const QString target = WINDOWSdesk + desktopname;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    // A desktop starts only launchers that their owner may execute.
    if (!QFile::copy(found, target)
        || !QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeUser)) {
        showerror(QStringLiteral("error in copy shortcut to desktop"));
        return;
    }
    platform::dialogs().message(copiedtext, QLatin1String(ProgramTitle));
}

void brevokinstallform::copypumpshortcut()
{
    copyshortcut(QStringLiteral("BrevokKaliver"), QStringLiteral("Brevok_Pump.desktop"),
                 QStringLiteral("Pump shortcut copied to desktop"), QStringLiteral("can not find PUMP shortcut "));
}

void brevokinstallform::copyinjshortcut()
{
    copyshortcut(QStringLiteral("BrevokJ70monitor"), QStringLiteral("Brevok_Injector.desktop"),
                 QStringLiteral("Injector shortcut copied to desktop"),
                 QStringLiteral("can not find Injector shortcut "));
}
