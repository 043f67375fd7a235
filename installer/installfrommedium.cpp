// Installing from the setup medium: the copy of its packages to the setup folder, checked
// against the medium's sums, and running a copied setup.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "filelisting.h"
#include "installerdialogs.h"
#include "paths.h"
#include "safeplace.h"
#include "starter.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

namespace {

// Every path the install makes on the PC is built under platform::rootFolder(); setupFolder is
// where the packages and the installer copy go.
QString rootPath(const QString &relative)
{
    return QDir(platform::rootFolder()).filePath(relative);
}

QString setupFolder() { return rootPath(QStringLiteral("BrevokSetup")); }

// Logged once for each failed copy, before the reason when there is one.
constexpr const char *NotFound = "------ file NOT FOUND ---------";

// The entry after name in a fresh listing; empty when name is no longer listed or was last.
QString nextAfter(const QStringList &listing, const QString &name)
{
    // Looks the name up again instead of keeping an index, so a walk carries on from name even
    // when the listing changed between steps; a name that is gone ends the walk.
    const int i = listing.indexOf(name);
    return i >= 0 && i + 1 < listing.size() ? listing.at(i + 1) : QString();
}

} // namespace

void brevokinstallform::logline(QPlainTextEdit *box, const QString &line)
{
    // Moving to the end first appends the line even if the user clicked elsewhere in the log.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(line + QLatin1Char('\n'));
}

void brevokinstallform::scrolltoend(QPlainTextEdit *box)
{
    box->moveCursor(QTextCursor::End);
    // The repaint makes the log show at once, because the copies run without returning to the
    // event loop.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    box->repaint();
}

void brevokinstallform::makedirlogged(const QString &folder)
{
    logline(filecopybox, QStringLiteral("make dir ") + folder);
    // A folder that could not be made is said, with why: the copies into it then fail as well.
    QString why;
    // When the folder is not made, only the reason is logged; the caller carries on.
    if (!makedir(folder, QString(), &why))
        logline(filecopybox, why);
    scrolltoend(filecopybox);
}

void brevokinstallform::fileline(const QString &name)
{
    logline(filecopybox, QStringLiteral("----------") + name);
    scrolltoend(filecopybox);
}

void brevokinstallform::filenotfound(const QString &why)
{
    // The error is shown first, then the marker and the reason are appended to the copy log.
    showerror(QStringLiteral("error in file copy to C:"));
    logline(filecopybox, QLatin1String(NotFound));
    if (!why.isEmpty())
        logline(filecopybox, why);
    scrolltoend(filecopybox);
}

QString brevokinstallform::mediumpath(const QString &path) const
{
    // The path is cleaned first, so ".." parts are resolved before it is made relative to
    // USBdrive. For example, USBdrive "/media/usb" and "/media/usb/donotusethis/v1/setup.exe" give
    // "donotusethis/v1/setup.exe". A path that climbs out of the medium starts with "..", which
    // isSafeRelativePath rejects, so the result is empty.
    const QString relative = QDir(USBdrive).relativeFilePath(QDir::cleanPath(path));
    return installer::Manifest::isSafeRelativePath(relative) ? relative : QString();
}

bool brevokinstallform::versioncovered(const QString &name) const
{
    // A version counts only when the sums vouch for its setup, its list and an archive.
    const QString folder = mediumpath(currentFolder + QStringLiteral("/donotusethis/") + name);
    // Without a read sums file, or with a folder outside the medium, the version is not covered.
    if (!m_medium || folder.isEmpty() || !m_medium->contains(folder + QStringLiteral("/setup.exe"))
        || !m_medium->contains(folder + QStringLiteral("/SETUP.LST")))
        return false;
    for (auto it = m_medium->sums().cbegin(); it != m_medium->sums().cend(); ++it) {
        // rest is only used once the key is known to start with folder plus "/": folder
        // "donotusethis/v1" and key "donotusethis/v1/DATA1.CAB" give rest "DATA1.CAB", which
        // matches, while "donotusethis/v1/sub/X.CAB" is refused because of its slash.
        const QString rest = it.key().mid(folder.size() + 1);
        if (it.key().startsWith(folder + QLatin1Char('/')) && !rest.contains(QLatin1Char('/'))
            && installer::wildcardMatch(QStringLiteral("*.CAB"), rest))
            return true;
    }
    return false;
}

