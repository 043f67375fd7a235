// The PID window's writes and forcing buttons: the commands at the core's send boundary, their
// holds and re-reads, and the handlers on a window that was never shown.

#include "pidfixture.h"
#include "pidwrites.h"
#include "scopedlocale.h"

#include "panelmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using decodertest::dump;
using pidtest::PidTest;

// Turns C strings into a QStringList so that expected command sequences can be written as brace
// lists.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList l;
    for (const char *i : items)
        l << QLatin1String(i);
    return l;
}

// Runs the virtual clock from construction, so the write handlers' timed caption animation
// completes inside each call; the English locale stays in force for the fixture's lifetime.
class PidWrites : public PidTest {
protected:
    PidWrites() { time.run(); }
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
};

TEST_F(PidWrites, ThePidSetOfTheModeInItsOrder)
{
    struct Case {
        qint16 firmware, mode;
        QStringList commands;
    };
    // Expected writes outside mode 3, in send order: the label texts go out in hex, so "11" is b
    // and "21" is 15, and the cold cap and after-boost values go out unchanged.
    const QStringList six = list({"we 1c2 8", "wm 139 8", "we 73 4", "we 74 b", "we 75 15", "wm 103 4", "wm 106 b",
                                  "wm fb 4", "wm fc b", "wm fd 15", "we 1c0 2", "wm 137 2"});
    // Mode 3 writes the same values to its own set of addresses; only the addresses differ from
    // the other modes.
    const QStringList eight = list({"we 1c3 8", "wm 13a 8", "we 70 4", "we 71 b", "we 72 15", "wm 103 4", "wm 106 b",
                                    "wm f8 4", "wm f9 b", "wm fa 15", "we 1c1 2", "wm 138 2"});
    const Case cases[] = {
        {764, 22, six},
        {765, 22, list({"we e0 10", "wm 2a0 10", "we e1 6", "wm 2a1 6"}) + six},
        {764, 3, eight},
        {765, 3, list({"we e2 10", "wm 2a2 10", "we e3 6", "wm 2a3 6"}) + eight},
        {764, 17, six},
        {765, 17, list({"we e0 10", "wm 2a0 10", "we e1 6", "wm 2a1 6"}) + six},
    };
    pid::PIDform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(c.firmware).arg(c.mode).toStdString());
        state().pump.firmwareversion = c.firmware;
        mode(c.mode);
        core::PIDformState &st = pidstate();
        st.TB_Bsliderlabel = QStringLiteral("4");
        st.TB_S_LsliderLabel = QStringLiteral("11");
        st.TB_BurstsliderLabel = QStringLiteral("21");
        st.ColdcapLabel = QStringLiteral("8");
        st.afterboostlabel = QStringLiteral("2");
        st.Pfaclabel = QStringLiteral("16");
        st.Ifaclabel = QStringLiteral("6.5");   // halves to even
        // A count of 5 makes the check below meaningful, since the handler must bring it back to 0
        // after its writes.
        state().refresh.refreshcounters[8] = 5;
        // Clears the log so that only this handler's commands are compared.
        clearwrites();
        w->writeTDbutton_Click();
        // The three reads follow every write set in every case, so the pump's values are read back
        // after the writes.
        EXPECT_EQ(writes(), c.commands + list({"rm 2a0 5", "rm 137 4", "rm f8 6"}));
        EXPECT_EQ(counter(8), 0);
        EXPECT_EQ(w->writeTDbutton->text(), QStringLiteral("write in pump"));
        // Mode 3 stores into the eight-set fields and the other modes into the six-set fields; 6.5
        // is stored as 6.
        EXPECT_EQ(c.mode == 3 ? st.PID_TD1 : st.PID6_1, 4);
        EXPECT_EQ(c.mode == 3 ? st.PID_I_fac8 : st.PID_I_fac6, 6);
    }
}

