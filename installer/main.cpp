// brevokinstall: the installer of the Brevok pump software. Customers start it from the setup
// medium as BrevokInstall.exe; after the copy a copy of it lives in <root>/BrevokSetup.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "paths.h"
#include "roothome.h"

#include <QApplication>

int main(int argc, char **argv)
{
    installer::useRootsOwnEnvironment();
    QApplication app(argc, argv);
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
