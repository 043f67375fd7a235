// Monitor idle benchmark: the core as the monitor runs it at rest, against hadrel and pumpsim in
// processes of their own (line timing on). The master scheduler runs from its window's 15 ms
// timer with the main tick on; each tick is bracketed by blokdriverevents, the main tick runs
// the refresh tick; the replies drive the round robin and the on-time poll. After a warm-up it
// measures the monitor's CPU, the main tick's period and the largest gap between passes.
//
// Usage: bench_monitor_idle [--seconds N] [--warmup N]

#include "benchtargets.h"
#include "driverlink.h"
#include "hadreldriver.h"
#include "masterscheduler.h"
#include "mastertimerform.h"
#include "refreshscheduler.h"
#include "registration.h"
#include "replyroute.h"
#include "sharedstate.h"

#include "hadrelclient.h"
#include "privatebus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

// User and system CPU seconds of this process; main takes one sample before the measurement and
// one after, and subtracts them.
struct CpuTime {
    double user = 0, system = 0;
};

// Each timeval becomes seconds as tv_sec plus tv_usec / 1e6, so 2 s and 250000 us give 2.25.
CpuTime cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

// Flushing after every line keeps the report in order with the pump's forwarded error output when
// stdout is a pipe.
void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The p-quantile of sorted values.
double pct(const QList<double> &sorted, double p)
{
    if (sorted.isEmpty())
        return 0.0;
    // The index is p * (n - 1) rounded to nearest and clamped to the list. With 101 values and p =
    // 0.99 it is 99 + 0.5, truncated to 99. An empty list gives 0.
    return sorted[qBound<qsizetype>(0, qsizetype(p * double(sorted.size() - 1) + 0.5), sorted.size() - 1)];
}

