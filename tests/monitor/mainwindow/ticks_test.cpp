// The scheduler's three ticks, the no-communication watchdog and the window check, in virtual
// time with the fake driver.
#include "mainwindowfixture.h"

#include "graphicsform2base.h"
#include "standinlog.h"

#include "driverenums.h"

#include "qtprint.h"

#include <QLabel>
#include <QRadioButton>

namespace mwtest {
namespace {

using mainwindow::frmPump;

class Ticks : public MainWindowTest {
public:
    Ticks() { pump.start(); }
    frmPump *ready()
    {
        frmPump *w = load();
        stopmastertimer();
        time.stop();
        // The replies of each tick are the test's own, and so is the watchdog's count: the
        // live ticks of the start-up may have left it at a quiet tick (a loaded machine).
        pump.answering = false;
        s().frmPump.nocommunicationcounter = 0;
        driver.clear();
        dialogs.clear();
        mainwindow::standincalls().clear();
        return w;
    }
    // One main tick after replies replies came since the last one, a second later.
    void tick(frmPump *w, int replies)
    {
        time.advance(1000);
        core::shared().link.replyeventcount = qint16(core::shared().link.replyeventcount + replies);
        w->RS232timer_Timer();
    }
    core::SharedState &s() { return core::shared(); }
};

struct WatchdogCase {
    const char *name;
    bool initialised;
    std::vector<int> replies;   // per tick
    qint32 counter;             // after the last tick
    bool warning;               // "NO communication" shown
    QString caption;            // of the warning, when shown
};

class Watchdog : public ::testing::TestWithParam<WatchdogCase> {};

struct TickHarness : Ticks {
    void TestBody() override {}
};

TEST_P(Watchdog, Case)
{
    TickHarness t;
    const WatchdogCase &c = GetParam();
    frmPump *w = t.ready();
    t.s().link.pumpinitialised = c.initialised;
    t.s().link.replyeventcount = 10;
    for (int r : c.replies)
        t.tick(w, r);
    EXPECT_EQ(t.s().frmPump.nocommunicationcounter, c.counter);
    EXPECT_EQ(!w->nocommlabel[0]->isHidden(), c.warning);
    EXPECT_EQ(t.s().services.nocommshown, c.warning);
    if (c.warning) {
        EXPECT_EQ(w->nocommlabel[0]->text(), c.caption);
    }
    EXPECT_LE(t.s().link.replyeventcount, 10);
    EXPECT_EQ(t.dialogs.shownTexts(), QStringList());
}

const WatchdogCase WatchdogCases[] = {
    {"FiveRepliesTalk", true, {5, 5, 5}, 0, false, {}},
    {"FourRepliesAreQuiet", true, {4}, 1, false, {}},
    {"TwoQuietTicksPassUnnoticed", true, {0, 0}, 2, false, {}},
    {"ThirdQuietTickWarns", true, {0, 0, 0}, 3, true, QStringLiteral("NO communication 3")},
    {"TalkingTickEndsTheWarning", true, {0, 0, 0, 0, 6}, 0, false, {}},
    {"UninitialisedWrapsAtEleven", false, std::vector<int>(11, 0), 0, true, QStringLiteral("NO communication 11")},
    {"UninitialisedHidesAgainAfterTheWrap", false, std::vector<int>(12, 0), 1, false, {}},
    {"InitialisedCountsOn", true, std::vector<int>(12, 0), 12, true, QStringLiteral("NO communication 12")},
};

INSTANTIATE_TEST_SUITE_P(Ticks, Watchdog, ::testing::ValuesIn(WatchdogCases),
                         [](const ::testing::TestParamInfo<WatchdogCase> &info) { return std::string(info.param.name); });

TEST_F(Ticks, ReplyCountShowsTheRepliesOfTheTick)
{
    frmPump *w = ready();
    s().link.replyeventcount = 10;
    tick(w, 7);
    EXPECT_EQ(w->nocommlabel[1]->text(), QStringLiteral("7"));
    EXPECT_EQ(s().link.replyeventcount, 10);
    // After the window check zeroed the count, 15 are needed to talk.
    s().link.replyeventcount = 0;
    tick(w, 14);
    EXPECT_EQ(s().frmPump.nocommunicationcounter, 1);
    tick(w, 0);
    s().link.replyeventcount = 0;
    tick(w, 15);
    EXPECT_EQ(s().frmPump.nocommunicationcounter, 0);
    EXPECT_EQ(w->nocommlabel[1]->text(), QStringLiteral("5"));
}

TEST_F(Ticks, SilentInitialisedPumpNotesAndTestsThePortTheWindowStays)
{
    frmPump *w = ready();
    s().link.pumpinitialised = true;
    s().PIDform.pidrecording = true;
    auto *viewer = core::shared().forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    viewer->recordoption->setChecked(true);
    s().link.replyeventcount = 10;
    for (int i = 1; i <= 10; ++i)
        tick(w, 0);
    // The 11th quiet tick: the window stays where the user has it.
    const QPoint place = w->pos();
    tick(w, 0);
    EXPECT_EQ(w->pos(), place);
    s().frmPump.nocommunicationcounter = 99;
    mainwindow::standincalls().clear();
    tick(w, 0);
    EXPECT_EQ(s().frmPump.portinitcount, 1);
    EXPECT_EQ(s().facsetform.comherinitsbox, QStringLiteral("1"));
    EXPECT_EQ(s().PIDform.textinfilebox, QStringLiteral("port init1"));
    EXPECT_EQ(mainwindow::standincalls(),
              (QStringList{"PIDform.Mainloop", "PIDform.savetextbutton_Click port init1"}));
    for (int i = 101; i <= 103; ++i)
        tick(w, 0);
    EXPECT_EQ(s().frmPump.nocommunicationcounter, 103);
    EXPECT_FALSE(s().frmPump.watchdogporttest);

    // The 104th quiet tick: the PID recording stopped, the main one paused, the port tested
    // (COM 1 leads nowhere here: no box, the failure in the log), the link made again, the
    // recording resumed.
    mainwindow::standincalls().clear();
    bool testing = false;
    // The pump answers again once the port test has begun.
    driver.oncall = [&](const QString &) {
        testing = testing || s().frmPump.watchdogporttest;
        pump.answering = pump.answering || testing;
    };
    time.run();
    tick(w, 0);
    EXPECT_TRUE(testing);
    EXPECT_FALSE(s().frmPump.watchdogporttest);
    EXPECT_EQ(s().frmPump.nocommunicationcounter, 0);
    EXPECT_TRUE(w->nocommlabel[0]->isHidden());
    EXPECT_FALSE(s().PIDform.pidrecording);
    QStringList calls = mainwindow::standincalls();
    calls.removeAll(QStringLiteral("PIDform.Mainloop"));
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls[0], QStringLiteral("PIDform.recordbutton_Click"));
    EXPECT_EQ(calls[1], QStringLiteral("GraphicsForm2.stopoption"));
    EXPECT_EQ(calls.back(), QStringLiteral("GraphicsForm2.recordoption"));
    EXPECT_TRUE(viewer->recordoption->isChecked());
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(s().link.startupdone);
    EXPECT_EQ(connections.created, 2);
    EXPECT_TRUE(s().link.pumpinitialised);
}

TEST_F(Ticks, WindowCheckReloadsOnceForAPumpThatTalksUninitialised)
{
    // The fetch fails although the pump answers its polls.
    pump.unanswered = QStringList{"rm a2 1"};
    frmPump *w = load();
    stopmastertimer();
    ASSERT_FALSE(s().link.pumpinitialised);
    ASSERT_TRUE(s().link.startupdone);
    dialogs.clear();
    const auto window = [&](int repliesPerTick) {
        for (int i = 0; i < 5; ++i) {
            time.advance(1000);
            if (i > 0)
                s().link.replyeventcount = qint16(s().link.replyeventcount + repliesPerTick);
            w->doe1SECevent();
        }
    };
    time.stop();
    s().link.replyeventcount = 0;
    pump.answering = false;
    window(0);   // three replies in the window: nothing
    s().link.replyeventcount = 3;
    window(0);
    EXPECT_EQ(connections.created, 1);
    EXPECT_EQ(s().link.replyeventcount, 0);
    time.run();
    window(1);   // four: disconnect and load again
    EXPECT_EQ(connections.created, 2);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("No data, Kaliver starts without pump")});
    dialogs.clear();
    window(1);   // the fetch still fails: not again
    EXPECT_EQ(connections.created, 2);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());

    // Not inside a start-up either.
    s().frmPump.windowcheckreloaded = false;
    s().link.startupdone = false;
    window(1);
    EXPECT_EQ(connections.created, 2);
}

