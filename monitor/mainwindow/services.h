#pragma once
// The core's services that the start-up uses: the busy box and the user password.

#include <QString>

class QWidget;

namespace mainwindow {

// The busy box with text, its corner 3500 twips right of and 800 twips below near's corner,
// its timer at 300 ms.
void showbusybox(const QString &text, const QWidget *near);
// Unloads the busy box when it is loaded.
void unloadbusybox();
// userpassword from the password file (empty without one).
void loaduserpassword();

} // namespace mainwindow
