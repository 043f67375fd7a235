/*
 * Runs the setup and the removal as programs. Each first asks mayRunHere, which warns and refuses
 * before any window opens. It then shows a BlueWindow that shows the run object's progress as
 * status text, and turns the run's result into lines. Those lines become the final status, go to
 * the error output when the run failed, and appear in a closing box unless the run is unattended.
 * The return value is the process exit code.
 */
#include "setupprograms.h"

#include "bluewindow.h"
#include "dialogs.h"
#include "errorline.h"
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
    // An empty list means nothing refuses this place. Otherwise the same lines go to the error
    // output, and to a warning box unless unattended.
    const QStringList refused = whyNotHereLines();
    if (refused.isEmpty())
        return true;
    sayOnStderr(program, refused);
    if (!unattended())
        platform::dialogs().message(refused.join(QLatin1Char('\n')), program, platform::Buttons::Ok,
                                    platform::Icon::Warning);
    return false;
}

} // namespace

int setupProgram(const QString &packageFolder)
{
    // A refusal returns 1 before the window exists, so nothing is shown but the warning.
    if (!mayRunHere(QStringLiteral("Setup")))
        return 1;
    BlueWindow window(QStringLiteral("setupwindow"));
    window.setTitle(QStringLiteral("Setup"));
    window.showFull();

    SetupRun run;
    // The lambda holds the window by reference, which is valid because run finishes inside this
    // function.
    run.progress = [&window](const QString &t) { window.setStatus(t); };
    const SetupResult r = run.run(packageFolder);
    // A run that failed before reading the list title leaves it empty, giving "Brevok Setup".
    const QString title = (r.title.isEmpty() ? QStringLiteral("Brevok") : r.title) + QStringLiteral(" Setup");
    window.setTitle(title);
    QStringList lines;
    if (r.ok) {
        lines << QStringLiteral("%1 was completed successfully.").arg(title);
    } else {
        lines << QStringLiteral("%1 failed: %2").arg(title, r.error)
              << (r.stays.isEmpty() ? QStringLiteral("Nothing of this setup stays installed.")
                                    : QStringLiteral("%1 could not be unregistered and stays installed, with the "
                                                     "removal log %2 for its removal.")
                                          .arg(r.stays.join(QStringLiteral(", ")), r.logFile));
        // Only a failure is written to the error output. Success shows in the window and box
        // alone.
        sayOnStderr(QStringLiteral("setup"), lines);
    }
    // The bus note follows the outcome lines on success and failure alike.
    if (!r.busNote.isEmpty())
        lines << r.busNote;
    const QString text = lines.join(QLatin1Char('\n'));
    window.setStatus(text);
    if (!unattended())
        platform::dialogs().message(text, title, platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Critical);
    return r.ok ? 0 : 1;
}

int removalProgram(const QStringList &args)
{
    // Exactly two arguments are required, as {"-n", "<log>"}. Anything else prints usage and
    // returns 2 before any root check.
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
    // The title is set before the question, so the box carries the package name. The window
    // appears only after a yes. When quiet, the answer is always yes.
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
    // A "no" ends with 1, without a status line, error output or box.
    if (r.cancelled)
        return 1;

    // A line each; the values in them are the caller's (the log named, the paths it names, what
    // the driver said), shown escaped on the error output.
    QStringList lines;
    if (!r.error.isEmpty())
        lines << r.error;
    // A refused log, unregister failures and success exclude each other. The latter two are shown
    // only when there is no error.
    if (r.refused)
        lines << QStringLiteral("Nothing was removed. Install the software again (its setup writes a new removal log), "
                                "then uninstall it.");
    else if (r.error.isEmpty() && !r.unregisterFailures.isEmpty())
        lines << r.unregisterFailures
              << QStringLiteral("The driver could not be unregistered, so the driver and the removal log are kept.");
    else if (r.error.isEmpty())
        lines << QStringLiteral("%1 was removed.").arg(r.title);
    // Left-alone paths are listed only without an error, under a heading that names the absolute
    // log path.
    if (r.error.isEmpty() && !r.leftAlone.isEmpty())
        lines << QStringLiteral("Left alone, as the removal log %1 names them (not below the program folders, or not "
                                "a plain file):")
                     .arg(log)
              << r.leftAlone;
    if (!r.busNote.isEmpty())
        lines << r.busNote;
    const QString text = lines.join(QLatin1Char('\n'));
    window.setStatus(text);
    // The error output gets the lines whenever the removal is not ok, including when a driver
    // stays.
    if (!r.ok)
        sayOnStderr(QStringLiteral("st6unst"), lines);
    if (!quiet)
        platform::dialogs().message(text, window.windowTitle(), platform::Buttons::Ok,
                                    r.ok ? platform::Icon::Information : platform::Icon::Warning);
    return r.ok ? 0 : 1;
}

} // namespace installer
