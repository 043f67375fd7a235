// The main recording in the monitor as it runs: the real driver on a private bus, the simulated
// pump, the start-up, the scheduler's ticks and the reply decoder. "datalog" records a file
// whose records hold the values of their tick and the live chart's columns; the watchdog's port
// test closes the recording and starts a new file afterwards.
#include "graphicsform2.h"
#include "type4expect.h"

#include "monitoronpump.h"
#include "monitorstart.h"

#include "qtprint.h"

#include "frmpump.h"
#include "mastertimerform.h"

#include "driverlink.h"
#include "forms.h"
#include "sharedstate.h"

#include "livechart.h"
#include "recordingfile.h"
#include "recordlayout.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace recording;

namespace {

constexpr int Length = 1758;

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a recording tick left: the records it wrote, with the values of its moment.
struct Tick {
    QString path;
    qint64 recordsBefore = 0, recordsAfter = 0;
    QList<std::pair<Field, qint32>> values;
    qint16 sleepingflag = 0;
};

// The data viewer, noting after each recording tick what the tick wrote and what the driver and
// the state held then (nothing runs between the writing and the note: the tick holds the
// driver and handles no events).
class NotingViewer : public GraphicsForm2 {
public:
    void Mainloop() override
    {
        core::RecordingState &r = core::shared().recording;
        Tick t;
        t.recordsBefore = r.mainrecordingopen ? QFileInfo(r.mainrecordingpath).size() / Length : 0;
        const QString before = r.mainrecordingpath;
        GraphicsForm2::Mainloop();
        t.path = r.mainrecordingpath;
        if (t.path != before)
            t.recordsBefore = 0;
        t.recordsAfter = QFileInfo(t.path).size() / Length;
        if (core::PumpDriver *d = core::driver())
            t.values = type4ValuesNow(*d, mainwindow::frmPump::instance()->panelmodel());
        t.sleepingflag = core::shared().live.sleepingflag;
        ticks.push_back(t);
    }
    std::vector<Tick> ticks;
};

class RecordingOnMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = true;
        run = std::make_unique<decodertest::MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) {
            forms.registerWindow(QStringLiteral("GraphicsForm2"), [] { return new NotingViewer; });
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        viewer = static_cast<NotingViewer *>(state().forms.touchAs<GraphicsForm2>(QStringLiteral("GraphicsForm2")));
        ASSERT_TRUE(viewer);
        main = run->window();
        run->dialogs.clear();
    }
    core::SharedState &state() { return run->state(); }
    core::RecordingState &rec() { return state().recording; }
    // Lets the scheduler run until the viewer has seen n more recording ticks.
    bool ticks(std::size_t n)
    {
        const std::size_t until = viewer->ticks.size() + n;
        return run->waitfor([&] { return viewer->ticks.size() >= until; }, int(n) * 3000 + 5000);
    }
    // The scheduler stopped: the test runs the ticks itself.
    void holdscheduler()
    {
        if (auto *m = qobject_cast<core::Mastertimerform *>(state().forms.loaded(QStringLiteral("Mastertimerform"))))
            m->MASTERtimer.stop();
    }
    void runscheduler()
    {
        if (auto *m = qobject_cast<core::Mastertimerform *>(state().forms.loaded(QStringLiteral("Mastertimerform"))))
            m->MASTERtimer.start();
    }
    // The link stands and the pump's parameters are read: a recording tick samples.
    bool linked()
    {
        const core::SharedState &s = state();
        return s.link.startupdone && s.link.pumpinitialised && s.refresh.refreshenabled && !s.link.nopump
            && !s.link.linknotready;
    }

    void recordingtick() { main->RS239timer_Timer(); }
    // A recording started by hand ("datalog" off), the scheduler held, three samples. On a loaded
    // machine a late reply may have the monitor load again meanwhile: the link is waited for first.
    QString recordbyhand()
    {
        EXPECT_TRUE(run->waitfor([this] { return linked(); }, 60000)) << run->fetchlog().toStdString();
        holdscheduler();
        if (main->autorecordcheck->isChecked())
            main->autorecordcheck->click();
        // "Record" asks the driver for the pump's information, at most half a second: a driver
        // slower than that refuses the click with a box ("no pump, can not recording"), and the
        // user clicks again once it answers.
        const auto answers = [] {
            core::PumpDriver *d = core::driver();
            const core::Expected<QString> info = d ? d->PumpInfo() : core::Expected<QString>(core::Error::noDriver());
            return info.ok() && !info.value().isEmpty();
        };
        QDeadlineTimer deadline(60000);
        bool refused = false;
        while (!rec().mainrecordingopen && !deadline.hasExpired()) {
            if (!run->waitfor(answers, int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            viewer->recordoption->click();
            refused = refused || !rec().mainrecordingopen;
        }
        EXPECT_TRUE(rec().mainrecordingopen) << run->dialogs.shownTexts().join('|').toStdString();
        if (refused)
            run->dialogs.clear();   // the refusals' boxes
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(run->waitfor([this] { return linked(); }, 30000)) << run->fetchlog().toStdString();
            recordingtick();
        }
        return rec().mainrecordingpath;
    }
    // The watchdog past its quiet ticks: the port test, then the link restored. On a loaded
    // machine the port test's own reading of the pump's parameters may give up (its passes are
    // counted); the monitor then loads again once the pump talks, on its ticks: they run until
    // the link stands, and true says so.
    bool porttest()
    {
        state().frmPump.nocommunicationcounter = 103;
        state().link.replyeventcount = 0;
        main->RS232timer_Timer();
        EXPECT_EQ(state().frmPump.nocommunicationcounter, 0);
        if (linked())
            return false;
        runscheduler();
        EXPECT_TRUE(run->waitfor([this] { return linked(); }, 60000))
            << "no link after the port test; the start-up's log:\n" << run->fetchlog().toStdString();
        holdscheduler();
        return true;
    }

    std::unique_ptr<decodertest::MonitorOnPump> run;
    NotingViewer *viewer = nullptr;
    mainwindow::frmPump *main = nullptr;
};

