// The pump image fed by the real engine from the simulated pump: after the polls have come
// round, the image holds what the pump holds, and the image's writers reach the pump.
#include "driverimage.h"

#include "driverengine.h"
#include "memorymap.h"
#include "pumpsim.h"
#include "serialport.h"

#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads byte k as unsigned, so a stored 0xFF gives 255 rather than the -1 a signed char would
// give.
int byteOf(const QByteArray &bytes, int k)
{
    return static_cast<quint8>(bytes.at(k));
}

// Builds word k from bytes 2k and 2k+1, low byte first, then casts to qint16 so the top bit signs
// it: bytes 0x34 0x12 give 0x1234, while bytes 0x00 0x80 give -32768.
int wordOf(const QByteArray &bytes, int k)
{
    return static_cast<qint16>(byteOf(bytes, 2 * k) | byteOf(bytes, 2 * k + 1) << 8);
}

// Days stay unpadded and the other three fields are padded to two digits, so (0, 1, 30, 0) gives
// "0 - 01:30:00".
QString timerText(int days, int hours, int minutes, int seconds)
{
    return QStringLiteral("%1 - %2:%3:%4")
        .arg(days)
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

// Splits a minute count into days, hours and minutes with zero seconds: 90 gives "0 - 01:30:00",
// and 1500 gives 1 day, 60 / 60 = 1 hour and 0 minutes, so "1 - 01:00:00".
QString minutesText(int m)
{
    return timerText(m / 1440, m % 1440 / 60, m % 60, 0);
}

// Each test runs once for every profile name listed at the end of the file, and each run gets a
// fresh simulator, port, engine and image.
class PumpImageOnPump : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        sim::PumpSim::Options options;
        options.profile = QString::fromLatin1(GetParam());
        options.lineTiming = false;
        options.liveValues = false;   // the pump's memory stands still while we compare
        // The simulator must be started before its device path exists, and the port must be open
        // before the engine is handed it.
        pump = std::make_unique<sim::PumpSim>(options);
        // An ASSERT in SetUp abandons the test and prints the simulator's own error text.
        ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
        port.setDevicePath(pump->devicePath());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        engine.setport(&port);
        engine.setdecoders(&image);
        engine.conusers = 1;
        // Every answered command text lands in the set, so an answer that repeats counts once;
        // pollEverything waits on this set.
        QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                         [this](prCommand &, QString &command, QString &) { seen.insert(command); });
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the engine's timers first, then the port,
        // then the simulator.
        engine.LFpolltimer.stop();
        engine.LFtimeouttimer.stop();
        port.close();
        pump->stop();
    }

    // Polls until every poll of the rotation and every extra command has been answered.
    void pollEverything(const QStringList &extra)
    {
        // The wanted list combines the extras with all three poll lists; a duplicate is harmless
        // because the wait only checks membership.
        QStringList wanted = extra;
        for (const QString &p : engine.fastpollist)
            wanted << p;
        for (const QString &p : engine.normalpollist)
            wanted << p;
        for (const QString &p : engine.slowpollist)
            wanted << p;
        // Extras are queued before polling is switched on, so they are sent alongside the first
        // round of polls.
        for (const QString &c : extra)
            engine.queuecommand(c);
        engine.SetPollsAan(true);
        // qWaitFor keeps the event loop turning so serial replies and timers are processed; it
        // gives up and returns false after 15 s.
        const bool all = QTest::qWaitFor(
            [&] {
                for (const QString &w : wanted) {
                    if (!seen.contains(w))
                        return false;
                }
                return true;
            },
            15000);
        // Stopping the poll timer freezes the image. With liveValues off the pump's memory is
        // frozen too, so the comparisons that follow see a fixed state.
        engine.LFpolltimer.stop();
        ASSERT_TRUE(all) << "not every poll was answered";
    }

    std::unique_ptr<sim::PumpSim> pump;
    platform::SerialPort port;
    DriverEngine engine;
    DriverImage image{1234};
    QSet<QString> seen;
};

} // namespace

