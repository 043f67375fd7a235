// The PID regulation state of the per-tick poll: flow wanted with its history and pressure, the
// PID counter and terms, total and additions, injector boost with the heat regulation, PID
// state, zero flow and dosing block; in working mode 22 the bulk block, the flush minutes and
// the auto-height countdown. Values kept with two decimals do not depend on the PC's number
// format.

#include "decodertest.h"
#include "scopedlocale.h"

#include "sharedstate.h"

using decodertest::dump;

namespace {

// Each test starts from a pump set up by pump(), with an English number format held for the
// fixture's life, so expected texts use a dot for decimals and a comma between thousands, as in
// "-32,768.00". other() feeds a reply on the prcOther channel.
class DecoderRegulation : public decodertest::DecoderTest {
protected:
    DecoderRegulation() { pump(); }
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
    core::PIDformState &pid() { return state().PIDform; }
};

// The expectations read as a little-endian signed 16-bit whole part plus a last byte counted in
// 256ths. {0x10, 0x00, 0x80} gives 16 + 128/256 = 16.5, and 0x8000 gives -32768. {0x10, 0x00,
// 0x02} gives 16.0078, which the value and text keep as 16.01.
TEST_F(DecoderRegulation, FlowWantedFractionLast)
{
    struct Case {
        std::initializer_list<int> bytes;
        float value;
        const char *text;
    };
    for (const Case &c : {Case{{0x10, 0x00, 0x80}, 16.5f, "16.50"}, Case{{0x00, 0x80, 0x00}, -32768, "-32,768.00"},
                          Case{{0xff, 0xff, 0x00}, -1, "-1.00"}, Case{{0x10, 0x00, 0x02}, 16.01f, "16.01"}}) {
        SCOPED_TRACE(c.text);
        other(QStringLiteral("rm 0e2 3"), dump(c.bytes));
        EXPECT_EQ(pid().FLPIDgewTOTAAL, c.value);
        EXPECT_EQ(pid().PIDFlltotlabel, QLatin1String(c.text));
        EXPECT_EQ(state().facsetform.flwanttotallabel, QLatin1String(c.text));
        EXPECT_EQ(state().facsetform.pidflwantlabel, QLatin1String(c.text));
    }
    // The three captions before, the first being the design caption.
    EXPECT_EQ(pid().vorigpidflgw, QStringLiteral("-1.00"));
    // The history moves back one place per reply. After the four cases the current text is
    // "16.01", the one before is "-1.00", then "-32,768.00", then the first case's "16.50".
    EXPECT_EQ(pid().vorvorpidflgw, QStringLiteral("-32,768.00"));
    EXPECT_EQ(pid().vorvor2pidflgw, QStringLiteral("16.50"));
    EXPECT_EQ(errors(), 0);
}

// With PIDverhoog 2.5 and InjBoostErbij 1.25 the boosts add up to 3.75. Mode 22 adds them to the
// wanted flow of 10, giving 13.75, while mode 8 leaves 10. The injector boxes show the 3.75 sum in
// both modes.
TEST_F(DecoderRegulation, TheTotalAddsTheBoostsInModeTwentyTwo)
{
    pid().PIDverhoog = 2.5f;
    pid().InjBoostErbij = 1.25f;
    struct Case {
        qint16 mode;
        float total;
        const char *text;
    };
    for (const Case &c : {Case{22, 13.75f, "13.75"}, Case{8, 10, "10.00"}}) {
        SCOPED_TRACE(c.mode);
        state().frmPump.PUMPINGMOODE = c.mode;
        other(QStringLiteral("rm 0e2 3"), dump({10, 0, 0}));
        EXPECT_EQ(pid().TOTAALflowgewenst, c.total);
        EXPECT_EQ(pid().PIDFlgewlabel, QLatin1String(c.text));
        EXPECT_EQ(pid().InjFlwantbox, QStringLiteral("3.75"));
        EXPECT_EQ(pid().InjectorInvloedLabel, QStringLiteral("3.75"));
    }
    // With the fixture's calibration, 10 counts read as 5.43 mBar.
    EXPECT_EQ(pid().pidflmbarlabel, QStringLiteral("= 5.43 mBar"));

    // The pressure of a scaled flow: 10 counts x 50 / 5 = 100 counts, 54.29 mbar.
    state().live.pressensheightcal = 5;
    state().calibrateform.pressensHcalibration = 50;
    other(QStringLiteral("rm 0e2 3"), dump({10, 0, 0}));
    EXPECT_EQ(pid().pidflmbarlabel, QStringLiteral("= 54.29 mBar"));
    // The second flow-wanted label copies the pressure text.
    EXPECT_EQ(pid().pidflwant2label, pid().pidflmbarlabel);
}

// The PID counter comes from the first byte in every firmware. boostcounts stays 0 at firmware 859
// and reads 20 at 860, so that field is taken only from 860 up.
TEST_F(DecoderRegulation, CounterAndBoostCountsByFirmware)
{
    for (const auto &[firmware, boost] : {std::pair{qint16(859), 0}, std::pair{qint16(860), 20}}) {
        state().pump.firmwareversion = firmware;
        other(QStringLiteral("rm 104 4"), dump({7, 1, 2, 20}));
        EXPECT_EQ(pid().PIDteller, 7);
        EXPECT_EQ(state().live.boostcounts.toInt(), boost) << firmware;
    }
}

// Each pair is a little-endian signed 16-bit term: ff 7f is 32767, 00 80 is -32768 and 01 00 is 1.
// The seventh byte, c7, is 199 and goes to the bulk-read marker.
TEST_F(DecoderRegulation, TermsAndTheBulkMarker)
{
    other(QStringLiteral("rm 220 7"), QStringLiteral("ff 7f 00 80 01 00 c7"));
    EXPECT_EQ(pid().PI_P_term, 32767);
    EXPECT_EQ(pid().PI_I_term, -32768);
    EXPECT_EQ(pid().PI_D_term, 1);
    EXPECT_EQ(pid().PID_Plabel, QStringLiteral("32767"));
    EXPECT_EQ(pid().PID_Ilabel, QStringLiteral("-32768"));
    EXPECT_EQ(pid().PID_Dlabel, QStringLiteral("1"));
    EXPECT_EQ(state().facsetform.PIDIlabel, QStringLiteral("-32768"));
    EXPECT_EQ(state().facsetform.IfacNU, -32768);
    EXPECT_EQ(state().live.bulkreadmarker, 199);
}

// The first two bytes give the total as a whole number, "16" from 0x0010 and "-1" from 0xffff. The
// flow addition is one value shown twice, to three and to two decimals, so -0.998 becomes "-1.00".
// The stop-volume box shows twice the last byte: 200 gives 400.
TEST_F(DecoderRegulation, TotalAndFlowAddition)
{
    other(QStringLiteral("rm 22a 6"), dump({0x10, 0x00, 0x80, 0x01, 0x00, 200}));
    EXPECT_EQ(pid().PIDtotallabel, QStringLiteral("16"));
    EXPECT_EQ(pid().PIDflerbijlabel, QStringLiteral("1.500"));
    EXPECT_EQ(pid().PIDflerbij, QStringLiteral("1.50"));
    EXPECT_EQ(state().facsetform.volumenastopbox, QStringLiteral("400"));
    other(QStringLiteral("rm 22a 6"), dump({0xff, 0xff, 0x00, 0xff, 0x80, 0}));
    EXPECT_EQ(pid().PIDtotallabel, QStringLiteral("-1"));
    EXPECT_EQ(pid().PIDflerbijlabel, QStringLiteral("-0.998"));   // 255 + 128 / 65536 - 256
    EXPECT_EQ(pid().PIDflerbij, QStringLiteral("-1.00"));
}

// InjBoostErbij reads bytes 0 and 1 as a little-endian count of 256ths: 0x0180 / 256 = 1.5.
// PIDverhoog reads bytes 3 and 4 the same way: 0xff00 is signed -256, and -256 / 256 = -1. A last
// byte of 5 gives heat regulation 0 ("rough"), and a last byte of 0 gives 101 ("fine").
TEST_F(DecoderRegulation, InjectorBoostAndHeatRegulation)
{
    const QString label1 = QStringLiteral("regulationlabel1"), label2 = QStringLiteral("regulationlabel2");
    state().live.pumpingflag = 1;
    state().pump.firmwareversion = 860;
    other(QStringLiteral("rm 280 7"), dump({0x80, 0x01, 0x00, 0x00, 0xff, 0xff, 5}));
    EXPECT_EQ(pid().InjBoostErbij, 1.5f);
    EXPECT_EQ(pid().PIDverhoog, -1.0f);
    EXPECT_EQ(pid().InjBoostErbijlabel, QStringLiteral("1.50"));
    EXPECT_EQ(pid().PIDverhooglabel, QStringLiteral("-1.00"));
    EXPECT_EQ(state().live.heatregulation, 0);
    EXPECT_EQ(pid().Groflabel, QStringLiteral("HeatRough"));
    EXPECT_EQ(pid().Groflabelcolour, core::rgb(224, 224, 224));
    EXPECT_TRUE(m.visible(label1));
    EXPECT_EQ(m.text(label2), QStringLiteral(" rough"));
    EXPECT_EQ(m.at(label2).backcolour, core::rgb(224, 224, 224));

    other(QStringLiteral("rm 280 7"), dump({0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state().live.heatregulation, 101);
    EXPECT_EQ(pid().Groflabel, QStringLiteral("HeatFine"));
    EXPECT_EQ(m.text(label2), QStringLiteral(" fine"));
    EXPECT_EQ(m.at(label2).backcolour, core::rgb(0, 255, 0));

    // In standby, or below 8.60: the labels go, the regulation keeps its value.
    for (const auto &[pumping, firmware] : {std::pair{0, 863}, std::pair{1, 859}}) {
        state().live.pumpingflag = qint16(pumping);
        state().pump.firmwareversion = qint16(firmware);
        other(QStringLiteral("rm 280 7"), dump({0x80, 0x01, 0x00, 0x00, 0xff, 0xff, 5}));
        EXPECT_FALSE(m.visible(label1));
        EXPECT_FALSE(m.visible(label2));
        // The reply's last byte is 5, which gave "rough" above. Here it leaves the earlier 101 and
        // "HeatFine" untouched.
        EXPECT_EQ(state().live.heatregulation, 101);
        EXPECT_EQ(pid().Groflabel, QStringLiteral("HeatFine"));
    }
}

// The PID state through "rm 296 2" and through byte 5 of the bulk block.
TEST_F(DecoderRegulation, PIDStateLabels)
{
    // Both replies carry the PID state: the first byte of "rm 296 2" and index 4 of the bulk
    // block. State 0 shows as idle and green. For state 1 the shown number follows the offmin
    // label's text. States 2 and 9 both read "PID busy".
    const quint32 green = core::rgb(0, 255, 0), red = state().display.colourlightred;
    struct Case {
        int state;
        const char *offmin;
        const char *main, *pid;
        quint32 colour;
    };
    const Case cases[] = {
        {0, "3", "Idle", "PID ready", green},
        {1, "3", "notready  2", "Adjusting ZeroFlow 2", red},
        {1, ">200", "notready  5", "Adjusting ZeroFlow 5", red},
        {1, "7", "notready -2", "Adjusting ZeroFlow-2", red},
        {2, "3", "PID busy", "PID busy", red},
        {9, "3", "PID busy", "PID busy", red},
    };
    for (const char *command : {"rm 296 2", "rm 700 b"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command << " " << c.state << " " << c.offmin);
            state().facsetform.offminlabel = QLatin1String(c.offmin);
            if (QLatin1String(command) == QLatin1String("rm 296 2"))
                other(QLatin1String(command), dump({c.state, 20}));
            else
                other(QLatin1String(command), dump({0, 24, 0, 1, c.state, 20, 0, 0, 0, 0, 0}));
            EXPECT_EQ(pid().PIDnotready, c.state);
            EXPECT_EQ(m.text(QStringLiteral("notreadylabel")), QLatin1String(c.main));
            EXPECT_EQ(m.at(QStringLiteral("notreadylabel")).backcolour, c.colour);
            EXPECT_EQ(pid().PIDnotreadylabel, QLatin1String(c.pid));
            EXPECT_EQ(pid().PIDnotreadylabelcolour, c.colour);
        }
    }
}

// Clearing the counters and setting the box to "--" makes each loop's first reply a change, so it
// fills the box and holds item 11. While the hold lasts, the 30 does not reach the box, but the
// PID state in the same reply is still decoded.
TEST_F(DecoderRegulation, ThePrimeVolumeWaitsForItemEleven)
{
    for (const char *command : {"rm 296 2", "rm 700 b"}) {
        SCOPED_TRACE(command);
        const bool bulk = QLatin1String(command) == QLatin1String("rm 700 b");
        const auto send = [&](int volume) {
            other(QLatin1String(command), bulk ? dump({0, 24, 0, 1, 0, volume, 0, 0, 0, 0, 0}) : dump({0, volume}));
        };
        state().refresh.refreshcounters = {};
        pid().primevolbox = QStringLiteral("--");
        send(20);
        EXPECT_EQ(pid().primevolbox, QStringLiteral("20"));
        EXPECT_EQ(counter(11), 5) << "the box's change held its item";
        send(30);
        EXPECT_EQ(pid().primevolbox, QStringLiteral("20"));
        EXPECT_EQ(pid().PIDnotready, 0) << "the rest goes on";
        state().refresh.refreshcounters[11] = 0;
        send(20);
        EXPECT_EQ(counter(11), 0) << "the same text holds nothing";
    }
}

// The first two bytes are unsigned little-endian 256ths: 0x1080 gives 16.5, and 0xffff gives
// 255.996, kept as 256.00. The third byte is shown as the block count. Any nonzero count among
// these cases reads "Dosing blocked" in light red.
TEST_F(DecoderRegulation, ZeroFlowAndDosingBlock)
{
    struct Case {
        std::initializer_list<int> bytes;
        float zero;
        const char *text, *block, *blocked;
        quint32 colour;
    };
    const quint32 green = core::rgb(0, 255, 0), red = state().display.colourlightred;
    for (const Case &c : {Case{{0x80, 0x10, 0}, 16.5f, "16.50", "0", "Dosing allowed", green},
                          Case{{0x02, 0x18, 3}, 24.01f, "24.01", "3", "Dosing blocked", red},
                          Case{{0xff, 0xff, 1}, 256.0f, "256.00", "1", "Dosing blocked", red}}) {
        SCOPED_TRACE(c.text);
        other(QStringLiteral("rm 2ac 3"), dump(c.bytes));
        EXPECT_EQ(pid().ZeroFlow, c.zero);
        EXPECT_EQ(pid().PIDflwanSaveLbox, QLatin1String(c.text));
        EXPECT_EQ(pid().zerolabel, QLatin1String(c.text));
        EXPECT_EQ(pid().BlockDosinglabel, QLatin1String(c.block));
        EXPECT_EQ(pid().dosingblockedlabel, QLatin1String(c.blocked));
        EXPECT_EQ(pid().dosingblockedlabelcolour, c.colour);
    }
}

// The float values stay the same under a Dutch number format, while the texts take its decimal
// comma. The bulk block comes last, so its 0x1840 / 256 = 24.25 replaces the 16.5 zero flow of "rm
// 2ac 3".
TEST_F(DecoderRegulation, TwoDecimalValuesDoNotDependOnTheNumberFormat)
{
    const decodertest::ScopedLocale dutch{QLocale(QLocale::Dutch, QLocale::Netherlands)};
    state().live.pumpingflag = 1;
    state().frmPump.PUMPINGMOODE = 22;
    other(QStringLiteral("rm 2ac 3"), dump({0x80, 0x10, 0}));
    other(QStringLiteral("rm 0e2 3"), dump({0x10, 0x00, 0x80}));
    other(QStringLiteral("rm 280 7"), dump({0x80, 0x01, 0x00, 0x40, 0x02, 0x00, 0}));
    other(QStringLiteral("rm 700 b"), dump({0x40, 0x18, 0, 1, 0, 20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pid().InjBoostErbij, 1.5f);
    EXPECT_EQ(pid().PIDverhoog, 2.25f);
    EXPECT_EQ(pid().FLPIDgewTOTAAL, 16.5f);
    EXPECT_EQ(pid().ZeroFlow, 24.25f);
    EXPECT_EQ(pid().zerolabel, QStringLiteral("24,25"));
    EXPECT_EQ(state().facsetform.zeroflowlabel, QStringLiteral("24,25"));
    EXPECT_EQ(pid().PIDFlltotlabel, QStringLiteral("16,50"));
    EXPECT_EQ(errors(), 0);
}

// Bulk block layout by index: 0 and 1 are the zero flow (0x1880 / 256 = 24.5), 2 the dosing block
// count, 3 the auto-dose mode and 4 the PID state. Then come 5 the prime volume, 6 the flush
// minutes, 7 the auto-height countdown, 8 the injector flags and 10 the pump-phase counter. None
// of these fields writes to the pump.
TEST_F(DecoderRegulation, BulkBlock)
{
    other(QStringLiteral("rm 700 b"), dump({0x80, 0x18, 2, 1, 0, 20, 9, 0, 0, 0, 42}));
    EXPECT_EQ(pid().ZeroFlow, 24.5f);
    EXPECT_EQ(state().facsetform.zeroflowlabel, QStringLiteral("24.50"));
    EXPECT_EQ(pid().dosingblockedlabel, QStringLiteral("Dosing blocked"));
    EXPECT_EQ(pid().BlockDosinglabel, QStringLiteral("2"));
    EXPECT_EQ(pid().AutoDoseMode, 1);
    EXPECT_EQ(m.text(QStringLiteral("notreadylabel")), QStringLiteral("Idle"));
    EXPECT_EQ(pid().primevolbox, QStringLiteral("20"));
    EXPECT_EQ(state().frmPump.FlushMinutes, 9);
    EXPECT_EQ(state().facsetform.flushminutbox, QStringLiteral("9"));
    EXPECT_EQ(state().live.autoheightcountdown, 0);
    EXPECT_EQ(state().scheduler.pumpphasecounter(), 42);
    EXPECT_TRUE(state().scheduler.pumpphasecounterfresh());
    EXPECT_EQ(state().scheduler.mid29mslabel, QStringLiteral("42"));
    EXPECT_EQ(driver.writes(), QStringList());

    // "rm 32d 3" carries the flush minutes in byte 0 and the countdown in byte 2, the same fields
    // as indexes 6 and 7 of the bulk block.
    other(QStringLiteral("rm 32d 3"), dump({12, 0, 3}));
    EXPECT_EQ(state().frmPump.FlushMinutes, 12);
    EXPECT_EQ(state().facsetform.flushminutbox, QStringLiteral("12"));
    EXPECT_EQ(state().live.autoheightcountdown, 3);
}

// A byte below 250 is taken as it is, with no write. 250 writes 0 and stores 0. From 251 to 255
// the pump is written, and the variable set, to one less: 251 gives "wm 32f fa" and 250. At 254,
// "rm c0 10" is also read first. Both commands give the same result.
TEST_F(DecoderRegulation, TheAutoHeightCountdown)
{
    struct Case {
        int byte;
        QStringList commands;
        qint16 after;
    };
    const Case cases[] = {
        {0, {}, 0},
        {249, {}, 249},
        {250, {"wm 32f 0"}, 0},
        {251, {"wm 32f fa"}, 250},
        {252, {"wm 32f fb"}, 251},
        {253, {"wm 32f fc"}, 252},
        {254, {"rm c0 10", "wm 32f fd"}, 253},
        {255, {"wm 32f fe"}, 254},
    };
    for (const char *command : {"rm 700 b", "rm 32d 3"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command << " " << c.byte);
            driver.clear();
            if (QLatin1String(command) == QLatin1String("rm 700 b"))
                other(QLatin1String(command), dump({0, 24, 0, 1, 0, 20, 0, c.byte, 0, 0, 0}));
            else
                other(QLatin1String(command), dump({0, 0, c.byte}));
            // Each case's write list is compared after driver.clear(), so only the commands from
            // this reply count.
            EXPECT_EQ(driver.writes(), c.commands);
            EXPECT_EQ(state().live.autoheightcountdown, c.after);
        }
    }

    // Commands blocked: nothing goes out, the variable still takes the step.
    state().link.blockpumpcommands = true;
    driver.clear();
    other(QStringLiteral("rm 32d 3"), dump({0, 0, 254}));
    EXPECT_EQ(driver.writes(), QStringList());
    EXPECT_EQ(state().live.autoheightcountdown, 253);
}

// Flags 0x08 and 0x10 raise nothing. Bit 0x01 sets alarm 20 with the fog text, and bit 0x02 sets
// alarm 21 with the IR text. With 0x03 both texts appear and the alarm number is 21. The window is
// reset before each case, so each text comes from its own reply.
TEST_F(DecoderRegulation, InjectorFlagsRaiseTheirAlarmsOnTheMainWindow)
{
    struct Case {
        int flags;
        bool shown;
        const char *text;
        qint16 alarm;
    };
    for (const Case &c : {Case{0x08, false, "", 0}, Case{0x10, false, "", 0},
                          Case{0x01, true, "'High fog level under injector'", 20},
                          Case{0x02, true, "'Poor IR detection at injector, not dark enough'", 21},
                          Case{0x03, true, "'Poor IR detection at injector, not dark enough'", 21}}) {
        SCOPED_TRACE(c.flags);
        m.setVisible(QStringLiteral("txtAlarm"), false);
        m.setText(QStringLiteral("txtAlarm"), QString());
        state().frmPump.alarmm = 0;
        other(QStringLiteral("rm 700 b"), dump({0, 24, 0, 1, 0, 20, 0, 0, c.flags, 0, 0}));
        EXPECT_EQ(state().live.injectorflags, c.flags);
        EXPECT_EQ(m.visible(QStringLiteral("txtAlarm")), c.shown);
        EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).contains(QLatin1String(c.text)));
        EXPECT_EQ(state().frmPump.alarmm, c.alarm);
    }
    // Only the 0x03 case ran last, so the fog text found here shows that case added both messages.
    EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).contains(QStringLiteral("'High fog level under injector'")));
}

} // namespace
