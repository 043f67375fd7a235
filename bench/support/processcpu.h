#pragma once
// CPU time and the machine's load from /proc, for the benchmarks that weigh a process's CPU
// (sidebyside.h).

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QString>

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

} // namespace bench
