// The simulated pump's memory as the monitor reads it: the values every profile and model
// holds, what the firmware copies from EEPROM, derives and overrules, and what a reset keeps.
#include "memorymap.h"
#include "pumpmodel.h"
#include "simtest.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using sim::PumpModel;
using namespace simtest;
namespace mem = sim::mem;

// Sends one command through execute and keeps only the reply's bytes, dropping the rest of the
// Reply; callers that write use it where only the effect on memory matters.
QByteArray run(PumpModel &pump, const QByteArray &line)
{
    return pump.execute(line).bytes;
}

// Every pump the options can make: the profiles, each model letter, the injector pump.
std::vector<std::pair<std::string, sim::PumpProfile>> everyPump()
{
    // Each name labels the failure messages: first the named profiles, then one entry per model
    // letter labelled "model " plus the letter, then model G forced into mode 22, labelled M26.
    std::vector<std::pair<std::string, sim::PumpProfile>> all;
    for (const QString &name : sim::profileNames())
        all.emplace_back(name.toStdString(), profileOf(name));
    for (const sim::PumpModelInfo &m : sim::pumpModels())
        all.emplace_back(std::string("model ") + m.code, modelProfile(m.code));
    all.emplace_back("M26 in mode 22", modelProfile('G', 22));
    return all;
}

TEST(EveryPump, CompletesTheStartUpFetch)
{
    for (auto &[name, profile] : everyPump()) {
        // A pump that starts in its bootloader answers each byte of a read with '?' (see the
        // bootloader test in the model tests), so it has no memory to check here.
        if (profile.bootloader)
            continue;
        PumpModel pump(profile);
        // Byte positions in a read reply count from 1. The height byte must be set, and the same
        // value must reappear as the fourth byte of the 0x303 block, that is at 0x306.
        const int height = byteAt(readBytes(pump, "rm a2 1"), 1);
        EXPECT_NE(height, 0) << name;
        EXPECT_EQ(byteAt(readBytes(pump, "rm 303 6"), 4), height) << name;
        // Reads 0x293..0x295; the first and third bytes must be 23 and 15 on every pump, and the
        // middle one is not checked.
        const QByteArray fl = readBytes(pump, "rm 293 3");
        EXPECT_EQ(byteAt(fl, 1), 23) << name;
        EXPECT_EQ(byteAt(fl, 3), 15) << name;
        // Only upper bounds: 0x818 at most 200 and 0x129 at most 5, whatever the profile.
        EXPECT_LE(byteAt(readBytes(pump, "rm 818 1"), 1), 200) << name;
        EXPECT_LE(byteAt(readBytes(pump, "rm 129 1"), 1), 5) << name;
        // Zero 50, prepressure 90 (again in the register block), feeding height 35, level 110.
        const QByteArray presets = readBytes(pump, "rm c0 10");
        // The sixteen bytes from 0xc0 put the words at positions 9, 11, 13 and 15 at 0xc8, 0xca,
        // 0xcc and 0xce, so the zero preset sits at 0xc8, the address the set-point test writes.
        EXPECT_EQ(wordAt(presets, 9), 50) << name;
        EXPECT_EQ(wordAt(presets, 11), 90) << name;
        EXPECT_EQ(wordAt(presets, 13), 35) << name;
        EXPECT_EQ(wordAt(presets, 15), 110) << name;
        // The prepressure must also read 90 as the word at position 9 of the 0x1f0 block, i.e.
        // from 0x1f8.
        EXPECT_EQ(wordAt(readBytes(pump, "rm 1f0 e"), 9), 90) << name;
    }
}

// Each check holds for a value the monitor's decoder and controls take without failing.
struct Check {
    const char *read;
    const char *what;
    // Gets the whole reply to read, with positions counted from 1, and returns false as soon as
    // any value is outside what the monitor accepts.
    std::function<bool(const QByteArray &)> ok;
};