TEST_P(PumpImageOnPump, ImageHoldsWhatThePumpHolds)
{
    pollEverything({QStringLiteral("i"), QStringLiteral("rm 38")});

    using namespace sim::mem;
    // Lengths are byte counts, so the 16-byte blocks hold eight words each and the bulk block
    // holds seven (words 0 to 6 are used below).
    const QByteArray analog = pump->ram(Analog, 16);
    const QByteArray low = pump->ram(ThresholdsLow, 16);
    const QByteArray high = pump->ram(ThresholdsHigh, 16);
    const QByteArray status = pump->ram(Status, 11);
    const QByteArray bulk = pump->ram(Bulk, 14);
    const QByteArray ln2 = pump->eeprom(EeCalibrationLN2, 16);
    const QByteArray safety = pump->eeprom(EeSafetyOffsets, 8);
    const QByteArray hysteresis = pump->eeprom(EeHysteresis, 8);
    const QByteArray warm = pump->eeprom(EeCalibrationWarm, 8);
    const QByteArray identity = pump->eeprom(EeIdentity, 8);

    // Analog counts; word 4 is the pressure, relative to its zero threshold.
    for (int i : {snVessel, snTMB, snextra, snMain, snExternAnalog, snTempSetpoint})
        EXPECT_EQ(image.analogcounts[i], wordOf(analog, i)) << "sensor " << i;
    EXPECT_EQ(image.analogcounts[snPresINT], wordOf(analog, 4));
    // Example: a raw word of 600 with a high-threshold word 4 of 500 gives (600 - 500) * 2 = 200.
    EXPECT_EQ(image.analogcounts[snPressure], (wordOf(analog, 4) - wordOf(high, 4)) * 2);
    EXPECT_EQ(image.analogcounts[snPower], wordOf(bulk, 3));
    EXPECT_EQ(image.analogcounts[snFlowgewenst], wordOf(bulk, 2));

    // Thresholds, calibration, offsets and hysteresis (the pump holds only values the
    // image takes).
    for (int row = 0; row < 8; ++row) {
        // Rows 0 to 3 come from the low block and rows 4 to 7 from the high block, each stored as
        // a cold and warm word pair; row 5, for example, reads words 2 and 3 of the high block.
        const QByteArray &pairs = row < 4 ? low : high;
        EXPECT_EQ(image.preset(row, prcold), wordOf(pairs, 2 * (row % 4))) << "row " << row;
        if (row != rePressure) {   // the register block's word wins for that one
            EXPECT_EQ(image.preset(row, prWarm), wordOf(pairs, 2 * (row % 4) + 1)) << "row " << row;
        }
        EXPECT_EQ(image.preset(row, prEELN2), wordOf(ln2, row)) << "row " << row;
        // Safety offsets and hysteresis take one unsigned byte per row, not a word.
        EXPECT_EQ(image.preset(row, prEESAF), byteOf(safety, row)) << "row " << row;
        EXPECT_EQ(image.preset(row, prEEHYS), byteOf(hysteresis, row)) << "row " << row;
    }
    // The warm calibration block covers only the first four rows.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(image.preset(row, prEEsensW), wordOf(warm, row)) << "row " << row;
    EXPECT_EQ(image.preset(rePressure, prWarm), wordOf(bulk, 4));

    // Status and bulk registers.
    const struct {
        int reg;
        int value;
    } registers[] = {
        {regThumbwheel, byteOf(status, 0)},  {regPumpStatus, byteOf(status, 1)},
        {regFlpercent2, byteOf(status, 2)},  {regAlarm, byteOf(status, 4)},
        {regPumpMode, byteOf(status, 5)},    {regHeaterValue, byteOf(status, 6)},
        {regFlpercent, byteOf(status, 7)},   {regTEMfloat, byteOf(status, 8)},
        {regEXTheatValue, byteOf(status, 9)}, {regTMBdiff, byteOf(status, 10)},
        {regTEMcomp, wordOf(bulk, 0)},       {regTEMpreset, wordOf(bulk, 1)},
        {regFlowDesired, wordOf(bulk, 2)},   {regFLgewenst, wordOf(bulk, 5)},
        {regQpresMax, wordOf(bulk, 6)},
    };
    // Status byte 3 is missing from this table because it is checked as port C below; bulk words 3
    // and 4 were checked above as power and pressure warm.
    for (const auto &r : registers)
        EXPECT_EQ(image.registerimage[r.reg], r.value) << "register " << r.reg;

    // Ports: the port replies as decimal text, port C from the status block as a number.
    EXPECT_EQ(image.PumpPort(ppB, pdIn), QVariant(QString::number(byteOf(pump->ram(PinB, 1), 0))));
    EXPECT_EQ(image.PumpPort(ppB, pdOut), QVariant(QString::number(byteOf(pump->ram(PortB, 1), 0))));
    EXPECT_EQ(image.PumpPort(ppD, pdIn), QVariant(QString::number(byteOf(pump->ram(PinD, 1), 0))));
    EXPECT_EQ(image.PumpPort(ppD, pdOut), QVariant(QString::number(byteOf(pump->ram(PortD, 1), 0))));
    EXPECT_EQ(image.PumpPort(ppC, pdOut), QVariant::fromValue<qint16>(byteOf(status, 3)));

    // Timers.
    const QByteArray onTime = pump->ram(OnTime, 4);
    // The on-time block is four bytes in the order days, hours, minutes, seconds.
    EXPECT_EQ(image.PumpTimer(trOnTime),
              QVariant(timerText(byteOf(onTime, 0), byteOf(onTime, 1), byteOf(onTime, 2), byteOf(onTime, 3))));
    // Both timer RAM words and the EEPROM preset hold minute counts.
    EXPECT_EQ(image.PumpTimer(trTimerCurrent), QVariant(minutesText(wordOf(pump->ram(TimerCurrent, 2), 0))));
    EXPECT_EQ(image.PumpTimer(trTimerPreset), QVariant(minutesText(wordOf(pump->ram(TimerPreset, 2), 0))));
    EXPECT_EQ(image.PumpTimer(trEETimerPreset),
              QVariant(minutesText(wordOf(pump->eeprom(EeTimerPreset, 2), 0))));

    // Remote set points.
    EXPECT_EQ(image.rs232registers[0], wordOf(pump->ram(TempSetPoint, 2), 0));
    EXPECT_EQ(image.rs232registers[1], wordOf(pump->ram(FlowSetPoint, 2), 0));
    EXPECT_EQ(image.rs232registers[2], byteOf(pump->ram(Control, 1), 0));

    // Identity and information text.
    QString expectedIdentity = QChar(byteOf(identity, 0));
    for (int k = 1; k < 8; ++k)
        expectedIdentity += QStringLiteral(" %1").arg(byteOf(identity, k), 2, 16, QLatin1Char('0'));
    EXPECT_EQ(image.identitytext, expectedIdentity);
    EXPECT_EQ(image.informationtext.size(), 84);
    EXPECT_TRUE(image.informationtext.endsWith(QStringLiteral("\r\n")));
}

