// The PID window: the set it shows, its display rules and widths, holds through the user's
// events on its controls, and its help window.

#include "pidfixture.h"
#include "scopedlocale.h"

#include "gating.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFocusEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using decodertest::dump;
using pidtest::PidTest;

// Checks what the PID window shows and how it reacts to the user, on the PidTest fixture with an
// English locale held for every test. The tests cover the parameter set picked by the pump mode
// and its reversed sliders, a set with one erased byte, the dosing label, widths in twips, clicks
// racing a state change, option and firmware gating, and close and load behaviour. They also cover
// the refresh holds that user gestures put on items and the PIDinfoform help window. Most tests
// feed pump replies through other(), often by way of parameters(), which answers the three
// parameter reads, then read widgets and state back.
class PidWindow : public PidTest {
protected:
    // Held as a member so every test formats numbers the English way, whatever the machine's
    // locale.
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    void parameters()
    {
        // Set "8": Td 5, 14, burst 20; set "6": 4, 11, 21. D 8 / 10, after-boost 2 / 3, P and I
        // 16, 8 / 8, 9.
        other(QStringLiteral("rm f8 6"), dump({5, 14, 20, 4, 11, 21}));
        other(QStringLiteral("rm 137 4"), dump({2, 3, 8, 10}));
        other(QStringLiteral("rm 2a0 5"), dump({16, 8, 8, 9, 10}));
    }
};

TEST_F(PidWindow, TheSlidersAndLabelsShowTheSetOfTheWorkingMode)
{
    struct Case {
        qint16 mode;
        int tdboost, tdsteady, burst, d, afterboost, p, i;
    };
    // Expected values of each set as decoded from the replies parameters() sends.
    const Case six{0, 4, 11, 21, 8, 2, 16, 8};
    const Case eight{0, 5, 14, 20, 10, 3, 8, 9};
    pid::PIDform *w = window();
    for (qint16 m : {6, 17, 22, 8, 3, 255}) {
        mode(m);
        parameters();
        // Modes 6, 17 and 22 show set "6"; every other mode tried, 3, 8 and 255 included, shows
        // set "8".
        const Case c = (m == 6 || m == 17 || m == 22) ? six : eight;
        SCOPED_TRACE(m);
        EXPECT_EQ(w->TD_Binpumplabel->text(), QString::number(c.tdboost));
        EXPECT_EQ(w->TB_Bsliderlabel->text(), QString::number(c.tdboost));
        EXPECT_EQ(w->TB_Bslider->value(), c.tdboost);
        EXPECT_EQ(w->TB_S_Lslider->value(), c.tdsteady);
        EXPECT_EQ(w->TB_Burstslider->value(), c.burst);
        EXPECT_EQ(w->ColdcapLabel->text(), QString::number(c.d));
        EXPECT_EQ(w->Coldcapslider->value(), 24 - c.d);
        EXPECT_EQ(w->afterboostslider->value(), 5 - c.afterboost);
        EXPECT_EQ(w->PfacInPumpLabel->text(), QString::number(c.p));
        EXPECT_EQ(w->Pfaclabel->text(), QString::number(c.p));
        EXPECT_EQ(w->Pfacslider->value(), 24 - c.p);
        EXPECT_EQ(w->Ifacslider->value(), 24 - c.i);
    }
    // No decoding error is counted across all six modes.
    EXPECT_EQ(errors(), 0);
}

TEST_F(PidWindow, AValueSetByTheDecoderHoldsNothing)
{
    pid::PIDform *w = window();
    parameters();
    other(QStringLiteral("rm 292 3"), dump({16, 0, 7}));
    EXPECT_EQ(w->injInfluenceSlider->value(), 9);   // 20 + 5 - 16
    EXPECT_EQ(w->InjecInfluencelabel->text(), QStringLiteral("16"));
    EXPECT_EQ(w->Sens1boostminslider->value(), 33);
    // Values the decoder sets put no hold on items 8 and 9, while the gesture test below shows a
    // user's touch sets them to 5.
    for (int item : {8, 9})
        EXPECT_EQ(counter(item), 0) << item;
}

