#pragma once
// The user password that guards the user functions of the password gate. It lives in the data
// folder's BREpassword.sys, first line: a salted hash (secrethash.h), or an empty line for no
// password. shared().password.userpassword holds that line as read ("" = none): never show it.
// A clear password left by an older version is taken once and rewritten as a hash.

#include <QString>

namespace core {

QString userpasswordpath();

// Start-up: reads the file's first line into userpassword when the file exists.
void loaduserpassword();
// The password tab's Enter: keeps the first 4 characters of typed ("" = no password), writes
// the file anew (atomically, readable by the user only), then reads it back. False when the
// file could not be written; userpassword is then what the old file holds (unchanged without one).
bool setuserpassword(const QString &typed);
// Ctrl+Alt+P: the password is gone for this run; the file too when deletefile.
void clearuserpassword(bool deletefile);
// A user password is in force.
bool userpasswordset();
// True when entry is the user password (exact and case-sensitive); with none in force only
// the empty entry matches.
bool checkuserpassword(const QString &entry);

} // namespace core
