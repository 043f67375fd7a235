// What writing a window's editable control sets off: its change handling runs once when the
// value changes, never for the same value or under its guard, and a guard the decoder raises
// comes back down also when the reply fails. The LN2 or LAr texts and the mode-overrule list.

#include "decodertest.h"

#include "decoding.h"

#include "sharedstate.h"

namespace {

class DecoderHandlings : public decodertest::DecoderTest {
protected:
    DecoderHandlings() { pump(); }
};

TEST_F(DecoderHandlings, AHandlingRunsOnceWhenTheValueChanges)
{
    core::SharedState &s = state();
    // The driver's preset is set before any write, so a handling that reads it gets a known value
    // of 100.
    driver.presets[{reMain, prEELN2}] = 100;
    // Each case names its control for the trace, holds the write to make, and gives the refresh
    // counter item that the write's handling should set.
    struct Case {
        const char *control;
        std::function<void()> write;
        int item;
    };
    const QList<Case> cases = {
        {"flowpresetslider", [&] { ASSERT_TRUE(s.calibrateform.setflowpresetslider(77).ok()); }, 1},
        {"temppresetslider", [&] { ASSERT_TRUE(s.calibrateform.settemppresetslider(30).ok()); }, 2},
        {"OptionActive0", [&] { s.calibrateform.setOptionActive0(true); }, 1},
        {"tijd192slider", [&] { ASSERT_TRUE(s.sensordelayform.settijd192slider(30).ok()); }, 3},
        {"DecRateSlider", [&] { ASSERT_TRUE(s.sensordelayform.setDecRateSlider(4).ok()); }, 3},
        {"dewarmidboxR", [&] { s.facsetform.setdewarmidboxR(QStringLiteral("12")); }, 13},
        {"dewarmidboxS", [&] { s.facsetform.setdewarmidboxS(QStringLiteral("12")); }, 13},
        {"Nozzmidbox", [&] { s.facsetform.setNozzmidbox(QStringLiteral("12")); }, 13},
    };
    // Each control is written twice with the same value. The first write is a change and must set
    // the item's counter to 5. The second write is no change, so no handling may touch the
    // counter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // The counters are zeroed before each write, so a count can only come from that one write
        // and not from an earlier case.
        s.refresh.refreshcounters = {};
        // An ASSERT inside a lambda returns only from the lambda, so a refused write still lets
        // the loop go on and report through the EXPECTs below.
        c.write();
        EXPECT_EQ(counter(c.item), 5);
        s.refresh.refreshcounters = {};
        c.write();
        EXPECT_EQ(counter(c.item), 0) << "the same value again";
    }
    // These labels show the last values written. Flow 77 reads as "(4d)", which is 0x4d.
    // Temperature 30 reads as "1e", which is 0x1e. Rate 4 reads as "4".
    EXPECT_EQ(s.calibrateform.flowslidervaluelabel, QStringLiteral("40mBar"));
    EXPECT_EQ(s.calibrateform.flowpresetsliderlabel, QStringLiteral("(4d)"));
    EXPECT_FALSE(s.calibrateform.OptionActivePrepress);
    EXPECT_EQ(s.calibrateform.temppresetsliderlabel, QStringLiteral("1e"));
    EXPECT_EQ(s.calibrateform.readtempbutton, QStringLiteral("read"));
    EXPECT_EQ(s.sensordelayform.decrate192slidervaluelabel, QStringLiteral("4"));

    // Clearing the " 0 mBar" option holds nothing.
    s.refresh.refreshcounters = {};
    // Going from true to false is a change, yet the counter stays at 0.
    s.calibrateform.setOptionActive0(false);
    EXPECT_EQ(counter(1), 0);

    // The L31's slider shows its own scale.
    s.frmPump.ISL31 = true;
    // With ISL31 raised, the top flow value 255 shows as 270 in both labels instead of the
    // hexadecimal form above.
    ASSERT_TRUE(s.calibrateform.setflowpresetslider(255).ok());
    EXPECT_EQ(s.calibrateform.flowslidervaluelabel, QStringLiteral("270"));
    EXPECT_EQ(s.calibrateform.flowpresetlabel, QStringLiteral("270"));
}

TEST_F(DecoderHandlings, ASliderRefusesAValueOutsideItsRange)
{
    core::SharedState &s = state();
    // Too low, too high and negative values are each refused with error 380.
    for (qint32 v : {1, 101, -5}) {
        const core::Status r = s.sensordelayform.settijd192slider(v);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().number, 380);
    }
    // The refused values leave the slider at 5, where it stood before, and run no handling.
    EXPECT_EQ(s.sensordelayform.tijd192slider.value, 5);
    EXPECT_EQ(counter(3), 0);
    EXPECT_FALSE(s.calibrateform.setflowpresetslider(512).ok());
}

