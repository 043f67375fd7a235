// The client library against the real driver: its copy of the pump image, the form of its
// members that does not throw, the life of the pump object across release() and a driver that
// goes, and who the driver serves.
#include "driveronbus.h"

#include "driversettings.h"
#include "membererror.h"
#include "memorymap.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <functional>
#include <string>

using namespace driveronbus;

namespace {

// A reply of any of the image readers, either form.
using Reader = std::function<hadrel::Result<QVariant>(hadrel::Kaliver &)>;

struct NamedReader {
    std::string name;
    Reader read;
};

// Every image reader the copy answers, over every sensor and unit, row and column, register,
// port and direction, timer and remote register, with one index beyond each end.
std::vector<NamedReader> mirroredReaders()
{
    std::vector<NamedReader> all;
    const auto add = [&all](std::string name, Reader read) { all.push_back({std::move(name), std::move(read)}); };
    for (int sensor = -1; sensor <= 13; ++sensor)
        for (int unit = 0; unit <= 11; ++unit)
            add("ADC(" + std::to_string(sensor) + "," + std::to_string(unit) + ")",
                [=](hadrel::Kaliver &k) { return k.tryADC(sensor, unit); });
    for (int row = -1; row <= 9; ++row)
        for (int column = -1; column <= 7; ++column)
            add("Preset(" + std::to_string(row) + "," + std::to_string(column) + ")",
                [=](hadrel::Kaliver &k) { return k.tryPreset(row, column); });
    for (int reg = -1; reg <= 23; ++reg)
        add("PumpRegister(" + std::to_string(reg) + ")", [=](hadrel::Kaliver &k) { return k.tryPumpRegister(reg); });
    for (int port = -1; port <= 5; ++port)
        for (int dir = -1; dir <= 3; ++dir)
            add("PumpPort(" + std::to_string(port) + "," + std::to_string(dir) + ")",
                [=](hadrel::Kaliver &k) { return k.tryPumpPort(port, dir); });
    for (int timer = -1; timer <= 5; ++timer)
        add("PumpTimer(" + std::to_string(timer) + ")", [=](hadrel::Kaliver &k) { return k.tryPumpTimer(timer); });
    for (int reg = -1; reg <= 6; ++reg)
        add("RS232Get(" + std::to_string(reg) + ")", [=](hadrel::Kaliver &k) { return k.tryRS232Get(reg); });
    add("PumpSerialNumber", [](hadrel::Kaliver &k) { return k.tryPumpSerialNumber(); });
    return all;
}

std::string shown(const QVariant &v)
{
    if (hadrel::isNullVariant(v))
        return "null";
    if (hadrel::isEmptyVariant(v))
        return "empty";
    return std::string(v.typeName()) + " " + v.toString().toStdString();
}

class ClientOnBus : public DriverOnBus {
protected:
    hadrel::Kaliver &created(const QString &name)
    {
        hadrel::Connector &c = connectorOn(name);
        c.create();
        return *c.kaliver();
    }

    // Until the image holds the slow polls' values too.
    void waitForPolls(hadrel::Kaliver &k)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !k.PumpSerialNumber().toString().isEmpty() && k.PumpTimer(3).isValid()
                    && k.PumpPort(2, 1).isValid() && k.PumpPort(0, 0).isValid();
            },
            EventMs));
    }

    // Stops the polls and lets every event the driver raised reach this process.
    void quiesce(hadrel::Kaliver &k)
    {
        bool on = false;
        ASSERT_TRUE(k.SetPollsAan(on));
        bool idle = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return k.isuitsubs(idle) && idle; }, EventMs));
        // A round trip: what was raised before its answer is queued here by now.
        k.PumpDriverVersion();
        QCoreApplication::processEvents();
    }

    void expectMirrorEqualsDriver(hadrel::Kaliver &k)
    {
        ASSERT_TRUE(k.mirrored());
        for (const NamedReader &r : mirroredReaders()) {
            SCOPED_TRACE(r.name);
            k.setMirrorReads(true);
            const hadrel::Result<QVariant> mirror = r.read(k);
            k.setMirrorReads(false);
            const hadrel::Result<QVariant> driver = r.read(k);
            k.setMirrorReads(true);
            EXPECT_EQ(mirror.code, driver.code);
            EXPECT_EQ(mirror.text, driver.text);
            EXPECT_EQ(mirror.value.metaType(), driver.value.metaType()) << shown(mirror.value) << " / " << shown(driver.value);
            EXPECT_TRUE(mirror.value == driver.value || (hadrel::isNullVariant(mirror.value) && hadrel::isNullVariant(driver.value)))
                << shown(mirror.value) << " / " << shown(driver.value);
        }
    }
};

