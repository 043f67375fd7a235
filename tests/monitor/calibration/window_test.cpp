// The calibration window through its controls, on the fake driver and virtual time: its load
// for each pump model, the pages, closing and reopening.
#include "windowfixture.h"

#include "modes.h"
#include "tabchoice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace calibrationtest;

namespace {

class CalibrationWindow : public CalibrationWindowTest {};

// The page frames shown, by name.
QStringList shownframes(calibration::calibrateform *w)
{
    QStringList names;
    for (const QString &n : calibration::pagecontrols() + QStringList{QStringLiteral("notavaillable")}) {
        if (QWidget *c = w->control(n); c && !c->isHidden() && qobject_cast<QGroupBox *>(c))
            names << n;
    }
    return names;
}

} // namespace

TEST_F(CalibrationWindow, FirstLoadIsHiddenAndAKeptWindowComesBackShown)
{
    state().tools.keepcalibrateform = 0;
    calibration::calibrateform *w = window();
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("service settings"));
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);   // no task-bar entry
    ASSERT_EQ(w->thumbwheelcombo->count(), 5);
    EXPECT_EQ(w->thumbwheelcombo->itemText(0), QStringLiteral("0 to 280 mBar"));
    EXPECT_EQ(w->thumbwheelcombo->itemText(4), QStringLiteral("0 to 18 mBar"));
    // The first page, mode, at the standard size; the firmware copy taken.
    EXPECT_EQ(shownframes(w), QStringList{QStringLiteral("modeframe")});
    EXPECT_EQ(w->size(), pixels(QSize(9550, 5450)));
    EXPECT_EQ(state().pump.firmwareversioncopy, 863);
    for (QWidget *c : {static_cast<QWidget *>(w->powerupframe), static_cast<QWidget *>(w->FrameM20extrsens),
                       static_cast<QWidget *>(w->printpicture), static_cast<QWidget *>(w->DCbutton),
                       static_cast<QWidget *>(w->DCpicture), static_cast<QWidget *>(w->nozzcalibrbutton),
                       static_cast<QWidget *>(w->newpumpbutton)})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();

    state().tools.keepcalibrateform = 1;
    w = reload();
    EXPECT_FALSE(w->isHidden());
}

