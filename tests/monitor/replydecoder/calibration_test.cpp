// The calibration window's entries: the L31's flow preset and scale, the power-up setting, the
// cool-down boost and the autoflow switch, with the handlings their controls set off.

#include "decodertest.h"

#include "sharedstate.h"

using decodertest::dump;

namespace {

class DecoderCalibration : public decodertest::DecoderTest {
protected:
    DecoderCalibration() { pump(); }
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
    core::CalibrateformState &cal() { return state().calibrateform; }
};

TEST_F(DecoderCalibration, OnAnotherPumpTheL31BytesLeaveTheFlowPresetAlone)
{
    // The PID poll reads "rm 7a 3" every tick: on an R62 the preset of "rm 13b 4" stays and
    // item 1 stays free, whatever RAM 0x7a holds.
    for (int round = 0; round < 3; ++round) {
        other(QStringLiteral("rm 13b 4"), QStringLiteral("00 0a 01 2c"));
        state().refresh.refreshcounters = {};
        cal().readflowbutton = QStringLiteral("busy");
        other(QStringLiteral("rm 7a 3"), dump({150, 40 + round, 1}));
        EXPECT_EQ(cal().flowpresetslider.value, 300);
        EXPECT_EQ(cal().readflowbutton, QStringLiteral("busy"));
        EXPECT_FALSE(cal().logaritmcheck);
        EXPECT_EQ(counter(1), 0);
        EXPECT_EQ(state().live.ram7bvalue, 40 + round);
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderCalibration, TheL31FlowPresetAndScale)
{
    state().frmPump.ISL31 = true;
    cal().readflowbutton = QStringLiteral("busy");
    other(QStringLiteral("rm 7a 3"), dump({150, 41, 1}));
    EXPECT_EQ(cal().flowpresetslider.value, 150);
    EXPECT_EQ(cal().flowslidervaluelabel, QStringLiteral("159"));   // 270 / 255 x 150
    EXPECT_EQ(cal().readflowbutton, QStringLiteral("read"));
    EXPECT_TRUE(cal().logaritmcheck);
    EXPECT_EQ(cal().logaritmcheckcaption, QStringLiteral("logarithmic"));
    EXPECT_EQ(state().live.ram7bvalue, 41);
    EXPECT_EQ(counter(1), 5) << "the slider and the scale box hold item 1";

    // Held: only the pressure byte.
    other(QStringLiteral("rm 7a 3"), dump({90, 42, 0}));
    EXPECT_EQ(cal().flowpresetslider.value, 150);
    EXPECT_TRUE(cal().logaritmcheck);
    EXPECT_EQ(state().live.ram7bvalue, 42);

    // Free: any scale byte but 1 is linear; the same values again hold nothing.
    for (int scale : {2, 0}) {
        state().refresh.refreshcounters = {};
        other(QStringLiteral("rm 7a 3"), dump({90, 42, scale}));
        EXPECT_FALSE(cal().logaritmcheck);
        EXPECT_EQ(cal().logaritmcheckcaption, QStringLiteral("linear"));
        EXPECT_EQ(cal().flowpresetslider.value, 90);
    }
    EXPECT_EQ(counter(1), 0);
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(DecoderCalibration, PowerUpSetting)
{
    struct Case {
        int byte;
        bool held, on, off;
    };
    for (const Case &c : {Case{1, false, true, false}, Case{2, false, false, true}, Case{0, false, false, true},
                          Case{1, true, false, true}}) {
        SCOPED_TRACE(c.byte);
        state().refresh.refreshcounters[3] = c.held ? 5 : 0;
        other(QStringLiteral("rm 9f 1"), dump({c.byte}));
        EXPECT_EQ(cal().CheckM20on, c.on);
        EXPECT_EQ(cal().CheckM20off, c.off);
    }
}

TEST_F(DecoderCalibration, CoolDownBoostInMbar)
{
    struct Case {
        int byte;
        qint32 mbar;
    };
    for (const Case &c : {Case{100, 54}, Case{255, 138}, Case{55, 30}, Case{55, 30}, Case{0, 0}}) {
        SCOPED_TRACE(c.byte);
        state().refresh.refreshcounters = {};
        cal().readcooldownbutton = QStringLiteral("busy");
        cal().cooldownlabel = QStringLiteral("busy");
        const qint32 before = cal().cooldownslider.value;
        other(QStringLiteral("rm 274 1"), dump({c.byte}));
        EXPECT_EQ(cal().cooldownlabel, QString::number(c.mbar));
        EXPECT_EQ(cal().cooldownslider.value, c.mbar);
        EXPECT_EQ(cal().readcooldownbutton, QStringLiteral("read"));
        // The slider's handling shows the new value and holds item 6, only on a change.
        EXPECT_EQ(counter(6), before != c.mbar ? 5 : 0);
        EXPECT_EQ(cal().newpresserbijllabel, QString::number(c.mbar));
    }
    EXPECT_EQ(errors(), 0);

    // Held: nothing.
    state().refresh.refreshcounters[6] = 3;
    other(QStringLiteral("rm 274 1"), dump({100}));
    EXPECT_EQ(cal().cooldownslider.value, 0);
    EXPECT_EQ(cal().cooldownlabel, QStringLiteral("0"));
}

TEST_F(DecoderCalibration, TheAutoflowBoxOnlyReadsItselfBack)
{
    struct Case {
        qint16 firmware;
        int byte;
        bool before, after;
        QStringList commands;
    };
    const Case cases[] = {
        {863, 1, false, true, {"rm 318 1"}},
        {863, 1, true, true, {}},
        {863, 0, true, false, {"rm 318 1"}},
        {863, 2, false, false, {}},
        {859, 1, true, false, {"rm 318 1"}},
        {859, 1, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.byte << " " << c.before);
        state().pump.firmwareversion = c.firmware;
        cal().autoflowcheck = c.before;
        driver.clear();
        other(QStringLiteral("rm 318 1"), dump({c.byte}));
        EXPECT_EQ(cal().autoflowcheck, c.after);
        EXPECT_EQ(driver.writes(), c.commands);
        EXPECT_FALSE(cal().blockautoflowcheck);
    }

    // The user's change writes RAM, then EEPROM 0.4 s later, and reads back; below 8.60 only
    // the read.
    state().pump.firmwareversion = 860;
    driver.clear();
    cal().setautoflowcheck(true);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 318 1", "we 128 1", "rm 318 1"}));
    state().pump.firmwareversion = 859;
    driver.clear();
    cal().setautoflowcheck(false);
    EXPECT_EQ(driver.writes(), QStringList{"rm 318 1"});
}

} // namespace
