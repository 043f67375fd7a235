// Status, port, alarm, heater and timer displays over tables of register values.
#include "paneltest.h"
#include "statusdisplay.h"

#include "driverenums.h"

#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

// Name of the first nearly-empty warning box, which the status tests below read.
const QString warning0 = QStringLiteral("txtWarning(0)");

class StatusDisplay : public PanelTest {};

TEST_F(StatusDisplay, StatusRegisterTable)
{
    // grey is the unlit colour; the status table checks the low-level sensor shape against these
    // three colours.
    const quint32 grey = 0xC0C0C0, green = core::rgb(0, 255, 0), red = core::rgb(255, 0, 0);
    // text is the decimal register value that PStatTxt parses. With 0x10 set, 0x02 means pumping
    // (18 and 82), while 0x20 without 0x10 means sleep (32 and 96). 0x04 together with 0x10 closes
    // the valve (20), and 0x40 raises the nearly-empty warning. The low-level sensor is grey
    // whenever the pump is asleep, red in the one awake row with 0x40, and green otherwise.
    struct Case {
        const char *text;
        const char *status;
        const char *led;
        int pumping, sleeping, valve;
        bool warning;
        quint32 lowlevel;
    } cases[] = {
        {"32", "Pump status: Sleep", "Status: Sleep", 0, 1, 1, false, grey},
        {"18", "Pump status: Standby", "Status:Pumping", 1, 0, 1, false, green},
        {"48", "Pump status: Standby", "Status: Standby", 0, 0, 1, false, green},   // 0x20 ignored with 0x10
        {"16", "Pump status: Standby", "Status: Standby", 0, 0, 1, false, green},
        {"0", "Pump status: Standby", "Status: Standby", 0, 0, 1, false, green},
        {"2", "Pump status: Standby", "Status: Standby", 0, 0, 1, false, green},    // 0x02 needs 0x10
        {"20", "Pump status: Standby", "Status: Standby", 0, 0, 0, false, green},   // valve closed
        {"96", "Pump status: Sleep", "Status: Sleep", 0, 1, 1, true, grey},         // nearly empty, asleep
        {"82", "Pump status: Standby", "Status:Pumping", 1, 0, 1, true, red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // These starting values are out of range on purpose, so each row proves that PStatTxt
        // wrote both flags and the alarm code itself rather than inheriting them from the row
        // before.
        state().live.pumpingflag = 7;
        state().live.sleepingflag = 7;
        state().frmPump.alarmm = 5;
        QString text = QLatin1String(c.text);
        ASSERT_TRUE(PStatTxt(m, text).ok());
        EXPECT_EQ(m.text(QStringLiteral("PumpStatus")), QLatin1String(c.status));
        EXPECT_EQ(m.text(QStringLiteral("lblStatusLED")), QLatin1String(c.led));
        EXPECT_EQ(state().live.pumpingflag, c.pumping);
        EXPECT_EQ(state().live.sleepingflag, c.sleeping);
        EXPECT_EQ(state().live.pumpstatusregister, text.toInt());
        EXPECT_EQ(state().live.valvestate, c.valve);
        // In every row exactly one of the open-valve and blocked-valve pictures is visible.
        EXPECT_EQ(m.visible(QStringLiteral("openklep")), c.valve == 1);
        EXPECT_EQ(m.visible(QStringLiteral("kleppijl")), c.valve == 1);
        EXPECT_EQ(m.visible(QStringLiteral("blokklep")), c.valve == 0);
        EXPECT_EQ(m.visible(warning0), c.warning);
        EXPECT_EQ(m.at(QStringLiteral("lowlevelsensorshape")).fillcolour, c.lowlevel);
        // No alarm bit: no alarm code; nearly empty alone: code 1.
        EXPECT_EQ(state().frmPump.alarmm, c.warning ? 1 : 0);
    }
}

TEST_F(StatusDisplay, NearlyEmptyWarningGoesBelowAnAlarm)
{
    // txtAlarm is set to the height AlarmTxt gives it during an alarm, so the warning has to move
    // below it.
    m.setHeight(QStringLiteral("txtAlarm"), 1200);
    state().frmPump.alarmm = 4;
    QString text = QStringLiteral("192");   // 0xC0: alarm and nearly empty
    ASSERT_TRUE(PStatTxt(m, text).ok());
    // 1200 of alarm plus the 180 the warning has on its own, which is the top it returns to once
    // the alarm bit is gone.
    EXPECT_EQ(m.top(warning0), 1380);
    EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), 150);
    EXPECT_EQ(state().frmPump.alarmm, 4);   // left as the alarm display set it
    EXPECT_EQ(m.text(warning0), QStringLiteral("!!!!! WARNING !!!!!\r\nDewar nearly empty."));

    text = QStringLiteral("64");            // 0x40 alone
    ASSERT_TRUE(PStatTxt(m, text).ok());
    EXPECT_EQ(m.top(warning0), 180);
    EXPECT_EQ(state().frmPump.alarmm, 1);

    text = QStringLiteral("0");
    ASSERT_TRUE(PStatTxt(m, text).ok());
    EXPECT_FALSE(m.visible(warning0));
    // Hiding the warning keeps its top at 180.
    EXPECT_EQ(m.top(warning0), 180);
}

