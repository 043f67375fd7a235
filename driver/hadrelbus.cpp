#include "hadrelbus.h"

#include "connectorservice.h"
#include "hadrelclient.h"
#include "kaliverservice.h"
#include "paths.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace hadrelbus {

QDBusConnection driverBus()
{
    // A driver started by the bus serves that bus, also when it is not the session bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_STARTER_ADDRESS"))
        return QDBusConnection::connectToBus(QDBusConnection::ActivationBus,
                                             QStringLiteral("hadrel-starter"));
    return QDBusConnection::sessionBus();
}

bool publish(QDBusConnection bus, ConnectorService *connector, KaliverService *kaliver,
             QString *error)
{
    if (!bus.isConnected()) {
        *error = QStringLiteral("no D-Bus session bus: %1").arg(bus.lastError().message());
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(hadrel::ConnectorPath), connector)
        || !bus.registerObject(QString::fromLatin1(hadrel::KaliverPath), kaliver)) {
        *error = QStringLiteral("cannot export the driver's objects: %1").arg(bus.lastError().message());
        return false;
    }
    kaliver->setbus(bus);
    const auto reply = bus.interface()->registerService(
        QString::fromLatin1(hadrel::ServiceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = QStringLiteral("another driver runs already (%1 is taken)")
                     .arg(QString::fromLatin1(hadrel::ServiceName));
        return false;
    }
    return true;
}

QString execQuoted(const QString &program)
{
    // The bus splits the Exec line as a shell would: one single-quoted word, each quote in
    // the path closed, escaped and opened again. The file itself is a key file, where a
    // backslash is written twice.
    QString quoted = program;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    quoted = QLatin1Char('\'') + quoted + QLatin1Char('\'');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString serviceFileText(const QString &program)
{
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
        .arg(QString::fromLatin1(hadrel::ServiceName), execQuoted(program));
}

static QString serviceFilePath()
{
    return QDir(platform::userBusServicesFolder()).filePath(QString::fromLatin1(hadrel::ServiceName)
                                               + QStringLiteral(".service"));
}

bool registerServer(const QString &program, QString *error)
{
    // A line end would end the Exec line of the file early.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        *error = QStringLiteral("the program's path holds a line end: %1").arg(program);
        return false;
    }
    if (!QDir().mkpath(platform::userBusServicesFolder())) {
        *error = QStringLiteral("cannot make %1").arg(platform::userBusServicesFolder());
        return false;
    }
    QSaveFile f(serviceFilePath());
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    f.write(serviceFileText(program).toUtf8());
    if (!f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    return true;
}

bool unregisterServer(QString *error)
{
    const QString path = serviceFilePath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    return true;
}

} // namespace hadrelbus
