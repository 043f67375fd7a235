// Recording benchmark: the monitor as the program runs it (every window registered, the reply
// decoder installed, frmPump loaded) against the real driver on a private bus and the simulated
// pump on COM1 at the line rate, each in a process of its own. Once the start-up is done the
// data viewer is shown, its interval set to 1 s and "datalog" ticked; after a warm-up the
// measured stretch gives the monitor process's CPU over wall time, the records the main
// recording wrote against the recording ticks that ran, and each tick's time inside the driver
// bracket: the span the main window measures (Controletimer9 to EindControletimer9, the viewer's
// Mainloop), timed here to the microsecond; the main window's own millisecond figures are
// printed beside it. Beside the monitor runs the reference client, and its CPU is given as its
// ratio to the reference's too, the median of three stretches (see sidebyside.h).
//
// With --no-datalog the same run leaves "datalog" unticked: the live chart runs, nothing is
// recorded, for the recording's own share of the CPU.
//
// The windows are painted to the X server that DISPLAY names, the same way in the monitor, pid
// and recording benchmarks (see display.h).
//
// Usage: bench_recording [--seconds N] [--warmup N] [--no-datalog]

#include "benchtargets.h"
#include "display.h"
#include "sidebyside.h"
#include "hadrelclient.h"
#include "endtestform.h"
#include "factorywindows.h"
#include "firmwarewindows.h"
#include "frmpump.h"
#include "graphicsform2.h"
#include "mainwindowregistration.h"
#include "pidregistration.h"
#include "recordingwindows.h"
#include "registration.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include "application.h"
#include "comports.h"
#include "dialogs.h"
#include "pumpandbus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr qint64 RecordLength = 1758;   // a main recording's record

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

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        runFor(20);
    }
    return true;
}

qint64 records(const QString &path)
{
    return QFileInfo(path).size() / RecordLength;
}

