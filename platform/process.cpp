/*
 * Runs a program with an argument list, waits for it, and gathers the outcome into a
 * ProcessResult: whether it started, whether it exited normally, its exit code, both output
 * streams and an error text. The wait runs either a local event loop, which keeps the caller's
 * timers and events going, or blocks. A process still running at the time limit is killed.
 */
#include "process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace platform {

ProcessResult runProcess(const QString &program, const QStringList &args,
                         const QString &workingDir, int timeoutMs, bool processEvents,
                         const std::function<void(QProcess &)> &prepare)
{
    ProcessResult r;
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.setProgram(program);
    p.setArguments(args);
    // Runs after program and arguments are set, so it can change them.
    if (prepare)
        prepare(p);
    p.start();
    // Ten seconds to start; a failure leaves started false and exitCode -1.
    if (!p.waitForStarted(10000)) {
        r.errorString = p.errorString();
        return r;
    }
    r.started = true;
    // Without an application instance it blocks even when processEvents is set.
    if (processEvents && QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // With a negative timeout the timer never starts, and only finished ends the loop.
        if (timeoutMs >= 0)
            limit.start(timeoutMs);
        // A process that has already ended will not signal finished again, so the loop is not
        // entered.
        if (p.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        p.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs);
    }
    // Still running means the limit passed: killed, finished stays false and exitCode stays -1.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        r.errorString = QStringLiteral("%1 did not finish in time").arg(program);
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit;
        r.exitCode = p.exitCode();
        if (!r.finished)
            r.errorString = p.errorString();
    }
    // Read after the end, so a killed process still gives what it wrote.
    r.output = p.readAllStandardOutput();
    r.errorOutput = p.readAllStandardError();
    return r;
}

bool startDetached(const QString &program, const QStringList &args, const QString &workingDir)
{
    return QProcess::startDetached(program, args, workingDir);
}

} // namespace platform