bool brevokinstallform::copyfrommedium(const QString &src, const QString &dst, bool executable, QString *sum,
                                       QString *why)
{
    // Stores the reason only when the caller asked for one, and returns false so that each check
    // ends in a single return.
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    // Only what the medium's sums vouch for is copied.
    const QString relative = mediumpath(src);
    if (!m_medium || relative.isEmpty())
        return fail(QStringLiteral("%1 lies outside the medium").arg(src));
    // An empty sum means the relative path is not listed in the medium's sums.
    const QString expected = m_medium->sumOf(relative);
    // The message tells a file that exists but is not listed, including a dangling link, apart
    // from one that is not there at all.
    if (expected.isEmpty())
        return fail(QFileInfo::exists(src) || QFileInfo(src).isSymLink()
                        ? QStringLiteral("%1 is not in the medium's sums").arg(src)
                        : QStringLiteral("%1 is missing").arg(src));
    QString error;
    // The copy lands under the root folder and is compared with the expected sum before it takes
    // its final name.
    if (!installer::copyChecked(src, dst, platform::rootFolder(), expected, executable, &error))
        return fail(error);
    // On success the caller gets the medium's sum, which the copied bytes matched.
    if (sum)
        *sum = expected;
    return true;
}

bool brevokinstallform::CopyInstallfilesNaarc(const QString &, const QString &devicesetupmap,
                                              const QString &manualsdir)
{
    // S is the version folder on the medium and D the version's setup folder; the first parameter
    // is not used.
    const QString S = currentFolder + QStringLiteral("/donotusethis/") + VERSIONname + QStringLiteral("/");
    const QString D = devicesetupmap + QStringLiteral("/");
    const QString root = platform::rootFolder();
    installer::Manifest sums;
    QString why;
    // Logs a failure with its current reason and then always clears why, so a later failure is not
    // logged with an old reason.
    const auto step = [this, &why](bool ok) {
        if (!ok)
            filenotfound(why);
        why.clear();
    };
    bool package = true;
    // An empty name, as when no CAB was found, counts as a failed copy. package stays true only
    // while the list, setup.exe and the archive all copy, and each successful copy's sum is kept
    // under its plain name.
    const auto copyPackageFile = [&](const QString &name, bool executable) {
        QString sum;
        const bool ok = !name.isEmpty() && copyfrommedium(S + name, D + name, executable, &sum, &why);
        if (ok)
            sums.set(name, sum);
        package = package && ok;
        step(ok);
    };

    logline(filecopybox, QStringLiteral("copy program ") + VERSIONname);
    fileline(QStringLiteral("SETUP.LST"));
    copyPackageFile(QStringLiteral("SETUP.LST"), false);
    fileline(QStringLiteral("setup.exe"));
    copyPackageFile(QStringLiteral("setup.exe"), true);
    // Only the first CAB listed is copied.
    const QStringList cabs = installer::listFolder(S, QStringLiteral("*.CAB"), installer::Entries::Files);
    const QString cab = cabs.isEmpty() ? QString() : cabs.first();
    logline(filecopybox, QStringLiteral("----------") + cab + QStringLiteral(" (10-40sec)"));
    scrolltoend(filecopybox);
    // The reason is set here because copyPackageFile does not call copyfrommedium for an empty
    // name, and step then logs this text.
    if (cab.isEmpty())
        why = QStringLiteral("%1*.CAB is missing").arg(S);
    copyPackageFile(cab, false);
    // Failed manuals are logged but do not change package or the result.
    for (const QString &pattern : {QStringLiteral("*.doc"), QStringLiteral("*.pdf")})
        for (const QString &manual : installer::listFolder(S, pattern, installer::Entries::Files)) {
            fileline(manual);
            step(copyfrommedium(S + manual, manualsdir + QStringLiteral("/") + manual, false, nullptr, &why));
        }
    logline(filecopybox, QStringLiteral("-----------"));
    logline(filecopybox, QStringLiteral("copy installer ") + QStringLiteral(" (5-20sec)"));
    fileline(QStringLiteral("BrevokInstall.exe"));
    // A failed copy of the installer itself is also only logged.
    step(copyfrommedium(currentFolder + QStringLiteral("/BrevokInstall.exe"),
                        setupFolder() + QStringLiteral("/BrevokInstall.exe"), true, nullptr, &why));
    const QByteArray content = "This map contains the Brevok Installer program,\r\n"
                               "and maps in which individual setups for Brevok programs are.\r\n"
                               "  \r\n"
                               "ONLY use this Brevokinstall.exe program to install and remove\r\n"
                               "Brevok programs.\r\n"
                               "Do not use the setups in the maps directly.\r\n";
    // The note is written to its final name only when complete.
    step(installer::writeFileAtomically(setupFolder() + QStringLiteral("/breTHISMAPcontent.txt"), root, content,
                                        &why));
    // The sums go with the copy: the setup is checked against them before it runs. This run
    // keeps them as the medium gave them; a later run reads them from the copy.
    const bool written = sums.write(D + QLatin1String(installer::Manifest::FileName), root, &why);
    step(written);
    // Keyed by the cleaned folder path, the form opensetup looks up. A partial copy removes any
    // entry kept earlier, so opensetup reads the sums file from disk instead.
    if (package && written)
        m_copiedsums.insert(QDir::cleanPath(devicesetupmap), sums);
    else
        m_copiedsums.remove(QDir::cleanPath(devicesetupmap));
    logline(filecopybox, QStringLiteral("-----------copy ") + VERSIONname + QStringLiteral(" READY---------"));
    logline(filecopybox, QString());
    scrolltoend(filecopybox);
    pause(2);
    // True only when the whole package and its sums file were written.
    return package && written;
}

