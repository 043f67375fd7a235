/*
 * Tests DriverImage, the driver's in-memory copy of pump state, and the shutdown-code setting.
 * Reply text is built by dump, one byte per value, or by words, 16-bit little-endian values, both
 * rendered by pumpformat::formatHexDump. That text is fed to the decoders, and the result is read
 * back through the public readers or the image's arrays. Writers and remote set points hand each
 * command line to a QueueCommand callback, which the fixture records so tests can compare the
 * exact sequence. Readers outside their arrays fail with MemberError::SubscriptOutOfRange, checked
 * through errorCode.
 */
#include "membererrors.h"
#include "driverimage.h"

#include "driverenums.h"
#include "driversettings.h"
#include "membererror.h"
#include "pumpformat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

// Given to every fixture image; a remote write of exactly this value to set-point register 5
// yields SetResult::ShutdownRequested instead of Accepted.
constexpr int TestShutdownCode = 4321;

// Reply data in the pump's dump layout.
QString dump(std::initializer_list<int> bytes)
{
    QByteArray raw;
    // The cast keeps only the low byte, so values above 255 would wrap; every call here stays
    // within 0..255.
    for (int b : bytes)
        raw.append(static_cast<char>(b));
    // The tests treat this text like the literal replies "52 01" and "40 0b": two hex digits per
    // byte separated by spaces, so in the garbled test character 3 is the first digit of the
    // second byte.
    return QString::fromLatin1(pumpformat::formatHexDump(raw));
}

// Little-endian words as the pump sends them.
QString words(std::initializer_list<int> values)
{
    QByteArray raw;
    for (int v : values) {
        // Low byte first, then high byte: 470 (0x01d6) becomes d6 01, and -1 becomes ff ff because
        // the masks keep the two's-complement bits.
        raw.append(static_cast<char>(v & 0xff));
        raw.append(static_cast<char>((v >> 8) & 0xff));
    }
    return QString::fromLatin1(pumpformat::formatHexDump(raw));
}

// Decoders take the reply data by reference, as the dispatcher hands it over.
QString &lvalue(QString &&data)
{
    // The temporary bound to data lives until the end of the full expression that calls lvalue, so
    // the returned reference stays valid for the decoder call it is passed into.
    return data;
}

// gtest builds a new fixture for each test, so every test starts with an empty image and an empty
// queued list.
class PumpImageTest : public ::testing::Test {
protected:
    DriverImage image{TestShutdownCode};
    QStringList queued;
    // Records each line and reports success, so the writers under test never see a refused queue.
    DriverImage::QueueCommand queue = [this](const QString &line) {
        queued << line;
        return true;
    };

    DriverImage::SetResult set(int reg, qint16 value)
    {
        // Cleared first so each call's result is compared with only the lines that call queued.
        queued.clear();
        return image.rs232setregister(reg, value, queue);
    }
};

} // namespace

// zeropad pads on the left up to the width and never truncates: "12345" at width 4 stays as it is,
// an empty string becomes all zeros.
TEST(ZeroPad, PadsOnTheLeftUpToTheWidth)
{
    EXPECT_EQ(zeropad(QStringLiteral("a"), 4), QStringLiteral("000a"));
    EXPECT_EQ(zeropad(QStringLiteral("1ca"), 4), QStringLiteral("01ca"));
    EXPECT_EQ(zeropad(QStringLiteral("12345"), 4), QStringLiteral("12345"));
    EXPECT_EQ(zeropad(QString(), 2), QStringLiteral("00"));
}

TEST_F(PumpImageTest, StartsEmpty)
{
    // Text-valued entries (timers, ports) start as invalid QVariants, numeric ones (presets,
    // registers) as qint16 zero.
    EXPECT_FALSE(image.PumpTimer(trOnTime).isValid());
    EXPECT_FALSE(image.PumpPort(ppC, pdOut).isValid());
    // (8, 6) and register 22 are the highest valid indices; the next test shows row 9, column 7
    // and register 23 are out of range.
    EXPECT_EQ(image.Preset(8, 6), QVariant::fromValue<qint16>(0));   // beyond the enumerations
    EXPECT_EQ(image.PumpRegister(22), QVariant::fromValue<qint16>(0));
    EXPECT_FALSE(image.PumpTimer(4).isValid());
    EXPECT_FALSE(image.PumpPort(4, 2).isValid());
}