TEST_F(Ticks, WindowCheckIsOffWhileTheLinkIsNotReady)
{
    frmPump *w = ready();
    s().link.pumpinitialised = false;
    for (bool *flag : {&s().link.nopump, &s().link.linknotready}) {
        *flag = true;
        for (int i = 0; i < 5; ++i) {
            s().link.replyeventcount = qint16(s().link.replyeventcount + 5);
            w->doe1SECevent();
        }
        *flag = false;
        EXPECT_EQ(s().frmPump.replywindowticks, 0);
    }
    EXPECT_EQ(connections.created, 1);
}

TEST_F(Ticks, BlockedEventOnlySaysSo)
{
    frmPump *w = ready();
    s().link.pumpinitialised = true;
    s().refresh.refreshcounters[3] = 4;
    for (bool *flag : {&s().link.blockpumpcommands, &s().link.blocktickevent}) {
        *flag = true;
        tick(w, 5);
        *flag = false;
        EXPECT_EQ(s().facsetform.seceventlabel, QStringLiteral("blocked"));
    }
    EXPECT_EQ(s().refresh.refreshcounters[3], 4);
    EXPECT_EQ(mainwindow::standincalls(), QStringList());
    tick(w, 5);
    EXPECT_EQ(s().refresh.refreshcounters[3], 3);
    EXPECT_EQ(mainwindow::standincalls(), QStringList{QStringLiteral("PIDform.Mainloop")});
    EXPECT_EQ(s().scheduler.tickphase, 1);
    EXPECT_EQ(s().PIDform.updatedelaylabel, QStringLiteral("1"));
    EXPECT_TRUE(s().facsetform.seceventlabel.startsWith(QStringLiteral("1  ")));
}