// Each 0x40 report counts levelresetcount up. The first 16 reports leave ln2levelok alone; the
// 17th clears the count and shrinks ln2levelok to 180 high. Its bottom stays at 4000 + 2735 =
// 6735, hence the top of 6555.
TEST_F(StatusDisplay, SeventeenNearlyEmptyReportsPutTheFillingBack)
{
    m.setTop(QStringLiteral("ln2levelok"), 4000);
    m.setHeight(QStringLiteral("ln2levelok"), 2735);
    for (int i = 1; i <= 16; ++i) {
        QString text = QStringLiteral("64");
        ASSERT_TRUE(PStatTxt(m, text).ok());
    }
    EXPECT_EQ(state().live.levelresetcount, 16);
    EXPECT_EQ(m.top(QStringLiteral("ln2levelok")), 4000);
    QString text = QStringLiteral("64");
    ASSERT_TRUE(PStatTxt(m, text).ok());
    EXPECT_EQ(state().live.levelresetcount, 0);
    EXPECT_EQ(m.top(QStringLiteral("ln2levelok")), 6555);
    EXPECT_EQ(m.height(QStringLiteral("ln2levelok")), 180);
}

TEST_F(StatusDisplay, StatusTextIsRewrittenOrIgnored)
{
    // PStatTxt takes the text by reference and writes back its cleaned integer form.
    QString text = QStringLiteral(" 32.0 ");
    ASSERT_TRUE(PStatTxt(m, text).ok());
    EXPECT_EQ(text, QStringLiteral("32"));

    m.takeDirty();
    // Text that does not parse changes nothing: the model stays clean, and the sleep flag set by
    // 32 stays 1.
    text = QStringLiteral("abc");
    ASSERT_TRUE(PStatTxt(m, text).ok());
    EXPECT_EQ(text, QStringLiteral("abc"));
    EXPECT_FALSE(m.isDirty());
    EXPECT_EQ(state().live.sleepingflag, 1);

    // 70000 is out of range for PStatTxt and comes back as an Overflow error.
    text = QStringLiteral("70000");
    const core::Status s = PStatTxt(m, text);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().number, core::Error::Overflow);
}

TEST_F(StatusDisplay, PortCLeds)
{
    const quint32 grey = 0xC0C0C0, red = 0xFF, green = 0xFF00, yellow = 0xFFFF;
    // PortC lights an LED for each cleared bit of the value. A cleared 0x01 turns Led1 yellow,
    // 0x02 and 0x04 turn Led2 green or red, 0x08 and 0x10 turn Led3 green or red, and 0x20 turns
    // Led4 red. 0x40 changes nothing, and a cleared 0x80 switches the heat label to OFF. With
    // every bit clear, as at 0, each pair whose bits are both clear shows yellow.
    struct Case {
        int value;
        quint32 led1, led2, led3, led4;
        const char *heat;
    } cases[] = {
        {255, grey, grey, grey, grey, "heat ON"},
        {0, yellow, yellow, yellow, red, "heat OFF"},
        {255 - 0x01, yellow, grey, grey, grey, "heat ON"},
        {255 - 0x02, grey, green, grey, grey, "heat ON"},
        {255 - 0x04, grey, red, grey, grey, "heat ON"},
        {255 - 0x08, grey, grey, green, grey, "heat ON"},
        {255 - 0x10, grey, grey, red, grey, "heat ON"},
        {255 - 0x20, grey, grey, grey, red, "heat ON"},
        {255 - 0x40, grey, grey, grey, grey, "heat ON"},
        {255 - 0x80, grey, grey, grey, grey, "heat OFF"},
    };
    // A recognisable form colour, expected as the label background whenever the heat is OFF; when
    // the heat is ON the background is 0xFF00.
    state().display.formbackcolour = 0x123456;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(PortC(m, QString::number(c.value)).ok());
        EXPECT_EQ(m.at(QStringLiteral("Led1")).fillcolour, c.led1);
        EXPECT_EQ(m.at(QStringLiteral("Led2")).fillcolour, c.led2);
        EXPECT_EQ(m.at(QStringLiteral("Led3")).fillcolour, c.led3);
        EXPECT_EQ(m.at(QStringLiteral("Led4")).fillcolour, c.led4);
        EXPECT_EQ(state().service.TMBonLabel, QLatin1String(c.heat));
        EXPECT_EQ(state().service.TMBonLabelback, c.heat == QLatin1String("heat ON") ? 0xFF00u : 0x123456u);
    }
    // A non-numeric port value is accepted without touching the model.
    m.takeDirty();
    ASSERT_TRUE(PortC(m, QStringLiteral("x")).ok());
    EXPECT_FALSE(m.isDirty());
}

