// bench/run driver: how fast the driver finds its pump and how fast it polls again after a
// lost USB-serial port comes back, against simulated pumps at the real line rate.
//
// Figures: recovery_ms=... search_com1_ms=... search_com8_absent_ms=... search_behind_silent_ms=...,
// then each against its target. The targets follow from the driver's own timing: a port's pump
// test waits at most 2 s for the answer and an absent port costs no test; the recovery tries to
// reopen every 2 s and lets the line settle 1 s, and the next poll (a 28 ms tick and its reply)
// follows.

#include "benchtargets.h"
#include "comports.h"
#include "drivercore.h"
#include "paths.h"
#include "pumpsim.h"

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

bool waitFor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// COM1..COM16 lead to devices that do not exist, until a pump is put there.
void absentPorts()
{
    QDir().mkpath(platform::portsFolder());
    for (int n = 1; n <= 16; ++n) {
        QFile f(platform::portsFolder() + QStringLiteral("/COM%1").arg(n));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("/nonexistent/tty%1\n").arg(n).toUtf8());
    }
}

std::unique_ptr<sim::PumpSim> pumpOn(int com, bool silent = false)
{
    sim::PumpSim::Options o;
    o.comNumber = com;
    auto p = std::make_unique<sim::PumpSim>(o);
    if (!p->start()) {
        std::fprintf(stderr, "pumpsim: %s\n", qPrintable(p->errorString()));
        std::exit(1);
    }
    if (silent)
        p->setFault(sim::Fault::NoReply, -1);
    return p;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Time of the whole search from the start of the port search to its end.
double searchMs(const std::vector<std::pair<int, bool>> &pumps)
{
    absentPorts();
    QFile::remove(DriverCore::portfile());
    std::vector<std::unique_ptr<sim::PumpSim>> sims;
    for (const auto &[com, silent] : pumps)
        sims.push_back(pumpOn(com, silent));
    DriverCore core;
    core.endprocess = [] {};
    QElapsedTimer t;
    t.start();
    core.openstartpoort(1);
    waitFor([&] { return !core.searching(); }, 90000);
    const double ms = t.nsecsElapsed() / 1e6;
    if (core.image.informationtext.size() < 10)
        std::fprintf(stderr, "search found no pump\n");
    return ms;
}

double recoveryMs()
{
    absentPorts();
    QFile::remove(DriverCore::portfile());
    auto pump = pumpOn(1);
    DriverCore core;
    core.endprocess = [] {};
    core.engine.conusers = 1;
    core.openstartpoort(1);
    if (!waitFor([&] { return !core.searching(); }, 90000))
        return -1;
    int replies = 0;
    QObject::connect(&core.engine, &DriverEngine::PumpReady, [&](prCommand &, QString &, QString &) { ++replies; });
    if (!waitFor([&] { return replies > 20; }, 10000))
        return -1;

    QElapsedTimer sinceBack;
    bool back = false;
    QObject::connect(pump.get(), &sim::PumpSim::deviceBack, [&] { sinceBack.start(); back = true; });
    pump->loseDevice(500);
    if (!waitFor([&] { return back; }, 10000))
        return -1;
    const int before = replies;
    // The recovery may still be between its tries when the port returns.
    if (!waitFor([&] { return replies > before && core.image.rs232registers[5] == 1; }, 10000))
        return -1;
    return sinceBack.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> recovery, com1, com8, silent;
    for (int i = 0; i < rounds; ++i) {
        com1.push_back(searchMs({{1, false}}));
        com8.push_back(searchMs({{8, false}}));
        silent.push_back(searchMs({{1, true}, {2, false}}));
        recovery.push_back(recoveryMs());
        std::printf("round %d: recovery %.0f ms, search COM1 %.1f ms, COM8 behind absent %.1f ms, "
                    "behind silent %.0f ms\n", i + 1, recovery.back(), com1.back(), com8.back(),
                    silent.back());
        std::fflush(stdout);
    }
    std::printf("recovery_ms=%.0f search_com1_ms=%.1f search_com8_absent_ms=%.1f "
                "search_behind_silent_ms=%.0f\n",
                median(recovery), median(com1), median(com8), median(silent));
    std::fflush(stdout);
    bench::Targets targets;
    targets.source(QStringLiteral("the driver's own timing: a pump test waits at most %1 ms, an absent port costs "
                                  "no test; the recovery retries every %2 ms, settles %3 ms, then the next poll")
                       .arg(DriverCore::PumpTestMs).arg(DriverCore::RecoveryRetryMs).arg(DriverCore::RecoverySettleMs));
    const double test = DriverCore::PumpTestMs;
    // A round that failed (-1) misses its target.
    const auto figure = [](const std::vector<double> &v) {
        const double m = median(v);
        return m < 0 ? std::numeric_limits<double>::infinity() : m;
    };
    targets.below(QStringLiteral("recovery_ms"), figure(recovery),
                  DriverCore::RecoveryRetryMs + DriverCore::RecoverySettleMs + 100, QStringLiteral("ms"), 0);
    targets.below(QStringLiteral("search_com1_ms"), figure(com1), test, QStringLiteral("ms"), 1);
    targets.below(QStringLiteral("search_com8_absent_ms"), figure(com8), test, QStringLiteral("ms"), 1);
    targets.below(QStringLiteral("search_behind_silent_ms"), figure(silent), 2 * test, QStringLiteral("ms"), 0);
    targets.print();
    return 0;
}