TEST_P(PumpImageOnPump, WritersReachThePumpAndReadBack)
{
    pollEverything({});
    // The writers receive this callback rather than the engine, so each command line they build
    // goes straight into the engine's queue.
    const auto queue = [this](const QString &line) { return engine.queuecommand(line); };

    // 90 minutes is what makes the wait below look for "0 - 01:30:00".
    EXPECT_TRUE(image.writetimerpreset(90, queue));
    EXPECT_TRUE(image.writefeedingheight(0x0123, queue));
    EXPECT_TRUE(image.writefeedinglength(0x0210, queue));
    // Polling sends the queued writes, and the rotation then reads the new values back into the
    // image.
    engine.SetPollsAan(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return image.PumpTimer(trTimerPreset) == QVariant(QStringLiteral("0 - 01:30:00")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wordOf(pump->ram(sim::mem::FeedingLength, 2), 0) == 0x0210; }, 10000));
    engine.LFpolltimer.stop();

    using namespace sim::mem;
    // The feeding length's RAM word was itself the wait condition, so only its EEPROM copy is left
    // to check.
    EXPECT_EQ(wordOf(pump->eeprom(EeTimerPreset, 2), 0), 90);
    EXPECT_EQ(wordOf(pump->ram(TimerPreset, 2), 0), 90);
    EXPECT_EQ(wordOf(pump->eeprom(EeFeedingHeight, 2), 0), 0x0123);
    EXPECT_EQ(wordOf(pump->ram(FeedingHeight, 2), 0), 0x0123);
    EXPECT_EQ(wordOf(pump->eeprom(EeFeedingLength, 2), 0), 0x0210);
}

TEST_P(PumpImageOnPump, RemoteSetPointsFollowTheModel)
{
    pollEverything({});
    const auto queue = [this](const QString &line) { return engine.queuecommand(line); };
    ASSERT_FALSE(image.identitytext.isEmpty());
    // The set point is expected to be taken only when the first character of the identity text is
    // one of C, F, 7, 8 or 9.
    const bool capable = QStringLiteral("CF789").contains(image.identitytext.front());

    const DriverImage::SetResult result = image.rs232setregister(rscTempratureINT, 512, queue);
    if (!capable) {
        EXPECT_EQ(result, DriverImage::SetResult::Refused);
        // A refused write must queue nothing at all.
        EXPECT_EQ(engine.queuecount, 0);
        return;
    }
    EXPECT_EQ(result, DriverImage::SetResult::Accepted);
    EXPECT_EQ(image.rs232setregister(rscControl, 1, queue), DriverImage::SetResult::Accepted);
    engine.SetPollsAan(true);
    // Both the temperature set point and the control byte have to come back through the polls
    // before the pump's RAM is checked.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return image.rs232registers[0] == 512 && image.rs232registers[2] == 1; }, 10000));
    engine.LFpolltimer.stop();
    EXPECT_EQ(wordOf(pump->ram(sim::mem::TempSetPoint, 2), 0), 512);
    EXPECT_EQ(image.RS232Get(rscTempInt), QVariant::fromValue<qint16>(512));
}

// These three profile names are what GetParam passes to the simulator in SetUp.
INSTANTIATE_TEST_SUITE_P(Profiles, PumpImageOnPump, ::testing::Values("R62", "P42", "R60"));
