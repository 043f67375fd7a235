// Start-up and shutdown of the monitor with the fake driver in virtual time.
#include "mainwindowfixture.h"

#include "calibrateformbase.h"
#include "commporttestform.h"
#include "graphicsform2base.h"
#include "standinlog.h"
#include "secrethash.h"
#include "userpassword.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <sys/stat.h>

namespace mwtest {
namespace {

using mainwindow::frmPump;

// The password file failed: guarded, and nothing opens the user functions.
void expectdamaged()
{
    // Both checks are needed: a damaged file still leaves a password set, so the user functions
    // stay guarded, and it also raises the damaged flag in shared state.
    EXPECT_TRUE(core::userpasswordset());
    EXPECT_TRUE(core::shared().password.userpassworddamaged);
    // Neither the empty entry nor "ab12", the text the damaged cases plant, is accepted; the
    // streamed entry names the one that passed in the failure message.
    for (const QString &entry : {QString(), QStringLiteral("ab12")})
        EXPECT_FALSE(core::checkuserpassword(entry)) << entry.toStdString();
}

// Fixture for the start-up tests: it adds a filtered neighbour-call list and a port box reader to
// MainWindowTest, whose load() runs the start-up under test.
class Startup : public MainWindowTest {
public:
    // The fake pump starts with the fixture, before any case's setup, so a setup may still change
    // its data before load() runs.
    Startup() { pump.start(); }
    // The neighbours the start-up itself reached, in order: the scheduler's ticks, which run in
    // the start-up's waits once the link stands, left out. A factory tick that comes before the
    // parameter fetch has loaded the factory window (the fetch takes longer than its first
    // 0.75 s on a loaded machine) loads it first, and the fetch then runs its load handler once
    // more, as the window's first reference does; that first load is the tick's.
    static QStringList startupcalls()
    {
        // Worked example: [facsetform.Form_Load, facsetform.Timer6_Timer,
        // PIDform.Option1sec_Click, facsetform.Form_Load] has two loads with the tick right after
        // the first, so the first load is dropped, and the tick removals below then leave
        // [PIDform.Option1sec_Click, facsetform.Form_Load].
        QStringList calls = mainwindow::standincalls();
        const QString factoryload = QStringLiteral("facsetform.Form_Load");
        const qsizetype first = calls.indexOf(factoryload);
        // value() gives an empty string past the end, so a load that is the last call never
        // matches; with one load or none, nothing is dropped.
        if (calls.count(factoryload) == 2 && calls.value(first + 1) == QLatin1String("facsetform.Timer6_Timer"))
            calls.removeAt(first);
        // Ticks are removed wherever they fall, because how many of them run depends on how long
        // the start-up's waits last.
        calls.removeAll(QStringLiteral("GraphicsForm2.Mainloop"));
        calls.removeAll(QStringLiteral("GraphicsForm2.Timer4_Timer"));
        calls.removeAll(QStringLiteral("facsetform.Timer6_Timer"));
        calls.removeAll(QStringLiteral("PIDform.Mainloop"));
        return calls;
    }
    // The port box's item texts in list order, so a whole list can be compared at once.
    QStringList comentries(const frmPump *w) const
    {
        QStringList entries;
        for (int i = 0; i < w->comportbox->count(); ++i)
            entries << w->comportbox->itemText(i);
        return entries;
    }
};

// A full start-up against an answering pump: every link flag ends in its ready state and no box is
// shown.
TEST_F(Startup, WithAPumpFetchesAndEndsReady)
{
    frmPump *w = load();
    ASSERT_TRUE(w);
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.startupdone);
    EXPECT_FALSE(s.link.startingup);
    EXPECT_TRUE(s.link.pumpinitialised);
    EXPECT_TRUE(s.refresh.refreshenabled);
    EXPECT_FALSE(s.link.nopump);
    EXPECT_FALSE(s.link.linknotready);
    EXPECT_FALSE(s.link.blockpumpcommands);
    EXPECT_EQ(s.tools.keepcalibrateform, 1);
    // An empty list means no message box opened at any point of the start-up.
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Servicebutton->isVisible());
    // The busy frame is hidden once the start-up ends, and the port test window is not left open.
    EXPECT_FALSE(w->busyframe->isVisible());
    EXPECT_FALSE(core::shared().forms.isVisible(QStringLiteral("commporttestform")));
    // 1400 / 15 is integer division, so the expected y is 93.
    EXPECT_EQ(w->pos(), QPoint(20, 1400 / 15));   // below the driver's status window
    EXPECT_EQ(w->PumpInfoBox->toPlainText(), lf(FakePump::info()));
    // The label text must keep its four inner spaces exactly.
    EXPECT_EQ(w->comportlabelbox->text(), QStringLiteral("com. port    not found"));