// One row of the alarm table: the registers and flags fed to AlarmTxt, the lines expected after
// the header, and the expected alarmm.
struct AlarmCase {
    const char *name;
    qint16 alarmregister;
    qint16 injectorflags;
    qint16 firmware;
    bool episode;            // an earlier report of this alarm, and the detail read since
    qint16 alarmreg2;
    QStringList lines;       // after the header
    qint16 code;             // 99: unchanged
};

class AlarmDisplay : public PanelTest, public ::testing::WithParamInterface<AlarmCase> {};

const QString header = QStringLiteral("!!!!!!!!!!!!!!!! ALARM !!!!!!!!!!!!!!!!");

TEST_P(AlarmDisplay, LinesAndCode)
{
    const AlarmCase &c = GetParam();
    state().live.alarmregister = c.alarmregister;
    state().live.injectorflags = c.injectorflags;
    state().pump.firmwareversion = c.firmware;
    state().live.alarmwaspresent = c.episode;
    state().live.alarmdetailread = c.episode;
    state().frmPump.alarmreg2 = c.alarmreg2;
    // 90 must appear in the too-long line, and the 99 placed in alarmm is what an unchanged row
    // expects.
    state().frmPump.pumpttolongval = 90;
    state().frmPump.alarmm = 99;
    // A non-empty preset, because at firmware 800 the too-long line needs one, as
    // TooLongBefore800NeedsATimerPreset shows.
    driver.timers[trTimerPreset] = QStringLiteral("0 - 01:00:00");
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    QString expected = header + QStringLiteral("\r\n");
    for (const QString &l : c.lines)
        expected += l + QStringLiteral("\r\n");
    EXPECT_EQ(m.text(QStringLiteral("txtAlarm")), expected);
    EXPECT_EQ(state().frmPump.alarmm, c.code);
    EXPECT_TRUE(m.visible(QStringLiteral("txtAlarm")));
    // During an alarm txtAlarm is 1200 high on a red (0xFF) background inside a 100-high frame,
    // and alarmwaspresent is set whatever it was before.
    EXPECT_EQ(m.height(QStringLiteral("txtAlarm")), 1200);
    EXPECT_EQ(m.at(QStringLiteral("txtAlarm")).backcolour, 0xFFu);
    EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), 100);
    EXPECT_TRUE(state().live.alarmwaspresent);
    EXPECT_EQ(state().live.alarmdetailread, c.episode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlarmDisplay,
    ::testing::Values(
        AlarmCase{"MainThenExtra", 0x18, 0, 863, false, 0,
                  {"'Main sensor is broken or shortened'", "'Extra sensor is broken or shortened'"}, 5},
        AlarmCase{"Sensors", 0x06, 0, 863, false, 0,
                  {"'Dewar sensor is broken or shortened'", "'TMB sensor is broken or shortened'"}, 4},
        AlarmCase{"Empty", 0x01, 0, 863, false, 0, {"'Dewar is empty '"}, 2},
        AlarmCase{"TooWarm", 0x40, 0, 863, false, 0, {"'Containertemp > -140 , too warm'"}, 10},
        AlarmCase{"Exhaust800", 0x20, 0, 800, false, 0,
                  {"'Exaust is blocked (frozen) or pressure measuring tube is frozen'"}, 9},
        AlarmCase{"Exhaust863First", 0x20, 0, 863, false, 0, {}, 99},
        AlarmCase{"Exhaust863Tube", 0x20, 0, 863, true, 2, {"'Pressure measuring tube is frozen'"}, 7},
        AlarmCase{"Exhaust863TubeBit1", 0x20, 0, 863, true, 1, {"'Pressure measuring tube is frozen'"}, 7},
        AlarmCase{"Exhaust863Injector", 0x20, 0, 863, true, 0x10, {"'Injector is blocked (frozen?)'"}, 8},
        AlarmCase{"Exhaust863Exhaust", 0x20, 0, 863, true, 0, {"'Exaust is blocked (frozen?)'"}, 9},
        AlarmCase{"TooLong800", 0x80, 0, 800, false, 0, {"'pumping was too long (>90min)'"}, 12},
        AlarmCase{"TooLong863First", 0x80, 0, 863, false, 0, {}, 99},
        AlarmCase{"NoPressure863", 0x80, 0, 863, true, 4, {"'NO pressure building, leak ?" "?'"}, 11},
        AlarmCase{"TooLong863", 0x80, 0, 863, true, 0, {"'pumping was too long (>90min)'"}, 12},
        AlarmCase{"Fog", 0, 1, 863, false, 0, {"'High fog level under injector'"}, 20},
        AlarmCase{"PoorIR", 0, 2, 863, false, 0, {"'Poor IR detection at injector, not dark enough'"}, 21},
        AlarmCase{"SensorAndFog", 0x10, 3, 863, false, 0,
                  {"'Main sensor is broken or shortened'", "'High fog level under injector'",
                   "'Poor IR detection at injector, not dark enough'"},
                  21}),
    [](const ::testing::TestParamInfo<AlarmCase> &i) { return i.param.name; });