void brevokinstallform::CopyEtrafilesNaarc(const QString &, const QString &devicesetupmap)
{
    const QString S = currentFolder + QStringLiteral("/donotusethis/") + VERSIONname + QStringLiteral("/");
    const QString D = devicesetupmap + QStringLiteral("/");
    logline(filecopybox, QStringLiteral("copy extra files ") + VERSIONname);
    for (const QString &name : installer::listFolder(S, QStringLiteral("*.*"), installer::Entries::Files)) {
        // Skips names with a dot among their first four characters: "ab.x" and ".hidden" are
        // skipped, while "SETUP.LST", whose dot is at index 5, is copied.
        if (name.left(4).contains(QLatin1Char('.')))
            continue;
        fileline(name);
        QString why;
        // A failure is logged and the walk goes on to the next file.
        if (!copyfrommedium(S + name, D + name, false, nullptr, &why))
            filenotfound(why);
    }
    logline(filecopybox, QStringLiteral("-----------copy ") + VERSIONname + QStringLiteral(" READY---------"));
    scrolltoend(filecopybox);
    pause(2);
}

void brevokinstallform::installfromusbbutton_Click()
{
    filecopybox->clear();
    QString error;
    // A missing, unreadable or malformed sums file on the medium ends the click before anything is
    // copied or the button is disabled.
    m_medium = installer::Manifest::read(USBdrive + QLatin1String(installer::Manifest::FileName), &error);
    if (!m_medium) {
        platform::dialogs().message(QStringLiteral("setup files on this USB stick are damaged or incomplete, abort"),
                                    PrgName);
        return;
    }
    // The button is not enabled again in this method.
    installfromusbbutton->setEnabled(false);
    const QString remembered = currentFolder;
    const QString packages = currentFolder + QStringLiteral("/donotusethis/");
    const QString data = rootPath(QStringLiteral("BrevokLN2pump"));
    const QString j70 = rootPath(QStringLiteral("BrevokJ70controller"));

    makedirlogged(setupFolder());
    // When isSafeFolder rejects the setup folder nothing is copied, but the pause dialog below
    // still shows.
    if (!installer::isSafeFolder(platform::rootFolder(), setupFolder())) {
        scrolltoend(filecopybox);
        showerror(QStringLiteral("error in making maps on C:"));
    } else {
        struct Kind {
            QString pattern, product;
            QLabel *label;
            QString *setupexe;
        };
        // The pump data packages (monitor) and the controller packages are walked in turn; each
        // kind names its product folder, its version label and the remembered setup path it fills.
        for (const Kind &k : {Kind{QStringLiteral("monitor*.*"), data, pumpversionlabel, &THISpumpSetupEXE},
                              Kind{QStringLiteral("*controller*.*"), j70, injectorversionlabel, &THIScontrSetupEXE}}) {
            QStringList listing = installer::listFolder(packages, k.pattern, installer::Entries::FilesAndFolders);
            QString name = listing.value(0);
            while (!name.isEmpty()) {
                // Names without a dot count as version folders; matching files are passed over.
                const bool folder = !name.contains(QLatin1Char('.'));
                if (folder && !versioncovered(name)) {
                    // Not what the medium was made with: the version is not there.
                    logline(filecopybox, QStringLiteral("copy program ") + name);
                    filenotfound(QStringLiteral("%1 is not in the medium's sums").arg(packages + name));
                    logline(filecopybox, QString());
                } else if (folder) {
                    makedirlogged(k.product);
                    // CopyInstallfilesNaarc builds its source folder from VERSIONname and
                    // currentFolder.
                    VERSIONname = name;
                    k.label->setText(name);
                    makedirlogged(setupFolder() + QStringLiteral("/") + name);
                    makedirlogged(k.product + QStringLiteral("/manuals"));
                    // Only a whole package is remembered to run; otherwise the install asks.
                    const bool whole = CopyInstallfilesNaarc(k.product, setupFolder() + QStringLiteral("/") + name,
                                                             k.product + QStringLiteral("/manuals"));
                    *k.setupexe = whole ? setupFolder() + QStringLiteral("/") + name + QStringLiteral("/setup.exe")
                                        : QString();
                    // currentFolder is put back after each copy, since the copy steps build their
                    // paths from it.
                    currentFolder = remembered;
                }
                // The folder is listed again each round and the walk goes on from the last name.
                listing = installer::listFolder(packages, k.pattern, installer::Entries::FilesAndFolders);
                name = nextAfter(listing, name);
            }
        }
        QStringList listing = installer::listFolder(packages, QStringLiteral("*.*"), installer::Entries::FilesAndFolders);
        QString name = listing.value(0);
        while (!name.isEmpty()) {
            // Other dot-free folders get only their extra files: a name containing "J70" goes to
            // the controller folder, any other to the pump data folder.
            if (!name.contains(QLatin1Char('.')) && !name.contains(QLatin1String("monitor"))
                && !name.contains(QLatin1String("control"))) {
                const QString product = name.contains(QLatin1String("J70")) ? j70 : data;
                // This makedir is not logged and its result is not checked.
                makedir(product);
                makedirlogged(product + QStringLiteral("/") + name);
                VERSIONname = name;
                // Source and destination folder are the same path here; the first parameter is not
                // used.
                CopyEtrafilesNaarc(product + QStringLiteral("/") + name, product + QStringLiteral("/") + name);
                currentFolder = remembered;
            }
            listing = installer::listFolder(packages, QStringLiteral("*.*"), installer::Entries::FilesAndFolders);
            name = nextAfter(listing, name);
        }
    }
    scrolltoend(filecopybox);
    // Set even when the copy failed or stopped early.
    heeftalgecopied = true;
    pauseform->showcentred();
}