    QStringList entries;
    // Each port from 1 to 16 shows with one leading space, giving " 1" to " 16".
    for (int port = 1; port <= 16; ++port)
        entries << QStringLiteral(" %1").arg(port);
    EXPECT_EQ(comentries(w), entries);
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));

    // The neighbours in the order the start-up reaches them.
    // The data viewer is loaded twice; the first load may come from a recording tick that
    // touches it while the start-up waits for the pump.
    QStringList calls = startupcalls();
    // removeAll both checks the count of viewer loads and takes them out, so the next line
    // compares only the remaining calls, in order.
    EXPECT_EQ(calls.removeAll(QStringLiteral("GraphicsForm2.Form_Load")), 2);
    EXPECT_EQ(calls, (QStringList{"PIDform.Option1sec_Click", "facsetform.Form_Load"}));
    EXPECT_EQ(s.scheduler.maintickinterval, 1.0f);
    auto *viewer = core::shared().forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    // With a pump, the viewer's file check is ticked but hidden, and so is its other check box;
    // the no-pump test expects both shown.
    EXPECT_TRUE(viewer->filesM00R00lCheck->isChecked());
    EXPECT_TRUE(viewer->filesM00R00lCheck->isHidden());
    EXPECT_TRUE(viewer->isM26check->isHidden());
    // The driver's polling on once, the link's port read.
    EXPECT_EQ(driver.calls.count(QStringLiteral("SetPollsAan 1")), 1);
}

// The log is compared whole, so every line ending, the space after "getting parameters" and the
// indent of "all OK...." must match; the version appears twice, with and without its decimals, on
// either side of the OK line.
TEST_F(Startup, LogShowsEachValueAsItCame)
{
    load();
    EXPECT_EQ(logtext(), lf("driver loaded, on COM:  1,   init.......\r\n" + FakePump::info()
                             + "getting parameters \r\n"
                               "version = 863.12\r\n"
                               "Dewarheigth = 50\r\n"
                               "Workmode = 2\r\n"
                               "Pumpmodel = C\r\n"
                               "-----OK-------\r\n"
                               "version = 863\r\n"
                               "Feedingheight = 35\r\n"
                               "Presscalibrattion = 50\r\n"
                               "Argonpump = 0\r\n"
                               "Heightcm = H=35 cm.\r\n"
                               "     all OK...."));
}

// One row of the start-up table: name becomes the test's name, setup runs on the fixture before
// load(), and check runs after it with the loaded window.
struct StartCase {
    const char *name;
    std::function<void(Startup &)> setup;
    std::function<void(Startup &, frmPump *)> check;
};

// One start-up of the table, with its own fixture.
struct StartHarness : Startup {
    // An empty TestBody makes the fixture a concrete class, so each parameterised case can build
    // its own Startup and call its helpers directly.
    void TestBody() override {}
};

class StartTable : public ::testing::TestWithParam<StartCase> {};

// Order matters: setup must plant its files and driver state before load() reads them, and a
// failed load stops the case before check.
TEST_P(StartTable, Case)
{
    StartHarness t;
    GetParam().setup(t);
    frmPump *w = t.load();
    ASSERT_TRUE(w);
    EXPECT_TRUE(core::shared().link.startupdone);
    GetParam().check(t, w);
}