TEST_F(PidWrites, TdSteadyStaysAboveTdBoostAndTheBurstAtLeastThree)
{
    pid::PIDform *w = window();
    core::PIDformState &st = pidstate();
    st.TB_S_Lslider.value = 10;
    st.TB_Bslider.value = 10;
    // With boost at 10 and steady also at 10, the boost handler pushes steady up to 11 so that it
    // stays above boost.
    w->TB_Bslider_Click();
    EXPECT_EQ(w->TB_S_Lslider->value(), 11);
    EXPECT_EQ(w->TB_S_LsliderLabel->text(), QStringLiteral("11"));
    // Steady lowered to 6 under a boost of 10 is lifted back to 11.
    st.TB_S_Lslider.value = 6;
    w->TB_S_Lslider_Click();
    EXPECT_EQ(st.TB_S_Lslider.value, 11);
    st.TB_Bslider.value = 0;
    w->TB_Bslider_Click();
    // A boost slider at 0 shows 1.
    EXPECT_EQ(w->TB_Bsliderlabel->text(), QStringLiteral("1"));
    // After the slider handlers item 8's count is 5, which keeps its reads from overwriting the
    // edit.
    EXPECT_EQ(counter(8), 5);
}

// The factory setup sets the sliders and calls the handlers by name on a window never shown;
// its animation takes no time.
TEST_F(PidWrites, TheHandlersWorkOnAWindowNeverShownDuringTheFactorySetup)
{
    // With the clock stopped, the test relies on the handlers not waiting on it, as happens during
    // the factory setup.
    time.stop();
    state().replies.factsetuprunning = true;
    mode(22);
    // Fetches the window as the factory setup does, without showing it; the assertion checks that
    // it stays hidden.
    auto *w = state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
    ASSERT_TRUE(w->isHidden());
    core::PIDformState &st = pidstate();
    st.TB_Bslider.value = 4;
    w->TB_Bslider_Click();
    st.TB_S_Lslider.value = 12;
    w->TB_S_Lslider_Click();
    // The P slider runs reversed: slider 8 is P factor 16, which is written below as we e0 10.
    st.Pfacslider.value = 24 - 16;
    w->Pfacslider_Click();
    // The cold cap slider is reversed too: 24 is written as we 1c2 0.
    st.Coldcapslider.value = 24;
    w->Coldcapslider_Click();
    clearwrites();
    w->writeTDbutton_Click();
    EXPECT_TRUE(writes().contains(QStringLiteral("we e0 10")));
    // Steady 12 from its slider reaches the pump as c and is stored as 12 in the field checked
    // below.
    EXPECT_TRUE(writes().contains(QStringLiteral("we 74 c")));
    EXPECT_TRUE(writes().contains(QStringLiteral("we 1c2 0")));
    EXPECT_EQ(st.PID6_2L, 12);
}

TEST_F(PidWrites, TheAnimationGrowsInTenthsWhileTicksAndRepliesGoOn)
{
    pid::PIDform *w = window();
    QStringList captions;
    int replies = 0;
    const qint64 start = time.now();
    time.every(20, [&] {
        // Records a caption only when it differs from the last one, so the list holds each
        // distinct stage once.
        if (captions.isEmpty() || captions.back() != w->writeTDbutton->text())
            captions << w->writeTDbutton->text();
    });
    time.at(250, [&] {
        // A reply meanwhile is decoded; item 8 is still held, so the sliders keep the edit.
        other(QStringLiteral("rm f8 6"), dump({9, 19, 20, 4, 11, 21}));
        // The count is read while the reply is being handled, and must still be 5 because the hold
        // lasts through the animation.
        replies = counter(8);
    });
    state().refresh.refreshcounters[8] = 5;
    w->writeTDbutton_Click();
    const qint64 took = time.now() - start;
    EXPECT_GE(took, 700);   // nine waits for the next tenth, the first one possibly at once
    EXPECT_LE(took, 1000);
    EXPECT_EQ(replies, 5);              // released only after the animation
    EXPECT_EQ(pidstate().PID_TD1, 0);   // the reply inside the hold changed nothing
    EXPECT_EQ(captions.front(), QStringLiteral("|"));
    // The caption grows a bar a tenth; the tenth bar ends the animation at once.
    EXPECT_TRUE(captions.contains(QStringLiteral("|||||||||")));
    // Sampling every 20 ms over at least 700 ms catches at least 8 of the growing captions.
    EXPECT_GE(captions.size(), 8);
    EXPECT_EQ(w->writeTDbutton->text(), QStringLiteral("write in pump"));
}

