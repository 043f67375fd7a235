#include "fileowner.h"
#include "formfixture.h"
#include "removallog.h"
#include "safeplace.h"
#include "setuprun.h"
#include "unregdriver.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Pf = "Program Files/BrevokKaliver/";
const QString Pf86 = "Program Files (x86)/BrevokKaliver/";

class Uninstall : public InstallerWindow {
public:
    brevokinstallform &installedView()
    {
        write(path("Windows/SysWOW64/hadrel"), "driver", true);
        return start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup")));
    }
    QStringList files(const QString &folder) const
    {
        return QDir(path(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    // The removal program a setup put in place, and a removal log naming it with its sum.
    QByteArray removalLog(const QString &title = "BrevokKaliver")
    {
        if (!QFileInfo::exists(path("Windows/st6unst")))
            write(path("Windows/st6unst"), "#!/bin/sh\n", true);
        installer::RemovalLog l;
        l.title = title;
        l.remover = path("Windows/st6unst");
        l.removerSum = installer::sha256OfFile(l.remover);
        return l.text();
    }
    QString removal(const QString &log) const
    {
        return path("Windows/st6unst") + " -n " + log + " @" + path("Windows/");
    }
    // The box of a failed uninstall: why, and the removal by hand.
    QString byHand(const QString &why, const QString &log) const
    {
        return "error in uninstalling: " + why + "\n\nThe removal can be run by hand, in a terminal:\n\""
               + path("Windows/st6unst") + "\" -n \"" + log + "\"";
    }
    // The same where the removal program is none the window vouches for: a new install, with the
    // pump's button or with the setup (how) that puts the program in place.
    QString reinstall(const QString &why, const QString &how = "\"Install Brevok Pump software\"") const
    {
        return "error in uninstalling: " + why + "\n\nInstall the software again with " + how + " (the installer on "
               "the USB stick copies the setups into " + path("BrevokSetup") + "): its setup puts the removal program "
               "in place and writes a new removal log. Then uninstall it.";
    }
    // The removal program starts for real, and it and the setups run unattended without a session
    // bus, until the guard returned goes.
    auto forReal()
    {
        const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("BREVOK_SETUP_UNATTENDED", "1");
        starter.forreal = true;
        return qScopeGuard([this, savedBus] {
            starter.forreal = false;
            qunsetenv("BREVOK_SETUP_UNATTENDED");
            if (!savedBus.isEmpty())
                qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        });
    }
    const QString ready = "UNinstalling ready ?\r\nFIRST finish blue UNinstalling screen\r\n"
                          "until blue UNinstalling screen is gone\r\n"
                          "   THEN click YES if succeeded, or NO if not succeeded\r\n";
};

TEST_F(Uninstall, TidiesTheRemovalLogsAndStartsTheRemovalWithTheOneToUse)
{
    struct Case {
        const char *name;
        QStringList pf, pf86;          // logs present in each program folder
        QString used;                  // the log handed to the removal program
        QStringList pfAfter, pf86After;
        QString logOnly;               // a file that ST6UNST.LOG names and the other logs do not
    };
    const Case cases[] = {
        {"a numbered log and the LOG", {}, {"ST6UNST.000", "ST6UNST.LOG"}, Pf86 + "ST6UNST.000",
         {}, {"ST6UNST.000", "ST6UNSz.bak"}, {}},
        {"two numbered logs", {}, {"ST6UNST.000", "ST6UNST.001"}, Pf86 + "ST6UNST.001",
         {}, {"ST6UNST.001", "ST6UNSz.bak"}, {}},
        {"only the backup", {}, {"ST6UNSz.bak"}, Pf86 + "ST6UNST.LOG", {}, {"ST6UNST.LOG", "ST6UNSz.bak"}, {}},
        {"logs in both program folders", {"ST6UNST.LOG"}, {"ST6UNST.LOG"}, Pf86 + "ST6UNST.LOG",
         {"ST6UNST.LOG", "ST6UNSz.bak"}, {"ST6UNST.LOG", "ST6UNSz.bak"}, {}},
        {"a log in the 64-bit folder only", {"ST6UNST.002", "ST6UNST.010", "st6unst.log"}, {}, Pf + "ST6UNST.010",
         {"ST6UNST.010", "ST6UNSz.bak"}, {}, {}},
        {"a numbered log that does not name what the LOG names", {}, {"ST6UNST.000", "ST6UNST.LOG"},
         Pf86 + "ST6UNST.000", {}, {"ST6UNST.000", "ST6UNST.LOG"}, Pf86 + "legacy.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        starter.started.clear();
        boxes.clear();
        for (const QString &l : c.pf)
            write(path(Pf + l), removalLog(l));
        for (const QString &l : c.pf86) {
            auto log = installer::RemovalLog::parse(removalLog(l), nullptr);
            if (l == "ST6UNST.LOG" && !c.logOnly.isEmpty())
                log->files << path(c.logOnly);
            write(path(Pf86 + l), log->text());
        }
        write(path(Pf86 + "RM19.dat"), "status");
        brevokinstallform &f = installedView();
        boxes.queueAnswer(platform::Answer::Yes);
        f.uninstallpumpbutton_Click();
        EXPECT_EQ(starter.started, QStringList{removal(path(c.used))});
        EXPECT_EQ(boxes.shownTexts(), QStringList{ready});
        EXPECT_EQ(files(Pf), c.pfAfter);
        EXPECT_EQ(files(Pf86), c.pf86After);
        if (c.pf86After.contains("ST6UNSz.bak") && c.used.startsWith(Pf86)) {
            EXPECT_EQ(read(path(Pf86 + "ST6UNSz.bak")), read(path(c.used)));
        }
        EXPECT_FALSE(f.UninstallFailed);
        EXPECT_TRUE(f.unregdriverbutton->isHidden());
    }
}

TEST_F(Uninstall, NoLogOrAnswerNoOffersTheUnregistrationAndEveryFourthClickAdvises)
{
    brevokinstallform &f = installedView();
    f.uninstallpumpbutton_Click();
    EXPECT_EQ(boxes.shownTexts(), QStringList{" NO uninstall file BrevokKaliver\\ST6UNST.LOG is found, ABORT"});
    EXPECT_TRUE(f.UninstallFailed);
    EXPECT_FALSE(f.unregdriverbutton->isHidden());
    EXPECT_FALSE(f.unreglabel->isHidden());
    EXPECT_TRUE(starter.started.isEmpty());

    const QString advice = "It seems that the hadrel.exe file in the Windows system map can not be deleted.\r\n";
    for (int click = 2; click <= 8; ++click) {
        boxes.clear();
        f.uninstallpumpbutton_Click();
        EXPECT_EQ(boxes.shownTexts().first().startsWith(advice), click == 4 || click == 8) << click;
        if (click == 4) {
            EXPECT_EQ(boxes.shown().first().title, QString("BrevokInstall"));
        }
    }

    // With a log, No marks the uninstall failed as well.
    write(path(Pf86 + "ST6UNST.LOG"), removalLog());
    brevokinstallform &g = installedView();
    boxes.clear();
    boxes.queueAnswer(platform::Answer::No);
    g.uninstallpumpbutton_Click();
    EXPECT_TRUE(g.UninstallFailed);
    EXPECT_FALSE(g.unregdriverbutton->isHidden());
    EXPECT_FALSE(QFileInfo::exists(path(Pf86 + "RM19.dat")));
}

// An uninstall that fails says why in a box, with the command that runs the removal by hand, and
// offers the unregistration and a new install of the pump software beside the uninstall.
TEST_F(Uninstall, ARemovalProgramThatCannotStartIsAnError)
{
    write(path(Pf86 + "ST6UNST.LOG"), removalLog());
    QDir().mkpath(path("BrevokSetup/monitor8_63"));
    brevokinstallform &f = installedView();
    f.show();
    EXPECT_TRUE(f.installpumpframe->isHidden());
    starter.startOk = false;
    f.uninstallpumpbutton_Click();
    EXPECT_EQ(f.errorlabel->text(), QString("error in uninstalling"));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().title, QString("Brevok Installer"));
    EXPECT_EQ(boxes.shownTexts().first(), byHand(path("Windows/st6unst") + " could not be started.", path(Pf86 + "ST6UNST.LOG")));
    EXPECT_TRUE(f.uninstallpumpbutton->isEnabled());
    EXPECT_TRUE(f.UninstallFailed);
    EXPECT_FALSE(f.unregdriverbutton->isHidden());
    // The new install stands beside the uninstall, clear of every other frame.
    ASSERT_FALSE(f.installpumpframe->isHidden());
    ASSERT_FALSE(f.uninstallpumpframe->isHidden());
    const QList<QWidget *> shown = {f.uninstallpumpframe, f.installpumpframe, f.afterinstallframe, f.errorlabel,
                                    f.thisdirlabel, f.desktoplabel, f.envriobutton, f.Image1};
    for (QWidget *a : shown)
        for (QWidget *b : shown)
            if (a != b && a->isVisible() && b->isVisible()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
    for (QWidget *w : shown) {
        EXPECT_TRUE(f.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}

// The injector's frame offers no install while the software is there: its box names the setup.
TEST_F(Uninstall, AFailedInjectorUninstallNamesTheSetupThatPutsTheRemovalProgramInPlace)
{
    const QString log = path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG");
    write(log, removalLog("BrevokJ70monitor"));
    write(path("Windows/st6unst"), "#!/bin/sh\necho another build\n", true);
    write(path("Program Files (x86)/BrevokJ70monitor/J70monitor"), "x", true);
    write(path("BrevokSetup/J70controller8_63/setup.exe"), "x", true);
    QDir().mkpath(path("BrevokSetup/J70controller8_64"));   // without its setup
    brevokinstallform &f = start(path("BrevokSetup"));
    f.uninstallinjbutton_Click();
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_EQ(boxes.shownTexts(),
              QStringList{reinstall(path("Windows/st6unst") + " is not the removal program that a setup put in place: "
                                                              "its sum is not the one that " + log + ", or any other "
                                                              "removal log of the software installed here, keeps for it.",
                                    "its setup, \"" + path("BrevokSetup/J70controller8_63/setup.exe") + "\"")});
}

// The box of a failed injector uninstall, followed as it says (the setup it names, then the
// uninstall), removes the package and leaves nothing of it: the injector's uninstall takes
// ST6UNST.LOG, and the new setup, whose own log goes to the next free name beside it, makes every
// log there name the whole package. Its real setup and the real removal program, run unattended.
class InjectorBoxFollowed : public Uninstall {
public:
    struct Case {
        const char *name;
        std::function<void(InjectorBoxFollowed &)> spoil;
        QString why;   // what the box says
    };
    const QString folder = "Program Files (x86)/BrevokJ70monitor";
    QString log() const { return path(folder + "/ST6UNST.LOG"); }
    QString setup() const { return path("BrevokSetup/J70controller8_63/setup.exe"); }

    void expectNothingLeft(const Case &c)
    {
        const auto restore = forReal();
        write(path("fixtures/setup.exe"), "#!/bin/sh\n", true);
        write(path("fixtures/J70monitor"), "#!/bin/sh\n", true);
        installer::SetupList l;
        l.title = "BrevokJ70monitor";
        l.programFolder = folder;
        l.archive = "J70monitor.CAB";
        QString error;
        ASSERT_TRUE(installer::writePackage(QFileInfo(setup()).path(), path("fixtures/setup.exe"), l,
                                            {{ST6UNST_PROGRAM, "st6unst", "Windows", false},
                                             {path("fixtures/J70monitor"), "J70monitor", folder, false}},
                                            &error))
            << error.toStdString();
        const installer::SetupResult first = installer::SetupRun().run(QFileInfo(setup()).path());
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        c.spoil(*this);

        brevokinstallform &f = start(path("BrevokSetup"));
        f.uninstallinjbutton_Click();
        EXPECT_TRUE(starter.started.isEmpty());
        ASSERT_EQ(boxes.shownTexts(), QStringList{reinstall(c.why, "its setup, \"" + setup() + "\"")});

        const installer::SetupResult again = installer::SetupRun().run(QFileInfo(setup()).path());
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        boxes.clear();
        f.uninstallinjbutton_Click();
        EXPECT_EQ(starter.started.size(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return starter.live == 0; }, 20000));
        EXPECT_FALSE(QFileInfo::exists(path(folder))) << files(folder).join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("Program Files (x86)")));
    }
};

TEST_F(InjectorBoxFollowed, ARefusedRemovalProgramLeavesNothing)
{
    const QString program = path("Windows/st6unst");
    const Case cases[] = {
        {"another program at its name",
         [&](InjectorBoxFollowed &t) { t.write(program, "#!/bin/sh\necho other\n", true); },
         program + " is not the removal program that a setup put in place: its sum is not the one that " + log()
             + ", or any other removal log of the software installed here, keeps for it."},
        {"a log written by an older setup",
         [](InjectorBoxFollowed &t) {
             auto older = installer::RemovalLog::parse(read(t.log()), nullptr);
             older->removerSum.clear();
             t.write(t.log(), older->text());
         },
         "the removal log " + log() + " was written by an older setup and holds no sum for " + program
             + ", so the removal program cannot be checked and is not started."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        starter.started.clear();
        boxes.clear();
        expectNothingLeft(c);
    }
}

TEST_F(InjectorBoxFollowed, AsRootALogOthersMayChangeLeavesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    expectNothingLeft({"the log every user may write",
                       [](InjectorBoxFollowed &t) { ASSERT_EQ(::chmod(QFile::encodeName(t.log()).constData(), 0666), 0); },
                       "this uninstall runs as root, but " + log()
                           + " may be changed by users other than root, so what it names may not be what a setup "
                             "installed."});
}

// A setup over an older version of the pump software, killed at any of its writes or run to its
// end, then "UNinstall pumpsoftware": the window keeps one log and hands it to the removal. The log
// a setup writes names the whole package from its first write, the older version's files too (in
// the program folder, in a folder of the older version's own below it, its own start-menu entry
// and the start-menu folder its setup made), and the older version's log goes only while the log
// kept names what it names. Nothing of either version stays; killed at its own log, the setup
// leaves only that log's temporary name, which its next run clears. The real setup, killed at each
// of its writes in turn, the real driver and the real removal program.
TEST_F(Uninstall, ASetupKilledOverAnOlderVersionIsRemovedWhole)
{
    const auto restore = forReal();
    const QString program = "Program Files (x86)/BrevokKaliver";
    installer::SetupList list;
    list.title = "BrevokKaliver";
    list.programFolder = program;
    list.menuEntry = "BrevokKaliver";
    list.menuProgram = "kaliver";
    list.archive = "Kaliver.CAB";
    write(path("fixtures/older/kaliver"), "#!/bin/sh\necho 8.62\n", true);
    write(path("fixtures/older/legacy.txt"), "only the older version has this");
    write(path("fixtures/older/legacy2.txt"), "and this, in a folder of its own");
    write(path("fixtures/newer/kaliver"), "#!/bin/sh\necho 8.63\n", true);
    installer::SetupList olderList = list;
    olderList.menuEntry = "BrevokKaliver862";
    const QString older = path("BrevokSetup/monitor8_62"), newer = path("BrevokSetup/monitor8_63");
    const QList<installer::PackageFile> common{{HADREL_PROGRAM, "hadrel", "Windows/SysWOW64", true},
                                               {ST6UNST_PROGRAM, "st6unst", "Windows", false}};
    QString error;
    ASSERT_TRUE(installer::writePackage(
                    older, SETUP_PROGRAM, olderList,
                    common + QList<installer::PackageFile>{
                                 {path("fixtures/older/kaliver"), "kaliver", program, false},
                                 {path("fixtures/older/legacy.txt"), "legacy.txt", program, false},
                                 {path("fixtures/older/legacy2.txt"), "legacy2.txt", program + "/help", false}},
                    &error))
        << error.toStdString();
    ASSERT_TRUE(installer::writePackage(newer, SETUP_PROGRAM, list,
                                        common + QList<installer::PackageFile>{
                                                     {path("fixtures/newer/kaliver"), "kaliver", program, false}},
                                        &error))
        << error.toStdString();
    ASSERT_TRUE(QDir().mkpath(path("tmp")));

    bool whole = false;   // the setup ran to its end
    for (int n = 1; !whole && n <= 20; ++n) {
        SCOPED_TRACE(n);
        for (const char *f : {"Windows", "Program Files (x86)", "share", "applications"})
            QDir(path(f)).removeRecursively();
        const installer::SetupResult first = installer::SetupRun().run(older);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        ASSERT_TRUE(QFileInfo::exists(path("applications/BrevokKaliver862")));
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", FSYNC_KILLER);
        env.insert("BREVOK_KILL_AT_FSYNC", QString::number(n));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", path("tmp"));
        setup.setProcessEnvironment(env);
        setup.start(newer + "/setup.exe", QStringList());
        ASSERT_TRUE(setup.waitForFinished(60000));
        whole = setup.exitStatus() == QProcess::NormalExit;
        EXPECT_TRUE(!whole || setup.exitCode() == 0) << setup.readAllStandardError().constData();
        EXPECT_EQ(QFileInfo::exists(path(program + "/ST6UNST.000")), n > 1);

        starter.started.clear();
        boxes.clear();
        brevokinstallform &f = start(path("BrevokSetup"));
        boxes.queueAnswer(platform::Answer::Yes);
        f.uninstallpumpbutton_Click();
        EXPECT_EQ(starter.started.size(), 1) << boxes.shownTexts().join("\n").toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return starter.live == 0; }, 30000));
        const QStringList left = QDir(path(program)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (n == 1) {
            ASSERT_EQ(left.size(), 1);
            EXPECT_TRUE(left.first().startsWith(".ST6UNST.000.new-")) << left.first().toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(path("Program Files (x86)"))) << left.join(", ").toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64")));
        EXPECT_FALSE(QFileInfo::exists(serviceFile()));
        // Both versions' start-menu entries, and the start-menu folder the older one's setup made.
        EXPECT_FALSE(QFileInfo::exists(path("applications"))) << QDir(path("applications")).entryList().join(", ").toStdString();
    }
    EXPECT_TRUE(whole);
}

TEST_F(Uninstall, TheInjectorSoftwareTakesTheLogOfTheLastProgramFolder)
{
    write(path("Program Files (x86)/BrevokJ70monitor/J70monitor"), "x", true);
    brevokinstallform &f = start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup")));
    f.uninstallinjbutton_Click();
    EXPECT_EQ(boxes.shownTexts(), QStringList{" NO uninstall file BrevokJ70monitor\\ST6UNST.LOG is found, ABORT"});
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_FALSE(f.UninstallFailed);

    write(path("Program Files/BrevokJ70monitor/ST6UNST.LOG"), removalLog("a"));
    write(path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG"), removalLog("b"));
    boxes.clear();
    f.uninstallinjbutton_Click();
    EXPECT_EQ(starter.started, QStringList{removal(path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG"))});
    EXPECT_EQ(boxes.shownTexts(), QStringList{"UNinstalling ready ?\r\nFIRST finish blue UNinstalling screen\r\n"
                                              "until blue UNinstalling screen is gone\r\n          THEN click OK\r\n"});
}

// The desktop shortcut the install made goes once the removal has taken its start-menu entry,
// and only then; a shortcut that is not the installer's copy stays.
TEST_F(Uninstall, TheDesktopShortcutGoesWithTheProgram)
{
    const QString entry = "applications/BrevokKaliver/BrevokKaliver.desktop";
    const QString desktop = "Desktop/Brevok_Pump.desktop";
    struct Case {
        const char *name;
        bool removed;          // the removal takes the start-menu entry
        QByteArray onDesktop;  // what the desktop file holds before
        platform::Answer answer;
        bool gone;
    };
    const Case cases[] = {
        {"removed, Yes", true, "entry", platform::Answer::Yes, true},
        {"removed, No", true, "entry", platform::Answer::No, false},
        {"the entry still there", false, "entry", platform::Answer::Yes, false},
        {"the user's own file", true, "mine", platform::Answer::Yes, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        boxes.clear();
        write(path(Pf86 + "ST6UNST.LOG"), removalLog());
        write(path(entry), "entry");
        write(path(desktop), c.onDesktop);
        starter.whenstarted = [this, &c] {
            if (c.removed)
                QDir(path("applications/BrevokKaliver")).removeRecursively();
        };
        brevokinstallform &f = installedView();
        boxes.queueAnswer(c.answer);
        f.uninstallpumpbutton_Click();
        EXPECT_EQ(QFileInfo::exists(path(desktop)), !c.gone);
    }

    // The injector's shortcut in the same way, after its OK.
    QDir(root()).removeRecursively();
    write(path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG"), removalLog());
    write(path("applications/BrevokJ70monitor/BrevokJ70monitor.desktop"), "j70");
    write(path("Desktop/Brevok_Injector.desktop"), "j70");
    starter.whenstarted = [this] { QDir(path("applications/BrevokJ70monitor")).removeRecursively(); };
    brevokinstallform &f = start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup")));
    f.uninstallinjbutton_Click();
    EXPECT_FALSE(QFileInfo::exists(path("Desktop/Brevok_Injector.desktop")));
    starter.whenstarted = nullptr;
}

// The user may answer the installer's question before the removal has ended (its own boxes
// still open) or after it: either way the shortcut goes once both are done, and only once the
// removal has taken the start-menu entry.
TEST_F(Uninstall, TheDesktopShortcutGoesWhetherTheAnswerOrTheRemovalsEndComesFirst)
{
    struct Case {
        const char *name;
        QString program, entry, desktop;
        bool endsFirst;
    };
    const QString pump = Pf86 + "ST6UNST.LOG", j70 = "Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG";
    const QString pumpEntry = "applications/BrevokKaliver", j70Entry = "applications/BrevokJ70monitor";
    const Case cases[] = {
        {"pump, the removal ends first", pump, pumpEntry, "Desktop/Brevok_Pump.desktop", true},
        {"pump, the answer comes first", pump, pumpEntry, "Desktop/Brevok_Pump.desktop", false},
        {"injector, the removal ends first", j70, j70Entry, "Desktop/Brevok_Injector.desktop", true},
        {"injector, the answer comes first", j70, j70Entry, "Desktop/Brevok_Injector.desktop", false},
    };
    boxes.setHoldOpen(true);
    const auto closed = qScopeGuard([this] { boxes.setHoldOpen(false); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        boxes.clear();
        starter.running.clear();
        const bool injector = c.program == j70;
        write(path(c.program), removalLog());
        const QString entry = c.entry + "/" + QFileInfo(c.entry).fileName() + ".desktop";
        write(path(entry), "entry");
        write(path(c.desktop), "entry");
        if (injector)
            write(path("Program Files (x86)/BrevokJ70monitor/J70monitor"), "x", true);
        brevokinstallform &f = injector ? start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup"))) : installedView();
        const auto removalEnds = [this, &c] {
            QDir(path(c.entry)).removeRecursively();
            starter.endall();
        };
        when([this] { return boxes.openBoxes() > 0; },
             [&] {
                 if (c.endsFirst)
                     removalEnds();
                 boxes.closeBox(injector ? platform::Answer::Ok : platform::Answer::Yes);
             });
        if (injector)
            f.uninstallinjbutton_Click();
        else
            f.uninstallpumpbutton_Click();
        ASSERT_EQ(starter.started.size(), 1);
        if (!c.endsFirst) {
            EXPECT_TRUE(QFileInfo::exists(path(c.desktop)));   // its start-menu entry is still there
            removalEnds();
        }
        EXPECT_FALSE(QFileInfo::exists(path(c.desktop)));
        starter.started.clear();
    }
}

// The real starter tells when a program it started has ended.
TEST_F(Uninstall, TheStarterTellsWhenAStartedProgramEnds)
{
    installer::Starter real;
    bool ended = false;
    const QString program = QStandardPaths::findExecutable("true");
    const installer::OpenedProgram opened = installer::OpenedProgram::open(QFileInfo(program).path(), program, QString(), nullptr);
    ASSERT_TRUE(opened.isOpen());
    ASSERT_TRUE(real.startOpenedWatched(opened, {}, root(), [&] { ended = true; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_FALSE(real.startOpenedWatched(opened, {}, path("missing"), [] {}));
}

// The removal program starts only as the setup that wrote the log put it in place: the file that
// matches the sum the log keeps for it, opened in the Windows folder the walk from the root
// folder reached; anything else starts nothing and is an error, whose box gives no command to run
// it by hand, but a new install, whose setup puts the removal program in place.
TEST_F(Uninstall, TheRemovalProgramStartsOnlyAsItsSetupPutItInPlace)
{
    const QString program = "Windows/st6unst";
    struct Case {
        const char *name;
        std::function<void(Uninstall &)> spoil;
        QString why;   // what the box says
    };
    const Case cases[] = {
        {"as installed", nullptr, {}},
        {"another program at its name", [&](Uninstall &t) { t.write(t.path(program), "#!/bin/sh\necho other\n", true); },
         {path(program) + " is not the removal program that a setup put in place: its sum is not the one that "
          + path(Pf86 + "ST6UNST.LOG") + ", or any other removal log of the software installed here, keeps for it."}},
        {"a link to a matching copy",
         [&](Uninstall &t) {
             QFile::rename(t.path(program), t.path("copy"));
             QFile::link(t.path("copy"), t.path(program));
         },
         {path(program) + " is a symbolic link."}},
        {"the Windows folder a link to a matching copy",
         [&](Uninstall &t) {
             QDir().rename(t.path("Windows"), t.path("elsewhere"));
             QFile::link(t.path("elsewhere"), t.path("Windows"));
         },
         {path("Windows") + " is a symbolic link."}},
        {"a log without its sum",
         [&](Uninstall &t) {
             auto log = installer::RemovalLog::parse(read(t.path(Pf86 + "ST6UNST.LOG")), nullptr);
             log->removerSum.clear();
             t.write(t.path(Pf86 + "ST6UNST.LOG"), log->text());
         },
         {"the removal log " + path(Pf86 + "ST6UNST.LOG") + " was written by an older setup and holds no sum for "
          + path(program) + ", so the removal program cannot be checked and is not started."}},
        {"a log naming another removal program",
         [&](Uninstall &t) {
             auto log = installer::RemovalLog::parse(read(t.path(Pf86 + "ST6UNST.LOG")), nullptr);
             log->remover = t.path("copy");
             t.write(t.path("copy"), read(t.path(program)), true);
             t.write(t.path(Pf86 + "ST6UNST.LOG"), log->text());
         },
         {"the removal log " + path(Pf86 + "ST6UNST.LOG") + " names another removal program, " + path("copy") + ", and "
          + path(program) + " is not one that a setup of the software installed here put in place."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        starter.started.clear();
        starter.startedsums.clear();
        boxes.clear();
        write(path(Pf86 + "ST6UNST.LOG"), removalLog());
        const QString sum = installer::sha256OfFile(path(program));
        if (c.spoil)
            c.spoil(*this);
        brevokinstallform &f = installedView();
        boxes.queueAnswer(platform::Answer::Yes);
        f.uninstallpumpbutton_Click();
        if (!c.spoil) {
            EXPECT_EQ(starter.started, QStringList{removal(path(Pf86 + "ST6UNST.LOG"))});
            EXPECT_EQ(starter.startedsums, QStringList{sum});
        } else {
            EXPECT_TRUE(starter.started.isEmpty()) << starter.started.join("\n").toStdString();
            EXPECT_EQ(f.errorlabel->text(), QString("error in uninstalling"));
            EXPECT_EQ(boxes.shownTexts(), QStringList{reinstall(c.why)});
            EXPECT_TRUE(f.UninstallFailed);
        }
    }
}

// Every package installs the removal program under one name, each its own build. Whichever stands
// there, every package is removed from the window: a setup that puts its build in place makes the
// other packages' logs name it, and the window accepts a build whose sum another package's log
// keeps. Where no log keeps it, the box says why and asks for a new install, after which it is removed.
TEST_F(Uninstall, EveryPackageIsRemovedFromTheWindowWhicheverBuildOfTheRemovalProgramStandsThere)
{
    const QString pumpFolder = "Program Files (x86)/BrevokKaliver", j70Folder = "Program Files (x86)/BrevokJ70monitor";
    const QString pumpLog = path(pumpFolder + "/ST6UNST.LOG"), j70Log = path(j70Folder + "/ST6UNST.LOG");
    struct Case {
        const char *name;
        bool pumpFirst;
        bool olderPumpLog;   // the pump's log names its own build, as an older setup of the other left it
        bool pumpAgain;      // the window cannot remove the pump software until it is installed again
    };
    const Case cases[] = {
        {"the pump software first", true, false, false},
        {"the injector software first", false, false, false},
        {"an older log, the pump software first", true, true, false},
        {"an older log, the injector software first", false, true, true},
    };
    // The programs the removal starts run unattended, on no session bus.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("BREVOK_SETUP_UNATTENDED", "1");
    const auto restore = qScopeGuard([&] {
        qunsetenv("BREVOK_SETUP_UNATTENDED");
        if (!savedBus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    });
    starter.forreal = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        starter.started.clear();
        boxes.clear();
        // Two builds of the removal program: the same program with other bytes at its end.
        write(path("fixtures/st6unst-a"), read(ST6UNST_PROGRAM), true);
        write(path("fixtures/st6unst-b"), read(ST6UNST_PROGRAM) + QByteArray("another build"), true);
        write(path("fixtures/setup.exe"), "#!/bin/sh\n", true);
        write(path("fixtures/kaliver"), "#!/bin/sh\n", true);
        const QString a = installer::sha256OfFile(path("fixtures/st6unst-a"));
        const QString b = installer::sha256OfFile(path("fixtures/st6unst-b"));
        const auto pack = [&](const QString &version, const QString &title, const QString &folder,
                              const QList<installer::PackageFile> &files) {
            installer::SetupList l;
            l.title = title;
            l.programFolder = folder;
            l.archive = title + ".CAB";
            QString error;
            EXPECT_TRUE(installer::writePackage(path("BrevokSetup/" + version), path("fixtures/setup.exe"), l, files, &error))
                << error.toStdString();
            const installer::SetupResult r = installer::SetupRun().run(path("BrevokSetup/" + version));
            EXPECT_TRUE(r.ok) << r.error.toStdString();
        };
        pack("monitor8_63", "BrevokKaliver", pumpFolder,
             {{fakeServer("hadrel", 0, 0), "hadrel", "Windows/SysWOW64", true},
              {path("fixtures/st6unst-a"), "st6unst", "Windows", false},
              {path("fixtures/kaliver"), "kaliver", pumpFolder, false}});
        pack("J70controller8_63", "BrevokJ70monitor", j70Folder,
             {{path("fixtures/st6unst-b"), "st6unst", "Windows", false},
              {path("fixtures/kaliver"), "J70monitor", j70Folder, false}});
        ASSERT_EQ(installer::sha256OfFile(path("Windows/st6unst")), b);
        // The second setup made the first package's log name its build.
        ASSERT_EQ(installer::RemovalLog::parse(read(pumpLog), nullptr)->removerSum, b);
        if (c.olderPumpLog)
            write(pumpLog, installer::RemovalLog::withRemoverSum(read(pumpLog), path("Windows/st6unst"), a));

        brevokinstallform &f = start(path("BrevokSetup"));
        const auto removePump = [&] {
            boxes.queueAnswer(platform::Answer::Yes);
            f.uninstallpumpbutton_Click();
            if (c.pumpAgain)
                return;
            EXPECT_TRUE(QTest::qWaitFor([&] { return starter.live == 0; }, 20000));
            EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
            EXPECT_FALSE(QFileInfo::exists(path(pumpFolder)));
        };
        const auto removeInjector = [&] {
            f.uninstallinjbutton_Click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return starter.live == 0; }, 20000));
            EXPECT_FALSE(QFileInfo::exists(path(j70Folder)));
        };
        if (c.pumpFirst) {
            removePump();
            removeInjector();
        } else {
            removeInjector();
            removePump();
        }
        EXPECT_EQ(starter.started.size(), c.pumpAgain ? 1 : 2) << starter.started.join("\n").toStdString();
        for (const QString &sum : std::as_const(starter.startedsums)) {
            EXPECT_EQ(sum, b);
        }
        if (!c.pumpAgain) {
            EXPECT_FALSE(f.UninstallFailed);
            continue;
        }
        // The box says why and, as this removal program is none the window vouches for, gives
        // no command to run it by hand but a new install, which is offered beside the uninstall.
        // Followed, it puts the package's own build in place, and the uninstall then removes it.
        EXPECT_TRUE(f.UninstallFailed);
        EXPECT_EQ(f.errorlabel->text(), QString("error in uninstalling"));
        EXPECT_FALSE(f.installpumpframe->isHidden());
        ASSERT_FALSE(boxes.shown().isEmpty());
        const QString said = boxes.shownTexts().last();
        EXPECT_TRUE(said.startsWith("error in uninstalling: " + path("Windows/st6unst") + " is not the removal program"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(reinstall(QString()).mid(QString("error in uninstalling: ").size())))
            << said.toStdString();
        EXPECT_FALSE(said.contains(" -n ")) << said.toStdString();
        const installer::SetupResult again = installer::SetupRun().run(path("BrevokSetup/monitor8_63"));
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_EQ(installer::sha256OfFile(path("Windows/st6unst")), a);
        starter.started.clear();
        boxes.queueAnswer(platform::Answer::Yes);
        f.uninstallpumpbutton_Click();
        EXPECT_EQ(starter.started.size(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return starter.live == 0; }, 20000));
        EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
        EXPECT_FALSE(QFileInfo::exists(path(pumpFolder)));
    }
    starter.forreal = false;
}

// The Windows folder exchanged for a link to a folder with another removal program just after
// the walk reached it: the program that runs is the installed one, opened in the real folder.
TEST_F(Uninstall, ARacedStartRunsOnlyTheInstalledRemovalProgram)
{
    const QString ran = path("ran");
    write(path("outside/st6unst"), "#!/bin/sh\necho outside >>'" + ran.toUtf8() + "'\n", true);
    write(path("Windows/st6unst"), "#!/bin/sh\necho installed >>'" + ran.toUtf8() + "'\n", true);
    write(path(Pf86 + "ST6UNST.LOG"), removalLog());
    bool swapped = false;
    installer::setOpenedHook([&](const QString &reached) {
        if (!swapped && reached == path("Windows"))
            swapped = QDir().rename(path("Windows"), path("moved")) && QFile::link(path("outside"), path("Windows"));
    });
    const auto unhook = qScopeGuard([] { installer::setOpenedHook(nullptr); });
    starter.forreal = true;
    brevokinstallform &f = installedView();
    boxes.queueAnswer(platform::Answer::Yes);
    f.uninstallpumpbutton_Click();
    EXPECT_TRUE(swapped);
    ASSERT_EQ(starter.started.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ran); }, 10000));
    EXPECT_EQ(read(ran), QByteArray("installed\n"));
}

// Run as root, the removal program starts only from a Windows folder that no other user may
// change (such a user could put a program of theirs there for root to run), and only with a
// removal log no other user may change; nor is such a log copied, which would make it root's: not
// the log, nor the installer's copy it would be brought back from. The box then says why and asks
// for a new install, whose setup writes a new log.
TEST_F(Uninstall, AsRootWhatOthersMayChangeStartsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    const auto everyone = [](const QByteArray &f) { return ::chmod(f.constData(), 0777) == 0; };
    const auto another = [](const QByteArray &f) { return ::chown(f.constData(), 65534, 65534) == 0; };
    const QString log = Pf86 + "ST6UNST.LOG", copy = Pf86 + "ST6UNSz.bak";
    struct Case {
        const char *name;
        QString written, spoilt;   // the log or its copy written, and what is spoilt
        std::function<bool(const QByteArray &)> spoil;
        bool refusedLog;
    };
    const Case cases[] = {
        {"a Windows folder every user may write", log, "Windows", everyone, false},
        {"another user's Windows folder", log, "Windows", another, false},
        {"the log every user may write", log, log, everyone, true},
        {"only the installer's copy, another user's", copy, copy, another, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        starter.started.clear();
        boxes.clear();
        write(path(c.written), removalLog());
        brevokinstallform &f = installedView();
        ASSERT_TRUE(c.spoil(QFile::encodeName(path(c.spoilt))));
        boxes.queueAnswer(platform::Answer::Yes);
        f.uninstallpumpbutton_Click();
        EXPECT_TRUE(starter.started.isEmpty()) << starter.started.join("\n").toStdString();
        EXPECT_EQ(f.errorlabel->text(), QString("error in uninstalling"));
        EXPECT_TRUE(f.UninstallFailed);
        if (c.refusedLog) {
            EXPECT_EQ(boxes.shownTexts(), QStringList{reinstall("this uninstall runs as root, but " + path(c.spoilt)
                                                                + " may be changed by users other than root, so what "
                                                                  "it names may not be what a setup installed.")});
            EXPECT_EQ(files(Pf86), QStringList{QFileInfo(c.written).fileName()});
        }
    }
}

class Unregistration : public Uninstall {
public:
    // Presses a key in the console each time it waits for one.
    void pressKeys(brevokinstallform &f)
    {
        auto *t = new QTimer(&f);   // goes with the window
        QObject::connect(t, &QTimer::timeout, t, [&f] {
            if (f.console->waiting()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
                QApplication::sendEvent(f.console, &key);
            }
        });
        t->start(2);
    }
};

TEST_F(Unregistration, RunsTheDriverInItsFolderInTheConsoleAndDeletesItOnYes)
{
    struct Case {
        const char *name;
        QStringList drivers;                     // folders below Windows holding the driver
        QList<platform::Answer> answers;
        QString ranIn;                           // folder the driver ran in, empty: not found
        int runs;
        QStringList left;
    };
    const Case cases[] = {
        {"in SysWOW64, Yes", {"SysWOW64", "System32"}, {platform::Answer::Yes}, "SysWOW64", 1, {}},
        {"in System32, Yes", {"System32"}, {platform::Answer::Yes}, "System32", 1, {}},
        {"No runs it again, Cancel deletes nothing", {"SysWOW64"}, {platform::Answer::No, platform::Answer::Cancel},
         "SysWOW64", 2, {"SysWOW64"}},
        {"not found", {}, {}, QString(), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root()).removeRecursively();
        QDir().mkpath(path("BrevokSetup"));
        starter.ran.clear();
        boxes.clear();
        starter.runner = [](const QString &, const QStringList &) {
            platform::ProcessResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            r.output = "removed the service file\n";
            return r;
        };
        for (const QString &d : c.drivers)
            write(path("Windows/" + d + "/hadrel"), "driver", true);
        brevokinstallform &f = start(path("BrevokSetup"));
        f.UninstallFailed = true;
        f.Form_Load();
        pressKeys(f);
        for (platform::Answer a : c.answers)
            boxes.queueAnswer(a);
        f.unregdriverbutton_Click();
        const QString folder = path("Windows/" + c.ranIn);
        EXPECT_EQ(starter.ran.size(), c.runs);
        if (c.runs) {
            EXPECT_EQ(starter.ran.first(), folder + "/hadrel /unregserver @" + folder);
            EXPECT_EQ(lines(f.console->Text1),
                      QStringList({"manual removing driver", "Press any key to continue . . .",
                                   folder + "> " + folder + "/hadrel /unregserver", "removed the service file",
                                   "exit status 0", ".", ".", ".", ".", "------should have given NO errors -------",
                                   ".", "Press any key to continue . . ."}));
            EXPECT_EQ(boxes.shownTexts(), QStringList(c.answers.size(), "unreg succeeded ?"));
            EXPECT_EQ(boxes.shown().first().buttons, platform::Buttons::YesNoCancel);
        } else {
            EXPECT_EQ(boxes.shownTexts(), QStringList{"hadrel.exe  not found !,   abort "});
        }
        QStringList left;
        for (const char *d : {"SysWOW64", "System32"})
            if (QFileInfo::exists(path(QString("Windows/") + d + "/hadrel")))
                left << d;
        EXPECT_EQ(left, c.left);
        EXPECT_FALSE(f.console->isVisible());
        EXPECT_TRUE(f.unregdriverbutton->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(path("BrevokLN2pump/unregdriver.bat")));
    }
}

TEST_F(Unregistration, ClosingTheConsoleAtItsFirstPauseRunsNothing)
{
    write(path("Windows/SysWOW64/hadrel"), "driver", true);
    brevokinstallform &f = start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup")));
    when([&] { return f.console->waiting(); }, [&] { f.console->close(); });
    boxes.queueAnswer(platform::Answer::Cancel);
    f.unregdriverbutton_Click();
    EXPECT_TRUE(starter.ran.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
}

} // namespace
