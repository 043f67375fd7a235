// setup.exe: installs the setup package that lies beside it. Started by the installer from
// <root>/BrevokSetup/<version>/, without arguments. BREVOK_SETUP_UNATTENDED=1 skips the boxes.

#include "displaycheck.h"
#include "nodisplay.h"
#include "roothome.h"
#include "sessionbus.h"
#include "setupprograms.h"

#include <QApplication>

int main(int argc, char **argv)
{
    installer::useRootsOwnEnvironment();
    installer::leaveSilentSessionBus();
    QApplication app(installer::needDisplay(argc, argv, QStringLiteral("the setup"),
                                            QStringLiteral("Without one, run it unattended: %1")
                                                .arg(installer::unattendedCommand(installer::runningProgram()))),
                     argv);
    installer::displayReached();
    app.setApplicationName(QStringLiteral("Setup"));
    return installer::setupProgram(QCoreApplication::applicationDirPath());
}
