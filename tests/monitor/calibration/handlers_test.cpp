// The calibration window's handlers at the core's send boundary, on the fake driver and virtual
// time: what each click sends for the pump at hand, what it refuses, what it shows.
#include "windowfixture.h"

#include "pswform.h"
#include "registration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace calibrationtest;

namespace {

// Fixture for the handler tests. Its constructor starts virtual time and stamps every driver write
// with the virtual time it happened at. The stamps let a test check the spacing between writes,
// not just their order.
class Handlers : public CalibrationWindowTest {
protected:
    Handlers()
    {
        time.run();
        // Each write appends one entry to timed. sent() clears timed together with the driver's
        // log, so entry i lines up with the i-th string the next sent() returns.
        driver.onwrite = [this](const QString &c) { timed << qMakePair(time.now(), c); };
    }
    // What went to the driver since the last look.
    QStringList sent()
    {
        // Returns the writes and then empties the log, so each call sees only what happened since
        // the previous one. Tests call it once with the result dropped to discard writes made
        // while the window loaded or a slider moved.
        const QStringList w = driver.writes();
        driver.clear();
        timed.clear();
        return w;
    }
    // In these tests 5 means the handler holds the item, 2 is the value after the slider loses
    // focus, and 0 is the value after a write releases it.
    qint16 counter(int item) { return scope.state().refresh.refreshcounters[std::size_t(item)]; }
    QStringList boxes()
    {
        // Clears the shown texts after returning them, so an empty result means no message box
        // since the last look.
        const QStringList t = dialogs.shownTexts();
        dialogs.clear();
        return t;
    }
    QList<QPair<qint64, QString>> timed;
};

// The command every accepted calibration write ends with, and the one param_init sends from
// firmware 811 on.
const QString Reload = QStringLiteral("wm bd ff");

} // namespace

