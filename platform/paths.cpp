/*
 * Maps the Windows installation's folders onto one root folder: rootFolder reads BREVOK_ROOT, else
 * userHome, and underRoot joins names below it. Most getters build on underRoot, so each call
 * reflects the current BREVOK_ROOT; the desktop and start menu use XDG locations only while it is
 * empty.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

bool rootOverridden()
{
    return !qEnvironmentVariableIsEmpty("BREVOK_ROOT");
}

// The user's home: $HOME, or when that is unset the home the account database names. Qt's own
// fallback would be "/", and every file of the system would then land in the top folder.
QString userHome()
{
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return QDir::homePath();
    // The account entry is used only when its home field is non-empty; otherwise QDir::homePath is
    // returned after all.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::homePath();
}

QString underRoot(const QString &relative)
{
    return QDir(rootFolder()).filePath(relative);
}

} // namespace

QString rootFolder()
{
    const QString root = qEnvironmentVariable("BREVOK_ROOT");
    // cleanPath drops a trailing slash, so "/srv/b/" and "/srv/b" give the same root.
    return QDir::cleanPath(root.isEmpty() ? userHome() : root);
}

QString fromWindowsPath(const QString &windowsPath)
{
    QString p = windowsPath.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A drive needs a letter then a colon: "C:\x" has one, while "\\server\share" does not and
    // comes back only with its slashes turned.
    const bool hasDrive = p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter();
    if (!hasDrive)
        return p;
    p = p.mid(2);
    // Every leading slash goes, so "C:\\x" and "C:x" both land at <root>/x.
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    // Keep a trailing slash: the system builds file names by appending to folder paths.
    const bool trailing = p.endsWith(QLatin1Char('/'));
    // A bare drive such as "C:\" leaves p empty and yields the root folder with no trailing slash.
    QString out = p.isEmpty() ? rootFolder() : underRoot(p);
    if (trailing && !out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

QString dataFolder()
{
    return underRoot(QStringLiteral("BrevokLN2pump"));
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString windowsFolder() { return underRoot(QStringLiteral("Windows")); }
QString system32Folder() { return underRoot(QStringLiteral("Windows/System32")); }
QString sysWow64Folder() { return underRoot(QStringLiteral("Windows/SysWOW64")); }
QString programFilesFolder() { return underRoot(QStringLiteral("Program Files")); }
QString programFilesX86Folder() { return underRoot(QStringLiteral("Program Files (x86)")); }

QString userProfileFolder()
{
    return rootOverridden() ? rootFolder() : userHome();
}

QString desktopFolder()
{
    if (rootOverridden())
        return underRoot(QStringLiteral("Desktop"));
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return d.isEmpty() ? QDir(userHome()).filePath(QStringLiteral("Desktop")) : d;
}

QString startMenuFolder()
{
    if (rootOverridden())
        return underRoot(QStringLiteral("applications"));
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString allUsersStartMenuFolder()
{
    if (rootOverridden())
        return underRoot(QStringLiteral("ProgramData/applications"));
    return QStringLiteral("/usr/share/applications");
}

QString userDataFolder()
{
    // An empty XDG_DATA_HOME counts as unset; this folder does not follow BREVOK_ROOT.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::cleanPath(data.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/share")) : data);
}

QString userBusServicesFolder()
{
    return QDir(userDataFolder()).filePath(QStringLiteral("dbus-1/services"));
}

} // namespace platform
