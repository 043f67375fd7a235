#include "masterscheduler.h"

#include "afterpass.h"
#include "corelog.h"
#include "sharedstate.h"

#include "application.h"
#include "clock.h"
#include "keepawake.h"
#include "userinput.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <exception>

namespace core {

namespace {

constexpr double Step = 1.0 / 64;
constexpr double ResyncAfter = 5;
constexpr double KeepAwakeEvery = 300;
constexpr int PassMs = 15;          // the pass after one that left a task due
constexpr double LongestSleep = 1;  // a pass at least this often keeps the time base going

double wholeSeconds(double t)
{
    return std::nearbyint(t);
}

double fourDecimals(double t)
{
    return std::nearbyint(t * 10000) / 10000;
}

void resync(SchedulerState &s, double clock)
{
    s.timebase = wholeSeconds(clock);
    shared().frmPump.RS232tijdverschil = 0;
    s.mainnext = s.timebase;
    s.recordnext = s.timebase + 0.5;
    s.factorynext = s.timebase + 0.75;
    s.dripsnext = s.valvecloudnext = s.Timer8Timertijdsec = s.timebase;
    s.lastkeepawake = qint32(wholeSeconds(s.timebase));
    // The statistics go on from here: the time since load or since before a stall is no gap.
    s.lastpasstime = clock;
    s.lastmaintime = s.lastdripstime = s.lastvalvecloudtime = s.timebase;
}

void phaselock(SchedulerState &s)
{
    // Only a counter that arrived since the previous main tick moves the tick: a counter that
    // is never refreshed would otherwise push every tick 0.05 s late.
    if (!s.pumpphasecounterfresh())
        return;
    const qint16 counter = s.pumpphasecounter();
    s.takepumpphasecounter();
    if (counter >= 200)
        return;
    if (counter > 40) {
        s.mainnext -= 0.05;
        s.mid29mslabel = QStringLiteral("--@") + QString::number(counter);
    } else if (counter < 30) {
        s.mainnext += 0.05;
        s.mid29mslabel = QStringLiteral("++@") + QString::number(counter);
    }
}

// Gap statistics of an animation; true when the gap is the largest so far.
bool animationGap(double timebase, double &last, double &maxgap, SecondsLabel &label, SecondsLabel &maxlabel)
{
    const double gap = fourDecimals(timebase - last);
    label.set(gap);
    last = timebase;
    if (gap > maxgap) {
        maxgap = gap;
        maxlabel.set(gap);
        return true;
    }
    return false;
}

// One pass's place in the nesting: held boxes and jobs are due when the outermost one ends.
// While it runs the user's input waits: a click or a key that opened a box inside a task would
// hold every periodic task until answered.
class PassDepth {
public:
    explicit PassDepth(int &depth) : m_depth(depth) { ++m_depth; }
    ~PassDepth()
    {
        if (--m_depth == 0)
            releaseheld();
    }
    PassDepth(const PassDepth &) = delete;
    PassDepth &operator=(const PassDepth &) = delete;

private:
    int &m_depth;
    platform::UserInputHold m_hold;
};

enum Task : quint32 { MainTick = 1, RecordTick = 2, FactoryTick = 4, Drips = 8, ValveCloud = 16, Chart = 32 };

bool running(const SchedulerState &s, Task task)
{
    return (s.runningtasks & task) != 0;
}

// Runs a task marked as running, so that a pass nested in it (the task waits, events run)
// leaves it alone. A task that ran longer than a stall the scheduler makes up for is treated
// as such a stall: what it missed is dropped, not run in a burst afterwards.
void runtask(SchedulerState &s, Task task, const std::function<void()> &work)
{
    if (!work)
        return;
    const quint32 generation = s.initgeneration;
    const double start = MasterScheduler::clock();
    s.runningtasks |= task;
    // A task that fails with an exception ends there; the pass and the later passes go on (its
    // running mark must not stay, or the task would never run again).
    try {
        work();
    } catch (const std::exception &e) {
        qCCritical(lcCore).noquote() << "scheduler task" << task << "ended by an exception:" << e.what();
        platform::Application::noticeinternalerror();
    } catch (...) {
        qCCritical(lcCore).noquote() << "scheduler task" << task << "ended by an exception";
        platform::Application::noticeinternalerror();
    }
    s.runningtasks &= ~quint32(task);
    const double now = MasterScheduler::clock();
    if (s.initgeneration == generation && now - start > ResyncAfter)
        resync(s, now);
}

} // namespace

QString SecondsLabel::text() const
{
    if (!seconds)
        return QString();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(*seconds, 'f', 3) + QStringLiteral(" sec");
}

double MasterScheduler::clock()
{
    SchedulerState &s = shared().scheduler;
    const platform::Clock &c = platform::clock();
    if (!s.clockset) {
        s.clockset = true;
        s.clockstartmono = c.monotonicMs();
        s.clockstartday = c.secondsSinceMidnight();
    }
    return s.clockstartday + double(c.monotonicMs() - s.clockstartmono) / 1000.0;
}

void MasterScheduler::init()
{
    SharedState &st = shared();
    SchedulerState &s = st.scheduler;
    const SchedulerState fresh;
    ++s.initgeneration;
    s.starttime = qint32(wholeSeconds(clock()));
    s.maintickinterval = 1;
    s.recordtickinterval = 1;
    s.factorytickinterval = 1;
    s.dripsinterval = 0.1f;
    s.valvecloudinterval = 0.12f;
    s.timer8interval = 0.5f;
    // The window's own fields start again, the time base at 0 so that the first pass resyncs.
    s.timebase = fresh.timebase;
    s.mainnext = s.recordnext = s.factorynext = s.dripsnext = s.valvecloudnext = 0;
    s.Timer8Timertijdsec = 0;
    s.lastpasstime = s.maxpassgap = s.lastmaintime = 0;
    s.lastdripstime = s.maxdripsgap = s.lastvalvecloudtime = s.maxvalvecloudgap = 0;
    s.masterlooptijdlabel = fresh.masterlooptijdlabel;
    s.looptijdlabel = s.lblTimer = s.showdripslabel = s.showdripslabel2 = SecondsLabel();
    s.klepwolklabel = s.klepwolklabel2 = SecondsLabel();
    s.showdripslabellate = false;
    if (st.hooks.hidedrips)
        st.hooks.hidedrips();
}

int MasterScheduler::msuntilnextpass()
{
    SchedulerState &s = shared().scheduler;
    const double now = clock();
    // A task is due in the first pass whose step (the first one after the clock) lies past its
    // due time, that is from the last step at or before its due time on.
    double next = now + LongestSleep;
    auto due = [&](double at) {
        const double step = s.timebase + Step * std::floor((at - s.timebase) / Step);
        next = std::min(next, step);
    };
    if (s.timebase == 0 || std::fabs(now - s.timebase) > ResyncAfter) {
        next = now;
    } else {
        if (s.maintickon) {
            if (!running(s, MainTick))
                due(s.mainnext);
            if (!running(s, RecordTick))
                due(s.recordnext);
            if (!running(s, FactoryTick))
                due(s.factorynext);
        }
        if (s.dripstaskon && !running(s, Drips))
            due(s.dripsnext);
        if (s.valvecloudtaskon && !running(s, ValveCloud))
            due(s.valvecloudnext);
        if (s.timer8taskon && !running(s, Chart))
            due(s.Timer8Timertijdsec);
        due(s.lastkeepawake + KeepAwakeEvery);
    }
    if (next < s.timebase) {
        // Due already (a tick made up after a stall, or one of the three ticks that waited for
        // the pass after another): the next 15 ms pass, as before.
        return PassMs;
    }
    int ms = std::max(0, int(std::ceil((next - now) * 1000)));
    // The timer counts real time: only the system's clock says how long to sleep. Under
    // another clock (virtual time) the passes come every 15 ms, as they always did.
    if (!dynamic_cast<const platform::SystemClock *>(&platform::clock()))
        ms = std::min(ms, PassMs);
    // The statistic's reference: a pass that comes when planned counts as a 15 ms gap.
    s.lastpasstime = std::max(s.lastpasstime, now + ms / 1000.0 - PassMs / 1000.0);
    return ms;
}

void MasterScheduler::wake()
{
    if (shared().hooks.wakescheduler)
        shared().hooks.wakescheduler();
}

void MasterScheduler::zero()
{
    SchedulerState &s = shared().scheduler;
    s.maxpassgap = s.maxdripsgap = s.maxvalvecloudgap = 0;
}

void MasterScheduler::pass()
{
    SharedState &st = shared();
    SchedulerState &s = st.scheduler;
    PassDepth depth(s.passdepth);
    ++s.passes;
    const quint32 generation = s.initgeneration;
    // A task that reloads Mastertimerform ends this pass: its state starts over.
    auto reloaded = [&] { return s.initgeneration != generation; };

    // 1. Time base.
    const double now = clock();
    if (std::fabs(now - s.timebase) > ResyncAfter) {
        resync(s, now);
    } else {
        const double gap = now - s.lastpasstime;
        if (gap > s.maxpassgap) {
            s.maxpassgap = fourDecimals(gap);
            s.masterlooptijdlabel.set(gap);
        }
        s.lastpasstime = now;
        if (s.timebase > now)
            return;
        while (s.timebase <= now)
            s.timebase += Step;
    }

    // 2. Events that came since the last pass, before the tasks (replies, timers; the user's
    // input runs from the main loop after the pass).
    QCoreApplication::processEvents(platform::eventflags());
    if (reloaded())
        return;

    // 3. At most one of the three ticks; one that is running (this pass is nested in it) is
    // not due here. Ticks switched off for longer than a stall that is made up (no pump linked
    // for minutes) start again from now: the time they were off is nothing to make up, and a
    // burst of ticks without replies would count as a silent pump and take the new link down.
    if (s.maintickon && s.timebase - s.mainnext > ResyncAfter) {
        qCInfo(lcCore).noquote() << "the main tick was off for" << qint64(s.timebase - s.mainnext)
                                 << "s: it starts again from now";
        s.mainnext = s.timebase;
        s.recordnext = s.timebase + 0.5;
        s.factorynext = s.timebase + 0.75;
    }
    if (s.maintickon) {
        if (s.timebase > s.mainnext && !running(s, MainTick)) {
            s.mainnext += double(s.maintickinterval);
            s.looptijdlabel.set(s.timebase - s.starttime);
            s.lblTimer.set(s.timebase - s.lastmaintime);
            s.lastmaintime = s.timebase;
            runtask(s, MainTick, st.hooks.RS232timer_Timer);
            if (reloaded())
                return;
            s.recordnext = s.timebase + 0.5;
            s.factorynext = s.timebase + 0.75;
            phaselock(s);
        } else if (s.timebase > s.recordnext && !running(s, RecordTick)) {
            s.recordnext += double(s.recordtickinterval);
            runtask(s, RecordTick, st.hooks.RS239timer_Timer);
        } else if (s.timebase > s.factorynext && !running(s, FactoryTick)) {
            s.factorynext += double(s.factorytickinterval);
            runtask(s, FactoryTick, st.hooks.RS23Atimer_Timer);
        }
        if (reloaded())
            return;
    }

    // 4. Drips: re-armed from this pass, not from the old due time.
    if (s.dripstaskon && s.timebase > s.dripsnext && !running(s, Drips)) {
        s.dripsnext = s.timebase + double(s.dripsinterval);
        s.showdripslabellate = animationGap(s.timebase, s.lastdripstime, s.maxdripsgap, s.showdripslabel,
                                            s.showdripslabel2);
        if (!st.link.blockpumpcommands)
            runtask(s, Drips, st.hooks.animatedrips);
        if (reloaded())
            return;
    }

    // 5. Valve cloud, whatever the block flag.
    if (s.valvecloudtaskon && s.timebase > s.valvecloudnext && !running(s, ValveCloud)) {
        s.valvecloudnext = s.timebase + double(s.valvecloudinterval);
        animationGap(s.timebase, s.lastvalvecloudtime, s.maxvalvecloudgap, s.klepwolklabel, s.klepwolklabel2);
        runtask(s, ValveCloud, st.hooks.animaterisingln2);
        if (reloaded())
            return;
    }

    // 6. Factory strip chart.
    if (s.timer8taskon && s.timebase > s.Timer8Timertijdsec && !running(s, Chart)) {
        s.Timer8Timertijdsec = s.timebase + double(s.timer8interval);
        runtask(s, Chart, st.hooks.Timer8_Timer);
        if (reloaded())
            return;
    }

    // 7. Keep-awake, whatever the task flags.
    if (std::fabs(s.timebase - s.lastkeepawake) > KeepAwakeEvery) {
        s.lastkeepawake = qint32(wholeSeconds(s.timebase));
        if (st.hooks.movemouseevent)
            st.hooks.movemouseevent();
        else
            platform::keepAwake();
    }
}

} // namespace core