installer::OpenedProgram brevokinstallform::opensetup(const QString &setupexe) const
{
    // The version folder as walked to from the root folder: one exchanged for a link is none.
    const QString path = QDir::cleanPath(QFileInfo(setupexe).path());
    // No program is returned when the version folder cannot be opened from the root folder.
    const installer::SafeFolder folder = installer::SafeFolder::open(platform::rootFolder(), path);
    if (!folder.isOpen())
        return {};
    // Sums kept in memory by this run's copy take precedence; otherwise the sums file is read
    // through the opened folder.
    const std::optional<installer::Manifest> sums =
        m_copiedsums.contains(path) ? m_copiedsums.value(path) : installer::Manifest::read(folder);
    if (!sums || !sums->contains(QStringLiteral("setup.exe")) || !sums->contains(QStringLiteral("SETUP.LST")))
        return {};
    bool archive = false;
    // Every listed entry except setup.exe is hashed again through the opened folder and must
    // match. setup.exe is left to OpenedProgram::open, which is given its sum.
    for (auto it = sums->sums().cbegin(); it != sums->sums().cend(); ++it) {
        if (it.key() == QLatin1String("setup.exe"))
            continue;
        if (installer::sha256OfEntry(folder, it.key()) != it.value())
            return {};
        // At least one checked entry must end in ".CAB", in any case.
        archive = archive || it.key().endsWith(QLatin1String(".CAB"), Qt::CaseInsensitive);
    }
    if (!archive)
        return {};
    return installer::OpenedProgram::open(folder, QStringLiteral("setup.exe"), sums->sumOf(QStringLiteral("setup.exe")),
                                          nullptr);
}