// Inclusive at both ends: within(4349, 1, 4349) holds, while within(0, 1, 4349) does not.
bool within(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// Eight words of a nozzle time table, each drawn above the page's base line (4350).
bool nozzleRowsOnChart(const QByteArray &b)
{
    // The sixteen data bytes are read as eight words at positions 1, 3, ..., 15; a single zero or
    // a time of 4350 or more fails the whole table.
    for (int r = 0; r < 8; ++r) {
        if (!within(wordAt(b, 1 + 2 * r), 1, 4349))
            return false;
    }
    return true;
}

TEST(EveryPump, HoldsValuesTheMonitorsControlsTake)
{
    // Every pump runs every entry, so a default outside a control's range fails with the profile
    // name, the command and the hex bytes. The cool-down entry converts its byte to mbar and
    // truncates after adding 0.5: 93 gives 50.99, kept as 50, and passes, while 94 gives 51.53 and
    // fails.
    const Check checks[] = {
        {"rm f8 6", "Td during boost, Td steady above it, burst of both sets",
         [](const QByteArray &b) {
             // Two sets of three bytes, at positions 1..3 and 4..6: boost Td 0..30, steady Td
             // 4..50 and strictly above the boost value, burst 10..30. For example, boost 10 with
             // steady 10 fails.
             for (int set : {1, 4}) {
                 if (!within(byteAt(b, set), 0, 30) || !within(byteAt(b, set + 1), 4, 50)
                     || byteAt(b, set + 1) <= byteAt(b, set) || !within(byteAt(b, set + 2), 10, 30))
                     return false;
             }
             return true;
         }},
        {"rm 137 4", "after-boost corrections 0..4, D factors 0..24",
         [](const QByteArray &b) {
             // Bytes 0x137..0x13a: the first two must lie in 0..4 and the last two in 0..24.
             return within(byteAt(b, 1), 0, 4) && within(byteAt(b, 2), 0, 4)
                 && within(byteAt(b, 3), 0, 24) && within(byteAt(b, 4), 0, 24);
         }},
        {"rm 2a0 5", "P and I factors 0..24, single-dose influence 5..25",
         [](const QByteArray &b) {
             return within(byteAt(b, 1), 0, 24) && within(byteAt(b, 2), 0, 24)
                 && within(byteAt(b, 3), 0, 24) && within(byteAt(b, 4), 0, 24)
                 && within(byteAt(b, 5), 5, 25);
         }},
        {"rm 292 3", "injection influence 5..25, sensor-1 minimum boost 5..40",
         [](const QByteArray &b) { return within(byteAt(b, 1), 5, 25) && within(byteAt(b, 3), 5, 40); }},
        {"rm 2a6 6", "dosing speed code of a list entry, prime and block flags 0/1",
         [](const QByteArray &b) {
             const int code = byteAt(b, 2);
             // Only 6, 10, 14, ..., 30 pass, the seven codes four apart starting at 6; 8 fails
             // because (8 - 6) % 4 is 2. Bytes 3 and 6 are single-bit flags, so any value above 1
             // fails.
             return within(code, 6, 30) && (code - 6) % 4 == 0 && byteAt(b, 3) <= 1 && byteAt(b, 6) <= 1;
         }},
        {"rm 214 6", "sensor delay 2..100, decrease rate 0..5",
         [](const QByteArray &b) { return within(byteAt(b, 4), 2, 100) && within(byteAt(b, 5), 0, 5); }},
        {"rm 274 1", "cool-down boost 0..50 mbar",
         [](const QByteArray &b) { return within(int(byteAt(b, 1) * 0.542888 + 0.5), 0, 50); }},
        {"rm 13b 4", "flow preset of nine bits, long-pump minutes",
         [](const QByteArray &b) { return byteAt(b, 3) <= 1 && within(byteAt(b, 2), 0, 240); }},
        {"rm 9f 1", "power-up flag 0/1", [](const QByteArray &b) { return byteAt(b, 1) <= 1; }},
        {"rm 473 2", "gas heater 101..255, valve 12 V or 24 V",
         [](const QByteArray &b) {
             // The second byte must be exactly 125 or 253; any other value fails, even one inside
             // the byte range.
             return within(byteAt(b, 1), 101, 255) && (byteAt(b, 2) == 125 || byteAt(b, 2) == 253);
         }},
        {"rm 720 10", "nozzle in times on the page's chart", nozzleRowsOnChart},
        {"rm 730 10", "nozzle out times on the page's chart", nozzleRowsOnChart},
        {"rm 760 2", "nozzle calibration a box can show (150..8000 ms/gr)",
         [](const QByteArray &b) { return within(byteAt(b, 1), 4, 206); }},
        {"rm 36c 9", "dewar and nozzle points, none 0",
         [](const QByteArray &b) {
             // Only the first six of the nine bytes are tested for zero; bytes 7..9 may hold
             // anything.
             for (int n = 1; n <= 6; ++n) {
                 if (byteAt(b, n) == 0)
                     return false;
             }
             return true;
         }},
        {"rm 21d 1", "mode-6 sensor 0/1", [](const QByteArray &b) { return byteAt(b, 1) <= 1; }},
        {"rm 115 b", "thumbwheel range 1..4, working mode 0..25",
         [](const QByteArray &b) { return within(byteAt(b, 1), 1, 4) && within(byteAt(b, 6), 0, 25); }},
        {"rm 1f0 e", "supply near 24 V (one reading), set point count in range",
         [](const QByteArray &b) {
             // Words at positions 1, 3 and 7 come from 0x1f0, 0x1f2 and 0x1f6: the supply must lie
             // in 256..4095 and the other two in 1..1023.
             const int supply = wordAt(b, 7);
             return within(supply, 256, 4095) && within(wordAt(b, 3), 1, 1023)
                 && within(wordAt(b, 1), 1, 1023);
         }},
        {"rm 31a 5", "single correction and the three now values",
         [](const QByteArray &b) { return byteAt(b, 3) > 0 && byteAt(b, 4) > 0 && byteAt(b, 5) > 0; }},
    };
    for (auto &[name, profile] : everyPump()) {
        // Each pump is built fresh and only read, so the checks see exactly the values its profile
        // starts with.
        PumpModel pump(profile);
        for (const Check &c : checks) {
            const QByteArray b = readBytes(pump, c.read);
            EXPECT_TRUE(c.ok(b)) << name << ", " << c.read << ": " << c.what << " (" << b.toHex(' ').constData() << ")";
        }
        // The temperature preset behind the set point fits the slider (0..340).
        const QByteArray set = readBytes(pump, "rm 136 1") + readBytes(pump, "rm 13f 1");
        // 0x136 acts as a ninth bit worth 256 on top of the byte at 0x13f, as "wm 136 1" shows in
        // the set-point test: 1 and 0x50 give 336, which fits, while 1 and 0x60 give 352, which
        // fails.
        EXPECT_LE((byteAt(set, 1) ? 256 : 0) + byteAt(set, 2), 340) << name;
    }
}

TEST(EveryPump, ModelLetterShowsInIdentityAndInformation)
{
    for (const sim::PumpModelInfo &m : sim::pumpModels()) {
        PumpModel pump(modelProfile(m.code));
        // The first identity byte in EEPROM at 0x80 is the model letter itself; the information
        // text prints the designation after "model" and two spaces.
        EXPECT_EQ(readBytes(pump, "re 80 1"), QByteArray(1, m.code)) << m.code;
        EXPECT_TRUE(pump.informationText().contains(QByteArray("model  ") + m.designation)) << m.code;
    }
    // Model L31 keeps its flow preset, pressure byte and scale at 0x7a; the others hold zeros.
    PumpModel l31(modelProfile('J'));
    const QByteArray b = readBytes(l31, "rm 7a 3");
    // On model J, 0x7a must be at least 70, 0x7b must be set and 0x7c must be zero; R62, a model-C
    // pump, reads three zero bytes there.
    EXPECT_TRUE(within(byteAt(b, 1), 70, 255));
    EXPECT_NE(byteAt(b, 2), 0);
    EXPECT_EQ(byteAt(b, 3), 0);
    PumpModel r62(profileOf("R62"));
    EXPECT_EQ(readBytes(r62, "rm 7a 3"), QByteArray(3, '\0'));
}

TEST(Profiles, NewPumpHasAnErasedIdentityAndFactorySettings)
{
    PumpModel fresh(profileOf("new"));
    PumpModel r62(profileOf("R62"));
    EXPECT_EQ(readBytes(fresh, "re 80 8"), QByteArray(8, char(0xff)));
    QByteArray a = fresh.eeprom(0, PumpModel::EepromSize);
    QByteArray b = r62.eeprom(0, PumpModel::EepromSize);
    // Both EEPROM images get the same filler over their eight identity bytes, so everything else
    // in the new pump must match the R62 byte for byte.
    a.replace(mem::EeIdentity, 8, QByteArray(8, 'x'));
    b.replace(mem::EeIdentity, 8, QByteArray(8, 'x'));
    EXPECT_EQ(a, b);
    // The erased identity prints as "----" for the model and "ffff" for the serial.
    EXPECT_TRUE(fresh.informationText().contains("model  ----  serial ffff"));
}

TEST(Profiles, ChangesMadeAtStart)
{
    // Each case builds an R62 with one change and reads the byte that change must land on: '5' at
    // EEPROM 0x80, mode 22 (0x16) at RAM 0x11a, dewar 15 at EEPROM 0x87, and the bulk-read marker
    // 0xc7 (199) at 0x226, the marker the bulk-block test reads.
    struct Case {
        const char *what;
        sim::ProfileChanges changes;
        QByteArray command;
        QByteArray data;
    };
    sim::ProfileChanges m24;
    m24.model = '5';
    sim::ProfileChanges mode22;
    mode22.mode = 22;
    sim::ProfileChanges special;
    special.dewar = 15;
    sim::ProfileChanges bulk;
    bulk.bulkRead = true;
    const Case cases[] = {
        {"model", m24, "re 80 1", "5"},
        {"mode", mode22, "rm 11a 1", "\x16"},
        {"dewar", special, "re 87 1", "\x0f"},
        {"bulk block", bulk, "rm 226 1", "\xc7"},
    };
    for (const Case &c : cases) {
        PumpModel pump(profileOf("R62", c.changes));
        EXPECT_EQ(readBytes(pump, c.command), c.data) << c.what;
    }

    struct Bad {
        const char *profile;
        sim::ProfileChanges changes;
    };
    sim::ProfileChanges z, mode26, dewar16, firmwareShort, firmwareText;
    z.model = 'Z';
    mode26.mode = 26;
    dewar16.dewar = 16;
    firmwareShort.firmware = QStringLiteral("8.6");
    firmwareText.firmware = QStringLiteral("x.yz");
    // Each must be refused with a non-empty error: an unknown profile, model letter Z, mode 26
    // (one past the 0..25 the status check allows), dewar 16 (one past the 15 accepted above), a
    // firmware text that is too short, and one that is not numeric.
    for (const Bad &b : {Bad{"Z99", {}}, Bad{"R62", z}, Bad{"R62", mode26}, Bad{"R62", dewar16},
                         Bad{"R62", firmwareShort}, Bad{"R62", firmwareText}}) {
        sim::PumpProfile p;
        QString error;
        EXPECT_FALSE(sim::makeProfile(QString::fromLatin1(b.profile), b.changes, &p, &error)) << b.profile;
        EXPECT_FALSE(error.isEmpty());
    }
}

// Settings the monitor writes to EEPROM and RAM: the pump copies the EEPROM byte into RAM when
// it starts and when told to re-read ("wm bd ff"); a reset keeps what was written.
TEST(Eeprom, SettingsReachRamAtPowerUpAndOnReload)
{
    // The model of the pump to build, the EEPROM address written, the RAM address that must follow
    // it, and a value chosen to differ from that pump's default.
    struct Case {
        char model;
        int eeprom;
        int ram;
        int value;
    };
    const Case cases[] = {
        {'C', 0x1c4, 0x13b, 1},   {'C', 0x1c5, 0x13c, 0x2d}, {'C', 0x1c6, 0x13d, 1},
        {'C', 0x1c7, 0x13e, 0x2c}, {'C', 0x1c8, 0x13f, 0x50}, {'C', 0x1c9, 0x136, 1},
        {'C', 0xc4, 0x274, 0x40},  {'C', 0x128, 0x318, 1},    {'C', 0x7a, 0x74, 4},
        {'J', 0x7b, 0x7a, 0x90},   {'J', 0x55, 0x7c, 1},      {'C', 0x1c, 0xc8, 0x1d},
        {'C', 0x1d, 0xc9, 1},      {'C', 0x116, 0x306, 0x3a}, {'C', 0x61, 0x9f, 0},
        {'5', 0x62, 0x231, 0},     {'C', 0xa1, 0x129, 1},     {'C', 0x118, 0x308, 1},
        {'C', 0x113, 0x303, 0x7b}, {'C', 0x154, 0x36c, 0x2a}, {'C', 0x159, 0x371, 0x71},
        {'C', 0x165, 0x445, 0xfd}, {'C', 0x1a0, 0x760, 0x1f}, {'C', 0x18a, 0x72a, 0x2c},
        {'C', 0x190, 0x730, 0x10}, {'C', 0x1c0, 0x137, 3},    {'C', 0x1c3, 0x13a, 9},
        {'C', 0xe0, 0x2a0, 12},    {'C', 0xe7, 0x2a7, 0x12},  {'C', 0xd5, 0x297, 30},
        {'C', 0x73, 0xfb, 6},      {'C', 0x1f3, 0x474, 0x7d}, {'C', 0x1ce, 0x341, 50},
        {'C', 0x16, 0xf4, 0x78},
    };
    for (const Case &c : cases) {
        const std::string what = QStringLiteral("EEPROM %1 -> RAM %2").arg(c.eeprom, 0, 16).arg(c.ram, 0, 16).toStdString();
        PumpModel pump(modelProfile(c.model));
        // RAM already equals the EEPROM at power-up, before anything is written.
        EXPECT_EQ(pump.ram(c.ram, 1), pump.eeprom(c.eeprom, 1)) << what << ": defaults differ";
        const QByteArray before = pump.ram(c.ram, 1);
        // Stops here if the value equals the default, since otherwise the checks below could pass
        // without any copying.
        ASSERT_NE(before, QByteArray(1, char(c.value))) << what;
        // Address and value are sent in hex, so the first case becomes "we 1c4 1".
        run(pump, QStringLiteral("we %1 %2").arg(c.eeprom, 0, 16).arg(c.value, 0, 16).toLatin1());
        // A plain EEPROM write must not reach RAM by itself.
        EXPECT_EQ(pump.ram(c.ram, 1), before) << what << ": before the reload";
        EXPECT_EQ(run(pump, "wm bd ff"), QByteArray("wm bd ff\r\nReady\r\n"));
        EXPECT_EQ(ramByte(pump, c.ram), c.value) << what << ": after the reload";
        // The firmware clears the reload byte once it has copied, so each "wm bd ff" triggers one
        // reload.
        EXPECT_EQ(ramByte(pump, mem::Reload), 0) << what;
        // Flips the lowest bit in RAM, so the next check passes only if the reset copies the
        // EEPROM again.
        pump.setRam(c.ram, QByteArray(1, char(c.value ^ 1)));
        run(pump, "wm 6c 0");
        EXPECT_EQ(ramByte(pump, c.ram), c.value) << what << ": after a reset";
    }
    // Other values of 0xbd are plain memory.
    PumpModel pump(profileOf("R62"));
    run(pump, "we 1c4 1");
    // 0xfe triggers no copy: the byte written to EEPROM 0x1c4 stays out of RAM, and 0xfe stays in
    // 0xbd.
    run(pump, "wm bd fe");
    EXPECT_EQ(ramByte(pump, mem::StandbyPressure), 0);
    EXPECT_EQ(ramByte(pump, mem::Reload), 0xfe);
}

TEST(Firmware, SetPointAndFlowPressuresFollowTheirPresets)
{
    // The main sensor's LN2 count is 138 on the R62: set point = 138 + preset + 5.
    struct Case {
        // The write to run first (empty for none), the RAM word to read, and the value it must
        // hold.
        QByteArray write;
        int address;
        int value;
    };
    // At start the set point is 138 + 67 + 5 = 210. "wm 13f 50" makes the preset 80, giving 223;
    // "wm 136 1" adds 256, giving 479; clearing 0x136 leaves 223 at the analog set point. The flow
    // target is its preset plus 72: 149 at start, then 0x2c = 44, then 256 + 44 = 300 once 0x13d
    // is 1.
    const Case cases[] = {
        {"", mem::TemPreset, 210},
        {"wm 13f 50", mem::TemPreset, 223},
        {"wm 136 1", mem::TemPreset, 479},
        {"wm 136 0", mem::AnalogSetPoint, 223},
        {"", mem::FlowDesired, 149 + 72},
        {"wm 13e 2c", mem::FlowDesired, 44 + 72},
        {"wm 13d 1", mem::FlowDesired, 300 + 72},
        {"wm c8 40", mem::FlowWantedPressure, 64 + 186},   // 372 counts of 0.27 mbar: 186 above zero
    };
    PumpModel pump(profileOf("R62"));
    for (const Case &c : cases) {
        if (!c.write.isEmpty()) {
            // Each write must be acknowledged with Ready before its effect is read.
            EXPECT_TRUE(run(pump, c.write).endsWith("Ready\r\n"));
        }
        EXPECT_EQ(wordAt(readBytes(pump, QStringLiteral("rm %1 2").arg(c.address, 0, 16).toLatin1()), 1), c.value)
            << c.write.constData();
    }
    // A new LN2 calibration moves the set point at the next reload, which also brings back
    // the preset the EEPROM holds (67) in place of the one written to RAM only.
    run(pump, "we 16 96");
    EXPECT_EQ(ramWord(pump, mem::TemPreset), 223);
    run(pump, "wm bd ff");
    // After the reload, the RAM-only preset 80 is replaced by the EEPROM's 67: 150 + 67 + 5 = 222.
    EXPECT_EQ(ramWord(pump, mem::TemPreset), 150 + 67 + 5);
    EXPECT_EQ(ramByte(pump, mem::MainLn2Copy), 150);
}

TEST(Firmware, ModeOverruleHoldsUntilAReset)
{
    PumpModel pump(profileOf("R62"));
    struct Step {
        QByteArray command;
        int mode;
    };
    // Modes above 15 overrule nothing: the mode switch (2) comes back, as after a reset.
    const Step steps[] = {
        {"wm 472 5", 5}, {"wm 472 f", 15}, {"wm 472 0", 0}, {"wm 472 10", 2},
        {"wm 472 3", 3}, {"wm 6c 0", 2},
    };
    for (const Step &s : steps) {
        run(pump, s.command);
        // The working mode is byte 6 of "rm 115 b", i.e. 0x11a, the same address the mode-22
        // profile change sets.
        EXPECT_EQ(byteAt(readBytes(pump, "rm 115 b"), 6), s.mode) << s.command.constData();
    }
    // The parameter set in use follows the mode: set "6" in mode 6.
    run(pump, "wm 472 6");
    // In mode 6 the Td in use is the second byte of PidTimes6; in mode 2 it is the second byte of
    // PidTimes8.
    EXPECT_EQ(ramByte(pump, mem::TdInUse), ramByte(pump, mem::PidTimes6 + 1));
    run(pump, "wm 472 2");
    EXPECT_EQ(ramByte(pump, mem::TdInUse), ramByte(pump, mem::PidTimes8 + 1));
}

TEST(Firmware, NozzleStatusShowsTheSelectedRow)
{
    PumpModel pump(profileOf("R62"));
    struct Step {
        QByteArray command;
        int in;
        int out;
    };
    // Rows lie 450 apart: row 0 at 300/500, row 3 at 300 + 3 * 450 = 1650 and 1850, row 7 at
    // 3450/3650. 0x13 selects row 3 with bit 4 set and shows the same times. "wm 736 40" writes
    // the low byte of row 3's out word (0x730 + 2 * 3), so 1850 = 0x73a becomes 0x740 at once. Row
    // 15 does not exist.
    const Step steps[] = {
        {"", 300, 500},                 // row 0
        {"wm 74a 13", 1650, 1850},      // row 3, paused
        {"wm 74a 3", 1650, 1850},
        {"wm 736 40", 1650, 0x740},     // row 3's out time, low byte
        {"wm 74a 7", 3450, 3650},
        {"wm 74a f", 3450, 3650},       // no such row: the status stays
    };
    for (const Step &s : steps) {
        if (!s.command.isEmpty())
            run(pump, s.command);
        const QByteArray b = readBytes(pump, "rm 740 8");
        EXPECT_EQ(wordAt(b, 1), s.in) << s.command.constData();
        EXPECT_EQ(wordAt(b, 3), s.out) << s.command.constData();
    }
}

TEST(Firmware, SinglePlacesAndTheBulkBlockAreOneByte)
{
    struct Case {
        int single;
        int bulkByte;   // position in "rm 700 b", from 1
    };
    const Case cases[] = {
        {mem::ZeroFlow, 1}, {mem::ZeroFlow + 1, 2}, {mem::DosingBlock, 3}, {mem::DosingMode, 4},
        {mem::PidState, 5}, {mem::PrimeVolume, 6}, {mem::FlushMinutes, 7},
        {mem::AutoHeightCountdown, 8},
    };
    // Model G in mode 22, the pump the first test labels M26.
    PumpModel pump(modelProfile('G', 22));
    // Each case uses two fresh values through ++value, 0x31 and 0x32 in the first case, so a write
    // cannot pass by leaving an earlier value in place.
    int value = 0x30;
    for (const Case &c : cases) {
        const std::string what = QStringLiteral("%1").arg(c.single, 0, 16).toStdString();
        // Bulk byte n lies at 0x6ff + n, so bulk byte 1 is 0x700; a single place and its bulk byte
        // must agree before, and after, a write to either one.
        EXPECT_EQ(byteAt(readBytes(pump, "rm 700 b"), c.bulkByte), ramByte(pump, c.single)) << what;
        run(pump, QStringLiteral("wm %1 %2").arg(c.single, 0, 16).arg(++value, 0, 16).toLatin1());
        EXPECT_EQ(byteAt(readBytes(pump, "rm 700 b"), c.bulkByte), value) << what;
        run(pump, QStringLiteral("wm %1 %2").arg(0x6ff + c.bulkByte, 0, 16).arg(++value, 0, 16).toLatin1());
        EXPECT_EQ(ramByte(pump, c.single), value) << what;
    }
    // The monitor's countdown writes reach both.
    run(pump, "wm 32f fe");
    // 0x32f, the third byte of "rm 32d 3", must also show as bulk byte 8.
    EXPECT_EQ(byteAt(readBytes(pump, "rm 32d 3"), 3), 0xfe);
    EXPECT_EQ(byteAt(readBytes(pump, "rm 700 b"), 8), 0xfe);
}

TEST(Firmware, WrittenFillLineLengthShowsInTheStatusBlock)
{
    // The driver polls the length in byte 11 of "rm 115 b"; the length write goes to 0x12e.
    PumpModel pump(modelProfile('G'));
    run(pump, "wm 12e 6");
    // The write to 0x12e shows as byte 11 of "rm 115 b" (0x11f), while the neighbouring 0x12f
    // leaves it unchanged; TMBdiff then takes 0xa = 10.
    EXPECT_EQ(byteAt(readBytes(pump, "rm 115 b"), 11), 6);
    run(pump, "wm 12f 0");
    EXPECT_EQ(byteAt(readBytes(pump, "rm 115 b"), 11), 6);
    run(pump, "wm 12e a");
    EXPECT_EQ(ramByte(pump, mem::TMBdiff), 10);
    // The EEPROM copy alone changes nothing until the pump takes it over.
    run(pump, "we a6 3");
    // Only EEPROM changes here; RAM keeps 10 because neither a reload nor a reset follows.
    EXPECT_EQ(ramByte(pump, mem::TMBdiff), 10);
}

TEST(Firmware, BulkBlockOfferedOnRequestAlsoAfterAReset)
{
    PumpModel pump(profileOf("R62"));
    // Byte 7 of "rm 220 7" is 0x226, the marker, which stays zero until the bulk read is switched
    // on.
    EXPECT_EQ(byteAt(readBytes(pump, "rm 220 7"), 7), 0);
    pump.setBulkRead(true);
    EXPECT_EQ(byteAt(readBytes(pump, "rm 220 7"), 7), 199);
    run(pump, "wm 6c 0");
    // A reset keeps the marker at 199 while the bulk read stays on; switching it off clears the
    // marker without a reset.
    EXPECT_EQ(ramByte(pump, mem::BulkReadMarker), 199);
    pump.setBulkRead(false);
    EXPECT_EQ(ramByte(pump, mem::BulkReadMarker), 0);
}

TEST(Firmware, KeepsTheMemoryAsItStoodWhenTheResetArrived)
{
    PumpModel pump(profileOf("R62"));
    QByteArray ram;
    QByteArray eeprom;
    // No reset has happened yet, so there is no snapshot to hand out.
    EXPECT_FALSE(pump.memoryAtReset(&ram, &eeprom));
    run(pump, "wm 300 5");
    run(pump, "we 300 6");
    run(pump, "wm 472 3");
    run(pump, "wm 6c 0");
    ASSERT_TRUE(pump.memoryAtReset(&ram, &eeprom));
    EXPECT_EQ(pump.resetCount(), 1);
    EXPECT_EQ(ram.size(), PumpModel::RamSize);
    EXPECT_EQ(eeprom.size(), PumpModel::EepromSize);
    // The snapshot shows the moment before the reset: 0x300 holds 5, the mode 3, the Reset byte
    // the 0 just written, and EEPROM 0x300 holds 6.
    EXPECT_EQ(quint8(ram[0x300]), 5);
    EXPECT_EQ(quint8(ram[mem::PumpMode]), 3);
    EXPECT_EQ(quint8(ram[mem::Reset]), 0);
    EXPECT_EQ(quint8(eeprom[0x300]), 6);
    EXPECT_EQ(ramByte(pump, 0x300), 0);          // the pump itself started afresh
    EXPECT_EQ(ramByte(pump, mem::PumpMode), 2);
    // "wm 6c" with another value is no reset.
    run(pump, "wm 6c 47");
    EXPECT_EQ(pump.resetCount(), 1);
}

} // namespace