TEST_F(PumpImageTest, ReadersOutsideTheArraysAreSubscriptErrors)
{
    // Each call crosses one bound by one, above or below; errorCode runs it and yields the
    // MemberError code it failed with.
    const std::function<void()> calls[] = {
        [&] { image.Preset(9, 0); },  [&] { image.Preset(0, 7); }, [&] { image.Preset(-1, 0); },
        [&] { image.PumpTimer(5); },  [&] { image.PumpTimer(-1); }, [&] { image.PumpRegister(23); },
        [&] { image.PumpPort(5, 0); }, [&] { image.PumpPort(0, 3); },
    };
    for (const auto &call : calls)
        EXPECT_EQ(errorCode(call), MemberError::SubscriptOutOfRange);
}

TEST_F(PumpImageTest, PortByteBecomesDecimalText)
{
    // The port reply is one hex byte; decodeport rewrites the reply in place to its decimal value
    // (0x52 = 82) and stores that text for the port.
    QString reply = QStringLiteral("52");
    image.decodeport(reply, ppB, pdIn);
    EXPECT_EQ(reply, QStringLiteral("82"));   // the event carries the decimal text
    EXPECT_EQ(image.PumpPort(ppB, pdIn), QVariant(QStringLiteral("82")));

    reply = QStringLiteral("ff");
    image.decodeport(reply, ppD, pdOut);
    EXPECT_EQ(image.PumpPort(ppD, pdOut), QVariant(QStringLiteral("255")));

    // An unparsable byte turns the reply into "-1" but keeps the port's previous text.
    reply = QStringLiteral("zz");
    image.decodeport(reply, ppB, pdIn);
    EXPECT_EQ(reply, QStringLiteral("-1"));
    EXPECT_EQ(image.PumpPort(ppB, pdIn), QVariant(QStringLiteral("82")));

    // A reply of more than one byte is left untouched and stores nothing.
    reply = QStringLiteral("52 01");
    image.decodeport(reply, ppD, pdIn);
    EXPECT_EQ(reply, QStringLiteral("52 01"));
    EXPECT_FALSE(image.PumpPort(ppD, pdIn).isValid());
}

TEST_F(PumpImageTest, StatusRegisterBlock)
{
    // Eleven bytes map in order onto ten registers; byte 3 (0x35) is stored as port C's output
    // instead of a register.
    image.decoderegisters(lvalue(dump({14, 1, 2, 0x35, 4, 13, 6, 7, 8, 9, 10})), 0);
    const struct {
        int reg;
        int value;
    } expected[] = {
        {regThumbwheel, 14}, {regPumpStatus, 1}, {regFlpercent2, 2}, {regAlarm, 4},
        {regPumpMode, 13},   {regHeaterValue, 6}, {regFlpercent, 7}, {regTEMfloat, 8},
        {regEXTheatValue, 9}, {regTMBdiff, 10},
    };
    for (const auto &e : expected)
        EXPECT_EQ(image.registerimage[e.reg], e.value) << "register " << e.reg;
    EXPECT_EQ(image.PumpPort(ppC, pdOut), QVariant::fromValue<qint16>(0x35));

    // A non-hexadecimal field is stored as -1; a wrong length changes nothing.
    QString garbled = dump({14, 1, 2, 0x35, 4, 13, 6, 7, 8, 9, 10});
    // Makes the second byte's first digit non-hex, so regPumpStatus becomes -1 rather than keeping
    // 1.
    garbled[3] = QLatin1Char('x');
    image.decoderegisters(garbled, 0);
    EXPECT_EQ(image.registerimage[regPumpStatus], -1);
    // Ten bytes instead of eleven: the whole block is ignored, so regThumbwheel keeps 14.
    image.decoderegisters(lvalue(dump({1, 1, 1, 1, 1, 1, 1, 1, 1, 1})), 0);
    EXPECT_EQ(image.registerimage[regThumbwheel], 14);
}

