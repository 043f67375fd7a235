// Preset and sensor-calibration replies: the threshold calls of both preset blocks, the
// sensor types from the LN2 calibration counts and the sensor bars' ranges.

#include "decodertest.h"

#include "sharedstate.h"

namespace {

// These tests call pump() themselves. The helpers seed the driver's preset table by sensor row and
// field, and the decoder reads it when a preset reply arrives.
class DecoderPresets : public decodertest::DecoderTest {
protected:
    // Calibration counts: LN2 and warm per sensor row.
    void calibration(int row, int ln2, int warm)
    {
        driver.presets[{row, prEELN2}] = ln2;
        driver.presets[{row, prEEsensW}] = warm;
    }
    // The defaults give main 98/480, extra 150/470, vessel warning 100/500 and pressure 0 mbar at
    // 51. Each test uses these unless it passes other main and extra counts.
    void calibrated(int mainln2 = 98, int mainwarm = 480, int extraln2 = 150, int extrawarm = 470)
    {
        calibration(reVesselWarning, 100, 500);
        calibration(reextra, extraln2, extrawarm);
        calibration(reMain, mainln2, mainwarm);
        driver.presets[{rePressure, prEELN2}] = 51;
    }
};

// Row r has a cold value of 100 + r, so MAINsetpoint 103 and EXTRAsetpoint 102 are the seeded cold
// values of rows 3 and 2. The first block calls columns 0 and 1 for rows 0 to 3. Then, for rows 3
// and 2 in turn, it calls columns 2, 0, 3 and 4. The second block covers rows 4 to 7, and
// OmbarOffset 106 is row 6's cold value.
TEST_F(DecoderPresets, BothBlocksCallThePresetDisplayRowByRowBeforeTheVariablesChange)
{
    pump();
    for (int row = 0; row < 8; ++row) {
        driver.presets[{row, prcold}] = 100 + row;
        driver.presets[{row, prWarm}] = 200 + row;
    }
    driver.presets[{reMain, prEESAF}] = 7;
    driver.presets[{reextra, prEEHYS}] = 9;
    reply(prcPresetMem1, QStringLiteral("rm b0 10"), decodertest::dump({}));
    const QStringList first = driver.calls.mid(0, 8);
    EXPECT_EQ(first, (QStringList{"Preset 0 0", "Preset 0 1", "Preset 1 0", "Preset 1 1", "Preset 2 0", "Preset 2 1",
                                  "Preset 3 0", "Preset 3 1"}));
    EXPECT_EQ(driver.calls.mid(8), (QStringList{"Preset 3 2", "Preset 2 2", "Preset 3 0", "Preset 2 0", "Preset 3 3",
                                                "Preset 2 3", "Preset 3 4", "Preset 2 4"}));
    const core::FrmPumpState &f = state().frmPump;
    EXPECT_EQ(f.MAINsetpoint.toInt(), 103);
    EXPECT_EQ(f.EXTRAsetpoint.toInt(), 102);
    EXPECT_EQ(f.mainoffset.toInt(), 7);
    EXPECT_EQ(f.extrahyster.toInt(), 9);

    driver.clear();
    reply(prcPresetMem2, QStringLiteral("rm c0 10"), decodertest::dump({}));
    EXPECT_EQ(driver.calls, (QStringList{"Preset 4 0", "Preset 4 1", "Preset 5 0", "Preset 5 1", "Preset 6 0",
                                         "Preset 6 1", "Preset 7 0", "Preset 7 1"}));
    EXPECT_EQ(state().frmPump.OmbarOffset, 106);
}

// calibrated() runs again in each pass, so only one warm count is 0 at a time. With any one
// missing, the LN2 box stays empty, mainbarmax keeps 517 rather than 480 + 40, and nothing on the
// window changes.
TEST_F(DecoderPresets, CalibrationShowsOnlyOnceEveryWarmCountIsKnown)
{
    pump();
    for (int missing : {reVesselWarning, reextra, reMain}) {
        SCOPED_TRACE(missing);
        calibrated();
        driver.presets[{missing, prEEsensW}] = 0;
        reply(prcPresetEELN2, QStringLiteral("re 10 10"), decodertest::dump({}));
        EXPECT_EQ(state().calibrateform.mainoffsetLN2box, QString());
        EXPECT_EQ(state().display.mainbarmax, 517);
        EXPECT_FALSE(m.isDirty());
    }
}

// The cases mark the edges of each type. Above 176 the sensor is dual-level, 121 to 176 is a level
// sensor, and 63 to 120 is a 1 mA temperature sensor. 21 to 62 is a 5 mA temperature sensor with
// no default text, and 20 and below is a 1 mA temperature sensor. The type text is padded to 25
// characters.
TEST_F(DecoderPresets, SensorTypeFollowsTheLN2Count)
{
    pump();
    struct Case {
        int count;
        const char *type;
        const char *maindefault;
    };
    const Case cases[] = {
        {177, "type=DualLevelSensor 33mA", "default 250,650"},
        {176, "type=LevelSensor     33mA", "default 145,470"},
        {121, "type=LevelSensor     33mA", "default 145,470"},
        {120, "type=TempSensor       1mA", "default 98,480"},
        {63, "type=TempSensor       1mA", "default 98,480"},
        {62, "type=TempSensor       5mA", ""},
        {21, "type=TempSensor       5mA", ""},
        {20, "type=TempSensor       1mA", "default 98,480"},
        {-5, "type=TempSensor       1mA", "default 98,480"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        calibrated(c.count, 480, c.count, 470);
        reply(prcPresetEELN2, QStringLiteral("re 10 10"), decodertest::dump({}));
        EXPECT_EQ(m.text(QStringLiteral("MainSensTypelabel")), QLatin1String(c.type));
        EXPECT_EQ(m.text(QStringLiteral("MainSensTypelabel")).size(), 25);
        EXPECT_EQ(m.text(QStringLiteral("ExtraSensTypelabel")), QLatin1String(c.type));
        EXPECT_EQ(state().calibrateform.maindefaultlabel, QLatin1String(c.maindefault));
        EXPECT_EQ(state().calibrateform.mainoffsetLN2box, QString::number(c.count));
        EXPECT_EQ(state().facsetform.cal_196box, QString::number(c.count));
        EXPECT_EQ(state().facsetform.main_196text, QString::number(c.count));
    }
    // A level sensor on the dosing pump: the main sensor's default differs from the extra's.
    state().frmPump.PUMPINGMOODE = 22;
    calibrated(150, 480, 150, 470);
    reply(prcPresetEELN2, QStringLiteral("re 10 10"), decodertest::dump({}));
    EXPECT_EQ(state().calibrateform.maindefaultlabel, QStringLiteral("default 150,470"));
    EXPECT_EQ(state().calibrateform.extradefaultlabel, QStringLiteral("default 145,470"));
}

// The main range is 98 - 20 = 78 to 480 + 40 = 520. The extra sensor's maximum is 500 + 40 = 540,
// but its LN2 count of 590 would put the minimum at 570, above that maximum. So the minimum
// becomes 540 - 20 = 520.
TEST_F(DecoderPresets, BarRangesRunFrom20BelowLN2To40AboveWarm)
{
    pump();
    calibrated(98, 480, 590, 500);
    reply(prcPresetEELN2, QStringLiteral("re 10 10"), decodertest::dump({}));
    const core::DisplayState &d = state().display;
    EXPECT_EQ(d.mainbarmin, 78);
    EXPECT_EQ(d.mainbarmax, 520);
    // 570 would lie above the maximum: 20 below it instead.
    EXPECT_EQ(d.extrabarmax, 540);
    EXPECT_EQ(d.extrabarmin, 520);
    // All three main bars take the main sensor's range.
    for (const char *bar : {"BarMain", "BarPOTm", "BarPA8"}) {
        EXPECT_EQ(m.min(QLatin1String(bar)), 78) << bar;
        EXPECT_EQ(m.max(QLatin1String(bar)), 520) << bar;
    }
    EXPECT_EQ(m.min(QStringLiteral("BarExtra")), 520);
    EXPECT_EQ(m.max(QStringLiteral("BarExtra")), 540);
    const core::CalibrateformState &c = state().calibrateform;
    EXPECT_EQ(c.vesseloffsetLN2box, QStringLiteral("100"));
    EXPECT_EQ(c.pressureoffset0mbarbox, QStringLiteral("51"));
    EXPECT_EQ(c.extraoffsetLN2box, QStringLiteral("590"));
    EXPECT_EQ(c.vesseloffset30box, QStringLiteral("500"));
    EXPECT_EQ(c.mainoffset30box, QStringLiteral("480"));
    EXPECT_EQ(c.extraoffset30box, QStringLiteral("500"));
}

// An extra LN2 count of 40000 stops decoding at the extra row, with one error logged as "err:6".
// The main row's box and bar maximum are already set by then. The extra box stays empty, and the
// bar widgets keep their old ranges.
TEST_F(DecoderPresets, ACountBeyond16BitsEndsTheReplyAfterTheFieldsBeforeIt)
{
    pump();
    calibrated();
    driver.presets[{reextra, prEELN2}] = 40000;
    reply(prcPresetEELN2, QStringLiteral("re 10 10"), decodertest::dump({}));
    EXPECT_EQ(state().frmPump.decodererrorcount, 1);
    EXPECT_TRUE(state().frmPump.decodererrorlog.contains(QStringLiteral("err:6 ")));
    EXPECT_EQ(state().calibrateform.mainoffsetLN2box, QStringLiteral("98"));
    EXPECT_EQ(state().display.mainbarmax, 520);
    EXPECT_EQ(state().calibrateform.extraoffsetLN2box, QString());
    EXPECT_NE(m.max(QStringLiteral("BarMain")), 520) << "the bars come after the failing step";
}

} // namespace
