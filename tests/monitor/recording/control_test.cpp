// The main recording on the virtual clock: the recording tick's automatic start, the stop after
// the pump fell asleep, new files at the day change and after 5 hours of samples, alarm notes,
// the recording options and their nesting, the interval options mirrored with the PID window,
// the note box and its write-back into a file on display.
#include "chartbox.h"
#include "graphicsform2.h"
#include "commands.h"
#include "kv_savescreen.h"
#include "refusingwriter.h"
#include "windowfixture.h"

#include "qtprint.h"

#include "frmpump.h"
#include "mainwindowregistration.h"
#include "calibrationstandin.h"
#include "pidstandin.h"
#include "standinlog.h"

#include "driverlink.h"
#include "masterscheduler.h"
#include "mastertimerform.h"
#include "sharedstate.h"

#include "recordingfile.h"
#include "recordlayout.h"

#include <QCheckBox>
#include <QHash>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <functional>

using namespace recording;

namespace {

constexpr int Length = 1758;

class MainRecording : public RecordingWindowTest {
protected:
    void SetUp() override { monitor(); }

    // An initialised pump with a value everywhere the chart and the writer read, the viewer and
    // the PID window's stand-in.
    void monitor()
    {
        mainwindow::registerStandIns(state().forms);
        mwtest::registerPidStandIn(state().forms);
        mwtest::registerCalibrationStandIn(state().forms);
        pumpvalues();
        core::SharedState &s = state();
        s.link.pumpinitialised = true;
        s.refresh.refreshenabled = true;
        s.display.degreesign = QString(QChar(0xb0));
        driver.info = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63\r\n");
        w = viewer();
    }
    void datalog(bool ticked) { main.setValue(QStringLiteral("autorecordcheck"), ticked ? 1 : 0); }
    void asleep(bool sleeping)
    {
        state().live.sleepingflag = sleeping ? 1 : 0;
        state().live.pumpingflag = sleeping ? 0 : 1;
    }
    // A recording tick ms after the one before, in the tick's bracket; then control goes back
    // to the event loop, where the boxes the tick asked for are shown.
    void tick(qint64 ms = 1000)
    {
        time.clock().advance(ms);
        {
            core::DriverBracket bracket;
            w->Mainloop();
        }
        core::passevents();
    }
    core::RecordingState &rec() { return state().recording; }
    qint64 records(const QString &path) const { return QFileInfo(path).size() / Length; }
    QString note(const QString &path, int k) { return recordOf(path, type4Layout(), k).note().trimmed(); }
    // Starts a recording as "datalog" does.
    QString started()
    {
        datalog(true);
        tick();
        EXPECT_TRUE(rec().mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
        return rec().mainrecordingpath;
    }

    GraphicsForm2 *w = nullptr;
};

TEST_F(MainRecording, DatalogStartsARecordingOfAnAwakePump)
{
    const struct {
        const char *what;
        bool datalog, sleeping;
        qint16 mode;
        bool recording;      // already recording
        bool starts;
    } cases[] = {
        {"datalog, awake", true, false, 2, false, true},
        {"datalog off", false, false, 2, false, false},
        {"asleep", true, true, 2, false, false},
        {"working mode 22", true, false, 22, false, false},
        {"already recording", true, false, 2, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        registerRecordingWindows(state().forms);
        monitor();
        dialogs.clear();
        state().frmPump.PUMPINGMOODE = c.mode;
        if (c.recording) {
            w->recordoption->setChecked(true);
            time.clock().advance(60000);
        }
        const QStringList before = files();
        datalog(c.datalog);
        asleep(c.sleeping);
        tick();
        EXPECT_EQ(files().size() - before.size(), c.starts ? 1 : 0);
        EXPECT_EQ(rec().mainrecordingopen, c.starts || c.recording);
        if (c.starts) {
            EXPECT_TRUE(w->recordoption->isChecked());
            EXPECT_EQ(w->DisplayMode, 1);
            EXPECT_EQ(w->recordingpic->text(), QStringLiteral("Recording"));
            EXPECT_FALSE(w->savetextframe->isHidden());
            EXPECT_TRUE(w->loadbutton->isHidden());
            // The list shows the new file, chosen (the collapsed list remembers it).
            const core::RecordingState &r = rec();
            EXPECT_EQ(r.selectedfilename, files().last());
            ASSERT_GE(r.filelistindex, 0);
            EXPECT_EQ(w->naamfilebox->item(r.filelistindex)->text(), files().last());
            // The header, and the tick's own sample is written from the next tick on.
            EXPECT_EQ(records(rec().mainrecordingpath), 1);
            tick();
            EXPECT_EQ(records(rec().mainrecordingpath), 2);
        }
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

TEST_F(MainRecording, NothingWithoutAnInitialisedPump)
{
    datalog(true);
    for (auto *flag : {&state().link.pumpinitialised, &state().refresh.refreshenabled}) {
        *flag = false;
        tick();
        *flag = true;
    }
    state().link.nopump = true;
    tick();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(w->live.plotcolumn, 0);
    EXPECT_TRUE(w->datelabel->text().isEmpty());
}

TEST_F(MainRecording, ASleepingPumpIsNotedAndStops720SecondsLater)
{
    const QString path = started();
    tick();
    asleep(true);
    tick();                                  // falls asleep: the note waits for the next record
    const qint64 asleepAt = time.now();
    EXPECT_EQ(note(path, int(records(path))), QString());
    tick();
    EXPECT_EQ(note(path, int(records(path))), QStringLiteral("pump OFF"));

    // Still recording at 720 s, stopped at the first tick past it.
    while (time.now() - asleepAt < 720000)
        tick();
    EXPECT_EQ(time.now() - asleepAt, 720000);
    EXPECT_TRUE(rec().mainrecordingopen);
    tick();
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_TRUE(w->stopoption->isChecked());
    EXPECT_EQ(w->recordingpic->text(), QStringLiteral("Live data"));
    EXPECT_FALSE(w->SetRecordOffTimeR00);
    // Asleep, "datalog" starts nothing; the first tick awake starts a new file.
    tick();
    EXPECT_EQ(files().size(), 1);
    asleep(false);
    time.clock().advance(60000);
    tick();
    EXPECT_EQ(files().size(), 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(MainRecording, WakingKeepsThePendingStopUntilTheNextSleep)
{
    started();
    asleep(true);
    tick();
    const qint64 firstAsleep = time.now();
    // Awake again before the 720 s: the recording goes on, the stop stays pending but acts
    // only on a sleeping pump.
    time.clock().advance(300000);
    asleep(false);
    tick();
    while (time.now() - firstAsleep < 900000)
        tick();
    EXPECT_TRUE(rec().mainrecordingopen);
    ASSERT_TRUE(w->SetRecordOffTimeR00);
    EXPECT_EQ(*w->SetRecordOffTimeR00, firstAsleep + 720000);
    // The next fall asleep sets a new time.
    asleep(true);
    tick();
    const qint64 secondAsleep = time.now();
    while (time.now() - secondAsleep < 720000)
        tick();
    EXPECT_TRUE(rec().mainrecordingopen);
    tick();
    EXPECT_FALSE(rec().mainrecordingopen);
}

TEST_F(MainRecording, InWorkingMode22WakingKeepsAPendingStop)
{
    // The pump falls asleep, then wakes: the pending stop stays while recording, and in working
    // mode 22 also without a recording; only another mode without a recording clears it.
    const struct {
        const char *what;
        qint16 mode;
        bool recording;
        bool kept;
    } cases[] = {
        {"mode 2, not recording", 2, false, false},
        {"mode 22, not recording", 22, false, true},
        {"mode 2, recording", 2, true, true},
        {"mode 22, recording started by hand", 22, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        registerRecordingWindows(state().forms);
        monitor();
        state().frmPump.PUMPINGMOODE = c.mode;
        // "datalog" starts the recording in mode 2 and, ticked in mode 22, starts none.
        datalog(c.mode == 22 || c.recording);
        if (c.recording && c.mode == 22)
            w->recordoption->setChecked(true);
        tick();
        EXPECT_EQ(rec().mainrecordingopen, c.recording);
        asleep(true);
        tick();
        const qint64 asleepAt = time.now();
        ASSERT_TRUE(w->SetRecordOffTimeR00);
        time.clock().advance(100000);
        asleep(false);
        tick();
        EXPECT_EQ(w->SetRecordOffTimeR00, c.kept ? std::optional<qint64>(asleepAt + 720000) : std::nullopt);
        // Mode 22 starts nothing by itself, awake or not; a recording by hand runs on.
        EXPECT_EQ(rec().mainrecordingopen, c.recording);
        EXPECT_EQ(files().size(), c.recording ? 1 : 0);
    }
}

TEST_F(MainRecording, TheStopFallsDue720SecondsLaterAcrossMidnight)
{
    time.clock().setTimeOfDay(QTime(23, 55, 0));
    const QString first = started();
    asleep(true);
    tick();                                   // 23:55:02
    const qint64 asleepAt = time.now();
    // Midnight closes the file and the next tick opens the new day's; the stop closes that one.
    while ((rec().mainrecordingopen || files().size() < 2) && time.now() - asleepAt < 3600000)
        tick();
    EXPECT_EQ(time.now() - asleepAt, 721000);
    EXPECT_EQ(time.clock().timeOfDay(), QTime(0, 7, 3));
    // Midnight brought a file of the new day, which the stop then closed.
    EXPECT_EQ(files(), (QStringList{QFileInfo(first).fileName(), QStringLiteral("2024_01_02__00_00.frc")}));
}

TEST_F(MainRecording, ANewFileAtTheDayChange)
{
    time.clock().setTimeOfDay(QTime(23, 59, 56));
    const QString first = started();
    tick();
    tick();
    EXPECT_EQ(rec().mainrecordingpath, first);
    const qint16 column = w->live.plotcolumn;
    EXPECT_GT(column, 1);
    tick();                                    // 00:00:00: the old file closed
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_EQ(records(first), 4);
    tick();                                    // 00:00:01: the new one, a second later
    EXPECT_EQ(rec().mainrecordingpath, recordingFolder() + QStringLiteral("/2024_01_02__00_00.frc"));
    // The chart started again; the new file has its header and this tick's record.
    EXPECT_EQ(w->live.plotcolumn, 1);
    EXPECT_EQ(records(rec().mainrecordingpath), 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(MainRecording, ANewFileAfterFiveHoursOfSamples)
{
    // The counter adds the interval per recording tick: a file holds 180000 tenths.
    const struct {
        float interval;
        int ticksPerFile;   // including the tick that started the file
    } cases[] = {{1, 18001}, {0.7f, 25715}, {2, 9001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        core::ScopedSharedState fresh;
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        registerRecordingWindows(state().forms);
        monitor();
        RefusingWriter::discard = true;
        rec().makewriter = &RefusingWriter::createRefusing;
        state().scheduler.maintickinterval = c.interval;
        time.clock().setTimeOfDay(QTime(1, 0, 0));
        const QString first = started();
        const qint64 start = time.now();
        int n = 1;
        while (rec().mainrecordingopen && n < 30000) {
            tick(qint64(c.interval * 1000));
            ++n;
            if (n % 1000 == 0)
                driver.clear();
        }
        EXPECT_EQ(n, c.ticksPerFile);
        EXPECT_NEAR(double(time.now() - start) / 1000, (c.ticksPerFile - 1) * c.interval, 2);
        // The new file from the first tick after a pause of about a second, with a clear chart
        // and its count started.
        const qint64 closed = time.now();
        for (int k = 0; k < 3 && !rec().mainrecordingopen; ++k)
            tick(qint64(c.interval * 1000));
        ASSERT_TRUE(rec().mainrecordingopen);
        EXPECT_NE(rec().mainrecordingpath, first);
        EXPECT_GE(time.now() - closed, 700);
        EXPECT_LE(time.now() - closed, 2000);
        EXPECT_EQ(w->fileR00recordingtime, qint32(std::nearbyint(c.interval * 10)));
        // This tick's sample on the new chart, or drawn before "datalog" cleared it for the file.
        EXPECT_LE(w->live.plotcolumn, 1);
        EXPECT_EQ(files().size(), 2);
    }
}

TEST_F(MainRecording, AtTwoSecondsTheFileChangesAfterTwoAndAHalfHoursOfClockTime)
{
    // The scheduler runs the recording tick twice per main tick at 2 s.
    RefusingWriter::discard = true;
    rec().makewriter = &RefusingWriter::createRefusing;
    state().scheduler.maintickinterval = 2;
    state().scheduler.maintickon = true;
    state().hooks.RS239timer_Timer = [this] {
        core::DriverBracket bracket;
        w->Mainloop();
    };
    core::MasterScheduler::init();
    state().scheduler.maintickinterval = 2;
    datalog(true);
    const auto pass = [this] {
        time.clock().advance(core::Mastertimerform::PassMs);
        core::MasterScheduler::pass();
    };
    while (!rec().mainrecordingopen && time.now() < 10000)
        pass();
    ASSERT_TRUE(rec().mainrecordingopen);
    const QString first = rec().mainrecordingpath;
    const qint64 start = time.now();
    int passes = 0;
    while (rec().mainrecordingpath == first && time.now() - start < 4 * 3600 * 1000) {
        pass();
        if (++passes % 10000 == 0)
            driver.clear();
    }
    EXPECT_NEAR(double(time.now() - start) / 1000, 9000, 2);
}

TEST_F(MainRecording, AlarmNotesTwoExtraRecordsOfTheSameColumn)
{
    const QString path = started();
    tick();
    const auto alarm = [this](qint16 code) {
        state().frmPump.alarmm = code;
        main.setVisible(QStringLiteral("txtAlarm"), code != 0);
    };
    alarm(2);
    const qint64 before = records(path);
    tick();
    ASSERT_EQ(records(path), before + 3);
    EXPECT_EQ(note(path, int(before + 2)), QStringLiteral("ALARM"));
    EXPECT_EQ(note(path, int(before + 3)), QStringLiteral("empty"));
    const Record sample = recordOf(path, type4Layout(), int(before + 1));
    for (int k : {2, 3}) {
        const Record extra = recordOf(path, type4Layout(), int(before + k));
        for (int y = 0; y < 401; ++y)
            ASSERT_EQ(extra.pixel(y), sample.pixel(y)) << k << " " << y;
    }
    // The same code adds nothing; another one does; after the box hid, the same again.
    tick();
    EXPECT_EQ(records(path), before + 4);
    alarm(7);
    tick();
    EXPECT_EQ(records(path), before + 7);
    EXPECT_EQ(note(path, int(before + 7)), QStringLiteral("presstube"));
    alarm(0);
    tick();
    alarm(7);
    tick();
    EXPECT_EQ(records(path), before + 11);
    EXPECT_EQ(note(path, int(before + 10)), QStringLiteral("ALARM"));
}

TEST_F(MainRecording, PauseRunAndStop)
{
    const QString path = started();
    tick();
    const qint64 n = records(path);
    // Paused: the chart goes on, nothing is written, the file stays open.
    w->pauseoption->click();
    EXPECT_EQ(w->DisplayMode, 2);
    EXPECT_EQ(w->recordingpic->text(), QStringLiteral("Pause"));
    const qint16 column = w->live.plotcolumn;
    tick();
    tick();
    EXPECT_EQ(records(path), n);
    EXPECT_EQ(w->live.plotcolumn, column + 2);
    // Back in the same file; its first record notes the pause.
    w->recordoption->click();
    EXPECT_EQ(w->DisplayMode, 1);
    EXPECT_EQ(rec().mainrecordingpath, path);
    tick();
    EXPECT_EQ(records(path), n + 1);
    EXPECT_EQ(note(path, int(n + 1)), QStringLiteral("pause"));
    // Pause then stop: the file is closed whole.
    w->pauseoption->click();
    w->stopoption->click();
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_FALSE(rec().mainfile);
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_EQ(w->recordingpic->text(), QStringLiteral("Live data"));
    EXPECT_TRUE(w->savetextframe->isHidden());
    EXPECT_FALSE(w->loadbutton->isHidden());
    EXPECT_EQ(QFileInfo(path).size(), (n + 1) * Length);
    // "Pause" without a recording is "STOP-save".
    datalog(false);
    w->pauseoption->click();
    EXPECT_TRUE(w->stopoption->isChecked());
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_FALSE(w->IsinOptionWissel);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(MainRecording, AClickOnTheLiveChartNeitherPansNorWipesIt)
{
    w->show();
    const QString path = started();
    w->savetextveld->setText(QStringLiteral("valve open"));
    w->savetextbutton->click();
    for (int i = 0; i < 20; ++i)
        tick();
    const qint16 column = w->live.plotcolumn;
    const qint32 first = rec().viewfirstrecord;
    const QImage before = w->chart.image();
    const qint64 n = records(path);
    // A click 300 columns right of the readout column (none yet: 0).
    QTest::mouseClick(w->graphbox1, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(w->live.plotcolumn, column);
    EXPECT_EQ(rec().viewfirstrecord, first);
    EXPECT_TRUE(w->chart.image() == before);
    EXPECT_TRUE(rec().mainrecordingopen);
    // The chart and the recording go on from there.
    tick();
    EXPECT_EQ(w->live.plotcolumn, column + 1);
    EXPECT_EQ(records(path), n + 1);

    // Under "STOP-save" the click leaves the live chart, with the list's file not painted.
    w->stopoption->click();
    ASSERT_FALSE(files().isEmpty());
    const QImage live = w->chart.image();
    QTest::mouseClick(w->graphbox1, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(w->displayisgevuld);
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_TRUE(w->chart.image() == live);
    EXPECT_EQ(w->Maintempbox->text(), QStringLiteral("-185"));
}

TEST_F(MainRecording, AWriteThatFailsHalfwayLeavesWholeRecordsForTheCopyToImportant)
{
    // The disk fills up in the middle of the fourth write (the header was the first).
    RefusingWriter::refuseAt = 4;
    RefusingWriter::tear = true;
    rec().makewriter = &RefusingWriter::createRefusing;
    const QString path = started();
    datalog(false);   // no new recording after the failure
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump?, can not save line, errline= 970")});
    EXPECT_EQ(QFileInfo(path).size(), 3 * Length);

    // The stopped recording copied to IMPORTANT: whole records only.
    w->fillfilelist();
    const QList<QListWidgetItem *> line = w->naamfilebox->findItems(QFileInfo(path).fileName(), Qt::MatchExactly);
    ASSERT_FALSE(line.isEmpty());
    w->naamfilebox->setCurrentItem(line.first());
    w->naamfilebox_Click();
    time.run();
    w->copytoimportantbutton->click();
    time.stop();
    const QString copy = rec().datarootdir + QStringLiteral("IMPORTANT/") + QFileInfo(path).fileName();
    EXPECT_EQ(contents(copy), contents(path));
    EXPECT_EQ(QFileInfo(copy).size() % Length, 0);
}

TEST_F(MainRecording, OptionsSelectedInsideAnotherOptionsHandler)
{
    // While a handler runs, another option's selection runs nothing.
    w->IsinOptionWissel = true;
    w->recordoption->setChecked(true);
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_EQ(w->DisplayMode, 0);
    w->IsinOptionWissel = false;
    w->stopoption->setChecked(true);

    // A start whose file cannot be made: the writer selects "STOP-save" from inside
    // "Run-record", whose handler then runs in full; one message.
    RefusingWriter::refuseAt = 1;
    rec().makewriter = &RefusingWriter::createRefusing;
    w->recordoption->click();
    EXPECT_TRUE(w->stopoption->isChecked());
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_EQ(w->recordingpic->text(), QStringLiteral("Live data"));
    EXPECT_TRUE(w->savetextframe->isHidden());
    EXPECT_FALSE(w->IsinOptionWissel);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump?, can not save line, errline= 960")});
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(w->naamfilebox->count(), 0);
}

TEST_F(MainRecording, NoInformationTextNoRecording)
{
    driver.info.clear();   // the driver tests a port
    w->recordoption->click();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump, can not recording")});
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    EXPECT_TRUE(w->stopoption->isChecked());
    EXPECT_TRUE(w->savetextframe->isHidden());
    EXPECT_FALSE(w->IsinOptionWissel);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(MainRecording, AFailingAutomaticStartSaysSoOnceAfterTheTick)
{
    // The main window, whose "datalog" box the start reads.
    auto *frm = new mainwindow::frmPump;
    replydecoder::setMainPanel([frm] { return &frm->panelmodel(); });
    frm->panelmodel().setValue(QStringLiteral("autorecordcheck"), 1);
    driver.info.clear();
    int boxesinside = -1;
    for (int i = 0; i < 3; ++i) {
        time.clock().advance(1000);
        core::DriverBracket bracket;
        w->Mainloop();
        if (i == 0)
            boxesinside = int(dialogs.shown().size());
    }
    core::passevents();
    EXPECT_EQ(boxesinside, 0);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump, can not recording")});
    EXPECT_EQ(driver.calls.count(QStringLiteral("PumpInfo")), 3);   // tried at every tick

    // Ticked again by the user: once more.
    frm->autorecordcheck->click();
    frm->autorecordcheck->click();
    tick();
    tick();
    EXPECT_EQ(dialogs.shownTexts().size(), 2);
    // A start that works, then one that fails again: it says so again.
    driver.info = QStringLiteral("pump");
    tick();
    EXPECT_TRUE(rec().mainrecordingopen);
    w->stopoption->click();
    driver.info.clear();
    time.clock().advance(60000);
    tick();
    tick();
    EXPECT_EQ(dialogs.shownTexts().size(), 3);
    replydecoder::setMainPanel([this] { return &main; });
    delete frm;
}

TEST_F(MainRecording, IntervalOptionsFollowThePidWindowsAndAreNoted)
{
    const QString path = started();
    mainwindow::standincalls().clear();
    w->timer2sec->click();
    auto *pid = state().forms.touchAs<mainwindow::PIDformBase>(QStringLiteral("PIDform"));
    ASSERT_TRUE(pid);
    EXPECT_TRUE(pid->Option2sec->isChecked());
    EXPECT_EQ(state().scheduler.maintickinterval, 2.0f);
    EXPECT_EQ(mainwindow::standincalls(), QStringList{QStringLiteral("PIDform.Option2sec_Click")});
    tick();
    EXPECT_EQ(note(path, int(records(path))), QStringLiteral("rec=2 sec"));

    // From the PID window's side the same end; a PID recording gets its own note.
    state().PIDform.pidrecording = true;
    mainwindow::standincalls().clear();
    pid->Option07sec->click();
    EXPECT_TRUE(w->timer07sec->isChecked());
    EXPECT_EQ(state().scheduler.maintickinterval, 0.7f);
    EXPECT_EQ(mainwindow::standincalls(),
              (QStringList{"PIDform.Option07sec_Click", "PIDform.savetextbutton_Click  rec=0.7sec"}));
    EXPECT_EQ(rec().pidrecordnote, QStringLiteral("rec=0.7sec"));
    tick();
    EXPECT_EQ(note(path, int(records(path))), QStringLiteral("rec=0.7 sec"));
    state().PIDform.pidrecording = false;
    // Without a recording nothing is noted.
    w->stopoption->click();
    w->timer1sec->click();
    EXPECT_EQ(state().scheduler.maintickinterval, 1.0f);
    EXPECT_TRUE(pid->Option1sec->isChecked());
    EXPECT_TRUE(rec().mainrecordnote.isEmpty());
}

TEST_F(MainRecording, MinuteMarksOnceTheCounterReaches60000)
{
    // The counter adds the interval per recording tick; the sample of the tick that finds it
    // at 60000 or more gets the mark under its column. At 1 s and 2 s it lands on 60000 exactly.
    const struct {
        float interval;
        int every;   // ticks from one mark to the next
    } cases[] = {{1.0f, 60}, {2.0f, 30}, {0.7f, 86}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        core::ScopedSharedState fresh;
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        registerRecordingWindows(state().forms);
        monitor();
        state().scheduler.maintickinterval = c.interval;
        started();
        QList<int> marks;
        for (int k = 1; k <= 2 * c.every + 1; ++k) {
            tick(qint64(c.interval * 1000));
            const int x = w->live.plotcolumn;
            bool mark = true;
            for (int y = 382; y <= 384; ++y)
                mark = mark && w->chart.pixel(x, y) == livecolours::black;
            if (mark)
                marks << k;
        }
        EXPECT_EQ(marks, (QList<int>{c.every, 2 * c.every}));
    }
}

TEST_F(MainRecording, TheNoteBox)
{
    // Set before the start, a note lands in the header record.
    w->savetextveld->setText(QStringLiteral("  cooling down the dewar now  "));
    EXPECT_EQ(w->savetextveld->text(), QStringLiteral("  cooling down the d"));
    w->savetextbutton->click();
    EXPECT_EQ(w->savetextveld->text(), QStringLiteral("cooling down the d"));
    const QString path = started();
    EXPECT_EQ(note(path, 1), QStringLiteral("cooling down the d"));

    // While recording: the next record and the chart's note ring.
    tick();
    w->savetextveld->setText(QStringLiteral("   "));
    w->savetextbutton->click();
    tick();
    EXPECT_EQ(recordOf(path, type4Layout(), int(records(path))).note(), QString(20, u' '));
    w->savetextveld->setText(QStringLiteral("valve open"));
    w->savetextbutton->click();
    const ChartNote &placed = rec().chartnotes.entries[std::size_t(rec().chartnotes.prev)];
    EXPECT_EQ(placed.text, QStringLiteral("valve open          "));
    EXPECT_EQ(placed.x, w->live.plotcolumn + rec().viewfirstrecord);
    EXPECT_EQ(placed.xend, placed.x + ChartImage::noteExtent(QStringLiteral("valve open")));
    tick();
    EXPECT_EQ(note(path, int(records(path))), QStringLiteral("valve open"));
}

TEST_F(MainRecording, TheNoteWrittenBackIntoTheFileOnDisplay)
{
    // A finished recording of a few samples, then painted in the viewer.
    const QString path = started();
    for (int i = 0; i < 4; ++i)
        tick();
    w->stopoption->click();
    const QByteArray before = contents(path);
    rec().viewfolder = recordingFolder() + QLatin1Char('/');
    rec().selectedfilename = QFileInfo(path).fileName();
    rec().viewfileformat = 0;
    w->loadenvulscherm();
    ASSERT_TRUE(w->fileondisplay().isSet());

    const auto writeback = [this](qint32 record, const QString &text) {
        rec().cursorrecord = record;
        rec().cursorcolumn = 20;
        w->savetextveld->setText(text);
        w->savetextbutton->click();
    };
    // Nothing at cursorrecord 0.
    writeback(0, QStringLiteral("nothing"));
    EXPECT_EQ(contents(path), before);
    // Only the 20 note bytes of that record change.
    writeback(3, QStringLiteral("checked"));
    QByteArray expected = before;
    expected.replace(2 * Length + 1604, 20, QByteArray("checked             "));
    EXPECT_EQ(contents(path), expected);
    bool painted = false;
    for (int y = 5; y <= 15; ++y)
        for (int x = 20; x < 62; ++x)
            painted = painted || w->chart.pixel(x, y) != ChartImage::background;
    EXPECT_TRUE(painted);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Past the data, or a file that is no longer what it was loaded as: refused, unchanged.
    writeback(6, QStringLiteral("beyond"));
    EXPECT_EQ(contents(path), expected);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4);
        f.write("X");   // the header's text spoilt
    }
    expected[4] = 'X';
    writeback(2, QStringLiteral("spoilt"));
    EXPECT_EQ(contents(path), expected);
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{QStringLiteral("can not save text in this file"),
                                                 QStringLiteral("can not save text in this file")}));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
}

TEST_F(MainRecording, WhileTheMainRecordingRunsTheNoteGoesToItNotIntoTheFileOnDisplay)
{
    // A finished recording painted in the viewer, the cursor on one of its records.
    const QString shown = started();
    for (int i = 0; i < 4; ++i)
        tick();
    w->stopoption->click();
    rec().viewfolder = recordingFolder() + QLatin1Char('/');
    rec().selectedfilename = QFileInfo(shown).fileName();
    rec().viewfileformat = 0;
    w->loadenvulscherm();
    ASSERT_TRUE(w->fileondisplay().isSet());
    const QByteArray before = contents(shown);
    // A new recording, then the note button, running and paused: the file on display stays as
    // it was; the running file takes the note in its next record.
    time.clock().advance(60000);
    w->recordoption->click();
    ASSERT_TRUE(rec().mainrecordingopen);
    const QString running = rec().mainrecordingpath;
    ASSERT_NE(QFileInfo(running).fileName(), QFileInfo(shown).fileName());
    tick();
    for (const char *phase : {"running", "paused"}) {
        SCOPED_TRACE(phase);
        if (QByteArrayView(phase) == "paused")
            w->pauseoption->click();
        rec().cursorrecord = 3;
        rec().cursorcolumn = 20;
        w->savetextveld->setText(QString::fromLatin1(phase));
        w->savetextbutton->click();
        EXPECT_EQ(contents(shown), before);
        EXPECT_TRUE(rec().mainrecordingopen);
    }
    w->recordoption->click();
    tick();
    EXPECT_EQ(note(running, int(records(running))), QStringLiteral("paused"));
    EXPECT_EQ(contents(shown), before);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.shownTexts().join('|').toStdString();
}

TEST_F(MainRecording, NeverIntoARunningRecordingNorAnOldLayout)
{
    // The running PID recording: refused with the box, nothing painted.
    const struct {
        const char *what;
        int type;
        bool pidrecording;
        bool written;
        bool painted;
        bool refused;
    } cases[] = {
        {"type 4", 4, false, true, true, false},
        {"type 3", 3, false, true, true, false},
        {"the running PID recording", 3, true, false, false, true},
        {"type 2", 2, false, false, true, false},
        {"type 1", 1, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Layout &l = *layoutFor(c.type, false);
        QByteArray bytes;
        for (int k = 0; k < 5; ++k) {
            Record r(l);
            if (k == 0) {
                // Every type with its header, so that detection needs no guess.
                const QString text = QStringLiteral("Brevok Datafile type %1 reclen = %2\r\n").arg(c.type).arg(l.length);
                for (int y = 0; y < int(text.size()); ++y)
                    r.setPixel(y + 1, text.at(y).unicode());
            }
            bytes += r.bytes();
        }
        const QString name = c.type == 3 ? QStringLiteral("No24_01_01__09_%1.frc").arg(c.type)
                                         : QStringLiteral("2024_01_01__09_0%1.frc").arg(c.type);
        const QString path = recordingFolder() + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        rec().viewfolder = recordingFolder() + QLatin1Char('/');
        rec().selectedfilename = name;
        rec().viewfileformat = 0;
        w->chart.clear();
        w->loadenvulscherm();
        ASSERT_EQ(w->fileondisplay().type, c.type);
        state().PIDform.pidrecording = c.pidrecording;
        rec().pidrecordingpath = path;
        w->chart.clear();
        rec().cursorrecord = 2;
        rec().cursorcolumn = 30;
        w->savetextveld->setText(QStringLiteral("note"));
        w->savetextbutton->click();
        EXPECT_EQ(contents(path) != bytes, c.written);
        bool painted = false;
        for (int y = 5; y <= 15; ++y)
            for (int x = 30; x < 54; ++x)
                painted = painted || w->chart.pixel(x, y) != ChartImage::background;
        EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(dialogs.shownTexts(), c.refused ? QStringList{QStringLiteral("can not save text in this file")}
                                                  : QStringList{});
        dialogs.clear();
        state().PIDform.pidrecording = false;
    }
}

} // namespace

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

} // namespace

TEST(ChartBoxShown, PaintsAgainOnlyWhenItsPictureChanged)
{
    // The PID window asks its charts to show their changes at every reply: a chart that did not
    // change is not painted again, one that did is.
    ChartImage chart(ChartImage::pidWidth, ChartImage::pidHeight, ChartImage::pidBackground);
    QWidget window;
    auto *box = new ChartBox(chart, &window);
    auto *probe = new QWidget(&window);   // painted in the same pass as the box
    probe->setGeometry(box->width() + 4, 0, 20, 20);
    window.resize(box->width() + 40, box->height() + 4);
    PaintCounter counter;
    box->installEventFilter(&counter);
    probe->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The picture as it is first shown.
    box->showchanges();
    probe->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(probe) > 0; }, 5000));

    const struct {
        const char *what;
        std::function<void()> change;
        bool painted;
    } steps[] = {
        {"a pixel set", [&] { chart.setPixel(3, 3, qRgb(255, 0, 0)); }, true},
        {"nothing changed", [] {}, false},
        {"moved left", [&] { chart.moveLeft(1); }, true},
        {"shown already", [] {}, false},
    };
    for (const auto &step : steps) {
        counter.paints.clear();
        step.change();
        box->showchanges();
        probe->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(probe) > 0; }, 5000)) << step.what;
        EXPECT_EQ(counter.paints.value(box) > 0, step.painted) << step.what;
    }
}
