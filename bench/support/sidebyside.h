#pragma once
// The monitor's CPU weighed against a reference client's in the same stretch. The reference
// (bench_subscriber, see subscriber.cpp) is a client of our client library in a Qt Widgets
// program that only takes the driver's PumpReady events; it runs as a process of its own on the
// same bus while the monitor runs. Measured apart from the project with perf against the same
// driver, a plain Qt client takes the 35 events a second for 0.93-0.98 % of a core, a client with
// its own poll() loop (libdbus or sd-bus) for 0.42-0.52 %, this reference for 1.20-1.27 %: what is
// left above it is the monitor's own work, not the receiving of the events. Both absolute
// figures nearly double with the machine's load (the monitor's from 2.4-2.8 % on a quiet machine
// to 3.5-3.9 % at a load of 3 and 6.5-6.9 % at 30), their ratio moves far less: it is the figure.
//
// The measured time is cut into stretches (three by default); each gives the monitor's, the
// reference's and the driver's CPU over its wall time, and the figures are the medians of the
// stretches, with the largest 1-minute load average seen.

#include "harness.h"
#include "processcpu.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#ifndef BENCH_SUBSCRIBER
#error "BENCH_SUBSCRIBER: the path of bench_subscriber (bench_with_reference in bench/CMakeLists.txt)"
#endif

namespace bench {

// The median of figures (0 of none).
inline double middle(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of one figure of measured rows (stretches, pairs).
template <class Row>
double medianof(const QList<Row> &rows, double Row::*field)
{
    QList<double> v;
    for (const Row &r : rows)
        v << r.*field;
    return middle(v);
}

// The highest load of measured rows (stretches, pairs), each with its load.
template <class Row>
double highestload(const QList<Row> &rows)
{
    double l = 0;
    for (const Row &r : rows)
        l = std::max(l, r.load);
    return l;
}

// The reference client as a process of the benchmark, started and asked from the harness's
// thread; the caller's events run while it waits.
class Reference {
public:
    explicit Reference(Harness &harness) : m_harness(harness) {}
    ~Reference() { stop(); }

    // Starts it on the bus at address and waits until it has taken its first event; false with
    // the reason in error.
    bool start(const QString &address, QString *error)
    {
        *error = m_harness.run([&] {
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process->start(QStringLiteral(BENCH_SUBSCRIBER), {QStringLiteral("--bus"), address});
            if (!m_process->waitForStarted(5000))
                return QStringLiteral("the reference client did not start: ") + m_process->errorString();
            const QByteArray line = answer(30000);
            return line == "ready" ? QString()
                                   : QStringLiteral("the reference client took no event: ") + QString::fromUtf8(line);
        });
        m_pid = m_process->processId();
        return error->isEmpty();
    }

    qint64 pid() const { return m_pid; }

    // The events it has taken so far; -1 when it does not answer.
    qint64 events()
    {
        return m_harness.run([&] {
            if (!m_process)
                return qint64(-1);
            m_process->write("count\n");
            const QByteArray line = answer(5000);
            return line.startsWith("events ") ? line.mid(7).toLongLong() : qint64(-1);
        });
    }

    // Its input closed: it lets its connector go and ends.
    void stop()
    {
        if (!m_process)
            return;
        m_harness.run([&] {
            if (m_process->state() != QProcess::NotRunning) {
                m_process->closeWriteChannel();
                if (!m_process->waitForFinished(5000)) {
                    m_process->kill();
                    m_process->waitForFinished(5000);
                }
            }
            m_process.reset();
        });
    }

private:
    // Its next line of output (on the harness's thread).
    QByteArray answer(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process->canReadLine() && m_process->state() == QProcess::Running && waited.elapsed() < ms)
            m_process->waitForReadyRead(int(std::max<qint64>(1, ms - waited.elapsed())));
        return m_process->canReadLine() ? m_process->readLine().trimmed() : QByteArray();
    }

    Harness &m_harness;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
};

// The stretches of one run and their medians.
class SideBySide {
public:
    // driverpid: the driver's process; skip: threads of this process that are no part of the
    // monitor (the harness's, a simulated pump run in the benchmark's process).
    SideBySide(Reference &reference, qint64 driverpid, QStringList skip = {QString::fromLatin1(Harness::ThreadName)})
        : m_reference(reference), m_driver(driverpid), m_skip(std::move(skip))
    {
    }

    // Measures one stretch of ms, run through run (the benchmark's event loop), and prints it.
    void stretch(int ms, const std::function<void(int ms)> &run)
    {
        const qint64 events0 = m_reference.events();
        const qint64 self = getpid();
        const CpuSample monitor0 = cpusample(self, m_skip), reference0 = cpusample(m_reference.pid()),
                        driver0 = cpusample(m_driver);
        const double load0 = loadaverage();
        QElapsedTimer wall;
        wall.start();
        run(ms);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        Stretch s;
        s.monitorpct = 100 * cpuseconds(monitor0, cpusample(self, m_skip)) / seconds;
        s.subscriberpct = 100 * cpuseconds(reference0, cpusample(m_reference.pid())) / seconds;
        s.driverpct = 100 * cpuseconds(driver0, cpusample(m_driver)) / seconds;
        s.load = std::max(load0, loadaverage());
        const qint64 events1 = m_reference.events();
        m_stretches.append(s);
        std::printf("stretch %d: %.1f s, monitor %.2f %%, reference %.2f %% (%.1f events a second), ratio %.2f; "
                    "driver %.2f %%; load %.1f\n",
                    int(m_stretches.size()), seconds, s.monitorpct, s.subscriberpct,
                    events0 >= 0 && events1 >= 0 ? double(events1 - events0) / seconds : -1.0, s.ratio(),
                    s.driverpct, s.load);
        std::fflush(stdout);
    }

    // Medians over the stretches.
    double monitorpct() const { return median(&Stretch::monitorpct); }
    double subscriberpct() const { return median(&Stretch::subscriberpct); }
    double driverpct() const { return median(&Stretch::driverpct); }
    double ratio() const
    {
        QList<double> r;
        for (const Stretch &s : m_stretches)
            r << s.ratio();
        return middle(r);
    }
    double load() const { return highestload(m_stretches); }

    // "monitor_cpu_pct=... subscriber_cpu_pct=... ratio_to_subscriber=... driver_cpu_pct=... load=..."
    QString figures() const
    {
        return QStringLiteral("monitor_cpu_pct=%1 subscriber_cpu_pct=%2 ratio_to_subscriber=%3 driver_cpu_pct=%4 load=%5")
            .arg(monitorpct(), 0, 'f', 2)
            .arg(subscriberpct(), 0, 'f', 2)
            .arg(ratio(), 0, 'f', 2)
            .arg(driverpct(), 0, 'f', 2)
            .arg(load(), 0, 'f', 1);
    }

private:
    struct Stretch {
        double monitorpct = 0, subscriberpct = 0, driverpct = 0, load = 0;
        double ratio() const { return subscriberpct > 0 ? monitorpct / subscriberpct : 0; }
    };
    double median(double Stretch::*field) const { return medianof(m_stretches, field); }

    Reference &m_reference;
    qint64 m_driver;
    QStringList m_skip;
    QList<Stretch> m_stretches;
};

} // namespace bench
