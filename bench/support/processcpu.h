#pragma once
// CPU time from /proc, for the benchmarks that set the monitor's CPU beside the driver's: the
// two run on the same machine at the same time, so the ratio of the two moves less with the
// machine's load than either figure.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <unistd.h>

namespace bench {

// CPU seconds (user and system) from a /proc stat file; 0 when it cannot be read.
inline double statcpu(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The name in parentheses may hold blanks: the fields are counted after its closing one.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

inline QString threadname(const QString &taskdir)
{
    QFile f(taskdir + QStringLiteral("/comm"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// A process's CPU seconds.
inline double processcpu(qint64 pid)
{
    return statcpu(QStringLiteral("/proc/%1/stat").arg(pid));
}

// This process's CPU seconds without its threads named skip (a simulated pump run in the
// benchmark's own process is no part of the monitor).
inline double monitorcpu(const QString &skip = {})
{
    if (skip.isEmpty())
        return processcpu(getpid());
    double sum = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(getpid());
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = tasks + QLatin1Char('/') + tid;
        if (threadname(dir) != skip)
            sum += statcpu(dir + QStringLiteral("/stat"));
    }
    return sum;
}

// The process that owns a bus name; 0 when none does.
inline qint64 servicepid(const QDBusConnection &bus, const QString &name)
{
    const auto reply = bus.interface()->servicePid(name);
    return reply.isValid() ? qint64(reply.value()) : 0;
}

// The machine's load: the 1-minute average.
inline double loadaverage()
{
    double load = -1;
    QFile f(QStringLiteral("/proc/loadavg"));
    if (f.open(QIODevice::ReadOnly))
        load = f.readAll().split(' ').value(0).toDouble();
    return load;
}

// The monitor's and the driver's CPU over one stretch.
class CpuShare {
public:
    CpuShare(qint64 driverpid, QString skip = {}) : m_driver(driverpid), m_skip(std::move(skip)) {}
    void start()
    {
        m_monitor0 = monitorcpu(m_skip);
        m_driver0 = processcpu(m_driver);
        m_load0 = loadaverage();
    }
    // seconds: the stretch's length.
    void stop(double seconds)
    {
        monitorpct = 100 * (monitorcpu(m_skip) - m_monitor0) / seconds;
        driverpct = 100 * (processcpu(m_driver) - m_driver0) / seconds;
        load = std::max(m_load0, loadaverage());
    }
    double ratio() const { return driverpct > 0 ? monitorpct / driverpct : 0; }
    // "monitor_cpu_pct=... driver_cpu_pct=... cpu_ratio_to_driver=... load=..."
    QString figures() const
    {
        return QStringLiteral("monitor_cpu_pct=%1 driver_cpu_pct=%2 cpu_ratio_to_driver=%3 load=%4")
            .arg(monitorpct, 0, 'f', 2)
            .arg(driverpct, 0, 'f', 2)
            .arg(ratio(), 0, 'f', 2)
            .arg(load, 0, 'f', 1);
    }

    double monitorpct = 0, driverpct = 0, load = 0;

private:
    qint64 m_driver;
    QString m_skip;
    double m_monitor0 = 0, m_driver0 = 0, m_load0 = 0;
};

} // namespace bench