// An erased set reads 255 in one parameter: every other slider and label follows the pump, the
// odd one sits at its slider's end with the pump's value in its labels, and a write sends
// that value back.
TEST_F(PidWindow, AValueNoSliderCanShowLeavesTheRestOfTheSetFollowingThePump)
{
    time.run();
    mode(3);
    pid::PIDform *w = window();
    struct Case {
        const char *name;
        int index;          // byte of the reply
        const char *command;
        const char *write;  // the write that carries it
    };
    const Case cases[] = {
        {"Td boost", 1, "rm f8 6", "we 70 ff"}, {"Td steady", 2, "rm f8 6", "we 71 ff"},
        {"burst", 3, "rm f8 6", "we 72 ff"},    {"after-boost", 2, "rm 137 4", "we 1c1 ff"},
        {"D", 4, "rm 137 4", "we 1c3 ff"},       {"P", 3, "rm 2a0 5", "we e2 ff"},
        {"I", 4, "rm 2a0 5", "we e3 ff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        parameters();
        // Fresh copies each case, so only the case's own byte reads 255.
        QList<int> f8{5, 14, 20, 4, 11, 21}, b137{2, 3, 8, 10}, a2a0{16, 8, 8, 9, 10};
        QList<int> &bytes = QLatin1String(c.command) == QLatin1String("rm f8 6") ? f8
                          : QLatin1String(c.command) == QLatin1String("rm 137 4") ? b137 : a2a0;
        // index counts from 1, so index 1 is the reply's first byte.
        bytes[c.index - 1] = 255;
        // A later set value that the others still take: Td boost 6.
        f8[0] = c.index == 1 && QLatin1String(c.command) == QLatin1String("rm f8 6") ? 255 : 6;
        // Builds the reply text from a byte list with pumpformat::formatHexDump, so any byte, 255
        // included, can be sent.
        const auto tolist = [](const QList<int> &b) {
            QByteArray raw;
            for (int v : b)
                raw.append(char(v));
            return QString::fromLatin1(pumpformat::formatHexDump(raw));
        };
        other(QStringLiteral("rm f8 6"), tolist(f8));
        other(QStringLiteral("rm 137 4"), tolist(b137));
        other(QStringLiteral("rm 2a0 5"), tolist(a2a0));
        EXPECT_EQ(errors(), 0);
        if (f8[0] != 255) {
            EXPECT_EQ(w->TB_Bsliderlabel->text(), QStringLiteral("6"));
        }
        EXPECT_EQ(w->Ifaclabel->text(), QString::number(a2a0[3]));
        EXPECT_EQ(w->ColdcapLabel->text(), QString::number(b137[3]));
        // Whatever the reply holds, these sliders stay inside their ranges.
        for (QSlider *s : {static_cast<QSlider *>(w->TB_Bslider), static_cast<QSlider *>(w->Pfacslider),
                           static_cast<QSlider *>(w->afterboostslider)}) {
            EXPECT_GE(s->value(), s->minimum());
            EXPECT_LE(s->value(), s->maximum());
        }
        clearwrites();
        // The write carries ff, the 255 read back, so the erased value goes to the pump as it was
        // read.
        w->writeTDbutton_Click();
        EXPECT_TRUE(writes().contains(QLatin1String(c.write))) << writes().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(PidWindow, DosingModeLabelAndSpeedFrame)
{
    pid::PIDform *w = window();
    mode(22);
    pidstate().showvaluesbutton = true;
    other(QStringLiteral("rm 2a5 1"), dump({1}));
    parameters();
    // Dosing reply 1 shows "Auto mode" on grey; reply 0 shows "Single mode" on green.
    EXPECT_EQ(w->singlelabel->text(), QStringLiteral("Auto mode"));
    EXPECT_EQ(w->singlelabel->palette().color(QPalette::Window), QColor(180, 180, 180));
    EXPECT_FALSE(w->speedframe->isHidden());
    other(QStringLiteral("rm 2a5 1"), dump({0}));
    parameters();
    EXPECT_EQ(w->singlelabel->text(), QStringLiteral("Single mode"));
    EXPECT_EQ(w->singlelabel->palette().color(QPalette::Window), QColor(0, 250, 0));
    // Outside mode 22 the frame stays as it was.
    w->showvaluesbutton->click();   // unticked: hidden
    EXPECT_TRUE(w->speedframe->isHidden());
    mode(3);
    w->showvaluesbutton->click();
    parameters();
    // Ticking show values again in mode 3 does not bring the speed frame back.
    EXPECT_TRUE(w->speedframe->isHidden());
}

TEST_F(PidWindow, WidthsFollowShowValuesExtendAndTheMode)
{
    pid::PIDform *w = window();
    // Widths are set in twips, 15 to a pixel; the window starts at 7000 twips.
    EXPECT_EQ(w->twipswidth() / 15, 7000 / 15);
    struct Step {
        qint16 mode;
        QAbstractButton *(*box)(pid::PIDform *);
        int twips;
    };
    const auto values = [](pid::PIDform *f) -> QAbstractButton * { return f->showvaluesbutton; };
    const auto extend = [](pid::PIDform *f) -> QAbstractButton * { return f->extendcheck; };
    // Steps build on each other: in mode 3 show values toggles 7160 and 7000, in mode 22 it gives
    // 10520 and extend widens to 17230, unticking show values in mode 22 falls back to 7000, and
    // extend in mode 3 gives 17230.
    const Step steps[] = {
        {3, values, 7160},  {3, values, 7000},  {22, values, 10520}, {22, extend, 17230},
        {22, extend, 10520}, {22, extend, 17230}, {22, values, 7000}, {3, extend, 17230},
    };
    w->extendcheck->show();
    for (const Step &s : steps) {
        mode(s.mode);
        s.box(w)->click();
        EXPECT_EQ(w->width(), s.twips / 15) << s.twips;
    }
    // Unticking "show values" unticks "extend" and hides the value frames.
    w->showvaluesbutton->click();
    w->extendcheck->click();
    // The frame flags are set just before the untick, so their hiding can only come from it.
    pidstate().PIDvaluesframe = pidstate().PIDvaluesframe3 = true;
    w->showvaluesbutton->click();
    EXPECT_FALSE(w->extendcheck->isChecked());
    EXPECT_EQ(w->width(), 7000 / 15);
    for (QWidget *f : {static_cast<QWidget *>(w->PIDvaluesframe), static_cast<QWidget *>(w->PIDvaluesframe2),
                       static_cast<QWidget *>(w->PIDvaluesframe3), static_cast<QWidget *>(w->speedframe)})
        EXPECT_TRUE(f->isHidden()) << f->objectName().toStdString();
    // "extend" ticks the factory area's options.
    EXPECT_TRUE(w->TMBCheck->isChecked());
    EXPECT_TRUE(w->monitordosingcheck->isChecked());
    EXPECT_TRUE(w->copycheck->isChecked());
}

TEST_F(PidWindow, AClickOnABoxWhoseStateChangedUnseenTicksWhatTheUserSaw)
{
    // The program changed a box's state and the window shows it at its next frame; the user's
    // press paints the window, which takes the state under the press. The release ticks or
    // unticks what the user saw when pressing.
    pid::PIDform *w = window();
    mode(22);
    struct Case {
        const char *box;
        bool core::PIDformState::*state;
        bool seen;
    };
    const Case cases[] = {
        {"showvaluesbutton", &core::PIDformState::showvaluesbutton, false},
        {"showvaluesbutton", &core::PIDformState::showvaluesbutton, true},
        {"extendcheck", &core::PIDformState::extend, false},
        {"extendcheck", &core::PIDformState::extend, true},
    };
    w->extendcheck->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.seen ? " seen ticked" : " seen unticked"));
        auto *b = w->findChild<QAbstractButton *>(QLatin1String(c.box));
        ASSERT_TRUE(b);
        // Brings the box to the state the user is to see before the unseen change.
        if (b->isChecked() != c.seen)
            b->click();
        ASSERT_EQ(b->isChecked(), c.seen);
        pidstate().*c.state = !c.seen;   // not shown yet
        QTest::mousePress(b, Qt::LeftButton);
        emit state().events.replydecoded();   // the window takes the state under the press
        QTest::mouseRelease(b, Qt::LeftButton);
        // The release ticks the opposite of what was seen, which matches the state already set, so
        // the state is not flipped back.
        EXPECT_EQ(b->isChecked(), !c.seen);
        EXPECT_EQ(pidstate().*c.state, !c.seen);
        emit state().events.replydecoded();
        // The next repaint leaves box and state agreeing.
        EXPECT_EQ(b->isChecked(), pidstate().*c.state);
    }
}

