#pragma once
// The installer, setup.exe and st6unst show windows. Without a display Qt aborts them (exit
// status 134) with a text about its plugins, which tells an administrator nothing of what to do.
// Instead they end with exit status 1 and one line on stderr that says why and what to do: the
// setup and the removal run unattended without a display.

#include <QString>
#include <QStringList>

namespace installer {

// The command line that runs program with args unattended and without a display, for a
// terminal: BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen "<program>" args.
QString unattendedCommand(const QString &program, const QStringList &args = {});

// The file of the running program, for the lines that name it, before the application object.
QString runningProgram();

// To stand in front of the application object, after useRootsOwnEnvironment:
//   QApplication app(needDisplay(argc, argv, "the setup", todo), argv);
//   displayReached();
// When the environment names no display to show what on (nor a platform that needs none), the
// program ends at once with the line "<program>: there is no display to show <what> on (<why>).
// <todo>"; when the display it names cannot be reached, it ends with that line in place of Qt's
// abort (platform/displaycheck.h). The values in it are the caller's (the display, paths, the
// command line): every byte that is no printable ASCII is shown as \xNN. displayReached hands on Qt's messages held meanwhile and lets
// go of the display's socket name held for the connection (roothome.h).
int &needDisplay(int &argc, char **argv, const QString &what, const QString &todo);
void displayReached();

} // namespace installer