TEST_F(Ticks, EachTickHoldsTheDriverOnceAroundItsWork)
{
    frmPump *w = ready();
    s().link.pumpinitialised = true;
    const QStringList bracket{QStringLiteral("blokdriverevents 1"), QStringLiteral("blokdriverevents 0")};
    const auto blocks = [&] { return driver.calls.filter(QStringLiteral("blokdriverevents")); };
    tick(w, 5);
    EXPECT_EQ(blocks(), bracket);
    driver.clear();
    w->RS239timer_Timer();
    EXPECT_EQ(blocks(), bracket);
    driver.clear();
    w->RS23Atimer_Timer();
    EXPECT_EQ(blocks(), bracket);
    EXPECT_EQ(mainwindow::standincalls(),
              (QStringList{"PIDform.Mainloop", "GraphicsForm2.Mainloop", "facsetform.Timer6_Timer", "GraphicsForm2.Timer4_Timer"}));
    // A blocked event too.
    driver.clear();
    s().link.blocktickevent = true;
    tick(w, 5);
    s().link.blocktickevent = false;
    EXPECT_EQ(blocks(), bracket);
    // The reply check's reload of the link waits for the end of the tick's bracket: the driver
    // is let go first, then the link dropped and made again.
    driver.clear();
    s().link.pumpinitialised = false;
    s().frmPump.replywindowticks = 4;
    s().link.replyeventcount = 10;
    time.run();
    tick(w, 0);
    ASSERT_GE(blocks().size(), 2);
    EXPECT_EQ(blocks().mid(0, 2), bracket);
    EXPECT_EQ(blocks().count(bracket.last()), blocks().count(bracket.first()));
    EXPECT_TRUE(s().frmPump.windowcheckreloaded);
}

TEST_F(Ticks, TimingLabelsFollowTheTicks)
{
    frmPump *w = ready();
    core::FacsetformState &f = s().facsetform;
    // The first tick after a long time: a gap. (The start-up's own live ticks may have come at
    // any moment before it, a busy machine's later than a quiet one's.)
    time.advance(10000);
    w->RS232timer_Timer();
    EXPECT_EQ(s().frmPump.RSresetteler, 5);
    EXPECT_EQ(s().frmPump.RS232tijdverschil, 0);
    for (int i = 0; i < 5; ++i) {
        time.advance(1000);
        w->RS232timer_Timer();
        EXPECT_EQ(f.echtetijdlabel, QStringLiteral("1000"));
    }
    EXPECT_EQ(s().frmPump.RSresetteler, 0);
    time.advance(1040);
    w->RS232timer_Timer();
    EXPECT_EQ(f.verschillabel, QStringLiteral("40"));
    EXPECT_EQ(f.verschillabelcolour, core::rgb(255, 100, 100));
    time.advance(980);
    w->RS232timer_Timer();
    EXPECT_EQ(f.verschillabel, QStringLiteral("20"));
    EXPECT_EQ(f.verschillabelcolour, s().display.formbackcolour);
    // A gap of more than three intervals.
    time.advance(3500);
    w->RS232timer_Timer();
    EXPECT_EQ(s().frmPump.RSresetteler, 5);
    EXPECT_EQ(f.verschillabel, QStringLiteral("2520"));
    EXPECT_EQ(s().frmPump.RS232tijdverschil, 0);
    // The durations of the work.
    EXPECT_EQ(f.seceventlabel, QStringLiteral("%1  0ms").arg(s().scheduler.tickphase));
    EXPECT_EQ(f.maxeventlabel, QStringLiteral("0"));
    w->RS239timer_Timer();
    EXPECT_EQ(f.seceventlabel9, QStringLiteral("%1  0ms").arg(s().scheduler.tickphase));
    w->RS23Atimer_Timer();
    EXPECT_EQ(f.maxeventlabelA, QStringLiteral("0"));
    EXPECT_EQ(f.seceventlabelAcolour, s().display.formbackcolour);
}

} // namespace
} // namespace mwtest
