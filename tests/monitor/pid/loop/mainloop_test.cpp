// The PID main loop on the fake driver and the core's state: pump and PID notes, the automatic
// start, stop and split of the recording (also across midnight), timed notes, labels, the
// injector level, failing driver calls and the tick's commands.

#include "pidloopfixture.h"
#include "commands.h"

#include "decoding.h"
#include "facsetformreads.h"
#include "recordlayout.h"
#include "recordvalues.h"

#include <QFileInfo>

using namespace pidtest;

namespace {

// Runs the loop from a chosen clock time (10:00 unless a subclass gives another) and fills the
// main window labels whose text the loop copies into chart notes and file names.
class MainLoop : public PidLoopTest {
protected:
    explicit MainLoop(const QTime &start = QTime(10, 0)) : PidLoopTest(start)
    {
        // The sleeping-pump test expects the note "sn: DEFGH", the 14th to 18th characters of this
        // text.
        main.setText(QStringLiteral("serialnumberlabel"), QStringLiteral("0123456789ABCDEFGHIJ"));
        // The feeding height shows up as its own timed note and inside the "AutoHeight32cm" note.
        main.setText(QStringLiteral("feedingheightlabel"), QStringLiteral("32cm"));
        // The first timed-note stage writes this text as a note, as the midnight test expects.
        main.setText(QStringLiteral("levellabel"), QStringLiteral("LN2 level 40cm"));
    }
    // In working mode 22 an awake pump gets no "pump ON" note on the first tick, while mode 5 does
    // (see the first test's cases).
    void mode22() { state().frmPump.PUMPINGMOODE = 22; }
    // The flag is the inverse of the argument: 0 means awake, 1 asleep.
    void awake(bool on) { state().live.sleepingflag = on ? 0 : 1; }
    // With "autorecordcheck" ticked, the loop starts a recording by itself once the pump is awake,
    // and starts nothing while it sleeps.
    void datalog(bool on) { main.setValue(QStringLiteral("autorecordcheck"), on ? 1 : 0); }
    // Reads the note at lastchartnote, so it needs at least one note to have been made;
    // surrounding spaces are trimmed.
    QString lastnote() const
    {
        const core::PIDformState &p = state().PIDform;
        return p.chartnotes[size_t(p.lastchartnote)].notetext.trimmed();
    }
};

// Starts at 23:00 so the tests can check that splits, stops and timed notes keep counting across
// midnight.
class MainLoopBeforeMidnight : public MainLoop {
protected:
    MainLoopBeforeMidnight() : MainLoop(QTime(23, 0)) {}
};

TEST_F(MainLoop, FirstTicksNoteThePumpOnlyWhenItChanges)
{
    const struct {
        const char *name;
        bool m22, awake;
        QStringList notes;
    } cases[] = {
        {"mode 22 awake", true, true, {}},
        {"mode 5 awake", false, true, {QStringLiteral("pump ON")}},
        {"mode 22 asleep", true, false, {}},
        {"mode 5 asleep", false, false, {}},
    };
    // Each case gets a fresh shared state, so a pump state left by an earlier case cannot hide or
    // cause a "pump ON" note.
    for (const auto &c : cases) {
        core::ScopedSharedState fresh;
        link();
        state().frmPump.PUMPINGMOODE = c.m22 ? 22 : 5;
        awake(c.awake);
        pid::recordbutton_Click();
        ticks(1);
        EXPECT_EQ(notes(), c.notes) << c.name;
        // A sleeping pump leaves PumpingOnTime unset, whatever the mode.
        EXPECT_EQ(pid().PumpingOnTime > 0, c.awake) << c.name;
        pid::stoprecording();
    }
}

TEST_F(MainLoop, PidStateNotesAndTheReadyMoment)
{
    mode22();
    awake(true);
    pid::recordbutton_Click();
    pid().PIDnotready = 0;
    ticks(1);
    EXPECT_TRUE(notes().isEmpty());   // the first tick at 0: no "Ready-2"
    pid().PIDnotready = 2;
    ticks(1);
    pid().PIDnotready = 1;
    ticks(1);
    EXPECT_EQ(lastnote(), QStringLiteral("Ready-1"));
    // Entering Ready-1 schedules the timed notes 50 s ahead, rounded to a whole second.
    EXPECT_EQ(pid().txtinfileSaveMoment, qint32(std::nearbyint(pid().NUtimer + 50)));
    pid().PIDnotready = 0;
    ticks(1);
    EXPECT_EQ(lastnote(), QStringLiteral("Ready-2"));
    EXPECT_EQ(pid().txtinfileSavegeweest, 0);   // the stage stays
}

TEST_F(MainLoop, ASleepingPumpsRecordingStops720SecondsLaterUnlessItWakes)
{
    mode22();
    awake(true);
    datalog(true);
    ticks(1);
    ASSERT_TRUE(pid().pidrecording);
    awake(false);
    ticks(1);
    // The time at which the pump was first seen asleep; the stop moment is counted from it.
    const double slept = pid().NUtimer;
    EXPECT_EQ(notes().mid(notes().size() - 2),
              (QStringList{QStringLiteral("pump OFF"), QStringLiteral("sn: DEFGH")}));
    // For example, a pump asleep at 3600 s gets the stop moment 4320.
    EXPECT_EQ(pid().SetRecordOffTimeM26, qint32(std::nearbyint(slept + 720)));
    ticks(720);   // at the stop moment itself it still records
    EXPECT_TRUE(pid().pidrecording);
    ticks(1);
    EXPECT_FALSE(pid().pidrecording);
    // The on time goes back to -90000, the same value the stop moment takes when a wake cancels it
    // below.
    EXPECT_EQ(pid().PumpingOnTime, -90000);
    ticks(5);   // asleep: "datalog" starts nothing
    EXPECT_FALSE(pid().pidrecording);

    // Waking within the 720 s cancels the stop.
    awake(true);
    // Datalog is still ticked, so waking starts a new recording on the next tick.
    ticks(1);
    ASSERT_TRUE(pid().pidrecording);
    awake(false);
    // 500 s is within the 720 s window, so the stop is still pending.
    ticks(500);
    awake(true);
    ticks(1);
    EXPECT_EQ(pid().SetRecordOffTimeM26, -90000);
    // The old stop moment (500 + 720 s after the sleep) has passed, yet recording goes on because
    // it was cancelled.
    ticks(400);
    EXPECT_TRUE(pid().pidrecording);
}

TEST_F(MainLoop, ARecordingIsSplitOnceMoreThan300AndAHalfMinutesHavePassed)
{
    mode22();
    awake(true);
    pid().ZeroFlow = 12;
    pid::recordbutton_Click();
    const QString first = state().recording.pidrecordingpath;
    // The lock is ticked before the split so the test can see it handed over to the new file.
    pid::setlockwitcheck(true);
    // Each of these ticks moves the clock by the given milliseconds, so 300 ticks make 300
    // minutes.
    ticks(300, 60000);      // 300 minutes
    ticks(1, 29000);        // 300.48: still one file
    EXPECT_EQ(state().recording.pidrecordingpath, first);
    ticks(1, 2000);         // 300.52: split, the old file closed
    EXPECT_FALSE(pid().pidrecording);
    ticks(1, 700);          // the pause of a second passes between the ticks
    EXPECT_FALSE(pid().pidrecording);
    ticks(1, 300);          // a second after the split: the new file
    const QString second = state().recording.pidrecordingpath;
    EXPECT_NE(second, first);
    EXPECT_TRUE(pid().pidrecording);
    EXPECT_TRUE(pid().lockwitcheck);   // given back, its notes in the new file
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("scale 1"), QStringLiteral("lockwhite on")}));
    // Size of one type-3 record; the header takes the same length, as the two sizes below show.
    const qint64 length = recording::type3Layout().length;
    // Header and 301 ticks in the first; the tick that opened it is the new file's first record.
    EXPECT_EQ(QFileInfo(first).size(), 302 * length);
    // The second file holds its header plus one record.
    EXPECT_EQ(QFileInfo(second).size(), 2 * length);
    // The new file's timed notes start 20 s after the split.
    EXPECT_EQ(pid().txtinfileSaveMoment, qint32(std::nearbyint(pid().NUtimer + 20)));
    EXPECT_EQ(pid().txtinfileSavegeweest, 0);
}

