// st6unst: removes what a setup installed, from the removal log it wrote.
//   st6unst -n <removal log>
// BREVOK_SETUP_UNATTENDED=1 skips the question and the boxes.

#include "displaycheck.h"
#include "nodisplay.h"
#include "roothome.h"
#include "sessionbus.h"
#include "setupprograms.h"

#include <QApplication>
#include <QFile>

// Prepares the removal program's process and hands it the removal. Root's own environment is used
// and a silent session bus is left before anything else. The log is taken from "-n <log>" only
// when exactly two arguments follow the program name. Otherwise a placeholder goes into the
// unattended-command hint that needDisplay shows when no display can be reached. Once the
// application exists, every argument after the program name goes to removalProgram, whose result
// is the exit code.
int main(int argc, char **argv)
{
    installer::useRootsOwnEnvironment();
    installer::leaveSilentSessionBus();
    const QString log = argc == 3 && qstrcmp(argv[1], "-n") == 0 ? QFile::decodeName(argv[2])
                                                                 : QStringLiteral("<removal log>");
    QApplication app(installer::needDisplay(argc, argv, QStringLiteral("the removal"),
                                            QStringLiteral("Without one, run it unattended: %1")
                                                .arg(installer::unattendedCommand(installer::runningProgram(),
                                                                                  {QStringLiteral("-n"),
                                                                                   QLatin1Char('"') + log
                                                                                       + QLatin1Char('"')}))),
                     argv);
    installer::displayReached();
    app.setApplicationName(QStringLiteral("Removal"));
    return installer::removalProgram(app.arguments().mid(1));
}