TEST_F(PidWindow, OptionBoxesShowTheirControlsAndTheScaleList)
{
    pid::PIDform *w = window();
    const QList<QWidget *> heater{w->pressposslider, w->heatposslider, w->positionheaterlabel, w->Line31};
    const QList<QWidget *> timing{w->pressintlabel, w->pressmbarlabel, w->sens1hoogenlaagcountlabel,
                                  w->adcpin2resultlabel, w->sens1hoogenlaagtellabel, w->sens1busylabel};
    // Both boxes start unticked, so the first pass ticks them and shows every control, and the
    // second hides them again.
    for (bool ticked : {true, false}) {
        w->heatershowcheck->click();
        w->monitordosingcheck->click();
        for (QWidget *c : heater + timing)
            EXPECT_EQ(c->isHidden(), !ticked) << c->objectName().toStdString();
    }
    const float scales[] = {0.5f, 1, 1.5f, 2, 2.5f, 3};
    for (int k = 0; k < 6; ++k) {
        w->displayscaleCombo->setCurrentIndex(k);
        // setCurrentIndex emits no activated signal, which Qt sends only for user choices, so it
        // is emitted directly; index 0 gives 0.5 and index 5 gives 3.
        emit w->displayscaleCombo->activated(k);
        EXPECT_FLOAT_EQ(pidstate().dezeschaal, scales[k]);
    }
    EXPECT_EQ(w->dosingspeedcombox->count(), 7);
    EXPECT_FALSE(w->dosingspeedcombox->isEditable());   // no typing into the time-out list
}

