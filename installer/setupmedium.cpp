// The setup-medium builder of the maker's computer: lists and copies a version's setup
// package, its manuals, the installer and extra folders onto a stick, with the sums that the
// installing side checks.

#include "brevokinstallform.h"
#include "filelisting.h"
#include "media.h"
#include "paths.h"
#include "safeplace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QStorageInfo>

namespace {

// Thrown by the copy step and by a failed manifest write in viewusbitems, and caught at its end,
// so the first failure skips every later step and shows one error.
struct BuilderStop {};   // a failing step ends the run

// Holds the version folders, the zmanuals folder and the extra folders that the builder lists are
// filled from.
QString sourceFolder()
{
    return QDir(platform::rootFolder()).filePath(QStringLiteral("BrevokBRASKOsetup"));
}

// Written by savechoices and read back by restorechoices, one number per line.
QString choicesFile()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("braskoinstalllist.sys"));
}

// The numeric value of a saved line: blanks ignored, an empty or unreadable line is 0.
double lineValue(const QString &line)
{
    bool ok = false;
    const double v = line.trimmed().toDouble(&ok);
    // For example, " 2.6 " gives 2.6, which restorechoices rounds to 3; "x" or "" gives 0.
    return ok ? v : 0;
}

// A name is an extra folder when its first four characters hold no dot and it names no version or
// manuals folder. For example, "J70data" passes, "x.cab" fails (dot at index 1) and "monitorA"
// fails.
bool extraFolderName(const QString &name)
{
    return !name.left(4).contains(QLatin1Char('.')) && !name.contains(QLatin1String("monitor"))
           && !name.contains(QLatin1String("control")) && !name.contains(QLatin1String("zmanuals"));
}

} // namespace

// Keeps Drivelist and m_driveroots parallel: entry i of the combo is root path i, and index 0 is
// always the root folder's own volume.
void brevokinstallform::refreshdrives()
{
    // Read before clearing; value() gives an empty path when nothing was chosen.
    const QString current = m_driveroots.value(Drivelist->currentIndex());
    // The previous blocking state is kept and put back at the end, so clearing and refilling fire
    // no change handlers.
    const bool blocked = Drivelist->blockSignals(true);
    Drivelist->clear();
    m_driveroots.clear();
    // The root folder's own volume stands for drive C:; the media follow it.
    const QStorageInfo fixed(platform::rootFolder());
    m_driveroots << platform::rootFolder();
    Drivelist->addItem(QStringLiteral("%1 [%2]").arg(fixed.rootPath(), fixed.name()));
    for (const platform::Volume &v : platform::media()) {
        m_driveroots << v.rootPath;
        Drivelist->addItem(QStringLiteral("%1 [%2]").arg(v.rootPath, v.label));
    }
    // A medium that has gone gives indexOf -1, which qMax turns into 0, the fixed drive.
    Drivelist->setCurrentIndex(qMax(0, m_driveroots.indexOf(current)));
    Drivelist->blockSignals(blocked);
}

void brevokinstallform::fillbuilderlists()
{
    const QString src = sourceFolder();
    refreshdrives();
    mapcombo->clear();
    mapcombo->addItems(installer::listFolder(src, QStringLiteral("monitor*.*"), installer::Entries::FilesAndFolders));
    mapcombo->addItems(installer::listFolder(src, QStringLiteral("*controller*.*"), installer::Entries::FilesAndFolders));
    // Nothing is chosen until restorechoices or the user picks a version.
    mapcombo->setCurrentIndex(-1);
    extramaplist->clear();
    for (const QString &name : installer::listFolder(src, QStringLiteral("*.*"), installer::Entries::FilesAndFolders))
        if (extraFolderName(name))
            extramaplist->addItem(name);
    manualslist->clear();
    for (const QString &pattern : {QStringLiteral("*.doc"), QStringLiteral("*.pdf")})
        manualslist->addItems(installer::listFolder(src + QStringLiteral("/zmanuals"), pattern, installer::Entries::Files));
}

