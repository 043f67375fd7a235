/*
 * Tests the clock service: a virtual clock installed as the process-wide clock and moved by hand,
 * its waits, its time of day and date across midnight, and the system clock's waits that let
 * timers run.
 */
#include "clock.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh virtual clock installed so that platform::clock() returns it; TearDown
// installs nullptr again before the fixture's clock goes away.
struct InstalledVirtualClock : ::testing::Test {
    void SetUp() override { platform::setClock(&vc); }
    void TearDown() override { platform::setClock(nullptr); }
    platform::VirtualClock vc;
};

TEST_F(InstalledVirtualClock, WaitWithEventsEndsWhenTheClockIsAdvancedPastIt)
{
    int ticks = 0;
    QTimer stepper;
    // Each zero-interval tick moves the clock 100 ms, so the 1000 ms wait ends after 10 ticks: 10
    // × 100 = 1000.
    QObject::connect(&stepper, &QTimer::timeout, [&] { ++ticks; vc.advance(100); });
    stepper.start(0);
    platform::clock().wait(1000, true);
    stepper.stop();
    EXPECT_EQ(vc.monotonicMs(), 1000);
    EXPECT_EQ(ticks, 10);
}

TEST_F(InstalledVirtualClock, WaitWithoutEventsMovesTheClockItself)
{
    platform::clock().wait(250, false);
    EXPECT_EQ(platform::clock().monotonicMs(), 250);
}

TEST_F(InstalledVirtualClock, TimeOfDayWrapsAtMidnight)
{
    vc.setTimeOfDay(QTime(23, 59, 59, 500));
    // 23:59:59.500 is 86399.5 s; advancing 1000 ms gives 86400.5, which wraps to 0.5.
    EXPECT_DOUBLE_EQ(vc.secondsSinceMidnight(), 86399.5);
    vc.advance(1000);
    EXPECT_DOUBLE_EQ(vc.secondsSinceMidnight(), 0.5);
    EXPECT_EQ(vc.timeOfDay(), QTime(0, 0, 0, 500));
}

TEST_F(InstalledVirtualClock, DateTurnsAtMidnightAndSettersKeepTheOtherHalf)
{
    vc.setDate(QDate(2024, 12, 31));
    vc.setTimeOfDay(QTime(23, 59, 30));
    EXPECT_EQ(vc.dateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 30)));
    // 23:59:30 plus 30 s reaches midnight, turning the date into the new year.
    vc.advance(30'000);
    EXPECT_EQ(vc.date(), QDate(2025, 1, 1));
    EXPECT_EQ(vc.timeOfDay(), QTime(0, 0));
    vc.advance(2 * 24 * 3600'000LL);
    EXPECT_EQ(vc.date(), QDate(2025, 1, 3));
    vc.setTimeOfDay(QTime(8, 15));                  // days already passed stay passed
    EXPECT_EQ(vc.dateTime(), QDateTime(QDate(2025, 1, 3), QTime(8, 15)));
    vc.setDate(QDate(2009, 3, 17));
    EXPECT_EQ(vc.dateTime(), QDateTime(QDate(2009, 3, 17), QTime(8, 15)));
    EXPECT_EQ(platform::clock().date(), QDate(2009, 3, 17));
}

TEST(SystemClock, WaitWithEventsLetsTimersRun)
{
    platform::SystemClock c;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    const qint64 t0 = c.monotonicMs();
    c.wait(30, true);
    EXPECT_TRUE(fired);
    EXPECT_GE(c.monotonicMs() - t0, 29);
}

} // namespace
