// The driver as the bus benchmark runs it: hadrel itself, plus a stamp for every event.
// HADREL_EVENT_STAMPS names a file that gets a line "<steady clock in ns> <command>" for each
// event, stamped just before the event goes on the bus.

#include "drivercore.h"
#include "driverprocess.h"

#include <QFile>

#include <chrono>
#include <memory>

int main(int argc, char **argv)
{
    std::unique_ptr<QFile> stamps;
    const QString path = qEnvironmentVariable("HADREL_EVENT_STAMPS");
    return runhadrel(argc, argv, [&](DriverCore &core) {
        if (path.isEmpty())
            return;
        stamps = std::make_unique<QFile>(path);
        if (!stamps->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        // Connected before the bus service, so it runs just before the event is sent.
        QObject::connect(&core.engine, &DriverEngine::PumpReady, &core.engine,
                         [&stamps](prCommand &, QString &command, QString &) {
                             const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count();
                             stamps->write(QByteArray::number(ns) + ' ' + command.toLatin1() + '\n');
                         });
    });
}