TEST_F(PidWindow, FirmwareAndModelGateTheirControls)
{
    struct Case {
        qint16 firmware;
        const char *model;
        bool pi, afterboost, record;
        int niveau;
    };
    const Case cases[] = {
        {764, "C", false, true, true, 4080}, {765, "F", true, true, true, 3240}, {800, "9", true, true, true, 3240},
        {801, "G", true, false, true, 3240}, {801, "A", true, false, false, 3240},
    };
    pid::PIDform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firmware);
        // A window whose controls were shown before: the gate decides again.
        for (QWidget *x : w->findChildren<QWidget *>())
            if (x->objectName() == QLatin1String("Pfacslider") || x->objectName() == QLatin1String("afterboostslider"))
                x->show();
        // applyfirmwarefeatures below reads the firmware version and serial letter set here.
        state().pump.firmwareversion = c.firmware;
        state().pump.serialletter = QLatin1String(c.model);
        core::applyfirmwarefeatures();
        EXPECT_EQ(!w->Pfacslider->isHidden(), c.pi);
        EXPECT_EQ(!w->Label16->isHidden(), c.pi);
        EXPECT_EQ(!w->IfacInPumpLabel->isHidden(), c.pi);
        if (c.firmware >= 801) {
            EXPECT_TRUE(w->afterboostslider->isHidden());
            EXPECT_TRUE(w->TB_Burstslider->isHidden());
            EXPECT_TRUE(w->Label4->isHidden());
        }
        EXPECT_EQ(!w->recordframe->isHidden(), c.record);
        EXPECT_EQ(w->niveau8line->x1(), c.niveau);
    }
}

