// Uninstalling through the packages' removal program, and the driver's unregistration when
// the removal did not get rid of it.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "filelisting.h"
#include "paths.h"
#include "removallog.h"
#include "safeplace.h"
#include "sessionbus.h"
#include "unregdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The numeric value of a text as Basic reads it: leading blanks, then digits; anything else 0.
int basicValue(const QString &text)
{
    // Counts the leading digits after trimming and converts only those: the extension "002" gives
    // 2, "12a" gives 12 and "LOG" gives 0, having no digits.
    const QString t = text.trimmed();
    int i = 0;
    while (i < t.size() && t.at(i).isDigit())
        ++i;
    return t.left(i).toInt();
}

// Shown on every fourth click of the pump uninstall button, and when a driver file could not be
// removed after an unregistration.
const QString Advice = QStringLiteral(
    "It seems that the hadrel.exe file in the Windows system map can not be deleted.\r\n"
    "Perhaps it is still active?\r\n"
    "Please end hadrel with the system monitor,\r\n"
    "OR  log out and log in again.\r\n"
    "      Then try again.\r\n");

// A failing step of an uninstall, and why.
struct UninstallStep {
    // The reason the failing helper reported; uninstallerror shows it, or a stock text when it is
    // empty.
    QString why;
};

// Turns a failed copyChecked into an UninstallStep, so a failing copy abandons the whole uninstall
// at the click handler's catch.
void mustCopy(const QString &from, const QString &to)
{
    QString why;
    if (!installer::copyChecked(from, to, platform::rootFolder(), QString(), false, &why))
        throw UninstallStep{why};
}

// Same for a removal: the reason from removeSafeFile travels in the thrown UninstallStep.
void mustRemove(const QString &file)
{
    QString why;
    if (!installer::removeSafeFile(platform::rootFolder(), file, &why))
        throw UninstallStep{why};
}

// Wraps a path in double quotes, so that a path with blanks stays one argument in the command
// shown to the user.
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

// Throws before copying when refusedlog gives a reason; only an empty reason lets mustCopy run.
void brevokinstallform::mustCopyLog(const QString &from, const QString &to) const
{
    // Run as root, a log that others may change is not made root's by its copy.
    if (const QString refused = refusedlog(from); !refused.isEmpty())
        throw UninstallStep{refused};
    mustCopy(from, to);
}

// Returns the path of the removal log left in folder F after tidying, or L unchanged when F is not
// a safe folder or holds neither a log nor its backup; a failing copy or removal throws. It is
// called for both program folders in turn, so a log found in the later folder replaces one from
// the earlier.
QString brevokinstallform::tidyremovallogs(const QString &F, QString L)
{
    // A program folder reached through a link is none of the package's.
    if (!installer::isSafeFolder(platform::rootFolder(), F))
        return L;
    // Each pass lists the logs again after at most one removal; the bound ends the loop when a
    // pass removes nothing and the listing stays the same.
    for (int pass = 0; pass < 10; ++pass) {
        const QStringList names = installer::listFolder(F, QStringLiteral("ST6UNST.*"), installer::Entries::Files);
        if (names.isEmpty()) {
            // No log is left: the backup, when present, is copied back as ST6UNST.LOG and becomes
            // the result.
            if (QFileInfo::exists(F + QLatin1String(installer::RemovalLog::BackupName))) {
                mustCopyLog(F + QLatin1String(installer::RemovalLog::BackupName), F + QStringLiteral("ST6UNST.LOG"));
                L = F + QStringLiteral("ST6UNST.LOG");
            }
            return L;
        }
        // The first listed log is the candidate; with two or more listed, one file may be dropped
        // and the folder is listed again.
        L = F + names.first();
        if (names.size() >= 2) {
            const QString second = names.at(1);
            // A second log goes only while the one kept names what it names: beside a log of a
            // setup killed over an older version, it may be the only one that names that version.
            if (second.right(3) == QLatin1String("LOG") || second.right(3) == QLatin1String("log")) {
                if (lognamesall(L, F + second))
                    mustRemove(F + second);
            } else if (basicValue(names.first().right(3)) < basicValue(second.right(3))) {
                // Otherwise the numeric extensions decide: with ST6UNST.001 listed first beside
                // ST6UNST.002, 1 < 2, so .001 is removed.
                mustRemove(F + names.first());
            }
            continue;
        }
        // A single log keeps a copy beside it, made by replacing the last five characters:
        // .../ST6UNST.LOG is copied to .../ST6UNSz.bak.
        if (QFileInfo::exists(L))
            mustCopyLog(L, L.left(L.size() - 5) + QStringLiteral("z.bak"));
        return L;
    }
    return L;
}

