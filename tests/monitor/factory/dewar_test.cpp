// The dewar and nozzle calibration's writes, without a window.
#include "dewarcalibration.h"

#include <gtest/gtest.h>

using namespace factory;

namespace {

// Every box lies inside its range, and a nozzle calibration of 1000 gives the byte 31 (1f) that
// appears in the write.
DewarBoxes good()
{
    DewarBoxes b;
    b.emptyR = QStringLiteral("10");
    b.emptyS = QStringLiteral("11");
    b.nozzleEmpty = QStringLiteral("12");
    b.fullR = QStringLiteral("200");
    b.fullS = QStringLiteral("201");
    b.nozzleFull = QStringLiteral("202");
    b.midR = QStringLiteral("100");
    b.midS = QStringLiteral("-3");
    b.nozzleMid = QStringLiteral("0");
    b.correction = QStringLiteral("-3cm");
    b.nozzleCalibration = QStringLiteral("1000");
    return b;
}

} // namespace

TEST(DewarCalibration, AWriteSendsEveryValueRamThenEepromInItsOrder)
{
    const DewarWrite w = dewarwrite(good(), 863);
    EXPECT_FALSE(w.error);
    // Each value goes in hex as a RAM write (wm), then an EEPROM write (we) of the same byte: 10
    // is a, 200 is c8, and both the mid -3 and the correction -3cm become fd, the low byte of -3.
    // The last two are RAM only, which makes 24 commands.
    EXPECT_EQ(w.commands, (QStringList{
                              "wm 36c a",  "we 154 a",  "wm 36d b",  "we 155 b",  "wm 36e c",  "we 156 c",
                              "wm 36f c8", "we 157 c8", "wm 370 c9", "we 158 c9", "wm 371 ca", "we 159 ca",
                              "wm 303 64", "we 113 64", "wm 304 fd", "we 114 fd", "wm 305 0",  "we 115 0",
                              "wm 445 fd", "we 165 fd", "wm 760 1f", "we 1a0 1f", "wm 2f9 96", "wm 397 3",
                          }));
}

TEST(DewarCalibration, ABoxThatFailsStopsTheWriteBeforeAnythingIsSent)
{
    struct Case {
        QString DewarBoxes::*box;
        const char *text;
        bool passes;
    };
    // Numbers are read from their leading digits, so 12abc counts as 12 and -3cm as -3. A lone
    // sign, an empty box, or a value outside the box's range fails.
    const Case cases[] = {
        // empty and full: 1 to 255
        {&DewarBoxes::emptyR, "--", false},   {&DewarBoxes::emptyR, "---", false}, {&DewarBoxes::emptyR, "", false},
        {&DewarBoxes::emptyR, "0", false},    {&DewarBoxes::emptyR, "-3cm", false}, {&DewarBoxes::emptyR, "255", true},
        {&DewarBoxes::fullS, "256", false},   {&DewarBoxes::fullS, "12abc", true},
        // mid and correction: -256 to 255
        {&DewarBoxes::midR, "--", false},     {&DewarBoxes::midR, "---", false},   {&DewarBoxes::midR, "", false},
        {&DewarBoxes::midR, "0", true},       {&DewarBoxes::midR, "-3cm", true},   {&DewarBoxes::midR, "-256", true},
        {&DewarBoxes::midR, "-257", false},   {&DewarBoxes::nozzleMid, "255", true}, {&DewarBoxes::nozzleMid, "256", false},
        {&DewarBoxes::correction, "---", false}, {&DewarBoxes::correction, "12abc", true},
        // nozzle calibration: 150 to 8000
        {&DewarBoxes::nozzleCalibration, "149", false}, {&DewarBoxes::nozzleCalibration, "150", true},
        {&DewarBoxes::nozzleCalibration, "8000", true}, {&DewarBoxes::nozzleCalibration, "8001", false},
        {&DewarBoxes::nozzleCalibration, "--", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DewarBoxes b = good();
        // Pointer to member: only the one box named by the case differs from good().
        b.*c.box = QLatin1String(c.text);
        const DewarWrite w = dewarwrite(b, 863);
        EXPECT_EQ(w.error, !c.passes);
        // A failing box gives no commands at all rather than a partial write; 24 is the full write
        // at 863.
        EXPECT_EQ(w.commands.size(), c.passes ? 24 : 0);
    }
}

TEST(DewarCalibration, OlderFirmwareEndsTheWriteAtTheFieldItLacks)
{
    DewarBoxes b = good();
    b.correction = QStringLiteral("--");
    b.nozzleCalibration = QStringLiteral("--");
    // Below 8.62: the points and mids, then "error".
    DewarWrite w = dewarwrite(b, 861);
    EXPECT_TRUE(w.error);
    // 18 commands: the nine points and mids, each sent as wm and then we.
    EXPECT_EQ(w.commands.size(), 18);
    EXPECT_EQ(w.commands.last(), QStringLiteral("we 115 0"));
    // 8.62 has the correction: "--" there is a bad box.
    w = dewarwrite(b, 862);
    EXPECT_TRUE(w.error);
    EXPECT_TRUE(w.commands.isEmpty());
    // Below 8.63 with a correction: up to it, then "error".
    b.correction = QStringLiteral("4cm");
    w = dewarwrite(b, 862);
    EXPECT_TRUE(w.error);
    // The 18 above plus the correction's wm and we, with 4cm written as 4.
    EXPECT_EQ(w.commands.size(), 20);
    EXPECT_EQ(w.commands.last(), QStringLiteral("we 165 4"));
    // At 863 the nozzle calibration is checked too, and "--" fails it, so nothing is sent.
    EXPECT_TRUE(dewarwrite(b, 863).commands.isEmpty());
}

// The byte falls as the calibration rises (150 gives 206, 8000 gives 4). The way back is not
// exact: 1000 gives 31, and 31 shows as 998. Below 150 gives no byte, and a byte of 0 shows as
// "--".
TEST(DewarCalibration, NozzleConversionBothWays)
{
    EXPECT_EQ(nozzlebyte(150), 206);
    EXPECT_EQ(nozzlebyte(8000), 4);
    EXPECT_EQ(nozzlebyte(1000), 31);
    EXPECT_FALSE(nozzlebyte(149.9));
    EXPECT_EQ(nozzletext(31), QStringLiteral("998"));
    EXPECT_EQ(nozzletext(0), QStringLiteral("--"));
}

TEST(DewarCalibration, TheMinus196CountIsOneByteFrom120)
{
    struct Case {
        const char *box;
        QStringList commands;
    };
    // Only 120 to 255 produce commands: the value in hex (120 is 78, 255 is ff), sent to EEPROM
    // first and then to RAM. Any other box gives an empty optional, not an empty list.
    for (const Case &c : {Case{"119", {}}, Case{"120", {"we 16 78", "wm f4 78"}}, Case{"255", {"we 16 ff", "wm f4 ff"}},
                          Case{"256", {}}, Case{"--", {}}}) {
        SCOPED_TRACE(c.box);
        const std::optional<QStringList> got = cal196commands(QLatin1String(c.box));
        EXPECT_EQ(got.value_or(QStringList()), c.commands);
        EXPECT_EQ(got.has_value(), !c.commands.isEmpty());
    }
}
