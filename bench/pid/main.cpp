// PID main loop benchmark: the monitor as the program runs it against hadrel on a private bus
// and pumpsim (working mode 22, regulating, its injector cycle running) at 19200 baud. The main
// window, the PID window with "extend" and the end-test window shown, "datalog" ticked, the
// main tick at 0.7 s. After a warm-up the given seconds are measured: the user-interface
// thread's share of a core (the monitor's work: scheduler, decoder, windows, loop), the loop's
// passes and the recording's records, the loop's own time (steps 2 to 27, in whole ms as the
// loop measures it) median and maximum and the maximum of the passes that shifted the chart;
// the whole pass (with the end test's tick, the per-tick reads and the window's display) timed
// to the microsecond on the line before. Beside it runs the reference client, and the monitor's
// CPU is given as its ratio to the reference's too, the median of three stretches (see
// sidebyside.h).
//
// The windows are painted to the X server that DISPLAY names, the same way in the monitor, pid
// and recording benchmarks (see display.h).
//
// Usage: bench_pid [--warmup N] [--seconds N]

#include "application.h"
#include "benchtargets.h"
#include "display.h"
#include "sidebyside.h"
#include "endtestform.h"
#include "monitoronpump.h"
#include "pidform.h"
#include "pidregistration.h"

#include "frmpump.h"
#include "hadrelclient.h"

#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double threadcpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The event loop as the program runs it (a test's wait sleeps between its turns).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double quantile(QList<double> v, double q)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qMin<qsizetype>(v.size() - 1, qsizetype(q * double(v.size())))];
}

// The PID window with each pass timed.
class TimedPid : public pid::PIDform {
public:
    void Mainloop() override
    {
        const core::PIDformState &p = core::shared().PIDform;
        const qint16 before = p.xcoord;
        const qint16 teller = p.StartupTeller;
        QElapsedTimer t;
        const double cpu0 = threadcpu();
        t.start();
        PIDform::Mainloop();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!measuring)
            return;
        passcpu += threadcpu() - cpu0;
        ++passes;
        if (p.pidrecording)
            ++recorded;
        passms << ms;
        // The loop's own time (steps 2 to 27), as it shows it for the factory window.
        const double loop = core::shared().facsetform.tijdtestlabel.toDouble() * 1000;
        loopms << loop;
        if (p.xcoord < before)
            shiftms << loop;
        if (ms > slowest) {
            slowest = ms;
            slowestnote = QStringLiteral("pass %1 (start-up count %2): %3 ms, loop %4 ms").arg(passes).arg(teller).arg(ms, 0, 'f', 1).arg(loop, 0, 'f', 0);
        }
    }
    bool measuring = false;
    int passes = 0, recorded = 0;
    QList<double> passms, loopms, shiftms;
    double slowest = 0, passcpu = 0;
    QString slowestnote;
};

} // namespace

int main(int argc, char **argv)
{
    bench::paintondisplay("pid");
    platform::Application app(argc, argv);
    out(bench::connectedtodisplay());
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("warmup"), QStringLiteral("seconds before measuring"), QStringLiteral("N"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("measured seconds"), QStringLiteral("N"), QStringLiteral("120")});
    parser.process(app);
    const int warmup = int(parser.value(QStringLiteral("warmup")).toDouble() * 1000);
    const int ms = int(parser.value(QStringLiteral("seconds")).toDouble() * 1000);

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.model = 'G';
    options.changes.mode = 22;
    decodertest::MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) {
        pid::registerPidWindows(forms);
        forms.registerWindow(QStringLiteral("PIDform"), [] { return new TimedPid; });
        pid::registerEndtestWindow(forms);
    };
    QString error;
    if (!run.start(&error)) {
        std::fprintf(stderr, "bench_pid: %s\n", qPrintable(error));
        return 1;
    }
    core::SharedState &s = run.state();
    if (!run.waitfor([&] { return s.link.startupdone && s.link.pumpinitialised; }, 30000)) {
        std::fprintf(stderr, "bench_pid: the monitor did not start\n");
        return 1;
    }
    run.pump().setPumpOn(true);
    mainwindow::frmPump *main = run.window();
    main->show();
    auto *w = static_cast<TimedPid *>(s.forms.touchAs<pid::PIDform>(QStringLiteral("PIDform")));
    w->show();
    w->extendcheck->click();
    w->Option07sec->setChecked(true);
    s.forms.touch(QStringLiteral("endtestform"))->show();
    if (!main->autorecordcheck->isChecked())
        main->autorecordcheck->click();

    bench::Harness harness;
    bench::Reference reference(harness);
    if (!reference.start(run.bus().address(), &error)) {
        std::fprintf(stderr, "bench_pid: %s\n", qPrintable(error));
        return 1;
    }
    runFor(warmup);
    if (!s.PIDform.pidrecording) {
        std::fprintf(stderr, "bench_pid: no recording after the warm-up\n");
        return 1;
    }
    const QString path = QDir(recording::recordingFolder()).filePath(s.PIDform.naamfilebox);
    const qint64 records0 = QFileInfo(path).size() / 868;
    // The monitor's threads, not the simulated pump's, which runs in this process, nor the
    // harness's.
    bench::SideBySide cpu(reference, bench::servicepid(run.bus().connect(QStringLiteral("bench")), QString::fromLatin1(hadrel::ServiceName)),
                          {QStringLiteral("pumpsim"), QString::fromLatin1(bench::Harness::ThreadName)});
    w->measuring = true;
    QElapsedTimer wall;
    wall.start();
    for (int n = 0; n < 3; ++n)
        cpu.stretch(ms / 3, runFor);
    w->measuring = false;
    const double elapsed = double(wall.elapsed()) / 1000;
    reference.stop();
    const qint64 records = QFileInfo(path).size() / 868 - records0;

    out(QStringLiteral("%1 passes in %2 s (%3 recording), %4 records written; %5 shifts")
            .arg(w->passes).arg(elapsed, 0, 'f', 1).arg(w->recorded).arg(records).arg(w->shiftms.size()));
    out(QStringLiteral("whole pass (with the end test's tick, the reads and the display): median %1 ms, max %2 ms; slowest %3; "
                       "the passes' own CPU %4 % of a core")
            .arg(quantile(w->passms, 0.5), 0, 'f', 2).arg(quantile(w->passms, 1.0), 0, 'f', 2).arg(w->slowestnote)
            .arg(w->passcpu / elapsed * 100, 0, 'f', 2));
    out(QStringLiteral("%1 passes=%2 records=%3 loop_ms_p50=%4 loop_ms_max=%5 shift_ms_max=%6")
            .arg(cpu.figures())
            .arg(w->passes)
            .arg(records)
            .arg(quantile(w->loopms, 0.5), 0, 'f', 0)
            .arg(quantile(w->loopms, 1.0), 0, 'f', 0)
            .arg(quantile(w->shiftms, 1.0), 0, 'f', 0));
    bench::Targets targets;
    targets.below(QStringLiteral("monitor_cpu_pct"), cpu.monitorpct(), 1.5, QStringLiteral("%"), 2);
    targets.equal(QStringLiteral("records"), records, w->passes, QStringLiteral("passes"));
    targets.below(QStringLiteral("loop_ms_max"), quantile(w->loopms, 1.0), 70, QStringLiteral("ms"), 0);
    targets.print();
    return 0;
}
