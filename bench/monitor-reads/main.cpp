// Monitor reads benchmark: the real hadrel on a private bus polls the simulated pump (its own
// process, line timing on); this process is a client that, after every PumpReady, reads the
// whole pump image as the monitor's display does: ADC of every sensor in every unit, every
// preset, register, port and timer, the remote set points and the identity. It measures the
// reads per second, the time of each read, and the CPU of the client and of the driver.
//
// Usage: bench_monitor_reads [--seconds N] [--from-driver]
//   --from-driver  every read asks the driver instead of the client's copy of the image

#include "benchtargets.h"
#include "hadrelclient.h"
#include "privatebus.h"
#include "procstats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int StartMs = 30000;
constexpr int SettleMs = 3000;   // the start-up reads and a first round of the slow polls

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + qsizetype(k), values.end());
    return values[k];
}

// Runs the event loop until done() or ms have passed; false on the time-out.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Every read of the image the monitor's display makes, in the try form it uses.
std::vector<std::function<hadrel::Status(hadrel::Kaliver &)>> imageReads()
{
    std::vector<std::function<hadrel::Status(hadrel::Kaliver &)>> reads;
    for (int sensor = 0; sensor <= 12; ++sensor)
        for (int unit = 1; unit <= 10; ++unit)
            reads.push_back([=](hadrel::Kaliver &k) { return k.tryADC(sensor, unit); });
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 7; ++column)
            reads.push_back([=](hadrel::Kaliver &k) { return k.tryPreset(row, column); });
    for (int reg = 0; reg < 23; ++reg)
        reads.push_back([=](hadrel::Kaliver &k) { return k.tryPumpRegister(reg); });
    for (int port = 0; port < 5; ++port)
        for (int dir = 0; dir < 3; ++dir)
            reads.push_back([=](hadrel::Kaliver &k) { return k.tryPumpPort(port, dir); });
    for (int timer = 0; timer < 5; ++timer)
        reads.push_back([=](hadrel::Kaliver &k) { return k.tryPumpTimer(timer); });
    for (int reg = 0; reg < 5; ++reg)
        reads.push_back([=](hadrel::Kaliver &k) { return k.tryRS232Get(reg); });
    reads.push_back([](hadrel::Kaliver &k) { return k.tryPumpSerialNumber(); });
    return reads;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the measurement."), QStringLiteral("n"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("from-driver"), QStringLiteral("Read from the driver, not from the copy.")});
    parser.process(app);
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());
    const bool fromDriver = parser.isSet(QStringLiteral("from-driver"));

    QTemporaryDir root;
    if (!root.isValid()) {
        out(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    // The pump and the driver the bus starts inherit these.
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QProcess pump;
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pump.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pumpsim")),
               {QStringLiteral("--com"), QStringLiteral("1")});
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    PrivateBus bus;
    if (!bus.start()) {
        out(QStringLiteral("cannot start a bus: ") + bus.errorString());
        return 1;
    }

    hadrel::Connector connector(bus.connect(QStringLiteral("monitor")));
    const hadrel::Status made = connector.tryCreate();
    if (!made.ok()) {
        out(QStringLiteral("cannot connect: ") + made.text);
        return 1;
    }
    hadrel::Kaliver *k = connector.kaliver();
    k->setMirrorReads(!fromDriver);
    const QDBusReply<uint> driverPid =
        bus.connect(QStringLiteral("observer")).interface()->servicePid(QString::fromLatin1(hadrel::ServiceName));
    if (!driverPid.isValid()) {
        out(QStringLiteral("the driver is not on the bus"));
        return 1;
    }
    waitUntil([] { return false; }, SettleMs);

    const auto reads = imageReads();
    std::vector<double> times;
    times.reserve(size_t(seconds) * 40 * reads.size());
    qint64 events = 0;
    qint64 failed = 0;
    bool measuring = true;
    QObject::connect(k, &hadrel::Kaliver::PumpReady, k, [&](qint32, const QString &, const QString &) {
        if (!measuring)
            return;
        ++events;
        for (const auto &read : reads) {
            const auto start = std::chrono::steady_clock::now();
            const hadrel::Status s = read(*k);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            failed += s.ok() ? 0 : 1;
        }
    });

    const double clientStart = procstats::cpuSeconds();
    const double driverStart = procstats::cpuSeconds(driverPid.value());
    const auto wallStart = std::chrono::steady_clock::now();
    waitUntil([] { return false; }, seconds * 1000);
    measuring = false;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double clientCpu = 100.0 * (procstats::cpuSeconds() - clientStart) / wall;
    const double driverCpu = 100.0 * (procstats::cpuSeconds(driverPid.value()) - driverStart) / wall;

    connector.release();
    connector.waitDriverGone(QDeadlineTimer(5000));
    pump.terminate();
    pump.waitForFinished(5000);

    const double readsPerSecond = double(times.size()) / wall;
    const double median = percentile(times, 0.5);
    const double p99 = percentile(times, 0.99);
    out(QStringLiteral("reads from     %1").arg(fromDriver ? QStringLiteral("the driver") : QStringLiteral("the client's copy")));
    out(QStringLiteral("events         %1 in %2 s (%3 per second)").arg(events).arg(wall, 0, 'f', 1).arg(double(events) / wall, 0, 'f', 1));
    out(QStringLiteral("reads          %1 per event, %2 per second, %3 failed")
            .arg(reads.size()).arg(readsPerSecond, 0, 'f', 0).arg(failed));
    out(QStringLiteral("time per read  median %1 us, p99 %2 us").arg(median, 0, 'f', 2).arg(p99, 0, 'f', 2));
    out(QStringLiteral("cpu            client %1 %, driver %2 % of one core").arg(clientCpu, 0, 'f', 2).arg(driverCpu, 0, 'f', 2));
    out(QStringLiteral("reads_per_s=%1 read_median_us=%2 client_cpu_pct=%3 driver_cpu_pct=%4")
            .arg(readsPerSecond, 0, 'f', 0)
            .arg(median, 0, 'f', 2)
            .arg(clientCpu, 0, 'f', 2)
            .arg(driverCpu, 0, 'f', 2));
    bench::Targets targets;
    targets.below(QStringLiteral("read_median_us"), median, 20.0, QStringLiteral("us"), 2);
    targets.below(QStringLiteral("driver_cpu_pct"), driverCpu, 1.0, QStringLiteral("%"), 2);
    targets.print();
    return events > 0 && failed == 0 ? 0 : 1;
}