void brevokinstallform::uninstallpumpbutton_Click()
{
    uninstallpumpbutton->setEnabled(false);
    QString L;
    // Clicks one to three pass; the fourth shows the advice and sets the counter back to 0, so the
    // advice comes again on the eighth.
    if (++UninstallTryes > 3) {
        platform::dialogs().message(Advice, QLatin1String(ProgramTitle));
        UninstallTryes = 0;
    }
    try {
        // Both folders are tidied; the second call returns its own log when it finds one, and
        // otherwise hands back the first call's result.
        L = tidyremovallogs(WINDOWSprogmap + QStringLiteral("BrevokKaliver/"), L);
        L = tidyremovallogs(WINDOWSprogmap86 + QStringLiteral("BrevokKaliver/"), L);
        // Without a log nothing runs; the flag records the failure, and the window is refreshed
        // below as after any outcome.
        if (L.isEmpty()) {
            platform::dialogs().message(QStringLiteral(" NO uninstall file BrevokKaliver\\ST6UNST.LOG is found, ABORT"),
                                        PrgName);
            uninstallpumpbutton->setEnabled(true);
            UninstallFailed = true;
        } else {
            // Every .dat file of that folder is removed before the removal program starts; one
            // failing removal aborts through the catch.
            const QString program = WINDOWSprogmap86 + QStringLiteral("BrevokKaliver/");
            if (installer::isSafeFolder(platform::rootFolder(), program))
                for (const QString &dat : installer::listFolder(program, QStringLiteral("*.dat"), installer::Entries::Files))
                    mustRemove(program + dat);
            QString why;
            // The result tests false on failure, with the reason in why; on success it goes to
            // confirmremoval once the user answers Yes.
            const auto shortcut = startremoval(L, PumpShortcut, &why);
            if (!shortcut)
                throw UninstallStep{why};
            if (platform::dialogs().message(QStringLiteral("UNinstalling ready ?\r\n"
                                                           "FIRST finish blue UNinstalling screen\r\n"
                                                           "until blue UNinstalling screen is gone\r\n"
                                                           "   THEN click YES if succeeded, or NO if not succeeded\r\n"),
                                            PrgName, platform::Buttons::YesNo)
                == platform::Answer::No)
                UninstallFailed = true;
            else
                confirmremoval(shortcut);
        }
    } catch (const UninstallStep &step) {
        // L may still be empty here when the failure came before a log was found; uninstallerror
        // then gives reinstall advice instead of a command.
        UninstallFailed = true;
        uninstallerror(step.why, L, false);
    }
    uninstallpumpbutton->setEnabled(true);
    // Form_Load runs after every outcome, so the window shows what is installed now.
    Form_Load();
}

void brevokinstallform::uninstallinjbutton_Click()
{
    uninstallinjbutton->setEnabled(false);
    QString L;
    // Both folders are checked; when each has a log, the one under WINDOWSprogmap86 is used.
    for (const QString &folder : {WINDOWSprogmap, WINDOWSprogmap86})
        if (QFileInfo::exists(folder + QStringLiteral("BrevokJ70monitor/ST6UNST.LOG")))
            L = folder + QStringLiteral("BrevokJ70monitor/ST6UNST.LOG");
    if (L.isEmpty()) {
        platform::dialogs().message(QStringLiteral(" NO uninstall file ") + QStringLiteral("BrevokJ70monitor\\ST6UNST.LOG")
                                        + QStringLiteral(" is found, ABORT"),
                                    PrgName);
        uninstallinjbutton->setEnabled(true);
        return;
    }
    QString why;
    const auto shortcut = startremoval(L, InjectorShortcut, &why);
    if (!shortcut) {
        // With injector set to true, the error box names any setup.exe found under BrevokSetup.
        uninstallerror(why, L, true);
    } else {
        platform::dialogs().message(QStringLiteral("UNinstalling ready ?\r\n"
                                                   "FIRST finish blue UNinstalling screen\r\n"
                                                   "until blue UNinstalling screen is gone\r\n"
                                                   "          THEN click OK\r\n"),
                                    PrgName);
        // There is no Yes or No here: confirmremoval follows the OK whatever the blue screen did.
        confirmremoval(shortcut);
    }
    uninstallinjbutton->setEnabled(true);
    Form_Load();
}

