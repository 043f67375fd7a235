// Analog value replies: sensor temperatures with the M20's slew, the flow set pressure and its
// drips period, the external-flow sum, the set-point text, the calibration and service fields,
// the smoothed pressure and the liquid column.

#include "decodertest.h"

#include "sharedstate.h"

#include <cmath>

namespace {

// Fixture for analog-value replies: a pump in mode 1 whose extra, main, set-point and compensation
// sensors read -196, -190, -185 and -180 degrees Celsius, with a flow set pressure of 45 mbar, so
// each test changes only the readings it checks.
class DecoderAnalog : public decodertest::DecoderTest {
protected:
    DecoderAnalog()
    {
        pump();
        state().frmPump.PUMPINGMOODE = 1;
        extra(QStringLiteral("-196"));
        driver.adc[{snMain, rsTemprature}] = QStringLiteral("-190");
        driver.adc[{snTempSetpoint, rsTemprature}] = QStringLiteral("-185");
        driver.adc[{snTEMcomp, rsTemprature}] = QStringLiteral("-180");
        flow(45.0);
    }
    void extra(const QString &t) { driver.adc[{snextra, rsTemprature}] = t; }
    void flow(double mbar) { driver.adc[{snFlowgewenst, rsMbar}] = mbar; }
    // Sends one analog-values reply with four zero bytes; the decoded temperatures and pressures
    // come from the driver's readings set beforehand, so a test sets those first and then calls
    // this.
    void analog() { reply(prcAnalogValues, QStringLiteral("rm 80 10"), decodertest::dump({0, 0, 0, 0})); }
    QString sens1() { return m.text(QStringLiteral("txtSens1")); }
};

// On an M20 the shown extra temperature moves at most one degree toward the reading per reply:
// starting at -196 with the reading at -190 it shows -195, then -194.
TEST_F(DecoderAnalog, AnM20SlewsTheExtraTemperatureOneDegreeAReply)
{
    state().frmPump.ISM20 = true;
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("-196") + degree() + QLatin1Char('C'));
    extra(QStringLiteral("-190"));
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("-195") + degree() + QLatin1Char('C'));
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("-194") + degree() + QLatin1Char('C'));

    // Above the table the text stays and so does the slewed value.
    extra(QStringLiteral("> 125"));
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("> 125") + degree() + QLatin1Char('C'));
    EXPECT_EQ(state().frmPump.lastextrsensval, -194);
    // Below it the leading number is 0: far away it jumps there.
    extra(QStringLiteral("< -200"));
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("0") + degree() + QLatin1Char('C'));
    // Started 10 degrees away from the parsed 0, the next reply steps only to 9, so this small gap
    // is slewed while the gap of 194 from -194 was not.
    state().frmPump.lastextrsensval = 10;
    analog();
    EXPECT_EQ(state().frmPump.lastextrsensval, 9);

    // Other pumps show the driver's text as it is.
    state().frmPump.ISM20 = false;
    extra(QStringLiteral("-190"));
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("-190") + degree() + QLatin1Char('C'));
}

// With Fahrenheit on, the decoder reads the rsTempratureF values and shows the extra sensor's text
// unchanged, even on an M20, so lastextrsensval keeps its initial 0.
TEST_F(DecoderAnalog, FahrenheitShowsTheDriversValuesWithoutSlew)
{
    state().frmPump.ISM20 = true;
    state().display.fahrenheit = true;
    driver.adc[{snextra, rsTempratureF}] = QStringLiteral("< -330");
    driver.adc[{snMain, rsTempratureF}] = -310;
    driver.adc[{snVessel, rsTempratureF}] = 68;
    analog();
    EXPECT_EQ(sens1(), QStringLiteral("< -330") + degree() + QLatin1Char('F'));
    EXPECT_EQ(m.text(QStringLiteral("txtSens2")), QStringLiteral("-310") + degree() + QLatin1Char('F'));
    EXPECT_EQ(state().frmPump.lastextrsensval, 0);
    EXPECT_EQ(state().service.txtVessel, QStringLiteral("68") + degree() + QLatin1Char('F'));
    EXPECT_EQ(state().calibrateform.vesseltempboxcal, state().service.txtVessel);
    // The two Celsius labels keep their text.
    EXPECT_EQ(state().calibrateform.maintempboxcal2, QString());
}