// 300 is 0x12c. Firmware 717 writes the ninth bit (1) to 1c6/13d before the low byte 2c goes to
// 1c7/13e. Firmware 716 writes only 2c, so the ninth bit is lost. The L31 uses other addresses:
// 100 goes out as 64 and 70 as 46, and the linear box follows as 1 or 0 to 55/7c.
TEST_F(Handlers, FlowPresetWriteByFirmwareAndModel)
{
    struct Case {
        const char *name;
        qint16 firmware;
        bool l31, linear;
        int value;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"7.16 only the low byte", 716, false, false, 300, {"we 1c7 2c", "wm 13e 2c", "rm 13b 4"}},
        {"7.17 ninth bit first", 717, false, false, 300, {"we 1c6 1", "wm 13d 1", "we 1c7 2c", "wm 13e 2c", "rm 13b 4"}},
        {"255 is a byte", 863, false, false, 255, {"we 1c6 0", "wm 13d 0", "we 1c7 ff", "wm 13e ff", "rm 13b 4"}},
        {"L31 linear", 863, true, true, 100, {"we 7b 64", "wm 7a 64", "we 55 1", "wm 7c 1", "rm 7a 3"}},
        {"L31 not linear", 863, true, false, 70, {"we 7b 46", "wm 7a 46", "we 55 0", "wm 7c 0", "rm 7a 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Firmware, model and the saved slider position are set before reload(), so each case's
        // window is built from that state.
        state().pump.firmwareversion = c.firmware;
        state().frmPump.ISL31 = c.l31;
        cal().flowpresetslider.value = 0;
        calibration::calibrateform *w = reload();
        picktab(w, 2);
        w->logaritmcheck->setChecked(c.linear);
        // setChecked does not run the click handler, so the handler is called directly to apply
        // the box.
        w->logaritmcheck_Click();
        w->flowpresetslider->setValue(c.value);
        EXPECT_EQ(counter(1), 5);   // held while the user moves it
        // Drops the writes made while loading and moving the slider, so only the button's writes
        // are compared.
        sent();
        w->writeflowpresetbutton->click();
        EXPECT_EQ(sent(), c.expected);
        // After a write the write button gets its caption back, the read button shows busy until
        // the value comes back, and item 1 is released.
        EXPECT_EQ(w->writeflowpresetbutton->text(), QStringLiteral("write in pump"));
        EXPECT_EQ(w->readflowbutton->text(), QStringLiteral("busy"));
        EXPECT_EQ(counter(1), 0);
    }
}

TEST_F(Handlers, FlowPresetNeverBeyondNineBits)
{
    // The M24's slider ends at 511: the highest count it writes is 1 and ff.
    state().frmPump.ISM00 = state().frmPump.ISM24 = true;
    calibration::calibrateform *w = window();
    picktab(w, 2);
    w->flowpresetslider->setValue(600);
    // The slider clamps 600 to 511 (0x1ff), which is why the write below sends ninth bit 1 and low
    // byte ff.
    EXPECT_EQ(w->flowpresetslider->value(), 511);
    sent();
    w->writeflowpresetbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we 1c6 1", "wm 13d 1", "we 1c7 ff", "wm 13e ff", "rm 13b 4"}));

    // The factory setup's writer: 77 is 4d; a count beyond nine bits is refused with a beep.
    qint16 value = 77;
    // Unlike the button, this writer sends no read-back. It leaves its argument at 77, and for 600
    // it sends nothing and only beeps once.
    w->writeflowpreset(value);
    EXPECT_EQ(sent(), (QStringList{"we 1c6 0", "wm 13d 0", "we 1c7 4d", "wm 13e 4d"}));
    EXPECT_EQ(value, 77);
    value = 600;
    const int beeps = w->beeps();
    w->writeflowpreset(value);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(w->beeps(), beeps + 1);
}

TEST_F(Handlers, FlowSliderHoldsAndLeavesItsItem)
{
    calibration::calibrateform *w = window();
    picktab(w, 2);
    // Sends focus events straight to the slider, as tab navigation would, without needing a shown
    // window to own focus.
    const auto focus = [](QWidget *c, QEvent::Type t) {
        QFocusEvent e(t, Qt::TabFocusReason);
        QApplication::sendEvent(c, &e);
    };
    focus(w->flowpresetslider, QEvent::FocusIn);
    EXPECT_EQ(counter(1), 5);
    w->flowpresetslider->setValue(77);
    EXPECT_EQ(w->flowslidervaluelabel->text(), QStringLiteral("40mBar"));
    // The slider's raw value 77 is shown in hex as 4d. The pressure it stands for is shown both in
    // the other label and in the tooltip.
    EXPECT_EQ(w->flowpresetsliderlabel->text(), QStringLiteral("(4d)"));
    EXPECT_EQ(w->flowpresetsliderlabel->toolTip(), QStringLiteral("40mBar"));
    focus(w->flowpresetslider, QEvent::FocusOut);
    EXPECT_EQ(counter(1), 2);
    // The "linear" box holds the item anew at each change, its caption follows it.
    state().refresh.refreshcounters[1] = 0;
    w->logaritmcheck->click();
    EXPECT_EQ(w->logaritmcheck->text(), QStringLiteral("logarithmic"));
    EXPECT_EQ(counter(1), 5);
    w->logaritmcheck->click();
    EXPECT_EQ(w->logaritmcheck->text(), QStringLiteral("linear"));
}

TEST_F(Handlers, TemperaturePresetWriteAndRead)
{
    // 300 is 0x12c: above firmware 860 the ninth bit 1 goes to 1c9/136 and 2c to 1c8/13f. At 860
    // the slider ends at 255, and 200 goes out as c8 alone.
    for (const auto &[firmware, value, expected] :
         {std::tuple{qint16(861), 300, QStringList{"we 1c9 1", "wm 136 1", "we 1c8 2c", "wm 13f 2c"}},
          std::tuple{qint16(860), 200, QStringList{"we 1c8 c8", "wm 13f c8"}}}) {
        SCOPED_TRACE(firmware);
        state().pump.firmwareversion = firmware;
        calibration::calibrateform *w = reload();
        EXPECT_EQ(w->temppresetslider->maximum(), firmware > 860 ? 340 : 255);
        w->temppresetslider->setValue(value);
        EXPECT_EQ(counter(2), 5);
        EXPECT_EQ(w->temppresetsliderlabel->text(), QString::number(value, 16));
        sent();
        w->writetemppresetbutton->click();
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(w->temppresetlabel->text(), QStringLiteral("busy"));
        EXPECT_EQ(w->readtempbutton->text(), QStringLiteral("busy"));
        // A write starts the read countdown at 16 and releases item 2.
        EXPECT_EQ(state().tools.temppresetcountdown, 16);
        EXPECT_EQ(counter(2), 0);
    }
    // A slider at 0 knows no preset: its read button says so.
    calibration::calibrateform *w = window();
    w->temppresetslider->setValue(0);
    EXPECT_EQ(w->readtempbutton->text(), QStringLiteral("busy"));
    w->temppresetslider->setValue(5);
    EXPECT_EQ(w->readtempbutton->text(), QStringLiteral("read"));
    state().tools.temppresetcountdown = 0;
    w->readtempbutton->click();
    EXPECT_EQ(state().tools.temppresetcountdown, 16);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(Handlers, CooldownBoostOnlyOnceAValueIsKnown)
{
    calibration::calibrateform *w = window();
    // Before the boost was read or moved: a beep, nothing sent.
    w->writecooldownbutton->click();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(w->beeps(), 1);
    // Moving the slider makes a value known and holds item 6. The value 30 is written as 37, then
    // read back from 274.
    w->cooldownslider->setValue(30);
    EXPECT_EQ(w->newpresserbijllabel->text(), QStringLiteral("30"));
    EXPECT_EQ(counter(6), 5);
    w->writecooldownbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we c4 37", "wm 274 37", "rm 274 1"}));
    EXPECT_EQ(w->cooldownlabel->text(), QStringLiteral("busy"));
    EXPECT_EQ(w->readcooldownbutton->text(), QStringLiteral("busy"));
    EXPECT_EQ(counter(6), 0);
}

TEST_F(Handlers, ThumbwheelRangeNeedsAChosenEntry)
{
    calibration::calibrateform *w = window();
    // Entry index 3 is written as 4. The write then clears the selection both in the widget and in
    // the saved state.
    w->thumbwheelcombo->setCurrentIndex(3);
    w->thumbwheelbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we 7a 4", "wm 74 4"}));
    EXPECT_EQ(w->thumbwheelcombo->currentIndex(), -1);
    EXPECT_EQ(cal().thumbwheelcombo, -1);
    // A write clears the list: a second click has no entry and writes nothing.
    w->thumbwheelbutton->click();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(w->beeps(), 1);
}

TEST_F(Handlers, AutoflowWritesRamFirstFromFirmware860)
{
    for (const qint16 firmware : {qint16(860), qint16(859)}) {
        SCOPED_TRACE(firmware);
        state().pump.firmwareversion = firmware;
        // At 860 the RAM write comes first, then the EEPROM write at least 400 ms of virtual time
        // later, then a read-back. At 859 only the read is sent.
        calibration::calibrateform *w = reload();
        sent();
        w->autoflowcheck->click();
        // Copied before sent() clears the stamps.
        const auto at = timed;
        if (firmware == 860) {
            ASSERT_EQ(sent(), (QStringList{"wm 318 1", "we 128 1", "rm 318 1"}));
            EXPECT_GE(at[1].first - at[0].first, 400);
        } else {
            EXPECT_EQ(sent(), QStringList{"rm 318 1"});
        }
        // Resets the saved box, so the next pass's click turns it on again from the same starting
        // state.
        cal().autoflowcheck = false;
    }
}

TEST_F(Handlers, StandbyPressureChoice)
{
    calibration::calibrateform *w = window();
    picktab(w, 10);
    // Choosing an option holds item 1. Option 0 is written as 1 and the prepress option as 0, each
    // to 1c4/13b and then read back.
    w->OptionActive0->click();
    EXPECT_EQ(counter(1), 5);
    w->activepressbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we 1c4 1", "wm 13b 1", "rm 13b 4"}));
    w->OptionActivePrepress->click();
    w->activepressbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we 1c4 0", "wm 13b 0", "rm 13b 4"}));
}

TEST_F(Handlers, PowerUpButtons)
{
    state().frmPump.ISM00 = state().frmPump.ISM24 = true;
    calibration::calibrateform *w = window();
    // Set after the window exists, to check that the off button clears both boxes whatever the
    // saved state was.
    cal().CheckM20on = true;
    // Zeros go to two EEPROM/RAM pairs, then 9f is read back.
    w->ContM20OFFbutton->click();
    EXPECT_EQ(sent(), (QStringList{"we 061 0", "wm 9f 0", "we 062 0", "wm 231 0", "rm 9f 1"}));
    EXPECT_FALSE(w->CheckM20on->isChecked());
    EXPECT_FALSE(w->CheckM20off->isChecked());
}

TEST_F(Handlers, RoughCalibrationThenReload)
{
    state().frmPump.ISM00 = state().frmPump.ISM22 = true;
    calibration::calibrateform *w = window();
    w->main1->click();
    EXPECT_EQ(sent(), (QStringList{"we 16 27", "we 17 00", "we 96 cc", "we 97 00", "we 23 13", "we 33 07", "we 76 26",
                                   "we 77 33", Reload}));
    // Called directly. Both rough buttons write fixed byte pairs and finish with Reload.
    w->extradouble_Click();
    EXPECT_EQ(sent(), (QStringList{"we 14 fa", "we 15 00", "we 94 8a", "we 95 02", "we 22 1a", "we 32 3d", Reload}));
}

// The expected bytes, from the cases below: main -196 at reading 146 writes 91, and in mode 22
// reading 181 writes b4. Main +20 at 461 writes the pair d6/01 (470), and 487 is refused as too
// warm in mode 2 but accepted in mode 22. For the vessel, readings 0 and argon 38 are refused with
// a box, though Reload is still sent. Argon 39 is accepted.
TEST_F(Handlers, FineCalibrationReadingsToWritesOrRefusal)
{
    struct Case {
        const char *name;
        QPushButton *calibration::calibrateform::*button;
        int sensor, reading;
        qint16 mode = 2, medium = 0;
        int extracold = 150, slider = 0;
        QStringList expected;
        const char *box = nullptr;
    };
    using C = calibration::calibrateform;
    const QString cold = QStringLiteral("sensor is NOT cold, put sensor fully in LN2 first");
    const QList<Case> cases = {
        {"main -196", &C::calmain196button, snMain, 146, 2, 0, 150, 0, {"we 16 91", "we 17 00", Reload}},
        {"main -196 argon, extra above 120", &C::calmain196button, snMain, 146, 2, 1, 150, 0, {"we 16 79", "we 17 00", Reload}},
        {"main -196 argon, extra 100", &C::calmain196button, snMain, 146, 2, 1, 100, 0, {"we 16 7e", "we 17 00", Reload}},
        {"main -196 not cold", &C::calmain196button, snMain, 85, 2, 0, 150, 0, {}, "sensor is NOT cold, put sensor fully in LN2 first"},
        {"main -196 argon not cold", &C::calmain196button, snMain, 85, 2, 1, 150, 0, {}, "sensor is NOT cold, put sensor fully in LAr first"},
        {"main -196 mode 22", &C::calmain196button, snMain, 181, 22, 0, 150, 0, {"we 16 b4", "we 17 00", Reload}},
        {"main +20", &C::calmain20button, snMain, 461, 2, 0, 150, 0, {"we 96 d6", "we 97 01", Reload}},
        {"main +20 too warm", &C::calmain20button, snMain, 487, 2, 0, 150, 0, {}, "sensor is NOT warm, make sensor on 20 C first"},
        {"main +20 mode 22", &C::calmain20button, snMain, 487, 22, 0, 150, 0, {"we 96 f0", "we 97 01", Reload}},
        {"main +30 slider", &C::calmain30button, snMain, 460, 2, 0, 150, 10, {"we 96 d6", "we 97 01", Reload}},
        {"extra +30", &C::calextra30button, snextra, 470, 2, 0, 150, 0, {"we 94 d6", "we 95 01", Reload}},
        {"extra -196 low byte only", &C::calextra196button, snextra, 145, 2, 0, 150, 0, {"we 14 91", Reload}},
        {"vessel -196", &C::calibratevesselbutton, snVessel, 239, 2, 0, 150, 0, {"we 10 ed", "we 11 0", "re 10 10", Reload}},
        {"vessel -196 at 0", &C::calibratevesselbutton, snVessel, 0, 2, 0, 150, 0, {Reload}, "wrong value"},
        {"vessel -196 argon 38", &C::calibratevesselbutton, snVessel, 38, 2, 1, 150, 0, {Reload}, "wrong value"},
        {"vessel -196 argon 39", &C::calibratevesselbutton, snVessel, 39, 2, 1, 150, 0, {"we 10 1", "we 11 0", "re 10 10", Reload}},
        {"vessel +30", &C::calibratevessel30button, snVessel, 639, 2, 0, 150, 0, {"we 90 7d", "we 91 02", Reload}},
    };
    // One window serves every case. Only the state, the sliders and the ADC reading change between
    // cases.
    calibration::calibrateform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state().frmPump.PUMPINGMOODE = c.mode;
        state().pump.mediumtype = c.medium;
        state().frmPump.extracold = c.extracold;
        w->MainSlider->setValue(c.slider);
        w->ExtraSlider->setValue(c.slider);
        // The reading the button's handler gets for the case's sensor from the fake driver.
        driver.adc[{c.sensor, rsInt}] = c.reading;
        sent();
        (w->*c.button)->click();
        EXPECT_EQ(sent(), c.expected);
        EXPECT_EQ(boxes(), c.box ? QStringList{QString::fromLatin1(c.box)} : QStringList{});
    }
    // Label27 follows the main slider. Both sliders span -20 to 20.
    EXPECT_EQ(w->Label27->text(), QStringLiteral("0"));
    w->MainSlider->setValue(-20);
    EXPECT_EQ(w->Label27->text(), QStringLiteral("-20"));
    EXPECT_EQ(w->MainSlider->minimum(), -20);
    EXPECT_EQ(w->ExtraSlider->maximum(), 20);
}

TEST_F(Handlers, PressureZeroAndHeightCalibration)
{
    calibration::calibrateform *w = window();
    // Reading 30 is written as 1d (29). Readings 6 and 0 are refused with a box and send nothing.
    for (const auto &[reading, expected] :
         {std::pair{30, QStringList{"we 1c 1d", "re 10 10", "we 1d 0", "wm c9 0", "wm c8 1d"}}, std::pair{6, QStringList{}},
          std::pair{0, QStringList{}}}) {
        SCOPED_TRACE(reading);
        driver.adc[{snPresINT, rsInt}] = reading;
        w->calibratepressurebutton->click();
        EXPECT_EQ(sent(), expected);
        EXPECT_EQ(boxes(), expected.isEmpty() ? QStringList{QStringLiteral("wrong value")} : QStringList{});
    }

    struct Height {
        const char *box;
        qint16 last;
        QStringList expected;
        bool refused;
    };
    const QString far = QStringLiteral("wrong value, must be +/-10 close to last value");
    // 58 lies within 10 of 50 and is written as 3a. At 47 it is 11 away and is refused, but the
    // read-back still goes out. -3 is refused even though it is within 10 of 5. "abc" and "0" send
    // nothing and show no box.
    for (const Height &h : {Height{"58", 50, {"we 116 3a", "wm 306 3a", "rm 303 6"}, false},
                            Height{"58", 47, {"rm 303 6"}, true}, Height{"-3", 5, {"rm 303 6"}, true},
                            Height{"abc", 50, {}, false}, Height{"0", 50, {}, false}}) {
        SCOPED_TRACE(h.box);
        cal().pressensHcalibration = h.last;
        w->pressenscalbox->setText(QString::fromLatin1(h.box));
        w->writepresscalbutton->click();
        EXPECT_EQ(sent(), h.expected);
        EXPECT_EQ(boxes(), h.refused ? QStringList{far} : QStringList{});
        // Only the accepted case has three writes, and only then does the box show busy while
        // waiting for the read.
        if (h.expected.size() == 3) {
            EXPECT_EQ(w->pressenscalbox->text(), QStringLiteral("busy"));
        }
    }
}

TEST_F(Handlers, SetPointReadout)
{
    driver.presets[{reMain, prWarm}] = 200;
    driver.presets[{reMain, prcold}] = 190;
    driver.presets[{reMain, prEELN2}] = 150;
    driver.presets[{reextra, prWarm}] = 100;
    driver.presets[{reextra, prcold}] = 140;
    driver.presets[{reextra, prEELN2}] = 145;
    calibration::calibrateform *w = window();
    w->setpointsreadbutton->click();
    // H is warm minus cold (200-190=10, A), and L is cold minus EELN2 (190-150=40, 28), both in
    // hex.
    EXPECT_EQ(w->setpmainHval->text(), QStringLiteral("A"));
    EXPECT_EQ(w->setpmainLval->text(), QStringLiteral("28"));
    EXPECT_EQ(w->setpmainH->text(), QStringLiteral("200"));
    EXPECT_EQ(w->setpmainL->text(), QStringLiteral("190"));
    EXPECT_EQ(w->setpmainHU->text(), QStringLiteral("0.978"));
    // Negative differences: the four digits of the 16-bit value.
    EXPECT_EQ(w->setpextraHval->text(), QStringLiteral("FFD8"));
    EXPECT_EQ(w->setpextraLval->text(), QStringLiteral("FFFB"));
    EXPECT_TRUE(w->setpmainHdegree->text().endsWith(QChar(176) + QStringLiteral("C")));
}

TEST_F(Handlers, ResetHandsOverToTheDriver)
{
    calibration::calibrateform *w = window();
    w->temppresetslider->setValue(40);
    w->teststartlabel->setText(QStringLiteral("started"));
    driver.clear();
    w->restartbutton->click();
    // Besides handing the reset to the driver, the handler disables the button and clears the test
    // label and the temperature slider, both in the widget and in the saved state.
    EXPECT_FALSE(w->restartbutton->isEnabled());
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("DoPumpReset")));
    EXPECT_EQ(state().link.deferredaction, 99);
    EXPECT_TRUE(w->teststartlabel->text().isEmpty());
    EXPECT_EQ(w->temppresetslider->value(), 0);
    EXPECT_EQ(cal().temppresetslider.value, 0);
}

