// The factory window's computations without a window.
#include "factorylogic.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace factory;

// At firmware 800 only the plain pump in mode 2 gets the level frame, and every other case shown
// gets none. From 801, each case gets the temperature frame except the plain pump in mode 2, which
// keeps the level frame.
TEST(FactoryLogic, PageTwoShowsTheFrameThatFitsThePump)
{
    struct Case {
        bool m21, m23, m26;
        int mode, firmware;
        SetpointFrame frame;
    };
    const Case cases[] = {
        {false, false, false, 2, 800, SetpointFrame::Level},
        {false, false, false, 2, 801, SetpointFrame::Level},
        {false, false, false, 6, 800, SetpointFrame::None},
        {false, false, false, 6, 801, SetpointFrame::Temperature},
        {true, false, false, 2, 800, SetpointFrame::None},
        {true, false, false, 2, 801, SetpointFrame::Temperature},
        {false, true, false, 6, 800, SetpointFrame::None},
        {false, true, false, 2, 801, SetpointFrame::Temperature},
        {false, false, true, 22, 800, SetpointFrame::None},
        {false, false, true, 22, 801, SetpointFrame::Temperature},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m21 << c.m23 << c.m26 << " mode " << c.mode << " fw " << c.firmware);
        EXPECT_EQ(page2frame(c.m21, c.m23, c.m26, c.mode, c.firmware), c.frame);
    }
}

TEST(FactoryLogic, SupplyVoltageFromOneOrTwoReadings)
{
    // The labels use the default locale, so setting the C locale makes the decimal point a dot on
    // any machine.
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char *word, *low, *high;
    };
    // 677 -> (61 x 100 / 14.6 = 417.8 -> 418) + 1200; two readings on 12.70 V each.
    const Case cases[] = {
        {"2A5", "16.18 V", "0"},
        {"9696", "12.7 V", "12.7 V"},
        {"A096", "12.7 V", "15.42 V"},
        {"268", "12 V", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<SupplyVoltage> v = supplyvoltage(QLatin1String(c.word));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->low, QLatin1String(c.low));
        EXPECT_EQ(v->high, QLatin1String(c.high));
    }
    // An empty word, non-hex text and five digits give no reading.
    for (const char *bad : {"", "xyz", "12345"})
        EXPECT_FALSE(supplyvoltage(QLatin1String(bad))) << bad;
}

