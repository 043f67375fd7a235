// The driver as its clients see it: the real hadrel, started by a private bus when the first
// client asks, polling the simulated pump on COM1; clients in this process (one bus connection
// each) and in processes of their own (hadrel_testclient).
#include "driveronbus.h"

#include "devicelock.h"
#include "serialport.h"
#include "drivercore.h"
#include "driverprocess.h"
#include "errform.h"
#include "hadrelbus.h"
#include "driversettings.h"
#include "loadedform.h"
#include "membererror.h"
#include "memorymap.h"
#include "serialport.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace driveronbus;

// ---------------------------------------------------------------- life of the driver

TEST_F(DriverOnBus, FirstClientStartsTheDriverAndItsReleaseEndsIt)
{
    ASSERT_FALSE(driverRunning());
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    ASSERT_TRUE(c.isCreated());
    ASSERT_TRUE(driverRunning());
    noteDriver();
    // The creation returned after the search: the pump is found and named, its text read in the
    // link the client is in.
    EXPECT_TRUE(c.kaliver()->PumpInfo().contains(QLatin1String("pump")));
    quint32 readin = 0;
    const auto info = c.kaliver()->tryPumpInfoRead(readin);
    ASSERT_TRUE(info.ok()) << info.text.toStdString();
    EXPECT_TRUE(info.value.contains(QLatin1String("pump")));
    EXPECT_NE(readin, 0u);
    EXPECT_EQ(readin, c.kaliver()->link());

    // Another client cannot release this client's connector.
    QDBusMessage stray = QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::ConnectorPath),
                                                        QStringLiteral("com.brevok.Hadrel.Connector"),
                                                        QStringLiteral("Release"));
    stray << c.id();
    const QDBusMessage refused = bus.connect(QStringLiteral("b")).call(stray);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QString::fromLatin1(hadrel::ErrorName));
    EXPECT_TRUE(refused.errorMessage().startsWith(QLatin1String("5: ")));
    EXPECT_TRUE(driverRunning());

    c.release();
    EXPECT_TRUE(driverEnded());
}

TEST_F(DriverOnBus, TwoClientProcessesShareEveryEvent)
{
    ClientProcess &a = startClient();
    ASSERT_GE(a.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0) << a.lines().join('\n').toStdString();
    noteDriver();
    ClientProcess &b = startClient();
    ASSERT_GE(b.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0) << b.lines().join('\n').toStdString();

    // A reply to one client's command reaches both.
    a.send(QStringLiteral("write rm 1a0 2"));
    ASSERT_GE(a.waitFor(QStringLiteral("WROTE true")), 0);
    const QString marker = QStringLiteral("EVENT 23|rm 1a0 2|");
    const int atA = a.waitFor(marker);
    const int atB = b.waitFor(marker);
    ASSERT_GE(atA, 0);
    ASSERT_GE(atB, 0);
    EXPECT_EQ(a.lines()[atA], b.lines()[atB]);

    // From there on both see the same events in the same order.
    constexpr int Compared = 20;
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.events(atA).size() > Compared && b.events(atB).size() > Compared; },
                                EventMs));
    EXPECT_EQ(a.events(atA).mid(0, Compared), b.events(atB).mid(0, Compared));

    // Releasing one leaves the driver serving the other.
    a.send(QStringLiteral("release"));
    ASSERT_GE(a.waitFor(QStringLiteral("RELEASED")), 0);
    EXPECT_TRUE(driverRunning());
    const int afterRelease = int(b.lines().size());
    b.send(QStringLiteral("write rm 1a1 1"));
    EXPECT_GE(b.waitFor(QStringLiteral("EVENT 23|rm 1a1 1|"), afterRelease), 0);

    // Releasing the last ends the driver.
    b.send(QStringLiteral("release"));
    ASSERT_GE(b.waitFor(QStringLiteral("RELEASED")), 0);
    EXPECT_TRUE(driverEnded());
}

TEST_F(DriverOnBus, KilledClientIsCountedDown)
{
    ClientProcess &a = startClient();
    ASSERT_GE(a.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0);
    noteDriver();
    ClientProcess &b = startClient();
    ASSERT_GE(b.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0);

    a.kill();
    const int afterKill = int(b.lines().size());
    ASSERT_GE(b.waitFor(QStringLiteral("EVENT "), afterKill), 0);
    EXPECT_TRUE(driverRunning());

    // Had the dead client still counted, this release would leave the driver running.
    b.send(QStringLiteral("release"));
    ASSERT_GE(b.waitFor(QStringLiteral("RELEASED")), 0);
    EXPECT_TRUE(driverEnded());
}

TEST_F(DriverOnBus, TerminateThenReleaseCountsOnce)
{
    ClientProcess &a = startClient();
    ASSERT_GE(a.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0);
    noteDriver();
    ClientProcess &b = startClient();
    ASSERT_GE(b.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0);

    a.send(QStringLiteral("terminate"));
    ASSERT_GE(a.waitFor(QStringLiteral("TERMINATED")), 0);
    a.send(QStringLiteral("release"));
    ASSERT_GE(a.waitFor(QStringLiteral("RELEASED")), 0);

    // Counted twice, the driver would have ended under b.
    const int after = int(b.lines().size());
    b.send(QStringLiteral("write rm 1a2 1"));
    EXPECT_GE(b.waitFor(QStringLiteral("WROTE true"), after), 0);
    EXPECT_GE(b.waitFor(QStringLiteral("EVENT 23|rm 1a2 1|"), after), 0);
    EXPECT_TRUE(driverRunning());

    b.send(QStringLiteral("release"));
    ASSERT_GE(b.waitFor(QStringLiteral("RELEASED")), 0);
    EXPECT_TRUE(driverEnded());
}

TEST_F(DriverOnBus, OnlyOneDriverRuns)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();

    QProcess second;
    startByHand(second);
    ASSERT_TRUE(second.waitForFinished(EndMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("another driver runs already"));
    EXPECT_EQ(observer.interface()->servicePid(Service).value(), driverpid);
}

