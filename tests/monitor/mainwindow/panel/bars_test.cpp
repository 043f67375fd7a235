// The bar display: limits, the M20 slew, the pressure factor and the required-pressure caption.
#include "bars.h"
#include "paneltest.h"

#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

class Bars : public PanelTest {};

// Each row gives the bar number passed to Esetbarvalues, the control it drives, the value sent and
// the value the control must show. Bar 3 clamps to 82..517 (60 shows 82, 600 shows 517), bar 5 to
// 0..1024, and bar 2 passes 100 unchanged but cuts 900 to 517.
TEST_F(Bars, LimitedToTheirRange)
{
    struct Case {
        qint16 bar;
        const char *name;
        qint32 value;
        double shown;
    } cases[] = {
        {3, "BarMain", 60, 82},    {3, "BarMain", 82, 82},   {3, "BarMain", 300, 300},
        {3, "BarMain", 517, 517},  {3, "BarMain", 600, 517}, {8, "BarPA8", 10, 82},
        {8, "BarPA8", 700, 517},   {5, "BarPA5", -3, 0},     {5, "BarPA5", 2000, 1024},
        {2, "BarExtra", 100, 100}, {2, "BarExtra", 900, 517},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        ASSERT_TRUE(Esetbarvalues(m, c.bar, c.value).ok());
        EXPECT_EQ(m.value(QLatin1String(c.name)), c.shown);
    }
    // Bars 0 and 1 are checked in state().service rather than on the panel: 100 on bar 0 keeps
    // 184.5 and 400 on bar 1 keeps 313, yet 300 on bar 0 keeps 300, so these two do not follow the
    // clamp of the table above.
    ASSERT_TRUE(Esetbarvalues(m, 0, 100).ok());
    ASSERT_TRUE(Esetbarvalues(m, 1, 400).ok());
    EXPECT_EQ(state().service.BarPA0.value, 184.5);
    EXPECT_EQ(state().service.BarPA1.value, 313);
    ASSERT_TRUE(Esetbarvalues(m, 0, 300).ok());
    EXPECT_EQ(state().service.BarPA0.value, 300);
}

// Starting from a kept value of 250, sending 260 twice moves the shown value one step at a time
// (251, 252). A jump to 280 is shown at once, and a fall to 270 moves back by one to 279.
TEST_F(Bars, ExtraSensorSlewsOnTheM20)
{
    state().frmPump.ISM20 = true;
    state().frmPump.lastextrasenswaarde = 250;
    const QList<QPair<qint32, double>> steps = {{260, 251}, {260, 252}, {280, 280}, {270, 279}, {279, 279}};
    for (const auto &[value, shown] : steps) {
        ASSERT_TRUE(Esetbarvalues(m, 2, value).ok());
        EXPECT_EQ(m.value(QStringLiteral("BarExtra")), shown) << value;
    }
    // Below the bar's minimum the kept value goes to that minimum, for every model.
    for (bool m20 : {true, false}) {
        state().frmPump.ISM20 = m20;
        // With 90 kept, a one-step move toward 40 would give 89, so the expected 82 shows that the
        // minimum overrides the slew.
        state().frmPump.lastextrasenswaarde = 90;
        ASSERT_TRUE(Esetbarvalues(m, 2, 40).ok());
        EXPECT_EQ(state().frmPump.lastextrasenswaarde, 82) << m20;
        EXPECT_EQ(m.value(QStringLiteral("BarExtra")), 82);
    }
}

// 200 scaled by 1.5 shows 300, and 800 scaled gives 1200, which is clamped to the bar's maximum of
// 1024.
TEST_F(Bars, PressureBarTakesTheDisplayFactor)
{
    state().live.pressurescale = 1.5;
    ASSERT_TRUE(Esetbarvalues(m, 4, 200).ok());
    EXPECT_EQ(m.value(QStringLiteral("BarPA4")), 300);
    ASSERT_TRUE(Esetbarvalues(m, 4, 800).ok());
    EXPECT_EQ(m.value(QStringLiteral("BarPA4")), 1024);
    // The minimum is read from the model, so raising it to 10 makes an input of 8 show 10.
    m.setMin(QStringLiteral("BarPA4"), 10);
    ASSERT_TRUE(Esetbarvalues(m, 4, 8).ok());
    EXPECT_EQ(m.value(QStringLiteral("BarPA4")), 10);
}

