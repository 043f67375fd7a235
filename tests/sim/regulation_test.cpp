// Working mode 22: the pump settles after waking, adjusts and sets its zero flow, then runs the
// injector cycle, while its main sensor, PID terms, flow wanted and pressures follow.
#include "memorymap.h"
#include "pumpmodel.h"
#include "simtest.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using sim::PumpModel;
using namespace simtest;
namespace mem = sim::mem;

class Injector : public ::testing::Test {
protected:
    PumpModel pump{modelProfile('G', 22)};

    void seconds(int n)
    {
        for (int i = 0; i < n; ++i)
            pump.advance(1000);
    }
    int busy() { return byteAt(readBytes(pump, "rm 2c3 10"), 11); }
    int state()
    {
        const int single = byteAt(readBytes(pump, "rm 296 2"), 1);
        EXPECT_EQ(byteAt(readBytes(pump, "rm 700 b"), 5), single);
        return single;
    }
    double zeroFlow() { return fixedAt(readBytes(pump, "rm 2ac 3"), 1); }
    int onSeconds() { return byteAt(readBytes(pump, "rm 360 9"), 1); }
    // From waking to the first run, with a short cycle: 20 s settling, 30 s adjusting, 1 s
    // zero flow set, then the cycle.
    void untilReady() { seconds(51); }
};

TEST_F(Injector, SettlesAdjustsSetsTheZeroFlowAndRunsTheCycle)
{
    pump.setInjectorCycle({10, 3, true});
    EXPECT_EQ(state(), 2);
    QSet<int> zeroFlows;
    for (int t = 1; t <= 50; ++t) {
        seconds(1);
        EXPECT_EQ(state(), t <= 20 ? 2 : 1) << "second " << t;
        EXPECT_EQ(busy(), 0) << "second " << t;
        if (t > 20)
            zeroFlows.insert(int(zeroFlow() * 256));
    }
    EXPECT_GT(zeroFlows.size(), 4);    // the zero flow moved while it was adjusted

    // Then the busy byte: 120 for the zero flow, idle 3 s, starting 5 s, a 10 s run, after-run.
    const int expected[] = {120, 0, 0, 0, 1, 25, 50, 74, 99, 100, 100, 100, 100, 100,
                            100, 100, 100, 100, 100, 115, 115, 0, 0, 0, 1};
    const int doses = byteAt(readBytes(pump, "rm 2c3 10"), 13);
    int t = 50;
    for (int b : expected) {
        seconds(1);
        ++t;
        EXPECT_EQ(busy(), b) << "second " << t;
        EXPECT_EQ(state(), 0) << "second " << t;
        if (b == 100) {
            EXPECT_EQ(onSeconds(), t - 59) << "second " << t;
            EXPECT_GT(wordAt(readBytes(pump, "rm 2c3 10"), 1), 0) << "open counts, second " << t;
            EXPECT_EQ(fixedAt(readBytes(pump, "rm 280 7"), 1, true), 2.5) << "injector boost, second " << t;
        }
    }
    EXPECT_EQ(byteAt(readBytes(pump, "rm 2c3 10"), 13), doses + 1);   // one dose in 10 s
    EXPECT_EQ(onSeconds(), 10);                                       // the last run's length
    EXPECT_EQ(fixedAt(readBytes(pump, "rm 280 7"), 1, true), 0.0);
}

TEST_F(Injector, PressureBuildsInARunAndFallsBackAfterIt)
{
    pump.setInjectorCycle({30, 20, true});
    untilReady();
    const auto present = [this] { return fixedAt(readBytes(pump, "rm 360 9"), 7, true); };
    const double idle = present();
    seconds(1 + 20 + 5 + 25);   // into the run
    EXPECT_EQ(busy(), 100);
    const double inRun = present();
    EXPECT_GT(inRun, idle + 10);
    const QByteArray dose = readBytes(pump, "rm 2e0 10");
    EXPECT_NEAR(fixedAt(dose, 15), inRun, 0.01);             // run pressure follows in a run
    EXPECT_NEAR(fixedAt(dose, 9), idle, 1.0);                // start pressure: where the run began
    EXPECT_GT(wordAt(dose, 7), 5);                           // the volume counted up
    seconds(30);
    EXPECT_LT(present(), idle + 1);
    EXPECT_NEAR(fixedAt(readBytes(pump, "rm 2e0 10"), 15), inRun, 3.0);   // kept after the run
    EXPECT_GT(byteAt(readBytes(pump, "rm 360 9"), 4), 0);   // off seconds count again
}

TEST_F(Injector, SleepingPumpDosesNotAndSettlesAgainWhenWoken)
{
    pump.setInjectorCycle({10, 3, true});
    untilReady();
    seconds(30);
    const QByteArray beforeSleep = readBytes(pump, "rm 2c3 10");
    EXPECT_TRUE(pump.execute("pof").bytes.startsWith("pof"));
    for (int t = 0; t < 60; ++t) {
        seconds(1);
        EXPECT_EQ(state(), 2);
        EXPECT_EQ(busy(), 0);
    }
    EXPECT_EQ(byteAt(readBytes(pump, "rm 2c3 10"), 13), byteAt(beforeSleep, 13));   // no doses
    pump.execute("pon");
    seconds(20);
    EXPECT_EQ(state(), 2);
    seconds(1);
    EXPECT_EQ(state(), 1);
}

TEST_F(Injector, LockHoldsTheZeroFlow)
{
    EXPECT_TRUE(pump.execute("wm 2fa 1").bytes.endsWith("Ready\r\n"));
    const double before = zeroFlow();
    for (int t = 0; t < 50; ++t) {
        seconds(1);
        EXPECT_EQ(zeroFlow(), before) << "second " << t;
    }
}