void brevokinstallform::restorechoices()
{
    QFile f(choicesFile());
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The final "\r\n" written by savechoices leaves one empty last line, which is dropped here.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A missing line reads as empty, and so as 0.
    const auto index = [&lines](int i) { return qRound(lineValue(lines.value(i))); };
    // Accepts -1, which savechoices writes when nothing is current, up to count - 1. With a count
    // of 3, the values -1 to 2 pass and 3 is refused.
    const auto usable = [](double v, int count) { return v >= -1 && v < count; };

    // A drive of -1 is skipped as well, so refreshdrives' choice stays.
    if (lines.size() > 0 && usable(index(0), Drivelist->count()) && index(0) >= 0)
        Drivelist->setCurrentIndex(index(0));
    if (lines.size() > 1 && usable(index(1), mapcombo->count())) {
        mapcombo->setCurrentIndex(index(1));
        // filterversion clears and refills both lists for this version, so the rows restored below
        // index into the filtered lists and would be lost if restored first.
        filterversion();
    }
    if (lines.size() > 2 && usable(index(2), extramaplist->count()))
        extramaplist->setCurrentRow(index(2), QItemSelectionModel::NoUpdate);
    if (lines.size() > 3 && usable(index(3), manualslist->count()))
        manualslist->setCurrentRow(index(3), QItemSelectionModel::NoUpdate);
    for (int i = 4; i < lines.size(); ++i) {
        // A blank line would read as 0 and select the first manual.
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const int v = index(i);
        // Indexes beyond a list that has since grown shorter are ignored.
        if (v >= 0 && v < manualslist->count())
            manualslist->item(v)->setSelected(true);
    }
}

void brevokinstallform::preparebuilder()
{
    // viewusbitems returns at once while this is set, so nothing is listed or copied while the
    // lists are filled and restored.
    m_filling = true;
    fillbuilderlists();
    restorechoices();
    m_filling = false;
}

void brevokinstallform::filterversion()
{
    const QString version = mapcombo->currentText();
    QString key;
    // A version naming neither "monitor" nor "control" leaves the key empty and both lists empty.
    if (version.contains(QLatin1String("monitor")))
        key = QStringLiteral("pump");
    else if (version.contains(QLatin1String("control")))
        key = QStringLiteral("injector");
    // Cleared first, so earlier selections never carry over to another version.
    manualslist->clear();
    extramaplist->clear();
    if (key.isEmpty())
        return;
    const QString src = sourceFolder();
    for (const QString &pattern : {QStringLiteral("*.doc"), QStringLiteral("*.pdf")})
        for (const QString &name : installer::listFolder(src + QStringLiteral("/zmanuals"), pattern, installer::Entries::Files))
            if (name.contains(key))
                manualslist->addItem(name);
    for (const QString &name : installer::listFolder(src, QStringLiteral("*.*"), installer::Entries::FilesAndFolders)) {
        if (!extraFolderName(name))
            continue;
        const bool j70 = name.startsWith(QLatin1String("J70"));
        // Injector versions take only the extra folders starting with "J70", and pump versions
        // only the others. For a "monitorX" version, "J70data" is skipped and "Kal1" is kept.
        if (j70 == (key == QLatin1String("injector")))
            extramaplist->addItem(name);
    }
}

void brevokinstallform::mapcombo_Click()
{
    // Refilters first, so the preview that follows lists only this version's manuals and extras.
    filterversion();
    viewusbitems(0);
}

QString brevokinstallform::builderline(const QString &source, const QString &name, const QString &target, int doeexe)
{
    // With doeexe 1, the source "S/", the name "setup.exe" and the target "T/" give "copy
    // S/setup.exe--------->T/".
    return (doeexe == 1 ? QStringLiteral("copy ") : QString()) + source + name + QStringLiteral("--------->") + target;
}

void brevokinstallform::folderchain(const QString &target)
{
    // Every folder on the way, from the fifth character on; only those on the medium are made.
    int q = target.indexOf(QLatin1Char('/'), 4);
    // For "/media/stick/x/v/", the search from index 4 finds the slash at 6, and the loop hands
    // over "/media", "/media/stick", "/media/stick/x" and "/media/stick/x/v". The trailing slash
    // makes the last folder itself included.
    while (q >= 0) {
        if (q > 0)
            makedir(target.left(q), m_builderroot);
        q = target.indexOf(QLatin1Char('/'), q + 1);
    }
}