// A second driver of the same user (a session of its own) finds the pump's line held: refused,
// the system naming the first driver as its holder. Killed, the first leaves nothing behind that
// keeps the line: no lock file, and the second finds the pump there at once.
TEST_F(DriverOnBus, ASecondDriverIsRefusedTheHeldLineAndFindsItOnceTheFirstIsKilled)
{
    hadrel::Connector &first = connectorOn(QStringLiteral("a"));
    first.create();
    noteDriver();
    ASSERT_TRUE(first.kaliver()->PumpInfo().contains(QLatin1String("pump")));
    const QString line = pump->devicePath();
    EXPECT_EQ(platform::deviceHolder(line), qint64(driverpid));

    PrivateBus session;
    ASSERT_TRUE(session.start()) << session.errorString().toStdString();
    QDBusConnection secondbus = session.connect(QStringLiteral("second"));
    hadrel::Connector second(secondbus);
    second.create();
    const uint secondpid = secondbus.interface()->servicePid(Service).value();
    ASSERT_NE(secondpid, 0u);
    EXPECT_EQ(second.kaliver()->PumpInfo(), QStringLiteral("----"));
    EXPECT_EQ(second.kaliver()->RS232Get(5).toInt(), 0);

    ASSERT_EQ(::kill(pid_t(driverpid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !processAlive(driverpid); }, EndMs));
    for (const QString &file : platform::oldLockFiles(line))
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // The kernel let go of the killed driver's lock with it. Its exclusive mark a converter's
    // device drops with its last close; the simulated line, whose far end stays open, lifts it
    // once it has seen the close.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            platform::SerialPort look;
            look.setDevicePath(line);
            return look.open();
        },
        EventMs));

    EXPECT_TRUE(second.kaliver()->SETCommPort(1));
    bool idle = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.kaliver()->isuitsubs(idle) && idle; }, EventMs));
    EXPECT_TRUE(second.kaliver()->PumpInfo().contains(QLatin1String("pump"))) << second.kaliver()->PumpInfo().toStdString();
    EXPECT_EQ(second.kaliver()->RS232Get(5).toInt(), 1);
    EXPECT_EQ(platform::deviceHolder(line), qint64(secondpid));

    second.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(secondpid); }, EndMs));
    session.stop();
}

TEST(DriverRegistration, RegserverInstallsTheServiceFileAndUnregserverRemovesIt)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    const auto run = [&env](const QString &option) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(HADREL_PROGRAM), {option});
        return p.waitForFinished(EndMs) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString file = data.filePath(QStringLiteral("dbus-1/services/com.brevok.Hadrel.service"));

    ASSERT_EQ(run(QStringLiteral("/regserver")), 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QLatin1String("[D-BUS Service]\n")));
    EXPECT_TRUE(text.contains(QLatin1String("Name=com.brevok.Hadrel\n")));
    // The path the driver was started by, as a setup names the place it installed it at.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec='") + QFileInfo(QStringLiteral(HADREL_PROGRAM)).absoluteFilePath()
                              + QStringLiteral("'\n")))
        << text.toStdString();

    // A registration that was killed left its file under a temporary name: it goes as well.
    const QString half = data.filePath(QStringLiteral("dbus-1/services/.com.brevok.Hadrel.service.new-Ab12Cd"));
    QFile(half).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::exists(half));
    EXPECT_EQ(run(QStringLiteral("/unregserver")), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(half));
    EXPECT_EQ(run(QStringLiteral("/unregserver")), 0);   // nothing to remove is no failure
    EXPECT_EQ(run(QStringLiteral("/nonsense")), 2);
}

// The bus must find the program in a folder whose name has blanks, quotes and a backslash in
// it; the build writes its own service file by the same rule.
TEST_F(DriverOnBus, TheBusStartsADriverFromAFolderWithBlanksAndQuotes)
{
    const QString folder = root.filePath(QStringLiteral("Brevok's pump \"driver\" \\ here"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/hadrel");
    ASSERT_TRUE(QFile::copy(QStringLiteral(HADREL_PROGRAM), program));
    const QString data = root.filePath(QStringLiteral("data"));
    QProcess reg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    reg.setProcessEnvironment(env);
    reg.start(program, {QStringLiteral("/regserver")});
    ASSERT_TRUE(reg.waitForFinished(EndMs));
    ASSERT_EQ(reg.exitCode(), 0);

    bus.stop();
    ASSERT_TRUE(bus.start(data + QStringLiteral("/dbus-1/services"))) << bus.errorString().toStdString();
    observer = bus.connect(QStringLiteral("observer"));
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    const hadrel::Status made = c.tryCreate();
    ASSERT_TRUE(made.ok()) << made.text.toStdString();
    noteDriver();
    EXPECT_TRUE(c.kaliver()->PumpInfo().contains(QLatin1String("pump")));
    c.release();
    EXPECT_TRUE(driverEnded());

    QFile build(QStringLiteral(HADREL_SERVICE_FILE));
    ASSERT_TRUE(build.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(build.readAll()),
              hadrelbus::serviceFileText(QFileInfo(QStringLiteral(HADREL_PROGRAM)).absoluteFilePath()));
}

// A driver started by hand, on a bus that knows no service file for it, is found all the same.
TEST_F(DriverOnBus, ADriverStartedByHandNeedsNoServiceFile)
{
    const QString none = root.filePath(QStringLiteral("no-services"));
    ASSERT_TRUE(QDir().mkpath(none));
    bus.stop();
    ASSERT_TRUE(bus.start(none)) << bus.errorString().toStdString();
    observer = bus.connect(QStringLiteral("observer"));
    QProcess driver;
    startByHand(driver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driverRunning() || driver.state() == QProcess::NotRunning; },
                                DriverStartMs));
    noteDriver();
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    const hadrel::Status made = c.tryCreate();
    ASSERT_TRUE(made.ok()) << made.text.toStdString();
    EXPECT_TRUE(c.kaliver()->PumpInfo().contains(QLatin1String("pump")));
    c.release();
    EXPECT_TRUE(driver.waitForFinished(EndMs));
}

