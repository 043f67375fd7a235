/*
 * Runs a dbus-daemon as a private session bus. start writes a config into the temporary folder,
 * launches the daemon with --nofork and --print-address=1, and reads the first line of its output
 * as the bus address. connect records each connection name, so stop can close them all before it
 * ends the daemon; kill skips that step. The destructor calls stop, so the daemon does not outlive
 * the object. connect and exportAddress use the address, so start must have succeeded first.
 */
#include "privatebus.h"

#include <csignal>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>

#ifndef BREVOK_DBUS_SERVICE_DIR
#define BREVOK_DBUS_SERVICE_DIR ""
#endif

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start(const QString &serviceDir)
{
    // An empty serviceDir falls back to the folder the build defines.
    const QString services = serviceDir.isEmpty() ? QStringLiteral(BREVOK_DBUS_SERVICE_DIR) : serviceDir;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    // The daemon listens on a socket in this bus's own temporary folder, so each bus gets its own
    // address. The policy lets any client own any name and send to any destination.
    f.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:dir=%1</listen>\n"
        "  <servicedir>%2</servicedir>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n").arg(m_dir.path(), services).toUtf8());
    f.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    // The bus ends with the test, also with one killed at its time-out: left running it would
    // keep the driver it started alive, and that driver, waiting for a lost pseudo-terminal to
    // come back, would take another test's line that gets the same name.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
        return false;
    }
    // The address comes as one line on standard output, given up to 10 s in all. Each wait is at
    // least 1 ms, since a negative time would make waitForReadyRead wait without limit.
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: %1")
                      .arg(QString::fromUtf8(m_daemon.readAllStandardError()));
        return false;
    }
    return true;
}

void PrivateBus::stop()
{
    // Connections are closed before the daemon ends, so their clients are seen to leave the bus.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_connections.clear();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // A daemon that ignores SIGTERM for 5 s is killed.
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

void PrivateBus::kill()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString &connectionName)
{
    // The name is kept even if the connection fails, so stop still disconnects it.
    m_connections << connectionName;
    return QDBusConnection::connectToBus(m_address, connectionName);
}

void PrivateBus::exportAddress() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}