// Builds one message: the reason ending in a period, then either the command that runs the removal
// by hand or how to install again and uninstall.
void brevokinstallform::uninstallerror(const QString &why, const QString &log, bool injector)
{
    // The window's own note, and the box that says why and what to do.
    QString text = QStringLiteral("error in uninstalling: %1").arg(why.isEmpty() ? QStringLiteral("no reason was given") : why);
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // By hand only the very removal program the window would start: anything else a terminal
    // would run by its name is no more to be trusted there.
    QString unchecked;
    // The command is offered only when a log is known and openremovalprogram opens the removal
    // program for it, in the form "<WINDOWSdir>st6unst" -n "<log>".
    if (!log.isEmpty() && openremovalprogram(log, &unchecked).isOpen()) {
        text += QStringLiteral("\n\nThe removal can be run by hand, in a terminal:\n%1 -n %2")
                    .arg(quoted(WINDOWSdir + QStringLiteral("st6unst")), quoted(log));
    } else {
        const QString setups = QDir(platform::rootFolder()).filePath(QStringLiteral("BrevokSetup"));
        QString how = QStringLiteral("\"Install Brevok Pump software\"");
        if (injector) {
            QStringList found;
            // Each entry matching *control*.* that holds a setup.exe is named, the names joined
            // with " or "; when there are none, a placeholder path with <version> stands in the
            // text.
            for (const QString &version : installer::listPattern(setups + QStringLiteral("/*control*.*"),
                                                                 installer::Entries::FilesAndFolders))
                if (QFileInfo::exists(setups + QLatin1Char('/') + version + QStringLiteral("/setup.exe")))
                    found << quoted(setups + QLatin1Char('/') + version + QStringLiteral("/setup.exe"));
            how = QStringLiteral("its setup, %1").arg(
                found.isEmpty() ? quoted(setups + QStringLiteral("/<version>/setup.exe")) : found.join(QStringLiteral(" or ")));
        }
        text += QStringLiteral("\n\nInstall the software again with %1 (the installer on the USB stick copies the "
                               "setups into %2): its setup puts the removal program in place and writes a new removal "
                               "log. Then uninstall it.")
                    .arg(how, setups);
    }
    showerror(QStringLiteral("error in uninstalling"), text);
}

// Looks in WINDOWSsys64 first. folder is written only when hadrel is found there or in
// WINDOWSsys32, and stays untouched when the result is false.
bool brevokinstallform::finddriver(QString *folder)
{
    if (QFileInfo::exists(WINDOWSsys64 + QStringLiteral("hadrel")))
        *folder = WINDOWSsys64;
    else if (QFileInfo::exists(WINDOWSsys32 + QStringLiteral("hadrel")))
        *folder = WINDOWSsys32;
    else
        return false;
    return true;
}

void brevokinstallform::unregdriverbutton_Click()
{
    unregdriverbutton->setEnabled(false);
    for (;;) {
        QString folder;
        if (!finddriver(&folder)) {
            platform::dialogs().message(QStringLiteral("hadrel.exe  not found !,   abort "), PrgName);
            break;
        }
        // The system folder path ends in a separator, since hadrel is appended to it directly; the
        // separator is dropped before the console runs in that folder.
        folder.chop(1);
        // The driver's exit status is not used here; the user's answer below decides.
        console->run(folder);
        installer::reloadSessionBus(QStringLiteral("Where the driver is unregistered, the bus may still offer it "
                                                   "until it reads its configuration again (at the next login)."));
        const platform::Answer a = platform::dialogs().message(QStringLiteral("unreg succeeded ?"), PrgName,
                                                               platform::Buttons::YesNoCancel);
        // No runs the search and the unregistration again; Cancel leaves without removing
        // anything.
        if (a == platform::Answer::No)
            continue;
        if (a == platform::Answer::Yes) {
            bool removed = true;
            // Only the driver's own file: never one reached through a linked system folder.
            for (const QString &f : {WINDOWSsys64 + QStringLiteral("hadrel"), WINDOWSsys32 + QStringLiteral("hadrel")})
                if (QFileInfo::exists(f) || QFileInfo(f).isSymLink())
                    removed = installer::removeSafeFile(platform::rootFolder(), f) && removed;
            if (!removed)
                platform::dialogs().message(Advice, QLatin1String(ProgramTitle));
        }
        break;
    }
    unregdriverbutton->setEnabled(true);
    Form_Load();
}