// 300.5 minutes after 23:00 is 04:00:30; reaching it needs the clock to keep going past midnight
// instead of wrapping.
TEST_F(MainLoopBeforeMidnight, TheLoopsTimesRunOnPastMidnight)
{
    // Started at 23:00: split at the first tick after 04:00:30.
    pid::recordbutton_Click();
    const QString first = state().recording.pidrecordingpath;
    ticks(300, 60000);   // 04:00
    EXPECT_EQ(state().recording.pidrecordingpath, first);
    // 31 s more gives 04:00:31, past 04:00:30, so this tick splits.
    ticks(1, 31000);     // 04:00:31: split
    ticks(1);            // the new file
    EXPECT_NE(state().recording.pidrecordingpath, first);
    EXPECT_TRUE(pid().pidrecording);
}

TEST_F(MainLoopBeforeMidnight, ARecordingWhosePumpSleptAt2355StopsAfter0007)
{
    mode22();
    awake(true);
    datalog(true);
    ticks(1);
    ASSERT_TRUE(pid().pidrecording);
    // From 23:00 plus the first tick, 54 minutes bring the clock to about 23:54.
    ticks(54, 60000);
    awake(false);
    ticks(1, 60000);    // 23:55: stop moment 00:07
    ticks(11, 60000);   // 00:06
    EXPECT_TRUE(pid().pidrecording);
    // The stop moment 00:07 lies after midnight and is still reached, so it is held on a running
    // time.
    ticks(2, 60000);    // 00:08
    EXPECT_FALSE(pid().pidrecording);
}

