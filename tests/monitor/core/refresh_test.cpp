// The refresh scheduler and edit holds on the fake driver.
#include "corefixture.h"
#include "refreshscheduler.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// Each test starts with a linked fake driver whose log is cleared, so the writes compared later
// are only those the test itself causes, and with the scheduler enabled.
class Refresh : public CoreTest {
protected:
    void SetUp() override
    {
        link();
        driver.clear();
        state().refresh.refreshenabled = true;
    }
    // Returns a reference into the counter table, so a test can set a hold directly instead of
    // going through holdrefresh.
    qint16 &counter(int item) { return state().refresh.refreshcounters[std::size_t(item)]; }
    // The item the round robin reads next, with what it sent.
    qint16 next()
    {
        // An item of 0 asks the call to pick the round robin's next item, and the call writes back
        // the item it read; it stays 0 when nothing was read, as
        // NothingBeforeTheSchedulerIsEnabled expects.
        qint16 item = 0;
        core::readpumpitem(item);
        return item;
    }
};

TEST_F(Refresh, RoundRobinRunsTheWholeCycle)
{
    QList<qint16> items;
    for (int i = 0; i < 17; ++i)
        items << next();
    // Only items 1 to 14 that have commands (nine of them) and 100 to 106 (seven) are in the
    // cycle, so the 17th read wraps back to item 1.
    EXPECT_EQ(items, (QList<qint16>{1, 3, 6, 8, 9, 10, 12, 13, 14, 100, 101, 102, 103, 104, 105, 106, 1}));
    // There are more writes than reads because some items send several commands; item 8, for
    // example, sends the three shown in HeldItemIsReadOnTheFifthTickAfterTheLastHold.
    EXPECT_EQ(driver.writes(),
              (QStringList{"rm 13b 4", "rm 9f 1", "rm 274 1", "rm 2a0 5", "rm 137 4", "rm f8 6", "rm 292 3",
                           "rm 2a6 6", "rm 298 2", "rm 303 6", "rm 36c 9", "re 1df 1", "rm 341 1", "rm 293 3",
                           "rm 21d 1", "rm 129 1", "rm 473 2", "rm 318 1", "rm a2 1", "rm 251 1", "rm 445 1",
                           "rm 13b 4"}));
}

TEST_F(Refresh, RoundRobinLeavesHeldItemsOut)
{
    struct Case {
        const char *what;
        qint16 from;
        std::vector<int> held;
        qint16 expected;
    };
    // Item 13 gets 50, a hold that ticks never count down (see FixedHoldsStayUntilReleased), and
    // every other held item gets 3; items 100 to 106, and item 1 after 106, are chosen whatever
    // their counters say.
    const Case cases[] = {
        {"3 and 6 held", 1, {3, 6}, 8},
        {"every item held", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 100},
        {"100 to 106 do not look at counters", 100, {1, 3}, 101},
        {"item 1 after 106 whatever its counter", 106, {1}, 1},
        {"held at 50", 12, {13}, 14},
        {"from a number between 15 and 99", 40, {}, 100},
    };
    for (const Case &c : cases) {
        // The table is cleared for each case so that holds from one case do not carry into the
        // next.
        state().refresh.refreshcounters.fill(0);
        for (int item : c.held)
            counter(item) = item == 13 ? 50 : 3;
        // from is the item last read, so next() returns the first item after it that is not held.
        state().refresh.roundrobinitem = c.from;
        EXPECT_EQ(next(), c.expected) << c.what;
    }
}

TEST_F(Refresh, RoundRobinAfterReadAllAndAfterTheArgonBox)
{
    // A full read sends all 23 commands in cycle order, and the round robin then goes on as if
    // item 1 had just been read, so the next item is 3.
    core::readallpumpitems();
    EXPECT_EQ(driver.writes().size(), 23);   // every item with commands, in order
    EXPECT_EQ(driver.writes().first(), QStringLiteral("rm 13b 4"));
    EXPECT_EQ(driver.writes().last(), QStringLiteral("rm 445 1"));
    EXPECT_EQ(next(), 3);
    state().refresh.roundrobinitem = 100;
    EXPECT_EQ(next(), 101);
}