// In mode 15 the external flow labels read 250 and 0. In mode 9 on an L31 they turn into
// percentages, while the bar still shows 400 for an input of 600.
TEST_F(Bars, ExternalFlowScale)
{
    state().frmPump.PUMPINGMOODE = 15;
    ASSERT_TRUE(Esetbarvalues(m, 5, 400).ok());
    EXPECT_EQ(m.text(QStringLiteral("maxextflowlabel")), QStringLiteral("250"));
    EXPECT_EQ(m.text(QStringLiteral("minextflowlabel")), QStringLiteral("0"));
    EXPECT_EQ(m.value(QStringLiteral("BarPA5")), 400);
    state().frmPump.PUMPINGMOODE = 9;
    state().frmPump.ISL31 = true;
    ASSERT_TRUE(Esetbarvalues(m, 5, 600).ok());
    EXPECT_EQ(m.text(QStringLiteral("maxextflowlabel")), QStringLiteral("100%"));
    EXPECT_EQ(m.text(QStringLiteral("minextflowlabel")), QStringLiteral("0%"));
    EXPECT_EQ(m.value(QStringLiteral("BarPA5")), 400);
}

// With a scale of 1, an offset of 100, a pre-pressure of 20 and mode 2, bar 6 shows 200 and the
// caption reads 128 mBar.
TEST_F(Bars, RequiredPressureCaption)
{
    state().live.pressurescale = 1;
    state().frmPump.OpvoerhoogteOffset = 100;   // 54 mbar
    state().live.prepressure = 20;
    state().frmPump.PUMPINGMOODE = 2;
    ASSERT_TRUE(Esetbarvalues(m, 6, 200).ok());
    EXPECT_EQ(m.value(QStringLiteral("BarPA6")), 200);
    EXPECT_TRUE(m.visible(QStringLiteral("totalflowlabel")));
    EXPECT_EQ(m.text(QStringLiteral("totalflowlabel")), QStringLiteral("total    required    128 mBar."));

    // Option bits 512 together with firmware 863 append the boost count: 0 counts give "+0", and
    // 55 counts give "+30". On firmware 859 the suffix becomes "+ max" followed by the calibrate
    // form's cooldown text.
    state().live.pumpoptionbits = 512;
    state().pump.firmwareversion = 863;
    state().live.boostcounts = 0;
    ASSERT_TRUE(Esetbarvalues(m, 6, 200).ok());
    EXPECT_EQ(m.text(QStringLiteral("totalflowlabel")), QStringLiteral("total    required    128 mBar.   +0 boost"));
    state().live.boostcounts = 55;
    ASSERT_TRUE(Esetbarvalues(m, 6, 200).ok());
    EXPECT_TRUE(m.text(QStringLiteral("totalflowlabel")).endsWith(QLatin1String("   +30 boost")));
    state().pump.firmwareversion = 859;
    state().calibrateform.cooldownlabel = QStringLiteral("30");
    ASSERT_TRUE(Esetbarvalues(m, 6, 200).ok());
    EXPECT_EQ(m.text(QStringLiteral("totalflowlabel")), QStringLiteral("total    required    128 mBar.   + max30 boost"));

    // RS232 control: the required pressure comes from the external flow bar.
    state().live.pumpoptionbits = 0;
    // Mode 15 with option bits cleared takes BarPA5's 500 rather than the 7 that was sent. BarPA6
    // shows 465, and the caption changes both its spacing and its value (198).
    state().frmPump.PUMPINGMOODE = 15;
    m.setValue(QStringLiteral("BarPA5"), 500);
    ASSERT_TRUE(Esetbarvalues(m, 6, 7).ok());
    EXPECT_EQ(m.value(QStringLiteral("BarPA6")), 465);
    EXPECT_EQ(m.text(QStringLiteral("totalflowlabel")), QStringLiteral("total    required 198 mBar."));
}

// An L31 in mode 1 with ram7b 56 shows "78 %", then CR LF, then txtFlowP's 45 as mBar, and sets
// BarPA5 to 800.
TEST_F(Bars, L31ShowsItsPwmShare)
{
    state().frmPump.ISL31 = true;
    state().frmPump.PUMPINGMOODE = 1;
    state().live.ram7bvalue = 56;
    state().live.pressurescale = 1;
    m.setText(QStringLiteral("txtFlowP"), QStringLiteral("45"));
    ASSERT_TRUE(Esetbarvalues(m, 6, 100).ok());
    EXPECT_TRUE(m.visible(QStringLiteral("extralabel")));
    EXPECT_EQ(m.text(QStringLiteral("extralabel")), QStringLiteral("78 %  =\r\n45mBar"));
    EXPECT_EQ(m.value(QStringLiteral("BarPA5")), 800);
}

TEST_F(Bars, OtherNumbersChangeNothing)
{
    for (qint16 bar : {7, 9, -1}) {
        // takeDirty clears the flag left by the fixture or by the previous bar, so only this call
        // can set it.
        m.takeDirty();
        ASSERT_TRUE(Esetbarvalues(m, bar, 300).ok());
        EXPECT_FALSE(m.isDirty()) << bar;
    }
}

} // namespace