// The values move on their own here.
class MirrorOnBus : public ClientOnBus {
protected:
    sim::PumpSim::Options pumpOptions() const override
    {
        sim::PumpSim::Options options = ClientOnBus::pumpOptions();
        options.liveValues = true;
        return options;
    }
};

} // namespace

TEST_F(MirrorOnBus, EveryMirroredReaderAnswersAsTheDriverDoes)
{
    hadrel::Kaliver &first = created(QStringLiteral("first"));
    noteDriver();
    waitForPolls(first);
    if (HasFatalFailure())
        return;
    // The second copy is taken while replies stream in.
    hadrel::Kaliver &second = created(QStringLiteral("second"));
    EXPECT_TRUE(second.mirrored());

    struct Round {
        const char *what;
        std::function<void()> change;
    };
    const Round rounds[] = {
        {"as the pump started", [] {}},
        {"ports, registers, thresholds, set points and mode changed",
         [this] {
             pump->setRam(sim::mem::PinB, QByteArray(1, '\x81'));
             pump->setRam(sim::mem::PortD, QByteArray(1, '\x00'));
             pump->setRam(sim::mem::PortCOut, QByteArray(1, '\x7e'));
             pump->setRam(sim::mem::PumpMode, QByteArray(1, 13));   // flow as a percentage
             pump->setRam(sim::mem::Alarm, QByteArray(1, 5));
             pump->setRam(sim::mem::FlowSetPoint, QByteArray("\x99\x01", 2));
             pump->setRam(sim::mem::TempSetPoint, QByteArray("\x2c\x01", 2));
             pump->setRam(sim::mem::ThresholdsLow, QByteArray("\x10\x01\x20\x02", 4));
             pump->setRam(sim::mem::Bulk + 8, QByteArray("\x00\x00", 2));   // pressure warm 0
             pump->setEeprom(sim::mem::EeHysteresis, QByteArray(1, 0));
         }},
    };
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.what);
        round.change();
        bool on = true;
        ASSERT_TRUE(first.SetPollsAan(on));
        // Long enough for the slow polls to come round (one in 65 polls of 28 ms).
        QTest::qWait(2500);
        quiesce(first);
        if (HasFatalFailure())
            return;
        expectMirrorEqualsDriver(first);
        expectMirrorEqualsDriver(second);
    }
}