// Asked to end by a signal (a service manager, Ctrl-C, a closed terminal), the driver ends as
// when its last client goes: the pump's port closed, the bus left, exit code 0. Also while it
// waits for its lost line.
TEST_F(DriverOnBus, AnEndSignalClosesThePortAndEndsTheDriver)
{
    struct Case {
        const char *name;
        int signal;
        bool lostline;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP while it waits for its lost line", SIGHUP, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess driver;
        startByHand(driver);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driverRunning() || driver.state() == QProcess::NotRunning; },
                                    DriverStartMs));
        ASSERT_TRUE(driverRunning()) << driver.readAllStandardError().toStdString();
        noteDriver();
        const QString name = QStringLiteral("client%1").arg(c.signal);
        {
            hadrel::Connector client(bus.connect(name));
            client.create();
            ASSERT_TRUE(client.kaliver()->PumpInfo().contains(QLatin1String("pump")));
            if (c.lostline) {
                pump->loseDevice(3000);
                ASSERT_TRUE(QTest::qWaitFor([&] { return client.kaliver()->tryRS232Get(5).value.toInt() == 99; }, EventMs));
            }
            ASSERT_EQ(::kill(pid_t(driver.processId()), c.signal), 0);
            ASSERT_TRUE(driver.waitForFinished(EndMs));
            EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(driver.exitCode(), 0);
            EXPECT_TRUE(driver.readAllStandardError().contains("the driver closes the port and ends"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !driverRunning(); }, EndMs));
        }
        QDBusConnection::disconnectFromBus(name);
        if (c.lostline) {
            QSignalSpy back(pump.get(), &sim::PumpSim::deviceBack);
            ASSERT_TRUE(back.wait(EventMs));
        }
        // The line is free: another program opens it at once.
        platform::SerialPort line;
        line.setDevicePath(pump->devicePath());
        EXPECT_TRUE(line.open()) << line.errorString().toStdString();
        line.close();
    }
    driverpid = 0;
}

// Started by a bus that has no display to offer (a session reached over ssh), or one whose
// display cannot be reached, the driver runs with its windows offscreen and says so.
TEST_F(DriverOnBus, WithoutADisplayTheWindowsGoOffscreen)
{
    const char *displays[] = {nullptr, ":987"};
    for (const char *display : displays) {
        SCOPED_TRACE(display ? display : "no display");
        QProcess driver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_STARTER_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        if (display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(HADREL_PROGRAM), QStringList());
        ASSERT_TRUE(QTest::qWaitFor([&] { return driverRunning() || driver.state() == QProcess::NotRunning; },
                                    DriverStartMs));
        ASSERT_TRUE(driverRunning()) << driver.readAllStandardError().toStdString();
        noteDriver();
        hadrel::Connector c(bus.connect(QStringLiteral("client")));
        c.create();
        EXPECT_TRUE(c.kaliver()->PumpInfo().contains(QLatin1String("pump")));
        c.release();
        ASSERT_TRUE(driver.waitForFinished(EndMs));
        EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(driver.exitCode(), 0);
        EXPECT_TRUE(driver.readAllStandardError().contains("no display to show the windows on"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
}

TEST_F(DriverOnBus, TerminateOfTheLastConnectorEndsTheDriver)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();
    c.Class_Terminate();
    EXPECT_TRUE(driverEnded());
    // Its release finds nothing left to release, and starts no new driver.
    EXPECT_NO_THROW(c.release());
    EXPECT_FALSE(driverRunning());
}

TEST_F(DriverOnBus, ClientThatDiesWaitingForItsConnectorIsNotCounted)
{
    // The pump answers the search's test slowly, so the second client's creation waits
    // behind it; that client is gone before its turn comes.
    pump->setFault(sim::Fault::SlowReply, 1);
    std::optional<QDBusConnection> late = bus.connect(QStringLiteral("late"));
    bool lateSent = false;
    QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [&](const QString &line) {
        if (line != QLatin1String("i") || lateSent)
            return;
        lateSent = true;
        late->asyncCall(QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::ConnectorPath),
                                                       QStringLiteral("com.brevok.Hadrel.Connector"),
                                                       QStringLiteral("Create")));
        // A round trip to the bus on the same connection: the call has reached the bus.
        late->interface()->isServiceRegistered(Service);
        late.reset();   // the last reference: the connection closes
        QDBusConnection::disconnectFromBus(QStringLiteral("late"));
    }, Qt::QueuedConnection);

    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    ASSERT_TRUE(lateSent);
    noteDriver();
    c.release();
    EXPECT_TRUE(driverEnded());
}

TEST_F(DriverOnBus, ShutdownCodeEndsTheDriverAndNothingRestartsIt)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();
    hadrel::Kaliver *k = c.kaliver();
    // The driver has just been started: its search of the ports comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !k->PumpSerialNumber().toString().isEmpty(); }, DriverStartMs));

    EXPECT_TRUE(k->RS232Set(5, qint16(driversettings::DefaultShutdownCode)));
    ASSERT_TRUE(driverEnded());

    // The pump object is gone with its driver; using it does not start a new one.
    try {
        k->PumpInfo();
        ADD_FAILURE() << "a call reached a driver";
    } catch (const hadrel::AutomationError &e) {
        EXPECT_EQ(e.code(), hadrel::AutomationError::DriverGone);
    }
    c.release();
    EXPECT_FALSE(driverRunning());
}

// ---------------------------------------------------------------- the pump object's members

namespace {

class KaliverOnBus : public DriverOnBus {
protected:
    void SetUp() override
    {
        DriverOnBus::SetUp();
        if (HasFatalFailure())
            return;
        hadrel::Connector &c = connectorOn(QStringLiteral("client"));
        c.create();
        noteDriver();
        k = c.kaliver();
        QObject::connect(k, &hadrel::Kaliver::PumpReady, k,
                         [this](qint32 kind, const QString &command, const QString &buffer) {
                             events.push_back({kind, command, buffer});
                         });
    }

    // Waits until the polls have filled the image: identity, timers, ports. The driver was
    // started by the set-up, so its search of the ports comes first.
    void waitForPolls()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !k->PumpSerialNumber().toString().isEmpty() && k->PumpTimer(0).isValid()
                    && k->PumpPort(2, 1).isValid() && k->PumpPort(0, 0).isValid();
            },
            DriverStartMs));
    }

    // Holds the driver's sending and lets the reply in flight come in, so that no event
    // follows.
    void quiesce()
    {
        bool hold = true;
        ASSERT_TRUE(k->blokdriverevents(hold));
        ASSERT_TRUE(k->wachtopwaiting0());
    }

    bool seen(const QString &command) const
    {
        return std::any_of(events.begin(), events.end(), [&](const Event &e) { return e.command == command; });
    }

    // The error code a member throws, or nothing.
    static std::optional<int> errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const hadrel::AutomationError &e) {
            return e.code();
        }
        return std::nullopt;
    }

    struct Event {
        qint32 kind;
        QString command;
        QString buffer;
        bool operator==(const Event &) const = default;
    };
    hadrel::Kaliver *k = nullptr;
    std::vector<Event> events;
};

} // namespace

