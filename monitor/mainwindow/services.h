#pragma once
// The busy box as the start-up, the fetch and the port test place it.

#include <QString>

class QWidget;

namespace mainwindow {

// The busy box with text, its corner 3500 twips right of and 800 twips below near's corner,
// its timer at 300 ms (loaded, or restarted when it is).
void showbusybox(const QString &text, const QWidget *near);

} // namespace mainwindow