TEST_F(CalibrationWindow, WorkstationBoxesOnlyOnAProductionComputer)
{
    struct Case {
        bool production, pelmar;
        bool orvek, brasko;
    };
    for (const Case &c : {Case{false, false, false, false}, Case{false, true, false, false}, Case{true, false, false, true},
                          Case{true, true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.production << c.pelmar);
        state().paths.productioncomputer = c.production;
        const QString pelmar = rootpath(QStringLiteral("Pelmarproject"));
        if (c.pelmar)
            QDir().mkpath(pelmar);
        else
            QDir(pelmar).removeRecursively();
        calibration::calibrateform *w = reload();
        EXPECT_EQ(shown(w->orvekcomputercheck), c.orvek);
        EXPECT_EQ(shown(w->braskocomputercheck), c.brasko);
    }
}

TEST_F(CalibrationWindow, ModelBlocksAdaptTheLoad)
{
    core::FrmPumpState &f = state().frmPump;
    // No model flag: no factory setup, the calibration page as designed.
    calibration::calibrateform *w = window();
    EXPECT_TRUE(w->CalM00button->isHidden());
    EXPECT_TRUE(w->calllabel->text().isEmpty());
    EXPECT_TRUE(w->calllabel2->isHidden());
    for (QWidget *c : {w->main33, w->main1, w->maindouble, w->extra33, w->extra1, w->extradouble})
        EXPECT_FALSE(c->isHidden());
    EXPECT_FALSE(w->jumperframe->isHidden());

    // The M24: two-line caption, its description, sensor frames and set points gone.
    f.ISM00 = f.ISM24 = true;
    w = reload();
    EXPECT_FALSE(w->CalM00button->isHidden());
    EXPECT_EQ(w->CalM00button->text(),
              QStringLiteral("factory defaults\r\nCalibrate ALL M24 parameters, while pump is OUT of LN2"));
    EXPECT_TRUE(w->calllabel->text().startsWith(QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, flowpreset 40mBar")));
    EXPECT_FALSE(w->calllabel2->isHidden());
    EXPECT_FALSE(w->powerupframe->isHidden());
    for (QWidget *c : {static_cast<QWidget *>(w->mainsensorframe), static_cast<QWidget *>(w->extrasensorframe),
                       static_cast<QWidget *>(w->cooldownboostframe), static_cast<QWidget *>(w->setpointsframe),
                       static_cast<QWidget *>(w->Label48), static_cast<QWidget *>(w->main1),
                       static_cast<QWidget *>(w->jumperframe)})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    EXPECT_FALSE(w->main33->isHidden());
    EXPECT_EQ(w->Label7->text(), QStringLiteral("selfheating sensor (for level control)  "));
    // The preset has nine bits: the slider ends at 511.
    EXPECT_EQ(w->flowpresetslider->maximum(), 511);
    EXPECT_EQ(w->flowpresetslider->tickInterval(), 83);

    // The M22 re-captions its main 1 mA button.
    f.ISM24 = false;
    f.ISM22 = true;
    w = reload();
    EXPECT_EQ(w->main1->text(), QStringLiteral("main  5 ma"));
    EXPECT_FALSE(w->main1->isHidden());
    EXPECT_TRUE(w->main33->isHidden());

    // The M27 hides the factory button without the rest of the block.
    f.ISM00 = f.ISM22 = false;
    f.ISM27 = true;
    w = reload();
    EXPECT_TRUE(w->CalM00button->isHidden());
    EXPECT_TRUE(w->calllabel2->isHidden());
    EXPECT_FALSE(w->main33->isHidden());
}

TEST_F(CalibrationWindow, TheLoadGoesOnPastEachStepThatFails)
{
    // Steps that cannot be done here: no main window (its icon, and the M21 block's label on
    // it), a remembered thumbwheel entry beyond the list. Each is skipped alone.
    core::FrmPumpState &f = state().frmPump;
    f.ISM00 = f.ISM21 = true;
    state().GraphicsForm2.AutoFlsetpoint = -150;
    state().tools.keepcalibrateform = 1;
    window();
    state().forms.unload(QStringLiteral("calibrateform"));
    cal().thumbwheelcombo = 9;
    calibration::calibrateform *w = window();
    // 2 and 7: shown; the five entries, none chosen.
    EXPECT_FALSE(w->isHidden());
    ASSERT_EQ(w->thumbwheelcombo->count(), 5);
    EXPECT_EQ(w->thumbwheelcombo->currentIndex(), -1);
    // 9: the first page laid out.
    EXPECT_FALSE(w->modeframe->isHidden());
    // 11 and 12: the autoflow texts.
    EXPECT_TRUE(w->autofllabel1->text().startsWith(QStringLiteral("During filling, if the sensor is below -150,")));
    EXPECT_EQ(w->autofllabel2->text(), QStringLiteral("default: OFF"));
    // 13: the rest of the M21 block.
    EXPECT_EQ(w->CalM00button->text(),
              QStringLiteral("factory defaults\r\nCalibrate ALL M21 parameters, while pump is OUT of LN2"));
    EXPECT_FALSE(w->CalM00button->isHidden());
    EXPECT_TRUE(w->calllabel->text().startsWith(QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, temppreset -85")));
    EXPECT_TRUE(w->extrasensorframe->isHidden());
    EXPECT_FALSE(w->main33->isHidden());
    EXPECT_EQ(w->Label7->text(), QStringLiteral("selfheating sensor (for level control)  "));
    // 14.
    EXPECT_FALSE(w->calllabel2->isHidden());
    // No entry chosen: "write in pump" sends nothing.
    driver.clear();
    w->thumbwheelbutton->click();
    EXPECT_TRUE(driver.calls.filter(QStringLiteral("PumpWrite")).isEmpty()) << driver.calls.join(QLatin1Char('|')).toStdString();
}

TEST_F(CalibrationWindow, PagesOfTheTabsAndTheirSizes)
{
    calibration::calibrateform *w = window();
    struct Case {
        int tab;
        qint16 mode;
        QStringList frames;
        int left;   // twips, of the first frame
        QSize size;
    };
    const QList<Case> cases = {
        {3, 18, {QStringLiteral("tempframe")}, 1580, {9550, 5450}},
        {3, 2, {QStringLiteral("notavaillable")}, 960, {9550, 5450}},
        {6, 14, {QStringLiteral("RS232frame"), QStringLiteral("rstemperaturesetframe"), QStringLiteral("rscontrolsetframe"),
                 QStringLiteral("rsflowsetframe")}, 2630, {9550, 5750}},
        {6, 255, {QStringLiteral("RS232frame")}, 3280, {9550, 5750}},
        {8, 2, {QStringLiteral("passwordframe")}, 6230, {9550, 5450}},
        {9, 2, {QStringLiteral("firmwareframe")}, 6280, {9550, 5450}},
        {10, 14, {QStringLiteral("factoryframe"), QStringLiteral("standbypressframe")}, 2480, {9550, 5450}},
        {10, 2, {QStringLiteral("factoryframe")}, 2480, {9550, 5450}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tab << " mode " << c.mode);
        state().frmPump.PUMPINGMOODE = c.mode;
        picktab(w, c.tab);
        QStringList frames = shownframes(w);
        frames.sort();
        QStringList expected = c.frames;
        expected.sort();
        EXPECT_EQ(frames, expected);
        QWidget *first = w->control(c.frames.front());
        EXPECT_EQ(first->x(), pixels(c.left));
        EXPECT_EQ(w->size(), pixels(c.size));
    }
    // The calibration page takes its frame's size.
    picktab(w, 7);
    const QSize frame = twips(w->calibrationframe);
    EXPECT_NEAR(twips(w->TabStrip).width(), frame.width() + 80, 15);
    EXPECT_NEAR(twips(w->TabStrip).height(), frame.height() + 320, 15);
    EXPECT_NEAR(twips(w).width(), frame.width() + 80 + 150, 15);
    EXPECT_NEAR(twips(w).height(), frame.height() + 320 + 450, 15);
    EXPECT_EQ(w->calibrationframe->pos(), QPoint(5, 20));
}

TEST_F(CalibrationWindow, ThePageFollowsTheCurrentTabHoweverItIsChosen)
{
    using coretest::TabChoice;
    calibration::calibrateform *w = window();
    w->show();
    // The page keys are the active window's.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    struct Step {
        TabChoice how;
        int pressed;      // the tab pressed or clicked
        QWidget *from;    // the control with the focus for Ctrl+Tab
        int tab;          // current afterwards
        const char *frame;
    };
    // An R62 in working mode 2: its temperature preset page is "not available".
    const Step steps[] = {
        {TabChoice::Next, 0, nullptr, 2, "thumbframe"},
        {TabChoice::Next, 0, nullptr, 3, "notavaillable"},
        {TabChoice::Previous, 0, nullptr, 2, "thumbframe"},
        {TabChoice::CtrlTab, 0, w->thumbwheelbutton, 3, "notavaillable"},
        {TabChoice::CtrlShiftTab, 0, w->TabStrip, 2, "thumbframe"},
        {TabChoice::CtrlShiftTab, 0, w->thumbwheelbutton, 1, "modeframe"},
        {TabChoice::CtrlShiftTab, 0, w->viewmodesbutton, 10, "factoryframe"},   // round the ends
        {TabChoice::CtrlTab, 0, w->fahrenheitbutton, 1, "modeframe"},
        {TabChoice::Accessible, 7, nullptr, 7, "calibrationframe"},
        {TabChoice::Accessible, 6, nullptr, 6, "RS232frame"},
        {TabChoice::Mouse, 8, nullptr, 8, "passwordframe"},
        {TabChoice::CtrlPageDown, 0, w->pswbox, 9, "firmwareframe"},
        {TabChoice::CtrlPageUp, 0, w->TabStrip, 8, "passwordframe"},
        {TabChoice::CtrlPageUp, 0, w->pswbox, 7, "calibrationframe"},
        // A slider takes PgDown for itself, not with Ctrl.
        {TabChoice::CtrlPageDown, 0, w->MainSlider, 8, "passwordframe"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << coretest::name(s.how) << " to tab " << s.tab);
        coretest::choosetab(w->TabStrip, s.how, s.pressed - 1, s.from);
        EXPECT_EQ(w->TabStrip->currentIndex(), s.tab - 1);
        const QStringList shown = shownframes(w);
        EXPECT_TRUE(shown.contains(QLatin1String(s.frame))) << shown.join(QLatin1Char(' ')).toStdString();
        // Just that tab's page, as its own layout makes it.
        qint16 page = qint16(s.tab);
        w->settabblad(page);
        EXPECT_EQ(shownframes(w), shown);
    }

    // A click on the tab whose page is shown runs nothing (the page would take the firmware
    // version afresh); the factory page laid out by number takes its own tab, and a click on
    // the tab left before lays that page out again.
    state().pump.firmwareversion = 859;
    coretest::choosetab(w->TabStrip, TabChoice::Mouse, 7);
    EXPECT_EQ(state().pump.firmwareversioncopy, 863);
    qint16 factory = 10;
    w->settabblad(factory);
    EXPECT_EQ(w->TabStrip->currentIndex(), 9);
    coretest::choosetab(w->TabStrip, TabChoice::Mouse, 7);
    EXPECT_EQ(w->TabStrip->currentIndex(), 7);
    EXPECT_EQ(shownframes(w), QStringList{QStringLiteral("passwordframe")});
}

TEST_F(CalibrationWindow, PageByNumberTakesItsTab)
{
    calibration::calibrateform *w = window();
    picktab(w, 2);
    int clicks = 0;
    QObject::connect(w->TabStrip, &QTabBar::currentChanged, w, [&clicks] { ++clicks; });
    qint16 page = 10;
    w->settabblad(page);
    // The strip stands on the factory tab, moved without a click of its own.
    EXPECT_EQ(w->TabStrip->currentIndex(), 9);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(w->factoryframe->isHidden());
    EXPECT_TRUE(w->thumbframe->isHidden());
    // 0 takes the selected tab and says which it was.
    page = 0;
    w->settabblad(page);
    EXPECT_EQ(page, 10);
    EXPECT_FALSE(w->factoryframe->isHidden());
    // Any other number lays out no page and leaves the strip where it is.
    page = 11;
    w->settabblad(page);
    EXPECT_EQ(w->TabStrip->currentIndex(), 9);
    EXPECT_TRUE(w->factoryframe->isHidden());
}

TEST_F(CalibrationWindow, FirmwarePageTextAndModeText)
{
    calibration::calibrateform *w = window();
    state().pump.firmwareversion = 0;
    picktab(w, 9);
    EXPECT_TRUE(w->firmlabel->text().startsWith(
        QStringLiteral("For this firmwareversion ") + QLocale().toString(0.0, 'f', 2)
        + QStringLiteral(" this firmware can only be upgraded with an AVR programmerboard. ")));
    state().frmPump.PUMPINGMOODE = 14;
    picktab(w, 1);
    EXPECT_EQ(w->currmodelabel->text(), QStringLiteral("14 ( switch=E)"));
}

TEST_F(CalibrationWindow, ClosingKeepsOrUnloadsTheWindow)
{
    state().tools.keepcalibrateform = 1;
    calibration::calibrateform *w = window();
    picktab(w, 4);
    w->close();
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(state().forms.isLoaded(QStringLiteral("calibrateform")));
    // Reopened on the page last selected, without a new load.
    w->show();
    EXPECT_EQ(w->TabStrip->currentIndex(), 3);

    state().tools.keepcalibrateform = 0;
    w->close();
    EXPECT_FALSE(state().forms.isLoaded(QStringLiteral("calibrateform")));
    w = window();
    EXPECT_EQ(w->TabStrip->currentIndex(), 0);
}

TEST_F(CalibrationWindow, UnloadedLoadsAtThePlaceItHad)
{
    calibration::calibrateform *w = window();
    w->move(40, 60);
    w->orvekcomputercheck->setChecked(true);
    state().forms.unload(QStringLiteral("calibrateform"));
    EXPECT_FALSE(w->orvekcomputercheck->isChecked());
    w = window();
    EXPECT_EQ(w->pos(), QPoint(40, 60));
    EXPECT_FALSE(w->orvekcomputercheck->isChecked());
}

TEST_F(CalibrationWindow, RebuildOnAModeChangeKeepsPlaceBoxesAndShowing)
{
    state().tools.keepcalibrateform = 1;
    calibration::calibrateform *w = window();
    w->move(70, 90);
    state().frmPump.PUMPINGMOODE = 14;
    panel::rebuildcalibrateform();
    w = window();
    EXPECT_EQ(w->pos(), QPoint(70, 90));
    EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(state().tools.keepcalibrateform, 1);
    // The pages are laid out for the new mode.
    picktab(w, 6);
    EXPECT_FALSE(w->rstemperaturesetframe->isHidden());

    // A ticked workstation box comes back ticked and its handler runs again: the workstation's
    // flag, and the window at the workstation's place.
    state().paths.productioncomputer = true;
    w->braskocomputercheck->setChecked(true);
    state().paths.braskocomputer = false;
    state().frmPump.PUMPINGMOODE = 15;
    panel::rebuildcalibrateform();
    w = window();
    EXPECT_TRUE(w->braskocomputercheck->isChecked());
    EXPECT_TRUE(state().paths.braskocomputer);
    EXPECT_EQ(w->pos(), QPoint(pixels(12000), pixels(8000)));
}

TEST_F(CalibrationWindow, AutoflowPageFollowsTheFactoryWindowsBox)
{
    // The factory window's "autoflow on", read through its state when the page is laid out.
    class Factory : public core::Form {
    public:
        Factory()
        {
            box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("autoflowcheck"));
            connect(box, &QCheckBox::toggled, this, [](bool on) { core::shared().facsetform.autoflowcheck = on; });
        }
        QCheckBox *box;
    };
    state().forms.registerWindow(QStringLiteral("facsetform"), [] { return new Factory; });
    state().live.pumpoptionbits = 0x40;
    state().GraphicsForm2.AutoFlsetpoint = -180;
    calibration::calibrateform *w = window();
    picktab(w, 5);
    EXPECT_FALSE(w->notavaillable->isHidden());
    auto *factory = static_cast<Factory *>(state().forms.touch(QStringLiteral("facsetform")));
    factory->box->setChecked(true);
    picktab(w, 5);
    EXPECT_TRUE(w->notavaillable->isHidden());
    EXPECT_FALSE(w->autoflowframe->isHidden());
    EXPECT_TRUE(w->autofllabel1->text().startsWith(QStringLiteral("During filling, if the sensor is below -180,")));
    EXPECT_EQ(w->autofllabel2->text(), QStringLiteral("default: OFF"));
    state().pump.firmwareversion = 859;
    picktab(w, 5);
    EXPECT_TRUE(w->autoflowframe->isHidden());
}
