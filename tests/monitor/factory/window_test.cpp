// The factory window through its controls, on the fake driver and virtual time.
#include "windowfixture.h"
#include "tabchoice.h"

#include "commands.h"
#include "masterscheduler.h"
#include "mastertimerform.h"

#include "driverenums.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTest>

using namespace factorytest;

namespace {

class FactoryWindow : public FactoryWindowTest {};

// The visible page frames by name.
QStringList shownframes(factory::facsetform *w)
{
    QStringList names;
    for (QGroupBox *f : {w->frameM26, w->levelsetframe, w->tempsetpointframe, w->vesselframe, w->pumptypeframe, w->timeframe}) {
        if (!f->isHidden())
            names << f->objectName();
    }
    return names;
}

void selecttab(factory::facsetform *w, int index)
{
    w->TabStrip1->select(index);
    w->TabStrip1_Click();
}

} // namespace

TEST_F(FactoryWindow, LoadFillsTheListsAndRunsAgainWithoutHarm)
{
    // Each expectation runs twice: once on the window as the fixture loaded it, then after a
    // second Form_Load. The counts of 16, 20 and 9 entries must hold after the reload, so a
    // repeated load must refill the lists rather than append to them.
    factory::facsetform *w = window();
    for (int run = 0; run < 2; ++run) {
        if (run == 1)
            w->Form_Load();
        SCOPED_TRACE(run);
        // ASSERT rather than EXPECT, so that item(15) is never read from a list shorter than 16.
        ASSERT_EQ(w->modelistbox->count(), 16);
        EXPECT_EQ(w->modelistbox->item(0)->text(), QStringLiteral("0"));
        EXPECT_EQ(w->modelistbox->item(15)->text(), QStringLiteral("F"));
        EXPECT_FALSE(fac().modelistboxvisible);
        EXPECT_EQ(w->pumptypecombo->count(), 20);
        // Entry 12 is the "-----" line; picking it later changes only the label, as the model-code
        // test shows.
        EXPECT_EQ(w->pumptypecombo->itemText(12), QStringLiteral("-----"));
        EXPECT_EQ(w->PIDforcecombo->count(), 9);
        EXPECT_EQ(w->PIDforcecombo->currentText(), QStringLiteral("8"));
        EXPECT_FLOAT_EQ(w->EditFactor, 0.1f);
        EXPECT_EQ(w->Largestepcombo->currentText(), QStringLiteral("30"));
        EXPECT_EQ(w->Largestep, 30);
        EXPECT_EQ(w->B, 4350);
        EXPECT_EQ(fac().zset24button, QStringLiteral("set 24.00"));
        // Both cursors start off the chart. The second cursor is kept 30 below the first, so -1
        // gives -31, as the click at 100 later gives 70.
        EXPECT_EQ(w->Cursery, -1);
        EXPECT_EQ(w->Pic1->cursorline->Y1, -1);
        EXPECT_EQ(w->Pic1->cursorline2->Y2, -31);
        EXPECT_TRUE(w->clearhoogverzetbutton->isHidden());
        // Only frameM26 is visible, so the window opens on page 1.
        EXPECT_EQ(shownframes(w), QStringList{QStringLiteral("frameM26")});
        EXPECT_FALSE(w->ztimer1->isActive());
    }
    // The chart's segments by their control names.
    auto *last = w->findChild<factory::LineControl *>(QStringLiteral("flwantlijn(133)"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->X1, 133);
    EXPECT_EQ(last->X2, 134);
    EXPECT_EQ(w->findChild<factory::LineControl *>(QStringLiteral("heaterline(7)"))->Y1, -1);
    // The list after "256" doubles on.
    w->PIDforcecombo->setCurrentIndex(8);
    w->PIDforcecombo_Click();
    EXPECT_FLOAT_EQ(w->EditFactor, 512.0f / 20.0f / 8.0f);
}

TEST_F(FactoryWindow, TheInHouseLegendIsBuiltAfreshAtEveryTab)
{
    factory::facsetform *w = window();
    EXPECT_TRUE(w->eigenlabel->isHidden());
    // The legend appears only when the in-house flag is set before page 3 is chosen.
    state().paths.inhousecomputer = true;
    selecttab(w, 3);
    const QString first = w->eigenlabel->text();
    // Leaving and revisiting page 3 must give the same text. If the legend were appended rather
    // than rebuilt, the second visit would double it and hold 28 CRLF pairs instead of 14.
    selecttab(w, 1);
    selecttab(w, 3);
    EXPECT_EQ(w->eigenlabel->text(), first);
    EXPECT_FALSE(w->eigenlabel->isHidden());
    EXPECT_EQ(first.count(QStringLiteral("\r\n")), 14);
    EXPECT_TRUE(first.startsWith(QStringLiteral("A=R60  B=R61  C=R62  LN2 \r\n")));
    EXPECT_TRUE(first.contains(QStringLiteral("3=M22  5 mA sensor \r\n")));
}

TEST_F(FactoryWindow, PagesFollowThePlacementRules)
{
    factory::facsetform *w = window();
    // Placement is checked in twips at 15 per pixel. Widget positions are multiplied by 15, and
    // expected values are divided back with integer division. For example, a strip at x 10 px is
    // 150 twips, so a frame at 150 + 380 = 530 twips is expected at pixel 35.
    const int stripLeft = w->TabStrip1->x() * 15, stripTop = w->TabStrip1->y() * 15;
    struct Case {
        int tab;
        bool m23;
        int firmware;
        QStringList frames;
    };
    // With an M23 at firmware 863, page 2 shows the temperature set-point frame in place of the
    // level frame. At firmware 800 it shows neither, only the vessel frame.
    const Case cases[] = {
        {1, false, 863, {"frameM26"}},
        {2, false, 863, {"levelsetframe", "vesselframe"}},
        {2, true, 863, {"tempsetpointframe", "vesselframe"}},
        {2, true, 800, {"vesselframe"}},
        {3, false, 863, {"pumptypeframe"}},
        {4, false, 863, {"timeframe"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " M23 " << c.m23 << " fw " << c.firmware);
        state().frmPump.ISM23 = c.m23;
        state().pump.firmwareversion = qint16(c.firmware);
        selecttab(w, c.tab);
        EXPECT_EQ(shownframes(w), c.frames);
        // F is the frame that sizes the page. On page 2 with an M23 at firmware 800 this is still
        // levelsetframe, even though it stays hidden.
        QGroupBox *F = c.tab == 1 ? w->frameM26 : c.tab == 3 ? w->pumptypeframe : c.tab == 4 ? w->timeframe
                       : c.m23 && c.firmware > 800 ? w->tempsetpointframe : w->levelsetframe;
        EXPECT_EQ(F->x(), (stripLeft + 380) / 15);
        // Pages 1 and 4 sit 40 twips above the strip top; pages 2 and 3 sit level with it.
        EXPECT_EQ(F->y(), (c.tab == 1 || c.tab == 4 ? stripTop - 40 : stripTop) / 15);
        // The strip is 100 twips taller than the page's frame, and the window is 620 twips taller.
        EXPECT_EQ(w->TabStrip1->height(), (F->height() * 15 + 100) / 15);
        EXPECT_EQ(w->height(), (F->height() * 15 + 620) / 15);
        if (c.tab == 2) {
            // On page 2 the vessel frame stands to the right of the set-point frame: 500 twips of
            // strip beyond F's width plus 40, with 200 twips of margin after it in the window
            // width.
            const int strip = F->width() * 15 + 500;
            EXPECT_EQ(w->vesselframe->x(), (strip + stripLeft + 40) / 15);
            EXPECT_EQ(w->vesselframe->y(), stripTop / 15);
            EXPECT_EQ(w->width(), (strip + w->vesselframe->width() * 15 + 100 + 100) / 15);
        } else {
            EXPECT_EQ(w->width(), (F->width() * 15 + 650) / 15);
        }
        // The nozzle poll timer runs only while page 4 is current, whichever set of frames is
        // shown.
        EXPECT_EQ(w->ztimer1->isActive(), c.tab == 4);
    }
}

TEST_F(FactoryWindow, ThePageFollowsTheCurrentTabHoweverItIsChosen)
{
    using coretest::TabChoice;
    factory::facsetform *w = window();
    // The window must be shown and active, because the keyboard steps deliver their keys to the
    // active window.
    w->show();
    // The page keys are the active window's.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // An M23: its set points are temperatures.
    state().frmPump.ISM23 = true;
    struct Step {
        TabChoice how;
        int pressed;     // the tab pressed or clicked
        QWidget *from;   // the control with the focus for Ctrl+Tab
        int page;        // current afterwards
        QStringList frames;
    };
    // Steps run in order from page 1, each starting where the last one ended. This is how the
    // wrap-around steps go from 4 to 1 with Ctrl+Tab and from 1 to 4 with Up.
    const Step steps[] = {
        {TabChoice::Next, 0, nullptr, 2, {"tempsetpointframe", "vesselframe"}},
        {TabChoice::Next, 0, nullptr, 3, {"pumptypeframe"}},
        {TabChoice::Next, 0, nullptr, 4, {"timeframe"}},
        {TabChoice::CtrlTab, 0, w->Toption[0], 1, {"frameM26"}},   // round the end
        {TabChoice::CtrlShiftTab, 0, w->pingbutton, 4, {"timeframe"}},
        {TabChoice::Previous, 0, nullptr, 3, {"pumptypeframe"}},
        {TabChoice::Accessible, 2, nullptr, 2, {"tempsetpointframe", "vesselframe"}},
        {TabChoice::Mouse, 1, nullptr, 1, {"frameM26"}},
        // The strip stands upright: Down and Up as Right and Left.
        {TabChoice::Down, 0, nullptr, 2, {"tempsetpointframe", "vesselframe"}},
        {TabChoice::Up, 0, nullptr, 1, {"frameM26"}},
        {TabChoice::Up, 0, nullptr, 4, {"timeframe"}},   // round the end
        // The page keys from a control that takes PgDown itself.
        {TabChoice::CtrlPageDown, 0, w->timer8slider, 1, {"frameM26"}},
        {TabChoice::CtrlPageUp, 0, w->pingbutton, 4, {"timeframe"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << coretest::name(s.how) << " to page " << s.page);
        // Tabs are numbered from 1 here, while choosetab takes a 0-based index. Steps that press
        // no tab therefore pass -1.
        coretest::choosetab(w->TabStrip1->tabs, s.how, s.pressed - 1, s.from);
        EXPECT_EQ(w->TabStrip1->selectedIndex(), s.page);
        EXPECT_EQ(shownframes(w), s.frames);
        // The nozzle tables' poll goes with page 4.
        EXPECT_EQ(w->ztimer1->isActive(), s.page == 4);
    }
}

TEST_F(FactoryWindow, TheNozzleStatusPollRunsOnPageFourOnly)
{
    factory::facsetform *w = window();
    // Virtual time must run for the nozzle poll's timer and for waitseconds to advance.
    time.run();
    selecttab(w, 4);
    core::waitseconds(4.5f);
    // Two reads in 4.5 s on page 4, none in 5 s on page 1, then one more within 2.5 s of
    // returning. Leaving page 4 stops the poll, and coming back restarts it.
    EXPECT_EQ(driver.writes(), (QStringList{"rm 740 8", "rm 740 8"}));
    selecttab(w, 1);
    core::waitseconds(5);
    EXPECT_EQ(driver.writes().size(), 2);
    selecttab(w, 4);
    core::waitseconds(2.5f);
    EXPECT_EQ(driver.writes().size(), 3);
}

TEST_F(FactoryWindow, SmallToolsOfPageOne)
{
    factory::facsetform *w = window();
    // Two clicks on the box write 0 and then 1. The auto-height and clear buttons write different
    // bytes to the same address, 2f9.
    click(w->forcesinglecheck);
    click(w->forcesinglecheck);
    click(w->Doautoheightbutton);
    click(w->clearhoogverzetbutton);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 819 0", "wm 819 1", "wm 2f9 32", "wm 2f9 c8"}));
    // The box's caption follows its state, so two clicks return it to "autoflow off".
    click(w->autoflowcheck);
    EXPECT_EQ(w->autoflowcheck->text(), QStringLiteral("autoflow on"));
    click(w->autoflowcheck);
    EXPECT_EQ(w->autoflowcheck->text(), QStringLiteral("autoflow off"));
    // The password prompt's place follows the mouse (twips).
    w->Form_MouseMove(3000, 1500);
    EXPECT_EQ(state().password.pswformleft, 3000);
    EXPECT_EQ(state().password.pswformtop, 1500);
    // Editing a box of item 13 holds the item.
    w->nozzCalbox->setFocus();
    // keyClicks sends the keys to multiheadbox itself, although nozzCalbox was given the focus
    // first.
    QTest::keyClicks(w->multiheadbox, QStringLiteral("4"));
    EXPECT_EQ(fac().multiheadbox, QStringLiteral("4"));
    EXPECT_EQ(state().refresh.refreshcounters[13], 5);
}

TEST_F(FactoryWindow, FreeAccessSendsOnlyAddressesAndBytesThePumpHas)
{
    factory::facsetform *w = window();
    // The address is typed in upper case and sent in lower case. The data box shows "--" until a
    // reply fills it.
    w->adressbox->setText(QStringLiteral("1DF"));
    click(w->ramromreadbutton);
    EXPECT_EQ(driver.writes(), QStringList{"rm 1df 1"});
    EXPECT_EQ(state().tools.ramromcommand, QStringLiteral("rm 1df 1"));
    EXPECT_EQ(w->databox->text(), QStringLiteral("--"));

    // Refused: nothing sent, the boxes as they were.
    driver.clear();
    struct Refused {
        const char *address, *data;
        bool eeprom;
    };
    // Refused addresses include empty, zero, non-hex, with an inner space, negative, 860 for RAM
    // and 400 for EEPROM, while 1df passes both. Refused data includes more than a byte, "--", two
    // numbers and empty.
    const Refused refused[] = {{"", "ff", false},   {"0", "ff", false},    {"g1", "ff", false},  {"10 5", "ff", false},
                               {"1df 1", "ff", false}, {"-1", "ff", false}, {"860", "ff", false}, {"400", "ff", true},
                               {"1df", "100", false}, {"1df", "--", false}, {"1df", "1 2", true}, {"1df", "", true}};
    for (const Refused &r : refused) {
        SCOPED_TRACE(testing::Message() << r.address << " / " << r.data);
        // The two options are set in the model so that each case picks RAM or EEPROM. showstate
        // then copies the model, including the data text, into the controls.
        fac().eepromoption = r.eeprom;
        fac().ramoption = !r.eeprom;
        w->adressbox->setText(QLatin1String(r.address));
        fac().databox = QLatin1String(r.data);
        w->showstate();
        click(w->ramromwritebutton);
        // Read is also clicked where the data is "ff", because those cases differ only in a bad
        // address, which the read must refuse too. With address 1df and bad data, a read would
        // legitimately go out, so it is not clicked.
        if (QLatin1String(r.data) != QLatin1String("100") && QLatin1String(r.data) != QLatin1String("--")
            && QLatin1String(r.data) != QLatin1String("1 2") && *r.data)
            click(w->ramromreadbutton);
        EXPECT_EQ(driver.writes(), QStringList());
        EXPECT_EQ(w->adressbox->text(), QLatin1String(r.address));
        EXPECT_EQ(w->databox->text(), QLatin1String(r.data));
    }

    // A write goes out, then its read-back 0.4 s later; the options stay one of two.
    click(w->eepromoption);
    EXPECT_TRUE(fac().eepromoption);
    EXPECT_FALSE(fac().ramoption);
    EXPECT_FALSE(w->ramoption->isChecked());
    // A leading space is accepted here, while an inner space ("1df 1") was refused above.
    w->adressbox->setText(QStringLiteral(" 1DF"));
    w->databox->setText(QStringLiteral("FF"));
    timed.clear();
    click(w->ramromwritebutton);
    // Exactly two timed commands: the EEPROM write, then its read-back at least 400 ms later.
    // ramromcommand ends on the read-back, not the write.
    ASSERT_EQ(timed.size(), 2);
    EXPECT_EQ(timed[0].second, QStringLiteral("we 1df ff"));
    EXPECT_EQ(timed[1].second, QStringLiteral("re 1df"));
    EXPECT_GE(timed[1].first - timed[0].first, 400);
    EXPECT_EQ(state().tools.ramromcommand, QStringLiteral("re 1df"));
}

TEST_F(FactoryWindow, TheModelCodeIsWrittenOnlyForAListedCodeAndAYes)
{
    factory::facsetform *w = window();
    time.run();
    struct Case {
        const char *box;
        bool asked;
        platform::Answer answer;
        QStringList writes;
    };
    const Case cases[] = {
        {"9", true, platform::Answer::Yes, {"we 80 39", "wm 6c 39"}},
        {"G", true, platform::Answer::Yes, {"we 80 47", "wm 6c 47"}},
        {"9", true, platform::Answer::No, {}},
        {"z", false, platform::Answer::Yes, {}},
        {"g", false, platform::Answer::Yes, {}},
        {"--", false, platform::Answer::Yes, {}},
        {"", false, platform::Answer::Yes, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        driver.clear();
        dialogs.clear();
        // Beeps are counted relative to the start of each case. Every case that writes nothing,
        // including a No to the question, beeps three times.
        const int beeps = w->beeps();
        if (c.asked)
            dialogs.queueAnswer(c.answer);
        w->pumpmodelbox->setText(QLatin1String(c.box));
        click(w->pumpmodelwritebutton);
        EXPECT_EQ(driver.writes(), c.writes);
        EXPECT_EQ(dialogs.shownTexts(), c.asked ? QStringList{"wrong writing may destroy the pump,  are you sure ???"} : QStringList());
        EXPECT_EQ(w->beeps() - beeps, c.writes.isEmpty() ? 3 : 0);
        // Whatever the outcome, the box returns to "--", the button caption to "write", and the
        // edit flag is cleared.
        EXPECT_EQ(fac().pumpmodelbox, QStringLiteral("--"));
        EXPECT_EQ(w->pumpmodelwritebutton->text(), QStringLiteral("write"));
        EXPECT_FALSE(state().tools.pumpmodelboxedit);
    }
    // Picking an entry fills the box and holds the identity; "-----" only the label.
    w->pumptypecombo->setCurrentIndex(5);
    w->pumptypecombo_Click();
    EXPECT_EQ(fac().pumpmodelbox, QStringLiteral("G"));
    EXPECT_EQ(fac().pumpmodellabel, QStringLiteral("G=M26"));
    EXPECT_EQ(state().refresh.refreshcounters[14], 5);
    w->pumptypecombo->setCurrentIndex(12);
    w->pumptypecombo_Click();
    EXPECT_EQ(fac().pumpmodelbox, QStringLiteral("G"));
    EXPECT_EQ(fac().pumpmodellabel, QStringLiteral("-----"));
}

TEST_F(FactoryWindow, TheOverrulePickIsWrittenFromFirmwareAbove860)
{
    factory::facsetform *w = window();
    time.run();
    for (int firmware : {860, 861}) {
        SCOPED_TRACE(firmware);
        driver.clear();
        state().pump.firmwareversion = qint16(firmware);
        // Row 11 is written as "wm 472 b", 11 in hex, but only from firmware 861 on. At 860
        // nothing is sent and the overrule flag stays clear.
        w->modelistbox->setCurrentRow(11);
        const qint64 start = time.now();
        w->modelistbox_Click();
        if (firmware == 860) {
            EXPECT_EQ(driver.writes(), QStringList());
            EXPECT_FALSE(state().tools.modeoverruleused);
        } else {
            EXPECT_EQ(driver.writes(), QStringList{"wm 472 b"});
            EXPECT_TRUE(state().tools.modeoverruleused);
            // At 861 the click handler spends at least 3.8 s of virtual time before returning.
            EXPECT_GE(time.now() - start, 3800);
            EXPECT_EQ(w->overrulelabel->text(), QStringLiteral("overrule mode"));
        }
    }
}

TEST_F(FactoryWindow, ASetPointWriteSendsTheCommandAsItStoodAtTheClick)
{
    factory::facsetform *w = window();
    state().pump.firmwareversion = 863;
    core::FrmPumpState &m = state().frmPump;
    // The set points lie 60 above the cold values, so the pump's slider position is 60 (198 - 138)
    // for main.
    m.maincold = 138;
    m.extracold = 150;
    m.MAINsetpoint = 138 + 60;
    m.EXTRAsetpoint = 150 + 60;
    state().forms.touch(QStringLiteral("facsetform"))->show();
    selecttab(w, 2);
    // The user moves the main slider: the page counts as touched.
    w->MainSlider->setValue(40);
    EXPECT_EQ(fac().MainSlider.value, 40);
    EXPECT_EQ(fac().BlokSendrmTeller, 0);
    for (int i = 0; i < 4; ++i)
        w->Timer6_Timer();
    EXPECT_EQ(fac().BlokSendrmTeller, 4);
    EXPECT_EQ(fac().mainstring, QStringLiteral("we 23 28"));
    EXPECT_TRUE(w->Mainbutton->isEnabled());

    // The page refresh runs during the button's 2.5 s: at the fifth quiet run it moves the
    // slider back to the pump's 60.
    driver.clear();
    time.run();
    // Timer6 runs every virtual second while the click waits about 2.5 s before sending. Counting
    // on from 4, a run inside that wait is the fifth quiet one and moves the slider back to 60
    // (hex 3c).
    time.every(1000, [w] { w->Timer6_Timer(); });
    timed.clear();
    const qint64 start = time.now();
    click(w->Mainbutton);
    // Stops the periodic Timer6 so that nothing runs it after the click has returned.
    time.clearCallbacks();
    EXPECT_EQ(fac().MainSlider.value, 60);
    EXPECT_EQ(fac().mainstring, QStringLiteral("we 23 3c"));
    QStringList written;
    qint64 sentat = -1;
    // Only writes are gathered, so interleaved polls do not disturb the order check. sentat
    // records the time of the first write.
    for (const auto &[t, c] : timed) {
        if (c.startsWith(QLatin1String("we ")) || c.startsWith(QLatin1String("wm "))) {
            written << c;
            if (sentat < 0)
                sentat = t;
        }
    }
    // The write carries 28, the value from when the button was clicked, even though the slider and
    // mainstring moved to 60 during the wait. It is followed by "wm bd ff".
    EXPECT_EQ(written, (QStringList{"we 23 28", "wm bd ff"}));
    EXPECT_GE(sentat - start, 2400);
    EXPECT_EQ(w->Mainbutton->text(), QStringLiteral("WRITE ** Main sensor  setpoint"));
}

TEST_F(FactoryWindow, ThePageRefreshPollsWhatTheVisiblePageShows)
{
    factory::facsetform *w = window();
    state().frmPump.maincold = 138;
    state().frmPump.extracold = 150;
    state().frmPump.MAINsetpoint = 198;
    state().frmPump.EXTRAsetpoint = 210;
    // The fake ADC's supply reading feeds supplyLbox, which is checked at the end.
    driver.adc[{snPower, rsHex}] = QStringLiteral("2A5");
    struct Case {
        int tab;
        int firmware;
        bool shown, persec, ping, blocked;
        QStringList polls;
    };
    const Case cases[] = {
        {1, 863, false, false, false, false, {"rm 38b 2"}},
        {1, 863, true, true, false, false, {"rm 38b 2", "rm 2be 3", "rm 21a 2"}},
        {3, 861, false, false, false, false, {"rm 420 2"}},
        {3, 862, false, false, false, false, {"rm 92 2", "rm 420 2"}},
        {3, 862, true, false, false, false, {"rm 92 2", "rm 420 2", "rm 21a 2"}},
        {2, 863, true, false, false, false, {"rm 21a 2"}},
        {1, 863, true, true, true, false, {}},
        {1, 863, true, true, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " fw " << c.firmware << " shown " << c.shown);
        state().pump.firmwareversion = qint16(c.firmware);
        w->setVisible(c.shown);
        selecttab(w, c.tab);
        w->perseccheck->setChecked(c.persec);
        state().link.pingpending = c.ping;
        state().link.blockpumpcommands = c.blocked;
        fac().BlokSendrmTeller = 0;
        driver.clear();
        w->Timer6_Timer();
        EXPECT_EQ(driver.writes(), c.polls);
        EXPECT_EQ(fac().BlokSendrmTeller, c.ping || c.blocked ? 0 : 1);
    }
    // Both link flags are cleared again before the final checks of the values the runs left
    // behind.
    state().link.pingpending = false;
    state().link.blockpumpcommands = false;
    // Zend2string keeps the last per-second command sent, "rm 2be 3".
    EXPECT_EQ(fac().Zend2string, QStringLiteral("rm 2be 3"));
    EXPECT_EQ(w->supplyLbox->text(), QStringLiteral("16.18 V"));
    EXPECT_EQ(w->supplyHbox->text(), QStringLiteral("0"));
}

TEST_F(FactoryWindow, FiveQuietRunsBringTheSlidersBackToThePump)
{
    factory::facsetform *w = window();
    core::FrmPumpState &m = state().frmPump;
    m.maincold = 138;
    m.extracold = 150;
    // The extra set point lies 30 above its cold value, so every fifth run puts ExtraSlider at 30.
    m.EXTRAsetpoint = 150 + 30;
    selecttab(w, 2);
    struct Case {
        int above;
        int slider;
        bool moved;
    };
    // 60 within the range, 90 beyond Min 80, 5 below Max 11: Max.
    for (const Case &c : {Case{60, 60, true}, Case{90, 11, true}, Case{5, 11, false}}) {
        SCOPED_TRACE(c.above);
        m.MAINsetpoint = 138 + c.above;
        // A counter of 5 makes the next Timer6 run the fifth quiet one, which moves the sliders to
        // the pump's values and disables both buttons.
        fac().BlokSendrmTeller = 5;
        w->Timer6_Timer();
        EXPECT_EQ(fac().MainSlider.value, c.slider);
        EXPECT_EQ(w->MainSlider->value(), c.slider);
        EXPECT_EQ(fac().ExtraSlider.value, 30);
        EXPECT_FALSE(w->Mainbutton->isEnabled());
        EXPECT_FALSE(w->Extrabutton->isEnabled());
        // A moved slider counts as a touch: the buttons come back for five runs.
        w->Timer6_Timer();
        EXPECT_EQ(w->Mainbutton->isEnabled(), c.moved);
    }
    // The default labels and the commands of a nitrogen and an argon pump.
    fac().BlokSendrmTeller = 0;
    w->MainSlider->setValue(40);
    w->Timer6_Timer();
    EXPECT_EQ(fac().mainstring, QStringLiteral("we 23 28"));
    EXPECT_EQ(w->default180label1->text(), QStringLiteral("-180 default"));
    EXPECT_EQ(w->default180label1->y(), 1300 / 15);
    // With medium type 1, the same slider gives a different command byte and the second default
    // label reads -170.
    state().pump.mediumtype = 1;
    w->Timer6_Timer();
    EXPECT_EQ(fac().mainstring, QStringLiteral("we 23 12"));
    EXPECT_EQ(w->default180label2->text(), QStringLiteral("-170 default"));
    EXPECT_EQ(w->default180label2->y(), (3200 - 300) / 15);
    // Argon keeps every set-point slider at 25 or above.
    w->ExtraSlider->setValue(20);
    EXPECT_EQ(fac().ExtraSlider.value, 25);
    EXPECT_EQ(w->ExtraSlider->value(), 25);
    w->tempslider->setValue(10);
    EXPECT_EQ(fac().tempslider.value, 25);
}

TEST_F(FactoryWindow, TheTemperatureCommandAndOffsetFollowTheModel)
{
    factory::facsetform *w = window();
    core::FrmPumpState &m = state().frmPump;
    m.maincold = 138;
    m.extracold = 150;
    m.MAINsetpoint = 138 + 44;
    m.EXTRAsetpoint = 150;
    fac().mode6offset = 20;
    fac().mode22offset = 31;
    struct Case {
        bool m23, m26;
        const char *command, *offset, *label;
        int top;
    };
    // The model picks the address: 23 for M23, 7f for M26 and 7e otherwise. The slider's 30 is
    // always hex 1e. The offset shown is 44 for M23 (182 - 138), mode22offset for M26 and
    // mode6offset otherwise.
    for (const Case &c : {Case{true, false, "we 23 1e", "44", "-191 default", 2240}, Case{false, true, "we 7f 1e", "31", "-190 default", 2160},
                          Case{false, false, "we 7e 1e", "20", "-190 default", 2160}}) {
        SCOPED_TRACE(c.command);
        m.ISM23 = c.m23;
        m.ISM26 = c.m26;
        selecttab(w, 2);
        fac().BlokSendrmTeller = 0;
        w->tempslider->setValue(30);
        w->Timer6_Timer();
        EXPECT_EQ(fac().temperatstring, QLatin1String(c.command));
        EXPECT_EQ(w->tempoffsetinpump->text(), QLatin1String(c.offset));
        EXPECT_EQ(w->tempstringbox->text(), QLatin1String(c.command));
        // Only M23 and M26 place the default label: -191 at 2240 twips or -190 at 2160 twips.
        if (c.m23 || c.m26) {
            EXPECT_EQ(w->defaultlabel->text(), QLatin1String(c.label));
            EXPECT_EQ(w->defaultlabel->y(), c.top / 15);
        }
    }
    // After the M23 case, modeM23offset holds the 44 computed from the main set point.
    EXPECT_EQ(fac().modeM23offset, 44);
}

TEST_F(FactoryWindow, NumberBoxesBeepAndSendNothingOutsideTheirByte)
{
    factory::facsetform *w = window();
    time.run();
    // With VoorDruk at 100, a gas heater value of 100 is refused while 101 (hex 65) is written.
    state().frmPump.VoorDruk = 100;
    struct Case {
        QLineEdit *box;
        QPushButton *button;
        const char *text;
        QStringList writes;
    };
    const Case cases[] = {
        {w->gasheaterbox, w->writegasheaterbutton, "100", {}},
        {w->gasheaterbox, w->writegasheaterbutton, "101", {"wm 473 65", "we 1f2 65", "rm 473 2"}},
        {w->gasheaterbox, w->writegasheaterbutton, "255", {"wm 473 ff", "we 1f2 ff", "rm 473 2"}},
        {w->gasheaterbox, w->writegasheaterbutton, "256", {}},
        {w->zeroflwritebox, w->zeroflwritebutton, "24", {"wm 2ad 18"}},
        {w->zeroflwritebox, w->zeroflwritebutton, "24.5", {"wm 2ad 18"}},
        {w->zeroflwritebox, w->zeroflwritebutton, "256", {}},
        {w->zeroflwritebox, w->zeroflwritebutton, "-1", {}},
        {w->zeroflwritebox, w->zeroflwritebutton, "x", {}},
        {w->presscalbox, w->presscalbutton, "30", {"we 1c 1e", "wm c8 1e", "wm ca 82"}},
        {w->presscalbox, w->presscalbutton, "0", {}},
        {w->presscalbox, w->presscalbutton, "256", {}},
        {w->presscalbox, w->presscalbutton, "200", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.box->objectName().toStdString() << " " << c.text);
        driver.clear();
        timed.clear();
        state().PIDform.StartupTeller = 12;
        const int beeps = w->beeps();
        c.box->setText(QLatin1String(c.text));
        // The gas heater box's text is copied into the model as well as the control.
        if (c.box == w->gasheaterbox)
            fac().gasheaterbox = c.box->text();
        click(c.button);
        EXPECT_EQ(driver.writes(), c.writes);
        // Every refused value beeps exactly once, and an accepted one not at all.
        EXPECT_EQ(w->beeps() - beeps, c.writes.isEmpty() ? 1 : 0);
        if (c.box == w->presscalbox) {
            // The pressure calibration button zeroes StartupTeller from 12 on every click, whether
            // the value is accepted or refused.
            EXPECT_EQ(state().PIDform.StartupTeller, 0);
        }
        if (c.box == w->gasheaterbox && !c.writes.isEmpty()) {
            // RAM, 0.4 s, EEPROM, then the read-back 2 s later; the box waits for it.
            EXPECT_GE(timed[1].first - timed[0].first, 400);
            EXPECT_GE(timed[2].first - timed[1].first, 2000);
            EXPECT_EQ(fac().gasheaterbox, QStringLiteral("--"));
        }
    }
}

TEST_F(FactoryWindow, ValveBlockAutoheightAndArgonWriteTheUsersClickOnly)
{
    factory::facsetform *w = window();
    click(w->valve12vcheck);
    click(w->valve12vcheck);
    // The two clicks write the two bytes fd and 8c, each to RAM 474 and then EEPROM 1f3.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 474 fd", "we 1f3 fd", "wm 474 8c", "we 1f3 8c"}));
    EXPECT_EQ(w->valve12vcheck->text(), QStringLiteral("12V"));
    driver.clear();
    click(w->blockhoogverzetCheck);
    // The box writes RAM 308 and EEPROM 118, then reads six bytes from 303.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 308 1", "we 118 1", "rm 303 6"}));
    // The decoder's change under its guard writes nothing and shows.
    driver.clear();
    {
        // Holding BlockHoogverzetClick while the model changes makes the box's handler skip its
        // writes. The replydecoded signal then only brings the control in line with the model.
        const core::ScopedGuard quiet(fac().BlockHoogverzetClick);
        fac().setblockhoogverzetCheck(false);
    }
    emit state().events.replydecoded();
    EXPECT_FALSE(w->blockhoogverzetCheck->isChecked());
    EXPECT_EQ(driver.writes(), QStringList());
    // Argon: RAM, EEPROM, the round robin to the liquid's re-read, the texts; during the
    // start-up fetch nothing is sent.
    timed.clear();
    click(w->argonpumpcheck);
    // Two timed commands, RAM 129 and then EEPROM a1, at least 400 ms apart. Afterwards the medium
    // type is 1, the round robin is at item 100, and the calibration caption reads -186.
    ASSERT_EQ(timed.size(), 2);
    EXPECT_EQ(timed[0].second, QStringLiteral("wm 129 1"));
    EXPECT_EQ(timed[1].second, QStringLiteral("we a1 1"));
    EXPECT_GE(timed[1].first - timed[0].first, 400);
    EXPECT_EQ(state().pump.mediumtype, 1);
    EXPECT_EQ(state().refresh.roundrobinitem, 100);
    EXPECT_EQ(state().calibrateform.calmain196button, QStringLiteral("calibrate -186"));
    driver.clear();
    // With argon events blocked, the click still flips the medium type back to 0 and resets the
    // calibration texts, but sends nothing.
    state().paths.argoneventsblocked = true;
    click(w->argonpumpcheck);
    EXPECT_EQ(driver.writes(), QStringList());
    EXPECT_EQ(state().pump.mediumtype, 0);
    EXPECT_EQ(state().calibrateform.Label13, QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30"));
}

TEST_F(FactoryWindow, TestButtonsSendTheirCommandsInOrder)
{
    factory::facsetform *w = window();
    struct Case {
        QPushButton *button;
        QStringList commands;
    };
    // Each button's whole command list is compared in order. The pressure array reset writes 80 to
    // the eight even addresses 140 to 14e, then ce, 43f, and 140 once more with 10.
    const Case cases[] = {
        {w->ONbutton, {"pon"}},
        {w->OFFbutton, {"pof"}},
        {w->maxoffbutton, {"wm 363 c8"}},
        {w->Onminclrbutton, {"wm 368 0"}},
        {w->PIDreadibutton, {"wm 296 0"}},
        {w->readfrozenbutton, {"rm 43d 1"}},
        {w->presarrresetbutton,
         {"wm 140 80", "wm 142 80", "wm 144 80", "wm 146 80", "wm 148 80", "wm 14a 80", "wm 14c 80", "wm 14e 80", "wm ce 0",
          "wm 43f 1", "wm 140 10"}},
    };
    for (const Case &c : cases) {
        driver.clear();
        click(c.button);
        EXPECT_EQ(driver.writes(), c.commands) << c.button->objectName().toStdString();
    }
    // After the frozen read, the label shows "...." until a reply fills it.
    EXPECT_EQ(w->frozenseclabel->text(), QStringLiteral("...."));
    state().frmPump.maxmSeeconds = 40;
    state().frmPump.maxmSeecondsA = 12;
    // The zero button clears both counters.
    click(w->zerobutton);
    EXPECT_EQ(state().frmPump.maxmSeeconds, 0);
    EXPECT_EQ(state().frmPump.maxmSeecondsA, 0);
}

TEST_F(FactoryWindow, PingIsSentByTheMainLoopOrDroppedAfterFiveSeconds)
{
    factory::facsetform *w = window();
    time.run();
    click(w->pingbutton);
    // A click sends nothing itself: it only marks the ping pending and blanks the box.
    EXPECT_EQ(w->pingbox->text(), QStringLiteral("--"));
    EXPECT_TRUE(state().link.pingpending);
    // The main loop sends it.
    time.advance(700);
    // doeping is the main loop's hook. It sends "rm 64", clears the pending flag and records
    // PingTime as seconds since midnight from the platform clock.
    w->doeping();
    EXPECT_EQ(driver.writes(), QStringList{"rm 64"});
    EXPECT_FALSE(state().link.pingpending);
    EXPECT_NEAR(fac().PingTime, platform::clock().secondsSinceMidnight(), 0.01);

    // No main loop runs: after 5 s the ping is dropped, the box keeps "--".
    driver.clear();
    click(w->pingbutton);
    // At 4.9 s the ping is still pending; by 5.1 s it has been dropped without anything being
    // sent.
    core::waitseconds(4.9f);
    EXPECT_TRUE(state().link.pingpending);
    core::waitseconds(0.2f);
    EXPECT_FALSE(state().link.pingpending);
    EXPECT_EQ(w->pingbox->text(), QStringLiteral("--"));
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(FactoryWindow, DriverDebugAndItsStartMarker)
{
    factory::facsetform *w = window();
    click(w->debugbutton);
    click(w->debugbutton);
    // Only SetDebug calls are filtered from the driver's call log, so two clicks give 1 then 0.
    EXPECT_EQ(driver.calls.filter(QStringLiteral("SetDebug")), (QStringList{"SetDebug 1", "SetDebug 0"}));
    const QString marker = datafile(QStringLiteral("debugdriver.sys"));
    // Ticking the box writes the marker file with its one CRLF-ended line.
    click(w->loaddriverdebugcheck);
    ASSERT_TRUE(QFile::exists(marker));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("debugdriver ON\r\n"));
    f.close();
    // A reload finds the marker and ticks the box.
    state().forms.unload(QStringLiteral("facsetform"));
    w = window();
    EXPECT_TRUE(w->loaddriverdebugcheck->isChecked());
    click(w->loaddriverdebugcheck);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(FactoryWindow, StripChartStepsAndCursors)
{
    factory::facsetform *w = window();
    w->show();
    time.run();
    driver.registers[regFLgewenst] = 100;
    driver.registers[regHeaterValue] = 128;
    driver.adc[{snPresINT, rsInt}] = 60;
    driver.adc[{snMain, rsInt}] = 510;
    state().PIDform.setpointinsteps = 500;
    fac().rawpress = 60;
    fac().PressFraction = 128;
    fac().fineheatcounter = 10;
    fac().PresWWnu = 26;
    // Slider 0 sets a 1.0 s step and slider 9 a 0.1 s step. Each run reads four bytes from 433, so
    // two runs give two reads.
    for (int slider : {0, 9}) {
        w->timer8slider->setValue(slider);
        w->Timer8_Timer();
        EXPECT_NEAR(state().scheduler.timer8interval, slider == 0 ? 1.0 : 0.1, 1e-6);
    }
    EXPECT_EQ(driver.writes(), (QStringList{"rm 433 4", "rm 433 4"}));
    EXPECT_EQ(w->flwantlabel->text(), QStringLiteral("49"));
    EXPECT_EQ(w->presslabel->text(), QStringLiteral("169"));
    EXPECT_EQ(w->rawpresslabel->text(), QStringLiteral("169"));
    EXPECT_EQ(w->heaterlabel->text(), QStringLiteral("50.2%"));
    EXPECT_EQ(w->pressfraclabel->text(), QStringLiteral("A 8"));
    EXPECT_EQ(w->part3label->text(), QStringLiteral("26~0.50"));
    EXPECT_EQ(w->timer8label->text(), QStringLiteral("timer8off"));
    const factory::ChartPicture *p = w->Pic1;
    // Segment 133 holds the newest sample. Its Y1 equals segment 132's Y2, so consecutive segments
    // join.
    EXPECT_EQ(p->flwantlijn[133]->Y2, 49);
    EXPECT_EQ(p->flwantlijn[133]->Y1, 49);
    EXPECT_EQ(p->flwantlijn[132]->Y2, 49);
    EXPECT_EQ(p->PIDcopylijn[133]->Y2, 79);
    EXPECT_EQ(p->pressline[133]->Y2, 169);
    EXPECT_EQ(p->zeroflowline[133]->Y2, 229);
    EXPECT_EQ(p->Lein[133]->Y2, 20);
    EXPECT_TRUE(p->cursorline->Visible);
    // A pending ping leaves the step after its period: "timer8ON" stays.
    state().link.pingpending = true;
    driver.clear();
    w->Timer8_Timer();
    EXPECT_EQ(w->timer8label->text(), QStringLiteral("timer8ON"));
    EXPECT_EQ(driver.writes(), QStringList());
    state().link.pingpending = false;

    // Cursors: a click at 100, then two arrow-downs.
    QTest::mouseClick(w->Pic1, Qt::LeftButton, {}, QPoint(50, 100));
    EXPECT_EQ(p->cursorline->Y1, 100);
    EXPECT_EQ(p->cursorline2->Y1, 70);
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(p->cursorline->Y2, 102);
    EXPECT_EQ(p->cursorline2->Y2, 72);
    EXPECT_EQ(w->keylabel->text(), QStringLiteral("40 Down"));
    // A key's code shows whole with its name.
    QTest::keyClick(w, Qt::Key_PageDown);
    // PgDown is shown in the key label but does not move the cursor, which stays at 102.
    EXPECT_EQ(w->keylabel->text(), QStringLiteral("34 PgDown"));
    // The label must be wide enough to show the code and name unclipped.
    EXPECT_LE(w->keylabel->fontMetrics().horizontalAdvance(w->keylabel->text()), w->keylabel->contentsRect().width());
    EXPECT_EQ(p->cursorline->Y2, 102);

    // The box switches the scheduler's task; a driver reconnect stops it with the box ticked.
    click(w->timer8ONcheck);
    EXPECT_TRUE(state().scheduler.timer8taskon);
    EXPECT_TRUE(fac().timer8ONcheck);
    // Clearing the task outside the box, as a reconnect does, leaves the box ticked after
    // showstate. The next click then turns the task and the model off.
    state().scheduler.timer8taskon = false;
    w->showstate();
    EXPECT_TRUE(w->timer8ONcheck->isChecked());
    click(w->timer8ONcheck);
    EXPECT_FALSE(state().scheduler.timer8taskon);
    EXPECT_FALSE(fac().timer8ONcheck);
}

TEST_F(FactoryWindow, TheSchedulerRunsTheChartAtItsPeriod)
{
    factory::facsetform *w = window();
    // The scheduler is started and given a pass every PassMs of virtual time, so the chart runs
    // from its scheduled task alone.
    core::MasterScheduler::init();
    time.every(core::Mastertimerform::PassMs, [] { core::MasterScheduler::pass(); });
    time.run();
    struct Case {
        int slider;
        int low, high;   // steps in 3 s
    };
    // 0.1 s a step (the time base's 1/64 s and the 15 ms passes round it up a little), 1.0 s.
    for (const Case &c : {Case{9, 24, 31}, Case{0, 2, 4}}) {
        SCOPED_TRACE(c.slider);
        w->timer8slider->setValue(c.slider);
        w->timer8ONcheck->click();
        // Half a second passes before the writes are cleared, so the task's first step does not
        // count toward the 3 s window.
        core::waitseconds(0.5f);
        driver.clear();
        core::waitseconds(3);
        const qsizetype steps = driver.writes().count(QStringLiteral("rm 433 4"));
        EXPECT_GE(steps, c.low);
        EXPECT_LE(steps, c.high);
        // A second click turns the task off before the next slider value, so every case starts
        // from a stopped task.
        w->timer8ONcheck->click();
        EXPECT_FALSE(state().scheduler.timer8taskon);
    }
    time.stop();
}

TEST_F(FactoryWindow, TheChartStartsAtOnceAfterThePCsClockWentForward)
{
    factory::facsetform *w = window();
    core::MasterScheduler::init();
    time.every(core::Mastertimerform::PassMs, [] { core::MasterScheduler::pass(); });
    time.run();
    core::waitseconds(1);
    // Summer time, or a manual or network time step: the time of day an hour on.
    time.clock().setTimeOfDay(time.clock().timeOfDay().addSecs(3600));
    w->timer8slider->setValue(0);
    driver.clear();
    w->timer8ONcheck->click();
    core::waitseconds(3);
    // The first step at the next pass, then one a second.
    EXPECT_GE(driver.writes().count(QStringLiteral("rm 433 4")), 3);
    w->timer8ONcheck->click();
    time.stop();
}

TEST_F(FactoryWindow, AMouseMoveOverASetPointFrameCountsAsATouch)
{
    factory::facsetform *w = window();
    selecttab(w, 2);
    // The counter starts at 5, and a plain mouse move sent to each set-point frame must bring it
    // to 0.
    for (QWidget *frame : {static_cast<QWidget *>(w->levelsetframe), static_cast<QWidget *>(w->tempsetpointframe)}) {
        fac().BlokSendrmTeller = 5;
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), frame->mapToGlobal(QPointF(20, 20)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(frame, &move);
        EXPECT_EQ(fac().BlokSendrmTeller, 0) << frame->objectName().toStdString();
    }
}

TEST_F(FactoryWindow, TheRawCountConverterShowsTheVesselSensorsWholeDegrees)
{
    factory::facsetform *w = window();
    // The vessel sensor calibrated with 135 and 470 counts: 442 reads -1 degree.
    state().calibration.ln2[0] = 135;
    state().calibration.warm[0] = 470;
    const QString degrees = QString(QChar(176)) + QLatin1Char('C');
    struct Case {
        const char *count, *shown;
    };
    // A count outside the table, one beyond 16 bits and no number clear the box: no earlier
    // reading stays beside a new count.
    const Case cases[] = {{"442", "-1"}, {" 442.4 ", "-1"}, {"1000", ""}, {"442", "-1"}, {"x", ""}, {"442", "-1"}, {"70000", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        w->rawinputbox->setText(QLatin1String(c.count));
        click(w->rawISbutton);
        // The result carries the degree sign, built from character 176, and "C"; failures leave
        // the box empty.
        EXPECT_EQ(w->rawgradenbox->text(), *c.shown ? QLatin1String(c.shown) + degrees : QString());
    }
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(FactoryWindow, EscClosesTheWindowFromAnyControlAndWhatWasTypedComesBackWithIt)
{
    // Without a window manager there is no close box: Esc is the way out, also from a box.
    factory::facsetform *w = window();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->dewarmidboxR->setFocus();
    w->dewarmidboxR->selectAll();
    // selectAll makes the typed "123" replace the box's contents before Esc is pressed.
    QTest::keyClicks(w->dewarmidboxR, QStringLiteral("123"));
    QTest::keyClick(w->dewarmidboxR, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Loaded still: the reply decoder goes on filling it.
    EXPECT_TRUE(state().forms.isLoaded(QStringLiteral("facsetform")));
    // While the window is hidden, the decoder sets the model to 45 and signals.
    fac().setdewarmidboxR(QStringLiteral("45"));
    emit state().events.replydecoded();
    // Opened again from another window, what was typed is there, with the keys.
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 10000));
    // The typed "123" is shown instead of the decoder's 45, and the focus returns to the same box.
    EXPECT_EQ(w->dewarmidboxR->text(), QStringLiteral("123"));
    EXPECT_EQ(QApplication::focusWidget(), w->dewarmidboxR);
}
