/*
 * Exercises the installer window in its stick-building role against a fake source tree. The
 * Builder fixture lays out two versions with setup programs, archives, manuals and extra folders,
 * plus an empty stick registered as removable media. Each test opens the window through builder()
 * and picks a drive, version, manuals and extras with choose(). It then previews with viewusbitems
 * or builds with MakeUSBbutton, and checks the text box, the copied files, their execute bits and
 * the SHA256SUMS manifest, which sha256sumAgrees verifies with the system tool. Other tests cover
 * refusal of the first drive, a failing run and the saved choices file.
 */
#include "formfixture.h"

#include <QDirIterator>

namespace {

class Builder : public InstallerWindow {
public:
    // Resolves a path inside the maker's source folder; every version, manual and extra the window
    // offers comes from here.
    QString src(const QString &p) const { return path("BrevokBRASKOsetup/" + p); }
    // Folder registered as the only removable medium, labelled BREVOK; the window lists it as the
    // second drive.
    QString stickRoot;

    void SetUp() override
    {
        InstallerWindow::SetUp();
        for (const char *v : {"monitor8_63", "J70controller8_63"}) {
            // The true flag makes setup.exe executable, and the build must keep that bit on the
            // stick.
            write(src(QString(v) + "/setup.exe"), "setup " + QByteArray(v), true);
            write(src(QString(v) + "/SETUP.LST"), "list " + QByteArray(v));
        }
        // Each version gets its own archive name, so a test can tell from the stick which version
        // was copied.
        write(src("monitor8_63/Kaliver.CAB"), "pump archive");
        write(src("J70controller8_63/J70monitor.CAB"), "injector archive");
        // All manuals share one folder; the window offers two of them for the pump version and one
        // for the injector version.
        for (const char *m : {"zmanuals/pump_guide.doc", "zmanuals/injector_manual.doc", "zmanuals/pump_manual.pdf"})
            write(src(m), m);
        write(src("tools/a.txt"), "a");
        write(src("tools/x.CAB"), "x");
        // A .CAB and a .cab extra together show that the pause after archives is case sensitive:
        // the build waits after x.CAB but not after y.cab.
        write(src("tools/y.cab"), "y");
        // An extra with no files still gets its folder made on the stick but adds no manifest
        // entry.
        QDir().mkpath(src("emptyextra"));
        // Offered only with the J70 version, as the pump version's extras list shows.
        write(src("J70tools/j.txt"), "j");
        // The installer program is copied to the stick root, outside donotusethis.
        write(path("ximbrel/installer/BrevokInstall.exe"), "installer", true);
        QDir().mkpath(path("BrevokSetup"));
        // Holds the saved choices file; the last test removes it to show the window then writes
        // nothing.
        QDir().mkpath(path("BrevokLN2pump"));
        stickRoot = stick("stick", "BREVOK");
    }
    brevokinstallform &builder()
    {
        // Queued before the start so that a question Form_Load asks is answered; the window is
        // then expected to show the stick-building frame.
        boxes.queueAnswer(platform::Answer::Yes);
        // Each call replaces the fixture's window, destroying the one a previous call returned.
        brevokinstallform &f = start(path("BrevokSetup"));
        EXPECT_FALSE(f.usbstickframe->isHidden());
        return f;
    }
    void choose(brevokinstallform &f, const QString &version, const QStringList &manuals, const QStringList &extras)
    {
        // Index 0 is the first drive, which the window refuses; index 1 is the stick.
        f.Drivelist->setCurrentIndex(1);
        f.mapcombo->setCurrentIndex(f.mapcombo->findText(version));
        // The click handler fills the manual and extra lists for the chosen version, so it runs
        // before any item is looked up in them.
        f.mapcombo_Click();
        for (const QString &m : manuals)
            f.manualslist->findItems(m, Qt::MatchExactly).value(0)->setSelected(true);
        for (const QString &e : extras)
            f.extramaplist->findItems(e, Qt::MatchExactly).value(0)->setSelected(true);
    }
    // True only when the tool ends within its default wait and every listed file matches; --strict
    // also fails on a malformed line.
    bool sha256sumAgrees()
    {
        QProcess p;
        p.setWorkingDirectory(stickRoot);
        p.start("sha256sum", {"--strict", "-c", "SHA256SUMS"});
        return p.waitForFinished() && p.exitCode() == 0;
    }
};

TEST_F(Builder, TheFirstDriveIsRefusedWhateverTheRun)
{
    brevokinstallform &f = builder();
    EXPECT_EQ(f.Drivelist->count(), 2);
    EXPECT_EQ(f.Drivelist->itemText(1), stickRoot + " [BREVOK]");
    // Choosing the first drive must give the same warning for both run values and copy nothing.
    f.Drivelist->setCurrentIndex(0);
    const QStringList warning = {"!!!!!!!!!! goes to C: !!!!!!!!! ", "!!!!!!!!!! goes to C: !!!!!!!!! ",
                                 "!!!!!!!!!! goes to C: !!!!!!!!! ",
                                 "          place USB stick and refresh target !! ",
                                 "          place USB stick and refresh target !! "};
    for (int run : {0, 1}) {
        f.viewusbitems(run);
        EXPECT_EQ(lines(f.usbcontenttextbox), warning);
    }
    EXPECT_TRUE(QDir(stickRoot).isEmpty());
}

TEST_F(Builder, ListsAndCopiesAVersionWithItsSums)
{
    brevokinstallform &f = builder();
    choose(f, "monitor8_63", {"pump_manual.pdf"}, {"tools", "emptyextra"});
    EXPECT_EQ(f.manualslist->count(), 2);   // the pump's manuals only
    QStringList extras;
    for (int i = 0; i < f.extramaplist->count(); ++i)
        extras << f.extramaplist->item(i)->text();
    // J70tools is left out for the pump version, and the names come sorted.
    EXPECT_EQ(extras, QStringList({"emptyextra", "tools"}));

    const QString s = src("monitor8_63/"), t = stickRoot + "/donotusethis/monitor8_63/";
    const QString z = src("zmanuals/"), x = path("ximbrel/installer/");
    const QString ts = src("tools/"), tt = stickRoot + "/donotusethis/tools/";
    const QString te = stickRoot + "/donotusethis/emptyextra/";
    // The preview writes source--------->destination lines without copying; blank lines separate
    // the version, manual, installer and extras groups.
    f.viewusbitems(0);
    EXPECT_EQ(lines(f.usbcontenttextbox),
              QStringList({"", s + "setup.exe--------->" + t, s + "SETUP.LST--------->" + t,
                           s + "Kaliver.CAB--------->" + t, "", z + "pump_manual.pdf--------->" + t, "",
                           x + "BrevokInstall.exe--------->" + stickRoot + "/", "", "",
                           ts + "a.txt--------->" + tt, ts + "x.CAB--------->" + tt, ts + "y.cab--------->" + tt}));
    f.MakeUSBbutton->click();
    // The build follows the preview order, adds a wait line after each .CAB file and after the
    // installer, and makes the extras' folders first, emptyextra before tools.
    EXPECT_EQ(lines(f.usbcontenttextbox),
              QStringList({"make dir " + t, "copy " + s + "setup.exe--------->" + t,
                           "copy " + s + "SETUP.LST--------->" + t, "copy " + s + "Kaliver.CAB--------->" + t,
                           "-- please wait 20sec -- ", "", "copy " + z + "pump_manual.pdf--------->" + t, "",
                           "copy " + x + "BrevokInstall.exe--------->" + stickRoot + "/", "-- please wait 5 sec -- ",
                           "make dir " + te, "make dir " + tt, "copy " + ts + "a.txt--------->" + tt,
                           "copy " + ts + "x.CAB--------->" + tt, "-- please wait 20sec -- ",
                           "copy " + ts + "y.cab--------->" + tt, "---- USB stick READY ---- "}));
    EXPECT_TRUE(f.MakeUSBbutton->isEnabled());
    EXPECT_EQ(read(t + "Kaliver.CAB"), QByteArray("pump archive"));
    EXPECT_TRUE(QFileInfo(t + "setup.exe").isExecutable());
    EXPECT_TRUE(QFileInfo(stickRoot + "/BrevokInstall.exe").isExecutable());
    EXPECT_FALSE(QFileInfo(t + "pump_manual.pdf").isExecutable());
    EXPECT_TRUE(QFileInfo(te).isDir());
    EXPECT_TRUE(sha256sumAgrees());
    const auto sums = installer::Manifest::read(stickRoot + "/SHA256SUMS");
    ASSERT_TRUE(sums);
    // Manifest paths are relative to the stick root and sorted; emptyextra holds no file, so it
    // has no entry.
    EXPECT_EQ(sums->sums().keys(),
              QStringList({"BrevokInstall.exe", "donotusethis/monitor8_63/Kaliver.CAB",
                           "donotusethis/monitor8_63/SETUP.LST", "donotusethis/monitor8_63/pump_manual.pdf",
                           "donotusethis/monitor8_63/setup.exe", "donotusethis/tools/a.txt",
                           "donotusethis/tools/x.CAB", "donotusethis/tools/y.cab"}));
}

TEST_F(Builder, AnInjectorVersionTakesItsOwnArchiveManualsAndExtras)
{
    brevokinstallform &f = builder();
    choose(f, "J70controller8_63", {"injector_manual.doc"}, {"J70tools"});
    EXPECT_EQ(f.manualslist->count(), 1);
    EXPECT_EQ(f.extramaplist->count(), 1);
    f.MakeUSBbutton->click();
    EXPECT_EQ(read(stickRoot + "/donotusethis/J70controller8_63/J70monitor.CAB"), QByteArray("injector archive"));
    EXPECT_TRUE(QFileInfo::exists(stickRoot + "/donotusethis/J70controller8_63/injector_manual.doc"));
    EXPECT_TRUE(QFileInfo::exists(stickRoot + "/donotusethis/J70tools/j.txt"));
    EXPECT_TRUE(sha256sumAgrees());
}

TEST_F(Builder, AStoppedRunLeavesNoSumsAndASecondRunKeepsTheFirstOnesEntries)
{
    brevokinstallform &f = builder();
    choose(f, "monitor8_63", {}, {});
    f.MakeUSBbutton->click();
    ASSERT_TRUE(sha256sumAgrees());

    // Switching version without choosing the drive again keeps the stick from the first run.
    f.mapcombo->setCurrentIndex(f.mapcombo->findText("J70controller8_63"));
    f.mapcombo_Click();
    // Edited after the first run, this file no longer matches its recorded sum, so the second run
    // drops its entry while keeping Kaliver.CAB's.
    write(stickRoot + "/donotusethis/monitor8_63/SETUP.LST", "changed on the stick");
    f.MakeUSBbutton->click();
    ASSERT_TRUE(sha256sumAgrees());
    const auto sums = installer::Manifest::read(stickRoot + "/SHA256SUMS");
    EXPECT_TRUE(sums->contains("donotusethis/monitor8_63/Kaliver.CAB"));
    EXPECT_TRUE(sums->contains("donotusethis/J70controller8_63/J70monitor.CAB"));
    EXPECT_FALSE(sums->contains("donotusethis/monitor8_63/SETUP.LST"));   // no longer what it was

    // Losing the source SETUP.LST makes the third run fail partway through the version's files.
    QFile::remove(src("monitor8_63/SETUP.LST"));
    f.mapcombo->setCurrentIndex(f.mapcombo->findText("monitor8_63"));
    f.mapcombo_Click();
    // Removing both stick copies shows how far the run got: setup.exe, copied before SETUP.LST,
    // comes back, and Kaliver.CAB, copied after it, does not.
    QFile::remove(stickRoot + "/donotusethis/monitor8_63/setup.exe");
    QFile::remove(stickRoot + "/donotusethis/monitor8_63/Kaliver.CAB");
    f.MakeUSBbutton->click();
    EXPECT_EQ(f.errorlabel->text(), QString("error in setting maps or copy file"));
    EXPECT_TRUE(lines(f.usbcontenttextbox).last().contains("SETUP.LST"));
    EXPECT_TRUE(QFileInfo::exists(stickRoot + "/donotusethis/monitor8_63/setup.exe"));
    EXPECT_FALSE(QFileInfo::exists(stickRoot + "/donotusethis/monitor8_63/Kaliver.CAB"));
    // A failed run removes the manifest entirely rather than leaving one for a partial stick.
    EXPECT_FALSE(QFileInfo::exists(stickRoot + "/SHA256SUMS"));
}

TEST_F(Builder, ChoicesAreSavedAtClosingAndRestoredAtTheNextStart)
{
    brevokinstallform &f = builder();
    choose(f, "monitor8_63", {"pump_guide.doc", "pump_manual.pdf"}, {});
    // NoUpdate moves the current row without changing the selection, so both chosen manuals stay
    // selected while the current rows differ from them.
    f.extramaplist->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    f.manualslist->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(f.close());
    const QString file = path("BrevokLN2pump/braskoinstalllist.sys");
    // One number per line, each ended by CRLF, read back at the next start as the following window
    // shows.
    EXPECT_EQ(read(file), QByteArray("1\r\n0\r\n1\r\n0\r\n0\r\n1\r\n"));

    // The second window replaces f and must restore the drive, the version, the extra row and both
    // manual selections, and its preview lists the restored manual.
    brevokinstallform &g = builder();
    EXPECT_EQ(g.Drivelist->currentIndex(), 1);
    EXPECT_EQ(g.mapcombo->currentText(), QString("monitor8_63"));
    EXPECT_EQ(g.extramaplist->currentRow(), 1);
    EXPECT_EQ(g.manualslist->selectedItems().size(), 2);
    EXPECT_TRUE(lines(g.usbcontenttextbox).contains(src("zmanuals/") + "pump_guide.doc--------->"
                                                    + stickRoot + "/donotusethis/monitor8_63/"));

    // Out of range and -1 leave the lists as they are; blanks do not matter.
    write(file, " 7 \r\n-1\r\n\r\n 9\r\n5\r\n");
    brevokinstallform &h = builder();
    EXPECT_EQ(h.Drivelist->currentIndex(), 0);
    EXPECT_EQ(h.mapcombo->currentIndex(), -1);
    EXPECT_TRUE(h.manualslist->selectedItems().isEmpty());

    // Acting as a customer saves nothing, and without the data folder nothing is written.
    QFile::remove(file);
    h.customercheck->click();
    h.close();
    EXPECT_FALSE(QFileInfo::exists(file));
    QDir(path("BrevokLN2pump")).removeRecursively();
    // Closing must still succeed when the data folder is missing, and must not create it.
    brevokinstallform &k = builder();
    EXPECT_TRUE(k.close());
    EXPECT_FALSE(QFileInfo::exists(path("BrevokLN2pump")));
}

} // namespace
