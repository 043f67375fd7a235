// Factory strip chart benchmark: the monitor as the program runs it against hadrel on a private
// bus and pumpsim at 19200 baud, the factory window shown on page 1. First the given seconds
// with the chart off, then as long with the chart stepping every 0.1 s: the chart step's time
// (median, p99), the user-interface thread's share of a core while the chart runs, and the
// lines the pump receives per second with the chart against without it.
//
// Usage: bench_factory [--seconds N]

#include "benchtargets.h"
#include "facsetform.h"
#include "factorywindows.h"
#include "monitoronpump.h"

#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSlider>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("measured seconds per phase"), QStringLiteral("N"), QStringLiteral("15")});
    parser.process(app);
    const int ms = int(parser.value(QStringLiteral("seconds")).toDouble() * 1000);

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    decodertest::MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) { factory::registerFactoryWindows(forms); };
    QString error;
    if (!run.start(&error)) {
        std::fprintf(stderr, "bench_factory: %s\n", qPrintable(error));
        return 1;
    }
    core::SharedState &s = run.state();
    auto *w = s.forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
    w->show();
    qint16 page = 1;
    w->zettabblad(page);

    // Phase 1: the chart off.
    run.waitfor([] { return false; }, 2000);
    qsizetype lines0 = run.pump().receivedLines().size();
    QElapsedTimer wall;
    wall.start();
    run.waitfor([] { return false; }, ms);
    const double offrate = double(run.pump().receivedLines().size() - lines0) / (double(wall.elapsed()) / 1000);

    // Phase 2: the chart at 0.1 s, each step timed.
    QList<double> steps;
    const auto chart = s.hooks.Timer8_Timer;
    s.hooks.Timer8_Timer = [&] {
        QElapsedTimer t;
        t.start();
        chart();
        steps << double(t.nsecsElapsed()) / 1000;
    };
    w->timer8slider->setValue(9);
    w->timer8ONcheck->click();
    run.waitfor([] { return false; }, 1000);
    steps.clear();
    lines0 = run.pump().receivedLines().size();
    const double cpu0 = threadcpu();
    wall.restart();
    run.waitfor([] { return false; }, ms);
    const double elapsed = double(wall.elapsed()) / 1000;
    const double cpu = threadcpu() - cpu0;
    const double onrate = double(run.pump().receivedLines().size() - lines0) / elapsed;

    out(QStringLiteral("chart off: %1 lines/s at the pump").arg(offrate, 0, 'f', 1));
    out(QStringLiteral("chart on:  %1 lines/s at the pump, %2 steps in %3 s (%4/s), step median %5 us, p99 %6 us")
            .arg(onrate, 0, 'f', 1).arg(steps.size()).arg(elapsed, 0, 'f', 1).arg(double(steps.size()) / elapsed, 0, 'f', 1)
            .arg(quantile(steps, 0.5), 0, 'f', 0).arg(quantile(steps, 0.99), 0, 'f', 0));
    out(QStringLiteral("chart_step_us=%1 chart_step_p99_us=%2 cpu_pct=%3 polls_ratio=%4")
            .arg(quantile(steps, 0.5), 0, 'f', 0)
            .arg(quantile(steps, 0.99), 0, 'f', 0)
            .arg(cpu / elapsed * 100, 0, 'f', 1)
            .arg(offrate > 0 ? onrate / offrate : 0, 0, 'f', 2));

    // The chart at 0.1 s runs on the scheduler's 1/64 s time base, every 7/64 s at best; a
    // step over 100 ms is what the system itself marks as too long for a tick's work; and the
    // chart's reads should not empty the line the polls would otherwise fill.
    bench::Targets targets;
    targets.source(QStringLiteral("the chart's 7/64 s period on the 1/64 s time base (90 % of it), the 100 ms a "
                                  "tick's work may take before it shows red, the line as full as without the chart"));
    targets.atLeast(QStringLiteral("steps_per_s"), double(steps.size()) / elapsed, 0.9 * 64.0 / 7.0);
    targets.below(QStringLiteral("chart_step_p99_us"), quantile(steps, 0.99), 100000, {}, 0);
    targets.atLeast(QStringLiteral("polls_ratio"), offrate > 0 ? onrate / offrate : 0, 0.95, {}, 2);
    targets.print();
    return 0;
}
