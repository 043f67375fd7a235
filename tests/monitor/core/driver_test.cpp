// The core against the real driver: hadrel started by a private bus, polling the simulated pump
// on COM1; the core reaches it through HadrelDriver.
#include "commands.h"
#include "coreondriver.h"
#include "conversions.h"
#include "driverlink.h"
#include "hadreldriver.h"
#include "masterscheduler.h"
#include "refreshscheduler.h"
#include "replyroute.h"
#include "sharedstate.h"
#include "virtualtime.h"

#include "dialogs.h"
#include "hadrelclient.h"
#include "keepawake.h"
#include "privatebus.h"
#include "pumpsim.h"
#include "qtprint.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int DriverStartMs = 20000;

// The lines of list that are in wanted, in order.
QStringList only(const QStringList &list, const QStringList &wanted)
{
    QStringList out;
    for (const QString &l : list) {
        if (wanted.contains(l))
            out << l;
    }
    return out;
}


TEST_F(CoreOnDriver, RoundRobinGoesOutPacedByTheReplies)
{
    QStringList cycle;
    for (int item : {1, 3, 6, 8, 9, 10, 12, 13, 14, 100, 101, 102, 103, 104, 105, 106, 1})
        cycle << core::refreshitemcommands(item);
    pump->clearLog();
    core::shared().refresh.refreshenabled = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList seen = only(pump->receivedLines(), cycle);
            return seen.size() >= cycle.size();
        },
        40000));
    EXPECT_EQ(only(pump->receivedLines(), cycle).mid(0, cycle.size()), cycle);
}

TEST_F(CoreOnDriver, WritesGoOutTwiceBlockedOnesNever)
{
    pump->clearLog();
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("wm 1a0 5")));
    core::shared().link.blockpumpcommands = true;
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("wm 1a1 6")));
    EXPECT_TRUE(core::sendpumpcommandnow(QStringLiteral("rm 1a2 1")));
    ASSERT_TRUE(received(QStringLiteral("rm 1a2 1")));
    const QStringList lines = pump->receivedLines();
    EXPECT_EQ(lines.count(QStringLiteral("wm 1a0 5")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("wm 1a1 6")), 0);
    EXPECT_EQ(pump->ram(0x1a0, 1), QByteArray(1, 5));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(CoreOnDriver, ReadsGoWithoutAnAnswerWhileRepliesComeAndWithOneWhenTheyStop)
{
    QElapsedTimer sinceevent;
    QObject::connect(driver.get(), &core::PumpDriver::PumpReady, driver.get(), [&] { sinceevent.start(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceevent.isValid(); }, DriverStartMs));

    bool answered = true;
    const core::Expected<bool> posted = driver->PumpRead(QStringLiteral("rm 1b3 1"), answered);
    ASSERT_TRUE(posted.ok());
    EXPECT_TRUE(posted.value());
    EXPECT_FALSE(answered);
    EXPECT_TRUE(received(QStringLiteral("rm 1b3 1")));

    // The line lost: no replies, and the driver refuses while it waits for the line. A read
    // then waits for the answer, and the refusal is seen.
    pump->loseDevice(5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceevent.elapsed() > 1000; }, 5000));
    const core::Expected<bool> refused = driver->PumpRead(QStringLiteral("rm 1b4 1"), answered);
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused.value());
    EXPECT_TRUE(answered);
}

TEST_F(CoreOnDriver, ReadEepromOfSixteenAndThirtyTwoBytes)
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes.append(char(0x30 + 3 * i));
    pump->setEeprom(0x1c6, bytes);
    EXPECT_EQ(core::readeeprom(0x1c6, 16), 0x30);
    EXPECT_EQ(core::shared().replies.readreplybytes[15], 0x30 + 3 * 15);
    EXPECT_EQ(core::readeeprom(0x1c6, 32), 0x30);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(core::shared().replies.readreplybytes[std::size_t(i)], 0x30 + 3 * i) << i;
    EXPECT_EQ(pump->receivedLines().count(QStringLiteral("re 1c6 20")), 1);
}