TEST_F(Injector, WithoutCycleOrRegulationNothingRuns)
{
    pump.setInjectorCycle({10, 3, false});
    untilReady();
    seconds(120);
    EXPECT_EQ(busy(), 0);
    EXPECT_EQ(onSeconds(), 0);

    // Regulation off: bytes set by hand stay as they are.
    pump.setRegulating(false);
    pump.setRam(mem::SensorBusy, QByteArray(1, char(115)));
    pump.setRam(mem::PidState, QByteArray(1, char(1)));
    const QByteArray terms = readBytes(pump, "rm 220 7");
    seconds(60);
    EXPECT_EQ(busy(), 115);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(readBytes(pump, "rm 220 7"), terms);
}

TEST_F(Injector, MainSensorFollowsTheSetPointWithTheLagOfTd)
{
    pump.setInjectorCycle({60, 200, true});
    const int setPoint = wordAt(readBytes(pump, "rm 1f0 e"), 1);   // compensated, mode 22
    const auto main = [this] { return wordAt(readBytes(pump, "rm 80 10"), 7); };
    // From far above the set point, a short Td gets it closer in 5 s than a long one.
    const auto movedIn5s = [&](int td) {
        pump.setRam(mem::TdInUse, QByteArray(1, char(td)));
        pump.setRam(mem::AnalogMain, le16(setPoint + 100));
        seconds(5);
        return setPoint + 100 - main();
    };
    const int quick = movedIn5s(4);
    const int slow = movedIn5s(60);
    EXPECT_GT(quick, 3 * slow);
    EXPECT_GT(slow, 0);

    pump.setRam(mem::TdInUse, QByteArray(1, char(12)));
    seconds(200);                         // ready and idle long enough to settle
    EXPECT_NEAR(main(), setPoint, 5);
    EXPECT_LE(std::abs(signedWordAt(readBytes(pump, "rm 220 7"), 1)), 5 * 16);
    seconds(3 + 5 + 50);                  // through the start into the run: it dips
    EXPECT_EQ(busy(), 100);
    EXPECT_LT(main(), setPoint - 2);

    // A P factor written as 0 takes the P term with it.
    pump.execute("wm 2a0 0");
    seconds(1);
    EXPECT_EQ(signedWordAt(readBytes(pump, "rm 220 7"), 1), 0);
}

// The PID chart's rows at scale 1 for every trace, through whole cycles with the defaults.
TEST_F(Injector, DefaultsKeepEveryChartTraceAtScaleOne)
{
    for (int t = 0; t < 600; ++t) {
        seconds(1);
        const double zero = fixedAt(readBytes(pump, "rm 2ac 3"), 1);
        const QByteArray flow = readBytes(pump, "rm 0e2 3");
        const double pidFlow = signedWordAt(flow, 1) + byteAt(flow, 3) / 256.0;
        const QByteArray boosts = readBytes(pump, "rm 280 7");
        const double wanted = pidFlow + fixedAt(boosts, 4, true) + fixedAt(boosts, 1, true);
        const double present = fixedAt(readBytes(pump, "rm 360 9"), 7, true);
        const QByteArray dose = readBytes(pump, "rm 2e0 10");
        const int tmb = wordAt(readBytes(pump, "rm 80 10"), 3);
        const int main = wordAt(readBytes(pump, "rm 80 10"), 7);
        const int setPoint = wordAt(readBytes(pump, "rm 1f0 e"), 1);
        const int wantedNow = byteAt(readBytes(pump, "rm 433 4"), 3);
        const int heater = byteAt(readBytes(pump, "rm 115 b"), 7);
        const auto onChart = [](double row) { return row >= 0 && row <= 169; };
        const std::string at = "second " + std::to_string(t);
        EXPECT_TRUE(onChart(120 - 3 * (wanted - zero))) << at << ": flow wanted " << wanted;
        EXPECT_TRUE(onChart(120 - 3 * (wantedNow - zero) - 40)) << at;
        EXPECT_TRUE(onChart(120 - 3 * present)) << at << ": pressure " << present;
        EXPECT_TRUE(onChart(165 - tmb)) << at;
        EXPECT_TRUE(onChart(198 - 2 * zero)) << at;
        EXPECT_TRUE(onChart(198 - 2 * pidFlow)) << at;
        EXPECT_TRUE(onChart(168 - 0.75 * heater)) << at;
        EXPECT_TRUE(onChart(132 - (main - setPoint))) << at;
        EXPECT_LE(fixedAt(dose, 15), 32.0) << at << ": run pressure would grow the scale";
        if (HasFailure())
            break;
    }
}

TEST(Regulation, OnlyInWorkingModeTwentyTwo)
{
    PumpModel pump(modelProfile('G'));   // M26 in fill control
    const QByteArray before = pump.ram(mem::PidTermP, 0x2ef - mem::PidTermP);
    for (int t = 0; t < 120; ++t)
        pump.advance(1000);
    EXPECT_EQ(pump.ram(mem::PidTermP, 0x2ef - mem::PidTermP), before);
    // An overrule into mode 22 starts it.
    pump.execute("wm 472 16");
    EXPECT_EQ(ramByte(pump, mem::PumpMode), 2);   // 22 is no overrule
    pump.setRam(mem::PumpMode, QByteArray(1, char(22)));
    for (int t = 0; t < 5; ++t)
        pump.advance(1000);
    EXPECT_EQ(ramByte(pump, mem::PidState), 2);
    EXPECT_NE(pump.ram(mem::PidCounter, 1), QByteArray(1, '\0'));
}

} // namespace