TEST(FactoryLogic, SetPointCommands)
{
    // The setpoint is appended to the prefix in hex. The flag changes the value: 40 becomes 12
    // (18) when it is true and stays 28 (40) when it is false.
    EXPECT_EQ(levelsetpointcommand(QStringLiteral("we 23 "), 40, true), QStringLiteral("we 23 12"));
    EXPECT_EQ(levelsetpointcommand(QStringLiteral("we 23 "), 40, false), QStringLiteral("we 23 28"));
    EXPECT_EQ(levelsetpointcommand(QStringLiteral("we 22 "), 80, false), QStringLiteral("we 22 50"));
    struct Case {
        bool m23, m26, argon;
        int slider;
        const char *command;
    };
    // The register follows the model: 7f for M26, 23 for M23 (which wins when both flags are set),
    // 7e otherwise. Argon changes the value only on M23, where 30 becomes 8.
    const Case cases[] = {
        {false, true, false, 30, "we 7f 1e"},
        {false, true, true, 30, "we 7f 1e"},
        {true, false, false, 30, "we 23 1e"},
        {true, false, true, 30, "we 23 8"},
        {true, true, false, 30, "we 23 1e"},
        {false, false, false, 30, "we 7e 1e"},
        {false, false, true, 79, "we 7e 4f"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(temperaturesetpointcommand(c.m23, c.m26, c.slider, c.argon), QLatin1String(c.command));
}

TEST(FactoryLogic, FreeAccessTakesOnlyAddressesAndBytesThePumpHas)
{
    // Every address of RAM and EEPROM passes, as typed but trimmed and in lower case.
    for (int a = 1; a <= LastRamAddress; ++a) {
        const QString hex = QString::number(a, 16);
        ASSERT_EQ(freeaddress(hex, false), hex);
        if (a <= LastEepromAddress) {
            ASSERT_EQ(freeaddress(hex.toUpper(), true), hex);
        }
    }
    EXPECT_EQ(freeaddress(QStringLiteral(" 1DF "), false), QStringLiteral("1df"));
    // Leading zeros are kept within four digits, but the five-digit 00001 is refused.
    EXPECT_EQ(freeaddress(QStringLiteral("01df"), false), QStringLiteral("01df"));
    struct Refused {
        const char *text;
        bool eeprom;
    };
    // Refused: zero, non-hex text, a space inside, a sign, a 0x prefix, and addresses past the end
    // (860 for RAM, 400 for EEPROM).
    for (const Refused &r : {Refused{"", false}, Refused{"0", false}, Refused{"g1", false}, Refused{"10 5", false},
                             Refused{"1df 1", false}, Refused{"-1", false}, Refused{"860", false}, Refused{"400", true},
                             Refused{"00001", false}, Refused{"+1", false}, Refused{"0x10", false}})
        EXPECT_FALSE(freeaddress(QLatin1String(r.text), r.eeprom)) << r.text;

    // The byte goes out as two lower-case digits, whatever was typed.
    struct Data {
        const char *typed, *sent;
    };
    // Leading zeros are dropped and the result is padded to two digits, so 00ff gives ff and a
    // gives 0a.
    for (const Data &d : {Data{"0f", "0f"}, Data{"FF", "ff"}, Data{"00ff", "ff"}, Data{"0", "00"}, Data{"a", "0a"},
                          Data{"0a5", "a5"}, Data{" 7 ", "07"}})
        EXPECT_EQ(freedata(QLatin1String(d.typed)), QLatin1String(d.sent)) << d.typed;
    // Values above ff (100, 000ff0), signs, spaces inside, "--" and empty text are refused.
    for (const char *d : {"100", "--", "1 2", "", "-1", "g", "000ff0"})
        EXPECT_FALSE(freedata(QLatin1String(d))) << d;

    // The per-second read: an address of the RAM and a count that stays within it.
    struct Read {
        const char *text, *command;   // nullptr: nothing is sent
    };
    // The count is optional and must be one number. It is refused when it is 0, too large, or
    // would run past the end of RAM (850 10 passes, 851 10 does not). A semicolon or an embedded
    // carriage return also leaves nothing to send.
    for (const Read &r : {Read{"2be 3", "rm 2be 3"}, Read{" 2BE  3 ", "rm 2be 3"}, Read{"2be", "rm 2be"},
                          Read{"1 10", "rm 1 10"}, Read{"850 10", "rm 850 10"}, Read{"851 10", nullptr},
                          Read{"2be 0", nullptr}, Read{"2be 11", nullptr}, Read{"2be 100", nullptr},
                          Read{"2be 3 4", nullptr}, Read{"2be;i", nullptr}, Read{"2be 3\rpof", nullptr},
                          Read{"", nullptr}, Read{"0 3", nullptr}, Read{"860", nullptr}, Read{"x", nullptr}}) {
        const std::optional<QString> c = persecondread(QString::fromLatin1(r.text));
        if (r.command)
            EXPECT_EQ(c, QLatin1String(r.command)) << r.text;
        else
            EXPECT_FALSE(c) << r.text;
    }
}

TEST(FactoryLogic, ModelCodesOfTheListOnly)
{
    // Each list entry not starting with '-' begins with its model code, and the code's hex is its
    // character code: 9 gives 39, G gives 47.
    for (const QString &entry : pumptypeentries()) {
        if (entry.startsWith(QLatin1Char('-')))
            continue;
        const QChar c = entry.at(0);
        EXPECT_EQ(modelcodehex(QString(c)), QString::number(c.unicode(), 16)) << entry.toStdString();
    }
    EXPECT_EQ(modelcodehex(QStringLiteral("9")), QStringLiteral("39"));
    EXPECT_EQ(modelcodehex(QStringLiteral("G")), QStringLiteral("47"));
    // Characters absent from the list, including lower-case g, K and 0, give no code.
    for (const char *bad : {"z", "g", "--", "", "!", "K", "0"})
        EXPECT_FALSE(modelcodehex(QLatin1String(bad))) << bad;
}

TEST(FactoryLogic, NumberBoxesTakeOnlyWhatFitsTheirByte)
{
    struct Case {
        const char *text;
        std::optional<int> value;
    };
    // The gas heater box takes only 101 to 255.
    for (const Case &c : {Case{"100", {}}, Case{"101", 101}, Case{"255", 255}, Case{"256", {}}, Case{"x", {}}, Case{"", {}}})
        EXPECT_EQ(gasheatervalue(QLatin1String(c.text)), c.value) << c.text;
    // Halves go to the even neighbour.
    for (const Case &c : {Case{"24", 24}, Case{"24.5", 24}, Case{"25.5", 26}, Case{"256", {}}, Case{"-1", {}}, Case{"x", {}},
                          Case{"0", 0}, Case{"255", 255}})
        EXPECT_EQ(zeroflowvalue(QLatin1String(c.text)), c.value) << c.text;
}

TEST(FactoryLogic, PressureCalibrationStaysWithinAByteWithThePrepressure)
{
    // 30 is sent as 1e, and the prepressure as 82, that is 130 = 30 + 100.
    const std::optional<PressureCalibration> p = pressurecalibration(QStringLiteral("30"), 100);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value, QStringLiteral("1e"));
    EXPECT_EQ(p->prepressure, QStringLiteral("82"));
    // 155 plus 100 makes 255, which still fits in the byte. 200 plus 100 does not, and 0 is
    // refused whatever the prepressure.
    EXPECT_TRUE(pressurecalibration(QStringLiteral("155"), 100));
    struct Refused {
        const char *text;
        int prepressure;
    };
    for (const Refused &r : {Refused{"0", 100}, Refused{"256", 0}, Refused{"200", 100}, Refused{"-3", 0}, Refused{"x", 0}})
        EXPECT_FALSE(pressurecalibration(QLatin1String(r.text), r.prepressure)) << r.text;
}

TEST(FactoryLogic, StripChartHeightsAndLabels)
{
    QLocale::setDefault(QLocale::c());
    // On these points the interval falls by 0.1 per slider step (0 gives 1, 5 gives 0.5, 9 gives
    // 0.1); the last is a float, hence the near check.
    EXPECT_FLOAT_EQ(chartinterval(0), 1.0f);
    EXPECT_FLOAT_EQ(chartinterval(5), 0.5f);
    EXPECT_NEAR(chartinterval(9), 0.1f, 1e-6);
    // 60 against 60 gives 169, and 100 gives 49: 120 less for 40 more, so 3 pixels per unit. The
    // third argument adds straight on: 7 gives 176.
    EXPECT_EQ(flowheight(60, 60, 0), 169);
    EXPECT_EQ(flowheight(100, 60, 0), 49);
    EXPECT_EQ(flowheight(60, 60, 7), 176);
    EXPECT_EQ(rawheight(60, 60, 0) + 60, 229);
    // Here the third argument counts double: rawheight(60, 60, 0) is 169, and 5 adds 10.
    EXPECT_EQ(rawheight(60, 60, 5), 179);
    EXPECT_EQ(pressureheight(70, 60), 139);
    // One pixel up per unit above the setpoint: 500 gives 30, 510 gives 20.
    EXPECT_EQ(pidheight(500, 500), 30);
    EXPECT_EQ(pidheight(510, 500), 20);
    EXPECT_EQ(pressfractiontext(10, 128), QStringLiteral("A 8"));
    // 128 shows as 0.50 after the 26.
    EXPECT_EQ(part3text(26, 128), QStringLiteral("26~0.50"));
}

TEST(FactoryLogic, InHouseLegend)
{
    const QStringList lines = inhouselegend();
    // 14 legend lines; entries 3 and 5 are checked exactly, trailing space included.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[3], QStringLiteral("1=M20  dual sensor "));
    EXPECT_EQ(lines[5], QStringLiteral("3=M22  5 mA sensor "));
    EXPECT_EQ(pumptypeentries().size(), 20);
}

TEST(FactoryLogic, KeyLabelShowsTheWindowsCodeAndTheName)
{
    const struct {
        int key;
        int code;
        const char *label;
    } cases[] = {
        {Qt::Key_Up, 38, "38 Up"},     {Qt::Key_Down, 40, "40 Down"},     {Qt::Key_Escape, 27, "27 Esc"},
        {Qt::Key_A, 65, "65 A"},       {Qt::Key_7, 55, "55 7"},           {Qt::Key_Return, 13, "13 Return"},
        {Qt::Key_F5, 116, "116 F5"},   {Qt::Key_Delete, 46, "46 Del"},    {Qt::Key_VolumeUp, 0, "Volume Up"},
    };
    // windowskeycode gives the Windows virtual key code (Up 38, Esc 27, F5 116). A key without
    // one, such as Volume Up, gives 0, and its label then drops the code.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(windowskeycode(c.key), c.code);
        EXPECT_EQ(keylabeltext(c.key), QLatin1String(c.label));
    }
}