bool isdir(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The rows run as separate tests, and each builds its own harness.
const StartCase StartCasesTable[] = {
    {"FirstStartMakesTheFolders", [](Startup &) {},
     [](Startup &t, frmPump *w) {
         // A default start makes the data folders on first run; the avrdude path keeps its
         // trailing slash.
         EXPECT_TRUE(isdir(t.datafile("PumpDataFiles")));
         EXPECT_TRUE(isdir(t.datafile("avrdude")));
         EXPECT_EQ(core::shared().paths.avrdudedir, t.datafile("avrdude/"));
         EXPECT_EQ(w->comportbox->currentIndex(), 0);
         // With no settings scripts, both setting buttons stay hidden.
         EXPECT_TRUE(w->settingbutton[1]->isHidden());
         EXPECT_TRUE(w->settingbutton[2]->isHidden());
         EXPECT_TRUE(t.dialogs.shownTexts().isEmpty());
     }},
    {"StartedFromTheMakersMonitorFolder",
     [](Startup &t) {
         // The start folder moves to a ximbrel/monitor/build path with a copy of the specs file
         // beside it; from there no data folders are made, yet the avrdude path is still set.
         const QString dir = t.root.filePath(QStringLiteral("ximbrel/monitor/build"));
         QDir().mkpath(dir);
         QFile::copy(QDir(t.programdir()).filePath("KV_systemspecs.sys"), QDir(dir).filePath("KV_systemspecs.sys"));
         core::shared().paths.startdir = dir;
     },
     [](Startup &t, frmPump *) {
         EXPECT_FALSE(isdir(t.datafile("PumpDataFiles")));
         EXPECT_FALSE(isdir(t.datafile("avrdude")));
         EXPECT_EQ(core::shared().paths.avrdudedir, t.datafile("avrdude/"));
     }},
    {"PortFileFourSelectsFiveWithoutAPortChange",
     [](Startup &t) {
         // The port file is the bytes 04 00 followed by ten zero bytes; the box then shows " 5"
         // without any SETCommPort call and with no deferred action left.
         t.writedata("Breport.sys", QByteArray::fromHex("0400") + QByteArray(10, '\0'));
         t.driver.rs232[5] = 5;
     },
     [](Startup &t, frmPump *w) {
         EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 5"));
         for (const QString &call : t.driver.calls)
             EXPECT_FALSE(call.startsWith(QStringLiteral("SETCommPort"))) << call.toStdString();
         EXPECT_EQ(core::shared().link.deferredaction, 0);
     }},
    {"PortFileTwentyFailsItsStepOnly",
     [](Startup &t) { t.writedata("Breport.sys", QByteArray::fromHex("1400") + QByteArray(10, '\0')); },
     [](Startup &t, frmPump *w) {
         // With leading bytes 14 00, one "error in formload" box titled Kaliver is shown, yet the
         // port click block is released, the pump is still initialised and the box stays on " 1",
         // so only the port step fails.
         EXPECT_EQ(t.dialogs.shownTexts(), QStringList{QStringLiteral("error in formload")});
         EXPECT_EQ(t.dialogs.shown().front().title, QStringLiteral("Kaliver"));
         EXPECT_FALSE(core::shared().frmPump.BlokComportClick);
         EXPECT_TRUE(core::shared().link.pumpinitialised);
         EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));
     }},
    {"OneSettingsScriptShowsNoButton", [](Startup &t) { t.writedata("settings1.sys", "wm 1 55;\r\n"); },
     [](Startup &, frmPump *w) {
         // A single script is not enough, so both buttons stay hidden.
         EXPECT_TRUE(w->settingbutton[1]->isHidden());
         EXPECT_TRUE(w->settingbutton[2]->isHidden());
     }},
    {"BothSettingsScriptsShowTheButtons",
     [](Startup &t) {
         t.writedata("settings1.sys", "wm 1 55;\r\n");
         t.writedata("settings2.sys", "wm 1 56;\r\n");
     },
     [](Startup &, frmPump *w) {
         // With both scripts present, both buttons show and the first is labelled "setting1".
         EXPECT_EQ(w->settingbutton[1]->text(), QStringLiteral("setting1"));
         EXPECT_FALSE(w->settingbutton[1]->isHidden());
         EXPECT_FALSE(w->settingbutton[2]->isHidden());
     }},
    {"WithoutTheModeDescriptionsOneBox",
     [](Startup &t) { QFile::remove(QDir(t.programdir()).filePath("KV_systemspecs.sys")); },
     [](Startup &t, frmPump *) {
         // Without the specs file, one box names the expected program folder under the test root,
         // and the start-up still initialises the pump.
         EXPECT_EQ(t.dialogs.shownTexts(),
                   QStringList{QStringLiteral("KV_systemspecs.sys file not found here\r\nprogram should start from ")
                               + t.root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"))});
         EXPECT_TRUE(core::shared().link.pumpinitialised);
     }},
    {"PasswordFileGivesTheUserPassword", [](Startup &t) { t.writedata("BREpassword.sys", "ab12\r\nsecond\r\n"); },
     [](Startup &, frmPump *) {
         // The first line of the file becomes the password, so "ab12" passes.
         EXPECT_TRUE(core::userpasswordset());
         EXPECT_TRUE(core::checkuserpassword(QStringLiteral("ab12")));
     }},
    {"NoPasswordFileNoPassword", [](Startup &) { core::shared().password.userpassword = QStringLiteral("old"); },
     [](Startup &, frmPump *) { EXPECT_EQ(core::shared().password.userpassword, QString()); }},
    // A file that fails is damaged, not "no password": the user functions stay guarded and no
    // entry opens them, not even the first line of what a link points at.
    {"PasswordThroughALinkIsDamaged",
     [](Startup &t) {
         // The target holds a readable first line; only the symbolic link in front of it, which
         // QFile::link makes on Unix, makes the password file damaged.
         t.writedata("elsewhere.txt", "ab12\r\n");
         QFile::link(t.datafile(QStringLiteral("elsewhere.txt")), t.datafile(QStringLiteral("BREpassword.sys")));
     },
     [](Startup &, frmPump *) { expectdamaged(); }},
    {"PasswordFolderIsDamaged",
     [](Startup &t) { QDir().mkpath(t.datafile(QStringLiteral("BREpassword.sys"))); },
     [](Startup &, frmPump *) { expectdamaged(); }},
    {"PasswordPipeIsDamagedAndDoesNotBlock",
     [](Startup &t) { ASSERT_EQ(::mkfifo(QFile::encodeName(t.datafile(QStringLiteral("BREpassword.sys"))).constData(), 0600), 0); },
     [](Startup &, frmPump *) { expectdamaged(); }},
    {"PasswordLineBeyondItsBoundIsDamaged",
     [](Startup &t) { t.writedata("BREpassword.sys", QByteArray(5000, 'a')); },
     [](Startup &, frmPump *) { expectdamaged(); }},
    {"PasswordHashOfAnotherIterationCountIsDamaged",
     [](Startup &t) {
         // A sound hash but for its count, which would make every check take seconds.
         QString hash = core::hashsecret(QStringLiteral("ab12"));
         // Only the count between the dollar signs changes, from 20000 to 10000000; the rest of
         // the hash is left as hashsecret made it.
         hash.replace(QStringLiteral("$20000$"), QStringLiteral("$10000000$"));
         // toLatin1 writes the hash as bytes, with the same CRLF ending as the other password
         // files.
         t.writedata("BREpassword.sys", hash.toLatin1() + "\r\n");
     },
     [](Startup &, frmPump *) {
         // The timer measures expectdamaged itself, which must finish within 1000 ms, so no check
         // may run with the raised count.
         QElapsedTimer spent;
         spent.start();
         expectdamaged();
         EXPECT_LT(spent.elapsed(), 1000);
     }},
    {"PasswordEmptyLineIsNoPassword", [](Startup &t) { t.writedata("BREpassword.sys", "\r\n"); },
     [](Startup &, frmPump *) {
         // An empty first line means no password at all: nothing is guarded and the empty entry is
         // accepted.
         EXPECT_FALSE(core::userpasswordset());
         EXPECT_TRUE(core::checkuserpassword(QString()));
     }},
    {"CaptionCarriesTheProgramDate",
     [](Startup &t) {
         // Opening ReadWrite creates the program file if it is missing and gives setFileTime the
         // open file it acts on.
         QFile program(QDir(t.programdir()).filePath("kaliver"));
         program.open(QIODevice::ReadWrite);
         program.setFileTime(QDateTime(QDate(2024, 3, 7), QTime(14, 5)), QFileDevice::FileModificationTime);
     },
     [](Startup &, frmPump *w) {
         // Only the modification date, as yyyy-MM-dd, ends the title; the 14:05 time does not
         // appear.
         EXPECT_EQ(w->windowTitle(), QStringLiteral("Brevok  Monitor Program LN2 control systems  for ver. 7.36-8.63 2024-03-07"));
         // The maker text keeps its trailing space.
         EXPECT_EQ(core::shared().frmPump.manuf, QStringLiteral("Brevok "));
     }},
    {"WithoutTheProgramFileNoDate", [](Startup &t) { QFile::remove(QDir(t.programdir()).filePath("kaliver")); },
     [](Startup &, frmPump *w) { EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("8.63 no date"))); }},
    {"DriverDebugMarkerSwitchesTheDriversDebugOn", [](Startup &t) { t.writedata("debugdriver.sys", "x"); },
     [](Startup &, frmPump *) {
         // The marker file makes the start-up click the factory window's debug button, as the
         // recorded call shows, while the driver debug flag in shared state stays false.
         EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("facsetform.debugbutton_Click")));
         EXPECT_FALSE(core::shared().facsetform.driverdebugmode);
     }},
    {"FirstWorkstationTicksItsBox",
     [](Startup &t) { t.writedata("orvekcomputer.sys", "x"); },
     [](Startup &t, frmPump *) {
         // The orvek box is ticked and its click handler ran while it was ticked; the brasko box
         // stays clear, and the start-up still writes its log.
         auto *c = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
         EXPECT_TRUE(c->orvekcomputercheck->isChecked());
         EXPECT_FALSE(c->braskocomputercheck->isChecked());
         EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("calibrateform.orvekcomputercheck_Click 1")));
         EXPECT_FALSE(t.logtext().isEmpty());
     }},
};

