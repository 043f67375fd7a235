// Panel benchmark. First the main window alone: the median time to apply and paint one status
// batch (status, ports, alarm, mode, heater), one analog reply (six bars and the texts that go
// with them) and both preset halves (sixteen rows), with values that change every round. Then
// the monitor's CPU over a measured stretch with the window shown, the pump pumping and its
// replies applied as they arrive from hadrel and pumpsim (processes of their own, line timing
// on), the master scheduler running the main tick, the drops and the valve cloud; and, for
// comparison, the same monitor before the panel's work was switched on.
//
// Usage: bench_panel [--rounds N] [--seconds N] [--warmup N]

#include "benchtargets.h"
#include "frmpump.h"

#include "conversions.h"
#include "driverenums.h"
#include "driverlink.h"
#include "hadreldriver.h"
#include "masterscheduler.h"
#include "mastertimerform.h"
#include "refreshscheduler.h"
#include "registration.h"
#include "replyroute.h"
#include "sharedstate.h"

#include "dialogs.h"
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
#include <cstdio>
#include <sys/resource.h>

namespace {

// Adds user and system time from getrusage for the whole process, every thread included, as
// seconds plus microseconds; only the difference of two calls is used, as the CPU spent between
// them.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Flushes after each line so every figure appears at once, even when stdout goes to a pipe.
void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Waits by running a nested event loop, so timers, bus replies and painting all go on during the
// wait, and returns after ms milliseconds.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The display procedures of one round, as the reply decoder calls them.
struct Rounds {
    mainwindow::frmPump *w;

