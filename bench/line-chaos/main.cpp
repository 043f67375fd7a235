// bench/run line-chaos MINUTES [SEED]: the driver under a seeded run of faults (the line moved
// between pumps at every kind of moment, replies cut and spoiled, the line lost, the driver
// stopped) for MINUTES (default 30), with SEED (default: a fresh one, printed). Its target: no
// invariant broken.

#include "benchtargets.h"
#include "linechaos.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    const double minutes = args.isEmpty() ? 30.0 : args[0].toDouble(&ok);
    if (!ok || minutes <= 0) {
        std::fprintf(stderr, "usage: bench/run line-chaos [MINUTES] [SEED]\n");
        return 2;
    }
    linechaos::Options options;
    options.seed = args.size() > 1 ? args[1].toUInt(&ok) : QRandomGenerator::global()->generate();
    if (!ok) {
        std::fprintf(stderr, "line-chaos: the seed is a number\n");
        return 2;
    }
    options.seconds = qMax(1, int(minutes * 60));
    options.verbose = qEnvironmentVariableIntValue("BREVOK_CHAOS_VERBOSE") > 0;
    options.say = [](const QString &line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    const linechaos::Result result = linechaos::run(options);
    if (!result.started) {
        std::fprintf(stderr, "line-chaos: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("seed=%u seconds=%d %s violations=%lld\n", options.seed, options.seconds,
                qPrintable(linechaos::countsline(result.counts)), qlonglong(result.violations.size()));
    for (const QString &v : result.violations)
        std::printf("violation %s\n", qPrintable(v));
    bench::Targets targets;
    targets.source(QStringLiteral("the invariants of the line's rule hold throughout"));
    targets.equal(QStringLiteral("invariants broken"), result.violations.size(), 0);
    return targets.print() ? 0 : 1;
}