TEST_F(Handlers, ParameterReloadBetweenQueueDrains)
{
    calibration::calibrateform *w = window();
    // 810 sends nothing and 811 sends Reload, so the reload starts at firmware 811.
    state().pump.firmwareversion = 810;
    w->param_init();
    EXPECT_TRUE(sent().isEmpty());

    state().pump.firmwareversion = 811;
    w->param_init();
    EXPECT_EQ(sent(), QStringList{Reload});

    // A queue that never drains: the box after 5 s, then the reload all the same.
    driver.waitingcommands = 3;
    const qint64 start = time.now();
    w->param_init();
    // Read without clearing, because the boxes are checked next. The sent() below clears the log.
    EXPECT_EQ(driver.writes(), QStringList{Reload});
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.front(), QStringLiteral("waits are NOT 0  = :3\r\ntry to continue"));
    // Virtual time has to advance at least 12 s while the handler waits for the queue before it
    // reloads anyway.
    EXPECT_GE(time.now() - start, 12000);
    // The factory window reaches it by name.
    driver.waitingcommands = 0;
    sent();
    // This succeeds only while param_init can be invoked by name through Qt's meta-object system.
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "param_init"));
    EXPECT_EQ(sent(), QStringList{Reload});
}

TEST_F(Handlers, FactoryPageSmallHandlers)
{
    calibration::calibrateform *w = window();
    picktab(w, 10);
    // The password prompt's place follows the mouse over the page.
    cal().Left = 3000;
    cal().Top = 4500;
    // Left 3000 plus 600 plus 1000 gives 4600. Top 4500 plus 1500 minus 1000 gives 5000.
    w->factoryframe_MouseMove(600, 1500);
    EXPECT_EQ(state().password.pswformleft, 3000 + 600 + 1000);
    EXPECT_EQ(state().password.pswformtop, 4500 + 1500 - 1000);
    // Fahrenheit both ways.
    w->fahrenheitbutton->click();
    EXPECT_TRUE(state().display.fahrenheit);
    EXPECT_TRUE(cal().fahrenheitbutton);
    w->fahrenheitbutton->click();
    EXPECT_FALSE(state().display.fahrenheit);
    // Codes 77 and 79 through the gate; an in-house computer lets them through at once.
    core::registerCoreWindows(state().forms);
    QList<int> ran;
    core::setgatefunction(77, [&] { ran << 77; });
    core::setgatefunction(79, [&] { ran << 79; });
    state().paths.inhousecomputer = true;
    w->facsetbutton->click();
    w->nozzcalibrbutton_Click();
    EXPECT_EQ(ran, (QList<int>{77, 79}));
    // Elsewhere the prompt waits for the factory code; a wrong one runs nothing.
    state().paths.inhousecomputer = false;
    // Queued, so it runs only once events are processed after the click has put up the prompt. It
    // then enters a wrong code.
    QTimer::singleShot(0, [&] {
        if (auto *gate = state().forms.touchAs<core::pswform>(QStringLiteral("pswform"))) {
            gate->pswbox->setText(QStringLiteral("nonsense"));
            gate->enterbutton_Click();
        }
    });
    w->facsetbutton->click();
    EXPECT_EQ(ran, (QList<int>{77, 79}));
    // Cleared so the gate does not keep functions that capture the local list after the test ends.
    core::setgatefunction(77, {});
    core::setgatefunction(79, {});
}