TEST_F(KaliverOnBus, AnswersBeforeThePumpIsRead)
{
    // Polling starts a second after the search: nothing of the pump's memory is read yet.
    EXPECT_EQ(k->PumpSerialNumber(), QVariant(QString()));
    EXPECT_TRUE(hadrel::isEmptyVariant(k->PumpTimer()));
    EXPECT_TRUE(hadrel::isEmptyVariant(k->PumpPort()));
    EXPECT_EQ(errorOf([&] { k->RS232Set(2, 1); }), MemberError::InvalidArgument);

    // What the search found.
    EXPECT_TRUE(k->PumpInfo().contains(QLatin1String("pump")));
    qint16 port = 0;
    EXPECT_TRUE(k->GETCommPort(port));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(k->RS232Get(5), QVariant(qint16(1)));
}

TEST_F(KaliverOnBus, ConstantAndPassThroughMembers)
{
    EXPECT_EQ(k->PumpDriverVersion(), QStringLiteral("863"));
    EXPECT_EQ(k->DrvSerialNumber(QStringLiteral("x")), QVariant(true));
    EXPECT_EQ(k->DrvSerialNumber(), QVariant(true));
    EXPECT_TRUE(k->SetDebug(true));
    EXPECT_TRUE(k->SetDebug(false));

    // The poll-rate members leave their argument and the polling as they were.
    const std::function<void(qint32 &)> pollMembers[] = {
        [&](qint32 &v) { k->setfastpol(v); },
        [&](qint32 &v) { k->setpol(v); },
        [&](qint32 &v) { k->setslowpol(v); },
    };
    for (const auto &member : pollMembers) {
        qint32 value = 17;
        member(value);
        EXPECT_EQ(value, 17);
    }
    const size_t before = events.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() > before + 3; }, EventMs));

    // The stored object reference: empty until a client stores one.
    EXPECT_TRUE(hadrel::isEmptyVariant(k->mwtmrFastPoll()));
    k->putref_mwtmrFastPoll(QVariant(qint32(42)));
    EXPECT_EQ(k->mwtmrFastPoll(), QVariant(qint32(42)));

    qint32 old = 9;
    EXPECT_TRUE(k->SetInalleenReceivePolls(old));
    EXPECT_EQ(old, 9);
}

TEST_F(KaliverOnBus, ImageReadersAndTheirErrors)
{
    // Port C's output byte, unlike the other ports' bytes.
    pump->setRam(sim::mem::PortCOut, QByteArray(1, '\x5a'));
    pump->setRam(sim::mem::PortD, QByteArray(1, '\x21'));
    pump->setRam(sim::mem::PinB, QByteArray(1, '\x12'));
    waitForPolls();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return k->PumpPort(1, 1) == QVariant(qint16(0x5a)); }, EventMs));

    // Defaults: the main sensor's temperature text, port C's output.
    const QVariant adc = k->ADC();
    EXPECT_EQ(adc.metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(adc, k->ADC(3, 6));
    EXPECT_EQ(k->PumpPort(), QVariant(qint16(0x5a)));
    EXPECT_NE(k->PumpPort(2, 1), k->PumpPort());
    EXPECT_NE(k->PumpPort(0, 0), k->PumpPort());
    EXPECT_EQ(k->PumpSerialNumber().metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(k->RS232Get(5), QVariant(qint16(1)));

    const QString wrongSensor = QStringLiteral("Wrong sensor request");
    for (int sensor : {13, -1}) {
        try {
            k->ADC(sensor, 2);
            ADD_FAILURE() << "sensor " << sensor << " was accepted";
        } catch (const hadrel::AutomationError &e) {
            EXPECT_EQ(e.code(), MemberError::WrongSensor);
            EXPECT_EQ(e.description(), wrongSensor);
            EXPECT_STREQ(e.what(), "-2147189392: Wrong sensor request");
        }
    }

    struct Case {
        const char *what;
        std::function<QVariant()> call;
        bool fails;
    };
    const Case cases[] = {
        {"Preset last row and column", [&] { return k->Preset(8, 6); }, false},
        {"Preset row 9", [&] { return k->Preset(9, 0); }, true},
        {"Preset column 7", [&] { return k->Preset(0, 7); }, true},
        {"Preset row -1", [&] { return k->Preset(-1, 0); }, true},
        {"PumpTimer 4", [&] { return k->PumpTimer(4); }, false},
        {"PumpTimer 5", [&] { return k->PumpTimer(5); }, true},
        {"PumpTimer -1", [&] { return k->PumpTimer(-1); }, true},
        {"PumpRegister 22", [&] { return k->PumpRegister(22); }, false},
        {"PumpRegister 23", [&] { return k->PumpRegister(23); }, true},
        {"PumpPort 4, 2", [&] { return k->PumpPort(4, 2); }, false},
        {"PumpPort 5, 0", [&] { return k->PumpPort(5, 0); }, true},
        {"PumpPort 0, 3", [&] { return k->PumpPort(0, 3); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            EXPECT_FALSE(c.fails);
        } catch (const hadrel::AutomationError &e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.code(), MemberError::SubscriptOutOfRange);
            EXPECT_EQ(e.description(), QStringLiteral("Subscript out of range"));
        }
    }
}

TEST_F(KaliverOnBus, RemoteSetPointsAcceptedAndRefused)
{
    waitForPolls();
    if (HasFatalFailure())
        return;
    struct Case {
        qint32 reg;
        qint16 value;
        bool accepted;
    };
    const Case cases[] = {{2, 1, true}, {2, 2, false}, {3, 5, false}, {1, 300, false}, {1, 50, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << c.reg << " value " << c.value);
        EXPECT_EQ(k->RS232Set(c.reg, c.value), c.accepted);
    }
    // The accepted control write reaches the pump.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().contains(QStringLiteral("wm 114 1")); }, EventMs));
}

TEST_F(KaliverOnBus, QueueHeldCountedAndEmptied)
{
    waitForPolls();   // the initial reads are out of the queue
    if (HasFatalFailure())
        return;
    bool hold = true;
    EXPECT_TRUE(k->blokdriverevents(hold));
    EXPECT_TRUE(hold);
    const QStringList mine = {QStringLiteral("rm 1b0 1"), QStringLiteral("rm 1b1 1"), QStringLiteral("wm 1b2 5")};
    for (const QString &c : mine)
        EXPECT_TRUE(k->PumpWrite(c));
    qint32 waiting = -1;
    EXPECT_TRUE(k->SendCommandWaiting(waiting));
    EXPECT_EQ(waiting, 4);   // a write waits twice

    // Polling runs: switching it on again empties the queue, and the clients hear what it
    // dropped.
    QList<QStringList> dropped;
    QObject::connect(k, &hadrel::Kaliver::CommandsDropped, k, [&](const QStringList &c) { dropped << c; });
    bool on = true;
    EXPECT_TRUE(k->SetPollsAan(on));
    EXPECT_TRUE(k->SendCommandWaiting(waiting));
    EXPECT_EQ(waiting, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropped.isEmpty(); }, EventMs));
    EXPECT_EQ(dropped, (QList<QStringList>{{"rm 1b0 1", "rm 1b1 1", "wm 1b2 5", "wm 1b2 5"}}));

    hold = false;
    EXPECT_FALSE(k->blokdriverevents(hold));
    pump->clearLog();
    ASSERT_TRUE(pump->waitForLines(10, EventMs));
    for (const QString &c : mine)
        EXPECT_FALSE(pump->receivedLines().contains(c)) << c.toStdString();
}

