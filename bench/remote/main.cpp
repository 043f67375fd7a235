// Request-file benchmark: the monitor as the program runs it against hadrel on a private bus and
// pumpsim at 19200 baud. Another program's requests as it sees them: from the moment
// "RScontrol.txt" is written until its "wm 114" reaches the pump, and from the moment "RM19.txt"
// is written until a complete RM19.dat stands next to it (medians and worst of N each, each
// request written at a random moment of the watcher's cycle); then the time to take the dump's
// values and form its text (median of many).
//
// Usage: bench_remote [--runs N]

#include "benchtargets.h"
#include "servicewindows.h"
#include "statusdump.h"

#include "monitoronpump.h"

#include "registration.h"
#include "remotefiles.h"
#include "sharedstate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const QList<double> &v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

bool write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content) == content.size();
}

bool completedump(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    return text.count("\r\n") == 43 && text.endsWith("--------DATAend----------\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("requests of each kind"), QStringLiteral("N"), QStringLiteral("20")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.mode = 14;
    decodertest::MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) {
        calibration::registerServiceWindows(forms);
        core::wireCoreServices();   // the request-file watcher, as the program has it
    };
    QString error;
    if (!run.start(&error)) {
        std::fprintf(stderr, "bench_remote: %s\n", qPrintable(error));
        return 1;
    }
    const QString data = core::remotedatafolder();

    // The lines the pump receives, with the time each arrived.
    QMutex mutex;
    QElapsedTimer clock;
    clock.start();
    qint64 controlat = -1;
    int wanted = -1;   // the control value of the request under way
    QObject::connect(&run.pump(), &sim::PumpSim::lineReceived, &run.pump(), [&](const QString &line) {
        if (!line.startsWith(QLatin1String("wm 114 ")))
            return;
        bool ok = false;
        const int value = line.mid(7).toInt(&ok, 16);
        const QMutexLocker lock(&mutex);
        if (ok && value == wanted && controlat < 0)
            controlat = clock.nsecsElapsed();
    }, Qt::DirectConnection);
    run.waitfor([] { return false; }, 2000);

    QList<double> setpoint;
    const char *values[] = {"1", "0", "3"};
    for (int i = 0; i < runs; ++i) {
        run.waitfor([] { return false; }, int(QRandomGenerator::global()->bounded(1000)));
        {
            // Consecutive requests differ, so a copy of the previous one's write does not count.
            const QMutexLocker lock(&mutex);
            controlat = -1;
            wanted = QByteArray(values[i % 3]).toInt();
        }
        const qint64 start = clock.nsecsElapsed();
        write(QDir(data).filePath(QStringLiteral("RScontrol.txt")), values[i % 3]);
        const bool arrived = run.waitfor([&] {
            const QMutexLocker lock(&mutex);
            return controlat >= 0;
        }, 10000);
        if (!arrived) {
            std::fprintf(stderr, "bench_remote: RScontrol.txt not carried out\n");
            return 1;
        }
        const QMutexLocker lock(&mutex);
        setpoint << double(controlat - start) / 1e6;
    }
    // The driver's read-back of the control byte settles before the next kind.
    run.waitfor([] { return false; }, 1000);

    QList<double> rm19;
    const QString dump = QDir(data).filePath(QStringLiteral("RM19.dat"));
    for (int i = 0; i < runs; ++i) {
        QFile::remove(dump);
        run.waitfor([] { return false; }, int(QRandomGenerator::global()->bounded(1000)));
        const qint64 start = clock.nsecsElapsed();
        write(QDir(data).filePath(QStringLiteral("RM19.txt")), "");
        if (!run.waitfor([&] { return completedump(dump); }, 10000)) {
            std::fprintf(stderr, "bench_remote: RM19.txt not answered\n");
            return 1;
        }
        rm19 << double(clock.nsecsElapsed() - start) / 1e6;
    }

    QList<double> format;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray text = calibration::statusdumptext(calibration::statusdumpvalues());
        format << double(t.nsecsElapsed()) / 1000;
        if (text.isEmpty())
            return 1;
    }

    out(QStringLiteral("RScontrol.txt to \"wm 114\" at the pump: median %1 ms, worst %2 ms (%3 requests)")
            .arg(median(setpoint), 0, 'f', 1).arg(worst(setpoint), 0, 'f', 1).arg(setpoint.size()));
    out(QStringLiteral("RM19.txt to a complete RM19.dat: median %1 ms, worst %2 ms (%3 requests)")
            .arg(median(rm19), 0, 'f', 1).arg(worst(rm19), 0, 'f', 1).arg(rm19.size()));
    out(QStringLiteral("status dump values and text: median %1 us (%2 dumps)").arg(median(format), 0, 'f', 1).arg(format.size()));
    out(QStringLiteral("setpoint_ms=%1 rm19_ms=%2 dump_us=%3 setpoint_worst_ms=%4 rm19_worst_ms=%5")
            .arg(median(setpoint), 0, 'f', 1)
            .arg(median(rm19), 0, 'f', 1)
            .arg(median(format), 0, 'f', 1)
            .arg(worst(setpoint), 0, 'f', 1)
            .arg(worst(rm19), 0, 'f', 1));

    // The watcher looks for requests after each on-time reply of the pump, which the main tick
    // asks for once a second: every request is carried out within that second.
    bench::Targets targets;
    targets.source(QStringLiteral("the watcher's look after each on-time reply, one a main tick: 1 s"));
    targets.below(QStringLiteral("setpoint_worst_ms"), worst(setpoint), 1000, QStringLiteral("ms"));
    targets.below(QStringLiteral("rm19_worst_ms"), worst(rm19), 1000, QStringLiteral("ms"));
    targets.print();
    return 0;
}
