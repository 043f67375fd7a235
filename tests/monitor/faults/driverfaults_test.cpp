// The driver stopped, killed, or recovering its lost USB-serial line, with the live scheduler
// running: the monitor keeps its pace, makes the link again when the driver is gone, and asks
// nobody anything for what mends itself.
#include "faultrig.h"

#include "frmpump.h"
#include "panelmodel.h"
#include "sharedstate.h"

#include <csignal>

namespace faulttest {
namespace {

class DriverFaults : public FaultRig {
protected:
    bool nocommshown() { return main()->panelmodel().visible(QStringLiteral("nocommlabel(0)")); }
};

TEST_F(DriverFaults, StoppedForTwelveSecondsTheLinkGoesOnWithoutAFlood)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    const quint32 link = state().driverlink.generation;
    const qint32 errors = state().frmPump.decodererrorcount;
    const qint64 stopped = now();
    ASSERT_TRUE(signaldriver(SIGSTOP));
    ASSERT_TRUE(waitfor([&] { return now() - stopped > 12000; }, 20000));
    ASSERT_TRUE(signaldriver(SIGCONT));
    const qint64 continued = now();
    // The main tick kept its pace while its calls to the driver could not be answered.
    EXPECT_LT(longestgap(stopped, continued), 2000);
    // Replies come again within a few seconds, on the same link.
    EXPECT_TRUE(waitfor([&] { return decodedsince(continued + 500) > 20; }, 8000));
    const qsizetype lines = pump().receivedLines().size();
    EXPECT_TRUE(waitfor([&] { return pump().receivedLines().size() > lines + 20; }, 5000));
    EXPECT_EQ(state().driverlink.generation, link);
    EXPECT_FALSE(state().link.nopump);
    EXPECT_TRUE(waitfor([&] { return state().frmPump.nocommunicationcounter == 0; }, 5000));
    EXPECT_EQ(state().frmPump.decodererrorcount, errors);
    EXPECT_EQ(dialogs().openBoxes(), 0);
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
}

struct KillCase {
    const char *name;
    bool fetchgivesup;   // the start-up's fetch of the parameters gave up (the watchdog cannot help)
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class DriverKilled : public DriverFaults, public ::testing::WithParamInterface<KillCase> {};

TEST_P(DriverKilled, NoCommunicationAtOnceThenTheLinkIsMadeAgain)
{
    const KillCase &c = GetParam();
    startmonitor(defaults(), {}, c.fetchgivesup);
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    const quint32 link = state().driverlink.generation;
    const Moment down([&] { return nocommshown() && state().link.linknotready; });
    const qint64 killed = now();
    ASSERT_TRUE(signaldriver(SIGKILL));
    EXPECT_TRUE(waitfor([&] { return down.at() >= 0; }, 15000));
    EXPECT_LT(down.at() - killed, 1000);
    // Made again after the pauses of a restart: a new driver, the pump found, replies decoded.
    EXPECT_TRUE(waitfor(
        [&] {
            const core::LinkState &l = state().link;
            return state().driverlink.generation != link && l.startupdone && !l.nopump && !l.linknotready
                   && decodedsince(killed) > 10;
        },
        15000))
        << run->fetchlog().toStdString();
    // The new start-up fetched the parameters, also where the first one had given up.
    EXPECT_TRUE(state().link.pumpinitialised);
    EXPECT_GT(driverpid(), 0);
    EXPECT_TRUE(waitfor([&] { return !nocommshown(); }, 5000));
    // Nothing for the decoder's error window: the replies that no driver could answer for were
    // not decoded at all.
    EXPECT_EQ(state().frmPump.decodererrorcount, 0);
}

INSTANTIATE_TEST_SUITE_P(Monitors, DriverKilled,
                         ::testing::Values(KillCase{"Initialised", false}, KillCase{"FetchGaveUp", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The line lost for a hiccup and for longer than the driver's hold of its writes is said to
// last: the refresh scheduler's reads the driver refuses meanwhile (a field read on every tick,
// as one the user left) go to the log, no box takes the keys, and the link stands.
class UsbLineLost : public FaultRig, public ::testing::WithParamInterface<int> {};

TEST_P(UsbLineLost, NoBoxTheRefusedReadsLoggedTheLinkStands)
{
    const int lostms = GetParam();
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    everysecond([] { core::shared().refresh.refreshcounters[1] = 1; });
    const quint32 link = state().driverlink.generation;
    QString back;
    QObject::connect(&pump(), &sim::PumpSim::deviceBack, [&](const QString &path) { back = path; });
    const qint64 lost = now();
    pump().loseDevice(lostms);
    ASSERT_TRUE(waitfor([&] { return !back.isEmpty(); }, lostms + 10000));
    const qint64 isback = now();
    // Fresh values soon after the line is back: the driver tries to reopen it every 2 s, then
    // lets it settle 1 s (the benchmark has the figure on a quiet machine; this allows for a
    // loaded one).
    EXPECT_TRUE(waitfor([&] { return decodedsince(isback + 200) > 10; }, 10000));
    EXPECT_TRUE(waitfor([&] { return now() - isback > 3000; }, 10000));
    EXPECT_LT(longestgap(lost, now()), 2000);
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
    EXPECT_FALSE(logged().filter(QStringLiteral("error in sending pump command rm 13b 4")).isEmpty());
    EXPECT_EQ(state().driverlink.generation, link);
    EXPECT_FALSE(state().link.nopump);
    EXPECT_FALSE(state().link.blockpumpcommands);
}

INSTANTIATE_TEST_SUITE_P(Lengths, UsbLineLost, ::testing::Values(3000, 15000),
                         [](const auto &info) { return std::to_string(info.param / 1000) + "s"; });

} // namespace
} // namespace faulttest
