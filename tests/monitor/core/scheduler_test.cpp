// The master scheduler stepped in 15 ms passes of virtual time.
#include "commands.h"
#include "corefixture.h"
#include "masterscheduler.h"
#include "mastertimerform.h"
#include "registration.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <cmath>
#include <new>

namespace {

using coretest::CoreTest;
using core::MasterScheduler;

// A tick is due at the first step of the 1/64 s time base past its time and runs in the first
// 15 ms pass that reaches that step: up to two steps either way.
constexpr double Jitter = 2 * 1000.0 / 64;

class Scheduler : public CoreTest {
protected:
    void SetUp() override
    {
        link();
        driver.clear();
        MasterScheduler::init();
        sched().maintickon = true;
        core::Hooks &h = state().hooks;
        h.RS232timer_Timer = [this] { mains << time.now(); };
        h.RS239timer_Timer = [this] { records << time.now(); };
        h.RS23Atimer_Timer = [this] { factories << time.now(); };
        h.animatedrips = [this] { drips << sched().timebase; };
        h.animaterisingln2 = [this] { clouds << sched().timebase; };
        h.Timer8_Timer = [this] { charts << time.now(); };
        h.movemouseevent = [this] { nudges << time.now(); };
    }
    core::SchedulerState &sched() { return state().scheduler; }
    // n passes, 15 ms apart.
    void step(int n)
    {
        for (int i = 0; i < n; ++i) {
            time.advance(core::Mastertimerform::PassMs);
            MasterScheduler::pass();
        }
    }
    void stepMs(qint64 ms) { step(int(ms / core::Mastertimerform::PassMs)); }
    static QList<qint64> gaps(const QList<qint64> &at)
    {
        QList<qint64> g;
        for (qsizetype i = 1; i < at.size(); ++i)
            g << at[i] - at[i - 1];
        return g;
    }

