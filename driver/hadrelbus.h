#pragma once
// The driver on the session bus: its objects, its name, and the service file that lets the
// bus start it when the first client asks.

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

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

// Calls lost once when the driver's connection to bus ends (the bus daemon went away, as at the
// end of a session): its clients went with it and no new one can reach it. The watch lives as
// long as parent.
void watchBusLoss(QDBusConnection bus, QObject *parent, std::function<void()> lost);

// The service file's text for a driver at program, its path quoted as the bus reads it.
QString serviceFileText(const QString &program);
QString execQuoted(const QString &program);
// /regserver and /unregserver: install or remove the service file. False with a reason.
bool registerServer(const QString &program, QString *error);
bool unregisterServer(QString *error);

} // namespace hadrelbus
