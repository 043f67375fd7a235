// Remote set-point replies: the time-below-set-point box of the level modes and the remote
// temperature and flow displays.

#include "decodertest.h"

#include "conversions.h"
#include "sharedstate.h"

namespace {

// Feeds the decoder the RS232 read with the pump's main and extra sensor counts and its working
// mode set, then checks the time-below-set-point box, its indicator lines and the remote
// temperature and flow texts. The constructor gives both sensors the same LN2 and warm
// calibration, so only the cold presets, 120 for main and 130 for extra, tell the two set points
// apart. setpoint() renders a count as the temperature text the box is expected to quote.
class DecoderRemote : public decodertest::DecoderTest {
protected:
    DecoderRemote()
    {
        pump();
        state().calibration.ln2 = {100, 100, 100, 100};
        state().calibration.warm = {480, 480, 480, 480};
        driver.presets[{reMain, prcold}] = 120;
        driver.presets[{reextra, prcold}] = 130;
    }
    void counts(int main, int extra)
    {
        driver.adc[{snMain, rsInt}] = main;
        driver.adc[{snextra, rsInt}] = extra;
    }
    void mode(qint16 m) { state().frmPump.PUMPINGMOODE = m; }
    void rs232() { reply(prcRS232, QStringLiteral("rm 110 2"), QStringLiteral("00 00")); }
    // Dereferences the conversion's result directly, so the sensor and count passed must convert.
    QString setpoint(int sensor, int count) { return *core::adctotemperature(sensor, qint16(count)); }
    bool shown(const char *name) { return m.visible(QLatin1String(name)); }
    bool line(int i) { return m.visible(panel::indexed("line30", i)); }
};

TEST_F(DecoderRemote, TheBoxCountsThreeRepliesBeforeItSaysPumpingOff)
{
    mode(2);
    // The main count of 119 is just below its preset of 120, while the extra count of 500 is well
    // above its preset of 130.
    counts(119, 500);
    const QString t = setpoint(3, 120);
    // For the first three replies the box quotes 0 seconds while the display delay counter climbs.
    for (int n = 1; n <= 3; ++n) {
        rs232();
        EXPECT_EQ(m.text(QStringLiteral("time192label")), QLatin1Char('<') + t + QStringLiteral(" for 0 sec")) << n;
    }
    // The fourth reply switches the text to "pumping = off", with the delay counter at 4.
    rs232();
    EXPECT_EQ(m.text(QStringLiteral("time192label")), QLatin1Char('<') + t + QStringLiteral("   pumping = off"));
    EXPECT_TRUE(shown("time192frame"));
    EXPECT_TRUE(line(7));
    EXPECT_TRUE(line(8));
    EXPECT_EQ(state().frmPump.DelayDisplTijd, 4);

    // Seconds reported by the pump show again.
    state().frmPump.tijdkleinerdan192 = 12;
    rs232();
    EXPECT_EQ(m.text(QStringLiteral("time192label")), QLatin1Char('<') + t + QStringLiteral(" for 12 sec"));
    EXPECT_EQ(state().frmPump.DelayDisplTijd, 5);

    // At the set point the box goes.
    counts(120, 500);
    rs232();
    EXPECT_FALSE(shown("time192frame"));
    EXPECT_FALSE(line(7));
    EXPECT_EQ(state().frmPump.DelayDisplTijd, 0);
    EXPECT_EQ(state().frmPump.tijdkleinerdan192, 0);
}

TEST_F(DecoderRemote, BothSensorsShowTheWarmerOnesSetPoint)
{
    mode(5);
    counts(100, 100);
    rs232();
    EXPECT_TRUE(shown("time192frame"));
    EXPECT_TRUE(m.text(QStringLiteral("time192label")).startsWith(QLatin1Char('<') + setpoint(3, 120)));
    EXPECT_TRUE(line(7));
    EXPECT_FALSE(line(6));

    counts(100, 110);
    rs232();
    EXPECT_TRUE(m.text(QStringLiteral("time192label")).startsWith(QLatin1Char('<') + setpoint(2, 130)));
    EXPECT_TRUE(line(6));
    EXPECT_FALSE(line(7));
    EXPECT_FALSE(line(8));

    mode(21);
    // In mode 21, extra's count of 100 below its preset is not enough, and the box and all three
    // lines go.
    counts(500, 100);
    rs232();
    EXPECT_FALSE(shown("time192frame"));
    EXPECT_FALSE(line(6));
    EXPECT_FALSE(line(7));
    EXPECT_FALSE(line(8));
}

TEST_F(DecoderRemote, AnM23TimesTheMainSensorInEveryModeAndTheExtraBlockDecidesAfterIt)
{
    state().frmPump.ISM23 = true;
    mode(3);
    counts(100, 500);   // main below, extra not
    rs232();
    EXPECT_FALSE(shown("time192frame"));
    EXPECT_FALSE(line(6));
    EXPECT_TRUE(line(7));

    mode(0);
    rs232();
    EXPECT_TRUE(shown("time192frame"));
}

TEST_F(DecoderRemote, OtherModesLeaveEverythingAlone)
{
    counts(0, 0);
    for (qint16 mo : {0, 1, 6, 9, 13, 16, 22, 255}) {
        SCOPED_TRACE(mo);
        mode(mo);
        // The calls are cleared before each reply, so an empty list means this reply alone made no
        // driver call.
        driver.clear();
        rs232();
        EXPECT_EQ(driver.calls, QStringList());
        EXPECT_FALSE(m.isDirty());
    }
}

TEST_F(DecoderRemote, RemoteTemperatureInMode14)
{
    mode(14);
    state().display.fahrenheit = true;
    driver.adc[{snExttempsetvalue, rsTempratureF}] = -310;
    driver.adc[{snFlowgewenst, rsMbar}] = 240.0;
    driver.rs232 = {{rscTemprature, QStringLiteral("-190")}, {rscFlow, 50}, {rscControl, 3}, {rscTempInt, QStringLiteral("237")}};
    rs232();
    EXPECT_EQ(m.text(QStringLiteral("txtTempE")), QStringLiteral("-310") + degree() + QLatin1Char('F'));
    EXPECT_EQ(m.text(QStringLiteral("txtTemp")), QStringLiteral("-310") + degree() + QLatin1Char('F'));
    const core::CalibrateformState &c = state().calibrateform;
    EXPECT_EQ(c.rsTemprbox, QStringLiteral("-190"));
    EXPECT_EQ(c.rsFlowbox, QStringLiteral("50"));
    EXPECT_EQ(c.rsControlbox, QStringLiteral("3"));
    // 50% of the 240 mbar wanted-flow reading gives 120 mBar.
    EXPECT_EQ(m.text(QStringLiteral("txtFlowE")), QStringLiteral("50%  = 120mBar"));

    state().display.fahrenheit = false;
    driver.adc[{snExttempsetvalue, rsTemprature}] = QStringLiteral("-190");
    rs232();
    EXPECT_EQ(m.text(QStringLiteral("txtTemp")), QStringLiteral("-190") + degree() + QLatin1Char('C'));
}

TEST_F(DecoderRemote, RemoteFlowInMode15)
{
    mode(15);
    driver.rs232 = {{rscFlow, 250}, {rscControl, 1}};
    rs232();
    EXPECT_EQ(m.text(QStringLiteral("txtFlowE")), QStringLiteral("250 mBar."));
    EXPECT_EQ(state().calibrateform.rsFlowbox, QStringLiteral("250"));
    EXPECT_EQ(state().calibrateform.rsControlbox, QStringLiteral("1"));
    // A set point that does not fit 32 bits times 4 ends the reply.
    driver.rs232[rscFlow] = 1e9;
    rs232();
    EXPECT_EQ(state().frmPump.decodererrorcount, 1);
    EXPECT_TRUE(state().frmPump.decodererrorlog.contains(QStringLiteral("err:6 ")));
}

} // namespace