TEST_F(PidWrites, InjectorParametersThenTheirReads)
{
    pid::PIDform *w = window();
    core::PIDformState &st = pidstate();
    // Slider positions are not the values shown: the trailing comments give the value each
    // position should produce.
    st.injInfluenceSlider.value = 9;    // 16
    w->injInfluenceSlider_Click();
    st.Sens1boostminslider.value = 33;  // 7
    w->Sens1boostminslider_Click();
    st.inflsingledoseslider.value = 15; // 10
    w->inflsingledoseslider_Click();
    EXPECT_EQ(w->InjecInfluencelabel->text(), QStringLiteral("16"));
    EXPECT_EQ(w->inflsingledoselabel->text(), QStringLiteral("10"));
    // The injector sliders hold item 9 the way the PID sliders hold item 8.
    EXPECT_EQ(counter(9), 5);
    clearwrites();
    w->writemultibutton_Click();
    // Influence 16 is written as 10, boost minimum 7 as 7 and single dose 10 as a, followed by a
    // read of 292 and the three PID reads.
    EXPECT_EQ(writes(), list({"we d0 10", "wm 292 10", "we d2 7", "wm 294 7", "wm 2a4 a", "we e4 a", "rm 292 3",
                              "rm 2a0 5", "rm 137 4", "rm f8 6"}));
    EXPECT_EQ(counter(9), 0);
}

TEST_F(PidWrites, SensorLevelsOnlyWholeNumbersFrom51To149)
{
    struct Case {
        const char *base, *block;
        QStringList commands;
    };
    // 50 and 150 lie outside the range and are skipped. 51 goes out as 33 and 149 as 95. An
    // unreadable or empty box skips only its own level. "100.4" goes out as 64, which is 100.
    const Case cases[] = {
        {"50", "150", {}},
        {"51", "149", list({"wm 298 33", "we d6 33", "wm 299 95", "we d7 95"})},
        {"abc", "60", list({"wm 299 3c", "we d7 3c"})},
        {"70", "", list({"wm 298 46", "we d6 46"})},
        {"99999", "100.4", list({"wm 299 64", "we d7 64"})},
    };
    pid::PIDform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        pidstate().baselevelSbox = QLatin1String(c.base);
        pidstate().blocklevelbox = QLatin1String(c.block);
        // Item 12's count is raised so that each case shows the handler clearing it.
        state().refresh.refreshcounters[12] = 5;
        clearwrites();
        w->writesens1levelsbutton_Click();
        // The read of 298 follows even when nothing was written, as in the first case.
        EXPECT_EQ(writes(), c.commands + list({"rm 298 2"}));
        EXPECT_EQ(counter(12), 0);
    }
}

TEST_F(PidWrites, PrimeVolumeClampedTo10To250)
{
    struct Case {
        const char *text, *hex;
    };
    pid::PIDform *w = window();
    // Traced cases: 5 and "x" both give the minimum a (10), while 300 and 99999 give fa (250).
    // "120abc" keeps its leading 120 (78), and "12.5" gives 12 (c).
    for (const Case &c : {Case{"5", "a"}, Case{"300", "fa"}, Case{"x", "a"}, Case{"99999", "fa"}, Case{"120abc", "78"},
                          Case{"12.5", "c"}}) {
        SCOPED_TRACE(c.text);
        pidstate().primevolbox = QLatin1String(c.text);
        state().refresh.refreshcounters[11] = 5;
        clearwrites();
        w->writeprimevolbutton_Click();
        // The prime volume handler issues no read after its two writes.
        EXPECT_EQ(writes(), (QStringList{QStringLiteral("wm 297 ") + QLatin1String(c.hex), QStringLiteral("we d5 ") + QLatin1String(c.hex)}));
        EXPECT_EQ(counter(11), 0);
    }
}