TEST_F(DecoderAnalog, FlowSetPressureAndDrips)
{
    struct Case {
        double mbar;
        const char *text;
        float drips;
    };
    // The cases fit an interval of 0.1 less 0.0006 per mbar above 20, held at 0.016: 90 mbar gives
    // 0.1 - 70 × 0.0006 = 0.058 and 160 gives 0.016 exactly. 44.5 mbar is shown as 44 while the
    // interval uses the full 24.5 above 20.
    for (const Case &c : {Case{20, "20", 0.1f}, Case{90, "90", 0.058f}, Case{160, "160", 0.016f}, Case{400, "400", 0.016f},
                          Case{44.5, "44", float(0.1 - 24.5 * 0.0006)}}) {
        SCOPED_TRACE(c.mbar);
        flow(c.mbar);
        analog();
        EXPECT_EQ(m.text(QStringLiteral("txtFlowP")), QLatin1String(c.text));
        EXPECT_EQ(state().calibrateform.currflowsetlabel, QLatin1String(c.text) + QStringLiteral(" mBar"));
        EXPECT_EQ(state().calibrateform.flowpresetlabel, QLatin1String(c.text));
        EXPECT_NEAR(state().scheduler.dripsinterval, c.drips, 1e-6);
    }
    // Mode 15 takes the remote set point as it is; the L31's preset label is its slider's.
    state().frmPump.PUMPINGMOODE = 15;
    state().frmPump.ISL31 = true;
    driver.rs232[rscFlow] = 35;
    analog();
    EXPECT_EQ(m.text(QStringLiteral("txtFlowP")), QStringLiteral("35"));
    EXPECT_EQ(state().calibrateform.flowpresetlabel, QStringLiteral("44"));
}

// 50% of the 80 mbar set pressure is 40, and 40 + 31 = 71, where 31 equals the prepressure 20 plus
// 11, the offset being set as 11 / 0.542888.
TEST_F(DecoderAnalog, ExternalFlowSumInModes9To11)
{
    state().frmPump.PUMPINGMOODE = 10;
    flow(80);
    driver.adc[{snExternAnalog, rsPercent}] = 50.0;
    state().live.prepressure = 20;
    state().frmPump.OpvoerhoogteOffset = 11 / 0.542888;
    analog();
    EXPECT_EQ(m.text(QStringLiteral("txtFlowE")), QStringLiteral("50%= 40mBar\r\n + 31 = \r\n 71 mBar"));

    // Mode 12 lies outside 9 to 11, so the new 10% reading leaves the previous text in place.
    state().frmPump.PUMPINGMOODE = 12;
    driver.adc[{snExternAnalog, rsPercent}] = 10.0;
    analog();
    EXPECT_EQ(m.text(QStringLiteral("txtFlowE")), QStringLiteral("50%= 40mBar\r\n + 31 = \r\n 71 mBar"));
}

TEST_F(DecoderAnalog, SetPointTextByModeAndFirmware)
{
    struct Case {
        qint16 mode;
        qint16 firmware;
        const char *text;
    };
    m.setText(QStringLiteral("txtTemp"), QStringLiteral("kept"));
    // Mode 14 leaves the text as it was; mode 22 shows the compensation sensor's -180 at firmware
    // 860 but the set-point sensor's -185 at 852, and mode 1 shows the set point.
    for (const Case &c : {Case{14, 863, "kept"}, Case{22, 860, "-180"}, Case{22, 852, "-185"}, Case{1, 863, "-185"}}) {
        SCOPED_TRACE(c.mode);
        state().frmPump.PUMPINGMOODE = c.mode;
        state().pump.firmwareversion = c.firmware;
        analog();
        const QString expected = c.mode == 14 ? QLatin1String(c.text) : QLatin1String(c.text) + degree() + QLatin1Char('C');
        EXPECT_EQ(m.text(QStringLiteral("txtTemp")), expected);
    }
}

