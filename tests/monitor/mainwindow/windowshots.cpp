// windowshots FOLDER: every window a user opens from the main window, on the whole monitor
// against the real driver and the simulated pump, checked on the screen it runs on (as a test,
// 1600x1200 and 1280x1024), in the states where texts were seen cut or covered:
//   - an R62 in working mode 14 with an alarm and the dewar nearly empty: the main window with
//     its RS232 outputs, the service windows, the calibration window on each of its pages, the
//     data viewer, the port test, the factory window, the firmware and production windows;
//   - an M26 in working mode 22: the PID window with its values and extended, its help, the end
//     test, and the factory window's pages 1 and 4 before and after their "read";
//   - an in-house workstation, its windows arranged by the marker at the start, while the
//     refresh scheduler's diagnosis runs on the main and the factory window.
// Each picture goes to FOLDER; every finding is printed, and the exit status is their count.

#include "monitoronpump.h"
#include "screencheck.h"

#include "calibrateform.h"
#include "calibrationwindows.h"
#include "commporttestform.h"
#include "endtestform.h"
#include "facsetform.h"
#include "factorywindows.h"
#include "firmwarewindows.h"
#include "frmpump.h"
#include "panelmodel.h"
#include "pidform.h"
#include "pidregistration.h"
#include "recordingwindows.h"
#include "servicewindows.h"

#include "registration.h"
#include "sharedstate.h"

#include "paths.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstdio>

namespace {

int findings = 0;

void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    ++findings;
}

// The windows a user may open, all of them, as the program registers them.
void allwindows(core::WindowRegistry &forms)
{
    core::wireCoreServices();
    pid::registerPidWindows(forms);
    calibration::registerCalibrationWindows(forms);
    recording::registerRecordingWindows(forms);
    factory::registerFactoryWindows(forms);
    calibration::registerServiceWindows(forms);
    firmware::registerFirmwareWindows(forms);
    pid::registerEndtestWindow(forms);
}

class Shots {
public:
    Shots(decodertest::MonitorOnPump &run, const QString &folder, const QString &prefix)
        : m_run(run), m_folder(folder), m_prefix(prefix)
    {
    }

    core::SharedState &state() { return m_run.state(); }

    // Settled: what the window's last change asked for is laid out and painted.
    void settle() { m_run.waitfor([] { return false; }, 150); }

    void shot(QWidget *w, const QString &name)
    {
        if (!w) {
            fail(m_prefix + name + QStringLiteral(": window missing"));
            return;
        }
        settle();
        findings += screencheck::shot(w, m_folder, m_prefix + name);
    }

    // A window shown as its opener shows it, checked, and hidden again.
    void window(const char *name, const std::function<void(QWidget *)> &before = {})
    {
        QWidget *w = state().forms.touch(QLatin1String(name));
        if (!w) {
            fail(m_prefix + QLatin1String(name) + QStringLiteral(": not registered"));
            return;
        }
        w->show();
        platform::bringtofront(w);
        if (before)
            before(w);
        shot(w, QLatin1String(name));
        w->hide();
    }

private:
    decodertest::MonitorOnPump &m_run;
    QString m_folder, m_prefix;
};

bool startmonitor(decodertest::MonitorOnPump &run, const char *name,
                  const std::function<void(sim::PumpSim &)> &prepare = {})
{
    run.windows = allwindows;
    QString error;
    if (!run.start(&error, prepare)) {
        fail(QLatin1String(name) + QStringLiteral(": ") + error);
        return false;
    }
    core::SharedState &s = run.state();
    if (!run.waitfor([&] { return s.link.startupdone && s.link.pumpinitialised; }, 40000)) {
        fail(QLatin1String(name) + QStringLiteral(": no start-up: ") + run.fetchlog());
        return false;
    }
    run.dialogs.clear();
    return true;
}

// The R62 in working mode 14, an alarm and the nearly empty dewar on its panel.
void r62alarm(const QString &folder)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.mode = 14;
    decodertest::MonitorOnPump run(options);
    if (!startmonitor(run, "r62"))
        return;
    Shots shots(run, folder, QStringLiteral("r62-mode14-"));
    core::SharedState &s = run.state();
    mainwindow::frmPump *main = run.window();
    main->show();
    // Main and extra sensor broken (alarm register), the dewar nearly empty under the alarm
    // (status: standby, 0x40, 0x80).
    run.pump().setRam(0x119, QByteArray(1, char(0x18)));
    run.pump().setRam(0x116, QByteArray(1, char(0xd0)));
    // The warning goes below the alarm text at the status display after the first alarm.
    const panel::PanelModel &m = main->panelmodel();
    const auto shown = [&] {
        return s.frmPump.alarmm == 5 && m.visible(QStringLiteral("txtWarning(0)"))
               && m.top(QStringLiteral("txtWarning(0)")) >= m.height(QStringLiteral("txtAlarm"));
    };
    if (!run.waitfor(shown, 15000))
        fail(QStringLiteral("r62: the alarm and the warning did not show"));
    shots.shot(main, QStringLiteral("main-alarm"));

    // Opened from the main window's buttons, as the user opens them (no user password).
    main->Servicebutton_Click();
    auto *cal = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    if (cal) {
        for (int tab = 0; tab < cal->TabStrip->count(); ++tab) {
            cal->TabStrip->setCurrentIndex(tab);
            shots.shot(cal, QStringLiteral("calibrateform-tab%1").arg(tab + 1));
        }
        cal->TabStrip->setCurrentIndex(0);
        cal->viewmodesbutton->click();
        shots.shot(cal, QStringLiteral("calibrateform-modes"));
        cal->Dconnectorbutton->click();
        shots.shot(cal, QStringLiteral("calibrateform-connector"));
        cal->hide();
    }
    shots.window("service");
    main->setopvoerhoogte_Click();
    shots.window("opvoerform");
    shots.window("sensordelayform");
    main->showdatabutton_Click();
    shots.window("GraphicsForm2");
    shots.window("commporttestform", [](QWidget *w) { static_cast<mainwindow::commporttestform *>(w)->showastest(); });
    shots.window("Errorform");
    shots.window("pswform");
    shots.window("Energyform");
    shots.window("Mastertimerform");
    shots.window("busyform");
    shots.window("facsetform");
    shots.window("PIDform");
    shots.window("PIDinfoform");
    shots.window("endtestform");
    for (const char *name : {"bootloadform", "updatefirmwareform", "updatelogform", "firmwareupdateform", "braskoform"})
        shots.window(name);
}

