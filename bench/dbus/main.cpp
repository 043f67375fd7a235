// Bus benchmark: two client processes connected to the real hadrel, which polls a simulated
// pump (line timing on). Measures, for every PumpReady each client receives, the time from the
// driver raising the event (its stamp, taken as the event goes on the bus, right after the
// reply was framed and decoded; the benchmark runs its own build of the driver that stamps) to
// the client's handler; and the round trip of ADC reads asked of the driver.
//
// Usage: bench_dbus [--seconds N]
//        bench_dbus --client N [--adc]   (the client processes; started by the benchmark)

#include "benchtargets.h"
#include "hadrelbus.h"
#include "hadrelclient.h"
#include "privatebus.h"
#include "pumpsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int AdcIntervalMs = 10;
constexpr int StartMs = 30000;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const qsizetype k = qBound<qsizetype>(0, qsizetype(p * double(values.size() - 1) + 0.5), values.size() - 1);
    return values[k];
}

// ---------------------------------------------------------------- client process

// Connects, says "READY", and on "go" records for `seconds` the arrival of every event (and
// with --adc the round trip of ADC reads), then prints "EVENT <ns> <command>" and
// "ADC <ms>" lines and "DONE", and releases on "quit" (or the end of its input).
int runClient(int seconds, bool adc)
{
    hadrel::Connector connector;
    try {
        connector.create();
    } catch (const hadrel::AutomationError &e) {
        out(QStringLiteral("ERROR %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    hadrel::Kaliver *k = connector.kaliver();
    k->setMirrorReads(false);   // the round trip to the driver is what is measured

    struct Arrival {
        qint64 ns;
        QString command;
    };
    QList<Arrival> arrivals;
    QList<double> roundtrips;
    bool recording = false;
    arrivals.reserve(seconds * 100);
    QObject::connect(k, &hadrel::Kaliver::PumpReady, k, [&](qint32, const QString &command, const QString &) {
        const qint64 now = steadyNs();
        if (recording)
            arrivals.append({now, command});
    });

    QTimer reads;
    reads.setInterval(AdcIntervalMs);
    QObject::connect(&reads, &QTimer::timeout, [&] {
        const qint64 start = steadyNs();
        k->ADC();
        roundtrips.append(double(steadyNs() - start) / 1e6);
    });

    QTimer stop;
    stop.setSingleShot(true);
    stop.setInterval(seconds * 1000);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        recording = false;
        reads.stop();
        for (const Arrival &a : std::as_const(arrivals))
            out(QStringLiteral("EVENT %1 %2").arg(a.ns).arg(a.command));
        for (double ms : std::as_const(roundtrips))
            out(QStringLiteral("ADC %1").arg(ms, 0, 'f', 4));
        out(QStringLiteral("DONE"));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        if (pending.contains("go\n") && !stop.isActive() && !recording) {
            pending.replace("go\n", "");
            recording = true;
            stop.start();
            if (adc)
                reads.start();
        }
        if (pending.contains("quit\n"))
            QCoreApplication::quit();
    });

    out(QStringLiteral("READY"));
    QCoreApplication::exec();
    connector.release();
    return 0;
}

// ---------------------------------------------------------------- the benchmark

class Client {
public:
    Client(const QString &busAddress, int number, int seconds, bool adc)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        QStringList args{QStringLiteral("--client"), QString::number(number), QStringLiteral("--seconds"),
                         QString::number(seconds)};
        if (adc)
            args << QStringLiteral("--adc");
        m_process.start(QCoreApplication::applicationFilePath(), args);
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    void send(const char *line) { m_process.write(line); }
    bool has(const QString &line) const { return m_lines.contains(line); }
    bool failed() const
    {
        return m_process.state() == QProcess::NotRunning
            || std::any_of(m_lines.begin(), m_lines.end(), [](const QString &l) { return l.startsWith(QLatin1String("ERROR")); });
    }
    QStringList lines() const { return m_lines; }
    bool finish(int ms)
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(ms);
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

// Runs the event loop until done() or ms have passed; false on the time-out.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer wake;   // for conditions that no event announces
    wake.start(50);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

int runBenchmark(int seconds)
{
    QTemporaryDir root;
    if (!root.isValid()) {
        out(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    // The driver started by the bus inherits these.
    const QString stampFile = root.filePath(QStringLiteral("eventstamps"));
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    qputenv("HADREL_EVENT_STAMPS", stampFile.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::PumpSim::Options options;
    options.comNumber = 1;   // where the driver's search begins
    sim::PumpSim pump(options);
    if (!pump.start()) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    // The bus starts the benchmark's own driver, the one that stamps its events.
    const QString services = root.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    QFile service(services + QStringLiteral("/com.brevok.Hadrel.service"));
    if (!service.open(QIODevice::WriteOnly)) {
        out(QStringLiteral("cannot write the bus service file"));
        return 1;
    }
    service.write(hadrelbus::serviceFileText(QCoreApplication::applicationDirPath()
                                             + QStringLiteral("/bench_dbus_driver"))
                      .toUtf8());
    service.close();
    PrivateBus bus;
    if (!bus.start(services)) {
        out(QStringLiteral("cannot start a bus: ") + bus.errorString());
        return 1;
    }

    std::vector<std::unique_ptr<Client>> clients;
    clients.push_back(std::make_unique<Client>(bus.address(), 1, seconds, true));
    if (!waitUntil([&] { return clients[0]->has(QStringLiteral("READY")) || clients[0]->failed(); }, StartMs)
        || clients[0]->failed()) {
        out(QStringLiteral("client 1 did not connect: ") + clients[0]->lines().join(QLatin1Char(' ')));
        return 1;
    }
    clients.push_back(std::make_unique<Client>(bus.address(), 2, seconds, false));
    if (!waitUntil([&] { return clients[1]->has(QStringLiteral("READY")) || clients[1]->failed(); }, StartMs)
        || clients[1]->failed()) {
        out(QStringLiteral("client 2 did not connect: ") + clients[1]->lines().join(QLatin1Char(' ')));
        return 1;
    }
    // Polling starts a second after the search; let the start-up reads pass too.
    QTimer::singleShot(2000, [&] {
        for (auto &c : clients)
            c->send("go\n");
    });
    const int runMs = 2000 + seconds * 1000 + 10000;
    if (!waitUntil([&] { return clients[0]->has(QStringLiteral("DONE")) && clients[1]->has(QStringLiteral("DONE")); },
                   runMs)) {
        out(QStringLiteral("the clients did not finish"));
        return 1;
    }
    for (auto &c : clients)
        c->finish(5000);
    QDBusConnection observer = bus.connect(QStringLiteral("observer"));
    waitUntil([&] { return !observer.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName)).value(); },
              5000);

    // The driver's stamps by command, in order.
    QFile f(stampFile);
    if (!f.open(QIODevice::ReadOnly)) {
        out(QStringLiteral("the driver wrote no event stamps to ") + stampFile);
        return 1;
    }
    QHash<QString, QList<qint64>> raised;
    qint64 raisedCount = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank > 0) {
            raised[line.mid(blank + 1)].append(line.left(blank).toLongLong());
            ++raisedCount;
        }
    }

    // Each arrival belongs to the latest raise of its command before it: the same command is
    // raised again only several poll ticks later.
    QList<double> latencies;
    QList<double> adc;
    qint64 unmatched = 0;
    for (int n = 0; n < 2; ++n) {
        QList<double> mine;
        for (const QString &line : clients[n]->lines()) {
            if (line.startsWith(QLatin1String("ADC "))) {
                adc.append(line.mid(4).toDouble());
                continue;
            }
            if (!line.startsWith(QLatin1String("EVENT ")))
                continue;
            const QString rest = line.mid(6);
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            const qint64 at = rest.left(blank).toLongLong();
            const QList<qint64> &stamps = raised.value(rest.mid(blank + 1));
            auto it = std::upper_bound(stamps.begin(), stamps.end(), at);
            if (it == stamps.begin() || at - *std::prev(it) > 1'000'000'000) {
                ++unmatched;
                continue;
            }
            mine.append(double(at - *std::prev(it)) / 1e6);
        }
        out(QStringLiteral("client %1        %2 events, median %3 ms, p99 %4 ms")
                .arg(n + 1)
                .arg(mine.size())
                .arg(percentile(mine, 0.5), 0, 'f', 3)
                .arg(percentile(mine, 0.99), 0, 'f', 3));
        latencies += mine;
    }
    const double eventMedian = percentile(latencies, 0.5);
    const double eventP99 = percentile(latencies, 0.99);
    const double adcMedian = percentile(adc, 0.5);
    out(QStringLiteral("events raised   %1 (%2 arrivals unmatched)").arg(raisedCount).arg(unmatched));
    out(QStringLiteral("event latency   median %1 ms, p99 %2 ms, max %3 ms")
            .arg(eventMedian, 0, 'f', 3)
            .arg(eventP99, 0, 'f', 3)
            .arg(percentile(latencies, 1.0), 0, 'f', 3));
    out(QStringLiteral("ADC round trip  %1 reads, median %2 ms, p99 %3 ms")
            .arg(adc.size())
            .arg(adcMedian, 0, 'f', 3)
            .arg(percentile(adc, 0.99), 0, 'f', 3));
    out(QStringLiteral("event_median_ms=%1 event_p99_ms=%2 adc_median_ms=%3")
            .arg(eventMedian, 0, 'f', 3)
            .arg(eventP99, 0, 'f', 3)
            .arg(adcMedian, 0, 'f', 3));
    bench::Targets targets;
    targets.below(QStringLiteral("event_median_ms"), eventMedian, 2.0, QStringLiteral("ms"), 3);
    targets.below(QStringLiteral("adc_median_ms"), adcMedian, 1.0, QStringLiteral("ms"), 3);
    targets.print();
    bus.stop();
    pump.stop();
    return latencies.isEmpty() || adc.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the measurement."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("client"), QStringLiteral("Run as client number n."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("adc"), QStringLiteral("As a client, also time ADC reads.")});
    parser.process(app);
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());
    if (parser.isSet(QStringLiteral("client")))
        return runClient(seconds, parser.isSet(QStringLiteral("adc")));
    return runBenchmark(seconds);
}