TEST_F(PidWrites, PrimeAndBlockingBoxesByTheUserAndByAReply)
{
    pid::PIDform *w = window();
    // Sets the state that showstate copies into the widgets; show makes click() reach the boxes.
    pidstate().primecheckvisible = true;
    w->showstate();
    w->show();
    clearwrites();
    w->primecheck->click();
    EXPECT_EQ(writes(), list({"wm 2a8 1", "we e8 1", "rm 2a6 6"}));
    // Ticking the box holds item 10 at 5 and reveals the volume editor.
    EXPECT_EQ(counter(10), 5);
    EXPECT_FALSE(w->primevolbox->isHidden());
    EXPECT_FALSE(w->writeprimevolbutton->isHidden());
    clearwrites();
    w->extBlockingenabledCheck->click();
    EXPECT_EQ(writes(), list({"wm 2ab 1", "we eb 1", "rm 2a6 6"}));
    // A reply that differs writes the pump's value back (the boxes have no guard).
    state().refresh.refreshcounters[10] = 0;
    clearwrites();
    other(QStringLiteral("rm 2a6 6"), dump({0, 10, 0, 0, 0, 0}));
    // Each box that the reply changes writes the pump's value back, followed by its own read of
    // 2a6.
    EXPECT_EQ(writes(), list({"wm 2a8 0", "we e8 0", "rm 2a6 6", "wm 2ab 0", "we eb 0", "rm 2a6 6"}));
    EXPECT_FALSE(w->primecheck->isChecked());
    EXPECT_TRUE(w->primevolbox->isHidden());
    // The reply's second value, 10, selects entry 1 of the dosing list.
    EXPECT_EQ(w->dosingspeedcombox->currentIndex(), 1);   // set from the pump, nothing written for it
}