TEST_F(PumpImageTest, SetPointRegisterBlock)
{
    // Seven words; word 2 (300) fills both regFlowDesired and the flow count, word 3 goes only to
    // the power count, word 4 to the pressure row's warm preset.
    image.decoderegisters(lvalue(words({470, 458, 300, 770, 55, -5, 1000})), 1);
    EXPECT_EQ(image.registerimage[regTEMcomp], 470);
    EXPECT_EQ(image.registerimage[regTEMpreset], 458);
    EXPECT_EQ(image.registerimage[regFlowDesired], 300);
    EXPECT_EQ(image.analogcounts[snFlowgewenst], 300);
    EXPECT_EQ(image.analogcounts[snPower], 770);
    EXPECT_EQ(image.preset(rePressure, prWarm), 55);
    EXPECT_EQ(image.registerimage[regFLgewenst], -5);   // no range check here
    EXPECT_EQ(image.registerimage[regQpresMax], 1000);

    // Six words is a wrong length, so nothing of the block changes.
    image.decoderegisters(lvalue(words({1, 2, 3, 4, 5, 6})), 1);
    EXPECT_EQ(image.registerimage[regTEMcomp], 470);
}

TEST_F(PumpImageTest, TimerTexts)
{
    // Four-byte replies give a count then hh:mm:ss and are refused at hour 24, minute 60 or second
    // 60; word replies are minutes shown as 1440-minute units plus the rest, e.g. 3000 = 2 × 1440
    // + 120 gives "2 - 02:00:00" and "40 0b" (0x0b40 = 2880) gives "2 - 00:00:00".
    const struct {
        TimeRequest which;
        QString data;
        const char *text;   // nullptr: left unchanged (empty)
    } cases[] = {
        {trOnTime, dump({1, 2, 3, 4}), "1 - 02:03:04"},
        {trOnTime, dump({200, 23, 59, 59}), "200 - 23:59:59"},
        {trOnTime, dump({0, 24, 0, 0}), nullptr},   // hour 24 is no time of day
        {trOnTime, dump({0, 0, 60, 0}), nullptr},
        {trOnTime, dump({0, 0, 0, 60}), nullptr},
        {trOnTime, QStringLiteral("01 02 0x 04"), nullptr},
        {trOnTime, dump({1, 2, 3}), nullptr},
        {trTimerCurrent, QStringLiteral("40 0b"), "2 - 00:00:00"},   // 2880 minutes
        {trTimerPreset, words({3000}), "2 - 02:00:00"},
        {trEETimerPreset, words({0}), "0 - 00:00:00"},
        {trEETimerPreset, words({1439}), "0 - 23:59:00"},
        {trTimerCurrent, words({-1}), nullptr},                      // negative minutes
        {trTimerCurrent, QStringLiteral("4g 0b"), nullptr},
        {trTimerPreset, dump({1}), nullptr},
    };
    for (const auto &c : cases) {
        // A fresh image per case, so a refused reply reads as invalid instead of showing the
        // previous case's text.
        DriverImage fresh(TestShutdownCode);
        QString data = c.data;
        fresh.decodetimer(data, c.which);
        if (c.text)
            EXPECT_EQ(fresh.PumpTimer(c.which), QVariant(QString::fromLatin1(c.text))) << c.data.toStdString();
        else
            EXPECT_FALSE(fresh.PumpTimer(c.which).isValid()) << c.data.toStdString();
    }

    // An invalid reply keeps the last good text.
    image.decodetimer(lvalue(dump({1, 2, 3, 4})), trOnTime);
    // 0x18 is hour 24, refused, so the text decoded on the line above remains.
    image.decodetimer(lvalue(dump({0, 0x18, 0, 0})), trOnTime);
    EXPECT_EQ(image.PumpTimer(trOnTime), QVariant(QStringLiteral("1 - 02:03:04")));
}