// A nested event loop, so the scheduler's timer, the hooks and the driver's replies all run while
// main waits for ms.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when the caller set none, so QApplication and the window
    // can exist without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the measurement."), QStringLiteral("n"),
                      QStringLiteral("60")});
    parser.addOption({QStringLiteral("warmup"), QStringLiteral("Seconds before it."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.process(app);
    // A missing or non-numeric value gives 0 from toInt, which becomes 1 second here; the warm-up
    // only clamps negatives to 0.
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());
    const int warmup = qMax(0, parser.value(QStringLiteral("warmup")).toInt());

    QTemporaryDir root;
    // Set before the pump starts, so the pump process inherits it through its environment.
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    QProcess pump;
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pump.start(QStringLiteral(PUMPSIM_PROGRAM), {QStringLiteral("--com"), QStringLiteral("1")});
    // The pump counts as started only once it has written its first output; either wait failing
    // within 5 s ends the run with exit code 1.
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    PrivateBus bus;
    if (!bus.start()) {
        out(QStringLiteral("cannot start a bus: ") + bus.errorString());
        return 1;
    }

    {
        // The block makes the shared state, the connector and the driver go out of scope before
        // the pump is terminated and the bus stopped.
        core::ScopedSharedState state;
        core::registerCoreWindows(state.state().forms);
        hadrel::Connector connector(bus.connect(QStringLiteral("monitor")));
        if (const hadrel::Status s = connector.tryCreate(); !s.ok()) {
            out(QStringLiteral("cannot reach the driver: ") + s.text);
            return 1;
        }
        core::HadrelDriver driver(connector.kaliver());
        core::attachDriver(&driver);
        coretest::routeRepliesToCore(driver, &driver);

        // As after a completed start-up.
        core::SharedState &s = state.state();
        s.link.nopump = s.link.linknotready = s.link.blockpumpcommands = false;
        s.link.pumpinitialised = true;
        s.refresh.refreshenabled = true;

        QElapsedTimer clock;
        clock.start();
        bool measuring = false;
        QList<double> mainticks;   // ms
        // Timestamps are recorded only while measuring; the refresh tick runs inside a
        // DriverBracket whose lifetime spans the tick.
        s.hooks.RS232timer_Timer = [&] {
            if (measuring)
                mainticks << double(clock.nsecsElapsed()) / 1e6;
            core::DriverBracket bracket;
            core::refreshtick();
        };
        // These two hooks do no work between opening and closing the bracket.
        s.hooks.RS239timer_Timer = [] { core::DriverBracket bracket; };
        s.hooks.RS23Atimer_Timer = [] { core::DriverBracket bracket; };
        auto *form = state.state().forms.touchAs<core::Mastertimerform>(QStringLiteral("Mastertimerform"));
        s.scheduler.maintickon = true;   // the window's load (which starts its timer) turned it off
        QList<double> passes;            // ms, each firing of the scheduler's timer
        // Tied to the timer's timeout signal itself, so every firing is recorded whatever the
        // scheduler does in it.
        QObject::connect(&form->MASTERtimer, &QTimer::timeout, [&] {
            if (measuring)
                passes << double(clock.nsecsElapsed()) / 1e6;
        });

        // Ticks and passes from the warm-up are not kept because measuring is still false;
        // MasterScheduler::zero runs between the warm-up and the start of the measurement.
        runFor(warmup * 1000);
        core::MasterScheduler::zero();
        measuring = true;
        const CpuTime cpu0 = cpuSeconds();
        const qint64 t0 = clock.elapsed();
        int replies = 0;
        // Connected only now, so replies received during the warm-up are not counted.
        QObject::connect(&driver, &core::PumpDriver::PumpReady, [&] { ++replies; });
        runFor(seconds * 1000);
        // CPU time divided by this wall time gives a share of one core: 0.6 s of CPU over 60 s is
        // 1 %.
        const double elapsed = double(clock.elapsed() - t0) / 1000.0;
        const CpuTime cpu1 = cpuSeconds();
        const double user = cpu1.user - cpu0.user;
        const double system = cpu1.system - cpu0.system;
        const double cpu = user + system;
        measuring = false;

        QList<double> periods;
        // n timestamps give n - 1 periods; with fewer than two ticks there are no periods and the
        // mean stays 0.
        for (qsizetype i = 1; i < mainticks.size(); ++i)
            periods << mainticks[i] - mainticks[i - 1];
        double mean = 0;
        for (double p : periods)
            mean += p;
        mean = periods.isEmpty() ? 0 : mean / double(periods.size());
        QList<double> deviations;
        // Each period's distance from 1000 ms, so 1003.5 and 996.5 both give 3.5; the list is
        // sorted because pct expects sorted input.
        for (double p : periods)
            deviations << std::fabs(p - 1000.0);
        std::sort(deviations.begin(), deviations.end());
        const double p99 = pct(deviations, 0.99);
        // maxpassgap is multiplied by 1000 and reported as ms, so the code treats it as seconds.
        const double maxgap = s.scheduler.maxpassgap * 1000.0;
        QList<double> passgaps;
        // Gaps between consecutive firings of the scheduler's timer; gaps over 30 ms, twice the 15
        // ms period, are counted separately.
        for (qsizetype i = 1; i < passes.size(); ++i)
            passgaps << passes[i] - passes[i - 1];
        std::sort(passgaps.begin(), passgaps.end());

        out(QStringLiteral("measured       %1 s after %2 s warm-up").arg(elapsed, 0, 'f', 1).arg(warmup));
        out(QStringLiteral("replies        %1 (%2 /s)").arg(replies).arg(double(replies) / elapsed, 0, 'f', 1));
        out(QStringLiteral("main ticks     %1").arg(mainticks.size()));
        out(QStringLiteral("round robin    at item %1").arg(s.refresh.roundrobinitem));
        out(QStringLiteral("cpu            user %1 %, system %2 %")
                .arg(100.0 * user / elapsed, 0, 'f', 2)
                .arg(100.0 * system / elapsed, 0, 'f', 2));
        out(QStringLiteral("pass gaps      median %1 ms, 99th percentile %2 ms, %3 of %4 over 30 ms")
                .arg(pct(passgaps, 0.5), 0, 'f', 1)
                .arg(pct(passgaps, 0.99), 0, 'f', 1)
                .arg(std::count_if(passgaps.begin(), passgaps.end(), [](double g) { return g > 30; }))
                .arg(passgaps.size()));
        out(QStringLiteral("cpu_pct=%1 main_tick_mean_ms=%2 main_tick_p99_dev_ms=%3 max_pass_gap_ms=%4")
                .arg(100.0 * cpu / elapsed, 0, 'f', 2)
                .arg(mean, 0, 'f', 2)
                .arg(p99, 0, 'f', 2)
                .arg(maxgap, 0, 'f', 1));
        bench::Targets targets;
        // CPU must stay below 2 % and the mean main tick must lie between 998 and 1002 ms.
        targets.below(QStringLiteral("cpu_pct"), 100.0 * cpu / elapsed, 2, QStringLiteral("%"), 2);
        targets.within(QStringLiteral("main_tick_mean_ms"), mean, 998, 1002, QStringLiteral("ms"), 2);
        targets.print();

        // The driver is detached from the core before the connector is released, and the program
        // then waits at most 5 s in waitDriverGone.
        core::detachDriver();
        connector.release();
        connector.waitDriverGone(QDeadlineTimer(5000));
    }
    // The exit code is 0 whether or not the targets were met.
    pump.terminate();
    pump.waitForFinished(5000);
    bus.stop();
    return 0;
}
