// What the calibration window's writes send for a value: presets, rough and fine sensor
// calibration, pressure zero and height, and the switching-point rows.
#include "presets.h"
#include "pressure.h"
#include "sensorcalibration.h"

#include "qtprint.h"

#include <gtest/gtest.h>

using namespace calibration;

namespace {

// Turns C strings into a QStringList, so expected command lists stay one line each.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList l;
    for (const char *i : items)
        l << QString::fromLatin1(i);
    return l;
}

// ---- Presets

TEST(Presets, FlowPresetNineBits)
{
    // Each case pairs a count and a firmware level with the commands expected, or with nullopt
    // when nothing may be sent.
    struct Case {
        qint32 count;
        qint16 firmware;
        std::optional<QStringList> sent;
    };
    // Firmware 717 and above also writes the ninth bit: 300 is 0x12c, sent as bit "1" then byte
    // "2c". At 716 only the low byte is sent. Each value goes out as a "we" and a "wm" pair.
    const QList<Case> cases = {
        {300, 717, L({"we 1c6 1", "wm 13d 1", "we 1c7 2c", "wm 13e 2c"})},
        {300, 716, L({"we 1c7 2c", "wm 13e 2c"})},
        {255, 863, L({"we 1c6 0", "wm 13d 0", "we 1c7 ff", "wm 13e ff"})},
        {256, 863, L({"we 1c6 1", "wm 13d 1", "we 1c7 0", "wm 13e 0"})},
        {511, 863, L({"we 1c6 1", "wm 13d 1", "we 1c7 ff", "wm 13e ff"})},
        {0, 863, L({"we 1c6 0", "wm 13d 0", "we 1c7 0", "wm 13e 0"})},
        // Beyond nine bits the low byte would not be a byte: nothing is sent.
        {512, 863, std::nullopt},
        {600, 863, std::nullopt},
        {-1, 863, std::nullopt},
    };
    // Counts from 0 to 511 fit in nine bits. Anything from 512 up, or below 0, yields nullopt.
    for (const Case &c : cases)
        EXPECT_EQ(flowpresetwrite(c.count, c.firmware), c.sent) << c.count << " " << c.firmware;
}

TEST(Presets, FlowPresetOfTheL31CarriesItsScale)
{
    // The L31 write sends the count in hex (200 → c8, 70 → 46) followed by its scale flag as 1 or
    // 0.
    EXPECT_EQ(l31flowpresetwrite(200, true), L({"we 7b c8", "wm 7a c8", "we 55 1", "wm 7c 1"}));
    EXPECT_EQ(l31flowpresetwrite(70, false), L({"we 7b 46", "wm 7a 46", "we 55 0", "wm 7c 0"}));
}

TEST(Presets, FactoryFlowCountThroughTheHeightScaling)
{
    // With an identity scaling the count passes through: 77 stays 77.
    const auto unchanged = [](double v) { return float(v); };
    EXPECT_EQ(scaledflowcount(77, unchanged), 77);
    // Height calibration 50 against a dewar byte of 58: the count shrinks by that ratio.
    const auto scaled = [](double v) { return float(v * 50 / 58); };
    // The count is offset by 72, scaled, rounded and offset back: (149 + 72) × 50 / 58 = 190.52,
    // which rounds to 191, giving 191 − 72 = 119.
    EXPECT_EQ(scaledflowcount(149, scaled), qint32(std::nearbyint((149 + 72) * 50.0 / 58)) - 72);
}

