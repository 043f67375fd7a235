// calibrationshots OUTDIR: the calibration window's pages as pumps show them, saved as PNGs: every
// tab of an R62 in working modes 2, 14 and 18, the mode, calibration and factory tabs of the M20,
// M22, M24, M26, L30 and L31, and two pages chosen with the keyboard. Run as a test with its screen
// check, and a program to look at the window (under Xvfb, or offscreen). The pump's values come
// from a scripted driver.
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "screencheck.h"
#include "windowplace.h"

#include "driverlink.h"
#include "fakedriver.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

namespace {

struct Pump {
    const char *name;
    bool core::FrmPumpState::*flag;   // nullptr: no model flag (the R series)
    bool m00;
    int firmware;
    int mode;
};

void setpump(const Pump &p, coretest::FakeDriver &driver)
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &m = s.frmPump;
    for (bool core::FrmPumpState::*f : {&core::FrmPumpState::ISM20, &core::FrmPumpState::ISM21, &core::FrmPumpState::ISM22,
                                        &core::FrmPumpState::ISM23, &core::FrmPumpState::ISM24, &core::FrmPumpState::ISM25,
                                        &core::FrmPumpState::ISM26, &core::FrmPumpState::ISM27, &core::FrmPumpState::ISL30,
                                        &core::FrmPumpState::ISL31})
        m.*f = false;
    if (p.flag)
        m.*p.flag = true;
    m.ISM00 = p.m00;
    m.PUMPINGMOODE = qint16(p.mode);
    s.pump.firmwareversion = qint16(p.firmware);
    s.pump.mediumtype = 0;
    s.live.pumpoptionbits = 0x240;
    m.extracold = 150;
    driver.presets[{reMain, prEELN2}] = 138;
    driver.presets[{reMain, prcold}] = 178;
    driver.presets[{reMain, prWarm}] = 190;
    driver.presets[{reextra, prEELN2}] = 150;
    driver.presets[{reextra, prcold}] = 186;
    driver.presets[{reextra, prWarm}] = 196;

    core::CalibrateformState &c = s.calibrateform;
    c.thispumpkanmodeslabel = QStringLiteral("This pump can work in mode 0 to F");
    c.flowpresetlabel = QStringLiteral("40");
    c.currflowsetlabel = QStringLiteral("40 mBar");
    c.temppresetlabel = QStringLiteral("-190");
    c.hextemplabel = QStringLiteral("A0");
    c.cooldownlabel = QStringLiteral("30");
    c.maintempboxcal = QStringLiteral("-195") + QChar(176) + QStringLiteral("C");
    c.extratempboxcal = QStringLiteral("21") + QChar(176) + QStringLiteral("C");
    c.vesseltempboxcal = QStringLiteral("20") + QChar(176) + QStringLiteral("C");
    c.mainoffsetLN2box = QStringLiteral("145");
    c.mainoffset30box = QStringLiteral("470");
    c.extraoffsetLN2box = QStringLiteral("145");
    c.extraoffset30box = QStringLiteral("470");
    c.vesseloffsetLN2box = QStringLiteral("237");
    c.vesseloffset30box = QStringLiteral("637");
    c.maindefaultlabel = QStringLiteral("default 145,470 (33 mA)");
    c.extradefaultlabel = QStringLiteral("default 145,470 (33 mA)");
    c.pressureoffset0mbarbox = QStringLiteral("29");
    c.pressureombarboxcal = QStringLiteral("0 mBar");
    c.pressenscalbox = QStringLiteral("58");
    c.pressensLabel2 = QStringLiteral("50L  =58");
    c.rsTemprbox = QStringLiteral("-190");
    c.rsFlowbox = QStringLiteral("50");
    c.rsControlbox = QStringLiteral("1");
    // The sensors read directly (the M20's frame), with the longest values they take: ten-bit
    // counts, volts with three decimals, and both divided by 16.
    c.Mainsensval = c.extrasensval = QStringLiteral("1023");
    c.MainsensU = c.extrasensU = QStringLiteral("4.999");
    c.extrasensval16 = QStringLiteral("63.9375");
    c.extrasensU16 = QStringLiteral("0.3124375");
    (void)c.setflowpresetslider(77);
    (void)c.settemppresetslider(8);
    (void)c.setcooldownslider(30);
}

// A key as the user presses it: to the control, then on to its window unless it takes it.
void press(QWidget *to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &event);
}

int findings = 0;

void save(QWidget *w, const QString &out, const QString &name)
{
    findings += screencheck::shot(w, out, name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    core::ScopedSharedState state;
    coretest::FakeDriver driver;
    core::attachDriver(&driver);
    core::SharedState &s = state.state();
    s.display.degreesign = QString(QChar(176));
    s.refresh.refreshenabled = true;
    s.paths.productioncomputer = true;
    calibration::registerCalibrationWindows(s.forms);

    const auto shoot = [&](const Pump &p, const QList<int> &tabs) {
        setpump(p, driver);
        s.forms.unload(QStringLiteral("calibrateform"));
        auto *w = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
        w->show();
        for (int tab : tabs) {
            w->TabStrip->setCurrentIndex(tab - 1);
            w->TabStrip_Click();
            w->showstate();
            save(w, out, QStringLiteral("%1-mode%2-tab%3").arg(QLatin1String(p.name)).arg(p.mode).arg(tab, 2, 10, QLatin1Char('0')));
        }
    };
    const QList<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int mode : {2, 14, 18})
        shoot({"R62", nullptr, false, 863, mode}, all);
    const QList<int> some = {1, 7, 10};
    shoot({"M20", &core::FrmPumpState::ISM20, true, 863, 5}, some);
    shoot({"M22", &core::FrmPumpState::ISM22, true, 863, 5}, some);
    shoot({"M24", &core::FrmPumpState::ISM24, true, 863, 5}, some);
    shoot({"M26", &core::FrmPumpState::ISM26, true, 863, 22}, some);
    shoot({"L30", &core::FrmPumpState::ISL30, false, 863, 5}, some);
    shoot({"L31", &core::FrmPumpState::ISL31, false, 863, 5}, some);

    // Pages chosen with the keyboard: the arrow keys on the strip from the mode page to the
    // RS232 page, then Ctrl+Tab from one of its buttons to the calibration page.
    setpump({"R62", nullptr, false, 863, 14}, driver);
    s.forms.unload(QStringLiteral("calibrateform"));
    auto *w = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    w->show();
    for (int k = 0; k < 5; ++k)
        press(w->TabStrip, Qt::Key_Right);
    save(w, out, QStringLiteral("R62-mode14-keys-tab06"));
    press(w->SetTemp, Qt::Key_Tab, Qt::ControlModifier);
    save(w, out, QStringLiteral("R62-mode14-ctrltab-tab07"));
    core::detachDriver();
    return findings == 0 ? 0 : 1;
}
