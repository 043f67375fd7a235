#pragma once
// The connectors on the bus (/Connector): each client creates one or more, and the driver
// lives as long as any is held. A connector belongs to the bus name that created it; the
// driver watches that name, so a client that dies cannot keep the driver alive, and no
// client can release another's connector.

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
#include <QObject>

class DriverCore;

class ConnectorService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit ConnectorService(DriverCore &core, QObject *parent = nullptr);

    int Create();
    void Release(int id);
    void Class_Terminate(int id);

    // The bus name holds a connector: it may use the pump object.
    bool holds(const QString &busname) const { return ownsConnectors(busname); }

private:
    struct Connection {
        QString owner;        // the client's unique bus name
        bool terminated = false;
    };

    void createPending();
    void searchended();
    bool ownedByCaller(int id);
    bool ownsConnectors(const QString &owner) const;
    void clientVanished(const QString &name);

    DriverCore &m_core;
    QHash<int, Connection> m_connectors;
    QList<QDBusMessage> m_pendingcreates;
    // Calls answered once the port search is over, with the connector each was given.
    struct SearchWaiter {
        QDBusMessage call;
        int id = 0;
    };
    QList<SearchWaiter> m_searchwaiters;
    QDBusServiceWatcher m_watcher;
    int m_nextid = 1;
    bool m_creating = false;
};
