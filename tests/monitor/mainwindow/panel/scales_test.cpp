// Pressure-sensor height scaling, dewar types with their picture and ruler, pressure scale.
#include "paneltest.h"
#include "scales.h"

#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

// Each test writes the fields the scaling code reads into state() and then checks the panel model
// m and the stored results; no pump or driver takes part.
class Scales : public PanelTest {};

TEST_F(Scales, PressureSensorHeight)
{
    // Each row feeds p to schaalbarplus and q to schaalbarmin. From 8.60 on, schaalbarplus
    // multiplies by cal / hcal and schaalbarmin by hcal / cal, so with 50 and 40, 100 becomes 125
    // and 125 becomes 100. A zero hcal leaves p as it is, and a zero cal leaves q as it is; in
    // both cases the other function's factor then gives 0.
    struct Case {
        qint16 cal, hcal, firmware;
        double p, plus;
        double q, min;
    } cases[] = {
        {50, 40, 859, 123.4, 123.4, 123.4, 123.4},   // before 8.60 nothing scales
        {50, 0, 863, 123.4, 123.4, 100, 0},          // no own calibration: only the inverse scales
        {50, 40, 860, 100, 125, 125, 100},
        {0, 40, 862, 100, 0, 125, 125},              // the inverse never divides by 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        state().live.pressensheightcal = c.cal;
        state().calibrateform.pressensHcalibration = c.hcal;
        state().pump.firmwareversioncopy = c.firmware;
        // Compared as float, so the products need not match to the last bit of a double.
        EXPECT_FLOAT_EQ(schaalbarplus(c.p), float(c.plus));
        EXPECT_FLOAT_EQ(schaalbarmin(c.q), float(c.min));
    }
}

TEST_F(Scales, DewarTypes)
{
    // Each row gives the dewar code, the firmware, the expected caption, the dewar height in cm
    // that sets the scale, and the centimetres between ruler labels. Code 15 takes its height and
    // litres from the live calibration set below, and its caption differs between firmware 861 and
    // 862.
    struct Case {
        qint16 type;
        qint16 firmware;
        const char *caption;
        double height;      // cm
        int cmperlabel;
    } cases[] = {
        {0, 863, "35 liter dewar", 52.6, 10},        {1, 863, "50 liter dewar", 60.5, 10},
        {2, 863, "75 liter dewar", 68.5, 10},        {3, 861, "90 liter dewar", 76.5, 20},
        {3, 862, "90 liter dewar", 76.5, 20},        {4, 863, "120 liter dewar", 86.5, 20},
        {6, 861, "60 liter dewar", 69, 10},          {7, 863, "100 liter dewar", 98, 20},
        {8, 863, "25 liter dewar", 62, 10},          {9, 863, "35 liter KDdewar", 65, 10},
        {10, 863, "60 liter KDdewar", 80, 20},       {11, 863, "100 liter KDdewar", 98, 20},
        {15, 861, "special dewar 68cm", 68, 10},     {15, 862, "Dewar  36 liter 68 cm", 68, 10},
    };
    state().live.pumpdewarcal = 69;   // 69 / 1.38 + 18 = 68 cm
    state().live.pumpdewarliters = 36;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        state().pump.dewartype = c.type;
        state().pump.firmwareversion = c.firmware;
        ASSERT_TRUE(setdewartype(m).ok());
        // The picture is drawn for a 52.6 cm dewar, so a 76.5 cm dewar gets 52.6 / 76.5, about
        // 0.688.
        const double factor = 52.6 / c.height;
        EXPECT_EQ(m.text(QStringLiteral("dewarlabel")), QLatin1String(c.caption));
        EXPECT_DOUBLE_EQ(state().live.dewarscale, factor);
        // The factor cancels against 52.6, so the neck line lies at 18 / height * 3840 + 2880,
        // about 3783.5 for 76.5 cm. Every other neck line below is a fixed offset from it.
        const double neck = factor * 18 / 52.6 * 3840 + 2880;
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line25")).y1, neck);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line53")).y1, neck);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line54(10)")).y2, neck);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line54(11)")).y1, neck + 960);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line4(0)")).y1, neck + 240);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line4(0)")).y2, neck - 820);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line4(1)")).y2, neck + 240);
        EXPECT_DOUBLE_EQ(m.at(QStringLiteral("Line4(1)")).y1, neck - 820);
        // cmperlabel / 10 is integer division and gives 1 or 2, so labels 20 cm apart step twice
        // as far. Code 7, for example, gives 726 * 52.6 / 98 * 2, about 779.3.
        const double step = 726 * factor * (c.cmperlabel / 10);
        const char *ticks[] = {"Line43", "Line19", "Line44", "Line18", "Line63(0)", "Line63(1)"};
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(m.text(indexed("vollabel", k)), QStringLiteral("%1 cm").arg(k * c.cmperlabel));
            // Each label's top is 90 less than its tick's y, and both sit k steps down.
            EXPECT_DOUBLE_EQ(m.top(indexed("vollabel", k)), k * step + 90);
            EXPECT_DOUBLE_EQ(m.at(QLatin1String(ticks[k - 1])).y1, k * step + 180);
            EXPECT_DOUBLE_EQ(m.at(QLatin1String(ticks[k - 1])).y2, k * step + 180);
        }
    }
    // The examples: code 2 steps 557.5, codes 7 and 11 779.3 twips a label.
    state().pump.dewartype = 2;
    ASSERT_TRUE(setdewartype(m).ok());
    EXPECT_NEAR(m.top(QStringLiteral("vollabel(1)")) - 90, 557.5, 0.05);
    state().pump.dewartype = 7;
    ASSERT_TRUE(setdewartype(m).ok());
    EXPECT_NEAR(m.top(QStringLiteral("vollabel(1)")) - 90, 779.3, 0.05);
}

