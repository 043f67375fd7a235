// setup.exe: installs the setup package that lies beside it. Started by the installer from
// <root>/BrevokSetup/<version>/, without arguments. BREVOK_SETUP_UNATTENDED=1 skips the boxes.

#include "bluewindow.h"
#include "dialogs.h"
#include "setuprun.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Setup"));
    installer::BlueWindow window(QStringLiteral("setupwindow"));
    window.setTitle(QStringLiteral("Setup"));
    window.showFull();

    installer::SetupRun run;
    run.progress = [&window](const QString &t) { window.setStatus(t); };
    const installer::SetupResult r = run.run(QCoreApplication::applicationDirPath());
    const QString title = (r.title.isEmpty() ? QStringLiteral("Brevok") : r.title) + QStringLiteral(" Setup");
    window.setTitle(title);
    QString text;
    if (r.ok) {
        text = QStringLiteral("%1 was completed successfully.").arg(title);
        window.setStatus(text);
    } else {
        text = QStringLiteral("%1 failed: %2\nNothing of this setup stays installed.").arg(title, r.error);
        window.setStatus(text);
        std::fprintf(stderr, "setup: %s\n", qPrintable(r.error));
    }
    if (!installer::unattended())
        platform::dialogs().message(text, title, platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Critical);
    return r.ok ? 0 : 1;
}