TEST_F(CoreOnDriver, ReadEepromOfASilentPump)
{
    pump->clearLog();
    // The driver names each send it gave up on the silent line; the core reads such a read back.
    int named = 0;
    QObject::connect(driver.get(), &core::PumpDriver::commandsdropped, driver.get(),
                     [&](const QStringList &c) { named += int(c.count(QStringLiteral("re 1c6 8"))); });
    pump->setFault(sim::Fault::NoReply);
    QElapsedTimer took;
    took.start();
    // An address no poll of the driver reads (nor its reads of a silent line's identity).
    EXPECT_EQ(core::readeeprom(0x1c6, 8), -1);
    pump->setFault(sim::Fault::None);
    EXPECT_GE(took.elapsed(), 5000);
    EXPECT_LT(took.elapsed(), 6500);
    EXPECT_EQ(core::shared().replies.readreplybytes[0], -1);
    const qsizetype sends = pump->receivedLines().count(QStringLiteral("re 1c6 8"));
    // Once a second until it gives up, and again for each send the driver gave up.
    EXPECT_GE(sends, 5);
    EXPECT_LE(sends, 6 + named);
}

TEST_F(CoreOnDriver, WaitDriverQueueAfterTwentyWrites)
{
    pump->clearLog();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(core::sendpumpcommand(QStringLiteral("wm 1b0 %1").arg(i, 0, 16)));
    core::waitdriverqueue();
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    // All sent; the last may still be on its way to the pump.
    ASSERT_TRUE(received(QStringLiteral("wm 1b0 13"), 500));
    EXPECT_EQ(only(pump->receivedLines(), {QStringLiteral("wm 1b0 13")}).size(), 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(CoreOnDriver, CalibrationCopyFollowsTheEeprom)
{
    // The copy comes to hold the pump's EEPROM (LN2 words at 0x10, warm at 0x90) once the
    // driver has read them.
    auto word = [&](int address) {
        const QByteArray b = pump->eeprom(address, 2);
        return qint16(quint8(b[0]) | (quint8(b[1]) << 8));
    };
    const core::SensorCalibration &c = core::shared().calibration;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.ln2[3] == word(0x10 + 2 * 3) && c.warm[3] == word(0x90 + 2 * 3) && c.ln2[0] == word(0x10); },
        10000));
    pump->setEeprom(0x10 + 2 * 3, QByteArray::fromHex("7300"));   // 115
    pump->setEeprom(0x90 + 2 * 3, QByteArray::fromHex("be01"));   // 446
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.ln2[3] == 115 && c.warm[3] == 446; }, 10000));
    // The monitor's own conversion of that calibration, not the driver's.
    EXPECT_DOUBLE_EQ(core::adctoresistance(3, 458).valueOr(0), 115.15);
}

TEST_F(CoreOnDriver, DriverGoneStopsTheCommandsQuietly)
{
    connector->release();
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_EQ(core::driver(), nullptr);
    core::waitdriverqueue();
    { core::DriverBracket bracket; }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// A stand-in for the desktop's screen saver service.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int activity = 0;
public slots:
    void SimulateUserActivity() { ++activity; }
};

TEST(KeepAwake, NudgesTheScreenSaverServiceOrLogsOnceWithoutIt)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
    bus.exportAddress();   // the session bus of this process
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")))
        GTEST_SKIP() << "this process's session bus is another one";

    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &m) {
        if (ctx.category && QLatin1String(ctx.category) == QLatin1String("brevok.keepawake"))
            logged << m;
    });
    platform::keepAwake();
    platform::keepAwake();
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 1);

    FakeScreenSaver screensaver;
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screensaver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    platform::keepAwake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screensaver.activity == 1; }, 3000));

    // The scheduler nudges it about every 300 s.
    core::ScopedSharedState state;
    coretest::VirtualTime time;
    core::MasterScheduler::init();
    for (int i = 0; i < 301 * 1000 / 15; ++i) {
        time.advance(15);
        core::MasterScheduler::pass();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return screensaver.activity == 2; }, 3000));
}

} // namespace

#include "driver_test.moc"