TEST_F(KaliverOnBus, PumpWriteIsFalseWhenTheQueueIsFull)
{
    waitForPolls();
    if (HasFatalFailure())
        return;
    bool hold = true;
    ASSERT_TRUE(k->blokdriverevents(hold));
    // 151 commands fit; the next is refused and the queue starts again empty.
    for (int i = 0; i < 151; ++i)
        ASSERT_TRUE(k->PumpWrite(QStringLiteral("rm 1c0 1"))) << i;
    EXPECT_FALSE(k->PumpWrite(QStringLiteral("rm 1c1 1")));
    qint32 waiting = -1;
    EXPECT_TRUE(k->SendCommandWaiting(waiting));
    EXPECT_EQ(waiting, 0);
    // A write needs room for both copies.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(k->PumpWrite(QStringLiteral("rm 1c0 1"))) << i;
    EXPECT_FALSE(k->PumpWrite(QStringLiteral("wm 1c2 1")));
}

TEST_F(KaliverOnBus, DrainWaitSendsWhatWaitsAndRefusesWritesMeanwhile)
{
    waitForPolls();
    if (HasFatalFailure())
        return;
    bool hold = true;
    ASSERT_TRUE(k->blokdriverevents(hold));
    const QStringList mine = {QStringLiteral("rm 1d0 1"), QStringLiteral("rm 1d1 1"), QStringLiteral("rm 1d2 1"),
                              QStringLiteral("rm 1d3 1"), QStringLiteral("rm 1d4 1")};
    for (const QString &c : mine)
        ASSERT_TRUE(k->PumpWrite(c));
    hold = false;
    ASSERT_FALSE(k->blokdriverevents(hold));

    // Another client writes while this one waits for the drain.
    hadrel::Connector &other = connectorOn(QStringLiteral("other"));
    other.create();
    QList<bool> written;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { written << other.kaliver()->PumpWrite(QStringLiteral("rm 1d9 1")); });
    probe.start();
    EXPECT_TRUE(k->wachtopwaiting0());
    probe.stop();

    // The answer comes after the replies to everything that waited.
    for (const QString &c : mine)
        EXPECT_TRUE(seen(c)) << c.toStdString();
    EXPECT_TRUE(written.contains(false)) << "no write came during the drain";
}

TEST_F(KaliverOnBus, DrainWaitEndsWithTheRequestThatReplacedIt)
{
    // A port switch recorded right behind the drain replaces it; the waiting call ends when
    // the switch is done, not at its bound.
    connectorOn(QStringLiteral("raw")).create();   // only holders of a connector are served
    QDBusConnection raw = QDBusConnection(QStringLiteral("raw"));
    const auto call = [&](const QString &member, const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::KaliverPath),
                                                        QStringLiteral("com.brevok.Hadrel.Kaliver"), member);
        m.setArguments(args);
        return raw.asyncCall(m, 60000);
    };
    QDBusPendingCall drain = call(QStringLiteral("wachtopwaiting0"), {});
    QDBusPendingCall sw = call(QStringLiteral("SETCommPort"), {QVariant::fromValue(qint16(1))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return drain.isFinished(); }, EventMs));
    ASSERT_FALSE(drain.isError()) << drain.error().message().toStdString();
    EXPECT_EQ(drain.reply().arguments().value(0), QVariant(true));
    EXPECT_TRUE(sw.isFinished());
    bool idle = false;
    EXPECT_TRUE(k->isuitsubs(idle));
    EXPECT_TRUE(idle);
}

TEST_F(KaliverOnBus, EventsReachEveryClientAndNameTheLastCommand)
{
    waitForPolls();
    if (HasFatalFailure())
        return;
    hadrel::Connector &other = connectorOn(QStringLiteral("other"));
    other.create();
    std::vector<Event> otherEvents;
    QObject::connect(other.kaliver(), &hadrel::Kaliver::PumpReady, other.kaliver(),
                     [&](qint32 kind, const QString &command, const QString &buffer) {
                         otherEvents.push_back({kind, command, buffer});
                     });
    quiesce();
    if (HasFatalFailure())
        return;
    QCoreApplication::processEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(k->GetLastCommand(), events.back().command);

    qint32 kind = 23;
    QString command = QStringLiteral("hello");
    QString buffer = QStringLiteral("00 01");
    k->mPumpReady(kind, command, buffer);
    EXPECT_EQ(kind, 23);
    EXPECT_EQ(command, QStringLiteral("hello"));
    EXPECT_EQ(buffer, QStringLiteral("00 01"));
    const Event hello{23, QStringLiteral("hello"), QStringLiteral("00 01")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !otherEvents.empty() && otherEvents.back() == hello; }, EventMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.back() == hello; }, EventMs));
    EXPECT_EQ(k->GetLastCommand(), QStringLiteral("hello"));
}

TEST_F(KaliverOnBus, PortSwitchIsPendingUntilTheTickHasDoneIt)
{
    bool idle = false;
    EXPECT_TRUE(k->isuitsubs(idle));
    EXPECT_TRUE(idle);

    pump->clearLog();
    EXPECT_TRUE(k->SETCommPort(1));
    EXPECT_TRUE(k->isuitsubs(idle));
    EXPECT_FALSE(idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return k->isuitsubs(idle) && idle; }, EventMs));
    // The switch tested the pump on the port again.
    EXPECT_TRUE(pump->receivedLines().contains(QStringLiteral("i")));
    qint16 port = 0;
    EXPECT_TRUE(k->GETCommPort(port));
    EXPECT_EQ(port, 1);
}

