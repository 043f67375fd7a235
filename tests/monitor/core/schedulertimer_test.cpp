// The master scheduler on its own timer and the real clock: the timer wakes for the step at
// which a task comes due, so every pass runs a task and each runs on the step it is due.
#include "masterscheduler.h"
#include "mastertimerform.h"
#include "registration.h"
#include "sharedstate.h"

#include "commands.h"
#include "dialogs.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

using core::MasterScheduler;

constexpr double Step = 1.0 / 64;

// Runs the event loop as the program does (QTest's waits sleep between their turns, which
// would make every pass late) until done, at most ms.
bool rununtil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer look, deadline;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(50);
    deadline.start(ms);
    loop.exec();
    return done();
}

struct TaskRun {
    char task;
    double clock;      // when it ran
    double timebase;   // the step the pass reached
};

class SchedulerTimer : public ::testing::Test {
protected:
    SchedulerTimer()
    {
        platform::setDialogs(&dialogs);
        core::registerCoreWindows(state().forms);
        core::Hooks &h = state().hooks;
        auto note = [this](char task) {
            return [this, task] { runs.push_back({task, MasterScheduler::clock(), sched().timebase}); };
        };
        h.RS232timer_Timer = note('M');
        h.RS239timer_Timer = note('R');
        h.RS23Atimer_Timer = note('F');
        h.animatedrips = note('d');
        h.animaterisingln2 = note('c');
        h.Timer8_Timer = note('t');
        h.movemouseevent = [] {};
        form = state().forms.touchAs<core::Mastertimerform>(QStringLiteral("Mastertimerform"));
    }
    ~SchedulerTimer() override { platform::setDialogs(nullptr); }

    core::SharedState &state() { return scope.state(); }
    core::SchedulerState &sched() { return state().scheduler; }
    std::vector<double> timebasegaps(char task) const
    {
        std::vector<double> at, gaps;
        for (const TaskRun &r : runs)
            if (r.task == task)
                at.push_back(r.timebase);
        for (std::size_t i = 1; i < at.size(); ++i)
            gaps.push_back(at[i] - at[i - 1]);
        return gaps;
    }
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return -1;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    int count(char task) const
    {
        return int(std::count_if(runs.begin(), runs.end(), [task](const TaskRun &r) { return r.task == task; }));
    }

    core::ScopedSharedState scope;
    platform::QueuedDialogs dialogs;
    core::Mastertimerform *form = nullptr;
    std::vector<TaskRun> runs;
};

TEST_F(SchedulerTimer, EveryPassRunsATaskOnTheStepItIsDue)
{
    ASSERT_TRUE(form);
    sched().maintickon = sched().dripstaskon = sched().valvecloudtaskon = sched().timer8taskon = true;
    MasterScheduler::wake();
    const quint64 passesbefore = sched().passes;
    ASSERT_TRUE(rununtil([&] { return count('M') >= 4; }, 15000));
    const quint64 passes = sched().passes - passesbefore;
    const auto tasks = quint64(runs.size());

    // The first pass resynchronises and runs nothing; every other pass ran a task (a pass
    // may run several). A pass that a loaded machine held longer than 15 ms is followed by one
    // more, which may find nothing due: a few of those at most.
    EXPECT_LE(passes, tasks + 1 + tasks / 20) << passes << " passes for " << tasks << " task runs";
    // The old 15 ms timer made about 66 passes a second.
    const double seconds = runs.back().clock - runs.front().clock;
    EXPECT_LT(double(passes) / seconds, 40);

    // The tasks' periods on the time base are the Parts' own: the animations re-arm from the
    // pass that ran them (7/64 s for 0.1 s, 8/64 s for 0.12 s, 32/64 s for the chart's 0.5 s),
    // the main tick every second, the recording and factory ticks 0.5 and 0.75 s after it.
    EXPECT_DOUBLE_EQ(median(timebasegaps('d')), 7 * Step);
    EXPECT_DOUBLE_EQ(median(timebasegaps('c')), 8 * Step);
    EXPECT_DOUBLE_EQ(median(timebasegaps('t')), 33 * Step);
    EXPECT_NEAR(median(timebasegaps('M')), 1, Step);
    EXPECT_GE(count('R'), 2);
    EXPECT_GE(count('F'), 2);
    // Each ran as soon as its step began: the pass came on time, not up to 15 ms later.
    std::vector<double> late;
    for (const TaskRun &r : runs)
        late.push_back(r.clock - (r.timebase - Step));
    EXPECT_LT(median(late), 0.008);
}

TEST_F(SchedulerTimer, ATaskSwitchedOnRunsAtOnceAndIdlePassesAreASecondApart)
{
    ASSERT_TRUE(form);
    // Nothing on: a pass a second keeps the time base going, no more.
    const quint64 passesbefore = sched().passes;
    rununtil([] { return false; }, 1600);
    EXPECT_LE(sched().passes - passesbefore, 3u);
    EXPECT_TRUE(runs.empty());

    // The link switches the ticks on: the main tick comes at once, not at the idle pass.
    const double on = MasterScheduler::clock();
    sched().maintickon = true;
    MasterScheduler::wake();
    ASSERT_TRUE(rununtil([&] { return count('M') >= 1; }, 5000));
    EXPECT_LT(runs.front().clock - on, 0.1);
}

TEST_F(SchedulerTimer, ATaskThatWaitsLetsTheOtherTasksRunMeanwhile)
{
    ASSERT_TRUE(form);
    // The main tick waits 0.4 s, passing events, as ticks do: the timer goes on firing in the
    // wait, the nested passes run the drips, and never the main tick inside itself.
    int depth = 0, deepest = 0, dripsinwait = 0;
    state().hooks.RS232timer_Timer = [&] {
        runs.push_back({'M', MasterScheduler::clock(), sched().timebase});
        deepest = std::max(deepest, ++depth);
        core::waitseconds(0.4f);
        --depth;
    };
    state().hooks.animatedrips = [&] {
        if (depth > 0)
            ++dripsinwait;
    };
    sched().maintickon = sched().dripstaskon = true;
    MasterScheduler::wake();
    ASSERT_TRUE(rununtil([&] { return count('M') >= 3 && depth == 0; }, 15000));
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(dripsinwait, 6) << "about 3 drips steps in each 0.4 s wait";
    EXPECT_EQ(sched().passdepth, 0);
}

} // namespace