    void statusbatch(int status, int portc, int mode, int heater)
    {
        QString s = QString::number(status);
        w->PStatTxt(s);
        w->PortC(QString::number(portc));
        // The alarm is always 0 here, so the alarm text does the same work in every round.
        w->AlarmTxt(0);
        QString m = QString::number(mode);
        w->PumpModeTxt(m);
        w->Heater(heater);
    }
    // Bars 0 to 4 get 150 + counts + 20 × bar (counts 10, bar 3 gives 220) and bar 6 gets 200 +
    // counts; bar 5 is never set. The modulo keeps each text in a small range: counts 45 gives
    // txtSens1 -150 - 5 = -155.
    void analog(int counts)
    {
        for (qint16 bar : {0, 1, 2, 3, 4})
            w->Esetbarvalues(bar, 150 + counts + 20 * bar);
        w->panelmodel().setText(QStringLiteral("txtSens1"), QString::number(-150 - counts % 40));
        w->panelmodel().setText(QStringLiteral("txtSens2"), QString::number(-190 + counts % 30));
        w->panelmodel().setText(QStringLiteral("txtPress"), QString::number(40 + counts % 20));
        w->panelmodel().setText(QStringLiteral("txtFlowP"), QString::number(60 + counts % 10));
        w->Esetbarvalues(6, 200 + counts);
    }
    // Sets all 16 cells, 8 rows of 2; only row 7, column 1 moves with shift, so shift 3 gives 110
    // + 3 = 113.
    void presets(int shift)
    {
        const int values[8][2] = {{300, 350}, {150, 200}, {200, 250}, {180, 230}, {260, 320}, {160, 190}, {50, 90}, {35, 110}};
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 2; ++column) {
                QVariant v = values[row][column] + (row == 7 && column == 1 ? shift : 0);
                w->Preset(v, row, column);
            }
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform only when none is set, so the benchmark also runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds of the apply-and-paint timing."), QStringLiteral("n"),
                      QStringLiteral("400")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the CPU measurement."), QStringLiteral("n"),
                      QStringLiteral("30")});
    parser.addOption({QStringLiteral("warmup"), QStringLiteral("Seconds before it."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.process(app);
    // toInt gives 0 for a missing or non-numeric value, so the clamps also set the floors:
    // "--rounds abc" becomes 10 rounds.
    const int rounds = qMax(10, parser.value(QStringLiteral("rounds")).toInt());
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());
    const int warmup = qMax(0, parser.value(QStringLiteral("warmup")).toInt());

    // The temporary directory and everything written under BREVOK_ROOT are removed when root goes
    // out of scope at the end of main.
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    core::ScopedSharedState state;
    core::SharedState &s = state.state();
    core::registerCoreWindows(s.forms);
    core::initdisplaytables();
    // Fills in the pump's identity and marks it initialised before the window is built, with no
    // driver attached yet.
    s.live.pressurescale = 1;
    s.pump.serialletter = QStringLiteral("C");
    s.pump.firmwareversion = s.pump.firmwareversioncopy = 863;
    s.pump.pumpinfostring = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042");
    s.link.pumpinitialised = true;

    auto *w = new mainwindow::frmPump;
    w->show();
    Rounds r{w};
    // Fills the presets and sets the dewar type once, before timing, so each timed round starts
    // from a fully populated window.
    r.presets(0);
    w->setdewartype();

    // Apply and paint.
    QList<double> us;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        // The values change from round to round: status alternates between 18 and 16, port C
        // cycles 250, 249, 248, and mode is 2 every fourth round, 5 otherwise.
        r.statusbatch(i % 2 ? 16 : 18, 250 - i % 3, i % 4 == 0 ? 2 : 5, 100 + i % 50);
        r.analog(i % 60);
        r.presets(i % 40);
        // repaint paints at once rather than queueing an update, so the paint falls inside the
        // timed span.
        w->repaint();
        us << double(t.nsecsElapsed()) / 1e3;
    }
    std::sort(us.begin(), us.end());
    // For an even count this takes the upper middle value: 400 rounds gives index 200.
    const double median = us[us.size() / 2];

    // The monitor with the pump pumping.
    QProcess pump;
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pump.start(QStringLiteral(PUMPSIM_PROGRAM), {QStringLiteral("--com"), QStringLiteral("1")});
    // Waits for the first output as well as the start, so the command written next reaches a pump
    // that is already reading.
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    pump.write("pump on\n");
    PrivateBus bus;
    if (!bus.start()) {
        out(QStringLiteral("cannot start a bus: ") + bus.errorString());
        return 1;
    }
    double cpu = 0, elapsed = 0, idle = 0;
    int replies = 0, dripsteps = 0;
    {
        // The connector and driver live only inside this block, so they are gone before the pump
        // process is terminated and the bus is stopped.
        hadrel::Connector connector(bus.connect(QStringLiteral("monitor")));
        if (const hadrel::Status st = connector.tryCreate(); !st.ok()) {
            out(QStringLiteral("cannot reach the driver: ") + st.text);
            return 1;
        }
        core::HadrelDriver driver(connector.kaliver());
        core::attachDriver(&driver);
        coretest::routeRepliesToCore(driver, &driver);
        // Clears the link's blocking flags by hand so core sends commands and treats the link as
        // ready.
        s.link.nopump = s.link.linknotready = s.link.blockpumpcommands = false;
        s.refresh.refreshenabled = true;

        // Only the RS232 tick does work, the refresh; the other two hooks just open and close a
        // driver bracket.
        s.hooks.RS232timer_Timer = [] {
            core::DriverBracket bracket;
            core::refreshtick();
        };
        s.hooks.RS239timer_Timer = [] { core::DriverBracket bracket; };
        s.hooks.RS23Atimer_Timer = [] { core::DriverBracket bracket; };
        s.forms.touch(QStringLiteral("Mastertimerform"));
        s.scheduler.maintickon = true;

        // First the monitor without the panel's work: the replies come, nothing is shown.
        runFor(warmup * 1000);
        // This stretch has replies arriving but nothing connected to the panel, and the CPU is
        // process-wide: 0.6 s of CPU over 30 s gives idle = 2 %.
        double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        runFor(seconds * 1000);
        idle = 100.0 * (cpuSeconds() - cpu0) / (double(clock.elapsed()) / 1000.0);

        // The decoder's calls of the panel for the replies it reads, from the driver's image.
        QObject::connect(&driver, &core::PumpDriver::PumpReady, w, [&](qint32 kind, const QString &, const QString &) {
            ++replies;
            const auto reg = [&](qint32 r) { return driver.PumpRegister(r).valueOr(QVariant(0)).toString(); };
            switch (kind) {
            case prcREADregstL:
            case prcREADregstH: {
                QString status = reg(regPumpStatus);
                w->PStatTxt(status);
                w->PortC(driver.PumpPort(ppC, pdOut).valueOr(QVariant(255)).toString());
                s.live.alarmregister = qint16(reg(regAlarm).toInt());
                w->AlarmTxt(0);
                QString mode = reg(regPumpMode);
                w->PumpModeTxt(mode);
                w->Heater(reg(regHeaterValue));
                break;
            }
            case prcAnalogValues:
                for (qint16 bar : {0, 1, 2, 3, 4})
                    w->Esetbarvalues(bar, driver.ADC(bar, rsInt).valueOr(QVariant(0)).toInt());
                w->Esetbarvalues(6, driver.ADC(snFlowgewenst, rsInt).valueOr(QVariant(0)).toInt());
                break;
            case prcPresetMem1:
            case prcPresetMem2:
                // Mem1 fills rows 0 to 3 and Mem2 rows 4 to 7, four rows of two columns each.
                for (int row = kind == prcPresetMem1 ? 0 : 4, last = row + 4; row < last; ++row) {
                    for (int column = 0; column < 2; ++column) {
                        QVariant v = driver.Preset(row, column).valueOr(QVariant(0));
                        w->Preset(v, row, column);
                    }
                }
                break;
            default:
                break;
            }
        });
        s.hooks.animatedrips = [&] {
            ++dripsteps;
            w->animatedrips();
        };
        s.hooks.animaterisingln2 = [w] { w->animaterisingln2(); };
        s.hooks.hidedrips = [w] { w->hidedrips(); };
        s.scheduler.dripstaskon = s.scheduler.valvecloudtaskon = true;
        s.scheduler.dripsinterval = 0.058f;   // 90 mbar of flow

        runFor(warmup * 1000);
        // Resets the counters after the second warm-up so that only replies and drop steps inside
        // the measured stretch are counted.
        replies = dripsteps = 0;
        cpu0 = cpuSeconds();
        clock.start();
        runFor(seconds * 1000);
        elapsed = double(clock.elapsed()) / 1000.0;
        cpu = cpuSeconds() - cpu0;
        // Whether the pump is pumping is only printed; it does not fail the run.
        out(QStringLiteral("pumping        %1 (status register %2)")
                .arg(s.live.pumpingflag == 1 ? QStringLiteral("yes") : QStringLiteral("no"))
                .arg(s.live.pumpstatusregister));
        // Detaches the driver from core first, then releases the connector and waits up to 5 s for
        // the driver to go, all before the driver object is destroyed.
        core::detachDriver();
        connector.release();
        connector.waitDriverGone(QDeadlineTimer(5000));
    }
    pump.terminate();
    pump.waitForFinished(5000);
    bus.stop();
    delete w;
    platform::setDialogs(nullptr);

    out(QStringLiteral("apply+paint    median %1 us, 90th percentile %2 us over %3 rounds")
            .arg(median, 0, 'f', 0)
            .arg(us[qsizetype(0.9 * double(us.size() - 1))], 0, 'f', 0)
            .arg(rounds));
    out(QStringLiteral("measured       %1 s after %2 s warm-up: %3 replies, %4 drop steps")
            .arg(elapsed, 0, 'f', 1)
            .arg(warmup)
            .arg(replies)
            .arg(dripsteps));
    out(QStringLiteral("monitor cpu    %1 % without the panel's work, %2 % with it, the pump pumping")
            .arg(idle, 0, 'f', 2)
            .arg(100.0 * cpu / elapsed, 0, 'f', 2));
    out(QStringLiteral("panel_us=%1 cpu_pumping_pct=%2 cpu_idle_pct=%3")
            .arg(median, 0, 'f', 0)
            .arg(100.0 * cpu / elapsed, 0, 'f', 2)
            .arg(idle, 0, 'f', 2));
    bench::Targets targets;
    // The panel's own share: the same monitor with the panel's work against without it.
    targets.below(QStringLiteral("cpu_pumping_pct - cpu_idle_pct"), 100.0 * cpu / elapsed - idle, 2,
                  QStringLiteral("%"), 2);
    targets.print();
    return 0;
}