TEST_F(KaliverOnBus, ImmediatePortChange)
{
    waitForPolls();
    EXPECT_TRUE(k->CommPort(1));
    // No COM99 here: the driver goes back to its port and answers False.
    EXPECT_FALSE(k->CommPort(99));
    qint16 port = 0;
    EXPECT_TRUE(k->GETCommPort(port));
    EXPECT_EQ(port, 1);
    // Untested, the port gets nothing, polls and clients' commands alike, until a port test.
    QCoreApplication::processEvents();
    pump->clearLog();
    k->PumpWrite(QStringLiteral("rm 114"));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !pump->receivedLines().isEmpty(); }, 1500)) << pump->receivedLines().join(',').toStdString();
    EXPECT_TRUE(k->SETCommPort(1));
    bool idle = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return k->isuitsubs(idle) && idle; }, EventMs));
    EXPECT_EQ(pump->receivedLines().value(0), QStringLiteral("i"));
    const size_t before = events.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() > before + 3; }, EventMs));
}

// A driver stopped (SIGSTOP: a debugger, a suspended session) while a client's write is on its
// way: when it goes on, its reply time-out is long overdue, yet the pump did not keep it waiting
// (its reply lies on the line). The write it takes then reaches the pump, whole, and nothing is
// dropped for the time the driver stood still, at whatever moment of the traffic it stopped.
TEST_F(KaliverOnBus, ADriverThatStoodStillDropsNothingForIt)
{
    waitForPolls();
    QStringList dropped;
    QObject::connect(k, &hadrel::Kaliver::CommandsDropped, k, [&](const QStringList &c) { dropped << c; });
    k->setCallTimeout(500);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The client knows the driver answers, so that its call goes out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return k->tryPumpInfo().ok(); }, EventMs));
        QTest::qWait(7 * round);   // another moment of the traffic
        ASSERT_EQ(::kill(pid_t(driverpid), SIGSTOP), 0);
        const QString write = QStringLiteral("we 1c5 %1").arg(0x20 + round, 0, 16);
        EXPECT_FALSE(k->tryPumpWrite(write).ok());   // not answered while the driver stands
        QTimer::singleShot(1000, [this] { ::kill(pid_t(driverpid), SIGCONT); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().count(write) == 2; }, EventMs))
            << pump->receivedLines().count(write);
    }
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u',').toStdString();
}

// A loose plug that drops twice: a reply cut, 0.6 s later (in the red flash of its time-out) the
// line lost, back after 2.2 s under its COM entry written anew, then lost again 0 to 3 s after its
// return (in a quarter of a second steps, one case each), back after 1.4 s. Whenever the second
// loss falls (in the recovery's tries, in its settle, or after the line was taken anew) the
// driver takes the line back and polls the pump again; it says "line found again" only with the
// port open. (A loss inside the recovery's settle was dropped, and the driver stayed on a closed
// port for good, naming every write at each time-out.)
class LineLostTwice : public KaliverOnBus, public ::testing::WithParamInterface<int> {};

TEST_P(LineLostTwice, IsTakenBackWheneverTheSecondLossFalls)
{
    const int after = GetParam();
    waitForPolls();
    QElapsedTimer clock;
    clock.start();
    QStringList found;
    QList<qint64> foundat;   // when "line found again" was told
    QObject::connect(k, &hadrel::Kaliver::PumpChanged, k, [&](qint16, const QString &why) {
        found << why;
        if (why == QLatin1String("line found again"))
            foundat << clock.elapsed();
    });
    QObject receiver;   // gone with what it sets, before what the pump's thread still posts arrives
    qint64 back = -1;
    QObject::connect(pump.get(), &sim::PumpSim::deviceBack, &receiver, [&] { back = clock.elapsed(); });
    QList<qint64> identityreads;
    QObject::connect(pump.get(), &sim::PumpSim::lineReceived, &receiver, [&](const QString &line) {
        if (line == QLatin1String("re 80 8"))
            identityreads << clock.elapsed();
    });
    pump->setFault(sim::Fault::CutShort, 1);
    QTest::qWait(600);
    pump->loseDevice(2200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return back >= 0; }, 5000));
    const qint64 returned = back;
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= returned + after; }, 5000));
    back = -1;
    found.clear();
    const qint64 second = clock.elapsed();
    pump->loseDevice(1400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return back >= 0; }, 5000));
    pump->clearLog();
    // Tried every 2 s, settled 1 s, then linked anew: its polls come round.
    const auto polled = [&] {
        const QStringList lines = pump->receivedLines();
        return lines.contains(QStringLiteral("rm 80 10")) && lines.contains(QStringLiteral("rm 115 b"));
    };
    EXPECT_TRUE(QTest::qWaitFor(polled, 10000)) << "never polled again; the pump got "
                                                 << pump->receivedLines().join(u',').toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("line found again")));
    EXPECT_EQ(k->tryRS232Get(5).value.toInt(), 1);
    // Told only with the line there: the step it begins reads the pump's identity at once. (The
    // signal comes through the bus, the pump's line straight from its thread: on a loaded machine
    // either may come a while before the other. A line told found while closed is read only at
    // the next try and settle, 3 s on.) The second loss may fall just as the settle ends: the line
    // is told found, open, and the read goes with it. Such a telling comes a moment after that
    // loss (its way through the bus), and the line taken back after it is told once more and read.
    const auto readnear = [&](qint64 at) {
        return std::any_of(identityreads.begin(), identityreads.end(), [&](qint64 r) {
            return r > second && r >= at - 1000 && r < at + 2000;
        });
    };
    const auto lastToldWasRead = [&] {
        return !foundat.isEmpty() && foundat.last() > second && readnear(foundat.last());
    };
    EXPECT_TRUE(QTest::qWaitFor(lastToldWasRead, 3000))
        << "line found again last at " << (foundat.isEmpty() ? -1 : foundat.last()) << " ms, and nothing read";
    constexpr qint64 AsTheLineWentMs = 300;
    for (const qint64 at : foundat) {
        if (at > second + AsTheLineWentMs)
            EXPECT_TRUE(readnear(at)) << "line found again at " << at << " ms, " << at - second
                                      << " ms after the second loss, and nothing read from the pump";
    }
}

INSTANTIATE_TEST_SUITE_P(SecondLossAfterMs, LineLostTwice, ::testing::Range(0, 3001, 250));