// Codes 5 and 12 to 14 have no row in the table above. setdewartype still succeeds for them, but
// it leaves the caption, the scale and the model exactly as the earlier code 3 set them.
TEST_F(Scales, DewarCodesWithoutADewarLeaveThePicture)
{
    state().pump.dewartype = 3;
    ASSERT_TRUE(setdewartype(m).ok());
    for (qint16 code : {5, 12, 13, 14}) {
        // Cleared before each call, so that isDirty below reports only on that call.
        m.takeDirty();
        state().pump.dewartype = code;
        ASSERT_TRUE(setdewartype(m).ok());
        EXPECT_FALSE(m.isDirty()) << code;
        EXPECT_EQ(m.text(QStringLiteral("dewarlabel")), QStringLiteral("90 liter dewar"));
        EXPECT_DOUBLE_EQ(state().live.dewarscale, 52.6 / 76.5);
    }
}

TEST_F(Scales, PressureScale)
{
    // flow goes in by reference and may come back changed. The options, firmware, cool-down label
    // and boost counts decide which extra terms join the sum, as the row comments trace.
    struct Case {
        qint16 flow, flowafter;
        double vdrukmbar, offset;
        qint16 options, firmware;
        const char *cooldown;
        int boostcounts;
        double scale;
    } cases[] = {
        {5, 10, 0, 0, 0, 863, "", 0, 4.0},                // sum 51: 58.8, at most 40
        {200, 200, 50, 100, 0, 863, "", 0, 1.0},          // sum 314.29
        {200, 200, 50, 100, 512, 859, "30", 0, 0.9},      // + cool-down label: 344.29
        {200, 200, 50, 100, 512, 859, "....", 0, 1.0},    // a label without a number adds 0
        {200, 200, 50, 100, 512, 863, "30", 55, 0.9},     // + boost 30 mbar
        {100, 100, 0, 0, 0, 863, "", 0, 2.1},             // 10 + 100 + 31: 21.3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        state().frmPump.vdrukmbar = c.vdrukmbar;
        state().frmPump.OpvoerhoogteOffset = c.offset;
        state().live.pumpoptionbits = c.options;
        state().pump.firmwareversion = c.firmware;
        state().calibrateform.cooldownlabel = QLatin1String(c.cooldown);
        state().live.boostcounts = c.boostcounts;
        // A copy is passed, since setpressurescale may rewrite it: the first row's 5 comes back as
        // 10.
        qint16 flow = c.flow;
        ASSERT_TRUE(setpressurescale(m, flow).ok());
        EXPECT_EQ(flow, c.flowafter);
        EXPECT_DOUBLE_EQ(state().live.pressurescale.toDouble(), c.scale);
        // The slider holds ten times the scale, so 0.9 reads 9.
        EXPECT_EQ(m.value(QStringLiteral("Slider1")), c.scale * 10);
    }
}

TEST_F(Scales, PressureScaleErrors)
{
    state().frmPump.OpvoerhoogteOffset = 0;
    qint16 flow = 10;
    state().frmPump.vdrukmbar = -20;   // sum 0
    EXPECT_EQ(setpressurescale(m, flow).error().number, core::Error::DivisionByZero);
    state().frmPump.vdrukmbar = -51;   // a scale the slider refuses
    EXPECT_EQ(setpressurescale(m, flow).error().number, core::Error::InvalidArgument);
    state().frmPump.vdrukmbar = 10000;   // 0
    EXPECT_FALSE(setpressurescale(m, flow).ok());
    // After the failed call the stored scale reads 0.
    EXPECT_EQ(state().live.pressurescale.toDouble(), 0);
}

} // namespace
