// factoryshots OUTDIR: the factory window's pages as a pump shows them, saved as PNGs: pages 1
// to 3, page 2 in its three forms, page 3 of a gas pump and of a pump below 8.60 with the
// in-house legend, the strip chart running, and pages 2 and 3 chosen with the keyboard. Not a
// test: a program to look at the window (under Xvfb, or offscreen). The pump's values come from
// a scripted driver.
#include "facsetform.h"
#include "factorywindows.h"
#include "nozzletables.h"

#include "driverlink.h"
#include "gating.h"
#include "fakedriver.h"
#include "masterscheduler.h"
#include "sharedstate.h"

#include "driverenums.h"

#include "screencheck.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <cmath>

namespace {

struct Pump {
    const char *name;
    char model;
    int firmware;
    int mode;
    bool argon;
};

void setpump(const Pump &p, coretest::FakeDriver &driver)
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &m = s.frmPump;
    m.ISM21 = p.model == '2';
    m.ISM23 = p.model == '4';
    m.ISM26 = p.model == 'G';
    m.PUMPINGMOODE = qint16(p.mode);
    s.pump.firmwareversion = qint16(p.firmware);
    s.pump.serialletter = QString(QLatin1Char(p.model));
    s.pump.mediumtype = p.argon ? 1 : 0;
    m.maincold = 138;
    m.extracold = 150;
    m.MAINsetpoint = 138 + 40;
    m.EXTRAsetpoint = 150 + 36;
    driver.presets[{reMain, prcold}] = 178;
    driver.presets[{reextra, prcold}] = 186;
    driver.presets[{reMain, prEELN2}] = 138;
    driver.presets[{reextra, prEELN2}] = 150;
    driver.presets[{reVesselWarning, prWarm}] = 420;
    driver.presets[{reVesselWarning, prcold}] = 180;
    driver.adc[{snPower, rsHex}] = QStringLiteral("2A5");
    driver.adc[{snVessel, rsInt}] = 402;
    core::FacsetformState &f = s.facsetform;
    f.pumpmodelbox = QString(QLatin1Char(p.model));
    f.pumpmodellabel = QStringLiteral("LN2 ctrl BREVOK %1 series pump Version: V  %2").arg(QLatin1String(p.name)).arg(p.firmware / 100.0, 0, 'f', 2);
    f.modelabel = QStringLiteral("mode = %1 hex:%2").arg(p.mode).arg(QString::number(p.mode, 16).toUpper());
    f.heatlabel = QStringLiteral("Heater 128");
    f.valvelabel = QStringLiteral("Valve 12/40");
    f.gasheaterbox = QStringLiteral("180");
    f.mode6offset = 20;
    f.mode22offset = 30;
    core::setmodeoverrule();
}

// A key as the user presses it: to the control, then on to its window unless it takes it.
void press(QWidget *to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &event);
}

int findings = 0;

