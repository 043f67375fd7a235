#pragma once
// A private D-Bus session bus for one test: its own dbus-daemon whose service folder is the
// build's, so that the first client's call starts the build's hadrel, with the test's
// environment (BREVOK_ROOT and all).

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    // Starts the daemon; false with the reason in errorString().
    bool start(const QString &serviceDir = QString());
    void stop();
    // Kills the daemon as a crash would: nobody's connection is closed first, so no client is
    // seen to leave.
    void kill();
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }

    // A connection of this process to the bus under its own name; each name is one client.
    QDBusConnection connect(const QString &connectionName);
    // Sets DBUS_SESSION_BUS_ADDRESS so that child processes of the test use this bus.
    void exportAddress() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};