    QList<qint64> mains, records, factories, charts, nudges;
    QList<double> drips, clouds;
};

TEST_F(Scheduler, FirstPassResyncsThenTheTicksFollowEachOther)
{
    step(1);
    EXPECT_TRUE(mains.isEmpty());   // the resync pass
    EXPECT_DOUBLE_EQ(sched().timebase, 36000);
    step(1);
    ASSERT_EQ(mains.size(), 1);
    EXPECT_EQ(mains[0], 30);
    EXPECT_EQ(sched().lblTimer.text(), QStringLiteral("0.031 sec"));
    stepMs(1000);
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(factories.size(), 1);
    EXPECT_NEAR(double(records[0] - mains[0]), 500, 16);
    EXPECT_NEAR(double(factories[0] - mains[0]), 750, 16);
}

TEST_F(Scheduler, TickCountsPerMainTickByInterval)
{
    struct Case {
        float interval;
        int records, factories;   // per main tick
    };
    for (const Case c : {Case{1, 1, 1}, Case{0.7f, 1, 0}, Case{2, 2, 2}}) {
        mains.clear();
        records.clear();
        factories.clear();
        step(2);
        sched().maintickinterval = c.interval;
        stepMs(2000);   // settle on the new interval
        const qsizetype m0 = mains.size(), r0 = records.size(), f0 = factories.size();
        stepMs(14000);
        const double ticks = double(mains.size() - m0);
        EXPECT_NEAR(ticks, 14 / double(c.interval), 1) << c.interval;
        EXPECT_NEAR(double(records.size() - r0), ticks * c.records, 1) << c.interval;
        EXPECT_NEAR(double(factories.size() - f0), ticks * c.factories, 1) << c.interval;
    }
}

TEST_F(Scheduler, OneTickPerPassMainFirst)
{
    step(2);
    // Main and recording due in the same pass: only the main tick runs, and re-arms the
    // recording tick 0.5 s on.
    sched().mainnext = sched().timebase + 0.01;
    sched().recordnext = sched().timebase + 0.005;
    mains.clear();
    records.clear();
    step(2);
    ASSERT_EQ(mains.size(), 1);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_DOUBLE_EQ(sched().recordnext, sched().lastmaintime + 0.5);

    // Recording and factory due together: the recording tick, the factory tick a pass later.
    sched().recordnext = sched().factorynext = sched().timebase + 0.001;
    sched().mainnext = sched().timebase + 10;
    for (int i = 0; i < 3 && records.isEmpty(); ++i)
        step(1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(factories.isEmpty());
    for (int i = 0; i < 3 && factories.isEmpty(); ++i)
        step(1);
    ASSERT_EQ(factories.size(), 1);
    EXPECT_GT(factories[0], records[0]);
}

TEST_F(Scheduler, PhaseLockMovesOnlyOnAFreshCounter)
{
    const std::pair<int, double> cases[] = {{35, 0}, {41, -0.05}, {199, -0.05}, {29, 0.05}, {0, 0.05},
                                            {200, 0}, {250, 0}, {30, 0}, {40, 0}};
    step(2);
    for (auto [counter, shift] : cases) {
        double armed = 0;
        state().hooks.RS232timer_Timer = [&] { armed = sched().mainnext; };
        sched().setpumpphasecounter(qint16(counter));
        armed = 0;
        while (armed == 0)
            step(1);
        EXPECT_NEAR(sched().mainnext - armed, shift, 1e-9) << counter;
        if (counter == 41) {
            EXPECT_EQ(sched().mid29mslabel, QStringLiteral("--@41"));
        }
        if (counter == 29) {
            EXPECT_EQ(sched().mid29mslabel, QStringLiteral("++@29"));
        }
        // The same counter, not received again: the next tick is left alone.
        armed = 0;
        while (armed == 0)
            step(1);
        EXPECT_NEAR(sched().mainnext - armed, 0, 1e-9) << counter << " stale";
    }
}

TEST_F(Scheduler, WithoutCycleCounterTheMainTickKeepsItsInterval)
{
    // A pump that never sends its counter: recordings keep 1 sample a second.
    step(2);
    const qsizetype before = mains.size();
    stepMs(60000);
    EXPECT_NEAR(double(mains.size() - before), 60, 1);
    for (qint64 g : gaps(mains))
        EXPECT_NEAR(double(g), 1000, Jitter);
}

TEST_F(Scheduler, MidnightIsNoClockJump)
{
    time.clock().setTimeOfDay(QTime(23, 59, 57));
    sched().clockset = false;   // the scheduler's clock starts at its first initialisation
    MasterScheduler::init();
    sched().maintickon = true;
    step(2);
    state().frmPump.RS232tijdverschil = 0.25;
    stepMs(6000);
    EXPECT_NEAR(double(mains.size()), 7, 1);
    for (qint64 g : gaps(mains))
        EXPECT_NEAR(double(g), 1000, Jitter);
    EXPECT_GT(sched().timebase, 86400);
    EXPECT_DOUBLE_EQ(state().frmPump.RS232tijdverschil, 0.25);   // no resync
}

TEST_F(Scheduler, StallUnderFiveSecondsIsMadeUpOnePerPass)
{
    step(2);
    stepMs(2000);
    const qsizetype m0 = mains.size(), r0 = records.size();
    time.advance(3000);   // the user-interface thread stalls for 3 s
    step(1);
    step(1);
    step(1);
    EXPECT_EQ(mains.size() - m0, 3);     // one per pass
    step(1);
    EXPECT_EQ(mains.size() - m0, 3);     // caught up
    EXPECT_LE(records.size() - r0, 1);   // not made up
    EXPECT_NEAR(sched().maxpassgap, 3.015, 0.001);
    EXPECT_EQ(sched().masterlooptijdlabel.text(), QStringLiteral("3.015 sec"));
}

TEST_F(Scheduler, StallOverFiveSecondsResyncs)
{
    step(2);
    stepMs(2000);
    state().frmPump.RS232tijdverschil = 0.4;
    const qsizetype m0 = mains.size();
    time.advance(6000);
    step(1);
    EXPECT_EQ(mains.size(), m0);   // the resync pass drops the missed ticks
    EXPECT_DOUBLE_EQ(state().frmPump.RS232tijdverschil, 0);
    const double tb = sched().timebase;
    EXPECT_DOUBLE_EQ(tb, std::nearbyint(tb));
    EXPECT_DOUBLE_EQ(sched().mainnext, tb);
    EXPECT_DOUBLE_EQ(sched().recordnext, tb + 0.5);
    EXPECT_DOUBLE_EQ(sched().factorynext, tb + 0.75);
    EXPECT_DOUBLE_EQ(sched().dripsnext, tb);
    EXPECT_DOUBLE_EQ(sched().Timer8Timertijdsec, tb);
    step(1);
    EXPECT_EQ(mains.size(), m0 + 1);
    EXPECT_LT(sched().maxpassgap, 1);   // the resync is no pass gap
}

// The ticks switched off while no pump is linked, the passes going on (every second at least),
// and on again once one is: the time they were off is no stall to make up. A burst of main ticks
// without replies would count as a pump that stopped answering, and its port test would take
// the new link down again.
TEST_F(Scheduler, TicksSwitchedOffForMinutesStartAgainWithoutMakingUpTheTimeOff)
{
    struct Case {
        const char *name;
        qint64 offms;
    };
    const Case cases[] = {{"10 s", 10000}, {"6 minutes", 360000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        step(2);
        stepMs(2000);
        sched().maintickon = false;
        for (qint64 off = 0; off < c.offms; off += 1000) {
            time.advance(1000);
            MasterScheduler::pass();
        }
        const qsizetype m0 = mains.size(), r0 = records.size(), f0 = factories.size();
        sched().maintickon = true;
        stepMs(3000);
        EXPECT_GE(mains.size() - m0, 2);
        EXPECT_LE(mains.size() - m0, 4);
        EXPECT_LE(records.size() - r0, 3);
        EXPECT_LE(factories.size() - f0, 3);
        // Then once a second again.
        const qsizetype m1 = mains.size();
        stepMs(5000);
        EXPECT_NEAR(double(mains.size() - m1), 5, 1);
    }
}

TEST_F(Scheduler, AnimationPeriodsAndTheBlockFlag)
{
    sched().dripstaskon = true;
    sched().valvecloudtaskon = true;
    step(2);
    stepMs(3000);
    ASSERT_GT(drips.size(), 20);
    ASSERT_GT(clouds.size(), 20);
    for (qsizetype i = 1; i < drips.size(); ++i)
        EXPECT_DOUBLE_EQ(drips[i] - drips[i - 1], 7.0 / 64);
    for (qsizetype i = 1; i < clouds.size(); ++i)
        EXPECT_DOUBLE_EQ(clouds[i] - clouds[i - 1], 8.0 / 64);
    EXPECT_EQ(sched().showdripslabel.text(), QStringLiteral("0.109 sec"));
    // The first gap after the resync is measured from the resync, not from the load.
    EXPECT_DOUBLE_EQ(sched().maxdripsgap, 0.1094);
    EXPECT_EQ(sched().klepwolklabel2.text(), QStringLiteral("0.125 sec"));

    // Blocked commands: the drips statistics go on, the drips animation stops, the cloud not.
    state().link.blockpumpcommands = true;
    const qsizetype d0 = drips.size(), c0 = clouds.size();
    const double lastdrips = sched().lastdripstime;
    stepMs(1000);
    EXPECT_EQ(drips.size(), d0);
    EXPECT_GT(sched().lastdripstime, lastdrips);
    EXPECT_GT(clouds.size(), c0);
}

TEST_F(Scheduler, StripChartAndKeepAwake)
{
    QList<double> chartbase;
    state().hooks.Timer8_Timer = [&] { chartbase << sched().timebase; };
    sched().timer8taskon = true;
    step(2);
    stepMs(3000);
    ASSERT_GE(chartbase.size(), 5);
    for (qsizetype i = 1; i < chartbase.size(); ++i)
        EXPECT_DOUBLE_EQ(chartbase[i] - chartbase[i - 1], 33.0 / 64);   // 0.5 s, the next step above

    // About every 300 s from the last resync, with or without tasks.
    sched().maintickon = false;
    sched().timer8taskon = false;
    stepMs(700000);
    ASSERT_EQ(nudges.size(), 2);
    EXPECT_NEAR(double(nudges[0]), 300000, 100);
    EXPECT_NEAR(double(nudges[1] - nudges[0]), 300000, 1100);
}

TEST_F(Scheduler, ATaskThatWaitsHoldsOnlyItself)
{
    // The main tick waits 0.4 s (as ticks do, passing events) while the timer goes on firing:
    // the nested passes run the other tasks, never the main tick inside itself.
    sched().dripstaskon = true;
    QList<double> dripsDuringTick;
    int depth = 0, deepest = 0;
    state().hooks.RS232timer_Timer = [&] {
        mains << time.now();
        deepest = std::max(deepest, ++depth);
        core::waitseconds(0.4f);
        --depth;
    };
    state().hooks.animatedrips = [&] {
        if (depth > 0)
            dripsDuringTick << sched().timebase;
    };
    time.every(core::Mastertimerform::PassMs, [] { MasterScheduler::pass(); });
    time.run();
    core::waitseconds(5);
    time.stop();
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(dripsDuringTick.size(), 10);
    ASSERT_GE(mains.size(), 4);
    for (qint64 g : gaps(mains))
        EXPECT_NEAR(double(g), 1000, Jitter);
    EXPECT_EQ(sched().passdepth, 0);
    EXPECT_EQ(sched().runningtasks, 0u);
}

TEST_F(Scheduler, ATaskEndedByAnExceptionRunsAgainAtItsNextTimeAndTheOthersGoOn)
{
    state().hooks.RS232timer_Timer = [this] {
        mains << time.now();
        throw std::bad_alloc();
    };
    stepMs(3100);
    EXPECT_EQ(mains.size(), 4);
    EXPECT_EQ(records.size(), 3);
    EXPECT_EQ(factories.size(), 3);
    EXPECT_EQ(sched().runningtasks, 0u);
    EXPECT_EQ(sched().passdepth, 0);
}

TEST_F(Scheduler, WhatATaskLongerThanAStallMissedIsNotRunInABurst)
{
    // The first main tick takes 7 s; the ticks after it keep their interval.
    state().hooks.RS232timer_Timer = [&] {
        mains << time.now();
        if (mains.size() == 1)
            core::waitseconds(7);
    };
    time.every(core::Mastertimerform::PassMs, [] { MasterScheduler::pass(); });
    time.run();
    core::waitseconds(12);
    time.stop();
    ASSERT_GE(mains.size(), 4);
    EXPECT_GE(mains[1] - mains[0], 7000);
    for (qint64 g : gaps(mains.mid(1)))
        EXPECT_GE(double(g), 1000 - Jitter);
}

TEST_F(Scheduler, ABoxOfATickOpensAfterThePassAndTheTicksGoOnWhileItIsOpen)
{
    // Nobody answers: the box stays open for 3 s.
    dialogs.setHoldOpen(true);
    state().hooks.RS232timer_Timer = [&] {
        mains << time.now();
        if (mains.size() == 2) {
            core::DriverBracket bracket;
            core::corebox(QStringLiteral("error in sending pump command rm 13b 4"), QStringLiteral("Kaliver"));
            EXPECT_EQ(dialogs.openBoxes(), 0);   // not inside the tick
        }
    };
    int openWhile = -1;
    qsizetype mainsAtOpen = 0, mainsAtClose = 0;
    time.at(3000, [&] {
        openWhile = dialogs.openBoxes();
        mainsAtOpen = mains.size();
    });
    time.at(6000, [&] {
        mainsAtClose = mains.size();
        dialogs.closeBox();
    });
    time.every(core::Mastertimerform::PassMs, [] { MasterScheduler::pass(); });
    time.run();
    core::waitseconds(9);
    time.stop();
    EXPECT_EQ(openWhile, 1);
    EXPECT_EQ(dialogs.openBoxes(), 0);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command rm 13b 4")});
    EXPECT_NEAR(double(mainsAtClose - mainsAtOpen), 3, 1);
    // Nothing was held back to run when the box closed.
    ASSERT_GE(mains.size(), 8);
    for (qint64 g : gaps(mains))
        EXPECT_NEAR(double(g), 1000, Jitter);
    // The driver was let go at the end of the tick, before the box.
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("blokdriverevents 0")));
}

TEST_F(Scheduler, ReloadOfTheWindowInsideAMainTick)
{
    core::registerCoreWindows(state().forms);
    auto *form = state().forms.touchAs<core::Mastertimerform>(QStringLiteral("Mastertimerform"));
    ASSERT_TRUE(form);
    form->MASTERtimer.stop();   // the test drives the passes itself
    sched().maintickon = true;
    sched().maintickinterval = 2;
    int reloads = 0;
    state().hooks.RS232timer_Timer = [&] {
        mains << time.now();
        if (reloads++ == 0) {
            state().forms.unload(QStringLiteral("Mastertimerform"));
            state().forms.touchAs<core::Mastertimerform>(QStringLiteral("Mastertimerform"))->MASTERtimer.stop();
            sched().maintickon = true;   // the reload switched it off; the link turns it on again
            core::waitseconds(0.2f);
        }
    };
    time.every(core::Mastertimerform::PassMs, [] { MasterScheduler::pass(); });
    time.run();
    core::waitseconds(4);
    time.stop();
    EXPECT_EQ(reloads, mains.size());
    // The pass that reloaded left the new state alone (interval back to 1 s, armed by nothing);
    // the next pass resynchronised (to the whole second) and the ticks went on at 1 s.
    EXPECT_FLOAT_EQ(sched().maintickinterval, 1);
    ASSERT_GE(mains.size(), 4);
    EXPECT_LT(mains[1] - mains[0], 200 + 60);   // right after the tick that reloaded
    for (qint64 g : gaps(mains.mid(2)))
        EXPECT_NEAR(double(g), 1000, Jitter);
    EXPECT_EQ(sched().passdepth, 0);
    EXPECT_TRUE(nudges.isEmpty());   // the reloading pass did not go on with a time base of 0
}

TEST_F(Scheduler, WindowLoadStatisticsAndButtons)
{
    core::registerCoreWindows(state().forms);
    sched().maintickinterval = 2;
    sched().timer8taskon = true;
    auto *form = state().forms.touchAs<core::Mastertimerform>(QStringLiteral("Mastertimerform"));
    ASSERT_TRUE(form);
    form->MASTERtimer.stop();
    EXPECT_FALSE(sched().maintickon);
    EXPECT_FALSE(sched().timer8taskon);
    EXPECT_FLOAT_EQ(sched().maintickinterval, 1);
    EXPECT_FLOAT_EQ(sched().dripsinterval, 0.1f);
    EXPECT_FLOAT_EQ(sched().valvecloudinterval, 0.12f);
    EXPECT_FLOAT_EQ(sched().timer8interval, 0.5f);
    EXPECT_TRUE(form->isHidden());

    sched().maintickon = true;
    sched().dripstaskon = true;
    step(2);
    time.advance(500);
    step(3);
    form->show();
    EXPECT_EQ(form->masterlooptijdlabel->text(), QStringLiteral("0.515 sec"));
    EXPECT_FALSE(form->showdripslabel->text().isEmpty());
    form->zerobutton->click();
    EXPECT_EQ(sched().maxpassgap, 0);
    EXPECT_EQ(sched().maxdripsgap, 0);
    form->plus16button->click();   // does nothing

    form->blokblockCheck->click();
    form->blokblockCheck->click();
    state().link.blockpumpcommands = true;
    form->blokblockCheck->click();
    EXPECT_EQ(driver.writes(), (QStringList{"wm 48a 1", "wm 48a 0"}));
}

} // namespace