bool brevokinstallform::buildercopy(const QString &src, const QString &dst, bool executable)
{
    // Shows the line just logged before the copy blocks the window.
    usbcontenttextbox->repaint();
    QString error;
    if (!installer::copyChecked(src, dst, m_builderroot, QString(), executable, &error))
        return false;
    // The sum of what the medium now holds, read back from it.
    const QString sum = installer::sha256OfFile(dst, &error);
    const QString relative = QDir(m_builderroot).relativeFilePath(dst);
    // An empty sum means the file could not be read back. A path that does not pass
    // isSafeRelativePath is not recorded, and the run stops.
    if (sum.isEmpty() || !installer::Manifest::isSafeRelativePath(relative))
        return false;
    // Only files recorded here get fresh sums in the manifest that viewusbitems writes.
    m_written.set(relative, sum);
    return true;
}

// doeexe 0 only lists what would be copied; doeexe 1 also copies, checks each file and writes the
// medium's manifest. The chosen drive becomes m_builderroot, which folderchain and buildercopy use
// as their base.
void brevokinstallform::viewusbitems(int doeexe)
{
    if (m_filling)
        return;
    refreshdrives();
    usbstickframe->show();
    usbcontenttextbox->clear();
    QPlainTextEdit *box = usbcontenttextbox;
    const int current = Drivelist->currentIndex();
    // Index 0 is the fixed drive and -1 is no choice, so in both cases nothing is listed or
    // copied.
    if (current <= 0) {
        QApplication::beep();
        for (int i = 0; i < 3; ++i)
            logline(box, QStringLiteral("!!!!!!!!!! goes to C: !!!!!!!!! "));
        for (int i = 0; i < 2; ++i)
            logline(box, QStringLiteral("          place USB stick and refresh target !! "));
        return;
    }
    const QString drive = m_driveroots.at(current);
    VERSIONname = mapcombo->currentText();
    const QString manifestPath = QDir(drive).filePath(QLatin1String(installer::Manifest::FileName));
    std::optional<installer::Manifest> old;
    m_builderroot = drive;
    if (doeexe == 1) {
        // The medium's sums go while it changes and come back only with a whole run.
        old = installer::Manifest::read(manifestPath);
        installer::removeSafeFile(drive, manifestPath);
        // From here it holds only this run's files.
        m_written = installer::Manifest();
    }
    const auto copy = [&](const QString &src, const QString &tgt, const QString &name, bool executable) {
        // In a preview this does nothing, and in a real run a failed copy ends the run.
        if (doeexe == 1 && !buildercopy(src + name, tgt + name, executable))
            throw BuilderStop();
    };
    const auto line = [&](const QString &src, const QString &name, const QString &tgt) {
        logline(box, builderline(src, name, tgt, doeexe));
    };
    try {
        QString src = sourceFolder() + QStringLiteral("/") + VERSIONname + QStringLiteral("/");
        QString tgt = drive + QStringLiteral("/donotusethis/") + VERSIONname + QStringLiteral("/");
        if (doeexe == 0) {
            logline(box, QString());
        } else if (tgt.size() > 5) {
            logline(box, QStringLiteral("make dir ") + tgt);
            folderchain(tgt);
        }
        line(src, QStringLiteral("setup.exe"), tgt);
        copy(src, tgt, QStringLiteral("setup.exe"), true);
        line(src, QStringLiteral("SETUP.LST"), tgt);
        copy(src, tgt, QStringLiteral("SETUP.LST"), false);
        // A version whose name contains "contr" carries J70monitor.CAB, and every other version
        // carries Kaliver.CAB.
        const QString cab = VERSIONname.contains(QLatin1String("contr")) ? QStringLiteral("J70monitor.CAB")
                                                                          : QStringLiteral("Kaliver.CAB");
        line(src, cab, tgt);
        if (doeexe == 1)
            logline(box, QStringLiteral("-- please wait 20sec -- "));
        copy(src, tgt, cab, false);

        logline(box, QString());
        const QString manuals = sourceFolder() + QStringLiteral("/zmanuals/");
        // Only the selected manuals are copied, with their names trimmed.
        for (int i = 0; i < manualslist->count(); ++i) {
            if (!manualslist->item(i)->isSelected())
                continue;
            const QString name = manualslist->item(i)->text().trimmed();
            line(manuals, name, tgt);
            copy(manuals, tgt, name, false);
        }
        scrolltoend(box);

        logline(box, QString());
        // The installer itself goes to the medium's root, not below donotusethis.
        src = QDir(platform::rootFolder()).filePath(QStringLiteral("ximbrel/installer")) + QStringLiteral("/");
        tgt = drive + QStringLiteral("/");
        line(src, QStringLiteral("BrevokInstall.exe"), tgt);
        if (doeexe == 1)
            logline(box, QStringLiteral("-- please wait 5 sec -- "));
        copy(src, tgt, QStringLiteral("BrevokInstall.exe"), true);

        for (int i = 0; i < extramaplist->count(); ++i) {
            if (!extramaplist->item(i)->isSelected())
                continue;
            const QString extra = extramaplist->item(i)->text();
            src = sourceFolder() + QStringLiteral("/") + extra + QStringLiteral("/");
            tgt = drive + QStringLiteral("/donotusethis/") + extra + QStringLiteral("/");
            if (!extra.isEmpty()) {
                if (doeexe == 0) {
                    logline(box, QString());
                } else if (tgt.size() > 5) {
                    logline(box, QStringLiteral("make dir ") + tgt);
                    folderchain(tgt);
                }
            }
            // Only the files directly in an extra folder are listed and copied; its subfolders are
            // not.
            for (const QString &name : installer::listFolder(src, QStringLiteral("*"), installer::Entries::Files)) {
                line(src, name, tgt);
                if (doeexe == 1 && name.contains(QLatin1String("CAB")))
                    logline(box, QStringLiteral("-- please wait 20sec -- "));
                copy(src, tgt, name, false);
            }
        }
        scrolltoend(box);
        if (doeexe == 1) {
            // Files this run did not touch keep their sums while they still match them.
            installer::Manifest sums = m_written;
            if (old)
                for (auto it = old->sums().cbegin(); it != old->sums().cend(); ++it)
                    if (!sums.contains(it.key())
                        && installer::sha256OfFile(QDir(drive).filePath(it.key())) == it.value())
                        sums.set(it.key(), it.value());
            // A failed write ends the run without READY, and the manifest removed at the start
            // stays removed.
            if (!sums.write(manifestPath, drive))
                throw BuilderStop();
            logline(box, QStringLiteral("---- USB stick READY ---- "));
        }
        scrolltoend(box);
    } catch (const BuilderStop &) {
        // Files copied before the failure stay on the medium, but without a manifest.
        showerror(QStringLiteral("error in setting maps or copy file"));
    }
}

