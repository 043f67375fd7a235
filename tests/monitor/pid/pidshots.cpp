// Screenshots of the PID window, its help window and the end-test window on the whole monitor,
// against the real driver and a simulated pump: pidshots FOLDER. Run it under a display
// (xvfb-run) and look at every picture.

#include "monitoronpump.h"

#include "pidform.h"
#include "screencheck.h"
#include "pidinfoform.h"
#include "pidregistration.h"

#include "endtestform.h"
#include "frmpump.h"
#include "mastertimerform.h"

#include "sharedstate.h"

#include "clock.h"
#include "pumpmodel.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <algorithm>
#include <cstdio>

namespace {

// The monitor's clock, moved on by a second a tick while the ticks run faster.
class SkippingClock : public platform::SystemClock {
public:
    qint64 monotonicMs() const override { return SystemClock::monotonicMs() + skipped; }
    double secondsSinceMidnight() const override { return timeOfDay().msecsSinceStartOfDay() / 1000.0; }
    QTime timeOfDay() const override { return SystemClock::timeOfDay().addMSecs(skipped); }
    QDateTime dateTime() const override { return SystemClock::dateTime().addMSecs(skipped); }
    QDate date() const override { return dateTime().date(); }
    qint64 skipped = 0;
};

// The injector pump recording on a production computer: 160 main ticks, each a second of the
// pump's and the monitor's time, run 0.2 s apart; the chart has shifted and carries notes.
int loopshots(const QString &folder)
{
    SkippingClock clock;
    platform::setClock(&clock);
    int failures = 0;
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = 'G';
        options.changes.mode = 22;
        decodertest::MonitorOnPump run(options);
        run.windows = [](core::WindowRegistry &forms) {
            pid::registerPidWindows(forms);
            pid::registerEndtestWindow(forms);
        };
        QString error;
        if (!run.start(&error)) {
            std::fprintf(stderr, "loop: %s\n", qPrintable(error));
            platform::setClock(nullptr);
            return 1;
        }
        core::SharedState &s = run.state();
        run.waitfor([&] { return s.link.startupdone && s.link.pumpinitialised; }, 30000);
        if (auto *m = qobject_cast<core::Mastertimerform *>(s.forms.loaded(QStringLiteral("Mastertimerform"))))
            m->MASTERtimer.stop();
        s.paths.productioncomputer = true;
        const auto pumpseconds = [&](int n) { run.pump().withModel([n](sim::PumpModel &m) { m.advance(qint64(n) * 1000); }); };
        run.pump().setInjectorCycle(20, 15);
        run.pump().setPumpOn(false);
        pumpseconds(1);
        run.pump().setPumpOn(true);
        auto *pid = s.forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        pid->show();
        mainwindow::frmPump *main = run.window();
        if (!main->autorecordcheck->isChecked())
            main->autorecordcheck->click();
        for (int tick = 0; tick < 160; ++tick) {
            pumpseconds(1);
            clock.skipped += 1000;
            main->RS232timer_Timer();
            // The pump answers at its line rate: 200 ms of replies a tick keep the watchdog quiet.
            run.waitfor([] { return false; }, 200);
            clock.skipped -= 200;
            if (tick == 120) {
                s.PIDform.textinfilebox = QStringLiteral("batch 4711");
                pid->savetextbutton_Click();
            }
        }
        run.waitfor([] { return false; }, 300);
        const QString shot = QDir(folder).filePath(QStringLiteral("pid-g22-recording.png"));
        failures += screencheck::shot(pid, folder, QStringLiteral("pid-g22-recording"));
        std::printf("%s xcoord %d scrolled %d notes %d\n", qPrintable(shot), s.PIDform.xcoord, s.PIDform.chartscrolloffset,
                    int(std::count_if(s.PIDform.chartnotes.begin(), s.PIDform.chartnotes.end(),
                                      [](const core::PidChartNote &n) { return n.startcolumn != -200; })));
        pid->extendcheck->click();
        run.waitfor([] { return false; }, 300);
        const QString extended = QDir(folder).filePath(QStringLiteral("pid-g22-recording-extend.png"));
        failures += screencheck::shot(pid, folder, QStringLiteral("pid-g22-recording-extend"));
        std::printf("%s\n", qPrintable(extended));
        QWidget *end = s.forms.loaded(QStringLiteral("endtestform"));
        if (!end) {
            ++failures;
        } else {
            const QString endshot = QDir(folder).filePath(QStringLiteral("endtest.png"));
            failures += screencheck::shot(end, folder, QStringLiteral("endtest"));
            std::printf("%s\n", qPrintable(endshot));
        }
    }
    platform::setClock(nullptr);
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    struct Shot {
        const char *name;
        char model;
        int mode;
        const char *firmware;
        bool showvalues, extend, info;
    };
    const Shot shots[] = {
        {"pid-mode3", 'G', 3, "", false, false, false},
        {"pid-g22-showvalues", 'G', 22, "", true, false, false},
        {"pid-g22-extend", 'G', 22, "", true, true, false},
        {"pid-fw764", 'C', 3, "7.64", false, false, false},
        {"pidinfo-mode22", 'G', 22, "", false, false, true},
    };
    int failures = 0;
    // "pidshots FOLDER loop": the recording's pictures alone.
    const bool looponly = argc > 2 && QLatin1String(argv[2]) == QLatin1String("loop");
    for (const Shot &shot : shots) {
        if (looponly)
            break;
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = shot.model;
        options.changes.mode = shot.mode;
        options.changes.firmware = QLatin1String(shot.firmware);
        decodertest::MonitorOnPump run(options);
        run.windows = pid::registerPidWindows;
        QString error;
        if (!run.start(&error)) {
            std::fprintf(stderr, "%s: %s\n", shot.name, qPrintable(error));
            ++failures;
            continue;
        }
        run.pump().setPumpOn(true);
        auto *pid = run.state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        pid->show();
        if (shot.showvalues) {
            pid->showvaluesbutton->click();
            // What the main loop shows while "show values" is ticked.
            core::PIDformState &st = run.state().PIDform;
            st.PIDvaluesframe = st.PIDvaluesframe3 = true;
        }
        if (shot.extend)
            pid->extendcheck->click();
        if (shot.info)
            pid->infobutton_Click();
        // Some main ticks: the per-tick reads and the parameter items come back.
        run.waitfor([] { return false; }, 6000);
        pid->showstate();
        QWidget *target = pid;
        if (shot.info)
            target = run.state().forms.loaded(QStringLiteral("PIDinfoform"));
        const QString path = QDir(folder).filePath(QLatin1String(shot.name) + QStringLiteral(".png"));
        failures += screencheck::shot(target, folder, QLatin1String(shot.name));
        std::printf("%s width %d\n", qPrintable(path), pid->twipswidth());
    }
    return failures + loopshots(folder);
}