void brevokinstallform::runsetup(bool pump)
{
    // One body serves both buttons. setupexe is a reference to the member, so clearing or setting
    // it here persists.
    QPushButton *button = pump ? installpumpbutton : installinjectorbutton;
    QLabel *label = pump ? pumpversionlabel : injectorversionlabel;
    QString &setupexe = pump ? THISpumpSetupEXE : THIScontrSetupEXE;
    const QString pattern = setupFolder() + (pump ? QStringLiteral("/*monitor*.*") : QStringLiteral("/*control*.*"));
    button->setEnabled(false);
    const auto notfound = [label] { label->setText(QStringLiteral("no install found")); };

    // A setup path remembered from the copy runs without asking; otherwise the setup folder is
    // searched.
    bool run = !setupexe.isEmpty();
    if (!run) {
        const QStringList found = installer::listPattern(pattern, installer::Entries::FilesAndFolders);
        if (found.isEmpty()) {
            notfound();
        } else {
            QString choice = found.first();
            if (found.size() > 1) {
                // The chooser opens 100 / 15 = 6 px right of and below this window's top left.
                kiesmap->move(frameGeometry().topLeft() + QPoint(100 / 15, 100 / 15));
                kiesmap->show();
                // doeselectmap lists again and waits; an empty result means the dialog closed
                // without a pick.
                choice = kiesmap->doeselectmap(pattern);
                kiesmap->hide();
            }
            const QString exe = setupFolder() + QStringLiteral("/") + choice + QStringLiteral("/setup.exe");
            // A pick whose folder has no setup.exe ends in "no install found".
            if (!choice.isEmpty() && QFileInfo::exists(exe)) {
                setupexe = exe;
                // Cancel clears the path again, so nothing runs and the label reports no install.
                if (platform::dialogs().message(QStringLiteral(" install ") + choice, PrgName,
                                                platform::Buttons::OkCancel) == platform::Answer::Ok)
                    run = true;
                else
                    setupexe.clear();
            }
            if (!run)
                notfound();
        }
    }
    if (run) {
        // A setup runs only as it came off the medium, and as the very file that was checked.
        const installer::OpenedProgram setup = opensetup(setupexe);
        // A failed check or start clears the remembered path, so the next click searches and asks
        // again.
        if (!setup.isOpen() || !installer::starter().startOpened(setup, {}, setupFolder())) {
            setupexe.clear();
            notfound();
        } else {
            platform::dialogs().message(QStringLiteral("Installing ready ?\r\n"
                                                       "FIRST finish blue installing screen\r\n"
                                                       "until blue installing screen is gone\r\n"
                                                       "          THEN click OK \r\n"),
                                        PrgName);
            // The shortcut is copied only after the user confirmed that the setup screen is gone.
            if (pump)
                copypumpshortcut();
            else
                copyinjshortcut();
            platform::dialogs().message(QStringLiteral("Installing ready ?          \r\n"), PrgName);
        }
    }
    button->setEnabled(true);
    // Reached after every outcome, once the button is enabled again.
    Form_Load();
}

void brevokinstallform::installpumpbutton_Click()
{
    runsetup(true);
}

void brevokinstallform::installinjectorbutton_Click()
{
    runsetup(false);
}
