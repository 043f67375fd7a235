// A seeded run of faults against the real driver on its bus, about a minute, with a fresh seed
// each time: the seed is printed, and BREVOK_CHAOS_SEED replays it (BREVOK_CHAOS_SECONDS sets the
// length; BREVOK_CHAOS_STOP_AT_FIRST=1 ends it at its first broken invariant). Every invariant is
// checked all the time; a broken one fails the run with the tail of what the run drew and saw.
// One case per part of the deck of aimed mixes (a minute has room for only a part of them), which
// CTest runs side by side; a part's seed replays with its case alone (--gtest_filter=LineChaos.NAME).

#include "linechaos.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

void runpart(linechaos::Part part)
{
    bool seeded = false;
    const quint32 fixed = qEnvironmentVariable("BREVOK_CHAOS_SEED").toUInt(&seeded);
    linechaos::Options options;
    options.part = part;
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
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::printf("line chaos, part %s: seed %u (BREVOK_CHAOS_SEED=%u with --gtest_filter=LineChaos.%s replays it), %d s\n",
                qPrintable(linechaos::partname(part)), options.seed, options.seed, name.c_str(), options.seconds);
    std::fflush(stdout);

    const linechaos::Result result = linechaos::run(options);
    ASSERT_TRUE(result.started) << result.error.toStdString() << "\n" << said.join(u'\n').toStdString();
    std::printf("line chaos: %s\n", qPrintable(linechaos::countsline(result.counts)));
    if (result.firstviolation >= 0)
        std::printf("line chaos: first violation at %.1f s\n", result.firstviolation);
    std::fflush(stdout);
    EXPECT_GT(result.counts.copiescarried, 0);
    EXPECT_TRUE(result.violations.isEmpty())
        << "seed " << options.seed << ", part " << linechaos::partname(part).toStdString() << ": "
        << result.violations.join(u'\n').toStdString()
        << "\n--- what the run drew and saw (the last 150 lines) ---\n"
        << said.mid(qMax<qsizetype>(0, said.size() - 150)).join(u'\n').toStdString();
}

} // namespace

// Each part's own share of the aimed mixes; the weighted draws are every part's.
TEST(LineChaos, LossesAndRecoveriesBreakNoInvariant) { runpart(linechaos::Part::Losses); }
TEST(LineChaos, WritesAndTheirLinksBreakNoInvariant) { runpart(linechaos::Part::Links); }
TEST(LineChaos, PacesAndPumpsInTurnBreakNoInvariant) { runpart(linechaos::Part::Paces); }
TEST(LineChaos, BurstsAndCopiesBreakNoInvariant) { runpart(linechaos::Part::Bursts); }
TEST(LineChaos, BlankWritesAndCalmStretchesBreakNoInvariant) { runpart(linechaos::Part::Blanks); }
