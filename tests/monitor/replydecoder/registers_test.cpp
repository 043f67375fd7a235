// Status register replies: the low block's displays in their order, flow limits, Td, external
// heater and thumbwheel range; the high block's set point with the temperature-preset page,
// the wanted-pressure mark, the fill-line length and the maximum pressure.

#include "decodertest.h"

#include "sharedstate.h"

namespace {

// Feeds the reply decoder the two status-register reads, low() and high(), from a driver whose
// registers, port, LN2 preset and external temperature are set in the constructor. Each test then
// checks labels, bars, counters and shared-state fields. Later steps in a test start from what the
// earlier replies left behind: refresh counters, hold counters, the slider value and the version
// copy. The order of the calls within a test therefore matters.
class DecoderRegisters : public decodertest::DecoderTest {
protected:
    DecoderRegisters()
    {
        pump();
        // TEMpreset 210 and TEMcomp 230 differ so the set-point test can tell which register was
        // used. TMBdiff 9 becomes the fill-line length. Thumbwheel 1 lies inside the range the
        // thumbwheel test accepts.
        driver.registers = {{regPumpStatus, 32}, {regAlarm, 0}, {regPumpMode, 1}, {regHeaterValue, 128},
                            {regFlpercent2, 0}, {regTEMfloat, 14}, {regFlpercent, 31}, {regEXTheatValue, 0},
                            {regThumbwheel, 1}, {regTEMpreset, 210}, {regTEMcomp, 230}, {regTMBdiff, 9},
                            {regFLgewenst, 0}, {regQpresMax, 0}};
        driver.ports[{ppC, pdOut}] = 255;
        // The preset page subtracts this LN2 value from the preset register, together with 5: 210
        // - 5 - 100 gives the slider's 105. Setting it to 0 later stands for a missing LN2
        // calibration.
        driver.presets[{reMain, prEELN2}] = 100;
        // The preset page shows this text as its label once it is no longer busy.
        driver.adc[{snExttempsetvalue, rsTemprature}] = QStringLiteral("-190");
    }
    void low() { reply(prcREADregstL, QStringLiteral("rm 115 b"), QStringLiteral("20 00")); }
    void high() { reply(prcREADregstH, QStringLiteral("rm 1f0 e"), QStringLiteral("d2 00")); }
};

TEST_F(DecoderRegisters, TheLowBlockRunsItsDisplaysInOrder)
{
    low();
    // Only the first five calls are pinned. Register 0 is read first, then the port with arguments
    // 1 and 1, then registers 1 to 3.
    EXPECT_EQ(driver.calls.mid(0, 5),
              (QStringList{"PumpRegister 0", "PumpPort 1 1", "PumpRegister 1", "PumpRegister 2", "PumpRegister 3"}));
    EXPECT_EQ(state().live.pumpstatusregister, 32);
    EXPECT_EQ(state().frmPump.decodererrorcount, 0);
    // A non-negative Td gets a space after the '='. The -3 case below shows that a negative one
    // does not.
    EXPECT_EQ(m.text(QStringLiteral("tempfloatlabel")), QStringLiteral("Td= 14"));
    EXPECT_EQ(state().PIDform.TDlabel, QStringLiteral(" 14"));

    driver.registers[regTEMfloat] = -3;
    driver.registers[regEXTheatValue] = 10;
    low();
    EXPECT_EQ(m.text(QStringLiteral("tempfloatlabel")), QStringLiteral("Td=-3"));
    // The heater bar takes the raw value 10, while the text beside it reads 31%.
    EXPECT_EQ(m.value(QStringLiteral("BarExtheater")), 10);
    EXPECT_EQ(m.text(QStringLiteral("TxtExtHeater")), QStringLiteral(" 31%"));
}

TEST_F(DecoderRegisters, TheVersionCopyFollowsAVersionReadAfterTheCalibrationWindowsReload)
{
    // With the copy at zero, a low reply fills it from the firmware version the rig reports, 863.
    state().pump.firmwareversioncopy = 0;
    low();
    EXPECT_EQ(state().pump.firmwareversioncopy, 863);
    // A copy taken keeps its value.
    state().pump.firmwareversion = 0;
    // The copy is already non-zero, so zeroing the version does not reach it.
    low();
    EXPECT_EQ(state().pump.firmwareversioncopy, 863);
}

TEST_F(DecoderRegisters, FlowLimits)
{
    struct Case {
        int flpercent;
        double bar;
        const char *label;
    };
    // The expectations fit a full scale of 31. 40 is capped at 31 (100%), and 10 of 31 is 32.3%,
    // shown as 32%.
    for (const Case &c : {Case{40, 31, "100%"}, Case{31, 31, "100%"}, Case{10, 10, "32%"}, Case{0, 0, "0%"}}) {
        SCOPED_TRACE(c.flpercent);
        driver.registers[regFlpercent] = c.flpercent;
        low();
        EXPECT_EQ(m.value(QStringLiteral("barFlpercent")), c.bar);
        EXPECT_EQ(m.text(QStringLiteral("flpercentlabel")), QLatin1String(c.label));
    }

    // The extra sensor's limit counts only on an M22 or in working mode 12.
    const QString designtext = m.text(QStringLiteral("flp2label"));
    const double designbar = m.value(QStringLiteral("FLpercent2bar"));
    // In mode 1 on a non-M22, the extra sensor's value is not stored and its label and bar keep
    // their design values.
    driver.registers[regFlpercent2] = 8;
    low();
    EXPECT_FALSE(state().frmPump.FLpercent2val.isValid());
    EXPECT_EQ(m.text(QStringLiteral("flp2label")), designtext);
    EXPECT_EQ(m.value(QStringLiteral("FLpercent2bar")), designbar);
    state().frmPump.PUMPINGMOODE = 12;
    low();
    EXPECT_EQ(state().frmPump.FLpercent2val.toInt(), 8);
    state().frmPump.PUMPINGMOODE = 1;
    state().frmPump.ISM22 = true;
    // The bar counts down from 16 and the label from 100% in steps of 6.25. For example, f2 = 4
    // gives a bar of 12 and a label of 75%.
    for (int f2 : {0, 16, 4}) {
        SCOPED_TRACE(f2);
        driver.registers[regFlpercent2] = f2;
        low();
        EXPECT_EQ(state().frmPump.FLpercent2val.toInt(), f2);
        EXPECT_EQ(m.value(QStringLiteral("FLpercent2bar")), 16 - f2);
        EXPECT_EQ(m.text(QStringLiteral("flp2label")), QString::number(qRound(100 - 6.25 * f2)) + QLatin1Char('%'));
    }
}

TEST_F(DecoderRegisters, ThumbwheelRangeFollowsTheHiddenListAndAnUnchosenShownOne)
{
    core::CalibrateformState &c = state().calibrateform;
    struct Case {
        bool visible;
        qint16 before;
        int pump;
        qint16 after;
    };
    // The combo index is the pump's value less one (3 gives 2). The values 0 and 5 are treated as
    // out of range.
    const Case cases[] = {
        {false, 2, 3, 2},   // hidden: follows the pump
        {true, -1, 3, 2},   // shown, nothing chosen: takes it
        {true, 0, 3, 0},    // shown and chosen: kept
        {false, 1, 0, 1},   // out of range: left alone
        {false, 1, 5, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pump);
        c.thumbwheelcombovisible = k.visible;
        c.thumbwheelcombo = k.before;
        driver.registers[regThumbwheel] = k.pump;
        low();
        EXPECT_EQ(c.thumbwheelcombo, k.after);
    }
}

TEST_F(DecoderRegisters, TheSetPointComesFromTheCompensatedRegisterInMode22From860)
{
    struct Case {
        qint16 firmware;
        qint16 mode;
        qint16 steps;
    };
    // Only mode 22 with firmware 860 or above takes TEMcomp (230). Firmware 859 in mode 22, or
    // mode 1 on 863, keeps TEMpreset (210).
    for (const Case &c : {Case{859, 22, 210}, Case{860, 22, 230}, Case{863, 1, 210}}) {
        SCOPED_TRACE(c.firmware);
        state().pump.firmwareversion = c.firmware;
        state().frmPump.PUMPINGMOODE = c.mode;
        high();
        EXPECT_EQ(state().PIDform.setpointinsteps, c.steps);
    }
    EXPECT_EQ(state().calibrateform.hextemplabel, QStringLiteral("D2"));
    EXPECT_FALSE(state().calibrateform.hextemplabelvisible);
    // The label shows the register as 16-bit hex, so -2 appears as FFFE.
    driver.registers[regTEMpreset] = -2;
    high();
    EXPECT_EQ(state().calibrateform.hextemplabel, QStringLiteral("FFFE"));
}

TEST_F(DecoderRegisters, TemperaturePresetPage)
{
    core::CalibrateformState &c = state().calibrateform;
    // The pump's slider position: 210 - 5 - 100.
    high();
    EXPECT_EQ(c.temppresetslider.value, 105);
    EXPECT_EQ(c.readtempbutton, QStringLiteral("read"));
    EXPECT_EQ(c.temppresetlabel, QStringLiteral("-190"));
    EXPECT_EQ(c.temppresetsliderlabel, QStringLiteral("69"));
    // The slider's change held item 2; while it is held the page is left alone.
    EXPECT_EQ(counter(2), 5);
    driver.registers[regTEMpreset] = 215;
    high();
    // The slider stays at 105 although the pump now reports 215. The set point and BarPOTm still
    // follow the reply.
    EXPECT_EQ(c.temppresetslider.value, 105);
    EXPECT_EQ(state().PIDform.setpointinsteps, 215);
    EXPECT_EQ(m.value(QStringLiteral("BarPOTm")), std::clamp(215.0, m.min(QStringLiteral("BarPOTm")), m.max(QStringLiteral("BarPOTm"))));

    // After a write: "busy" while the pump's position differs, at most 16 replies.
    state().refresh.refreshcounters[2] = 0;
    state().tools.temppresetcountdown = 16;
    // 40 differs from the pump's position 215 - 5 - 100 = 110. Every reply therefore counts down
    // and stays busy.
    c.temppresetslider.value = 40;
    for (int n = 1; n <= 15; ++n) {
        high();
        state().refresh.refreshcounters[2] = 0;
        ASSERT_EQ(c.readtempbutton, QStringLiteral("busy")) << n;
        ASSERT_EQ(c.temppresetlabel, QStringLiteral("busy")) << n;
        ASSERT_EQ(c.temppresetslider.value, 40) << n;
    }
    // The sixteenth reply uses up the countdown. The page returns to "read" and the slider takes
    // the pump's 110.
    high();
    EXPECT_EQ(state().tools.temppresetcountdown, 0);
    EXPECT_EQ(c.readtempbutton, QStringLiteral("read"));
    EXPECT_EQ(c.temppresetslider.value, 110);

    // The first reply that agrees ends the count at once.
    state().refresh.refreshcounters[2] = 0;
    state().tools.temppresetcountdown = 16;
    // The slider already holds 110, which matches the pump, so one reply clears all 16 at once.
    high();
    EXPECT_EQ(state().tools.temppresetcountdown, 0);
    EXPECT_EQ(c.readtempbutton, QStringLiteral("read"));

    // Positions outside the slider stop at its ends.
    state().refresh.refreshcounters[2] = 0;
    driver.registers[regTEMpreset] = 600;
    high();
    EXPECT_EQ(c.temppresetslider.value, c.temppresetslider.max);

    // Without an LN2 calibration the slider drops to its minimum and the page waits.
    state().refresh.refreshcounters[2] = 0;
    driver.presets[{reMain, prEELN2}] = 0;
    high();
    EXPECT_EQ(c.temppresetslider.value, c.temppresetslider.min);
    EXPECT_EQ(c.readtempbutton, QStringLiteral("busy"));
}

TEST_F(DecoderRegisters, WantedPressureMarkAndTheFlowBarsMaximum)
{
    state().live.pressurescale = 1;
    driver.presets[{rePressure, prcold}] = 50;
    // The register lies 512 above the pressure zero of 50. The mark is expected 2160 above the
    // bar's bottom edge.
    driver.registers[regFLgewenst] = 50 + 512;
    driver.adc[{snFlowgewenst, rsMbar}] = 45.4;
    high();
    const QString bar = QStringLiteral("BarPA4");
    // The bar's bottom edge is its top plus its height. The mark is measured up from there.
    const double bottom = m.top(bar) + m.height(bar);
    EXPECT_EQ(m.at(QStringLiteral("reqflowline")).y1, bottom - 2160);
    EXPECT_EQ(m.at(QStringLiteral("reqflowline")).y2, bottom - 2160);
    // A reading of 45.4 mbar gives the flow bar a maximum of 45.
    EXPECT_EQ(m.max(QStringLiteral("PA5extra")), 45);

    driver.adc[{snFlowgewenst, rsMbar}] = 0.0;
    driver.registers[regFLgewenst] = 50;
    high();
    EXPECT_EQ(m.at(QStringLiteral("reqflowline")).y1, bottom);
    // A zero reading still leaves a maximum of 1, and the mark returns to the bottom edge.
    EXPECT_EQ(m.max(QStringLiteral("PA5extra")), 1);
}

TEST_F(DecoderRegisters, FillLineLengthAndMaximumPressure)
{
    struct Case {
        bool m26;
        qint16 firmware;
        const char *label;
        const char *box;
    };
    // Only an M26 on firmware 853 or later shows the register as a quarter: 9 gives 2.25. Every
    // other case shows 9.
    for (const Case &c : {Case{true, 853, "L=2.25 meter", "2.25"}, Case{true, 852, "L=9 meter", "9"}, Case{false, 863, "L=9 meter", "9"}}) {
        SCOPED_TRACE(c.label);
        state().frmPump.ISM26 = c.m26;
        state().pump.firmwareversion = c.firmware;
        high();
        // The stored length stays the raw register value whatever the label shows.
        EXPECT_EQ(state().live.feedinglength, 9);
        EXPECT_EQ(m.text(QStringLiteral("afvoerlengtelabel")), QLatin1String(c.label));
        EXPECT_EQ(state().opvoerform.afvoerlengtebox, QLatin1String(c.box));
    }

    // While the fill-line window's boxes are edited their counters run down first.
    state().opvoerform.afvoerlengtebox = QStringLiteral("edited");
    state().tools.lengthboxhold = 4;
    state().tools.heightboxhold = 2;
    // Each reply lowers both hold counters by one until they reach zero. For four replies the
    // edited box keeps its text.
    for (int n = 0; n < 4; ++n)
        high();
    EXPECT_EQ(state().tools.lengthboxhold, 0);
    EXPECT_EQ(state().tools.heightboxhold, 0);
    EXPECT_EQ(state().opvoerform.afvoerlengtebox, QStringLiteral("edited"));
    // With both counters at zero, the next reply writes the box again.
    high();
    EXPECT_EQ(state().opvoerform.afvoerlengtebox, QStringLiteral("9"));

    // Item 5 held: the length is kept but nothing shows it.
    state().refresh.refreshcounters[5] = 3;
    driver.registers[regTMBdiff] = 4;
    high();
    EXPECT_EQ(state().live.feedinglength, 4);
    // The label still reads 9 from the earlier reply, although the length has moved to 4.
    EXPECT_EQ(m.text(QStringLiteral("afvoerlengtelabel")), QStringLiteral("L=9 meter"));

    // (QpresMax - zero) in mbar.
    driver.presets[{rePressure, prcold}] = 50;
    // 470 minus the zero of 50 leaves 420 counts, which the label shows as =228.
    driver.registers[regQpresMax] = 50 + 420;
    high();
    EXPECT_EQ(state().opvoerform.afvoerlengtelabel3, QStringLiteral("=228"));
}

} // namespace