// The generator uses each row's name unchanged as the test name, so names must stay unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Startup, StartTable, ::testing::ValuesIn(StartCasesTable),
                         [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST_F(Startup, WithoutAPumpOnlyTheViewerAndTheProgrammer)
{
    // The "----" info string makes this start-up end without a pump.
    driver.info = QStringLiteral("----");
    frmPump *w = load();
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.startupdone);
    EXPECT_TRUE(s.link.nopump);
    EXPECT_FALSE(s.link.blockpumpcommands);
    EXPECT_EQ(s.pump.pumpinfostring, QStringLiteral("----"));
    EXPECT_EQ(w->Text3->toPlainText(), lf(QStringLiteral("no pump, only dataview is available\r\nand AVR programmer")));
    // The no-pump text sits on a red base colour.
    EXPECT_EQ(w->Text3->palette().color(QPalette::Base), QColor(0xF0, 0, 0));
    EXPECT_TRUE(w->Servicebutton->isVisible());
    // Without a pump the port box is hidden while the service button stays.
    EXPECT_TRUE(w->comportbox->isHidden());
    auto *viewer = core::shared().forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    // Unlike the start with a pump, the viewer's two check boxes are shown here.
    EXPECT_FALSE(viewer->filesM00R00lCheck->isHidden());
    EXPECT_FALSE(viewer->isM26check->isHidden());
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    // The driver was asked four times, a second apart, then let go.
    EXPECT_EQ(driver.calls.count(QStringLiteral("PumpInfo")), 4);
    // The link is released once, after the failed asks.
    EXPECT_EQ(connections.released, 1);
}