TEST_F(DecoderAnalog, CalibrationAndServiceFields)
{
    driver.adc[{snVessel, rsTemprature}] = QStringLiteral("20");
    driver.adc[{snTMB, rsTemprature}] = QStringLiteral("21");
    driver.adc[{snMain, rsInt}] = 300;
    driver.adc[{snMain, rsVolt}] = 1.465;
    driver.adc[{snextra, rsInt}] = 200;
    driver.adc[{snextra, rsVolt}] = 0.977;
    driver.adc[{snPresINT, rsInt}] = 180;
    driver.presets[{rePressure, prcold}] = 50;
    driver.adc[{snPressure, rsMbar}] = 12.5;
    analog();
    const core::CalibrateformState &c = state().calibrateform;
    EXPECT_EQ(state().service.txtVessel, QStringLiteral("20") + degree() + QLatin1Char('C'));
    EXPECT_EQ(state().service.txtTMB, QStringLiteral("21") + degree() + QLatin1Char('C'));
    EXPECT_EQ(c.maintempboxcal, QStringLiteral("-190") + degree() + QLatin1Char('C'));
    EXPECT_EQ(c.maintempboxcal2, QStringLiteral("-190") + degree() + QStringLiteral(" C"));
    EXPECT_EQ(c.extratempboxcal2, QStringLiteral("-196") + degree() + QStringLiteral(" C"));
    EXPECT_EQ(c.pressureombarboxcal, QStringLiteral("12.5 mBar"));
    // 130 is the pressure sensor's raw 180 less the stored preset 50.
    EXPECT_EQ(c.presschoonbox, QStringLiteral("130"));
    EXPECT_EQ(c.Mainsensval, QStringLiteral("300"));
    EXPECT_EQ(state().PIDform.sensormainlabel, QStringLiteral("300"));
    EXPECT_EQ(c.MainsensU, QStringLiteral("1.465"));
    // extrasensval16 shows the pressure's 12.5 mbar, not the extra sensor's raw 200, and its
    // voltage field is 0.977 divided by 16 at 15 significant digits.
    EXPECT_EQ(c.extrasensval16, QStringLiteral("12.5"));
    EXPECT_EQ(c.extrasensU16, QString::number(0.977 / 16, 'g', 15));
}

TEST_F(DecoderAnalog, PressureIsSmoothedAQuarterAReply)
{
    driver.adc[{snPressure, rsMbar}] = 40.0;
    driver.adc[{snPressure, rsInt}] = 400;
    analog();
    // Each reply moves the smoothed value a quarter of the way to the reading: from 0 toward 40
    // gives 10, and toward the raw 400 gives 100.
    EXPECT_FLOAT_EQ(state().frmPump.tussendruk, 10);
    EXPECT_FLOAT_EQ(state().frmPump.druktussengetal, 100);
    EXPECT_EQ(m.text(QStringLiteral("txtPress")), QStringLiteral("10"));
    analog();
    // 10 + (40 - 10) / 4 = 17.5, shown rounded as 18 in both pressure labels.
    EXPECT_FLOAT_EQ(state().frmPump.tussendruk, 17.5);
    EXPECT_EQ(m.text(QStringLiteral("txtPress")), QStringLiteral("18"));
    EXPECT_EQ(m.text(QStringLiteral("txtPress2")), QStringLiteral("18"));
}

TEST_F(DecoderAnalog, LiquidColumn)
{
    core::LiveValues &live = state().live;
    live.levelbasey = 6600;
    live.dewarscale = 1;
    const QString column = QStringLiteral("kolomshape");
    // Setting the smoothed pressure to the reading first makes the quarter step change nothing, so
    // the column follows the given pressure at once.
    auto settle = [&](double mbar) {
        state().frmPump.tussendruk = float(mbar);
        driver.adc[{snPressure, rsMbar}] = mbar;
        analog();
    };
    settle(30);
    // 30 mbar raises the top 2700 twips, 90 per mbar, above the base 6600; the height is those
    // 2700 plus 135.
    EXPECT_EQ(m.top(column), 3900);
    EXPECT_EQ(m.height(column), 2835);
    settle(50);
    EXPECT_EQ(m.top(column), 2650);
    // Within 5 twips the shape stays.
    settle(50 - 4.0 / 90);
    EXPECT_EQ(m.top(column), 2650);
    // A pressure below zero leaves the top at the base 6600 and the height at 135.
    settle(-50.0 / 90);
    EXPECT_EQ(m.top(column), 6600);
    EXPECT_EQ(m.height(column), 135);
    state().pump.mediumtype = 1;
    settle(30);
    EXPECT_NEAR(m.top(column), 6600 - 30 / 1.4 * 0.808 * 90, 1e-9);

    // Scaled by the pressure-sensor height from firmware 8.60 on.
    state().pump.mediumtype = 0;
    // A calibration of 100 against a stored height of 50 halves the rise: 6600 - 0.5 × 30 × 90 =
    // 5250.
    state().calibrateform.pressensHcalibration = 100;
    live.pressensheightcal = 50;
    settle(30);
    EXPECT_EQ(m.top(column), 6600 - 0.5 * 30 * 90);
}

} // namespace