TEST_F(PumpImageTest, RamThresholdsAcceptZeroOnlyForThePressureRows)
{
    // Rows 0..3: (cold, warm) pairs; a zero is ignored.
    image.decodepresets(lvalue(words({100, 200, 101, 201, 102, 202, 103, 203})), 0);
    // Tracing this reply: row 0 (0, 0) is ignored, row 1 (5, 1023) is taken, row 2's 1024 is above
    // 1023 and its 0 ignored, row 3 keeps cold 103 and takes warm 7.
    image.decodepresets(lvalue(words({0, 0, 5, 1023, 1024, 0, -1, 7})), 0);
    EXPECT_EQ(image.preset(0, prcold), 100);
    EXPECT_EQ(image.preset(0, prWarm), 200);
    EXPECT_EQ(image.preset(1, prcold), 5);
    EXPECT_EQ(image.preset(1, prWarm), 1023);
    EXPECT_EQ(image.preset(2, prcold), 102);   // 1024 is out of range
    EXPECT_EQ(image.preset(2, prWarm), 202);
    EXPECT_EQ(image.preset(3, prcold), 103);   // a cold zero for row 3 is ignored
    EXPECT_EQ(image.preset(3, prWarm), 7);

    // Rows 4..7: row 7 takes a cold zero, rows 6 and 7 a warm zero.
    image.decodepresets(lvalue(words({50, 60, 51, 61, 52, 62, 53, 63})), 1);
    // All zeros: rows 4 and 5 keep their values, row 6 takes only the warm zero, row 7 both.
    image.decodepresets(lvalue(words({0, 0, 0, 0, 0, 0, 0, 0})), 1);
    EXPECT_EQ(image.preset(reVesselAlarm, prcold), 50);
    EXPECT_EQ(image.preset(reVesselAlarm, prWarm), 60);
    EXPECT_EQ(image.preset(reTMBdefrost, prWarm), 61);
    EXPECT_EQ(image.preset(rePressure, prcold), 52);
    EXPECT_EQ(image.preset(rePressure, prWarm), 0);
    EXPECT_EQ(image.preset(rePresCo2, prcold), 0);
    EXPECT_EQ(image.preset(rePresCo2, prWarm), 0);

    // Seven words for an eight-value block is ignored as a whole.
    image.decodepresets(lvalue(words({9, 9, 9, 9, 9, 9, 9})), 1);
    EXPECT_EQ(image.preset(reVesselAlarm, prcold), 50);
}

TEST_F(PumpImageTest, EepromCalibrationBlocks)
{
    // Block 2 holds one LN2 value per row; 1024 is refused, so row 4 keeps its starting 0, while 0
    // and 1023 are taken.
    image.decodepresets(lvalue(words({135, 0, 90, 135, 1024, 1, 1023, 7})), 2);
    const int ln2[] = {135, 0, 90, 135, 0, 1, 1023, 7};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(image.preset(row, prEELN2), ln2[row]) << row;

    // Safety offsets take 1..254, hysteresis 0..254.
    image.decodepresets(lvalue(dump({10, 0, 254, 255, 1, 2, 3, 4})), 3);
    // The same bytes go to block 3 (safety) and block 4 (hysteresis); 255 is refused by both, and
    // the zero replies below show that 0 is refused only by the safety block.
    image.decodepresets(lvalue(dump({10, 0, 254, 255, 1, 2, 3, 4})), 4);
    const int saf[] = {10, 0, 254, 0, 1, 2, 3, 4};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(image.preset(row, prEESAF), saf[row]) << row;
    image.decodepresets(lvalue(dump({0, 0, 0, 0, 0, 0, 0, 0})), 3);
    EXPECT_EQ(image.preset(0, prEESAF), 10);   // a safety offset 00 is not stored
    image.decodepresets(lvalue(dump({0, 0, 0, 0, 0, 0, 0, 0})), 4);
    EXPECT_EQ(image.preset(0, prEEHYS), 0);    // a hysteresis 00 is
    EXPECT_EQ(image.preset(3, prEEHYS), 0);    // and 255 was ignored before

    // Block 5 takes words, one per row; a zero is stored here.
    image.decodepresets(lvalue(words({470, 0, 204, 466})), 5);
    EXPECT_EQ(image.preset(0, prEEsensW), 470);
    EXPECT_EQ(image.preset(1, prEEsensW), 0);
    EXPECT_EQ(image.preset(3, prEEsensW), 466);

    // Three values for an eight-value byte block and word block are both ignored, so the values
    // above stay.
    image.decodepresets(lvalue(dump({1, 2, 3})), 3);
    image.decodepresets(lvalue(words({1, 2, 3})), 5);
    EXPECT_EQ(image.preset(0, prEEsensW), 470);
}

