#pragma once
// The driver on the session bus: its objects, its name, and the service file that lets the
// bus start it when the first client asks.

#include <QDBusConnection>
#include <QString>

class DriverCore;
class ConnectorService;
class KaliverService;

namespace hadrelbus {

// The bus the driver serves: the one that started it, else the session bus.
QDBusConnection driverBus();

// Exports /Connector and /Kaliver on bus and claims the driver's name. False when another
// driver holds the name already (only one driver runs at a time) or the bus refused.
bool publish(QDBusConnection bus, ConnectorService *connector, KaliverService *kaliver,
             QString *error);

// The service file's text for a driver at program, its path quoted as the bus reads it.
QString serviceFileText(const QString &program);
QString execQuoted(const QString &program);
// /regserver and /unregserver: install or remove the service file. False with a reason.
bool registerServer(const QString &program, QString *error);
bool unregisterServer(QString *error);

} // namespace hadrelbus