TEST_F(PidWindow, ClosingHidesAndKeepsValuesAndChart)
{
    pid::PIDform *w = window();
    parameters();
    pidstate().Pic1.setPixel(5, 5, 0xff0000ff);
    w->show();
    EXPECT_FALSE(w->close());   // the close is turned into a hide
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(state().forms.isLoaded(QStringLiteral("PIDform")));
    w->show();
    EXPECT_EQ(w->TB_Bsliderlabel->text(), QStringLiteral("5"));
    // Reopening keeps both the decoded labels and the chart image.
    EXPECT_EQ(pidstate().Pic1.pixel(5, 5), 0xff0000ffu);
    // Closing down unloads.
    state().link.closingdown = true;
    // Once closing down is flagged, the close is accepted.
    EXPECT_TRUE(w->close());
}

TEST_F(PidWindow, LoadPlacesTheWindowAndPrintsLivedata)
{
    pid::PIDform *w = window();
    w->show();
    // Load gives the window a height of 5910 twips.
    EXPECT_EQ(w->height(), 5910 / 15);
    EXPECT_EQ(w->recordingpic->objectName(), QStringLiteral("recordingpic"));
    EXPECT_EQ(pidstate().recordingpic, QStringLiteral("Livedata"));
    // PumpingOnTime starts NotSet and Cursery at -1, before any click has set a cursor row.
    EXPECT_EQ(pidstate().PumpingOnTime, core::PIDloopState::NotSet);
    EXPECT_EQ(pidstate().Cursery, -1);
    EXPECT_EQ(w->forceflwantlabel->text(), QStringLiteral("0"));
    EXPECT_TRUE(w->pressintlabel->isHidden());
    // The cursor line is drawn over the chart, never into it.
    const QRgb before = pidstate().Pic1.pixel(10, 40);
    // A click at (10, 40) sets the cursor row to 40 and moves the cursorline widget there, leaving
    // the chart's pixel as it was.
    QTest::mouseClick(w->Pic1, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(pidstate().Cursery, 40);
    EXPECT_EQ(w->cursorline->y(), 40);
    EXPECT_EQ(pidstate().Pic1.pixel(10, 40), before);
}

// --- Holds through the user's events ---

TEST_F(PidWindow, SlidersHoldTheirItemOnClickDragAndHover)
{
    pid::PIDform *w = window();
    parameters();
    struct Case {
        QSlider *slider;
        int item;
    };
    // The parameter sliders hold item 8 and the injector sliders item 9.
    const Case cases[] = {
        {w->TB_Bslider, 8}, {w->TB_S_Lslider, 8}, {w->TB_Burstslider, 8}, {w->Pfacslider, 8},
        {w->Ifacslider, 8}, {w->Coldcapslider, 8}, {w->afterboostslider, 8}, {w->injInfluenceSlider, 9},
        {w->inflsingledoseslider, 9}, {w->Sens1boostminslider, 9},
    };
    // Both flags let showstate show the injector sliders so they receive mouse events.
    pidstate().injectorframe = true;
    pidstate().injectorslidersvisible = true;
    w->show();
    w->showstate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider->objectName().toStdString());
        c.slider->show();
        for (int gesture = 0; gesture < 3; ++gesture) {
            // Counters are zeroed for each gesture so the 5 comes from that gesture alone: a
            // click, a short drag, or a hover of two moves.
            state().refresh.refreshcounters.fill(0);
            const QPoint centre = c.slider->rect().center();
            if (gesture == 0) {
                QTest::mouseClick(c.slider, Qt::LeftButton, {}, centre);
            } else if (gesture == 1) {
                QTest::mousePress(c.slider, Qt::LeftButton, {}, centre);
                QTest::mouseMove(c.slider, centre + QPoint(2, 2));
                QTest::mouseRelease(c.slider, Qt::LeftButton, {}, centre + QPoint(2, 2));
            } else {
                QTest::mouseMove(c.slider, centre + QPoint(1, 0));
                QTest::mouseMove(c.slider, centre);
            }
            EXPECT_EQ(counter(c.item), 5) << gesture;
        }
    }
}