TEST_F(MainLoopBeforeMidnight, TimedNotesRunThroughTheirStagesAcrossMidnight)
{
    mode22();
    awake(true);
    pid::recordbutton_Click();
    ticks(1);                 // the pump seen awake: minutes count from here
    // 131 one-minute ticks after 23:00 reach 01:11, with the hourly stage coming twice (the
    // 130-minute note).
    ticks(131, 60000);        // to 01:11
    const QStringList n = notes();
    const QStringList expected = {
        QStringLiteral("1 min. ON"), QStringLiteral("LN2 level 40cm"),            // stage 0, 20 s
        QStringLiteral("32cm"), QStringLiteral("32cm"), QStringLiteral("32cm"),   // stages 1 to 3
        QStringLiteral("scale 1"), QStringLiteral("lockwhite on"),                // stage 4: re-lock
        QStringLiteral("130 min. ON"), QStringLiteral("scale 1"), QStringLiteral("lockwhite on"),
    };
    EXPECT_EQ(n.mid(0, expected.size()), expected);
    // Stage 5 is the hourly stage; it stays there and only its moment moves on.
    EXPECT_EQ(pid().txtinfileSavegeweest, 5);
}

// The timed notes' hourly stage re-locks the chart and, in working mode 22 with "auto scale",
// resets the scale from the running pressure (at least 1); the note says so while recording.
TEST_F(MainLoop, TheHourlyStageResetsTheScaleFromTheRunningPressure)
{
    const struct {
        const char *name;
        bool m22, autoscale;
        float runpress, scale;
        const char *note;   // nullptr: no scale note after the re-lock's
        float later;        // an hour later at twice the pressure
    } cases[] = {
        {"mode 22, 100 mbar", true, true, 100, 3.6f, "scale:3.6", 7.1f},
        {"mode 22, 50 mbar", true, true, 50, 1.8f, "scale:1.8", 3.6f},
        {"mode 22, 10 mbar: at least 1", true, true, 10, 1, "scale:1", 1},
        {"mode 22 without auto scale", true, false, 100, 1, nullptr, 1},
        {"mode 5", false, true, 100, 1, nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state().frmPump.PUMPINGMOODE = c.m22 ? 22 : 5;
        awake(true);
        pid().autoscalecheck = c.autoscale;
        // The first tick wakes the pump and starts the minutes.
        pid().sens1busylabel = QStringLiteral("0");   // no run: the growing scale stays out
        pid::recordbutton_Click();
        ticks(1);
        // Combo index 5 sets the scale to 3 (checked after the 30 ticks), so any reset to another
        // value can be seen.
        pid::setdisplayscaleCombo(5);
        pid().RunnPress = c.runpress;
        // Jumps the timed notes straight to the hourly stage, due 30 s from now.
        pid().txtinfileSavegeweest = 5;
        pid().txtinfileSaveMoment = qint32(std::nearbyint(pid().NUtimer + 30));
        const qsizetype before = notes().size();
        // After 30 ticks the clock stands exactly at the moment, and the stage does not fire yet;
        // it fires on the next tick.
        ticks(30);
        EXPECT_EQ(notes().size(), before);   // not yet due
        EXPECT_FLOAT_EQ(pid().dezeschaal, 3);
        ticks(1);
        QStringList expected = {pid().recminlabel + QStringLiteral(" min. ON"), QStringLiteral("scale 1"),
                                QStringLiteral("lockwhite on")};
        if (c.note)
            expected << QLatin1String(c.note);
        EXPECT_EQ(notes().mid(before), expected);
        EXPECT_FLOAT_EQ(pid().dezeschaal, c.scale);
        // The next hourly stage is scheduled 3600 s after this one.
        EXPECT_EQ(pid().txtinfileSaveMoment, qint32(std::nearbyint(pid().NUtimer + 3600)));
        EXPECT_EQ(pid().txtinfileSavegeweest, 5);
        // An hour later the stage comes again, the scale reset once more.
        pid().RunnPress = 2 * c.runpress;
        ticks(3600);   // due once past the moment
        EXPECT_EQ(notes().size(), before + expected.size());
        ticks(1);
        EXPECT_FLOAT_EQ(pid().dezeschaal, c.later);
        ticks(1);   // the next tick's chart shows it
        // The display box shows the new scale through the same single-number text that the reply
        // decoder uses.
        EXPECT_EQ(pid().displayscalebox, replydecoder::singletext(c.later));
        pid::stoprecording();
    }
}

// Counted from the first tick, which sees the pump awake: 89 s is 1.48 min and shows 1, 91 s is
// 1.52 min and shows 2, so the label rounds to the nearest minute.
TEST_F(MainLoop, TheMinutesLabelCountsFromTheWakingWhileRecording)
{
    const struct {
        qint64 after;
        const char *shown;
    } cases[] = {{89000, "1"}, {2000, "2"}};
    awake(true);
    pid::recordbutton_Click();
    ticks(1);
    for (const auto &c : cases) {
        ticks(1, c.after);
        EXPECT_EQ(pid().recminlabel, QLatin1String(c.shown));
    }
    // The second click stops the recording, and the label falls back to 0.
    pid::recordbutton_Click();
    ticks(1);
    EXPECT_EQ(pid().recminlabel, QStringLiteral("0"));
}

TEST_F(MainLoop, PidCounterAndItsBar)
{
    const struct {
        qint16 counter;
        const char *box;
        qint32 bar;
    } cases[] = {{0, "0", 1}, {1, "1", 1}, {2, "2", 12}, {50, "50", 60}, {90, "90", 95}, {-5, "-5", 1}};
    for (const auto &c : cases) {
        pid().PIDteller = c.counter;
        ticks(1);
        EXPECT_EQ(pid().pidcounterbox, QLatin1String(c.box)) << c.counter;
        EXPECT_EQ(pid().PIDtellerbar, c.bar) << c.counter;
        // A negative counter is not kept after the tick.
        EXPECT_GE(pid().PIDteller, 0);
    }
}

TEST_F(MainLoop, AnAlarmIsNotedOnceAndAgainWhenItReturns)
{
    pid::recordbutton_Click();
    // The alarm is noted only while the main window's alarm text is visible.
    main.setVisible(QStringLiteral("txtAlarm"), true);
    state().frmPump.alarmm = 2;
    ticks(3);
    const QString text = recording::alarmtext(2);
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("pump ON"), QStringLiteral("ALARM 2"), text}));
    main.setVisible(QStringLiteral("txtAlarm"), false);
    ticks(1);
    // Shown again after a tick hidden, the alarm counts as new and adds its two notes once more.
    main.setVisible(QStringLiteral("txtAlarm"), true);
    ticks(1);
    EXPECT_EQ(notes().size(), 5);
    EXPECT_EQ(notes().at(3), QStringLiteral("ALARM 2"));
}