// A write made under the guard stores the box's value but sends nothing to the pump. The next
// write that changes the value sends its commands in a fixed order.
TEST_F(DecoderHandlings, TheGuardsKeepTheirBoxesQuiet)
{
    core::FacsetformState &f = state().facsetform;
    {
        // The ScopedGuard raises the flag only until the end of this block.
        const core::ScopedGuard quiet(f.BlockHoogverzetClick);
        f.setblockhoogverzetCheck(true);
    }
    EXPECT_TRUE(f.blockhoogverzetCheck);
    EXPECT_EQ(driver.writes(), QStringList());
    // Going from true back to false is a change, and with the guard down it sends the three
    // commands in this order.
    f.setblockhoogverzetCheck(false);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 308 0", "we 118 0", "rm 303 6"}));

    // The argon box still stores the medium, moves the round robin and switches the texts.
    driver.clear();
    // With argon events blocked, the box sends nothing to the pump but still updates the shared
    // state and the texts.
    state().paths.argoneventsblocked = true;
    f.setargonpumpcheck(true);
    EXPECT_EQ(driver.writes(), QStringList());
    EXPECT_EQ(state().pump.mediumtype, 1);
    EXPECT_EQ(state().refresh.roundrobinitem, 100);
    EXPECT_EQ(state().calibrateform.calextra196button, QStringLiteral("calibrate -186"));
}

// The guard must return to the value it had before the call, not just be cleared. So the case with
// the guard already up checks that it stays up.
TEST_F(DecoderHandlings, ARaisedGuardComesDownWhenTheReplyFails)
{
    bool &guard = state().facsetform.BlockHoogverzetClick;
    for (bool before : {false, true}) {
        guard = before;
        // guarded turns the failure raised inside the lambda into a failed Status. Leaving the
        // lambda restores the guard through the ScopedGuard.
        const core::Status r = replydecoder::guarded([&] {
            const core::ScopedGuard quiet(guard);
            replydecoder::fail(core::Error::overflow());
        });
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(guard, before);
    }
}

// With medium 1, the texts change from LN2 to LAr. In PumpInfoBox only the first "LN2" changes,
// while Text3 changes both.
TEST_F(DecoderHandlings, LiquidTextsOfTheWholeMonitor)
{
    m.setText(QStringLiteral("PumpInfoBox"), QStringLiteral("LN2 ctrl LN2 pump"));
    m.setText(QStringLiteral("Text3"), QStringLiteral("fill LN2, keep LN2 cold"));
    state().pump.mediumtype = 1;
    core::setARofLNteksten();
    EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), QStringLiteral("LAr ctrl LN2 pump"));
    EXPECT_EQ(m.text(QStringLiteral("Text3")), QStringLiteral("fill LAr, keep LAr cold"));
    EXPECT_EQ(m.text(panel::indexed("txtWarning", 1)), QStringLiteral("LAr level low"));
    EXPECT_EQ(state().calibrateform.Label23, QStringLiteral("click correspondingbutton when sensor is exactly -186 or +20 or +30"));

    // An L30 keeps its information texts; a medium not yet known reads as nitrogen.
    state().frmPump.ISL30 = true;
    // Medium 255 is treated as nitrogen, so the warning and the calibrate text go back to LN2 and
    // -196. With ISL30 set, Text3 keeps the LAr text from the call before.
    state().pump.mediumtype = 255;
    core::setARofLNteksten();
    EXPECT_EQ(m.text(QStringLiteral("Text3")), QStringLiteral("fill LAr, keep LAr cold"));
    EXPECT_EQ(m.text(panel::indexed("txtWarning", 1)), QStringLiteral("LN2 level low"));
    EXPECT_EQ(state().calibrateform.calmain196button, QStringLiteral("calibrate -196"));
}

TEST_F(DecoderHandlings, TheModeOverruleListIsForRAndPPumpsFromFirmware861)
{
    core::FacsetformState &f = state().facsetform;
    struct Case {
        qint16 firmware;
        const char *box;
        bool shown;
    };
    // At firmware 861, the codes 7, C and F show the list. The codes G, 1 and an empty box hide
    // it.
    for (const Case &c : {Case{861, "7", true}, Case{861, "C", true}, Case{861, "F", true}, Case{861, "G", false},
                          Case{861, "", false}, Case{861, "1", false}}) {
        SCOPED_TRACE(c.box);
        state().pump.firmwareversion = c.firmware;
        f.pumpmodelbox = QLatin1String(c.box);
        // The list box and the overrule label are always shown or hidden together.
        core::setmodeoverrule();
        EXPECT_EQ(f.modelistboxvisible, c.shown);
        EXPECT_EQ(f.overrulelabelvisible, c.shown);
    }
    // Code C at firmware 860 hides the list, so 861 is the lowest firmware that shows it.
    state().pump.firmwareversion = 860;
    f.pumpmodelbox = QStringLiteral("C");
    core::setmodeoverrule();
    EXPECT_FALSE(f.modelistboxvisible);
}

} // namespace
