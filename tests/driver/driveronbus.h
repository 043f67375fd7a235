#pragma once
// The real driver on a private bus for tests: the bus starts the build's hadrel when the first
// client asks, with the simulated pump on COM1. Clients run in this process (one bus connection
// each) and in processes of their own (hadrel_testclient, driven through its standard input and
// output).

#include "hadrelclient.h"
#include "linelocks.h"
#include "privatebus.h"
#include "pumpsim.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#if !defined(HADREL_TESTCLIENT) || !defined(HADREL_PROGRAM)
#error "HADREL_TESTCLIENT and HADREL_PROGRAM must name the test client and the driver"
#endif

namespace driveronbus {

const QString Service = QString::fromLatin1(hadrel::ServiceName);
constexpr int DriverStartMs = 15000;   // start of the driver and its search on COM1
constexpr int EventMs = 5000;          // the polls come round well within this
constexpr int EndMs = 5000;            // the driver ends this soon after its last client

// True while the process runs (a zombie has ended).
inline bool processAlive(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid == 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

// A client in a process of its own, driven through its standard input and output.
class ClientProcess {
public:
    explicit ClientProcess(const QString &busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(HADREL_TESTCLIENT), QStringList());
    }

    ~ClientProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();   // the client quits, releasing its connector
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, EndMs)) {
            m_process.kill();
            m_process.waitForFinished(EndMs);
        }
    }

    void send(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(EndMs);
    }

    const QStringList &lines() const { return m_lines; }
    // Index of the first line at or after from that starts with prefix, else -1.
    int find(const QString &prefix, int from = 0) const
    {
        for (int i = from; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(prefix))
                return i;
        }
        return -1;
    }
    // Waits for such a line and returns its index, -1 when none came within ms.
    int waitFor(const QString &prefix, int from = 0, int ms = EventMs)
    {
        int at = -1;
        return QTest::qWaitFor([&] { return (at = find(prefix, from)) >= 0; }, ms) ? at : -1;
    }
    // The events from line from on.
    QStringList events(int from = 0) const
    {
        QStringList out;
        for (int i = from; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(QLatin1String("EVENT ")))
                out << m_lines[i];
        }
        return out;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

// A private bus whose first call starts the build's driver, and the simulated pump on COM1.
class DriverOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Before the bus starts: the driver it starts inherits the environment.
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        pump = std::make_unique<sim::PumpSim>(pumpOptions());
        ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        observer = bus.connect(QStringLiteral("observer"));
        ASSERT_TRUE(observer.isConnected());
    }

    // The pump of the test: R62 (it takes remote set points) on COM1, its memory standing still.
    virtual sim::PumpSim::Options pumpOptions() const
    {
        sim::PumpSim::Options options;
        options.comNumber = 1;
        options.lineTiming = false;
        options.liveValues = false;
        options.profile = QStringLiteral("R62");
        return options;
    }

    void TearDown() override
    {
        clients.clear();
        for (auto &c : connectors)
            c.reset();
        // Whatever driver runs now (also one started by mistake) must end with its clients.
        if (const auto pid = observer.interface()->servicePid(Service); pid.isValid())
            driverpid = pid.value();
        if (driverpid != 0 && !QTest::qWaitFor([this] { return !processAlive(driverpid); }, EndMs)) {
            ADD_FAILURE() << "the driver did not end after its clients";
            ::kill(pid_t(driverpid), SIGKILL);
        }
        bus.stop();
        testsupport::removeDeadLineLocks(pump->devicePath());
        pump->stop();
    }

    bool driverRunning() const { return observer.interface()->isServiceRegistered(Service).value(); }
    // Notes the running driver's process, so that the test can see it end.
    void noteDriver()
    {
        const auto pid = observer.interface()->servicePid(Service);
        ASSERT_TRUE(pid.isValid()) << pid.error().message().toStdString();
        driverpid = pid.value();
    }
    // Starts the driver by hand, not through the bus, on the test's bus.
    void startByHand(QProcess &driver)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(HADREL_PROGRAM), QStringList());
    }
    bool driverEnded()
    {
        return QTest::qWaitFor([this] { return !driverRunning() && !processAlive(driverpid); }, EndMs);
    }

    ClientProcess &startClient()
    {
        clients.push_back(std::make_unique<ClientProcess>(bus.address()));
        return *clients.back();
    }

    // A client of this process on a bus connection of its own.
    hadrel::Connector &connectorOn(const QString &name)
    {
        connectors.push_back(std::make_unique<hadrel::Connector>(bus.connect(name)));
        return *connectors.back();
    }

    QTemporaryDir root;
    std::unique_ptr<sim::PumpSim> pump;
    PrivateBus bus;
    QDBusConnection observer{QString()};
    uint driverpid = 0;
    std::vector<std::unique_ptr<ClientProcess>> clients;
    std::vector<std::unique_ptr<hadrel::Connector>> connectors;
};

} // namespace driveronbus