// The data viewer, its recording tick timed: inside the driver bracket nothing but Mainloop runs.
class TimedViewer : public recording::GraphicsForm2 {
public:
    void Mainloop() override
    {
        QElapsedTimer t;
        t.start();
        recording::GraphicsForm2::Mainloop();
        if (measuring)
            ms << double(t.nsecsElapsed()) / 1e6;
    }
    static inline bool measuring = false;
    static inline QList<double> ms;
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double largest(const QList<double> &v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    bench::paintondisplay("recording");
    platform::Application app(argc, argv);
    out(bench::connectedtodisplay());
    QApplication::setApplicationName(QStringLiteral("Kaliver"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("measured stretch (default 120)"), QStringLiteral("N"), QStringLiteral("120")});
    parser.addOption({QStringLiteral("warmup"), QStringLiteral("recording before it (default 30)"), QStringLiteral("N"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("no-datalog"), QStringLiteral("leave \"datalog\" unticked (the live chart alone)")});
    parser.process(app);
    const bool datalog = !parser.isSet(QStringLiteral("no-datalog"));
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const int warmup = parser.value(QStringLiteral("warmup")).toInt();

    // A root of its own: COM1 is the simulated pump, every other port leads nowhere.
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    QDir().mkpath(platform::portsFolder());
    for (int n = 2; n <= 16; ++n)
        platform::registerComPort(n, QStringLiteral("/nonexistent/tty%1").arg(n));

    bench::Harness harness;
    bench::PumpAndBus around(harness);
    QString error;
    if (!around.start({}, {}, &error)) {
        out(error);
        return 1;
    }

    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    bench::Reference reference(harness);
    std::optional<bench::SideBySide> cpu;
    double elapsed = 0;
    qint64 written = 0, ticks = 0;
    QList<double> tickms;
    int status = 0;
    {
        core::ScopedSharedState state;
        core::WindowRegistry &forms = state.state().forms;
        core::registerCoreWindows(forms);
        core::wireCoreServices();
        mainwindow::registerMainWindows(forms);
        mainwindow::registerStandIns(forms);
        pid::registerPidWindows(forms);
        recording::registerRecordingWindows(forms);
        forms.registerWindow(QStringLiteral("GraphicsForm2"), [] { return new TimedViewer; });
        factory::registerFactoryWindows(forms);
        replydecoder::installReplyDecoder();
        firmware::registerFirmwareWindows(forms);
        pid::registerEndtestWindow(forms);
        const QDBusConnection monitor = QDBusConnection::connectToBus(around.address(), QStringLiteral("monitor"));
        mainwindow::setDriverConnectionFactory([monitor] { return mainwindow::makeHadrelConnection(monitor); });
        mainwindow::setProgramEnd([](int) {});

        // Each recording tick while measuring: its time as the main window takes it.
        bool &measuring = TimedViewer::measuring;
        core::Hooks &hooks = core::shared().hooks;
        const auto recordingtick = hooks.RS239timer_Timer;
        hooks.RS239timer_Timer = [&, recordingtick] {
            recordingtick();
            if (!measuring)
                return;
            const core::FrmPumpState &f = core::shared().frmPump;
            ++ticks;
            tickms << (f.EindControletimer9 - f.Controletimer9) * 1000.0;
        };

        auto *main = forms.touchAs<mainwindow::frmPump>(QStringLiteral("frmPump"));
        const core::RecordingState &r = core::shared().recording;
        if (!main || !core::shared().link.pumpinitialised) {
            out(QStringLiteral("the start-up did not fetch the pump's parameters; boxes: ")
                + dialogs.shownTexts().join(QStringLiteral(" | ")));
            status = 1;
        } else {
            main->showdatabutton_Click();
            auto *viewer = qobject_cast<mainwindow::GraphicsForm2Base *>(forms.loaded(QStringLiteral("GraphicsForm2")));
            if (viewer && !viewer->timer1sec->isChecked())
                viewer->timer1sec->click();
            if (datalog && !main->autorecordcheck->isChecked())
                main->autorecordcheck->click();
            if (!viewer || !viewer->isVisible() || (datalog && !runUntil([&] { return r.mainrecordingopen; }, 10000))) {
                out(QStringLiteral("no recording started; boxes: ") + dialogs.shownTexts().join(QStringLiteral(" | ")));
                status = 1;
            }
        }
        if (status == 0 && !reference.start(around.address(), &error)) {
            out(error);
            status = 1;
        }
        if (status == 0) {
            runFor(warmup * 1000);
            const QString path = r.mainrecordingpath;
            const qint64 before = records(path);
            measuring = true;
            cpu.emplace(reference, bench::servicepid(monitor, QString::fromLatin1(hadrel::ServiceName)));
            QElapsedTimer stretch;
            stretch.start();
            for (int n = 0; n < 3; ++n)
                cpu->stretch(seconds * 1000 / 3, runFor);
            measuring = false;
            elapsed = double(stretch.nsecsElapsed()) / 1e9;
            written = records(path) - before;
            if (r.mainrecordingopen != datalog || r.mainrecordingpath != path) {
                out(QStringLiteral("the recording stopped or changed its file meanwhile"));
                status = 1;
            }
            out(QStringLiteral("%1 s %2, boxes: %3")
                    .arg(elapsed, 0, 'f', 1)
                    .arg(datalog ? QStringLiteral("recording into ") + QFileInfo(path).fileName()
                                 : QStringLiteral("with the live chart alone"))
                    .arg(dialogs.shownTexts().join(QStringLiteral(" | "))));
        }
        reference.stop();
        hooks.RS239timer_Timer = recordingtick;
        mainwindow::setDriverConnectionFactory({});
    }
    platform::setDialogs(nullptr);
    QDBusConnection::disconnectFromBus(QStringLiteral("monitor"));
    around.stop();
    if (status != 0)
        return status;
    out(QStringLiteral("the main window's own figures (whole ms): tick median %1 ms, largest %2 ms over %3 ticks")
            .arg(median(tickms), 0, 'f', 0)
            .arg(largest(tickms), 0, 'f', 0)
            .arg(tickms.size()));
    out(QStringLiteral("%1 records=%2 ticks=%3 tick_ms_p50=%4 tick_ms_max=%5")
            .arg(cpu->figures())
            .arg(written)
            .arg(ticks)
            .arg(median(TimedViewer::ms), 0, 'f', 2)
            .arg(largest(TimedViewer::ms), 0, 'f', 2));
    bench::Targets targets;
    targets.below(QStringLiteral("monitor_cpu_pct"), cpu->monitorpct(), 1.2, QStringLiteral("%"), 2);
    if (datalog)
        targets.equal(QStringLiteral("records"), written, ticks, QStringLiteral("ticks"));
    targets.print();
    return 0;
}