TEST_F(Refresh, NothingBeforeTheSchedulerIsEnabled)
{
    // With the scheduler off, hold, soon and release leave their counters at 0, and an implicit
    // read sends nothing.
    state().refresh.refreshenabled = false;
    core::holdrefresh(4);
    core::refreshsoon(5);
    core::releaserefresh(6);
    EXPECT_EQ(counter(4), 0);
    EXPECT_EQ(counter(5), 0);
    EXPECT_EQ(next(), 0);
    EXPECT_TRUE(driver.writes().isEmpty());
    // An explicit item is still read.
    qint16 item = 3;
    core::readpumpitem(item);
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 9f 1")});
    // The bulk operations work anyway.
    core::holdallrefresh();
    EXPECT_EQ(counter(50), 5);
    core::releaseallrefresh();
    EXPECT_EQ(counter(0), 0);
}

TEST_F(Refresh, HeldItemIsReadOnTheFifthTickAfterTheLastHold)
{
    // A hold sets the counter to 5, and each tick takes one off. The loop's last tick leaves 4,
    // and the fourth tick after it reaches 0, which is the fifth tick counted from the last hold.
    for (int i = 0; i < 3; ++i) {
        core::holdrefresh(8);
        core::refreshtick();
    }
    // ticks starts at 1 to count the loop's last tick; the bound of 10 ends the loop if the item
    // is never read.
    int ticks = 1;
    while (driver.writes().isEmpty() && ticks < 10) {
        core::refreshtick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(driver.writes(), (QStringList{"rm 2a0 5", "rm 137 4", "rm f8 6"}));
    EXPECT_EQ(counter(8), 0);

    // Left at 2 on losing the focus: read on the second tick.
    driver.clear();
    // refreshsoon sets the counter to 2: the first tick brings it to 1 with no read, and the
    // second brings it to 0 and reads item 1.
    core::refreshsoon(1);
    core::refreshtick();
    EXPECT_TRUE(driver.writes().isEmpty());
    core::refreshtick();
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 13b 4")});

    // Released after a write: not read by the countdown.
    driver.clear();
    // A release clears the counter, so no countdown remains to trigger a read.
    core::holdrefresh(3);
    core::releaserefresh(3);
    for (int i = 0; i < 6; ++i)
        core::refreshtick();
    EXPECT_TRUE(driver.writes().isEmpty());
}

TEST_F(Refresh, FixedHoldsStayUntilReleased)
{
    // A counter of 50 is a fixed hold: sixty ticks neither lower it nor read the item.
    counter(13) = 50;
    for (int i = 0; i < 60; ++i)
        core::refreshtick();
    EXPECT_EQ(counter(13), 50);
    EXPECT_TRUE(driver.writes().isEmpty());
    core::releaserefresh(50);   // item 50 is no item that a release frees
    counter(50) = 7;
    core::releaserefresh(50);
    EXPECT_EQ(counter(50), 7);
    core::releaserefresh(13);
    EXPECT_EQ(counter(13), 0);
    // A release records its index as lastscheduleditem; holds of 60 and -1 lie outside the table
    // and do not change it.
    core::releaserefresh(49);
    EXPECT_EQ(state().refresh.lastscheduleditem, 49);
    // Items outside the table are left alone.
    core::holdrefresh(60);
    core::holdrefresh(-1);
    EXPECT_EQ(state().refresh.lastscheduleditem, 49);
}

TEST_F(Refresh, HeldIndexZeroRunsTheRoundRobinInsideTheCount)
{
    // Index 0 reaching 0 reads the round robin's item, and the count goes on after that item.
    counter(0) = 1;
    counter(5) = 1;
    core::refreshtick();
    EXPECT_EQ(driver.writes(), (QStringList{"rm 13b 4", "rm 1f0 e"}));
    EXPECT_EQ(state().refresh.roundrobinitem, 1);

    // With the round robin past 14, the count of this tick ends at its choice.
    driver.clear();
    counter(0) = 1;
    counter(5) = 2;
    // From 14 the round robin picks item 100 (rm 293 3), and the tick stops there, so index 5 is
    // not counted down and stays at 2.
    state().refresh.roundrobinitem = 14;
    core::refreshtick();
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 293 3")});
    EXPECT_EQ(counter(5), 2);
}

TEST_F(Refresh, DiagnosisTextAndThePasswordWindow)
{
    QStringList texts;
    // The hook receives each tick's text: "busy(index)= count", a CRLF, then the round robin item,
    // which is 3 here.
    state().hooks.refreshdiagnosis = [&](const QString &t) { texts << t; };
    state().refresh.roundrobinitem = 3;
    core::holdrefresh(8);
    core::refreshtick();
    EXPECT_EQ(texts.last(), QStringLiteral("busy(8)= 4\r\n3"));

    // While the password window is open the counters stand still, the text still comes.
    state().password.passwordformopen = true;
    core::refreshtick();
    EXPECT_EQ(counter(8), 4);
    EXPECT_EQ(texts.size(), 2);
    state().password.passwordformopen = false;

    // With nothing counting, the last held index is shown.
    state().refresh.refreshcounters.fill(0);
    // Counters of 50 and 60 are fixed holds that do not count down; the text then names the
    // highest held index, 12, which is also stored as lastscheduleditem.
    counter(4) = 50;
    counter(12) = 60;
    core::refreshtick();
    EXPECT_EQ(state().refresh.lastscheduleditem, 12);
    EXPECT_EQ(texts.last(), QStringLiteral("busy(12)= 60\r\n3"));
}

TEST_F(Refresh, OnTimePoll)
{
    int remotefiles = 0;
    state().hooks.checkremotefiles = [&] { ++remotefiles; };
    // One poll sends rm 214 6 and calls the remote-files hook once; with ISM24 set it also sends
    // rm 310 8.
    core::afterontimepoll();
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 214 6")});
    EXPECT_EQ(remotefiles, 1);

    state().frmPump.ISM24 = true;
    driver.clear();
    core::afterontimepoll();
    EXPECT_EQ(driver.writes(), (QStringList{"rm 214 6", "rm 310 8"}));

    // Each pass sets one of the two flags so that each one is shown to stop the poll by itself;
    // remotefiles staying at 2 shows that the hook was skipped as well.
    for (bool ping : {true, false}) {
        state().link.pingpending = ping;
        state().link.blockpumpcommands = !ping;
        driver.clear();
        core::afterontimepoll();
        EXPECT_TRUE(driver.writes().isEmpty());
    }
    EXPECT_EQ(remotefiles, 2);
}

TEST_F(Refresh, FactoryPollOnlyWhileTheFactoryWindowIsShown)
{
    // The three calls before show() cover a window that is unregistered, registered but not
    // loaded, and loaded but hidden; none of them writes anything.
    core::facsetpoll();   // not registered
    state().forms.registerWindow(QStringLiteral("facsetform"), [] { return new core::Form; });
    core::facsetpoll();   // registered, not loaded
    state().forms.touch(QStringLiteral("facsetform"));
    core::facsetpoll();   // loaded but hidden
    EXPECT_TRUE(driver.writes().isEmpty());
    state().forms.touch(QStringLiteral("facsetform"))->show();
    core::facsetpoll();
    EXPECT_EQ(driver.writes(), (QStringList{"rm 31a 5", "rm 760 2"}));
    // Blocked pump commands stop the poll even while the window is shown.
    state().link.blockpumpcommands = true;
    core::facsetpoll();
    EXPECT_EQ(driver.writes().size(), 2);
}

} // namespace