TEST_F(MainLoop, InjectorLevel)
{
    mode22();
    const struct {
        qint32 count;
        const char *temperature;
        const char *label;
        bool question;
        qint32 height, top;
    } cases[] = {
        {900, "-190.0", "<1 mm", false, 75, 2340},      // d = -100, level -50 shown as <1
        {460, "-190.0", "45.0 mm", false, 955, 1460},   // d = 10, level 5
        {460, "-170.0", "50.0 mm", true, 1055, 1360},   // d = 10, level 10, "?"
    };
    // The C locale makes the level label use a decimal point.
    QLocale::setDefault(QLocale::c());
    for (const auto &c : cases) {
        // The fake driver answers the main sensor's ADC reads with these values: an integer count
        // and a temperature text.
        driver.adc[{snMain, rsInt}] = c.count;
        driver.adc[{snMain, rsTemprature}] = QString::fromLatin1(c.temperature);
        ticks(1);
        EXPECT_EQ(pid().injlevlmmlabel, QLatin1String(c.label));
        EXPECT_EQ(main.text(QStringLiteral("injlevellabel")), QStringLiteral("injector LN2  level  ") + QLatin1String(c.label));
        EXPECT_EQ(pid().dubblabelvisible, c.question);
        EXPECT_EQ(pid().InjLN2levelshapeheight, c.height);
        // Height plus top is 2415 in each case, so the shape's lower edge stays put and grows
        // upward, 100 per 5 mm between the last two cases.
        EXPECT_EQ(pid().InjLN2levelshapetop, c.top);
    }
}