// The M26 in working mode 22: the PID window's layouts and the factory window's reads.
void m26(const QString &folder)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.model = 'G';
    options.changes.mode = 22;
    decodertest::MonitorOnPump run(options);
    if (!startmonitor(run, "m26"))
        return;
    Shots shots(run, folder, QStringLiteral("m26-mode22-"));
    core::SharedState &s = run.state();
    mainwindow::frmPump *main = run.window();
    main->show();
    run.pump().setPumpOn(true);
    run.waitticks(2);
    shots.shot(main, QStringLiteral("main"));

    main->editTDbutton_Click();
    auto *pid = s.forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
    if (pid) {
        pid->show();
        // "show values" as its box: the values layout of working mode 22, then extended.
        if (!pid->showvaluesbutton->isChecked())
            pid->showvaluesbutton->click();
        run.waitticks(2);
        shots.shot(pid, QStringLiteral("PIDform-values"));
        pid->extendcheck->click();
        run.waitticks(1);
        shots.shot(pid, QStringLiteral("PIDform-extend"));
        pid->infobutton_Click();
        shots.window("PIDinfoform");
        pid->hide();
    }
    shots.window("endtestform");

    main->Servicebutton_Click();
    if (auto *cal = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"))) {
        for (int tab : {0, 6, 9}) {
            cal->TabStrip->setCurrentIndex(tab);
            shots.shot(cal, QStringLiteral("calibrateform-tab%1").arg(tab + 1));
        }
        cal->hide();
    }

    auto *fac = s.forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
    if (!fac) {
        fail(QStringLiteral("m26: no factory window"));
        return;
    }
    fac->show();
    const auto page = [&](int p) {
        fac->TabStrip1->tabs->setCurrentIndex(p - 1);
        run.waitticks(1);
    };
    page(1);
    shots.shot(fac, QStringLiteral("facsetform-page1"));
    page(4);
    shots.shot(fac, QStringLiteral("facsetform-page4"));
    // "read" on page 4, in and out times, and the status poll of the page.
    fac->Ztijdnreadbutton->click();
    fac->Ztijdreadoutbutton->click();
    if (!run.waitfor([&] { return !s.facsetform.Ibox[0].isEmpty() && !s.facsetform.Outbox[0].isEmpty(); }, 15000))
        fail(QStringLiteral("m26: the nozzle tables were not read"));
    run.waitfor([&] { return !s.facsetform.Intijdbox.isEmpty(); }, 6000);
    shots.shot(fac, QStringLiteral("facsetform-page4-read"));
    page(1);
    fac->reademptycalbutton->click();
    run.waitticks(2);
    shots.shot(fac, QStringLiteral("facsetform-page1-read"));
    for (int p : {2, 3}) {
        page(p);
        shots.shot(fac, QStringLiteral("facsetform-page%1").arg(p));
    }
    fac->hide();
}

// An in-house workstation: the marker arranges the windows at the start; the refresh
// scheduler's diagnosis runs on the main window and the factory window.
void workstation(const QString &folder)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.mode = 2;
    decodertest::MonitorOnPump run(options);
    const auto marker = [](sim::PumpSim &) {
        QDir().mkpath(platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\")));
        QDir().mkpath(platform::dataFolder());
        QFile f(QDir(platform::dataFolder()).filePath(QStringLiteral("orvekcomputer.sys")));
        if (f.open(QIODevice::WriteOnly))
            f.write("orvekcomputer ON\r\n");
    };
    if (!startmonitor(run, "workstation", marker))
        return;
    Shots shots(run, folder, QStringLiteral("workstation-"));
    core::SharedState &s = run.state();
    run.waitticks(3);
    if (!s.paths.orvekcomputer)
        fail(QStringLiteral("workstation: not arranged as the orvek workstation"));
    for (const char *name : {"frmPump", "calibrateform", "facsetform", "GraphicsForm2", "service", "PIDform", "Mastertimerform"}) {
        QWidget *w = s.forms.loaded(QLatin1String(name));
        if (!w || !w->isVisible()) {
            fail(QStringLiteral("workstation: ") + QLatin1String(name) + QStringLiteral(" not shown"));
            continue;
        }
        shots.shot(w, QLatin1String(name));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the program does
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    r62alarm(folder);
    m26(folder);
    workstation(folder);
    std::printf("%d findings, pictures in %s\n", findings, qPrintable(folder));
    return findings;
}