class AlarmEpisode : public PanelTest {};

// The first report at 863 shows only the header. The detail line appears only once alarmdetailread
// is set, and a cleared register restores the heights 100 and 57 and clears both episode flags.
TEST_F(AlarmEpisode, DetailLineFromTheSecondReportOn)
{
    state().pump.firmwareversion = 863;
    state().live.alarmregister = 0x20;
    state().frmPump.alarmreg2 = 0x10;
    state().frmPump.alarmm = 0;
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    EXPECT_EQ(m.text(QStringLiteral("txtAlarm")), header + QStringLiteral("\r\n"));
    EXPECT_EQ(state().frmPump.alarmm, 0);
    // The decoder reads the detail register after the first report.
    state().live.alarmdetailread = true;
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).contains(QLatin1String("'Injector is blocked (frozen?)'")));
    EXPECT_EQ(state().frmPump.alarmm, 8);

    // The episode ends: everything back to its design state.
    state().live.alarmregister = 0;
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    EXPECT_FALSE(m.visible(QStringLiteral("txtAlarm")));
    EXPECT_EQ(m.text(QStringLiteral("txtAlarm")), QString());
    EXPECT_EQ(m.height(QStringLiteral("txtAlarm")), 100);
    EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), 57);
    EXPECT_FALSE(state().live.alarmwaspresent);
    EXPECT_FALSE(state().live.alarmdetailread);
}

TEST_F(AlarmEpisode, TooLongBefore800NeedsATimerPreset)
{
    state().pump.firmwareversion = 800;
    state().live.alarmregister = 0x80;
    state().frmPump.alarmm = 3;
    // With an empty preset the 800 too-long line is left out, and alarmm keeps 3.
    driver.timers[trTimerPreset] = QStringLiteral("");
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    EXPECT_EQ(m.text(QStringLiteral("txtAlarm")), header + QStringLiteral("\r\n"));
    EXPECT_EQ(state().frmPump.alarmm, 3);

    // When the driver's PumpTimer fails, AlarmTxt returns a failed status.
    driver.failing[QStringLiteral("PumpTimer")] = core::Error{5, QStringLiteral("x")};
    EXPECT_FALSE(AlarmTxt(m, 0).ok());
}