TEST_F(MainLoop, AFailingDriverCallShowsErrorAndTheTickGoesOn)
{
    pid::recordbutton_Click();
    // Every ADC call fails with this error until the failures are cleared.
    driver.failing[QStringLiteral("ADC")] = core::Error{91, QStringLiteral("driver gone")};
    pid().PIDteller = 7;
    ticks(1);
    EXPECT_EQ(pid().pidcounterbox, QStringLiteral("error"));
    // The tick still writes its record, so the file holds the header plus one record.
    EXPECT_EQ(QFileInfo(state().recording.pidrecordingpath).size(), 2 * recording::type3Layout().length);
    EXPECT_FALSE(state().facsetform.tijdtestlabel.isEmpty());
    EXPECT_TRUE(pid().cursorlinevisible);
    driver.failing.clear();
    ticks(1);
    // The box shows the counter again as soon as the driver answers.
    EXPECT_EQ(pid().pidcounterbox, QStringLiteral("7"));
}

TEST_F(MainLoop, TheTicksCommandsInTheirOrder)
{
    // The ping first, then the calibration read of the 30th tick, then "rm c0 10".
    ticks(29);
    driver.clear();
    // A pending ping goes out first ("rm 64") and is cleared in the same tick.
    state().link.pingpending = true;
    ticks(1);
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("rm 64"), QStringLiteral("rm 36c 9"), QStringLiteral("rm 303 6"),
                                            QStringLiteral("rm 31a 5"), QStringLiteral("rm 445 1"), QStringLiteral("rm 760 2"),
                                            QStringLiteral("rm c0 10")}));
    EXPECT_FALSE(state().link.pingpending);
    // With the fake driver's replies, the calibration read leaves the current nozzle factor shown
    // as "--".
    EXPECT_EQ(state().facsetform.nozzfactornow, QStringLiteral("--"));
    driver.clear();
    ticks(1);
    // The 31st tick sends only the per-tick read.
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm c0 10")});
}

