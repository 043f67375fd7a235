/*
 * Tests the copy from a medium into the setup folder, and the start of a copied setup. FromMedium
 * builds a fresh stick in SetUp, adds version folders with version(), writes the medium's
 * SHA256SUMS with sums(), then opens the form on the stick and clicks the copy button with
 * copied(). The checks compare the log lines in filecopybox, the files that arrive below the root,
 * and the form's state afterwards. The order matters: any file written after sums() is not in the
 * manifest, and the copy refuses it. RunSetup instead writes versions straight into the setup
 * folder, each with its own sums, and drives the install buttons, which ask for a version, start
 * it through the starter, or refuse it silently.
 */
#include "formfixture.h"
#include "installerdialogs.h"

#include <QDirIterator>
#include <QTest>
#include <sys/stat.h>

namespace {

// The fixture for a medium: medium is the stick's folder, and pkgs() is the folder below it whose
// subfolders the copy treats as versions or extra folders.
class FromMedium : public InstallerWindow {
public:
    QString medium;
    QString pkgs() const { return medium + "/donotusethis"; }

    // The base SetUp runs first, then a new stick is made. EdgeCasesOfTheCopy calls this again
    // after clearing the root and the media, so each of its cases starts on an empty stick.
    void SetUp() override
    {
        InstallerWindow::SetUp();
        medium = stick();
        write(medium + "/BrevokInstall.exe", "installer", true);
    }
    // A file's contents carry the version's name, so a check can tell which version's file
    // arrived, for example "archive of J70controller8_63". An empty cab leaves the version without
    // an archive.
    void version(const QString &name, const QString &cab = "Kaliver.CAB")
    {
        write(pkgs() + "/" + name + "/SETUP.LST", "list of " + name.toUtf8());
        write(pkgs() + "/" + name + "/setup.exe", "setup of " + name.toUtf8(), true);
        if (!cab.isEmpty())
            write(pkgs() + "/" + name + "/" + cab, "archive of " + name.toUtf8());
    }
    // The medium's sums of every plain file on it, as the builder writes them.
    void sums()
    {
        installer::Manifest m;
        // Only files are walked, hidden ones included. isPlainFile leaves out links and pipes, and
        // the manifest itself is left out because it is being written. Keys are relative to the
        // medium.
        QDirIterator it(medium, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (installer::isPlainFile(f) && !f.endsWith("SHA256SUMS"))
                m.set(QDir(medium).relativeFilePath(f), installer::sha256OfFile(f));
        }
        // ASSERT_TRUE in a void helper ends only this helper on failure, not the test that called
        // it.
        ASSERT_TRUE(m.write(medium + "/SHA256SUMS", medium));
    }
    // Each call opens a form with start() on the stick and runs the copy through the button's
    // handler. The caller then checks the form that start() returned.
    brevokinstallform &copied()
    {
        brevokinstallform &f = start(medium);
        f.installfromusbbutton_Click();
        return f;
    }
    // These are the expected log lines for one version: a header, the three package files, the
    // manuals in the order given, the installer's copy, the READY line, and a blank line. The
    // caller passes manuals already sorted, for example pump.doc before pump.pdf.
    QStringList versionLines(const QString &name, const QString &cab, const QStringList &manuals = {})
    {
        QStringList l = {"copy program " + name, "----------SETUP.LST", "----------setup.exe",
                         "----------" + cab + " (10-40sec)"};
        for (const QString &m : manuals)
            l << "----------" + m;
        return l + QStringList{"-----------", "copy installer  (5-20sec)", "----------BrevokInstall.exe",
                               "-----------copy " + name + " READY---------", ""};
    }
};

TEST_F(FromMedium, CopiesVersionsManualsExtrasAndTheInstallerWithTheirLog)
{
    // Besides the manuals, the medium holds files the copy must pass over: notes.txt, a folder
    // name with a dot, and x.ini in an extra folder. The other files it must copy.
    version("monitor8_62");
    version("monitor8_63");
    version("J70controller8_63", "J70monitor.CAB");
    write(pkgs() + "/monitor8_63/pump.pdf", "pdf");
    write(pkgs() + "/monitor8_63/pump.doc", "doc", true);
    write(pkgs() + "/monitor8_63/notes.txt", "not copied");
    write(pkgs() + "/J70tools/tool.txt", "tool");
    write(pkgs() + "/tools/x.ini", "passed over");
    write(pkgs() + "/tools/setup-notes.txt", "copied", true);
    write(pkgs() + "/monitor_8.63/setup.exe", "a folder with a dot");
    sums();
    brevokinstallform &f = copied();

    const QString setup = path("BrevokSetup"), data = path("BrevokLN2pump"), j70 = path("BrevokJ70controller");
    // The setup folder is made once. Each pump version then makes the data folder, its own version
    // folder and the manuals folder, in that order. monitor8_62 comes before monitor8_63, and the
    // J70 version and the extra folders follow.
    QStringList expected = {"make dir " + setup};
    for (const QString &v : {QString("monitor8_62"), QString("monitor8_63")})
        expected << "make dir " + data << "make dir " + setup + "/" + v << "make dir " + data + "/manuals"
                 << versionLines(v, "Kaliver.CAB", v == "monitor8_63" ? QStringList{"pump.doc", "pump.pdf"} : QStringList{});
    // The J70 version writes its data and J70tools below BrevokJ70controller, while tools goes
    // below the pump's data folder.
    expected << "make dir " + j70 << "make dir " + setup + "/J70controller8_63" << "make dir " + j70 + "/manuals"
             << versionLines("J70controller8_63", "J70monitor.CAB")
             << "make dir " + j70 + "/J70tools" << "copy extra files J70tools" << "----------tool.txt"
             << "-----------copy J70tools READY---------"
             << "make dir " + data + "/tools" << "copy extra files tools" << "----------setup-notes.txt"
             << "-----------copy tools READY---------";
    EXPECT_EQ(lines(f.filecopybox), expected);

    EXPECT_EQ(read(setup + "/monitor8_63/setup.exe"), QByteArray("setup of monitor8_63"));
    EXPECT_TRUE(QFileInfo(setup + "/monitor8_63/setup.exe").isExecutable());
    EXPECT_EQ(read(setup + "/J70controller8_63/J70monitor.CAB"), QByteArray("archive of J70controller8_63"));
    EXPECT_FALSE(QFileInfo::exists(setup + "/monitor8_63/notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(setup + "/monitor_8.63"));
    // The manual and the extra file arrive without the executable bit their medium copies had.
    // setup.exe and the installer keep it.
    EXPECT_FALSE(QFileInfo(data + "/manuals/pump.doc").isExecutable());
    EXPECT_FALSE(QFileInfo(data + "/tools/setup-notes.txt").isExecutable());
    EXPECT_FALSE(QFileInfo::exists(data + "/tools/x.ini"));
    EXPECT_EQ(read(j70 + "/J70tools/tool.txt"), QByteArray("tool"));
    EXPECT_TRUE(QFileInfo(setup + "/BrevokInstall.exe").isExecutable());
    EXPECT_EQ(read(setup + "/breTHISMAPcontent.txt"),
              QByteArray("This map contains the Brevok Installer program,\r\n"
                         "and maps in which individual setups for Brevok programs are.\r\n  \r\n"
                         "ONLY use this Brevokinstall.exe program to install and remove\r\n"
                         "Brevok programs.\r\nDo not use the setups in the maps directly.\r\n"));
    // The copy's own sums list only the three package files, not the manuals.
    const auto copiedSums = installer::Manifest::read(setup + "/monitor8_63/SHA256SUMS");
    ASSERT_TRUE(copiedSums);
    EXPECT_EQ(copiedSums->sums().keys(), QStringList({"Kaliver.CAB", "SETUP.LST", "setup.exe"}));

    // After the copy the form remembers the newest pump version, here monitor8_63. It shows the
    // pause dialog and keeps the copy button disabled until that dialog's OK is clicked.
    EXPECT_TRUE(f.heeftalgecopied);
    EXPECT_EQ(f.THISpumpSetupEXE, setup + "/monitor8_63/setup.exe");
    EXPECT_EQ(f.pumpversionlabel->text(), QString("monitor8_63"));
    EXPECT_EQ(f.THIScontrSetupEXE, setup + "/J70controller8_63/setup.exe");
    EXPECT_TRUE(f.pauseform->isVisible());
    EXPECT_FALSE(f.installfromusbbutton->isEnabled());
    f.pauseform->OKbutton->click();
    EXPECT_TRUE(f.installfromusbbutton->isEnabled());
    EXPECT_FALSE(f.installpumpframe->isHidden());
    EXPECT_FALSE(f.installinjectorframe->isHidden());
}

// Each case prepares the medium with prepare, runs the copy, and checks the form and files with
// check.
TEST_F(FromMedium, EdgeCasesOfTheCopy)
{
    struct Case {
        const char *name;
        std::function<void(FromMedium &)> prepare;
        std::function<void(FromMedium &, brevokinstallform &)> check;
    };
    const Case cases[] = {
        {"no versions: only the setup folder",
         [](FromMedium &t) { t.sums(); },
         [](FromMedium &t, brevokinstallform &f) {
             EXPECT_EQ(t.lines(f.filecopybox), QStringList{"make dir " + t.path("BrevokSetup")});
             EXPECT_TRUE(f.pauseform->isVisible());
         }},
        {"a version whose archive the sums list but the medium lost",
         [](FromMedium &t) {
             t.version("monitor8_63");
             t.write(t.pkgs() + "/monitor8_63/a.pdf", "m");
             t.sums();
             // The archive is listed in the sums but deleted afterwards. Its log line then has an
             // empty name, "---------- (10-40sec)", and the next two lines are the refusal and its
             // reason. The copy then goes on with the manual.
             QFile::remove(t.pkgs() + "/monitor8_63/Kaliver.CAB");
         },
         [](FromMedium &t, brevokinstallform &f) {
             const QStringList l = t.lines(f.filecopybox);
             const int at = l.indexOf("---------- (10-40sec)");
             ASSERT_GE(at, 0);
             EXPECT_EQ(l.at(at + 1), QString("------ file NOT FOUND ---------"));
             EXPECT_EQ(l.at(at + 2), t.pkgs() + "/monitor8_63/*.CAB is missing");
             EXPECT_EQ(l.at(at + 3), QString("----------a.pdf"));
             EXPECT_EQ(f.errorlabel->text(), QString("error in file copy to C:"));
             EXPECT_TRUE(QFileInfo::exists(t.path("BrevokLN2pump/manuals/a.pdf")));
             // Not a whole package: the install asks which version to run.
             EXPECT_TRUE(f.THISpumpSetupEXE.isEmpty());
         }},
        {"versions the sums do not cover: no archive, or none of their files",
         [](FromMedium &t) {
             // monitor8_62 has no archive, and monitor8_64 is added after the sums. Both are
             // refused with the same reason. Nothing is made besides the empty setup folder, and
             // no version is remembered.
             t.version("monitor8_62", "");
             t.sums();
             t.version("monitor8_64");
         },
         [](FromMedium &t, brevokinstallform &f) {
             EXPECT_EQ(t.lines(f.filecopybox),
                       QStringList({"make dir " + t.path("BrevokSetup"), "copy program monitor8_62",
                                    "------ file NOT FOUND ---------",
                                    t.pkgs() + "/monitor8_62 is not in the medium's sums", "",
                                    "copy program monitor8_64", "------ file NOT FOUND ---------",
                                    t.pkgs() + "/monitor8_64 is not in the medium's sums", ""}));
             EXPECT_EQ(f.errorlabel->text(), QString("error in file copy to C:"));
             EXPECT_EQ(QDir(t.path("BrevokSetup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
             EXPECT_FALSE(QFileInfo::exists(t.path("BrevokLN2pump")));
             EXPECT_TRUE(f.THISpumpSetupEXE.isEmpty());
             EXPECT_TRUE(f.pumpversionlabel->text().isEmpty());
         }},
        {"only pdf manuals, and an extra folder named like a version in capitals",
         [](FromMedium &t) { t.version("Monitor-old"); t.write(t.pkgs() + "/Monitor-old/b.pdf", "m"); t.sums(); },
         [](FromMedium &t, brevokinstallform &f) {
             const QStringList l = t.lines(f.filecopybox);
             EXPECT_TRUE(l.contains("----------b.pdf"));
             EXPECT_TRUE(l.contains("copy program Monitor-old"));
             EXPECT_TRUE(l.contains("copy extra files Monitor-old"));
             EXPECT_TRUE(QFileInfo::exists(t.path("BrevokLN2pump/Monitor-old/setup.exe")));
         }},
        {"a byte changed in an archive after the sums were made",
         [](FromMedium &t) { t.version("monitor8_63"); t.sums(); t.write(t.pkgs() + "/monitor8_63/Kaliver.CAB", "archivf of monitor8_63"); },
         [](FromMedium &t, brevokinstallform &f) {
             EXPECT_TRUE(t.lines(f.filecopybox).contains("------ file NOT FOUND ---------"));
             EXPECT_FALSE(QFileInfo::exists(t.path("BrevokSetup/monitor8_63/Kaliver.CAB")));
             EXPECT_TRUE(QFileInfo::exists(t.path("BrevokSetup/monitor8_63/setup.exe")));
         }},
        {"a link and a pipe on the medium, and a file the sums do not list",
         [](FromMedium &t) {
             // setup.exe becomes a link to a shell, SETUP.LST becomes a named pipe, and
             // unlisted.pdf appears after the sums. These make three refusals with three different
             // reasons, while the archive is still copied.
             t.version("monitor8_63");
             t.sums();
             QFile::remove(t.pkgs() + "/monitor8_63/setup.exe");
             QFile::link("/bin/sh", t.pkgs() + "/monitor8_63/setup.exe");
             QFile::remove(t.pkgs() + "/monitor8_63/SETUP.LST");
             ::mkfifo(QFile::encodeName(t.pkgs() + "/monitor8_63/SETUP.LST").constData(), 0600);
             t.write(t.pkgs() + "/monitor8_63/unlisted.pdf", "m");
         },
         [](FromMedium &t, brevokinstallform &f) {
             const QStringList l = t.lines(f.filecopybox);
             EXPECT_EQ(l.count("------ file NOT FOUND ---------"), 3);
             // Each refusal says why, in the line after it.
             EXPECT_TRUE(l.contains(t.pkgs() + "/monitor8_63/setup.exe is a symbolic link"));
             EXPECT_TRUE(l.contains(t.pkgs() + "/monitor8_63/SETUP.LST is no regular file"));
             EXPECT_TRUE(l.contains(t.pkgs() + "/monitor8_63/unlisted.pdf is not in the medium's sums"));
             for (const char *name : {"BrevokSetup/monitor8_63/setup.exe", "BrevokSetup/monitor8_63/SETUP.LST",
                                      "BrevokLN2pump/manuals/unlisted.pdf"})
                 EXPECT_FALSE(QFileInfo::exists(t.path(name))) << name;
             EXPECT_TRUE(QFileInfo::exists(t.path("BrevokSetup/monitor8_63/Kaliver.CAB")));
         }},
        {"an unwritable setup folder",
         [](FromMedium &t) { t.version("monitor8_63"); t.sums(); t.write(t.path("BrevokSetup"), "a file in its place"); },
         [](FromMedium &t, brevokinstallform &f) {
             EXPECT_EQ(f.errorlabel->text(), QString("error in making maps on C:"));
             EXPECT_EQ(t.lines(f.filecopybox), QStringList({"make dir " + t.path("BrevokSetup"),
                                                            t.path("BrevokSetup") + " is in the way of a folder"}));
             EXPECT_TRUE(f.heeftalgecopied);
             EXPECT_TRUE(f.pauseform->isVisible());
         }},
    };
    // Removing the root and clearing the media before SetUp keeps any case from seeing the files
    // or the stick of the one before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        media.clear();
        SetUp();
        c.prepare(*this);
        brevokinstallform &f = copied();
        c.check(*this, f);
    }
}

// The manifest is either absent, garbled, or has an entry whose path leaves the medium with "../".
// Each must give the one damage box and copy nothing.
TEST_F(FromMedium, AMediumWithoutValidSumsIsRefusedAndNothingIsCopied)
{
    version("monitor8_63");
    for (const QByteArray &manifest : {QByteArray(), QByteArray("garbled\n"),
                                       QByteArray(64, 'a') + "  ../BrevokInstall.exe\n"}) {
        // The manifest of the previous pass is removed each time, so the empty pass really runs
        // without one.
        QFile::remove(medium + "/SHA256SUMS");
        if (!manifest.isEmpty())
            write(medium + "/SHA256SUMS", manifest);
        // Clearing the boxes makes shownTexts() hold only the boxes of this pass.
        boxes.clear();
        brevokinstallform &f = copied();
        EXPECT_EQ(boxes.shownTexts(), QStringList{"setup files on this USB stick are damaged or incomplete, abort"});
        EXPECT_EQ(boxes.shown()[0].title, QString("Brevok Installer"));
        EXPECT_FALSE(QFileInfo::exists(path("BrevokSetup")));
        EXPECT_FALSE(f.heeftalgecopied);
        EXPECT_TRUE(f.installfromusbbutton->isEnabled());
    }
}

// This fixture writes versions as a copy leaves them, for the tests that start a setup without
// copying first.
class RunSetup : public FromMedium {
public:
    // A version in the setup folder as a copy from the medium leaves it.
    void installed(const QString &name)
    {
        const QString d = path("BrevokSetup/" + name);
        write(d + "/setup.exe", "setup", true);
        write(d + "/SETUP.LST", "list");
        write(d + "/Kaliver.CAB", "archive");
        installer::Manifest m;
        for (const char *f : {"setup.exe", "SETUP.LST", "Kaliver.CAB"})
            m.set(f, installer::sha256OfFile(d + "/" + f));
        ASSERT_TRUE(m.write(d + "/SHA256SUMS", root()));
    }
    // These are the three boxes shown, in this order, once a setup has been started.
    const QStringList ready = {"Installing ready ?\r\nFIRST finish blue installing screen\r\n"
                               "until blue installing screen is gone\r\n          THEN click OK \r\n",
                               "can not find PUMP shortcut ", "Installing ready ?          \r\n"};
};

// With Cancel queued, the first click shows only the question and starts nothing. The second click
// has no Cancel queued and starts the version. The third click starts the remembered version
// without asking, which makes the start count two.
TEST_F(RunSetup, AChosenVersionIsAskedForStartedAndConfirmed)
{
    installed("monitor8_63");
    brevokinstallform &f = start(path("BrevokSetup"));
    boxes.queueAnswer(platform::Answer::Cancel);
    f.installpumpbutton_Click();
    EXPECT_EQ(boxes.shownTexts(), QStringList{" install monitor8_63"});
    EXPECT_EQ(f.pumpversionlabel->text(), QString("no install found"));
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_TRUE(f.THISpumpSetupEXE.isEmpty());

    boxes.clear();
    f.installpumpbutton_Click();   // asks again
    EXPECT_EQ(boxes.shownTexts(), QStringList{" install monitor8_63"} + ready);
    // A start is recorded as the setup's path, a space, "@", and the setup folder.
    EXPECT_EQ(starter.started, QStringList{path("BrevokSetup/monitor8_63/setup.exe") + " @" + path("BrevokSetup")});
    EXPECT_TRUE(f.installpumpbutton->isEnabled());

    boxes.clear();
    f.installpumpbutton_Click();   // remembered: started without the question
    EXPECT_EQ(boxes.shownTexts(), ready);
    EXPECT_EQ(starter.started.size(), 2);
}

// A version folder put on the medium after its sums were made is not copied: the good version is
// the one to install, at once and without the choice of versions.
TEST_F(RunSetup, AVersionTheSumsDoNotCoverDoesNotBlockTheInstall)
{
    // monitor8_64 is written after the sums. Its header is logged, but its folder is never made.
    // The copy remembers monitor8_63, so the install starts it without showing the choice of
    // versions.
    version("monitor8_63");
    sums();
    version("monitor8_64");
    brevokinstallform &f = copied();
    EXPECT_TRUE(lines(f.filecopybox).contains("copy program monitor8_64"));
    EXPECT_FALSE(QFileInfo::exists(path("BrevokSetup/monitor8_64")));
    f.pauseform->OKbutton->click();
    boxes.clear();
    f.installpumpbutton_Click();
    EXPECT_FALSE(f.kiesmap->isVisible());
    EXPECT_EQ(starter.started, QStringList{path("BrevokSetup/monitor8_63/setup.exe") + " @" + path("BrevokSetup")});
    EXPECT_EQ(boxes.shownTexts(), ready);

    // The next install in the installed view finds only that version and asks for it.
    brevokinstallform &g = start(path("BrevokSetup"));
    boxes.clear();
    boxes.queueAnswer(platform::Answer::Cancel);
    g.installpumpbutton_Click();
    EXPECT_EQ(boxes.shownTexts(), QStringList{" install monitor8_63"});
}

// The choice of versions takes a click or, from the keyboard, Enter on the current one.
TEST_F(RunSetup, TheChoiceOfVersionsTakesEnter)
{
    installed("monitor8_63");
    installed("monitor8_64");
    brevokinstallform &f = start(path("BrevokSetup"));
    boxes.queueAnswer(platform::Answer::Cancel);
    // The action runs once the choice dialog is shown with both items during the click below. Two
    // Down presses land on the second row, whether the list started with no current row or on row
    // 0. Return then picks monitor8_64.
    when([&] { return f.kiesmap->isVisible() && f.kiesmap->Filelisttt->count() == 2; }, [&] {
        QListWidget *list = f.kiesmap->Filelisttt;
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    });
    f.installpumpbutton_Click();
    EXPECT_EQ(boxes.shownTexts(), QStringList{" install monitor8_64"});
}

TEST_F(RunSetup, NoneOneOrSeveralVersions)
{
    // With an empty setup folder the injector button only sets its label and shows no box.
    QDir().mkpath(path("BrevokSetup"));
    brevokinstallform &f = start(path("BrevokSetup"));
    f.installinjectorbutton_Click();
    EXPECT_EQ(f.injectorversionlabel->text(), QString("no install found"));
    EXPECT_TRUE(boxes.shown().isEmpty());

    installed("monitor8_63");
    installed("monitor8_64");
    // Clicking row 0 picks monitor8_63. The dialog is then hidden, and exactly one setup is
    // started.
    when([&] { return f.kiesmap->isVisible() && f.kiesmap->Filelisttt->count() == 2; }, [&] {
        f.kiesmap->Filelisttt->setCurrentRow(0);
        emit f.kiesmap->Filelisttt->itemClicked(f.kiesmap->Filelisttt->item(0));
    });
    f.installpumpbutton_Click();
    EXPECT_FALSE(f.kiesmap->isVisible());
    EXPECT_EQ(boxes.shownTexts().first(), QString(" install monitor8_63"));
    EXPECT_EQ(starter.started.size(), 1);
}

// Each spoiled copy is set as the remembered setup, so the check runs on that path. Every case
// must be refused silently: the label shows no install found, nothing starts, and no box is shown.
TEST_F(RunSetup, ASetupThatDoesNotMatchItsSumsIsNotStarted)
{
    struct Case { const char *name; std::function<void(RunSetup &)> spoil; };
    const Case cases[] = {
        {"setup.exe changed", [](RunSetup &t) { t.write(t.path("BrevokSetup/monitor8_63/setup.exe"), "other", true); }},
        {"archive changed", [](RunSetup &t) { t.write(t.path("BrevokSetup/monitor8_63/Kaliver.CAB"), "other"); }},
        {"sums missing", [](RunSetup &t) { QFile::remove(t.path("BrevokSetup/monitor8_63/SHA256SUMS")); }},
        {"setup.exe gone", [](RunSetup &t) { QFile::remove(t.path("BrevokSetup/monitor8_63/setup.exe")); }},
        {"the version folder a link to a matching copy",
         [](RunSetup &t) {
             // The files still match their sums, but the version folder is now a link, and that
             // alone must refuse the start.
             QDir().rename(t.path("BrevokSetup/monitor8_63"), t.path("elsewhere"));
             QFile::link(t.path("elsewhere"), t.path("BrevokSetup/monitor8_63"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        installed("monitor8_63");
        c.spoil(*this);
        brevokinstallform &f = start(path("BrevokSetup"));
        f.THISpumpSetupEXE = path("BrevokSetup/monitor8_63/setup.exe");
        boxes.clear();
        f.installpumpbutton_Click();
        EXPECT_EQ(f.pumpversionlabel->text(), QString("no install found"));
        EXPECT_TRUE(starter.started.isEmpty());
        EXPECT_TRUE(boxes.shown().isEmpty());
        // This removes the link left by the last case, together with its target, so the next
        // installed() writes a real folder. In the other cases installed() writes over the files
        // that are still there.
        QFile::remove(path("BrevokSetup/monitor8_63"));
        QDir(path("elsewhere")).removeRecursively();
    }
}

// A version this run copied is checked against the sums the medium gave, not against those the
// copy keeps beside it, which their owner can rewrite with the setup; what starts is the very
// file that was checked.
TEST_F(RunSetup, ACopiedSetupIsCheckedAgainstTheMediumsSums)
{
    // After the copy, setup.exe is replaced and the copy's own sums are rewritten to match it. The
    // install still refuses, because it checks against the medium's sums from this run.
    version("monitor8_63");
    sums();
    brevokinstallform &f = copied();
    f.pauseform->OKbutton->click();
    const QString d = path("BrevokSetup/monitor8_63");
    const QByteArray original = read(d + "/setup.exe");
    write(d + "/setup.exe", "another setup", true);
    auto copySums = installer::Manifest::read(d + "/SHA256SUMS");
    ASSERT_TRUE(copySums);
    copySums->set("setup.exe", installer::sha256OfFile(d + "/setup.exe"));
    ASSERT_TRUE(copySums->write(d + "/SHA256SUMS", root()));
    boxes.clear();
    f.installpumpbutton_Click();
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_EQ(f.pumpversionlabel->text(), QString("no install found"));

    // With the original bytes back the start goes ahead, and Ok answers the version question if
    // the click asks it. startedsums shows that the started file has the medium's sum for
    // setup.exe.
    write(d + "/setup.exe", original, true);
    boxes.queueAnswer(platform::Answer::Ok);
    f.installpumpbutton_Click();
    EXPECT_EQ(starter.started, QStringList{d + "/setup.exe @" + path("BrevokSetup")});
    EXPECT_EQ(starter.startedsums, QStringList{installer::sha256OfFile(pkgs() + "/monitor8_63/setup.exe")});
}

} // namespace
