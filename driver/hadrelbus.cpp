#include "hadrelbus.h"

#include "connectorservice.h"
#include "hadrelclient.h"
#include "kaliverservice.h"
#include "checkedfiles.h"
#include "paths.h"
#include "safeplace.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace hadrelbus {

namespace {

// The bus's own last word to a connection: libdbus hands every connection this local signal
// when its socket closes.
class BusLossWatch : public QObject
{
    Q_OBJECT
public:
    BusLossWatch(QObject *parent, std::function<void()> lost) : QObject(parent), m_lost(std::move(lost)) {}
public slots:
    void disconnected()
    {
        if (auto lost = std::exchange(m_lost, nullptr))
            lost();
    }
private:
    std::function<void()> m_lost;
};

} // namespace

void watchBusLoss(QDBusConnection bus, QObject *parent, std::function<void()> lost)
{
    auto *watch = new BusLossWatch(parent, std::move(lost));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), watch,
                SLOT(disconnected()));
}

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
    // Below the user's data folder no link is followed: the file goes into the real folders
    // there or nowhere, and a link standing at its own name is replaced.
    const QString data = platform::userDataFolder();
    if (!installer::makeSafeFolder(data, platform::userBusServicesFolder(), nullptr, error))
        return false;
    return installer::writeFileAtomically(serviceFilePath(), data, serviceFileText(program).toUtf8(), error);
}

bool unregisterServer(QString *error)
{
    const QString data = platform::userDataFolder();
    const QString path = serviceFilePath();
    QString why;
    const installer::SafeFolder services = installer::SafeFolder::open(data, platform::userBusServicesFolder(), &why);
    if (!services.isOpen()) {
        // Nothing of ours stands below a folder that is missing; one behind a link is not ours
        // to remove, and the bus would still read it, so that is a failure.
        if (!installer::missingFolders(data, platform::userBusServicesFolder()).isEmpty())
            return true;
        *error = QStringLiteral("cannot remove %1: %2").arg(path, why);
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    // What a registration that was killed left under a temporary name goes as well.
    for (const QString &entry : services.names())
        if (installer::temporaryOf(entry) == name && services.kindOf(entry) != installer::SafeFolder::Kind::Folder)
            services.removeFile(entry);
    if (services.kindOf(name) == installer::SafeFolder::Kind::Missing)
        return true;
    return services.removeFile(name, error);
}

} // namespace hadrelbus

#include "hadrelbus.moc"