TEST_F(MainLoop, TheChartRestartsAtTheFourthTick)
{
    mode22();
    pid().lockwitcheck = true;
    pid().ZeroFlow = 20.5f;
    ticks(3);
    // Each tick moves the chart one step until the restart.
    EXPECT_EQ(pid().xcoord, 3);
    ticks(1);
    EXPECT_EQ(pid().xcoord, 1);
    // The restart locks the chart at the zero flow held at that moment.
    EXPECT_EQ(pid().lockwitbij, 20.5f);
    EXPECT_EQ(pid().lockwhiteoffset, 4);   // 3.5 to even
    EXPECT_EQ(pid().StartupTeller, 4);
    ticks(40);
    // The startup counter stops at 30.
    EXPECT_EQ(pid().StartupTeller, 30);
}

TEST_F(MainLoop, AutoHeightIsNotedAndReLocksWhenThePidIsReady)
{
    mode22();
    awake(true);
    pid::recordbutton_Click();
    // A running auto-height countdown makes the tick note the feeding height.
    state().live.autoheightcountdown = 250;
    pid().PIDnotready = 2;
    ticks(1);
    EXPECT_EQ(notes(), QStringList{QStringLiteral("AutoHeight32cm")});
    pid().PIDnotready = 0;
    ticks(1);
    // Becoming ready notes Ready-2, the height again, and then re-locks the chart.
    EXPECT_EQ(notes().mid(1), (QStringList{QStringLiteral("Ready-2"), QStringLiteral("AutoHeight32cm"),
                                           QStringLiteral("scale 1"), QStringLiteral("lockwhite on")}));
    EXPECT_TRUE(pid().lockwitcheck);
}

TEST_F(MainLoop, TheZeroPidLevelShowsWhenTheFlowWantedStands)
{
    pid().showvaluesbutton = true;
    // All four of the wanted flow's last values are equal, which is the standing case that shows
    // the level in green.
    pid().PIDFlltotlabel = pid().vorigpidflgw = pid().vorvorpidflgw = pid().vorvor2pidflgw = QStringLiteral("12.50");
    ticks(1);
    EXPECT_EQ(pid().zeroPIDlabel, QStringLiteral("12.50"));
    EXPECT_EQ(pid().zeroPIDlabelcolour, core::rgb(0, 255, 0));
    pid().PI_I_term = 3;
    ticks(1);
    EXPECT_EQ(pid().zeroPIDlabelcolour, 0u);
    EXPECT_TRUE(pid().vorigpidflgw.isEmpty());
}

TEST_F(MainLoop, AnAutomaticStartWithoutAFileSaysSoOnceUntilDatalogIsTickedAgain)
{
    mode22();
    awake(true);
    datalog(true);
    bool refuse = true;
    // Refuses to create any file while refuse is set, reporting the given error text; otherwise it
    // builds the usual writer.
    state().recording.makewriter = [&refuse](const QString &folder, recording::RecordingKind kind, const QDateTime &start,
                                             const QByteArray &header, QString *error) {
        if (refuse) {
            if (error)
                *error = QStringLiteral("Permission denied");
            return std::unique_ptr<recording::RecordWriter>();
        }
        return recording::RecordWriter::create(folder, kind, start, header, error);
    };
    for (int i = 0; i < 3; ++i) {
        {
            // Each tick runs inside a driver bracket, and events are passed afterwards so that any
            // dialog the tick queued gets shown.
            core::DriverBracket bracket;
            ticks(1);
        }
        core::passevents();
    }
    // Three failed automatic starts show the error dialog only once.
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in fileopen")});
    EXPECT_EQ(pid().recordbutton, QStringLiteral("Record"));
    datalog(false);
    ticks(1);
    // Unticking and ticking datalog again re-arms the message, so the next failure shows it a
    // second time.
    datalog(true);
    ticks(1);
    EXPECT_EQ(dialogs.shownTexts().size(), 2);
    refuse = false;
    ticks(1);
    // Once files can be created, the automatic start succeeds without another dialog.
    EXPECT_TRUE(pid().pidrecording);
    EXPECT_EQ(dialogs.shownTexts().size(), 2);
}

} // namespace