TEST_F(Startup, ConnectorThatCannotBeCreatedEndsWithoutPumpSilently)
{
    // Creating the connector fails with code -1: the start-up ends without a pump, shows no box
    // and never calls the driver.
    connections.createanswer = core::Error{-1, QStringLiteral("no driver")};
    load();
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(core::shared().link.startupdone);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(Startup, PumpObjectNeverHandedOutTriesTenTimes)
{
    // The connector is made but never hands out its pump object; the log's only line ends with the
    // try count 10, and the connector is still released once.
    connections.handsoutobject = false;
    load();
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_EQ(logtext(), QStringLiteral("starting driver, loading driverconnector 10"));
    EXPECT_TRUE(driver.calls.isEmpty());
    EXPECT_EQ(connections.released, 1);
}

TEST_F(Startup, InformationWithoutPumpIsShownAndTheStartGoesOn)
{
    driver.info = QStringLiteral("garbled");
    // The fake pump's "i" answer is set to the same text, so both sources agree on the garbled
    // string; the start-up shows it in a box and goes on as with a pump.
    pump.data[QStringLiteral("i")] = driver.info;
    load();
    EXPECT_TRUE(dialogs.shownTexts().contains(QStringLiteral("wrong pumpinfostring = garbled")));
    EXPECT_FALSE(core::shared().link.nopump);
}

TEST_F(Startup, InHouseWorkstationMarksTheLogInsteadOfTheBox)
{
    // With the brasko marker and no pump, the only trace is this exact log line; no box opens.
    writedata("braskocomputer.sys", "x");
    driver.info = QStringLiteral("----");
    load();
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_EQ(logtext(), QStringLiteral("brasko workstation"));
}

TEST_F(Startup, LoadTwiceRemakesTheLinkAndKeepsTheWindow)
{
    frmPump *w = load();
    // Clearing the record first leaves only the second load's calls, where the viewer loads once
    // instead of the first start's twice.
    mainwindow::standincalls().clear();
    w->Form_Load();
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.startupdone);
    EXPECT_TRUE(s.link.pumpinitialised);
    // Still 16 ports: the second load does not append a second set.
    EXPECT_EQ(w->comportbox->count(), 16);
    // Two links made, one released, one held: the first link is let go and only the second stays.
    EXPECT_EQ(connections.created, 2);
    EXPECT_EQ(connections.released, 1);
    EXPECT_EQ(connections.held, 1);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_EQ(startupcalls(),
              (QStringList{"PIDform.Option1sec_Click", "facsetform.Form_Load", "GraphicsForm2.Form_Load"}));
}