// A loose plug met by a driver that stands still (SIGSTOP: a debugger, a starved machine): the
// line lost, the driver stopped in the recovery's tries or in its settle of the line it just
// opened, and while it stands the line comes back under its COM entry written anew, once or
// after being lost once more. When it goes on, the driver takes the line back and polls the pump
// again. (Stopped in the settle, the loss of the line it settled was taken up twice, by the
// settle's end and by the loss's own news; the second took the line just opened anew for the
// lost one, and the driver looked for the line forever.)
struct StoppedRecovery {
    const char *name;
    bool inSettle;        // stopped once the driver holds the returned line, else in its tries
    int lossesDuringStop; // the line lost and back again while the driver stands, so often
};

void PrintTo(const StoppedRecovery &c, std::ostream *os)
{
    *os << c.name;
}

class LineLostWhileStopped : public KaliverOnBus, public ::testing::WithParamInterface<StoppedRecovery> {
protected:
    // Whether the driver's process holds device open.
    bool driverHolds(const QString &device) const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(driverpid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == device)
                return true;
        }
        return false;
    }
    // Whether the driver's main thread sleeps (in its event loop): not inside a handler.
    bool driverWaits() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(driverpid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype name = line.lastIndexOf(')');
        return name >= 0 && line.mid(name + 2, 1) == "S";
    }
};

TEST_P(LineLostWhileStopped, IsTakenBackWhenTheDriverGoesOn)
{
    const StoppedRecovery c = GetParam();
    waitForPolls();
    QStringList found;
    QObject::connect(k, &hadrel::Kaliver::PumpChanged, k, [&](qint16, const QString &why) { found << why; });
    QObject receiver;   // gone with what it sets, before what the pump's thread still posts arrives
    QString back;
    QObject::connect(pump.get(), &sim::PumpSim::deviceBack, &receiver, [&](const QString &path) { back = path; });
    const auto loseAndReturn = [&](int backAfterMs) {
        back.clear();
        pump->loseDevice(backAfterMs);
        return QTest::qWaitFor([&] { return !back.isEmpty(); }, 5000);
    };
    bool stopped = false;
    const auto resume = qScopeGuard([&] {
        if (stopped)
            ::kill(pid_t(driverpid), SIGCONT);
    });

    const QString first = pump->devicePath();
    ASSERT_TRUE(driverHolds(first));
    if (c.inSettle) {
        ASSERT_TRUE(loseAndReturn(300));
        // The recovery tries every 2 s; once it holds the line, it settles it for 1 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return driverHolds(back) && driverWaits(); }, 5000));
        ASSERT_EQ(::kill(pid_t(driverpid), SIGSTOP), 0);
        stopped = true;
    } else {
        back.clear();
        pump->loseDevice(1500);
        // The driver met the loss and made its first try; stopped before the next one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driverHolds(first); }, 5000));
        ASSERT_EQ(::kill(pid_t(driverpid), SIGSTOP), 0);
        stopped = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !back.isEmpty(); }, 5000));
    }
    for (int i = 0; i < c.lossesDuringStop; ++i)
        ASSERT_TRUE(loseAndReturn(300));
    found.clear();
    pump->clearLog();
    ASSERT_EQ(::kill(pid_t(driverpid), SIGCONT), 0);
    stopped = false;

    // A try at once or within 2 s, settled 1 s, then linked anew: its polls come round.
    const auto polled = [&] {
        const QStringList lines = pump->receivedLines();
        return lines.contains(QStringLiteral("rm 80 10")) && lines.contains(QStringLiteral("rm 115 b"));
    };
    EXPECT_TRUE(QTest::qWaitFor(polled, 10000)) << "never polled again; the pump got "
                                                 << pump->receivedLines().join(u',').toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("line found again"))) << found.join(u',').toStdString();
    EXPECT_TRUE(driverHolds(back));
    EXPECT_EQ(k->tryRS232Get(5).value.toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLostWhileStopped,
    ::testing::Values(StoppedRecovery{"InTriesBackOnce", false, 0}, StoppedRecovery{"InTriesBackLostBack", false, 1},
                      StoppedRecovery{"InSettleLostBack", true, 1}, StoppedRecovery{"InSettleLostBackLostBack", true, 2}),
    [](const ::testing::TestParamInfo<StoppedRecovery> &info) { return std::string(info.param.name); });

// A driver starved in short runs (stopped 1.2 s, let run 0.25 s, over and over, as a machine
// under heavy load or a debugger stepping it holds it) with a pump 50 ms late whose reply is cut
// now and then: the reply time-out is counted in the time the driver ran, so that it ends the cut
// reply's wait after two or three runs, and the line goes on (the time-out's flash and settle, the
// link step, its first reads, then the polls again). Started afresh at every run that found the
// driver had stood still, it never came: the line stood still for good after a cut.
TEST_F(KaliverOnBus, ADriverStarvedInShortRunsReachesItsReplyTimeOut)
{
    waitForPolls();
    pump->setLineTiming(true);
    pump->setReplyDelay(50);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> lines;
    QList<qint64> polls;
    QObject receiver;   // gone with the lists, before what the pump's thread still posts arrives
    QObject::connect(pump.get(), &sim::PumpSim::lineReceived, &receiver, [&](const QString &line) {
        lines << clock.elapsed();
        if (line == QLatin1String("rm 80 10") || line == QLatin1String("rm 115 b") || line == QLatin1String("rm 1f0 e"))
            polls << clock.elapsed();
    });
    bool stopped = false;
    const auto resume = qScopeGuard([&] {
        if (stopped)
            ::kill(pid_t(driverpid), SIGCONT);
    });
    constexpr int RunMs = 250;
    constexpr int StopMs = 1200;
    constexpr int CutEvery = 12;   // cycles
    QList<qint64> cuts;
    int cycles = 0;
    QTimer starve;
    starve.setSingleShot(true);
    QObject::connect(&starve, &QTimer::timeout, [&] {
        stopped = !stopped;
        ::kill(pid_t(driverpid), stopped ? SIGSTOP : SIGCONT);
        if (!stopped && ++cycles % CutEvery == 1) {
            pump->setFault(sim::Fault::CutShort, 1);   // the next reply stops halfway
            cuts << clock.elapsed();
        }
        starve.start(stopped ? StopMs : RunMs);
    });
    starve.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles > CutEvery + 10; }, 60000));
    starve.stop();
    ASSERT_GE(cuts.size(), 2);
    lines.prepend(0);
    lines.append(clock.elapsed());
    qint64 longest = 0;
    for (qsizetype i = 1; i < lines.size(); ++i)
        longest = qMax(longest, lines[i] - lines[i - 1]);
    // The time-out takes two or three runs, its flash and settle a run each: some five cycles.
    EXPECT_LT(longest, CutEvery * (StopMs + RunMs)) << "the line stood still";
    EXPECT_TRUE(std::any_of(polls.begin(), polls.end(), [&](qint64 t) { return t > cuts[0] && t < cuts[1]; }))
        << "no poll between the first cut and the next";
}

