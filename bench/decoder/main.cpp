// Reply decoder benchmark: the monitor as the program runs it (start-up, main window, ticks,
// refresh scheduler) against hadrel on a private bus and pumpsim at 19200 baud with moving
// values. After the start-up it times every GetData for the given seconds, by reply class, and
// counts the driver member calls the monitor makes.
//
// Usage: bench_decoder [--seconds N]

#include "benchtargets.h"
#include "monitoronpump.h"

#include "replydecoder.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMap>

#include <algorithm>
#include <numeric>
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

struct Times {
    QList<double> us;       // time in GetData, microseconds
    qint64 drivercalls = 0;

    double median() const
    {
        if (us.isEmpty())
            return 0;
        QList<double> s = us;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double p99() const
    {
        if (us.isEmpty())
            return 0;
        QList<double> s = us;
        std::sort(s.begin(), s.end());
        return s[qMin<qsizetype>(s.size() - 1, qsizetype(0.99 * double(s.size())))];
    }
    double mean() const { return us.isEmpty() ? 0 : std::accumulate(us.begin(), us.end(), 0.0) / double(us.size()); }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("measured seconds"), QStringLiteral("N"), QStringLiteral("20")});
    parser.process(app);
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble();

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    decodertest::MonitorOnPump run(options);
    QString error;
    QElapsedTimer startup;
    startup.start();
    if (!run.start(&error)) {
        std::fprintf(stderr, "bench_decoder: %s\n", qPrintable(error));
        return 1;
    }
    out(QStringLiteral("start-up %1 s, fetch %2").arg(double(startup.elapsed()) / 1000, 0, 'f', 1)
            .arg(run.state().link.pumpinitialised ? QStringLiteral("complete") : QStringLiteral("failed")));

    QMap<qint32, Times> byclass;
    run.state().hooks.GetData = [&](qint32 &kind, QString &command, QString &buffer) {
        const qint64 calls = run.traffic.calls;
        QElapsedTimer t;
        t.start();
        replydecoder::GetData(kind, command, buffer);
        Times &times = byclass[kind];
        times.us << double(t.nsecsElapsed()) / 1000;
        times.drivercalls += run.traffic.calls - calls;
    };

    const qint64 calls0 = run.traffic.calls;
    const double cpu0 = threadcpu();
    QElapsedTimer wall;
    wall.start();
    run.waitfor([] { return false; }, int(seconds * 1000));
    const double elapsed = double(wall.elapsed()) / 1000;
    const double cpu = threadcpu() - cpu0;
    const qint64 calls = run.traffic.calls - calls0;

    static const char *const names[] = {"pinA", "pinB", "pinD", "poutA", "poutB", "poutC", "poutD", "presetMem1",
                                        "presetMem2", "presetEELN2", "EEsafety", "EEhysteresis", "analog", "ontime",
                                        "timerCurrent", "timerPreset", "timerPresetEE", "info", "serial", "rs232",
                                        "EEwarm", "regL", "regH", "other"};
    qint64 replies = 0;
    for (auto it = byclass.cbegin(); it != byclass.cend(); ++it) {
        replies += it->us.size();
        out(QStringLiteral("%1 replies=%2 median_us=%3 mean_us=%4 p99_us=%5 drivercalls_per_reply=%6")
                .arg(it.key() >= 0 && it.key() < 24 ? QLatin1String(names[it.key()]) : QLatin1String("?"), -13)
                .arg(it->us.size())
                .arg(it->median(), 0, 'f', 1)
                .arg(it->mean(), 0, 'f', 1)
                .arg(it->p99(), 0, 'f', 1)
                .arg(double(it->drivercalls) / double(qMax<qsizetype>(1, it->us.size())), 0, 'f', 1));
    }
    out(QStringLiteral("%1 replies in %2 s (%3/s), decoder errors %4")
            .arg(replies).arg(elapsed, 0, 'f', 1).arg(double(replies) / elapsed, 0, 'f', 1)
            .arg(run.state().frmPump.decodererrorcount));
    // Medians: the means carry the machine's scheduling hiccups and the driver's waits.
    const auto us = [&](qint32 kind) { return QString::number(byclass.value(kind).median(), 'f', 1); };
    const double perSecond = double(replies) / elapsed;
    const qint32 errors = run.state().frmPump.decodererrorcount;
    out(QStringLiteral("analog_us=%1 regL_us=%2 regH_us=%3 rs232_us=%4 other_us=%5 drivercalls_per_s=%6 ui_share_pct=%7 "
                       "replies_per_s=%8 decoder_errors=%9")
            .arg(us(prcAnalogValues), us(prcREADregstL), us(prcREADregstH), us(prcRS232), us(prcOther))
            .arg(double(calls) / elapsed, 0, 'f', 0)
            .arg(cpu / elapsed * 100, 0, 'f', 1)
            .arg(perSecond, 0, 'f', 1)
            .arg(errors));

    // The driver takes one reply per 28 ms poll tick: the decoder keeps up when it decodes what
    // the line carries (90 % of the tick's 35.7 replies a second, as for the engine) and no
    // class of reply takes it a whole tick.
    bench::Targets targets;
    targets.source(QStringLiteral("the driver's 28 ms poll tick: one reply a tick, 35.7 a second at most"));
    const double tickUs = 28000;
    targets.atLeast(QStringLiteral("replies_per_s"), perSecond, 0.9 * 1000.0 / 28.0);
    targets.equal(QStringLiteral("decoder_errors"), errors, 0);
    double slowest = 0;
    QString slowestName;
    for (auto it = byclass.cbegin(); it != byclass.cend(); ++it) {
        if (it->median() > slowest) {
            slowest = it->median();
            slowestName = it.key() >= 0 && it.key() < 24 ? QLatin1String(names[it.key()]) : QStringLiteral("?");
        }
    }
    targets.below(QStringLiteral("slowest class median (%1) us").arg(slowestName), slowest, tickUs, {}, 1);
    targets.print();
    return 0;
}