TEST_F(PumpImageTest, AnalogValues)
{
    // preset returns a writable reference; this cold pressure value is the offset decodeanalog
    // subtracts before scaling the pressure count.
    image.preset(rePressure, prcold) = 100;
    // Eight words, each going to its own count in order except word 6, which is skipped.
    image.decodeanalog(lvalue(words({442, 200, 10, 458, 300, 7, 999, 512})));
    EXPECT_EQ(image.analogcounts[snVessel], 442);
    EXPECT_EQ(image.analogcounts[snTMB], 200);
    EXPECT_EQ(image.analogcounts[snextra], 10);
    EXPECT_EQ(image.analogcounts[snMain], 458);
    EXPECT_EQ(image.analogcounts[snPressure], 400);   // (300 - 100) x 2
    EXPECT_EQ(image.analogcounts[snPresINT], 300);
    EXPECT_EQ(image.analogcounts[snExternAnalog], 7);
    EXPECT_EQ(image.analogcounts[snFlowSetpoint], 0);   // word 6 is never taken
    EXPECT_EQ(image.analogcounts[snTempSetpoint], 512);

    // Words outside 0..1023 and replies of another length leave the counts alone.
    image.decodeanalog(lvalue(words({1024, -1, 0, 458, 2000, 7, 0, 512})));
    EXPECT_EQ(image.analogcounts[snVessel], 442);
    EXPECT_EQ(image.analogcounts[snTMB], 200);
    // 0 lies within 0..1023, so this count alone among the first three is replaced.
    EXPECT_EQ(image.analogcounts[snextra], 0);
    EXPECT_EQ(image.analogcounts[snPressure], 400);
    // Seven words: the whole reply is ignored.
    image.decodeanalog(lvalue(words({1, 1, 1, 1, 1, 1, 1})));
    EXPECT_EQ(image.analogcounts[snMain], 458);
}

TEST_F(PumpImageTest, RemoteSetPointReplies)
{
    // Registers 0 and 1 take one word each, register 2 a single byte.
    image.decoders232(0, lvalue(words({1024})));
    image.decoders232(1, lvalue(words({1023})));
    image.decoders232(2, lvalue(QStringLiteral("03")));
    EXPECT_EQ(image.rs232registers[0], 1024);
    EXPECT_EQ(image.rs232registers[1], 1023);
    EXPECT_EQ(image.rs232registers[2], 3);
    // 1025 for register 0, -1 (ff ff) for register 1 and a two-byte reply for register 2 each
    // leave the stored value.
    image.decoders232(0, lvalue(words({1025})));
    image.decoders232(1, lvalue(words({-1})));
    image.decoders232(2, lvalue(QStringLiteral("03 00")));
    EXPECT_EQ(image.rs232registers[0], 1024);
    EXPECT_EQ(image.rs232registers[1], 1023);
    EXPECT_EQ(image.rs232registers[2], 3);
}

TEST_F(PumpImageTest, WritersQueueEepromThenRamLines)
{
    // Each 16-bit value goes to EEPROM as two "we" lines, low byte first, then to RAM as two "wm"
    // lines; the timer preset also queues two reads afterwards.
    EXPECT_TRUE(image.writetimerpreset(10, queue));
    EXPECT_EQ(queued, QStringList({"we 50 0a", "we 51 00", "wm 9d 0a", "wm 9e 00", "rm 9b 2", "rm 9d 2"}));
    queued.clear();
    EXPECT_TRUE(image.writefeedingheight(0x1234, queue));
    EXPECT_EQ(queued, QStringList({"we 1e 34", "we 1f 12", "wm cc 34", "wm cd 12"}));
    queued.clear();
    EXPECT_TRUE(image.writefeedinglength(-2, queue));   // two's complement
    EXPECT_EQ(queued, QStringList({"we a6 fe", "we a7 ff", "wm 12e fe", "wm 12f ff"}));
}

