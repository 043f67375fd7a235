#pragma once
// The password page's handlers as plain functions over the text of pswbox. The password in
// force is kept hashed (core/userpassword.h), so the box never shows it.

#include <QString>

namespace calibration {

// "Enter": the box is cut to its first 4 characters and that password is written and put in
// force. An empty box changes nothing (clearing is clrpswbutton's). A password that cannot be
// written shows "password NOT saved" (title "Kaliver"); the password in force then stays as the
// file holds it.
void enterpassword(QString &pswbox);
// "Clear password": the box emptied, no password from now on (the file holds an empty line).
void clearpassword(QString &pswbox);
// A key typed into the box: Enter (13) sets the password as the button does; true when the key
// was taken.
bool passwordkey(QString &pswbox, int keyascii);

} // namespace calibration
