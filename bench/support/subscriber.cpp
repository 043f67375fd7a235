// The reference client of the benchmarks that weigh the monitor's CPU: a client of our client
// library (hadrel::Connector and hadrel::Kaliver) in a Qt Widgets program, as the monitor is,
// that holds a connector of the driver and takes every PumpReady event, doing nothing with it
// but count it. It runs as a process of its own beside the monitor, on the same bus and in the
// same stretch, so that both meet the same machine: the ratio of the two CPU figures moves far
// less with the machine's load than either figure.
//
// What it costs is what receiving the driver's 35 events a second costs any such client here,
// before any decoding or painting: the bus, Qt's D-Bus thread, the event loop's wake-ups and the
// client library's copy of the image.
//
// Usage: bench_subscriber --bus ADDRESS
// On its standard input "count" answers "events N" (the events taken so far); the end of its
// input releases the connector and ends it. It prints "ready" once the first event came.

#include "application.h"
#include "hadrelclient.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("bus"), QStringLiteral("the bus's address"), QStringLiteral("ADDRESS")});
    parser.process(app);
    const QString address = parser.value(QStringLiteral("bus"));
    if (address.isEmpty()) {
        say("bench_subscriber: no --bus given");
        return 2;
    }
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("subscriber"));
    if (!bus.isConnected()) {
        say("bench_subscriber: cannot reach the bus: " + bus.lastError().message().toUtf8());
        return 1;
    }
    hadrel::Connector connector(bus);
    const hadrel::Status created = connector.tryCreate();
    if (!created.ok() || !connector.kaliver()) {
        say("bench_subscriber: no connector: " + created.text.toUtf8());
        return 1;
    }
    qint64 events = 0;
    QObject::connect(connector.kaliver(), &hadrel::Kaliver::PumpReady, [&events] {
        if (++events == 1)
            say("ready");
    });

    // The benchmark's questions, read as they come; its end ends this program.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            if (pending.left(end).trimmed() == "count")
                say("events " + QByteArray::number(events));
            pending.remove(0, end + 1);
        }
    });
    const int status = app.exec();
    connector.release();
    return status;
}
