// Engine benchmark: polls a simulated pump (its own process, line timing on) for a while and
// compares the reply rate with what the 28 ms tick and the line rate allow for the commands
// that went out, and measures the CPU the engine takes.
//
// Usage: bench_engine [--seconds N] [--pumpsim PATH]

#include "benchtargets.h"
#include "driverengine.h"
#include "procstats.h"
#include "serialport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

constexpr double BitsPerByte = 10.0;   // start, 8 data bits, stop
constexpr double Baud = 19200.0;

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("n"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("pumpsim"), QStringLiteral("The simulated pump program."),
                      QStringLiteral("path"),
                      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pumpsim"))});
    parser.process(app);
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());

    QProcess pump;
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pump.start(parser.value(QStringLiteral("pumpsim")), {});
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    const QString device = QString::fromLocal8Bit(pump.readLine()).trimmed();

    platform::SerialPort port;
    port.setDevicePath(device);
    if (!port.open()) {
        out(QStringLiteral("cannot open %1: %2").arg(device, port.errorString()));
        return 1;
    }

    DriverEngine engine;
    engine.setport(&port);
    engine.conusers = 1;
    qint64 replies = 0;
    QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                     [&replies](prCommand &, QString &, QString &) { ++replies; });

    // Per command, the line time of its reply, taken at each send (the tick that sends has
    // framed the reply before). The pseudo-terminal carries the command lines at once; only the
    // pump's replies are paced at the line rate.
    QList<double> replySeconds;
    bool measuring = false;
    bool pending = false;
    qint64 prevOut = 0, prevIn = 0;
    QObject::connect(&engine.LFpolltimer, &QTimer::timeout, &engine, [&] {
        if (engine.linebytesout == prevOut)
            return;
        if (pending && measuring)
            replySeconds << (engine.linebytesin - prevIn) * BitsPerByte / Baud;
        prevOut = engine.linebytesout;
        prevIn = engine.linebytesin;
        pending = true;
    });

    QElapsedTimer wall;
    double cpuStart = 0.0;
    qint64 repliesStart = 0;
    // Let the start-up ("i" and the initial reads) pass before measuring.
    QTimer::singleShot(1000, &app, [&] {
        wall.start();
        cpuStart = procstats::cpuSeconds();
        repliesStart = replies;
        measuring = true;
    });
    QTimer::singleShot(1000 + seconds * 1000, &app, [&] { app.quit(); });

    engine.queuecommand(QStringLiteral("i"));
    engine.starttimer_Timer();
    app.exec();

    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = procstats::cpuSeconds() - cpuStart;
    engine.LFpolltimer.stop();
    engine.LFtimeouttimer.stop();
    port.close();
    pump.terminate();
    pump.waitForFinished(3000);

    const qint64 n = replies - repliesStart;
    const qsizetype c = replySeconds.size();
    if (n == 0 || c == 0) {
        out(QStringLiteral("the pump did not answer"));
        return 1;
    }
    // The best any engine could do with these replies: one command per 28 ms tick, and the
    // next command only once the reply to the last one is in.
    const double tick = DriverEngine::PollIntervalMs / 1000.0;
    double sendAt = 0.0;
    for (qsizetype i = 0; i < c; ++i)
        sendAt = qMax(tick * double(i + 1), sendAt + replySeconds[i]);
    const double pollsPerS = n / elapsed;
    const double boundPerS = c / sendAt;
    const double ratio = pollsPerS / boundPerS;
    const double cpuPercent = 100.0 * cpu / elapsed;
    out(QStringLiteral("run            %1 s of polling, line timing on").arg(elapsed, 0, 'f', 2));
    out(QStringLiteral("replies        %1 (commands sent %2)").arg(n).arg(c));
    out(QStringLiteral("line bytes     %1 out, %2 in (whole run)").arg(engine.linebytesout).arg(engine.linebytesin));
    out(QStringLiteral("mean cycle     %1 ms; bound %2 ms (28 ms tick, each reply's bytes at 19200 baud)")
            .arg(1000.0 / pollsPerS, 0, 'f', 2)
            .arg(1000.0 / boundPerS, 0, 'f', 2));
    out(QStringLiteral("cpu            %1 s").arg(cpu, 0, 'f', 3));
    out(QStringLiteral("polls_per_s=%1 bound_per_s=%2 ratio=%3 cpu_percent=%4")
            .arg(pollsPerS, 0, 'f', 2)
            .arg(boundPerS, 0, 'f', 2)
            .arg(ratio, 0, 'f', 3)
            .arg(cpuPercent, 0, 'f', 2));
    bench::Targets targets;
    targets.atLeast(QStringLiteral("ratio"), ratio, 0.9, {}, 3);
    targets.below(QStringLiteral("cpu_percent"), cpuPercent, 1.0, QStringLiteral("%"), 2);
    targets.print();
    return 0;
}
