/*
 * Starts opened programs through a Starter that can be swapped. starter() returns the one given to
 * setStarter, or a built-in default when none was given. startOpened starts a detached program.
 * startOpenedWatched does the same and also calls ended once that process is gone. runOpened runs
 * a program and waits for its result.
 */
#include "starter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace installer {

namespace {
Starter *installed = nullptr;
}

bool Starter::startOpened(const OpenedProgram &program, const QStringList &args, const QString &workingDir)
{
    return program.startDetached(args, workingDir);
}

bool Starter::startOpenedWatched(const OpenedProgram &program, const QStringList &args, const QString &workingDir,
                                 std::function<void()> ended)
{
    qint64 pid = 0;
    if (!program.startDetached(args, workingDir, nullptr, &pid))
        return false;
    // The started program is no child of ours: a descriptor of the process tells when it ends.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    // ESRCH means the process is already gone, so ended is still called, queued to the event loop
    // rather than at once. Any other failure returns true and never calls ended.
    if (fd < 0) {
        if (errno == ESRCH)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(ended));
        return true;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, ended = std::move(ended)] {
        // Disabled first, so that a second activation before deleteLater runs cannot close fd
        // twice or call ended again.
        notifier->setEnabled(false);
        ::close(fd);
        notifier->deleteLater();
        ended();
    });
    return true;
}

platform::ProcessResult Starter::runOpened(const OpenedProgram &program, const QStringList &args,
                                           const QString &workingDir)
{
    return platform::runProcess(program.path(), args, workingDir, 60000, true,
                                [&](QProcess &process) { program.prepare(process, args); });
}

Starter &starter()
{
    // installed is not owned here; setStarter(nullptr) goes back to the default.
    if (installed)
        return *installed;
    static Starter real;
    return real;
}

void setStarter(Starter *s)
{
    installed = s;
}

} // namespace installer