TEST(Presets, TemperaturePresetNinthBitFromFirmware861)
{
    struct Case {
        qint32 value;
        qint16 firmware;
        std::optional<QStringList> sent;
    };
    // From firmware 861 the ninth bit is written before the low byte: 300 → "1" and "2c". Below
    // 861 only a byte is allowed, so 256 is refused there, and 512 is refused at every level.
    const QList<Case> cases = {
        {300, 861, L({"we 1c9 1", "wm 136 1", "we 1c8 2c", "wm 13f 2c"})},
        {200, 861, L({"we 1c9 0", "wm 136 0", "we 1c8 c8", "wm 13f c8"})},
        {200, 860, L({"we 1c8 c8", "wm 13f c8"})},
        {0, 860, L({"we 1c8 0", "wm 13f 0"})},
        {256, 860, std::nullopt},
        {512, 861, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(temppresetwrite(c.value, c.firmware), c.sent) << c.value << " " << c.firmware;
}

TEST(Presets, ValuesNobodyChoseAreNotWritten)
{
    // Cooldown is sent only for the numeric texts shown, with the bytes the table lists.
    EXPECT_EQ(cooldownwrite(QStringLiteral("30")), L({"we c4 37", "wm 274 37"}));
    EXPECT_EQ(cooldownwrite(QStringLiteral("0")), L({"we c4 0", "wm 274 0"}));
    EXPECT_EQ(cooldownwrite(QStringLiteral("50")), L({"we c4 5c", "wm 274 5c"}));
    // Placeholder or empty box texts yield nullopt, so a value the user never chose is not
    // written.
    for (const char *unknown : {".........", "", "busy", "--"})
        EXPECT_FALSE(cooldownwrite(QString::fromLatin1(unknown)).has_value()) << unknown;

    // The thumbwheel position goes out as one more than itself (3 → 4, 0 → 1). Only positions 0 to
    // 4 are accepted.
    EXPECT_EQ(thumbwheelwrite(3), L({"we 7a 4", "wm 74 4"}));
    EXPECT_EQ(thumbwheelwrite(0), L({"we 7a 1", "wm 74 1"}));
    EXPECT_EQ(thumbwheelwrite(4), L({"we 7a 5", "wm 74 5"}));
    EXPECT_FALSE(thumbwheelwrite(-1).has_value());
    EXPECT_FALSE(thumbwheelwrite(5).has_value());

    // Standby is written as 1 or 0.
    EXPECT_EQ(standbywrite(true), L({"we 1c4 1", "wm 13b 1"}));
    EXPECT_EQ(standbywrite(false), L({"we 1c4 0", "wm 13b 0"}));
}

// ---- Rough calibration

struct RoughCase {
    RoughButton button;
    RoughPump pump;
    QStringList sent;
};

// Builds a pump description whose flags default to false and whose mode defaults to 2, so each
// table row names only what it changes.
RoughPump pump(bool m00, bool m20 = false, bool m22 = false, bool m23 = false, qint16 mode = 2)
{
    return RoughPump{m00, m20, m22, m23, mode};
}

TEST(RoughCalibration, TableOfButtonsAndPumps)
{
    // Per button and pump, the exact bytes sent. Main buttons write 16/17, 96/97 and 23/33, and
    // extra buttons write 14/15, 94/95 and 22/32. The main33 and main1 buttons also write 76/77.
    // Mode 22 changes the main33 "we 16" byte, and the fourth flag changes its "we 23" byte.
    const QList<RoughCase> cases = {
        {RoughButton::main33, pump(true, false, false, false, 22),
         L({"we 16 96", "we 17 00", "we 96 d6", "we 97 01", "we 23 26", "we 33 0d", "we 76 0d", "we 77 23"})},
        {RoughButton::main33, pump(true, false, false, true, 22),
         L({"we 16 96", "we 17 00", "we 96 d6", "we 97 01", "we 23 0d", "we 33 0d", "we 76 0d", "we 77 23"})},
        {RoughButton::main33, pump(true),
         L({"we 16 91", "we 17 00", "we 96 cf", "we 97 01", "we 23 26", "we 33 0d", "we 76 0d", "we 77 23"})},
        {RoughButton::main33, pump(true, false, false, true),
         L({"we 16 91", "we 17 00", "we 96 cf", "we 97 01", "we 23 0d", "we 33 0d", "we 76 0d", "we 77 23"})},
        {RoughButton::main33, pump(false, false, false, false, 22),
         L({"we 16 91", "we 17 00", "we 96 d6", "we 97 01", "we 23 26", "we 33 0d", "we 76 0d", "we 77 23"})},
        {RoughButton::main1, pump(true, false, true),
         L({"we 16 27", "we 17 00", "we 96 cc", "we 97 00", "we 23 13", "we 33 07", "we 76 26", "we 77 33"})},
        {RoughButton::main1, pump(true, true),
         L({"we 16 27", "we 17 00", "we 96 cc", "we 97 01", "we 23 13", "we 33 07", "we 76 26", "we 77 33"})},
        {RoughButton::main1, pump(false),
         L({"we 16 62", "we 17 00", "we 96 e0", "we 97 01", "we 23 1e", "we 33 0b", "we 76 11", "we 77 15"})},
        {RoughButton::maindouble, pump(true, true),
         L({"we 16 f3", "we 17 00", "we 96 80", "we 97 02", "we 23 11", "we 33 40"})},
        {RoughButton::maindouble, pump(true),
         L({"we 16 fa", "we 17 00", "we 96 8a", "we 97 02", "we 23 1a", "we 33 3d"})},
        {RoughButton::extra33, pump(true), L({"we 14 91", "we 15 00", "we 94 cf", "we 95 01", "we 22 26", "we 32 0d"})},
        {RoughButton::extra33, pump(false), L({"we 14 91", "we 15 00", "we 94 d6", "we 95 01", "we 22 26", "we 32 0d"})},
        {RoughButton::extra1, pump(true, true), L({"we 14 50", "we 15 00", "we 94 b7", "we 95 01", "we 22 58", "we 32 10"})},
        {RoughButton::extra1, pump(true, false, true),
         L({"we 14 05", "we 15 00", "we 94 1c", "we 95 00", "we 22 07", "we 32 02"})},
        {RoughButton::extra1, pump(false), L({"we 14 62", "we 15 00", "we 94 e0", "we 95 01", "we 22 1e", "we 32 0b"})},
        {RoughButton::extradouble, pump(true, true),
         L({"we 14 fa", "we 15 00", "we 94 8a", "we 95 02", "we 22 1a", "we 32 3d"})},
        {RoughButton::extradouble, pump(false),
         L({"we 14 fa", "we 15 00", "we 94 8a", "we 95 02", "we 22 1a", "we 32 3d"})},
    };
    // The row index is printed so a failing row can be found in the table.
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(roughcommands(cases[i].button, cases[i].pump), cases[i].sent) << "case " << i;
}

// ---- Fine calibration

struct FineCase {
    const char *name;
    FineButton button;
    FineInputs in;
    QStringList sent;
    // An empty message marks an accepted reading. A refused one carries the text the user would
    // see.
    QString message = {};
    // Defaults to true, as for accepted readings. Refusals with a warning set it to false. Vessel
    // refusals ("wrong value") keep the default.
    bool paraminit = true;
};

// Builds the inputs, with mode 2, medium 0 (not argon), extra cold 150 and slider 0 unless the
// case says otherwise.
FineInputs reading(std::optional<qint32> r, qint16 mode = 2, qint16 medium = 0, qint32 extracold = 150, qint32 slider = 0)
{
    return FineInputs{r, mode, medium, extracold, slider};
}

const QString NotColdLN2 = QStringLiteral("sensor is NOT cold, put sensor fully in LN2 first");
const QString NotColdLAr = QStringLiteral("sensor is NOT cold, put sensor fully in LAr first");
const QString NotWarm20 = QStringLiteral("sensor is NOT warm, make sensor on 20 C first");
const QString NotWarm30 = QStringLiteral("sensor is NOT warm, make sensor on 30 C first");
const QString Wrong = QStringLiteral("wrong value");

TEST(FineCalibration, ReadingToValueOrRefusal)
{
    // The accepted rows show the arithmetic. main196 sends the reading less one (146 → 91, i.e.
    // 145). On argon it shifts by 25 with extra cold 150 (→ 79) and by 20 at 120 or below (→ 7e).
    // main20 adds nine (461 → 1d6). main30 adds the slider (460 − 20 → 1b8). Vessel readings lose
    // two (239 → ed, 270 → 10c, sent high byte first), and on argon they lose 38 instead.
    const QList<FineCase> cases = {
        {"main196", FineButton::main196, reading(146), L({"we 16 91", "we 17 00"})},
        {"main196ArgonWarmExtra", FineButton::main196, reading(146, 2, 1, 150), L({"we 16 79", "we 17 00"})},
        {"main196ArgonColdExtra", FineButton::main196, reading(146, 2, 1, 100), L({"we 16 7e", "we 17 00"})},
        {"main196ArgonAt120", FineButton::main196, reading(146, 2, 1, 120), L({"we 16 7e", "we 17 00"})},
        // The range is checked before the shift.
        {"main196ArgonLowest", FineButton::main196, reading(86, 2, 1, 150), L({"we 16 3d", "we 17 00"})},
        {"main196TooWarm", FineButton::main196, reading(85), {}, NotColdLN2, false},
        {"main196TooWarmArgon", FineButton::main196, reading(85, 2, 1), {}, NotColdLAr, false},
        {"main196UnknownMedium", FineButton::main196, reading(85, 2, 255), {}, NotColdLAr, false},
        {"main196Top", FineButton::main196, reading(179), L({"we 16 b2", "we 17 00"})},
        {"main196AboveTop", FineButton::main196, reading(180), {}, NotColdLN2, false},
        {"main196Mode22", FineButton::main196, reading(181, 22), L({"we 16 b4", "we 17 00"})},
        {"main196Mode22Low", FineButton::main196, reading(120, 22, 1), {}, NotColdLN2, false},
        {"main196NoReading", FineButton::main196, reading(std::nullopt), {}, NotColdLN2, false},
        {"main20", FineButton::main20, reading(461), L({"we 96 d6", "we 97 01"})},
        {"main20TooWarm", FineButton::main20, reading(487), {}, NotWarm20, false},
        {"main20Mode22", FineButton::main20, reading(487, 22), L({"we 96 f0", "we 97 01"})},
        {"main20Cold", FineButton::main20, reading(430), {}, NotWarm20, false},
        {"main30Slider", FineButton::main30, reading(460, 2, 0, 150, -20), L({"we 96 b8", "we 97 01"})},
        {"main30TooCold", FineButton::main30, reading(439), {}, NotWarm30, false},
        {"extra196", FineButton::extra196, reading(146), L({"we 14 92"})},
        {"extra196Argon", FineButton::extra196, reading(146, 2, 1, 121), L({"we 14 7a"})},
        {"extra196Mode22Warm", FineButton::extra196, reading(181, 22), {}, NotColdLN2, false},
        {"extra196TooWarmArgon", FineButton::extra196, reading(84, 2, 1), {}, NotColdLAr, false},
        {"extra20", FineButton::extra20, reading(461), L({"we 94 d6", "we 95 01"})},
        {"extra20Mode22", FineButton::extra20, reading(487, 22), {}, NotWarm20, false},
        {"extra30", FineButton::extra30, reading(470), L({"we 94 d6", "we 95 01"})},
        {"extra30Slider", FineButton::extra30, reading(480, 2, 0, 150, 20), {}, NotWarm30, false},
        {"vessel196", FineButton::vessel196, reading(239), L({"we 10 ed", "we 11 0"})},
        {"vessel196High", FineButton::vessel196, reading(270), L({"we 11 1", "we 10 c"})},
        {"vessel196Top", FineButton::vessel196, reading(301), L({"we 11 1", "we 10 2b"})},
        {"vessel196AboveTop", FineButton::vessel196, reading(302), {}, Wrong},
        {"vessel196Zero", FineButton::vessel196, reading(0), {}, Wrong},
        {"vessel196Argon", FineButton::vessel196, reading(239, 2, 1), L({"we 10 c9", "we 11 0"})},
        // On argon a low reading would give a count of 0 or below after the shift.
        {"vessel196ArgonLow", FineButton::vessel196, reading(38, 2, 1), {}, Wrong},
        {"vessel196ArgonLowest", FineButton::vessel196, reading(3, 2, 1), {}, Wrong},
        {"vessel196ArgonFirst", FineButton::vessel196, reading(39, 2, 1), L({"we 10 1", "we 11 0"})},
        {"vessel196NoReading", FineButton::vessel196, reading(std::nullopt), {}, Wrong},
        {"vessel30", FineButton::vessel30, reading(639), L({"we 90 7d", "we 91 02"})},
        {"vessel30Low", FineButton::vessel30, reading(22), {}, Wrong},
        {"vessel30Top", FineButton::vessel30, reading(1025), L({"we 90 ff", "we 91 03"})},
        {"vessel30AboveTop", FineButton::vessel30, reading(1026), {}, Wrong},
    };
    // The case name is traced, so a failure names its row.
    for (const FineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const FineResult r = finecalibration(c.button, c.in);
        EXPECT_EQ(r.commands, c.sent);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.paraminit, c.paraminit);
        // Refusals show a title as well: "Kaliver" for the vessel buttons and "warning" for the
        // sensor buttons.
        if (!c.message.isEmpty()) {
            const bool vessel = c.button == FineButton::vessel196 || c.button == FineButton::vessel30;
            EXPECT_EQ(r.title, vessel ? QStringLiteral("Kaliver") : QStringLiteral("warning"));
        }
    }
    // Only vessel196 asks for a reread after writing; vessel30 does not.
    EXPECT_EQ(finecalibration(FineButton::vessel196, reading(239)).reread, L({"re 10 10"}));
    EXPECT_TRUE(finecalibration(FineButton::vessel30, reading(639)).reread.isEmpty());
}

// ---- Pressure

TEST(Pressure, ZeroTakesTheCountLessOne)
{
    // Zero writes the reading less one: 30 → 1d (29), 7 → 6, 100 → 63. A fixed reread and the
    // memory writes follow.
    EXPECT_EQ(pressurezero(30).commands, L({"we 1c 1d", "re 10 10", "we 1d 0", "wm c9 0", "wm c8 1d"}));
    EXPECT_EQ(pressurezero(7).commands, L({"we 1c 6", "re 10 10", "we 1d 0", "wm c9 0", "wm c8 6"}));
    EXPECT_EQ(pressurezero(100).commands, L({"we 1c 63", "re 10 10", "we 1d 0", "wm c9 0", "wm c8 63"}));
    // Readings outside 7 to 100, and a missing reading, send nothing and refuse with "wrong
    // value".
    for (std::optional<qint32> r : {std::optional<qint32>(6), std::optional<qint32>(0), std::optional<qint32>(101),
                                     std::optional<qint32>(1023), std::optional<qint32>()}) {
        const PressureZero z = pressurezero(r);
        EXPECT_TRUE(z.commands.isEmpty());
        EXPECT_EQ(z.refusal, Wrong);
    }
}

TEST(Pressure, HeightCalibrationNearTheLastValue)
{
    // The box value must lie within 10 of the last value read: last 48 allows 58, last 47 does
    // not.
    const QString Far = QStringLiteral("wrong value, must be +/-10 close to last value");
    struct Case {
        const char *box;
        qint32 last;
        QStringList sent;
        QString refusal;
        bool nothing = false;
        bool unknown = false;
    };
    // Text after the number is ignored ("58 cm"). Halves round to even, so 58.5 → 58 and 59.5 →
    // 60. A value within range but outside 1 to 255 gets the same refusal. Unparsable text or 0
    // means nothing to do. A last value of 0 with 1 to 10 in the box is marked unknown.
    const QList<Case> cases = {
        {"58", 50, L({"we 116 3a", "wm 306 3a"}), {}},
        {"58", 48, L({"we 116 3a", "wm 306 3a"}), {}},
        {"58", 47, {}, Far},
        {"40", 50, L({"we 116 28", "wm 306 28"}), {}},
        {"58.5", 50, L({"we 116 3a", "wm 306 3a"}), {}},
        {"59.5", 50, L({"we 116 3c", "wm 306 3c"}), {}},
        {"58 cm", 50, L({"we 116 3a", "wm 306 3a"}), {}},
        // Within 10 of the last value but not a byte.
        {"-3", 5, {}, Far},
        {"260", 250, {}, Far},
        {"1", 5, L({"we 116 1", "wm 306 1"}), {}},
        {"255", 250, L({"we 116 ff", "wm 306 ff"}), {}},
        {"abc", 50, {}, {}, true},
        {"0", 5, {}, {}, true},
        {"--", 5, {}, {}, true},
        // No value read yet: 1 to 10 are no calibration either.
        {"5", 0, {}, {}, false, true},
        {"10", 0, {}, {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        const HeightCalibration h = heightcalibration(QString::fromLatin1(c.box), c.last);
        EXPECT_EQ(h.nothing, c.nothing);
        EXPECT_EQ(h.unknown, c.unknown);
        EXPECT_EQ(h.commands, c.sent);
        EXPECT_EQ(h.refusal, c.refusal);
        // A reread of the calibration follows every attempt except "nothing" and "unknown",
        // refused ones included.
        EXPECT_EQ(h.reread, c.nothing || c.unknown ? QStringList() : L({"rm 303 6"}));
    }
}

TEST(Pressure, SwitchingPointRows)
{
    // The difference is written in uppercase hex without padding: 10 → "A", 40 → "28".
    EXPECT_EQ(hexdifference(10), QStringLiteral("A"));
    EXPECT_EQ(hexdifference(40), QStringLiteral("28"));
    EXPECT_EQ(hexdifference(0), QStringLiteral("0"));
    // Negative differences show as 16-bit two's complement: −1 → "FFFF", −16 → "FFF0".
    EXPECT_EQ(hexdifference(-1), QStringLiteral("FFFF"));
    EXPECT_EQ(hexdifference(-16), QStringLiteral("FFF0"));
    // The row for count 200 against 190 shows a difference of "A" and the temperature formatted
    // with the degree sign passed in.
    const SetpointRow r = setpointrow(200, 190, -188.0, QStringLiteral("\u00b0"));
    EXPECT_EQ(r.difference, QStringLiteral("A"));
    EXPECT_EQ(r.count, QStringLiteral("200"));
    EXPECT_EQ(r.degrees, QStringLiteral("-188\u00b0C"));
    EXPECT_EQ(r.volts, QStringLiteral("0.978"));
    // A missing temperature still yields the difference: 190 − 150 = 40 → "28".
    EXPECT_EQ(setpointrow(190, 150, std::nullopt, QStringLiteral("\u00b0")).difference, QStringLiteral("28"));
}

} // namespace
