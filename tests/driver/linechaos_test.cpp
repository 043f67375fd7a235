// A seeded run of faults against the real driver on its bus, about a minute, with a fresh seed
// each time: the seed is printed, and BREVOK_CHAOS_SEED replays it (BREVOK_CHAOS_SECONDS sets the
// length; BREVOK_CHAOS_STOP_AT_FIRST=1 ends it at its first broken invariant). Every invariant is
// checked all the time; a broken one fails the run with the tail of what the run drew and saw.

#include "linechaos.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdio>

TEST(LineChaos, ASeededRunOfFaultsBreaksNoInvariant)
{
    bool seeded = false;
    const quint32 fixed = qEnvironmentVariable("BREVOK_CHAOS_SEED").toUInt(&seeded);
    linechaos::Options options;
    options.seed = seeded ? fixed : QRandomGenerator::global()->generate();
    options.seconds = qEnvironmentVariableIntValue("BREVOK_CHAOS_SECONDS");
    if (options.seconds <= 0)
        options.seconds = 60;
    options.verbose = true;
    options.stopatfirst = qEnvironmentVariableIntValue("BREVOK_CHAOS_STOP_AT_FIRST") > 0;
    QStringList said;
    // BREVOK_CHAOS_VERBOSE=1: every line as it comes, not only the tail of a failed run.
    const bool live = qEnvironmentVariableIntValue("BREVOK_CHAOS_VERBOSE") > 0;
    options.say = [&said, live](const QString &line) {
        said << line;
        if (live)
            std::printf("%s\n", qPrintable(line));
    };
    std::printf("line chaos: seed %u (BREVOK_CHAOS_SEED=%u replays it), %d s\n", options.seed, options.seed,
                options.seconds);
    std::fflush(stdout);

    const linechaos::Result result = linechaos::run(options);
    ASSERT_TRUE(result.started) << result.error.toStdString() << "\n" << said.join(u'\n').toStdString();
    std::printf("line chaos: %s\n", qPrintable(linechaos::countsline(result.counts)));
    if (result.firstviolation >= 0)
        std::printf("line chaos: first violation at %.1f s\n", result.firstviolation);
    std::fflush(stdout);
    EXPECT_GT(result.counts.copiescarried, 0);
    EXPECT_TRUE(result.violations.isEmpty())
        << "seed " << options.seed << ": " << result.violations.join(u'\n').toStdString()
        << "\n--- what the run drew and saw (the last 150 lines) ---\n"
        << said.mid(qMax<qsizetype>(0, said.size() - 150)).join(u'\n').toStdString();
}
