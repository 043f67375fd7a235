#include "starter.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace installer {

namespace {
Starter *installed = nullptr;
}

bool Starter::start(const QString &program, const QStringList &args, const QString &workingDir)
{
    return platform::startDetached(program, args, workingDir);
}

platform::ProcessResult Starter::run(const QString &program, const QStringList &args,
                                     const QString &workingDir)
{
    return platform::runProcess(program, args, workingDir, 60000, true);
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
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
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
