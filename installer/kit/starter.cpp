#include "starter.h"

#include "sessionbus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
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
    if (fd < 0) {
        if (errno == ESRCH)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(ended));
        return true;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, ended = std::move(ended)] {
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
    if (installed)
        return *installed;
    static Starter real;
    return real;
}

void setStarter(Starter *s)
{
    installed = s;
}

void reloadSessionBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == "disabled:")
        return;
    // Qt's connection would wait for a silent bus for good.
    QString why;
    if (tryBus(address, BusAnswerMs, &why) == BusAnswer::Silent) {
        std::fprintf(stderr, "%s: %s, so it was not asked to read its configuration again\n",
                     program_invocation_short_name, qPrintable(why));
        return;
    }
    // A connection of its own: the address may have been set after the default one was made.
    const QString name = QStringLiteral("brevok-reload");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name);
        if (bus.isConnected())
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")),
                     QDBus::Block, 5000);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace installer