TEST_F(PumpImageTest, RemoteSetPointWrites)
{
    // The first field is the model letter, which decides whether remote set points are allowed.
    image.identitytext = QStringLiteral("C 19 03 00 2a 11 01 02");
    // With these calibration values, a temperature of 20 is written as 0x1ca (458) and -196 as
    // 0x87 (135).
    image.preset(reMain, prEELN2) = 135;
    image.preset(reMain, prEEsensW) = 466;
    // In mode 13 flow is a percentage, 40 giving 0x199 (409) and 100 giving 0x3ff (1023); in mode
    // 2, 270 (0x3e3) is taken and 271 refused. Control takes 0 and 3 but not 2 and is written as a
    // bare digit; the internal temperature takes 30..1000 as raw counts. Register 5 queues
    // nothing; only the shutdown code changes its result.
    const struct {
        int mode;
        int reg;
        qint16 value;
        DriverImage::SetResult result;
        QStringList lines;
    } cases[] = {
        {13, rscFlow, 40, DriverImage::SetResult::Accepted, {"wm 112 99", "wm 113 01", "rm 112 2"}},
        {13, rscFlow, 100, DriverImage::SetResult::Accepted, {"wm 112 ff", "wm 113 03", "rm 112 2"}},
        {13, rscFlow, 101, DriverImage::SetResult::Refused, {}},
        {14, rscFlow, -1, DriverImage::SetResult::Refused, {}},
        {2, rscFlow, 50, DriverImage::SetResult::Accepted, {"wm 112 b8", "wm 113 00", "rm 112 2"}},
        {2, rscFlow, 270, DriverImage::SetResult::Accepted, {"wm 112 e3", "wm 113 03", "rm 112 2"}},
        {2, rscFlow, 271, DriverImage::SetResult::Refused, {}},
        {2, rscControl, 3, DriverImage::SetResult::Accepted, {"wm 114 3", "rm 114"}},
        {2, rscControl, 0, DriverImage::SetResult::Accepted, {"wm 114 0", "rm 114"}},
        {2, rscControl, 2, DriverImage::SetResult::Refused, {}},
        {2, rscTempratureINT, 512, DriverImage::SetResult::Accepted, {"wm 110 00", "wm 111 02", "rm 110 2"}},
        {2, rscTempratureINT, 30, DriverImage::SetResult::Accepted, {"wm 110 1e", "wm 111 00", "rm 110 2"}},
        {2, rscTempratureINT, 1001, DriverImage::SetResult::Refused, {}},
        {2, rscTempratureINT, 29, DriverImage::SetResult::Refused, {}},
        {2, rscTemprature, 20, DriverImage::SetResult::Accepted, {"wm 110 ca", "wm 111 01", "rm 110 2"}},
        {2, rscTemprature, -196, DriverImage::SetResult::Accepted, {"wm 110 87", "wm 111 00", "rm 110 2"}},
        {2, rscTemprature, 101, DriverImage::SetResult::Refused, {}},
        {2, rscTemprature, -201, DriverImage::SetResult::Refused, {}},
        {2, rscTempInt, 500, DriverImage::SetResult::Refused, {}},
        {2, 6, 1, DriverImage::SetResult::Refused, {}},
        {2, -1, 1, DriverImage::SetResult::Refused, {}},
        {2, 5, 1, DriverImage::SetResult::Accepted, {}},
        {2, 5, TestShutdownCode, DriverImage::SetResult::ShutdownRequested, {}},
    };
    for (const auto &c : cases) {
        // Flow scaling follows the pump mode held in this register, so each case sets it before
        // its write.
        image.registerimage[regPumpMode] = static_cast<qint16>(c.mode);
        EXPECT_EQ(set(c.reg, c.value), c.result) << "register " << c.reg << " value " << c.value;
        EXPECT_EQ(queued, c.lines) << "register " << c.reg << " value " << c.value;
    }
}

TEST_F(PumpImageTest, RemoteSetPointsOnlyForCapableModels)
{
    // With the fixture's empty identity text the write fails with InvalidArgument and queues
    // nothing.
    EXPECT_EQ(errorCode([&] { set(rscControl, 1); }), MemberError::InvalidArgument);
    EXPECT_TRUE(queued.isEmpty());

    // Models are told apart by the first character; the lowercase "c" case below is refused, so
    // the match is case-sensitive.
    for (const char *model : {"C", "F", "7", "8", "9"}) {
        image.identitytext = QString::fromLatin1(model) + QStringLiteral(" 19 03 00 2a 11 01 02");
        EXPECT_EQ(set(rscControl, 1), DriverImage::SetResult::Accepted) << model;
    }
    for (const char *model : {"A", "c", "R", "6"}) {
        image.identitytext = QString::fromLatin1(model) + QStringLiteral(" 19 03 00 2a 11 01 02");
        // Refusal covers every register tried, even the shutdown code on register 5, and queues
        // nothing.
        for (int reg : {int(rscControl), int(rscTempratureINT), 5}) {
            EXPECT_EQ(set(reg, reg == 5 ? qint16(TestShutdownCode) : qint16(1)), DriverImage::SetResult::Refused)
                << model;
            EXPECT_TRUE(queued.isEmpty());
        }
    }
}