TEST_F(ClientOnBus, TheTryFormCarriesTheFailureInsteadOfThrowing)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    const hadrel::Status made = c.tryCreate();
    ASSERT_TRUE(made.ok()) << made.text.toStdString();
    noteDriver();
    hadrel::Kaliver *k = c.kaliver();

    struct Case {
        const char *what;
        std::function<hadrel::Status()> call;
        int code;
        const char *text;
    };
    bool done = false;
    qint16 port = 0;
    const Case cases[] = {
        {"wrong sensor, from the copy", [&] { return k->tryADC(13, 2); }, MemberError::WrongSensor, "Wrong sensor request"},
        {"row beyond the image", [&] { return k->tryPreset(9, 0); }, MemberError::SubscriptOutOfRange, "Subscript out of range"},
        {"remote set point before the identity", [&] { return k->tryRS232Set(2, 1); }, MemberError::InvalidArgument,
         "Invalid procedure call or argument"},
        {"a member that answers", [&] { return k->tryisuitsubs(done); }, 0, ""},
        {"the port in use", [&] { return k->tryGETCommPort(port); }, 0, ""},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        hadrel::Status s;
        EXPECT_NO_THROW(s = t.call());
        EXPECT_EQ(s.code, t.code);
        EXPECT_EQ(s.text, QString::fromLatin1(t.text));
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(k->tryPumpDriverVersion().valueOr(QString()), QStringLiteral("863"));

    // After release the object still answers, with a failure, until the event loop takes it.
    QPointer<hadrel::Kaliver> kept(k);
    c.release();
    ASSERT_FALSE(kept.isNull());
    const hadrel::Result<QString> info = k->tryPumpInfo();
    EXPECT_EQ(info.code, hadrel::AutomationError::NotConnected);
    EXPECT_EQ(k->tryADC().code, hadrel::AutomationError::NotConnected);
    try {
        k->PumpInfo();
        ADD_FAILURE() << "a released object answered";
    } catch (const hadrel::AutomationError &e) {
        EXPECT_EQ(e.code(), hadrel::AutomationError::NotConnected);
    }
    EXPECT_EQ(c.kaliver(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, EventMs));
    EXPECT_TRUE(driverEnded());
}

TEST_F(ClientOnBus, ReleaseFromInsideAnEventHandler)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("a"));
    c.create();
    noteDriver();
    QPointer<hadrel::Kaliver> k(c.kaliver());
    int events = 0;
    int afterRelease = 0;
    QObject::connect(k, &hadrel::Kaliver::PumpReady, k, [&](qint32, const QString &, const QString &) {
        ++events;
        c.release();
        // Still this object, failing cleanly.
        afterRelease = k->tryPumpRegister(0).code;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return k.isNull(); }, EventMs));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(afterRelease, hadrel::AutomationError::NotConnected);
    EXPECT_TRUE(driverEnded());
}

TEST_F(ClientOnBus, AGoneDriverLeavesItsObjectsBehindAndCreateMakesFreshOnes)
{
    hadrel::Connector &a = connectorOn(QStringLiteral("a"));
    hadrel::Connector &b = connectorOn(QStringLiteral("b"));
    a.create();
    b.create();
    noteDriver();
    const QString firstDriver = a.driverName();
    EXPECT_EQ(b.driverName(), firstDriver);
    int goneA = 0, goneB = 0;
    QObject::connect(&a, &hadrel::Connector::driverGone, [&] { ++goneA; });
    QObject::connect(&b, &hadrel::Connector::driverGone, [&] { ++goneB; });
    QPointer<hadrel::Kaliver> staleA(a.kaliver());
    int staleEvents = 0;
    QObject::connect(staleA, &hadrel::Kaliver::PumpReady, staleA, [&] { ++staleEvents; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !staleA->PumpSerialNumber().toString().isEmpty(); }, EventMs));

    // The shutdown code ends the driver under both clients.
    EXPECT_TRUE(staleA->RS232Set(5, qint16(driversettings::DefaultShutdownCode)));
    ASSERT_TRUE(driverEnded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return goneA == 1 && goneB == 1; }, EventMs));
    EXPECT_FALSE(a.isCreated());
    EXPECT_EQ(a.kaliver(), staleA.data());
    EXPECT_EQ(staleA->tryPumpInfo().code, hadrel::AutomationError::DriverGone);
    EXPECT_EQ(staleA->tryADC().code, hadrel::AutomationError::DriverGone);

    // b starts a new driver and gets a new object; a's old one hears nothing of it.
    QPointer<hadrel::Kaliver> staleB(b.kaliver());
    b.create();
    ASSERT_TRUE(b.isCreated());
    noteDriver();
    EXPECT_NE(b.driverName(), firstDriver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return staleB.isNull(); }, EventMs));
    int freshEvents = 0;
    QObject::connect(b.kaliver(), &hadrel::Kaliver::PumpReady, b.kaliver(), [&] { ++freshEvents; });
    staleEvents = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return freshEvents > 20; }, EventMs));
    EXPECT_EQ(staleEvents, 0);
    EXPECT_EQ(staleA->tryPumpInfo().code, hadrel::AutomationError::DriverGone);
    EXPECT_EQ(goneA, 1);

    // Had the stale object reached the new driver, this would not end it.
    b.release();
    EXPECT_TRUE(driverEnded());
    a.release();
    EXPECT_FALSE(driverRunning());
}