TEST_F(Startup, ReloadKeepsThePasswordInForceThroughout)
{
    writedata("BREpassword.sys", "ab12\r\n");
    frmPump *w = load();
    bool guarded = false;
    // The hook runs inside the reload when the driver sees that write, so guarded records whether
    // the password was in force at that moment, not only at the end; guarded lives only in this
    // test body.
    driver.oncall = [&](const QString &call) {
        if (call == QStringLiteral("PumpWrite rm 303 6"))
            guarded = core::userpasswordset();
    };
    w->Form_Load();
    EXPECT_TRUE(guarded);
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("ab12")));
}

TEST_F(Startup, ReloadWaitsForADriverThatIsStillLeaving)
{
    frmPump *w = load();
    // Disconnecting first leaves a driver on its way out; with one create set to fail, the reload
    // waits once and tries again, giving three creates in all and one held link.
    w->DriverDisconnect();
    connections.failingcreates = 1;
    w->Form_Load();
    EXPECT_EQ(connections.waits, 1);
    EXPECT_EQ(connections.created, 3);
    EXPECT_EQ(connections.held, 1);
    EXPECT_TRUE(core::shared().link.pumpinitialised);
}

TEST_F(Startup, ClosingTheWindowEndsTheProgramWithEveryWindowUnloaded)
{
    frmPump *w = load();
    core::WindowRegistry &forms = core::shared().forms;
    // Two other windows are shown so that closing must unload them too.
    forms.touch(QStringLiteral("GraphicsForm2"))->show();
    forms.touch(QStringLiteral("calibrateform"))->show();
    // Closing asks for exit code 0, recorded in exits; the window itself stays visible, only
    // frmPump remains loaded, the link is released and nothing is held.
    w->close();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(core::shared().link.closingdown);
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_EQ(connections.released, 1);
    EXPECT_EQ(connections.held, 0);
    EXPECT_EQ(forms.loadedNames(), QStringList{QStringLiteral("frmPump")});
    // keepcalibrateform goes from 1 after start-up back to 0.
    EXPECT_EQ(core::shared().tools.keepcalibrateform, 0);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(Startup, MinimisingHidesTheOpenWindowsAndRestoringBringsThemBack)
{
    frmPump *w = load();
    core::WindowRegistry &forms = core::shared().forms;
    // One window is open and one hidden, so restoring must bring back only the open one.
    forms.touch(QStringLiteral("calibrateform"))->show();
    forms.touch(QStringLiteral("GraphicsForm2"))->hide();
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(forms.isVisible(QStringLiteral("calibrateform")));
    w->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(forms.isVisible(QStringLiteral("calibrateform")));
    EXPECT_FALSE(forms.isVisible(QStringLiteral("GraphicsForm2")));
    // Maximising is refused: the window does not end up maximised.
    w->setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
}

TEST_F(Startup, DatalogUntickedStopsTheMainRecording)
{
    frmPump *w = load();
    mainwindow::standincalls().clear();
    w->autorecordcheck->click();   // ticked: nothing here
    EXPECT_EQ(mainwindow::standincalls(), QStringList());
    auto *viewer = core::shared().forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    // With the viewer's record option on, unticking the datalog box makes exactly one call, the
    // viewer's stop option.
    viewer->recordoption->setChecked(true);
    mainwindow::standincalls().clear();
    w->autorecordcheck->click();
    EXPECT_EQ(mainwindow::standincalls(), QStringList{QStringLiteral("GraphicsForm2.stopoption")});
}

} // namespace
} // namespace mwtest
