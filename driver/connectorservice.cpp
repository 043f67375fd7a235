#include "connectorservice.h"

#include "drivercore.h"
#include "hadrelclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <algorithm>
#include <utility>

ConnectorService::ConnectorService(DriverCore &core, QObject *parent)
    : QObject(parent), m_core(core)
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &ConnectorService::clientVanished);
    connect(&m_core, &DriverCore::searchended, this, &ConnectorService::searchended);
}

int ConnectorService::Create()
{
    // The first client's connector is answered only when the port search is over, and so is
    // any other that comes in meanwhile. The work runs from the event loop, not inside the call.
    setDelayedReply(true);
    m_pendingcreates.append(message());
    if (!m_creating) {
        m_creating = true;
        m_watcher.setConnection(connection());
        QTimer::singleShot(0, this, &ConnectorService::createPending);
    }
    return 0;
}

void ConnectorService::createPending()
{
    while (!m_pendingcreates.isEmpty()) {
        // The port search runs: its end goes on here.
        if (m_core.searching())
            return;
        const QDBusMessage call = m_pendingcreates.takeFirst();
        const QString owner = call.service();
        if (!m_watcher.watchedServices().contains(owner))
            m_watcher.addWatchedService(owner);
        // A client that went away while its call waited would hold its connector for ever:
        // the watch came too late to see it go. Asked after the watch, the bus answers for it.
        if (!m_watcher.connection().interface()->isServiceRegistered(owner).value()) {
            if (!ownsConnectors(owner))
                m_watcher.removeWatchedService(owner);
            continue;
        }
        const int id = m_nextid++;
        m_connectors.insert(id, {owner, false});
        // May start the port search; until it is over this call and those that come meanwhile
        // wait for their answer.
        m_core.Connector_Initialize();
        if (m_core.searching()) {
            m_searchwaiters.append({call, id});
            return;
        }
        m_watcher.connection().send(call.createReply(QVariant(id)));
    }
    m_creating = false;
}

void ConnectorService::searchended()
{
    for (const SearchWaiter &w : std::exchange(m_searchwaiters, {}))
        m_watcher.connection().send(w.call.createReply(QVariant(w.id)));
    if (m_creating)
        createPending();
}

bool ConnectorService::ownsConnectors(const QString &owner) const
{
    return std::any_of(m_connectors.cbegin(), m_connectors.cend(),
                       [&owner](const Connection &c) { return c.owner == owner; });
}

bool ConnectorService::ownedByCaller(int id)
{
    const auto it = m_connectors.constFind(id);
    if (it == m_connectors.constEnd() || it->owner != message().service()) {
        sendErrorReply(QString::fromLatin1(hadrel::ErrorName),
                       QStringLiteral("5: Invalid procedure call or argument"));
        return false;
    }
    return true;
}

void ConnectorService::Release(int id)
{
    if (!ownedByCaller(id))
        return;
    const Connection c = m_connectors.take(id);
    if (!ownsConnectors(c.owner))
        m_core.clientgone(c.owner);
    // A connector whose termination already ran is not counted down again.
    if (!c.terminated)
        m_core.Connector_Terminate();
}

void ConnectorService::Class_Terminate(int id)
{
    if (!ownedByCaller(id))
        return;
    Connection &c = m_connectors[id];
    if (c.terminated)
        return;
    c.terminated = true;
    m_core.Connector_Terminate();
}

void ConnectorService::clientVanished(const QString &name)
{
    m_watcher.removeWatchedService(name);
    if (ownsConnectors(name))
        m_core.clientgone(name);
    for (auto it = m_connectors.begin(); it != m_connectors.end();) {
        if (it->owner == name) {
            const bool terminated = it->terminated;
            it = m_connectors.erase(it);
            if (!terminated)
                m_core.Connector_Terminate();
        } else {
            ++it;
        }
    }
}