TEST_F(PumpImageTest, RemoteSetPointReads)
{
    image.preset(reMain, prEELN2) = 135;
    image.preset(reMain, prEEsensW) = 466;
    image.registerimage[regTEMpreset] = 458;
    // Values as decoders232 would leave them; with the calibration above, 458 reads back as "20",
    // the same text the ADC path gives.
    image.rs232registers = {458, 1023, 3, 0, 0, 4};

    EXPECT_EQ(image.RS232Get(rscTemprature), QVariant(QStringLiteral("20")));
    EXPECT_EQ(image.RS232Get(rscTemprature), *image.ADC(snExttempsetvalue, rsTemprature));
    image.registerimage[regPumpMode] = 13;
    // In mode 13 flow reads back as a double percentage (1023 gives 100.0, 409 gives 40.0); in
    // mode 2 it is a qint16, 184 giving 50.
    EXPECT_EQ(image.RS232Get(rscFlow), QVariant(100.0));
    image.rs232registers[1] = 409;
    EXPECT_EQ(image.RS232Get(rscFlow), QVariant(40.0));
    image.registerimage[regPumpMode] = 2;
    image.rs232registers[1] = 184;
    EXPECT_EQ(image.RS232Get(rscFlow), QVariant::fromValue<qint16>(50));
    EXPECT_EQ(image.RS232Get(rscControl), QVariant::fromValue<qint16>(3));
    EXPECT_EQ(image.RS232Get(rscTempInt), QVariant::fromValue<qint16>(458));
    EXPECT_EQ(image.RS232Get(5), QVariant::fromValue<qint16>(4));
    // The internal temperature register and register 6 have no readable value.
    EXPECT_FALSE(image.RS232Get(rscTempratureINT).isValid());
    EXPECT_FALSE(image.RS232Get(6).isValid());
}

TEST_F(PumpImageTest, AdcReadsTheImage)
{
    // ADC converts the stored count with this row's calibration; for 442 against 135 and 470 the
    // text is "-1", and the mbar unit for this sensor gives an empty optional.
    image.preset(reVesselWarning, prEELN2) = 135;
    image.preset(reVesselWarning, prEEsensW) = 470;
    image.decodeanalog(lvalue(words({442, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(image.ADC(snVessel, rsTemprature), QVariant(QStringLiteral("-1")));
    EXPECT_FALSE(image.ADC(snVessel, rsMbar).has_value());
}

// The shutdown code is a setting of the driver, not a constant of the build.
TEST(DriverSettings, ShutdownCodeComesFromTheSettingsFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // qgetenv gives a null array when the variable is unset, which the restore at the end uses to
    // tell unset apart from empty.
    const QByteArray oldRoot = qgetenv("BREVOK_ROOT");
    qputenv("BREVOK_ROOT", root.path().toLocal8Bit());
    // The settings file lies under this root, and its directory must exist before the file can be
    // opened for writing.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("BrevokLN2pump")));

    const auto writeSettings = [](const QByteArray &text) {
        QFile file(driversettings::settingsFile());
        // ASSERT_ works here because the lambda returns void; a failure ends only the lambda, not
        // the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };

    // Without a file the default is used; it is a four-digit code.
    EXPECT_EQ(driversettings::shutdowncode(), driversettings::DefaultShutdownCode);   // no file
    EXPECT_GE(driversettings::DefaultShutdownCode, 1000);
    EXPECT_LE(driversettings::DefaultShutdownCode, 9999);

    writeSettings("[General]\nshutdowncode=2468\n");
    EXPECT_EQ(driversettings::shutdowncode(), 2468);
    // The default constructor takes its shutdown code from the setting, unlike the fixture's image
    // built with an explicit code.
    DriverImage image;   // reads the setting
    image.identitytext = QStringLiteral("C");
    // Accepts and drops every line: only the returned result is checked here.
    const auto ignore = [](const QString &) { return true; };
    EXPECT_EQ(image.rs232setregister(5, 2468, ignore), DriverImage::SetResult::ShutdownRequested);
    EXPECT_EQ(image.rs232setregister(5, driversettings::DefaultShutdownCode, ignore),
              DriverImage::SetResult::Accepted);

    // Non-numeric, partly numeric and 40000 each fall back to the default.
    for (const QByteArray &bad : {QByteArray("abc"), QByteArray("40000"), QByteArray("12x")}) {
        writeSettings("[General]\nshutdowncode=" + bad + "\n");
        EXPECT_EQ(driversettings::shutdowncode(), driversettings::DefaultShutdownCode) << bad.constData();
    }

    // Restores the previous environment so later tests see the root they started with.
    if (oldRoot.isNull())
        qunsetenv("BREVOK_ROOT");
    else
        qputenv("BREVOK_ROOT", oldRoot);
}