TEST_F(RecordingOnMonitor, DatalogRecordsTheValuesAndColumnsOfEachTick)
{
    ASSERT_TRUE(state().frmPump.PUMPINGMOODE != 22 && setpointmode(state().frmPump.PUMPINGMOODE).plotmain)
        << state().frmPump.PUMPINGMOODE;
    if (!main->autorecordcheck->isChecked())
        main->autorecordcheck->click();
    ASSERT_TRUE(run->waitfor([this] { return rec().mainrecordingopen; }, 5000));
    const QString path = rec().mainrecordingpath;
    ASSERT_TRUE(ticks(5));

    // The pump is switched off through the driver: the next record notes it.
    ASSERT_TRUE(core::driver()->PumpWrite(QStringLiteral("pof")).ok());
    ASSERT_TRUE(run->waitfor([this] { return !viewer->ticks.empty() && viewer->ticks.back().sleepingflag == 1; }, 15000));
    ASSERT_TRUE(ticks(2));
    EXPECT_TRUE(rec().mainrecordingopen);
    EXPECT_EQ(rec().mainrecordingpath, path);
    EXPECT_TRUE(run->dialogs.shownTexts().isEmpty()) << run->dialogs.shownTexts().join('|').toStdString();

    const QByteArray file = contents(path);
    const auto record = [&](qint64 k) { return Record(type4Layout(), file.mid((k - 1) * Length, Length)); };
    std::size_t checked = 0;
    bool sleptseen = false, noted = false;
    for (const Tick &t : viewer->ticks) {
        if (t.path != path)
            continue;
        for (qint64 k = t.recordsBefore + 1; k <= t.recordsAfter; ++k) {
            const Record r = record(k);
            SCOPED_TRACE(k);
            for (const auto &[field, value] : t.values)
                EXPECT_EQ(r.value(field), value) << type4Layout().find(field)->name;
            if (k == 1)
                continue;
            ++checked;
            // The column: the pump's state bars, and the main temperature's trace, which starts
            // in this column on the row of the sample before.
            const qint32 pstatus = r.value(Field::pstatus);
            const auto black = [&](int row) { return fromStoredColour(r.pixel(row)) == livecolours::black; };
            EXPECT_TRUE(black(390));
            EXPECT_EQ(black(388), pstatus != 0);
            EXPECT_EQ(black(386), pstatus == -1);
            if (k >= 3) {
                const qint32 before = record(k - 1).value(Field::maintemp);
                if (before > -500 && before < 500) {
                    EXPECT_TRUE(black(*temperatureRow(before))) << before;
                }
            }
            // "pump OFF" in the first record after the tick that found the pump asleep.
            if (sleptseen && !noted) {
                EXPECT_EQ(r.note().trimmed(), QStringLiteral("pump OFF"));
                noted = true;
            }
        }
        if (t.sleepingflag == 1)
            sleptseen = true;
    }
    EXPECT_GE(checked, 6u);
    EXPECT_TRUE(noted);
}

TEST_F(RecordingOnMonitor, TheWatchdogsPortTestClosesTheFileAndStartsANewOne)
{
    const QString first = recordbyhand();
    // The pump falls silent, past the watchdog's quiet ticks; it answers again by the port test.
    run->pump().setFault(sim::Fault::NoReply, -1);
    recordingtick();
    run->pump().setFault(sim::Fault::None);
    const bool reloaded = porttest();

    // The old file closed whole; a new one under another name (a name of the same minute is
    // taken, so the next is used).
    ASSERT_TRUE(rec().mainrecordingopen) << run->dialogs.shownTexts().join('|').toStdString();
    const QString second = rec().mainrecordingpath;
    EXPECT_NE(second, first);
    EXPECT_TRUE(viewer->recordoption->isChecked());
    const QByteArray closed = contents(first);
    EXPECT_EQ(closed.size() % Length, 0);
    EXPECT_GE(closed.size(), 5 * Length);
    // The new file starts with one record; after a reload the ticks that ran meanwhile added theirs.
    const qint64 opened = QFileInfo(second).size();
    if (!reloaded) {
        EXPECT_EQ(opened, Length);
    }
    for (int i = 0; i < 3; ++i) {
        // A tick samples while the link stands; a driver that is slow to answer on a loaded
        // machine is waited for, not taken for a lost record.
        ASSERT_TRUE(run->waitfor([this] { return linked(); }, 30000)) << run->fetchlog().toStdString();
        recordingtick();
    }
    EXPECT_EQ(contents(first), closed);
    EXPECT_EQ(QFileInfo(second).size(), opened + 3 * Length);
    // A give-up of the port test's reading, answered by the reload, is the only box allowed.
    QStringList boxes = run->dialogs.shownTexts();
    if (reloaded)
        boxes.removeAll(QStringLiteral("No data, Kaliver starts without pump"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(RecordingOnMonitor, APausedRecordingStaysStoppedAfterThePortTest)
{
    const QString first = recordbyhand();
    viewer->pauseoption->click();
    const bool reloaded = porttest();
    EXPECT_FALSE(rec().mainrecordingopen);
    EXPECT_TRUE(viewer->stopoption->isChecked());
    EXPECT_EQ(QDir(recordingFolder()).entryList(QDir::Files), QStringList{QFileInfo(first).fileName()});
    QStringList boxes = run->dialogs.shownTexts();
    if (reloaded)
        boxes.removeAll(QStringLiteral("No data, Kaliver starts without pump"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

} // namespace
