// Monitor benchmark: kaliver's start-up as the program runs it (its windows registered, the
// reply decoder installed, frmPump loaded), against the real driver on a private bus and the
// simulated pump on COM1 at the line rate. It measures the time from the load to the driver
// link standing (the pump's information text taken, polling on) and to the end of the
// start-up (the parameters fetched, the window shown), then the monitor's CPU over a steady
// stretch with the main window shown, the pump pumping and the scheduler's ticks running.
//
// Weighed against it is the reference client (bench_subscriber: a client of our client library
// in a Qt Widgets program that only takes the PumpReady events, in a process of its own on the
// same bus), measured in alternating stretches: the monitor alone, then a reference started for
// its stretch, several pairs (see alternating.h); the driver's CPU is taken too. The figure is
// the median of the pairs' ratios of the monitor's CPU to the reference's, printed with the
// lowest and highest: the absolute figures follow the machine's load.
//
// The windows are painted to the X server that DISPLAY names, the same way in the monitor, pid
// and recording benchmarks (see display.h).
//
// Usage: bench_monitor [--pairs N] [--seconds N] [--warmup N]

#include "benchtargets.h"
#include "display.h"
#include "alternating.h"
#include "hadrelclient.h"
#include "calibrationwindows.h"
#include "frmpump.h"
#include "mainwindowregistration.h"
#include "pidregistration.h"
#include "registration.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include "application.h"
#include "comports.h"
#include "dialogs.h"
#include "pumpandbus.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    bench::paintondisplay("monitor");
    platform::Application app(argc, argv);
    out(bench::connectedtodisplay());
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pairs"), QStringLiteral("pairs of stretches, the monitor's and the reference's (default 12)"), QStringLiteral("N"), QStringLiteral("12")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("each stretch's time (default 10)"), QStringLiteral("N"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("warmup"), QStringLiteral("settling before them (default 5)"), QStringLiteral("N"), QStringLiteral("5")});
    parser.process(app);
    const int pairs = parser.value(QStringLiteral("pairs")).toInt();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const int warmup = parser.value(QStringLiteral("warmup")).toInt();
    if (pairs < 1 || seconds < 1 || warmup < 0) {
        out(QStringLiteral("bench_monitor: --pairs and --seconds are 1 or more, --warmup 0 or more"));
        return 2;
    }

    // A root of its own: COM1 is the simulated pump, every other port leads nowhere.
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    QDir().mkpath(platform::portsFolder());
    for (int n = 2; n <= 16; ++n)
        platform::registerComPort(n, QStringLiteral("/nonexistent/tty%1").arg(n));

    bench::Harness harness;
    bench::PumpAndBus around(harness);
    QString error;
    if (!around.start({}, "pump on\n", &error)) {   // pumping: its values move
        out(error);
        return 1;
    }

    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    double linkms = -1, startupms = -1;
    bench::Reference reference(harness);
    std::optional<bench::Alternating> cpu;
    {
        core::ScopedSharedState state;
        core::WindowRegistry &forms = state.state().forms;
        core::registerCoreWindows(forms);
        mainwindow::registerMainWindows(forms);
        mainwindow::registerStandIns(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        replydecoder::installReplyDecoder();
        const QDBusConnection monitor = QDBusConnection::connectToBus(around.address(), QStringLiteral("monitor"));
        mainwindow::setDriverConnectionFactory([monitor] { return mainwindow::makeHadrelConnection(monitor); });
        mainwindow::setProgramEnd([](int) {});

        // The moments the start-up reaches, seen from the event loop its waits run.
        QElapsedTimer clock;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const core::LinkState &l = core::shared().link;
            if (linkms < 0 && !l.nopump && !l.linknotready && !core::shared().pump.pumpinfostring.isEmpty())
                linkms = double(clock.nsecsElapsed()) / 1e6;
        });
        watch.start(1);
        clock.start();
        auto *w = forms.touchAs<mainwindow::frmPump>(QStringLiteral("frmPump"));
        startupms = double(clock.nsecsElapsed()) / 1e6;
        watch.stop();
        if (!w || !core::shared().link.pumpinitialised) {
            out(QStringLiteral("the start-up did not fetch the pump's parameters; boxes: ")
                + dialogs.shownTexts().join(QStringLiteral(" | ")));
            return 1;
        }
        out(QStringLiteral("link standing after %1 ms, start-up done after %2 ms").arg(linkms, 0, 'f', 0).arg(startupms, 0, 'f', 0));

        runFor(warmup * 1000);
        cpu.emplace(reference, around.address(), bench::servicepid(monitor, QString::fromLatin1(hadrel::ServiceName)));
        for (int n = 0; n < pairs; ++n) {
            if (!cpu->pair(seconds * 1000, runFor, &error)) {
                out(error);
                return 1;
            }
        }
        out(QStringLiteral("steady: the main window shown, the pump pumping, boxes: %1").arg(dialogs.shownTexts().size()));
        out(QStringLiteral("ratio of %1 pairs: median %2, from %3 to %4")
                .arg(pairs)
                .arg(cpu->ratio(), 0, 'f', 2)
                .arg(cpu->ratiolow(), 0, 'f', 2)
                .arg(cpu->ratiohigh(), 0, 'f', 2));
        mainwindow::setDriverConnectionFactory({});
    }
    platform::setDialogs(nullptr);
    QDBusConnection::disconnectFromBus(QStringLiteral("monitor"));
    around.stop();
    out(QStringLiteral("link_ms=%1 startup_ms=%2 %3")
            .arg(linkms, 0, 'f', 0)
            .arg(startupms, 0, 'f', 0)
            .arg(cpu->figures()));
    bench::Targets targets;
    targets.source(QStringLiteral("the monitor's CPU at most 2.75 times the reference client's, the median of "
                                  "alternating pairs of stretches (the absolute figure follows the machine's load)"));
    targets.atMost(QStringLiteral("ratio_to_subscriber"), cpu->ratio(), 2.75, {}, 2);
    targets.print();
    return 0;
}