TEST_F(ClientOnBus, ADriverThatDoesNotAnswerFailsCallsWithoutBeingGone)
{
    hadrel::Connector &a = connectorOn(QStringLiteral("a"));
    a.create();
    noteDriver();
    hadrel::Kaliver &k = *a.kaliver();
    k.setCallTimeout(300);
    int gone = 0, answering = 0;
    QObject::connect(&a, &hadrel::Connector::driverGone, [&] { ++gone; });
    QObject::connect(&k, &hadrel::Kaliver::answering, [&] { ++answering; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !k.PumpSerialNumber().toString().isEmpty(); }, EventMs));
    // The client's questions whether the driver answers, as the bus carries them (the observer
    // asks first, to know that they are seen).
    const QString client = bus.connect(QStringLiteral("a")).baseService();
    QProcess monitor;
    int seen = 0, asked = 0;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, [&] {
        // "method call time=... sender=:1.4 -> destination=:1.2 serial=... member=PumpDriverVersion"
        while (monitor.canReadLine()) {
            const QString line = QString::fromUtf8(monitor.readLine());
            if (!line.startsWith(QLatin1String("method call")) || !line.contains(QLatin1String("member=PumpDriverVersion")))
                continue;
            ++seen;
            asked += line.contains(QStringLiteral(" sender=") + client + QLatin1Char(' ')) ? 1 : 0;
        }
    });
    monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address(),
                                                   QStringLiteral("type='method_call',member='PumpDriverVersion'")});
    ASSERT_TRUE(monitor.waitForStarted(EventMs));
    const auto ask = [&] {
        observer.call(QDBusMessage::createMethodCall(a.driverName(), QStringLiteral("/Kaliver"),
                                                     QStringLiteral("com.brevok.Hadrel.Kaliver"),
                                                     QStringLiteral("PumpDriverVersion")));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (seen == 0)
            ask();
        return seen > 0;
    }, EventMs));
    ASSERT_EQ(asked, 0);

    // Events the driver sends just before it stops reach the client after its call has timed
    // out: they are no sign that it answers again. Here the window's thread passes no events
    // while the bus carries a few more of the driver's.
    QProcess busevents;
    busevents.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--address"), bus.address(),
                                                     QStringLiteral("type='signal',member='PumpReady'")});
    ASSERT_TRUE(busevents.waitForStarted(EventMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return busevents.readAll().contains("member=PumpReady"); }, EventMs));
    int sent = 0;
    while (sent < 3 && busevents.waitForReadyRead(EventMs))
        sent += int(busevents.readAll().count("member=PumpReady"));
    ASSERT_GE(sent, 3);
    busevents.kill();
    busevents.waitForFinished(EventMs);

    ASSERT_EQ(::kill(pid_t(driverpid), SIGSTOP), 0);
    // The first call waits its time-out; the next ones fail at once while the driver is silent.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(k.tryPumpInfo().code, hadrel::AutomationError::TimedOut);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_TRUE(k.isUnanswered());
    t.restart();
    EXPECT_EQ(k.tryPumpWrite(QStringLiteral("rm 80 1")).code, hadrel::AutomationError::TimedOut);
    EXPECT_EQ(k.postPumpWrite(QStringLiteral("rm 80 1")).code, hadrel::AutomationError::TimedOut);
    bool done = false;
    EXPECT_EQ(k.tryisuitsubs(done).code, hadrel::AutomationError::TimedOut);
    EXPECT_LT(t.elapsed(), 250);   // none of them waited
    // The copy of the image still answers; a hold of the driver still goes out, for later.
    EXPECT_TRUE(k.tryPumpSerialNumber().ok());
    EXPECT_TRUE(k.sendblokdriverevents(true).ok());
    EXPECT_TRUE(k.sendblokdriverevents(false).ok());
    EXPECT_TRUE(k.isLive());
    EXPECT_TRUE(a.isCreated());
    // One question waits for the stopped driver, not one per call time-out.
    EXPECT_FALSE(QTest::qWaitFor([&] { return asked > 1; }, 3000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answering, 0);
    EXPECT_TRUE(k.isUnanswered());
    monitor.kill();
    monitor.waitForFinished(EventMs);

    ASSERT_EQ(::kill(pid_t(driverpid), SIGCONT), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answering == 1; }, EventMs));
    EXPECT_FALSE(k.isUnanswered());
    const auto info = k.tryPumpInfo();
    EXPECT_TRUE(info.ok()) << info.text.toStdString();
    EXPECT_EQ(gone, 0);
    // The driver took the hold and its release in order: it sends again.
    int events = 0;
    QObject::connect(&k, &hadrel::Kaliver::PumpReady, [&] { ++events; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return events > 10; }, EventMs));
}