void save(QWidget *w, const QString &out, const char *name)
{
    findings += screencheck::shot(w, out, QString::fromLatin1(name));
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
    factory::registerFactoryWindows(s.forms);

    setpump({"R62", 'C', 863, 2, false}, driver);
    auto *w = s.forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
    w->show();
    s.facsetform.onseclabel = QStringLiteral("12");
    s.facsetform.OnMinlabel = QStringLiteral("3");
    s.facsetform.ZflowStartlabel = QStringLiteral("24.50");
    s.facsetform.nozzCalbox = QStringLiteral("1000");
    s.facsetform.multiheadbox = QStringLiteral("3");
    s.facsetform.seceventlabel = QStringLiteral("12");
    s.facsetform.maxeventlabel = QStringLiteral("40");
    w->showstate();

    // The strip chart, run for a while on a wandering pump.
    w->timer8slider->setValue(9);
    for (int k = 0; k < 160; ++k) {
        driver.registers[regFLgewenst] = int(60 + 25 * std::sin(k / 12.0));
        driver.registers[regHeaterValue] = 100 + k % 50;
        driver.adc[{snPresINT, rsInt}] = int(70 + 10 * std::sin(k / 20.0));
        driver.adc[{snMain, rsInt}] = int(s.PIDform.setpointinsteps + 8 * std::sin(k / 15.0));
        s.facsetform.rawpress = qint16(64 + k % 9);
        s.facsetform.PressFraction = 128;
        s.facsetform.PresWWnu = 26;
        w->Timer8_Timer();
    }
    w->Pic1_MouseDown(Qt::LeftButton, 0, 100);
    qint16 page = 1;
    w->zettabblad(page);
    save(w, out, "page1-chart");

    // Page 2 in its three forms: level (R62), temperature (M26 at 8.63), none (M23 at 8.00).
    w->TabStrip1->select(2);
    w->Timer6_Timer();
    w->TabStrip1_Click();
    w->Timer6_Timer();
    save(w, out, "page2-level");
    setpump({"M26", 'G', 863, 22, false}, driver);
    w->TabStrip1_Click();
    w->Timer6_Timer();
    save(w, out, "page2-temperature");
    setpump({"M23", '4', 800, 2, true}, driver);
    w->TabStrip1_Click();
    w->Timer6_Timer();
    save(w, out, "page2-vesselonly");

    // Page 3: a gas pump at 8.63 with its overrule list; a pump below 8.60 on an in-house
    // workstation with the legend.
    setpump({"P50", '7', 863, 2, false}, driver);
    core::applyfirmwarefeatures();
    w->TabStrip1->select(3);
    w->TabStrip1_Click();
    w->Timer6_Timer();
    w->showstate();
    save(w, out, "page3-gaspump");
    setpump({"R60", 'A', 852, 2, false}, driver);
    s.facsetform.modelistboxvisible = false;
    s.facsetform.overrulelabelvisible = false;
    s.paths.inhousecomputer = true;
    core::applyfirmwarefeatures();
    w->TabStrip1_Click();
    w->Timer6_Timer();
    w->showstate();
    save(w, out, "page3-below860-inhouse");

    // Page 4: the tables, row 3 paused, then editing automatically with the I term at 0.
    setpump({"M26", 'G', 863, 22, false}, driver);
    core::FacsetformState &f = s.facsetform;
    const int in[8] = {500, 800, 1100, 1400, 1700, 2000, 2300, 2600};
    const int outs[8] = {900, 1200, 1500, 1800, 2100, 2400, 2700, 3000};
    for (int r = 0; r < 8; ++r) {
        f.Ibox[std::size_t(r)] = QString::number(in[r]);
        f.Outbox[std::size_t(r)] = QString::number(outs[r]);
    }
    f.Istbox = factory::tablebyteline(f.Ibox);
    f.Ostbox = factory::tablebyteline(f.Outbox);
    w->TabStrip1->select(4);
    w->TabStrip1_Click();
    w->Toption[3]->click();
    const auto status = [&](int iterm) {
        f.IfacNU = qint16(iterm);
        f.PIDIlabel = QString::number(iterm);
        f.pidflwantlabel = QStringLiteral("71.25");
        f.zeroflowlabel = QStringLiteral("24.50");
        f.mslabel = QStringLiteral("640 ms");
        f.runpresslabel = QStringLiteral("118");
        auto &b = s.replies.replybytes;
        const int words[2] = {640, 1700};
        for (int k = 0; k < 2; ++k) {
            b[std::size_t(2 * k + 1)] = words[k] & 0xFF;
            b[std::size_t(2 * k + 2)] = words[k] >> 8;
        }
        f.readtijden();
        w->showstate();
    };
    status(10);
    save(w, out, "page4-paused");
    w->Toption_MouseDown(3);
    status(10);
    status(0);
    save(w, out, "page4-autoedit");

    // Page 1 with the dewar and nozzle calibration filled.
    for (const auto &[field, text] : {std::pair{&core::FacsetformState::dewaremptyboxR, "10"}, {&core::FacsetformState::dewaremptyboxS, "12"},
                                      {&core::FacsetformState::NozzEmptybox, "14"}, {&core::FacsetformState::dewarmidboxR, "100"},
                                      {&core::FacsetformState::dewarmidboxS, "98"}, {&core::FacsetformState::Nozzmidbox, "96"},
                                      {&core::FacsetformState::dewarfullboxR, "200"}, {&core::FacsetformState::dewarfullboxS, "201"},
                                      {&core::FacsetformState::NozzFullbox, "202"}, {&core::FacsetformState::feedingheihtCorrbox, "-3cm"},
                                      {&core::FacsetformState::nozzCalbox, "998"}, {&core::FacsetformState::singlcorrbox, "-0.50"},
                                      {&core::FacsetformState::singlcalnow, "51"}, {&core::FacsetformState::autocalnow, "50"},
                                      {&core::FacsetformState::nozzfactornow, "31"}})
        f.*field = QLatin1String(text);
    f.singlcorrboxcolour = core::rgb(255, 100, 100);
    page = 1;
    w->TabStrip1->select(1);
    w->zettabblad(page);
    w->showstate();
    save(w, out, "page1-calibration");

    // Pages chosen with the keyboard: the arrow key on the strip, then Ctrl+Tab from a control.
    press(w->TabStrip1->tabs, Qt::Key_Right);
    w->Timer6_Timer();
    save(w, out, "page2-keys");
    press(w->settempstpointbutton, Qt::Key_Tab, Qt::ControlModifier);
    w->showstate();
    save(w, out, "page3-ctrltab");
    core::detachDriver();
    return findings;
}
