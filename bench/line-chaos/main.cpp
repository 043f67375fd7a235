// bench/run line-chaos MINUTES [SEED [PART]]: the driver under a seeded run of faults (the line
// moved between pumps at every kind of moment, replies cut and spoiled, the line lost, the driver
// stopped) for MINUTES (default 30), with SEED (default: a fresh one, printed), each minute dealing
// every aimed mix, or only PART's (Losses, Links, Paces, Bursts, Blanks: a part of CI's run, whose
// seed it replays). Its target: no invariant broken.

#include "benchtargets.h"
#include "linechaos.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    const double minutes = args.isEmpty() ? 30.0 : args[0].toDouble(&ok);
    if (!ok || minutes <= 0) {
        std::fprintf(stderr, "usage: bench/run line-chaos [MINUTES] [SEED [PART]]\n");
        return 2;
    }
    linechaos::Options options;
    options.seed = args.size() > 1 ? args[1].toUInt(&ok) : QRandomGenerator::global()->generate();
    if (!ok) {
        std::fprintf(stderr, "line-chaos: the seed is a number\n");
        return 2;
    }
    if (args.size() > 2) {
        const linechaos::Part parts[] = {linechaos::Part::Whole,  linechaos::Part::Losses, linechaos::Part::Links,
                                         linechaos::Part::Paces,  linechaos::Part::Bursts, linechaos::Part::Blanks};
        const auto named = std::find_if(std::begin(parts), std::end(parts), [&](linechaos::Part p) {
            return linechaos::partname(p).compare(args[2], Qt::CaseInsensitive) == 0;
        });
        if (named == std::end(parts)) {
            std::fprintf(stderr, "line-chaos: no part '%s' (Whole, Losses, Links, Paces, Bursts, Blanks)\n", qPrintable(args[2]));
            return 2;
        }
        options.part = *named;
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
    std::printf("seed=%u part=%s seconds=%d %s violations=%lld\n", options.seed, qPrintable(linechaos::partname(options.part)),
                options.seconds, qPrintable(linechaos::countsline(result.counts)), qlonglong(result.violations.size()));
    for (const QString &v : result.violations)
        std::printf("violation %s\n", qPrintable(v));
    bench::Targets targets;
    targets.source(QStringLiteral("the invariants of the line's rule hold throughout"));
    targets.equal(QStringLiteral("invariants broken"), result.violations.size(), 0);
    return targets.print() ? 0 : 1;
}
