// st6unst: removes what a setup installed, from the removal log it wrote.
//   st6unst -n <removal log>
// BREVOK_SETUP_UNATTENDED=1 skips the question and the boxes.

#include "bluewindow.h"
#include "dialogs.h"
#include "removalrun.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Removal"));
    const QStringList args = app.arguments();
    if (args.size() != 3 || args.at(1) != QLatin1String("-n")) {
        std::fprintf(stderr, "usage: st6unst -n <removal log>\n");
        return 2;
    }
    const QString log = args.at(2);
    const bool quiet = installer::unattended();
    installer::BlueWindow window(QStringLiteral("removalwindow"));
    window.setTitle(QStringLiteral("Removal"));
    installer::RemovalRun run;
    run.progress = [&window](const QString &t) { window.setStatus(t); };
    run.confirm = [&window, quiet](const QString &name) {
        window.setTitle(name + QStringLiteral(" Removal"));
        const bool yes = quiet
                         || platform::dialogs().message(
                                QStringLiteral("Do you want to remove %1 and all of its components?").arg(name),
                                window.windowTitle(), platform::Buttons::YesNo, platform::Icon::Question)
                                == platform::Answer::Yes;
        if (yes)
            window.showFull();
        return yes;
    };
    const installer::RemovalResult r = run.run(log);
    if (r.cancelled)
        return 1;

    QString text;
    if (!r.error.isEmpty())
        text = r.error;
    else if (!r.unregisterFailures.isEmpty())
        text = QStringLiteral("%1\nThe driver could not be unregistered, so the driver and the removal log are kept.")
                   .arg(r.unregisterFailures.join(QLatin1Char('\n')));
    else
        text = QStringLiteral("%1 was removed.").arg(r.title);
    if (r.error.isEmpty() && !r.leftAlone.isEmpty())
        text += QStringLiteral("\nLeft alone (not below the program folders, or not a plain file):\n")
                + r.leftAlone.join(QLatin1Char('\n'));
    window.setStatus(text);
    if (!r.ok)
        std::fprintf(stderr, "st6unst: %s\n", qPrintable(text));
    if (!quiet)
        platform::dialogs().message(text, window.windowTitle(), platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Warning);
    return r.ok ? 0 : 1;
}