TEST_F(ClientOnBus, WaitDriverGoneHandsThePortOver)
{
    hadrel::Connector &a = connectorOn(QStringLiteral("a"));
    hadrel::Connector &b = connectorOn(QStringLiteral("b"));
    a.create();
    b.create();
    noteDriver();

    // Another client keeps the driver, and the port, until the deadline.
    a.release();
    EXPECT_FALSE(a.waitDriverGone(QDeadlineTimer(300)));
    b.release();
    EXPECT_TRUE(b.waitDriverGone(QDeadlineTimer(EndMs)));
    EXPECT_FALSE(driverRunning());
    // Nothing left to wait for.
    EXPECT_TRUE(a.waitDriverGone(QDeadlineTimer(0)));
}

TEST_F(ClientOnBus, PeersWithoutAConnectorAreRefused)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("client"));
    c.create();
    noteDriver();
    hadrel::Kaliver *k = c.kaliver();
    QStringList seen;
    QObject::connect(k, &hadrel::Kaliver::PumpReady, k,
                     [&](qint32, const QString &command, const QString &) { seen << command; });

    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    const auto call = [&](const QString &interface, const QString &member, const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::KaliverPath),
                                                        interface, member);
        m.setArguments(args);
        return stranger.call(m);
    };
    const QString kaliver = QStringLiteral("com.brevok.Hadrel.Kaliver");
    struct Case {
        const char *member;
        QString interface;
        QVariantList args;
    };
    const Case cases[] = {
        {"PumpInfo", kaliver, {}},
        {"PumpWrite", kaliver, {QStringLiteral("rm 1a0 1")}},
        {"mPumpReady", kaliver, {qint32(23), QStringLiteral("forged"), QStringLiteral("00")}},
        {"blokdriverevents", kaliver, {true}},
        {"wachtopwaiting0", kaliver, {}},
        {"Snapshot", QStringLiteral("com.brevok.Hadrel.Image"), {}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.member);
        const QDBusMessage answer = call(t.interface, QString::fromLatin1(t.member), t.args);
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(answer.errorName(), QString::fromLatin1(hadrel::ErrorName));
        EXPECT_EQ(answer.errorMessage(), QStringLiteral("70: Permission denied"));
    }
    // Nor does a call that asks for no answer get in.
    QDBusMessage posted = QDBusMessage::createMethodCall(Service, QString::fromLatin1(hadrel::KaliverPath), kaliver,
                                                         QStringLiteral("PumpWrite"));
    posted << QStringLiteral("rm 1a5 1");
    ASSERT_TRUE(stranger.send(posted));
    // Taken in order: once a later call is answered, the driver has had the one before.
    EXPECT_EQ(call(kaliver, QStringLiteral("PumpInfo"), {}).type(), QDBusMessage::ErrorMessage);

    // A command with a line end inside would go out as two: it is not queued at all.
    EXPECT_FALSE(k->PumpWrite(QStringLiteral("rm 1a1 1\rrm 1a2 1")));
    EXPECT_FALSE(k->PumpWrite(QStringLiteral("rm 1a1 1\n")));
    EXPECT_TRUE(k->PumpWrite(QStringLiteral("rm 1a3 1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains(QStringLiteral("rm 1a3 1")); }, EventMs));
    EXPECT_FALSE(seen.contains(QStringLiteral("forged")));
    const QStringList lines = pump->receivedLines();
    for (const char *never : {"rm 1a0 1", "rm 1a1 1", "rm 1a2 1", "rm 1a5 1"})
        EXPECT_FALSE(lines.contains(QString::fromLatin1(never))) << never;
    bool idle = false;
    EXPECT_TRUE(k->isuitsubs(idle));
    EXPECT_TRUE(idle);   // the stranger's drain request never got in
}

TEST_F(ClientOnBus, CallsSentWithoutAnAnswerTakeEffectInOrderWithTheOthers)
{
    hadrel::Connector &c = connectorOn(QStringLiteral("client"));
    c.create();
    noteDriver();
    hadrel::Kaliver &k = *c.kaliver();
    QStringList seen;
    QObject::connect(&k, &hadrel::Kaliver::PumpReady, &k,
                     [&](qint32, const QString &command, const QString &) { seen << command; });

    // The hold and a read go out without an answer, a write after them is answered: by then
    // the driver holds all of it, until the release, sent the same way; then it goes out in
    // the order given.
    ASSERT_TRUE(k.sendblokdriverevents(true).ok());
    ASSERT_TRUE(k.postPumpWrite(QStringLiteral("rm 1b0 1")).ok());
    EXPECT_TRUE(k.PumpWrite(QStringLiteral("re 1b1 1")));
    const auto sent = [&](const char *line) { return pump->receivedLines().contains(QString::fromLatin1(line)); };
    EXPECT_FALSE(sent("rm 1b0 1") || sent("re 1b1 1"));
    ASSERT_TRUE(k.sendblokdriverevents(false).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains(QStringLiteral("re 1b1 1")); }, EventMs));
    const qsizetype first = seen.indexOf(QStringLiteral("rm 1b0 1"));
    EXPECT_GE(first, 0);
    EXPECT_GT(seen.indexOf(QStringLiteral("re 1b1 1")), first);
}

TEST_F(ClientOnBus, AClientKilledInsideItsBracketNoLongerHoldsTheOthers)
{
    ClientProcess &holder = startClient();
    ASSERT_GE(holder.waitFor(QStringLiteral("READY"), 0, DriverStartMs), 0);
    noteDriver();
    hadrel::Kaliver &k = created(QStringLiteral("other"));
    QStringList seen;
    QObject::connect(&k, &hadrel::Kaliver::PumpReady, &k,
                     [&](qint32, const QString &command, const QString &) { seen << command; });

    holder.send(QStringLiteral("block on"));
    ASSERT_GE(holder.waitFor(QStringLiteral("BLOCK true")), 0);
    holder.kill();
    EXPECT_TRUE(k.PumpWrite(QStringLiteral("rm 1a4 1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.contains(QStringLiteral("rm 1a4 1")); }, EventMs));
}
