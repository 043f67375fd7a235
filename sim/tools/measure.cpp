// pumpsim_measure: checks that the simulated pump paces its replies at the line rate.
// Sends a 16-byte read many times and compares the time its reply takes on the line with
// what 19200 baud (10 bits a character) allows. Prints the figures; exit code 1 when the
// mean is more than 10 % off.

#include "pumpsim.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    sim::PumpSim::Options o;
    o.replyDelayMs = 2;
    o.liveValues = false;
    sim::PumpSim pump(o);
    if (!pump.start()) {
        std::fprintf(stderr, "pumpsim_measure: %s\n", qPrintable(pump.errorString()));
        return 2;
    }
    platform::SerialPort port;
    port.setDevicePath(pump.devicePath());
    if (!port.open()) {
        std::fprintf(stderr, "pumpsim_measure: %s\n", qPrintable(port.errorString()));
        return 2;
    }

    const QByteArray command = "rm 80 10\r";
    const double byteMs = 10.0 * 1000.0 / 19200.0;
    double sumTotal = 0, minTotal = 1e9, maxTotal = 0, sumSpan = 0;
    int replyBytes = 0;
    for (int i = 0; i < rounds; ++i) {
        port.discardInput();
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        port.write(command);
        qint64 firstNs = -1;
        qint64 lastNs = 0;
        QDeadlineTimer deadline(2000);
        while (!got.endsWith("Ready\r\n") && !deadline.hasExpired()) {
            port.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            const QByteArray chunk = port.readAll();
            if (chunk.isEmpty())
                continue;
            lastNs = clock.nsecsElapsed();
            if (firstNs < 0)
                firstNs = lastNs;
            got += chunk;
        }
        if (!got.endsWith("Ready\r\n")) {
            std::fprintf(stderr, "pumpsim_measure: no complete reply in round %d\n", i + 1);
            return 2;
        }
        replyBytes = int(got.size());
        const double total = lastNs / 1e6 - o.replyDelayMs;   // line time of the whole reply
        sumTotal += total;
        minTotal = std::min(minTotal, total);
        maxTotal = std::max(maxTotal, total);
        sumSpan += (lastNs - firstNs) / 1e6;                  // first byte seen to last byte seen
    }
    const double expected = replyBytes * byteMs;
    const double mean = sumTotal / rounds;
    const double deviation = (mean - expected) / expected * 100.0;
    std::printf("reply to \"rm 80 10\": %d bytes, line time at 19200 baud %.2f ms\n", replyBytes, expected);
    std::printf("measured over %d rounds (CR to last byte, less the %d ms reply delay):\n", rounds, o.replyDelayMs);
    std::printf("  mean %.2f ms (%+.1f %%), min %.2f ms, max %.2f ms\n", mean, deviation, minTotal, maxTotal);
    std::printf("  first to last byte: mean %.2f ms (line time of %d bytes: %.2f ms)\n",
                sumSpan / rounds, replyBytes - 1, (replyBytes - 1) * byteMs);
    const bool ok = std::fabs(deviation) <= 10.0;
    std::printf("%s\n", ok ? "within 10 %" : "OUTSIDE 10 %");
    pump.stop();
    return ok ? 0 : 1;
}