TEST_F(KaliverOnBus, PumpResetAnswersFalseAndIsCarriedOut)
{
    EXPECT_FALSE(k->DoPumpReset());
    bool idle = true;
    EXPECT_TRUE(k->isuitsubs(idle));
    EXPECT_FALSE(idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().contains(QStringLiteral("wm 6c 0")); }, EventMs));
}

// ---------------------------------------------------------------- client counts in the status window

TEST(DriverClients, UsersLabelFollowsTheConnectors)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    sim::PumpSim::Options options;
    options.comNumber = 1;
    options.lineTiming = false;
    sim::PumpSim pump(options);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();

    DriverCore core;
    loadedform form(&core.engine);
    connectwindows(core, form);
    bool ended = false;
    core.endprocess = [&ended] { ended = true; };
    QList<qint32> counted;
    QObject::connect(&core, &DriverCore::usersChanged, [&](qint32 conusers, qint32) { counted << conusers; });

    core.Connector_Initialize();
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 1 MONusers: 1"));
    core.Connector_Initialize();
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 2 MONusers: 1"));
    EXPECT_TRUE(form.statustext().startsWith(QStringLiteral("1x disconnect, was: \r\n")));

    // The diagnostics window's buttons go through the same bookkeeping.
    form.diagnostics()->connusersminbutton->click();
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 1 MONusers: 1"));
    form.diagnostics()->connusersplusbutton->click();
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 2 MONusers: 1"));
    EXPECT_EQ(counted.mid(counted.size() - 3), QList<qint32>({2, 1, 2}));
    EXPECT_EQ(core.conusers(), 2);

    core.Connector_Terminate();
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 1 MONusers: 1"));
    EXPECT_FALSE(ended);
    core.Connector_Terminate();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(core.driverclosing);
    EXPECT_EQ(form.userslabel->text(), QStringLiteral("CONusers: 0 MONusers: 0"));
    pump.stop();
}

TEST_F(DriverOnBus, FirstClientDiesDuringTheSearch)
{
    pump->setFault(sim::Fault::SlowReply, 1);
    std::optional<QDBusConnection> first = bus.connect(QStringLiteral("first"));
    first->asyncCall(QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::ConnectorPath),
                                                    QStringLiteral("com.brevok.Hadrel.Connector"),
                                                    QStringLiteral("Create")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().contains(QStringLiteral("i")); }, DriverStartMs));
    noteDriver();
    first.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    EXPECT_TRUE(driverEnded());
}

// Two monitors started at once: the second one's Create waits for the port search the first one
// began, and the first goes away meanwhile, or the driver is killed. The second gets its
// connector all the same: from the same driver, which ends only when no client is counted in (it
// counted the second in as the search ended), or from the driver the bus starts next, which the
// client library asks once more when the driver left the bus without answering.
TEST_F(DriverOnBus, AClientWaitingForTheSearchGetsItsConnectorWhenTheFirstGoesAway)
{
    struct Case {
        const char *name;
        bool killed;   // the driver killed, not the first client gone
    };
    const Case cases[] = {{"the first client goes away", false}, {"the driver is killed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pump takes its time over the search's "i": the second Create comes during it.
        pump->setReplyDelay(1500);
        pump->clearLog();
        std::optional<QDBusConnection> first = bus.connect(QStringLiteral("first"));
        first->asyncCall(QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::ConnectorPath),
                                                        QStringLiteral("com.brevok.Hadrel.Connector"),
                                                        QStringLiteral("Create")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().contains(QStringLiteral("i")); }, DriverStartMs));
        noteDriver();
        const uint searching = driverpid;
        hadrel::Connector &second = connectorOn(QStringLiteral("second"));
        // While the second one's Create waits for the search.
        QTimer::singleShot(300, [&] {
            if (c.killed) {
                ::kill(pid_t(searching), SIGKILL);
            } else {
                first.reset();
                QDBusConnection::disconnectFromBus(QStringLiteral("first"));
            }
            pump->setReplyDelay(2);
        });
        const hadrel::Status s = second.tryCreate();
        ASSERT_TRUE(s.ok()) << s.text.toStdString();
        noteDriver();
        if (c.killed)
            EXPECT_NE(driverpid, searching);
        else
            EXPECT_EQ(driverpid, searching) << "the driver left the bus under the client it had counted in";
        // Served: the polls' events reach it.
        QList<QString> events;
        QObject::connect(second.kaliver(), &hadrel::Kaliver::PumpReady, second.kaliver(),
                         [&](qint32, const QString &command) { events << command; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 5; }, EventMs));
        second.release();
        first.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        EXPECT_TRUE(driverEnded());
    }
}

TEST_F(DriverOnBus, DriverEndsWhenItsBusGoesAway)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();
    // The session ends under a connected client: nobody could release the driver any more.
    bus.stop();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !processAlive(driverpid); }, EndMs));
    driverpid = 0;
}

// The daemon dies under a client of another process: no client is seen to leave, yet none is left
// and none can come. Left running, the driver would hold the pump's line for ever.
TEST_F(DriverOnBus, DriverEndsWhenItsBusDiesUnderAClient)
{
    ClientProcess &a = startClient();
    ASSERT_GE(a.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0) << a.lines().join('\n').toStdString();
    noteDriver();
    bus.kill();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !processAlive(driverpid); }, EndMs));
    if (processAlive(driverpid))
        ::kill(pid_t(driverpid), SIGKILL);
    driverpid = 0;
}

TEST_F(DriverOnBus, DriverWaitingForItsLostLineEndsWhenItsBusGoesAway)
{
    // Left running, it would take back whatever line appears under that name next.
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();
    pump->loseDevice(60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.kaliver()->tryRS232Get(5).value.toInt() == 99; }, EventMs));
    bus.stop();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !processAlive(driverpid); }, EndMs));
    driverpid = 0;
}