TEST_F(PidWrites, DosingTimeOutEntries)
{
    pid::PIDform *w = window();
    w->show();
    struct Case {
        int entry;
        QStringList commands;
    };
    // Entry 6 writes 1e (30) and entry 0 writes 6. The last three writes carry that value plus 2:
    // 20 after 1e, and 8 after 6.
    for (const Case &c : {Case{6, list({"wm 2a7 1e", "we e7 1e", "wm 29e 20", "wm 29f 20", "wm 390 20", "rm 2a6 6"})},
                          Case{0, list({"wm 2a7 6", "we e7 6", "wm 29e 8", "wm 29f 8", "wm 390 8", "rm 2a6 6"})}}) {
        clearwrites();
        w->dosingspeedcombox->setCurrentIndex(c.entry);
        // Emits activated as a user's choice would; setCurrentIndex alone does not trigger the
        // write.
        emit w->dosingspeedcombox->activated(c.entry);
        EXPECT_EQ(writes(), c.commands);
    }
    // Called without a selection it takes the first entry.
    pidstate().dosingspeedcombox = -1;
    w->showstate();
    clearwrites();
    w->writedosingspeed();
    EXPECT_EQ(writes().first(), QStringLiteral("wm 2a7 6"));
    EXPECT_EQ(w->dosingspeedcombox->currentIndex(), 0);
    // Raised guard: the list's handlers write nothing.
    state().paths.dosingeventsblocked = true;
    clearwrites();
    w->dosingspeedcombox_Change();
    w->dosingspeedcombox_Click();
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(PidWrites, LockwhiteLocksTheZeroLineOnlyWhenTicked)
{
    pid::PIDform *w = window();
    core::PIDformState &st = pidstate();
    st.ZeroFlow = 20.5f;
    st.displayscaleCombo = 4;
    // Ticking stores the present zero line and an offset derived from scale 4, then resets the
    // scale to 1.
    w->lockwitcheck->click();
    EXPECT_FLOAT_EQ(st.lockwitbij, 20.5f);
    EXPECT_EQ(st.lockwhiteoffset, 4);   // 3.5 to the even 4
    EXPECT_EQ(st.displayscaleCombo, 1);
    EXPECT_FLOAT_EQ(st.dezeschaal, 1);
    st.ZeroFlow = 10;
    w->lockwitcheck->click();           // unticked: nothing
    EXPECT_FLOAT_EQ(st.lockwitbij, 20.5f);
    // Locking is local to the window and sends no command in either direction.
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(PidWrites, FlushOnlyForASleepingPumpFrom860)
{
    struct Case {
        qint16 sleeping, firmware;
        bool flushes;
    };
    pid::PIDform *w = window();
    state().frmPump.FlushMinutes = 12;
    // Only a sleeping pump on firmware 860 or later flushes; being awake or on 859 stops it.
    for (const Case &c : {Case{0, 860, false}, Case{1, 859, false}, Case{1, 860, true}, Case{0, 859, false}}) {
        state().live.sleepingflag = c.sleeping;
        state().pump.firmwareversion = c.firmware;
        // The label is hidden again before each case so that its visibility reflects that case
        // alone.
        m.setVisible(QStringLiteral("levelnotyetdeterlabel"), false);
        clearwrites();
        w->flushforcetbutton_Click();
        EXPECT_EQ(writes(), c.flushes ? list({"wm 33e 0", "wm 32d 9", "wm 325 5", "wm 33d 1"}) : QStringList());
        EXPECT_EQ(m.visible(QStringLiteral("levelnotyetdeterlabel")), c.flushes);
    }
    // The text is left by the third case, which is the only one that flushes; the fourth does not
    // change it.
    EXPECT_EQ(m.text(QStringLiteral("levelnotyetdeterlabel")),
              QStringLiteral("Flushing         injector           120 minutes"));
}

TEST_F(PidWrites, PanicResetAndForcedFlow)
{
    pid::PIDform *w = window();
    w->PIDresetbutton_Click();
    EXPECT_EQ(writes(), list({"wm 2cd 1", "wm 2ac 0", "wm 2ad 14", "wm 2e9 a0", "wm e2 19", "wm e3 0"}));
    clearwrites();
    // Slider 50 shows 30, and 30 is written as 1e to e2.
    w->forceLfwantslider->setValue(50);
    w->forceFlwantbutton_Click();
    EXPECT_EQ(w->forceflwantlabel->text(), QStringLiteral("30"));
    EXPECT_EQ(writes(), list({"wm e2 1e", "wm e3 0", "wm e4 0"}));
    // Neither the reset nor the forced flow holds any item, so all counts from 0 to 14 stay at 0.
    for (int item = 0; item <= 14; ++item)
        EXPECT_EQ(counter(item), 0);
}

TEST_F(PidWrites, NothingIsSentWhileCommandsAreBlocked)
{
    pid::PIDform *w = window();
    // A sleeping pump and filled boxes give every handler in the table something to write when not
    // blocked.
    state().live.sleepingflag = 1;
    pidstate().baselevelSbox = QStringLiteral("60");
    pidstate().primevolbox = QStringLiteral("50");
    w->showstate();
    const std::pair<const char *, void (pid::PIDform::*)()> handlers[] = {
        {"write in pump", &pid::PIDform::writeTDbutton_Click},
        {"injector write in pump", &pid::PIDform::writemultibutton_Click},
        {"sensor levels", &pid::PIDform::writesens1levelsbutton_Click},
        {"prime volume", &pid::PIDform::writeprimevolbutton_Click},
        {"panic reset", &pid::PIDform::PIDresetbutton_Click},
        {"force PIDFlwant", &pid::PIDform::forceFlwantbutton_Click},
        {"flush", &pid::PIDform::flushforcetbutton_Click},
        {"dosing time-out", &pid::PIDform::writedosingspeed},
    };
    // Keeps only wm and we writes; reads are not compared here.
    const auto written = [this] { return writes().filter(QRegularExpression(QStringLiteral("^w[me] "))); };
    for (const auto &[name, handler] : handlers) {
        SCOPED_TRACE(name);
        // Each handler writes when it may, so that its silence below is the block's.
        state().link.blockpumpcommands = false;
        clearwrites();
        (w->*handler)();
        EXPECT_FALSE(written().isEmpty());
        state().link.blockpumpcommands = true;
        clearwrites();
        (w->*handler)();
        EXPECT_EQ(written(), QStringList());
    }
}

} // namespace
