#pragma once
// Where the installer, the setup, the removal and the driver's registration refuse to work.
//
// A path the environment names (the home, the root folder, the data, configuration and
// temporary folders) that is no valid UTF-8 would be read as another path, with U+FFFD in place
// of its odd bytes: the files would go into a new folder beside the one meant. A relative one
// would name a folder below whatever folder is current.
//
// Run as root, they write into the home (the root folder, the start menu, the desktop, the
// user's data folder). Through sudo keeping HOME, for example, they would leave root's files in
// a user's home, which the user could then neither change nor remove; and in a folder that
// another user may change, that user could put a link or a program there for root to follow or
// run. So root works only where no one else may change a folder from "/" down.

#include <QString>
#include <QStringList>

namespace installer {

// Empty when the program may go on; else the warning to show, a line each (whyNotHere joins them
// for a box). Nothing may be changed then.
QStringList whyNotHereLines();
QString whyNotHere();

// The first path the environment names that does not survive decoding and encoding, or that is
// not absolute, as a line for the user; empty when there is none.
QString undecodableEnvironmentPath();

// Run as root: the environment of the caller is replaced by one of root's own, as sudo's env_reset
// gives it, in this process and so in every program it starts. Kept: PATH (fixed to the system's
// folders), HOME, USER and LOGNAME (root's), BREVOK_ROOT, XDG_DATA_HOME, BREVOK_SETUP_UNATTENDED,
// SUDO_UID, LANG and LC_*, a platform's plain name in QT_QPA_PLATFORM, a TMPDIR that no other user may
// change and an XDG_RUNTIME_DIR of root's own (root's, 0700, not "/"). The paths kept are checked
// where they are used (whyNotHere): a relative or undecodable one is kept so that it is refused,
// not silently replaced.
// The display is the caller's, but nothing of root's, nor of another user's, goes to it:
// DISPLAY only as ":N[.S]" where an X server of this computer answers, its socket held as it
// was looked at until the display library has connected (releaseDisplayHold), or the abstract
// name's listener run by the user who runs the server at the path, and only where that server is
// root's or the caller's (SUDO_UID, else the login uid; one whose user cannot be told is neither),
// so that a DISPLAY left over or typed wrong shows nothing on a third user's screen; and, in a program started
// by one of these, only while that server is run by the user named in CheckedServerUser, which
// each passes on to the programs it starts. XAUTHORITY only as far as the user who runs that
// server could read it, read within a few seconds (else none, unless the server is root's own,
// which root's ~/.Xauthority serves); WAYLAND_DISPLAY only as a plain name in root's runtime
// folder. The session bus is root's own, $XDG_RUNTIME_DIR/bus of that runtime folder (tried as
// the program starts, sessionbus.h); without it the address reaches none, so that nothing starts
// a bus (dbus-launch) for root. Everything else goes: Qt's and fontconfig's settings, the
// caller's configuration, cache and data folders, the loader's variables, the caller's bus
// address. To be called before the application object is made.
void useRootsOwnEnvironment();

// The user id of the X server a program run as root checked and showed its windows on, passed on
// to the programs it starts.
inline constexpr char CheckedServerUser[] = "BREVOK_X_SERVER_USER";

// Why useRootsOwnEnvironment did not keep the caller's DISPLAY (or, without one, its
// WAYLAND_DISPLAY), for the line said when there is no display; empty when it kept it, or there
// was none.
QString droppedDisplay();

// Lets go of the display's socket name that useRootsOwnEnvironment held for the display
// library's connection: once the application object has connected, or is not made.
void releaseDisplayHold();

// The bytes of an environment value or path as they are shown: printable ASCII, every other byte
// as \xNN.
QString shownBytes(const QByteArray &bytes);

// Run as root: why root may not work at path (a folder to make or to write into), empty when it
// may. Always empty for any other user.
QString rootRefusal(const QString &path);

// Run as root: why root may not take the file open at fd as it stands, named path in the text
// ("... may be changed by users other than root": it is another user's, or group or others may
// write it); empty when it may. Always empty for any other user.
QString rootFileRefusal(int fd, const QString &path);

} // namespace installer