TEST_F(AlarmEpisode, OverrideShowsTheOverfillWithTheCallersValue)
{
    state().live.alarmregister = 0x10;   // not used while the override is on
    state().frmPump.OverRuleAlarm = 1;
    // With OverRuleAlarm set, the second argument takes the register's place. Here 32 (0x20) gives
    // the tube-or-overfill line with no header, code 7 and the 57-high frame.
    ASSERT_TRUE(AlarmTxt(m, 32).ok());
    EXPECT_EQ(m.text(QStringLiteral("txtAlarm")),
              QStringLiteral("'Pressure measuring tube is frozen         or dewar is overfilled '\r\n"));
    EXPECT_EQ(state().frmPump.alarmm, 7);
    EXPECT_TRUE(m.visible(QStringLiteral("txtAlarm")));
    EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), 57);

    ASSERT_TRUE(AlarmTxt(m, 0x40).ok());
    EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).endsWith(QLatin1String("'Containertemp > -140 , too warm'\r\n")));
    EXPECT_EQ(state().frmPump.alarmm, 10);
}

TEST_F(AlarmEpisode, EmptyDewarStepsTheNearlyEmptyCount)
{
    state().live.alarmregister = 0x01;
    // The empty-dewar bit also counts levelresetcount up, here from 0 to 1.
    ASSERT_TRUE(AlarmTxt(m, 0).ok());
    EXPECT_EQ(state().live.levelresetcount, 1);
}

TEST_F(StatusDisplay, Heater)
{
    // The bar shows the raw value plus 5, and the text shows value / 255 * 100 to one decimal: 128
    // gives 50.196, shown as 50.2%. A numeric string counts the same as the number.
    struct Case {
        QVariant value;
        double bar;
        const char *text;
    } cases[] = {
        {0, 5, "0%"}, {128, 133, "50.2%"}, {255, 260, "100%"}, {QStringLiteral("64"), 69, "25.1%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        Heater(m, c.value);
        EXPECT_EQ(m.value(QStringLiteral("barHeater")), c.bar);
        EXPECT_EQ(m.text(QStringLiteral("txtHeater")), QLatin1String(c.text));
        EXPECT_FLOAT_EQ(state().live.heaterpercent, QString::fromLatin1(c.text).chopped(1).toFloat());
    }
    // Values outside 0 to 255 and non-numeric text leave the last display, from the 64 row, in
    // place.
    for (const QVariant &ignored : {QVariant(256), QVariant(-1), QVariant(QStringLiteral("x"))}) {
        Heater(m, ignored);
        EXPECT_EQ(m.value(QStringLiteral("barHeater")), 69);
        EXPECT_EQ(m.text(QStringLiteral("txtHeater")), QStringLiteral("25.1%"));
    }
}

TEST_F(StatusDisplay, TimerTexts)
{
    // The pump-on time is shown unchanged, seconds included.
    PumpOnTime(m, QStringLiteral("3 - 04:05:06"));
    EXPECT_EQ(m.text(QStringLiteral("TxtPumpOnTime")), QStringLiteral("3 - 04:05:06"));

    // TimCur and TimPre drop the seconds, and text that does not parse leaves the last value
    // showing.
    TimCur(m, QStringLiteral("0 - 00:00:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("0 - 00:00"));
    TimCur(m, QStringLiteral("ab"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("0 - 00:00"));

    TimPre(m, QStringLiteral("1 - 02:30:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("1 - 02:30"));
    TimPre(m, QStringLiteral("0 - 00:00:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 00:00"));
    // An empty preset also shows 0 - 00:00.
    TimPre(m, QString());
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 00:00"));

    // The user edits the preset: item 7 held.
    state().refresh.refreshcounters[7] = 5;
    // A non-zero refresh counter 7 blocks TimPre, so the field keeps 0 - 00:00.
    TimPre(m, QStringLiteral("2 - 00:00:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 00:00"));
    state().refresh.refreshcounters[7] = 0;

    // With ISM23 set, a zero preset reads " off", while other presets show as usual.
    state().frmPump.ISM23 = true;
    TimPre(m, QStringLiteral("0 - 00:00:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral(" off"));
    TimPre(m, QStringLiteral("0 - 00:10:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 00:10"));
    state().frmPump.ISM23 = false;

    // The M24 shows its own timers (minutes and seconds), not these.
    state().frmPump.ISM24 = true;
    // With ISM24 set, neither TimPre nor TimCur changes its field.
    TimPre(m, QStringLiteral("5 - 00:00:00"));
    TimCur(m, QStringLiteral("5 - 00:00:00"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 00:10"));
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("0 - 00:00"));
}

} // namespace
