#include "setupprograms.h"

#include "bluewindow.h"
#include "dialogs.h"
#include "removalrun.h"
#include "roothome.h"
#include "setuprun.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace installer {

namespace {

// False, with the warning said, when the program must not go on as root here.
bool mayRunHere(const QString &program)
{
    const QString refused = whyNotHere();
    if (refused.isEmpty())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(refused));
    if (!unattended())
        platform::dialogs().message(refused, program, platform::Buttons::Ok, platform::Icon::Warning);
    return false;
}

} // namespace

int setupProgram(const QString &packageFolder)
{
    if (!mayRunHere(QStringLiteral("Setup")))
        return 1;
    BlueWindow window(QStringLiteral("setupwindow"));
    window.setTitle(QStringLiteral("Setup"));
    window.showFull();

    SetupRun run;
    run.progress = [&window](const QString &t) { window.setStatus(t); };
    const SetupResult r = run.run(packageFolder);
    const QString title = (r.title.isEmpty() ? QStringLiteral("Brevok") : r.title) + QStringLiteral(" Setup");
    window.setTitle(title);
    QString text;
    if (r.ok) {
        text = QStringLiteral("%1 was completed successfully.").arg(title);
        window.setStatus(text);
    } else {
        text = r.stays.isEmpty()
                   ? QStringLiteral("%1 failed: %2\nNothing of this setup stays installed.").arg(title, r.error)
                   : QStringLiteral("%1 failed: %2\n%3 could not be unregistered and stays installed, with the removal "
                                    "log %4 for its removal.")
                         .arg(title, r.error, r.stays.join(QStringLiteral(", ")), r.logFile);
        window.setStatus(text);
        std::fprintf(stderr, "setup: %s\n", qPrintable(text));
    }
    if (!r.busNote.isEmpty()) {
        text += QLatin1Char('\n') + r.busNote;
        window.setStatus(text);
    }
    if (!unattended())
        platform::dialogs().message(text, title, platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Critical);
    return r.ok ? 0 : 1;
}

int removalProgram(const QStringList &args)
{
    if (args.size() != 2 || args.at(0) != QLatin1String("-n")) {
        std::fprintf(stderr, "usage: st6unst -n <removal log>\n");
        return 2;
    }
    if (!mayRunHere(QStringLiteral("Removal")))
        return 1;
    // A relative path would not be judged as the places it names: the log would stay.
    const QString log = QDir::cleanPath(QFileInfo(args.at(1)).absoluteFilePath());
    const bool quiet = unattended();
    BlueWindow window(QStringLiteral("removalwindow"));
    window.setTitle(QStringLiteral("Removal"));
    RemovalRun run;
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
    const RemovalResult r = run.run(log);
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
    if (!r.busNote.isEmpty())
        text += QLatin1Char('\n') + r.busNote;
    window.setStatus(text);
    if (!r.ok)
        std::fprintf(stderr, "st6unst: %s\n", qPrintable(text));
    if (!quiet)
        platform::dialogs().message(text, window.windowTitle(), platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Warning);
    return r.ok ? 0 : 1;
}

} // namespace installer
