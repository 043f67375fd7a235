// The parameter chain: which replies take part and how an echo selects its entry, the entries
// for pump-wide settings, the calibration window's "rm 13b 4", the M24 timers, the firmware
// build and the dewar calibration's middle point.

#include "decodertest.h"
#include "modes.h"

#include "parameterchain.h"

#include "sharedstate.h"

using decodertest::dump;

namespace {

// Fixture with a fresh pump whose serial letter is C; other() sends a reply of kind prcOther with
// the given echo and data, and errors() reads the decoder's error count.
class DecoderChain : public decodertest::DecoderTest {
protected:
    DecoderChain()
    {
        pump();
        state().pump.serialletter = QStringLiteral("C");
    }
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
};

// chainreply takes a reply only when the echo is a read (rm or re) and the data is a dump of
// two-digit hex bytes with single spaces and no trailing space; switching commands, writes and the
// pump's notes never take part, even with hex-looking data such as 01 after "we a1 1".
TEST_F(DecoderChain, OnlyReadsWithAHexDumpTakePart)
{
    struct Case {
        const char *command;
        QString data;
        bool takes;
    };
    const Case cases[] = {
        {"rm 214 6", dump({1, 2, 3, 4, 5, 6}), true},
        {"re 1df 1", QStringLiteral("3A"), true},
        {"rm 214 6", QStringLiteral("01 02 zz 04 05 06"), false},
        {"rm 214 6", QStringLiteral("01 02 03 04 05 06 "), false},
        {"rm 214 6", QStringLiteral("01  02"), false},
        {"rm 214 6", QStringLiteral("Wrong command"), false},
        {"rm 214 6", QString(), false},
        {"pon", QStringLiteral("pon"), false},
        {"pof", QStringLiteral("pof"), false},
        {"pon", QStringLiteral("ok!"), false},
        {"wm 129 1", QStringLiteral("write"), false},
        {"we a1 1", QStringLiteral("01"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command + (" " + c.data.toStdString()));
        EXPECT_EQ(replydecoder::chainreply(QLatin1String(c.command), c.data), c.takes);
    }
    // A dump of 17 bytes has its line break after the sixteenth.
    const QString seventeen = dump({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_TRUE(seventeen.contains(QStringLiteral("\r\n")));
    // The CRLF inside the 17-byte dump still lets the reply take part.
    EXPECT_TRUE(replydecoder::chainreply(QStringLiteral("rm 700 11"), seventeen));

    // None of the others is an error: the pump's answers to switching it and its notes.
    for (const auto &[command, data] : {std::pair{"pon", "pon"}, std::pair{"pof", "ok!"}, std::pair{"rm 214 6", "Wrong command"},
                                        std::pair{"rm 214 6", "zz"}}) {
        other(QLatin1String(command), QLatin1String(data));
    }
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(state().frmPump.decodererrorlog, QString());
}

TEST_F(DecoderChain, AnEchoSelectsItsEntryWhollyAndExactly)
{
    state().frmPump.alarmreg2 = 0;
    // Each echo differs from "rm 214 6" only by a trailing or leading space, case, a zero-padded
    // count or a missing space, and none selects the entry, so alarmreg2 stays 0 and no alarm
    // detail is read.
    for (const char *echo : {"rm 214 6 ", "RM 214 6", "rm 214 06", " rm 214 6", "rm 2146"}) {
        SCOPED_TRACE(echo);
        other(QLatin1String(echo), dump({0, 0, 0, 0, 0, 0x10}));
        EXPECT_EQ(state().frmPump.alarmreg2, 0);
        EXPECT_FALSE(state().live.alarmdetailread);
    }
    // The exact echo selects the entry and the sixth byte, 0x10, lands in alarmreg2.
    other(QStringLiteral("rm 214 6"), dump({0, 0, 0, 0, 0, 0x10}));
    EXPECT_EQ(state().frmPump.alarmreg2, 0x10);

    // Fixed texts come before the tools: a free-access read of the special dewar's byte or of
    // the firmware build goes to the fixed entry.
    state().tools.ramromcommand = QStringLiteral("re 1df 1");
    // Even while the tools' free-access command equals it, chainentry returns the fixed "re 1df 1"
    // entry.
    EXPECT_EQ(replydecoder::chainentry(QStringLiteral("re 1df 1"))->command, QStringLiteral("re 1df 1"));
    other(QStringLiteral("re 1df 1"), dump({77}));
    EXPECT_EQ(state().live.pumpdewarcal, 77);
    state().tools.ramromcommand = QStringLiteral("rm 818 1");
    other(QStringLiteral("rm 818 1"), dump({12}));
    EXPECT_EQ(state().pump.firmwaresubversion, 12);

    // The tools' commands come after every fixed text; an empty one matches nothing.
    const auto &chain = replydecoder::parameterchain();
    // Tool entries have no fixed command; from the first of them on only such entries and an "rm
    // 64" entry follow, so a tool command cannot come before a fixed text.
    const auto firsttool = std::find_if(chain.begin(), chain.end(), [](const auto &e) { return !e.command; });
    EXPECT_TRUE(std::all_of(firsttool, chain.end(), [](const auto &e) { return !e.command || QLatin1String(e.command) == QLatin1String("rm 64"); }));
    state().tools.piddumpcommand.clear();
    // With the tool's command cleared, an empty echo finds no entry at all.
    EXPECT_EQ(replydecoder::chainentry(QString()), nullptr);
}

TEST_F(DecoderChain, MediumByFirmwareAndCode)
{
    state().refresh.roundrobinitem = 3;
    state().pump.firmwareversion = 862;
    // Code 7 at firmware 862 counts as argon: mediumtype 1, the argon box ticked, the -186
    // calibration button and an LAr warning.
    other(QStringLiteral("rm 129 1"), dump({7}));
    EXPECT_EQ(state().pump.mediumtype, 1);
    EXPECT_TRUE(state().facsetform.argonpumpcheck);
    EXPECT_EQ(state().calibrateform.calmain196button, QStringLiteral("calibrate -186"));
    EXPECT_EQ(m.text(panel::indexed("txtWarning", 1)), QStringLiteral("LAr level low"));
    // The entry's own write, then the box's: RAM and, 0.4 s later, EEPROM.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 129 1", "wm 129 1", "we a1 1"}));
    EXPECT_EQ(state().refresh.roundrobinitem, 100);

    // The pump holds 1 now: nothing more.
    driver.clear();
    other(QStringLiteral("rm 129 1"), dump({1}));
    EXPECT_EQ(driver.writes(), QStringList());

    // 4 is no argon: nitrogen, the box follows and writes it.
    other(QStringLiteral("rm 129 1"), dump({4}));
    EXPECT_EQ(state().pump.mediumtype, 0);
    EXPECT_FALSE(state().facsetform.argonpumpcheck);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 129 0", "we a1 0"}));
    // Label13 takes the nitrogen instruction text once the medium becomes 0.
    EXPECT_EQ(state().calibrateform.Label13, QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30"));

    // Below 8.60 always nitrogen, the box untouched; unknown firmware changes nothing.
    state().facsetform.argonpumpcheck = true;
    state().pump.firmwareversion = 859;
    other(QStringLiteral("rm 129 1"), dump({1}));
    EXPECT_EQ(state().pump.mediumtype, 0);
    EXPECT_TRUE(state().facsetform.argonpumpcheck);
    // Firmware 0 counts as unknown: mediumtype keeps even the 255 set here.
    state().pump.firmwareversion = 0;
    state().pump.mediumtype = 255;
    other(QStringLiteral("rm 129 1"), dump({1}));
    EXPECT_EQ(state().pump.mediumtype, 255);
}

// With pump commands and argon events blocked, the entry's own write of the normalised 1 still
// goes out, while the box's RAM and EEPROM writes do not, though the box is ticked.
TEST_F(DecoderChain, TheMediumIsWrittenBackEvenWhileCommandsAreBlocked)
{
    state().pump.firmwareversion = 863;
    state().link.blockpumpcommands = true;
    state().paths.argoneventsblocked = true;
    other(QStringLiteral("rm 129 1"), dump({0xff}));
    EXPECT_EQ(driver.writes(), QStringList{"wm 129 1"});
    EXPECT_EQ(state().pump.mediumtype, 1);
    EXPECT_TRUE(state().facsetform.argonpumpcheck);
}

// The cases tie the option bits to firmware, the main sensor label's visibility and the first
// byte; the autoflow offset takes the third byte, 5, only at firmware 863.
TEST_F(DecoderChain, OptionBitsAndTheCoolDownBoostBit)
{
    struct Case {
        qint16 firmware;
        bool labelvisible;
        int byte1;
        qint16 bits;
        qint16 offset;
    };
    const Case cases[] = {
        {800, true, 0x08, 512, 0},
        {800, false, 0x08, 0, 0},
        {863, false, 0x08, 0x208, 5},
        {863, false, 0x40, 0x40, 5},
        {863, true, 0x00, 512, 5},
        {863, true, 0x40, 0x40, 5},
        {700, true, 0x08, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        state().pump.firmwareversion = c.firmware;
        // firmwareabove762 is set alongside the version, so the 700 case, not above 762, keeps the
        // bits at 0 even with the label shown.
        state().pump.firmwareabove762 = c.firmware > 762;
        m.setVisible(QStringLiteral("MainSensTypelabel"), c.labelvisible);
        m.setVisible(QStringLiteral("ExtraSensTypelabel"), false);
        other(QStringLiteral("rm 214 6"), dump({c.byte1, 0, 5, 10, 2, 0}));
        EXPECT_EQ(state().live.pumpoptionbits, c.bits);
        EXPECT_EQ(state().live.autoflowoffset, c.offset);
    }
}

TEST_F(DecoderChain, SensorDelayAndDetailAlarms)
{
    core::SensordelayformState &d = state().sensordelayform;
    // Byte 1 goes to tijdkleinerdan192, byte 3 to the delay label and slider, byte 4 to the rate
    // slider and byte 5 to alarmreg2, which also marks the alarm detail as read.
    other(QStringLiteral("rm 214 6"), dump({8, 30, 0, 20, 3, 0x10}));
    EXPECT_EQ(state().frmPump.tijdkleinerdan192, 30);
    EXPECT_EQ(d.tijd192label, QStringLiteral("20"));
    EXPECT_EQ(d.tijd192slider.value, 20);
    EXPECT_EQ(d.tijd192slidervaluelabel, QStringLiteral("20"));
    EXPECT_EQ(d.DecRateSlider.value, 3);
    EXPECT_TRUE(d.Label3visible);
    EXPECT_EQ(state().frmPump.alarmreg2, 0x10);
    EXPECT_TRUE(state().live.alarmdetailread);
    // The sliders' change handling held item 3.
    EXPECT_EQ(counter(3), 5);

    // Item 3 held: the window is left alone, the rest goes on.
    other(QStringLiteral("rm 214 6"), dump({8, 31, 0, 40, 0, 0x02}));
    EXPECT_EQ(d.tijd192slider.value, 20);
    EXPECT_TRUE(d.Label3visible);
    EXPECT_EQ(state().frmPump.tijdkleinerdan192, 31);
    EXPECT_EQ(state().frmPump.alarmreg2, 0x02);

    // Free again: a delay of 0 leaves the display, a rate of 0 hides the rate's controls.
    state().refresh.refreshcounters[3] = 0;
    other(QStringLiteral("rm 214 6"), dump({8, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.tijd192label, QStringLiteral("20"));
    EXPECT_FALSE(d.Label3visible);
    EXPECT_FALSE(d.decrateLabelvisible);
    EXPECT_FALSE(d.DecRateSlidervisible);
}

// Out-of-range bytes still reach the labels as they are and count as no error: delays 1 and 101
// put the delay slider at 5, rates 6 and 255 put the rate slider at 1, while 100, 5, 2 and 1 reach
// the sliders unchanged.
TEST_F(DecoderChain, ADelayOrRateItsSliderCannotTakeStillReachesTheAlarms)
{
    core::SensordelayformState &d = state().sensordelayform;
    struct Case {
        int delay, rate;
        const char *delaylabel, *ratelabel;
        qint32 delayslider, rateslider;
    };
    const Case cases[] = {
        {1, 6, "1", "6", 5, 1},
        {101, 255, "101", "255", 5, 1},
        {100, 5, "100", "5", 100, 5},
        {2, 1, "2", "1", 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delay);
        // Item 3 and the alarm-read flag are reset each case, so each reply updates the window and
        // must set the flag again.
        state().refresh.refreshcounters[3] = 0;
        state().live.alarmdetailread = false;
        other(QStringLiteral("rm 214 6"), dump({8, 0, 0, c.delay, c.rate, 0x10}));
        EXPECT_EQ(errors(), 0);
        EXPECT_EQ(d.tijd192label, QLatin1String(c.delaylabel));
        EXPECT_EQ(d.decrateLabel, QLatin1String(c.ratelabel));
        EXPECT_EQ(d.tijd192slider.value, c.delayslider);
        EXPECT_EQ(d.DecRateSlider.value, c.rateslider);
        EXPECT_TRUE(d.Label3visible);
        EXPECT_EQ(state().frmPump.alarmreg2, 0x10);
        EXPECT_TRUE(state().live.alarmdetailread);
    }
}

TEST_F(DecoderChain, SmallSettings)
{
    // Heater and valve come from the two bytes of "rm 92 2", and the two mode offsets from "rm 21a
    // 2".
    other(QStringLiteral("rm 92 2"), dump({128, 1}));
    EXPECT_EQ(state().facsetform.heatlabel, QStringLiteral("Heater 128"));
    EXPECT_EQ(state().facsetform.valvelabel, QStringLiteral("Valve 1"));
    other(QStringLiteral("rm 21a 2"), dump({5, 3}));
    EXPECT_EQ(state().facsetform.mode6offset, 5);
    EXPECT_EQ(state().facsetform.mode22offset, 3);
    other(QStringLiteral("rm 251 1"), dump({42}));
    EXPECT_EQ(m.text(QStringLiteral("longpumplabel")), QStringLiteral("42"));
    // The calls are captured before "rm 93 1" to show that this reply makes no driver call.
    const QStringList before = driver.calls;
    other(QStringLiteral("rm 93 1"), dump({9}));
    EXPECT_EQ(driver.calls, before);

    // The pressure-sensor height arrives also as 0, which the start-up fetch takes as read.
    other(QStringLiteral("rm a2 1"), dump({0}));
    EXPECT_EQ(state().live.pressensheightcal, 0);
    EXPECT_TRUE(state().frmPump.pressensheightcalread);

    // The special dewar's height waits for item 14.
    state().refresh.refreshcounters[14] = 5;
    // While item 14 is held the height stays 0; once released the same reply sets it to 60.
    other(QStringLiteral("re 1df 1"), dump({60}));
    EXPECT_EQ(state().live.pumpdewarcal, 0);
    state().refresh.refreshcounters[14] = 0;
    other(QStringLiteral("re 1df 1"), dump({60}));
    EXPECT_EQ(state().live.pumpdewarcal, 60);
}

TEST_F(DecoderChain, FeedingHeightFormula)
{
    struct Case {
        qint16 firmware;
        int b1, b2, b3;
        qint16 value, factor;
    };
    // At firmware 863 the first and third bytes become value and factor directly (30 and 12, or 0
    // and 0); a 201 in either place gives 23 and 15, and so does firmware 859 whatever the bytes.
    for (const Case &c : {Case{863, 201, 9, 3, 23, 15}, Case{863, 3, 9, 201, 23, 15}, Case{863, 0, 9, 0, 0, 0},
                          Case{863, 30, 0, 12, 30, 12}, Case{859, 30, 0, 12, 23, 15}}) {
        SCOPED_TRACE(c.b1);
        state().pump.firmwareversion = c.firmware;
        other(QStringLiteral("rm 293 3"), dump({c.b1, c.b2, c.b3}));
        EXPECT_EQ(state().live.ram293value, c.value);
        EXPECT_EQ(state().live.lengthfactor, c.factor);
    }
}

TEST_F(DecoderChain, ANewModeSixSensorLaysTheWindowOutAgain)
{
    // Working mode 6 on the main sensor, then the pump's choice goes to the extra sensor: the
    // window is laid out again for mode 6 on it, as the pump's own mode (no other mode is shown
    // on the way).
    pump();
    state().pump.serialletter = QStringLiteral("C");
    state().pump.pumpinfostring = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042\r\n");
    state().frmPump.PUMPINGMOODE = 255;
    state().frmPump.mode6sensor = 0;
    QString six = QStringLiteral("6");
    // PumpModeTxt with "6" lays the window out for mode 6 on the main sensor, the starting point
    // for the change below.
    ASSERT_TRUE(panel::PumpModeTxt(m, six).ok());
    ASSERT_TRUE(m.visible(QStringLiteral("BarMain")));
    // A choice of 0, the sensor already in use, leaves the main bar shown.
    other(QStringLiteral("rm 21d 1"), dump({0}));
    EXPECT_TRUE(m.visible(QStringLiteral("BarMain")));
    // Clearing the dirty set here lets the final check see only what the second reply touched.
    m.takeDirty();
    other(QStringLiteral("rm 21d 1"), dump({1}));
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 6);
    EXPECT_EQ(state().frmPump.mode6sensor, 1);
    EXPECT_TRUE(m.visible(QStringLiteral("BarExtra")));
    EXPECT_FALSE(m.visible(QStringLiteral("BarMain")));
    EXPECT_FALSE(m.takeDirty().contains(QStringLiteral("PumpMode")));
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderChain, StandbyLongPumpTimeAndFlowPreset)
{
    core::CalibrateformState &c = state().calibrateform;
    struct Case {
        QString data;
        bool option;
        qint16 minutes;
        const char *box;
        qint32 slider;
    };
    // The first byte sets the option, the second the minutes (0 shows " off"), and bytes 2 and 3
    // the flow preset: 01 2c gives 300, 00 00 leaves it at 300 and ff 00 gives 256.
    const Case cases[] = {
        {QStringLiteral("01 0a 01 2c"), true, 10, "10", 300},
        {QStringLiteral("00 00 00 00"), false, 0, " off", 300},
        {QStringLiteral("00 05 ff 00"), false, 5, "5", 256},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.data.toStdString());
        state().refresh.refreshcounters[1] = 0;
        c.readflowbutton = QStringLiteral("busy");
        other(QStringLiteral("rm 13b 4"), k.data);
        EXPECT_EQ(c.OptionActive0, k.option);
        EXPECT_EQ(state().frmPump.pumpttolongval, k.minutes);
        EXPECT_EQ(m.text(QStringLiteral("longpumpbox")), QLatin1String(k.box));
        EXPECT_EQ(c.flowpresetslider.value, k.slider);
        EXPECT_EQ(c.readflowbutton, QStringLiteral("read"));
    }
    // The changes held item 1: the next reply changes nothing.
    EXPECT_EQ(counter(1), 5);
    // Item 1 held: the 11 minutes in this reply are ignored and 5 remains.
    other(QStringLiteral("rm 13b 4"), QStringLiteral("01 0b 00 50"));
    EXPECT_EQ(state().frmPump.pumpttolongval, 5);

    // The L31 keeps its flow preset elsewhere.
    state().refresh.refreshcounters[1] = 0;
    state().frmPump.ISL31 = true;
    c.readflowbutton = QStringLiteral("busy");
    // On an L31 the option and minutes are still taken, but the slider keeps 256 and the read
    // button stays busy.
    other(QStringLiteral("rm 13b 4"), QStringLiteral("01 0c 00 50"));
    EXPECT_TRUE(c.OptionActive0);
    EXPECT_EQ(m.text(QStringLiteral("longpumpbox")), QStringLiteral("12"));
    EXPECT_EQ(c.flowpresetslider.value, 256);
    EXPECT_EQ(c.readflowbutton, QStringLiteral("busy"));
}

TEST_F(DecoderChain, M24Timers)
{
    other(QStringLiteral("rm 310 8"), dump({0xd0, 2, 125, 0, 0x10, 0x0e, 0x23, 0}));
    EXPECT_FALSE(m.isDirty()) << "not an M24";

    state().frmPump.ISM24 = true;
    m.setText(QStringLiteral("TxtPumpOnTime"), QStringLiteral("0 - 01:02:47"));
    // Bytes 0 and 1, 0x70 0x17, read low byte first are 6000 minutes, which the box shows as "00 -
    // 00"; bytes 2 and 3, 125 minutes, show as 02:05 in a box 550 twips wide at 2340.
    other(QStringLiteral("rm 310 8"), dump({0x70, 0x17, 125, 0, 0x10, 0x0e, 0x23, 0}));
    EXPECT_EQ(m.text(QStringLiteral("repeattimebox")), QStringLiteral("00 - 00"));   // 6000 minutes: 100 h
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("02:05"));
    EXPECT_EQ(m.width(QStringLiteral("txtTimPre")), 550);
    EXPECT_EQ(m.left(QStringLiteral("txtTimPre")), 2340);
    // While not pumping, the current timer counts the time since the last filling.
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("00 - 35:47"));
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("Time since last filling(h,m,s)"));
    // The boxes' change held item 7: the next replies leave all four fields alone.
    EXPECT_EQ(counter(7), 5);
    // Pumping is set, but item 7 is still held, so the new first bytes leave the repeat box alone.
    state().live.pumpingflag = 1;
    other(QStringLiteral("rm 310 8"), dump({0x78, 0, 125, 0, 0x10, 0x0e, 0x23, 0}));
    EXPECT_EQ(m.text(QStringLiteral("repeattimebox")), QStringLiteral("00 - 00"));

    // Free again and pumping: the remaining time; unchanged boxes hold nothing.
    state().refresh.refreshcounters[7] = 0;
    other(QStringLiteral("rm 310 8"), dump({0x70, 0x17, 125, 0, 0x10, 0x0e, 0x23, 0}));
    // Pumping and free, the current timer shows the remaining time and its label says so.
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("01 - 00:00"));
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("Time pumping remaining"));
    EXPECT_EQ(counter(7), 0);
}

TEST_F(DecoderChain, FirmwareBuild)
{
    // Builds up to 200 are taken as they are; 201 and 255 give 0.
    for (const auto &[b, build] : {std::pair{12, 12}, std::pair{200, 200}, std::pair{201, 0}, std::pair{255, 0}}) {
        other(QStringLiteral("rm 818 1"), dump({b}));
        EXPECT_EQ(state().pump.firmwaresubversion, build) << b;
    }
}

TEST_F(DecoderChain, DewarMidpointAndPressureCalibration)
{
    state().live.pressensheightcal = 50;
    m.setText(QStringLiteral("dewarlabel"), QStringLiteral("35 liter dewar"));
    state().pump.firmwareversion = 859;
    // At firmware 859 the calibration takes the stored height 50, not the reply's fourth byte 77;
    // bytes 0 to 2 fill the dewar and nozzle midpoint boxes and byte 5, 1, ticks the block box.
    other(QStringLiteral("rm 303 6"), dump({120, 118, 105, 77, 0, 1}));
    core::CalibrateformState &c = state().calibrateform;
    EXPECT_EQ(c.pressensHcalibration, 50);
    EXPECT_EQ(c.pressenscalbox, QStringLiteral("50"));
    EXPECT_EQ(c.pressensLabel2, QStringLiteral("35 liter dewar  =50"));
    EXPECT_TRUE(state().frmPump.pressensHcalibrationread);
    EXPECT_EQ(state().facsetform.dewarmidboxR, QStringLiteral("120"));
    EXPECT_EQ(state().facsetform.Nozzmidbox, QStringLiteral("105"));
    EXPECT_EQ(state().endtestform.dewarmidboxS, QStringLiteral("118"));
    EXPECT_TRUE(state().facsetform.blockhoogverzetCheck);
    EXPECT_FALSE(state().facsetform.BlockHoogverzetClick);
    // The box ticked by the reply writes nothing, and the boxes' hold is released at the end.
    EXPECT_EQ(driver.writes(), QStringList());
    EXPECT_EQ(counter(13), 0);

    state().pump.firmwareversion = 860;
    // From 8.60 the fourth byte, here 0, becomes the calibration, while the label keeps its
    // earlier "=50" and a byte 5 of 0 clears the block box.
    other(QStringLiteral("rm 303 6"), dump({120, 118, 105, 0, 0, 0}));
    EXPECT_EQ(c.pressensHcalibration, 0);
    EXPECT_EQ(c.pressensLabel2, QStringLiteral("35 liter dewar  =50"));
    EXPECT_FALSE(state().facsetform.blockhoogverzetCheck);

    // Item 13 held: nothing, and it stays held.
    state().refresh.refreshcounters[13] = 4;
    other(QStringLiteral("rm 303 6"), dump({1, 2, 3, 99, 0, 1}));
    EXPECT_EQ(c.pressensHcalibration, 0);
    EXPECT_EQ(state().facsetform.dewarmidboxR, QStringLiteral("120"));
    EXPECT_EQ(counter(13), 4);
}

} // namespace