TEST_F(PidWindow, BoxesHoldTheirItemWhileEditedAndReleaseSoonAfter)
{
    pid::PIDform *w = window();
    w->show();
    pidstate().primevolboxvisible = true;
    w->showstate();
    struct Case {
        QLineEdit *box;
        int item;
    };
    // primevolbox holds item 11 and the two level boxes item 12.
    for (const Case &c : {Case{w->baselevelSbox, 12}, Case{w->blocklevelbox, 12}, Case{w->primevolbox, 11}}) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        state().refresh.refreshcounters.fill(0);
        // Focus events are sent directly so the test does not depend on the window being active.
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(c.box, &in);
        EXPECT_EQ(counter(c.item), 5);   // focus
        state().refresh.refreshcounters.fill(0);
        QTest::keyClicks(c.box, QStringLiteral("7"));
        EXPECT_EQ(counter(c.item), 5);   // change
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(c.box, &out);
        // Losing focus leaves a hold of 2 on the item rather than 0.
        EXPECT_EQ(counter(c.item), 2);   // lost focus
    }
    state().refresh.refreshcounters.fill(0);
    // A plain click on primevolbox also holds item 11.
    QTest::mouseClick(w->primevolbox, Qt::LeftButton);
    EXPECT_EQ(counter(11), 5);           // click
}

// --- Help window ---

TEST_F(PidWindow, HelpWindowShowsTheDefaultsOfTheModeAndItsText)
{
    struct Case {
        qint16 mode;
        const char *modelabel;
        QStringList labels;
    };
    // Mode 17 shows as pump mode 6 with set "6" defaults; modes 17 and 3 leave the two injector
    // labels blank, and the eighth label is empty in each case.
    const Case cases[] = {
        {17, "pumpmode=   6", {"Td_B =  4 sec.", "Td_S = 11 sec.", "P_factor = 8", "I_factor = 8", "D_factor = 8", " ", " ", ""}},
        {22, "pumpmode= 22",
         {"Td_B = 4 sec.", "Td_S = 12 sec.", "P_factor = 16", "I_factor = 8", "D_factor = 0", "InjectInfluences = 16 ",
          "InjectBoost = 16 ", ""}},
        {3, "pumpmode= 3", {"Td_B = 5 sec.", "Td_S = 14 sec.", "P_factor = 8", "I_factor = 8", "D_factor = 10", " ", " ", ""}},
    };
    pid::PIDform *w = window();
    // Moved so the help window's place can be checked: 1000 twips left of and 3500 below the PID
    // window.
    w->move(2000 / 15, 900 / 15);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        w->infobutton->click();
        auto *info = qobject_cast<pid::PIDinfoform *>(state().forms.loaded(QStringLiteral("PIDinfoform")));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->windowTitle(), QStringLiteral("PID info"));
        EXPECT_EQ(info->modelabel4->text(), QLatin1String(c.modelabel));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(info->Td_Blabel[k]->text(), c.labels[k]) << k;
        EXPECT_EQ(info->pos(), w->pos() + QPoint(-1000 / 15, 3500 / 15));
        const QString text = info->Ttext();
        // The help text has 36 CRLF line ends, opening with its title and closing with the contact
        // line.
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), 36);
        EXPECT_TRUE(text.endsWith(QStringLiteral("Contact us for more details\r\n")));
        EXPECT_TRUE(text.startsWith(QStringLiteral("            PID information\r\n\r\nPID regulation")));
        // "Info" again while it is open: the same text, not twice.
        w->infobutton->click();
        EXPECT_EQ(info->Ttext(), text);
        EXPECT_TRUE(info->close());
        // Unlike the PID window, closing the help window unloads it.
        EXPECT_FALSE(state().forms.isLoaded(QStringLiteral("PIDinfoform")));
    }
}

TEST_F(PidWindow, WithoutClosingTheHelpKeepsTheModeItOpenedWith)
{
    pid::PIDform *w = window();
    mode(22);
    w->infobutton_Click();
    // The second click, made while the help is still loaded, does not refresh it for mode 3.
    mode(3);
    w->infobutton_Click();
    auto *info = qobject_cast<pid::PIDinfoform *>(state().forms.loaded(QStringLiteral("PIDinfoform")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->modelabel4->text(), QStringLiteral("pumpmode= 22"));
    // Unloaded with every window at the end.
    state().forms.unload(QStringLiteral("PIDinfoform"));
    // Unloading clears the help window's text.
    EXPECT_EQ(info->Ttext(), QString());
}

} // namespace