void brevokinstallform::MakeUSBbutton_Click()
{
    // The button is enabled again even after a failed run, because viewusbitems catches its own
    // BuilderStop.
    MakeUSBbutton->setEnabled(false);
    viewusbitems(1);
    MakeUSBbutton->setEnabled(true);
}

void brevokinstallform::customercheck_Click()
{
    // The two flags always take opposite values. Only builder mode refreshes the preview.
    if (customercheck->isChecked()) {
        ZetEigenComputerUit = true;
        EIGENcomputer = false;
        setWindowSize(customerSize());
    } else {
        ZetEigenComputerUit = false;
        EIGENcomputer = true;
        setWindowSize(builderSize());
        viewusbitems(0);
    }
}

void brevokinstallform::savechoices()
{
    // Nothing is saved when the data folder is not a directory.
    if (!QFileInfo(platform::dataFolder()).isDir())
        return;
    QByteArray text;
    const auto add = [&text](int v) { text += QByteArray::number(v) + "\r\n"; };
    // Written in the order restorechoices reads. Drive 2, version 0, no current extra, manual row
    // 1 and manuals 1 and 3 selected give "2", "0", "-1", "1", "1", "3", each ending in "\r\n".
    add(Drivelist->currentIndex());
    add(mapcombo->currentIndex());
    add(extramaplist->currentRow());
    add(manualslist->currentRow());
    for (int i = 0; i < manualslist->count(); ++i)
        if (manualslist->item(i)->isSelected())
            add(i);
    // Written atomically with the root folder as its base; a failure is not reported.
    installer::writeFileAtomically(choicesFile(), platform::rootFolder(), text, nullptr);
}
