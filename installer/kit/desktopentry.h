#pragma once
// Launchers (.desktop files): the start-menu entry a setup writes and the desktop copies made
// of it.

#include <QByteArray>
#include <QString>

namespace installer {

// A launcher that starts program (an absolute path) in its own folder.
QByteArray desktopEntry(const QString &name, const QString &program, const QString &icon);

// program as one quoted argument of an Exec line.
QString execArgument(const QString &program);

} // namespace installer
