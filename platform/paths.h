#pragma once
// Where the system's files live. The Windows installation uses fixed paths on drive C:
// (c:\BrevokLN2pump\, C:\ximbrel\, C:\BrevokSetup\); here they all hang below one root folder,
// $BREVOK_ROOT when set, else the user's home, with the names kept as they are.

#include <QString>

namespace platform {

QString rootFolder();

// "C:\BrevokLN2pump\Breport.sys" -> <root>/BrevokLN2pump/Breport.sys. Drive letters are
// dropped, either slash is accepted, and a path that is already relative or a Linux path
// (starting with '/') is returned as it is, with backslashes turned into slashes.
QString fromWindowsPath(const QString &windowsPath);

// <root>/BrevokLN2pump, the data folder.
QString dataFolder();

// The folder of the running executable (the program folder); the current folder when no
// application object exists.
QString programFolder();

// Special folders and environment variables of the Windows installation.
QString windowsFolder();        // %windir%           -> <root>/Windows
QString system32Folder();       // System32           -> <root>/Windows/System32
QString sysWow64Folder();       // SysWOW64           -> <root>/Windows/SysWOW64
QString programFilesFolder();   // %ProgramFiles%     -> <root>/Program Files
QString programFilesX86Folder();// %ProgramFiles(x86)%-> <root>/Program Files (x86)
QString userProfileFolder();    // %userprofile%      -> the home folder
QString desktopFolder();        // the XDG desktop folder (<root>/Desktop when BREVOK_ROOT is set)
QString startMenuFolder();      // XDG applications (<root>/applications when BREVOK_ROOT is set)
// The start menu of all users: /usr/share/applications (<root>/ProgramData/applications when
// BREVOK_ROOT is set).
QString allUsersStartMenuFolder();
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share).
QString userDataFolder();
// The user's D-Bus services folder ($XDG_DATA_HOME/dbus-1/services), where a session bus finds
// the programs it may start.
QString userBusServicesFolder();

} // namespace platform
