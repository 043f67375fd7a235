#pragma once
// The user password that guards the user functions of the password gate. It lives in the data
// folder's BREpassword.sys, first line: a salted hash (secrethash.h), or an empty line for no
// password. shared().password.userpassword holds that line as read ("" = none): never show it.
// A clear password left by an older version is taken once and rewritten as a hash.
//
// The file is read as the request files are (ownfile.h): only a regular file of the monitor's
// user, never through a link, its first line up to 4 KiB. A file that fails (a link, another
// user's file, unreadable, a line too long, a hash this program did not make) is damaged: the
// user functions stay guarded, no password opens them, and only the factory code's Ctrl+Alt+P
// or a new password on the calibration window's tab clears it.

#include <QString>

namespace core {

QString userpasswordpath();

// What the password file holds now.
struct StoredPassword {
    enum State { Missing, NoPassword, Password, Damaged } state = Missing;
    QString line;   // Password: the hash (or a clear password of an older version)
};
StoredPassword readuserpasswordfile();

// Start-up: puts what the file holds in force; without a file nothing changes.
void loaduserpassword();
// The password tab's Enter: keeps the first 4 characters of typed ("" = no password), writes
// the file anew (atomically, readable by the user only), then reads it back. False when the
// file could not be written; what is in force is then what the old file holds (unchanged
// without one).
bool setuserpassword(const QString &typed);
// Ctrl+Alt+P: the password is gone for this run; the file too when deletefile.
void clearuserpassword(bool deletefile);
// A user password is in force, or the file holding it is damaged.
bool userpasswordset();
// True when entry is the user password in force (exact and case-sensitive); with none in force
// only the empty entry matches; with a damaged file nothing does.
bool checkuserpassword(const QString &entry);

// Ctrl+Alt+P is guarded while a password is in force or the file holds one (or is damaged):
// a "No" to its question keeps the file and clears only the password in force.
bool clearingguarded();
// The entry that clears: the password in force, or the one the file holds.
bool checkclearingpassword(const QString &entry);

} // namespace core
