#pragma once
// Root on another user's home: the installer, the setup and the removal write into the home
// (the root folder, the start menu, the desktop, the user's data folder). Run as root there,
// through sudo keeping HOME for example, they would leave root's files in the user's home,
// which the user could then neither change nor remove. They warn and stop instead.

#include <QString>

namespace installer {

// Empty when the program may go on; else the warning to show. Only root is ever stopped.
QString rootOnAnotherUsersHome();

} // namespace installer
