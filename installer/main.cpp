// brevokinstall: the installer of the Brevok pump software. Customers start it from the setup
// medium as BrevokInstall.exe; after the copy a copy of it lives in <root>/BrevokSetup.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "displaycheck.h"
#include "nodisplay.h"
#include "paths.h"
#include "roothome.h"
#include "sessionbus.h"

#include <QApplication>
#include <QDir>

// Sets up the environment and session bus before the QApplication is built, since needDisplay
// decides how it is built from argc and argv, with a message naming the unattended commands for
// the setups in BrevokSetup and for st6unst. Closing the last window does not quit, so only an
// explicit quit ends app.exec(). A refusal from whyNotHere shows a warning and exits with 1. If
// Form_Load already set form.ended, it returns 0 without showing the form or entering the event
// loop.
int main(int argc, char **argv)
{
    installer::useRootsOwnEnvironment();
    installer::leaveSilentSessionBus();
    const QDir root(platform::rootFolder());
    QApplication app(
        installer::needDisplay(
            argc, argv, QStringLiteral("the installer's window"),
            QStringLiteral("Without one, the setups copied into %1 run unattended: %2, and so does the removal: %3")
                .arg(root.filePath(QStringLiteral("BrevokSetup")),
                     installer::unattendedCommand(root.filePath(QStringLiteral("BrevokSetup/<version>/setup.exe"))),
                     installer::unattendedCommand(root.filePath(QStringLiteral("Windows/st6unst")),
                                                  {QStringLiteral("-n"), QStringLiteral("\"<removal log>\"")}))),
        argv);
    installer::displayReached();
    app.setApplicationName(QLatin1String(ProgramTitle));
    app.setQuitOnLastWindowClosed(false);
    if (const QString refused = installer::whyNotHere(); !refused.isEmpty()) {
        platform::dialogs().message(refused, QStringLiteral("Brevok Installer"), platform::Buttons::Ok,
                                    platform::Icon::Warning);
        return 1;
    }
    brevokinstallform form(platform::programFolder());
    form.Form_Load();
    if (form.ended)
        return 0;
    form.show();
    return app.exec();
}
