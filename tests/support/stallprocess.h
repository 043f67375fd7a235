#pragma once
// Stops this whole process, every thread of it (the simulated pump's too), for a while, as a
// debugger, a SIGSTOP or a machine that stalls does, while the programs it talks to (the driver)
// run on: a process of its own stops it and continues it.

#include <QProcess>
#include <QString>

#include <unistd.h>

namespace testsupport {

// The stop comes ms from now: meanwhile this process goes on (into a call to the driver, say).
inline void stallprocessin(int ms, int seconds)
{
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep \"$1\" && kill -STOP \"$0\" && sleep \"$2\"; kill -CONT \"$0\""),
                             QString::number(::getpid()), QString::number(ms / 1000.0), QString::number(seconds)});
}

} // namespace testsupport
