#pragma once
// CPU time and the machine's load from /proc, for the benchmarks that weigh a process's CPU
// (sidebyside.h).
//
// A process's CPU over a stretch is the sum of its threads' run times (nanoseconds, from each
// thread's schedstat): the user and system times the kernel reports in stat count in ticks of
// 10 ms, too coarse for a client that uses one percent of a core over a few seconds. A thread
// that ended within the stretch takes its run time with it; such a stretch falls back to the
// process's ticks, which keep the time of ended threads.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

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

// A thread's run time in seconds from its schedstat; 0 when it cannot be read.
inline double runtime(const QString &taskdir)
{
    QFile f(taskdir + QStringLiteral("/schedstat"));
    return f.open(QIODevice::ReadOnly) ? double(f.readAll().split(' ').value(0).toLongLong()) / 1e9 : 0;
}

inline QString threadname(const QString &taskdir)
{
    QFile f(taskdir + QStringLiteral("/comm"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// A process's CPU at one moment, without its threads named in skip (the benchmark's own threads
// in the monitor's process are no part of the monitor).
struct CpuSample {
    double runtime = 0;   // its threads' run times
    double ticks = 0;     // its user and system times
    QSet<QString> threads;
};

inline CpuSample cpusample(qint64 pid, const QStringList &skip = {})
{
    CpuSample s;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = tasks + QLatin1Char('/') + tid;
        if (!skip.isEmpty() && skip.contains(threadname(dir)))
            continue;
        s.threads.insert(tid);
        s.runtime += runtime(dir);
        if (!skip.isEmpty())
            s.ticks += statcpu(dir + QStringLiteral("/stat"));
    }
    if (skip.isEmpty())
        s.ticks = statcpu(QStringLiteral("/proc/%1/stat").arg(pid));
    return s;
}

// CPU seconds between two samples of one process.
inline double cpuseconds(const CpuSample &from, const CpuSample &to)
{
    return to.threads.contains(from.threads) ? to.runtime - from.runtime : to.ticks - from.ticks;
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
