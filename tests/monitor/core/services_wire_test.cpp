// The services across the serial line: the bootloader probe on the simulated pump's own
// pseudo-terminal, and the settings scripts and remote command files through the real driver
// on a private bus, polling the simulated pump on COM1.
#include "bootprobe.h"
#include "coreondriver.h"
#include "driverlink.h"
#include "hadreldriver.h"
#include "registration.h"
#include "remotefiles.h"
#include "replyroute.h"
#include "settingsscript.h"
#include "sharedstate.h"

#include "dialogs.h"
#include "hadrelclient.h"
#include "paths.h"
#include "privatebus.h"
#include "pumpsim.h"
#include "qtprint.h"
#include "serialport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that starts a simulated pump with the "boot" profile, checks that it sits in bootloader
// mode, opens a serial port on the pump's own device path and routes dialogs into a queue, so each
// probe's tries, timing and boxes can be checked without windows.
class Probe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("boot");
        options.lineTiming = false;
        pump = std::make_unique<sim::PumpSim>(options);
        ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
        ASSERT_TRUE(pump->bootloaderMode());
        port.setDevicePath(pump->devicePath());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        platform::setDialogs(&dialogs);
        // With nopump set, the probe really talks over the port.
        // WithAPumpConnectedTheWatchdogDecides clears it to reach the other path, where nothing is
        // sent.
        core::shared().link.nopump = true;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the port is closed while the pump's pseudo-terminal
        // still exists.
        platform::setDialogs(nullptr);
        port.close();
        pump->stop();
    }
    // The probe's "i" lines the pump has received.
    qsizetype probes() const { return pump->receivedLines().count(QStringLiteral("i")); }

    QTemporaryDir root;
    std::unique_ptr<sim::PumpSim> pump;
    platform::SerialPort port;
    // Gives each test its own shared state, so flags such as link.nopump or services.nocommshown
    // set here do not carry into other tests.
    core::ScopedSharedState state;
    platform::QueuedDialogs dialogs;
};

// Each case sets how many probes the pump ignores and the tries the probe must report. With {2,
// 2}, two "i" lines go unanswered and the third is answered, so tries ends at 2. With {3, 3}, all
// three go unanswered, tries reaches 3 and the failure box appears.
TEST_F(Probe, BootloaderAnswersAtOnceOrOnALaterTryOrNever)
{
    const struct {
        int unanswered;
        qint16 tries;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unanswered);
        pump->clearLog();
        dialogs.clear();
        if (c.unanswered == 3) {
            // An old answer waiting on the port does not count: the probe throws it away.
            port.write("i\r");
            // Leaves at least 20 bytes of stale answer unread in the port. clearLog then drops
            // this "i" from the count, so only the probe's own lines are counted.
            ASSERT_TRUE(QTest::qWaitFor([&] { return port.bytesAvailable() >= 20; }, 3000));
            pump->clearLog();
        }
        if (c.unanswered > 0)
            pump->setFault(sim::Fault::NoReply, c.unanswered);
        QElapsedTimer took;
        took.start();
        qint16 tries = 0;
        core::probebootloader(tries, &port);
        EXPECT_EQ(tries, c.tries);
        // An answer on try n means n + 1 lines were sent, capped at three. For example, tries 0
        // gives 1 line and at least 950 ms, and tries 2 gives 3 lines and at least 2950 ms.
        const int asked = qMin(c.tries + 1, 3);
        // Expects at least a second per line sent, less 50 ms of slack for timer granularity.
        EXPECT_GE(took.elapsed(), 1000 * asked - 50);
        EXPECT_EQ(probes(), asked);
        if (c.tries == 3) {
            ASSERT_EQ(dialogs.shown().size(), 1);
            EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("sorry, failed, please retry"));
            EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
        } else {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        }
        // Clears the fault so the next case starts from a pump that answers.
        pump->setFault(sim::Fault::None);
    }
}

// With nopump false, the probe sends nothing and returns at once. Its result comes only from
// services.nocommshown: false gives tries 0 and no box, true gives tries 3 plus the failure box.
TEST_F(Probe, WithAPumpConnectedTheWatchdogDecides)
{
    core::shared().link.nopump = false;
    for (bool nocomm : {false, true}) {
        SCOPED_TRACE(nocomm);
        dialogs.clear();
        pump->clearLog();
        core::shared().services.nocommshown = nocomm;
        QElapsedTimer took;
        took.start();
        qint16 tries = 0;
        core::probebootloader(tries, &port);
        EXPECT_EQ(tries, nocomm ? 3 : 0);
        // Under 500 ms shows none of the one-second waits of the probing path.
        EXPECT_LT(took.elapsed(), 500);
        EXPECT_EQ(dialogs.shownTexts(), nocomm ? QStringList{QStringLiteral("sorry, failed, please retry")} : QStringList{});
        // Not even a port is needed.
        tries = 0;
        core::probebootloader(tries, nullptr);
        EXPECT_EQ(tries, nocomm ? 3 : 0);
    }
    // The pump has received nothing.
    EXPECT_TRUE(pump->receivedLines().isEmpty());
}

// A closed port ends at 3 tries with the failure box, and without the one-second waits per line.
TEST_F(Probe, ClosedPortFailsWithoutWaiting)
{
    port.close();
    QElapsedTimer took;
    took.start();
    qint16 tries = 0;
    core::probebootloader(tries, &port);
    EXPECT_EQ(tries, 3);
    EXPECT_LT(took.elapsed(), 500);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("sorry, failed, please retry")});
}

// Fixture on the real driver and the simulated pump from CoreOnDriver. It adds the remote data
// folder, the core windows and services, and captures remote warnings.
class ServicesOnDriver : public CoreOnDriver {
protected:
    // options is set in the constructor, so it is already in place when CoreOnDriver::SetUp runs.
    ServicesOnDriver() { options.changes.mode = 2; }
    void SetUp() override
    {
        CoreOnDriver::SetUp();
        // A fatal failure in the base SetUp may leave the driver or pump missing, and going on
        // would use them.
        if (HasFatalFailure())
            return;
        // The folder must exist before request() writes command files into it.
        ASSERT_TRUE(QDir().mkpath(core::remotedatafolder()));
        core::registerCoreWindows(core::shared().forms);
        core::wireCoreServices();
        // Collects every remote warning text in order; RemoteFilesAfterTheOnTimeReply compares the
        // list at its end.
        core::shared().services.remotewarning = [this](const QString &t) { messages << t; };
        // The identity must be known before the driver takes set points.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !driver->PumpSerialNumber().valueOr(QVariant()).toString().isEmpty(); },
                                    10000));
    }
    // Drops a command file into the remote data folder for the wired services to pick up. The file
    // is closed when f goes out of scope.
    void request(const QString &name, const QByteArray &content)
    {
        QFile f(QDir(core::remotedatafolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Waits until the pump has received line count times.
    bool receivedTimes(const QString &line, int count, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return pump->receivedLines().count(line) >= count; }, ms);
    }

    QStringList messages;
};

// The script's decimal 30 goes out as hex "1e". The pump must receive that line exactly twice and
// then hold 0x1e in EEPROM at 0x1c5, and the button caption must be restored after the run.
TEST_F(ServicesOnDriver, SettingsScriptWritesTheEeprom)
{
    QFile f(core::settingsfilepath(1));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; site settings\r\nwe 1c5 30; long-pump alarm 30 min\r\n");
    f.close();
    pump->clearLog();
    QPushButton button(QStringLiteral("setting1"));
    core::runsettingsfile(1, &button);
    ASSERT_TRUE(receivedTimes(QStringLiteral("we 1c5 1e"), 2));
    EXPECT_EQ(pump->receivedLines().count(QStringLiteral("we 1c5 1e")), 2);
    EXPECT_EQ(pump->eeprom(0x1c5, 1), QByteArray(1, 0x1e));
    EXPECT_EQ(button.text(), QStringLiteral("setting1"));
}

TEST_F(ServicesOnDriver, RemoteFilesAfterTheOnTimeReply)
{
    // Each request is taken at the next on-time reply of the polling.
    pump->clearLog();
    request(QStringLiteral("RSflow.txt"), "50\r\n");
    // A flow request of 50 shows up as writes to 112 and 113. The test waits for the second copy
    // of the 113 write.
    ASSERT_TRUE(receivedTimes(QStringLiteral("wm 113 00"), 2));
    // The read-back follows the writes (the driver also polls it now and then).
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList l = pump->receivedLines();
        // lastIndexOf returns -1 when a line is absent, so this holds only once a read of 112
        // follows the last 113 write.
        return l.lastIndexOf(QStringLiteral("rm 112 2")) > l.lastIndexOf(QStringLiteral("wm 113 00"));
    }, 10000));
    EXPECT_EQ(pump->receivedLines().count(QStringLiteral("wm 112 b8")), 2);
    EXPECT_EQ(pump->receivedLines().count(QStringLiteral("wm 113 00")), 2);
    // A handled request file is deleted.
    EXPECT_FALSE(QFile::exists(QDir(core::remotedatafolder()).filePath(QStringLiteral("RSflow.txt"))));

    request(QStringLiteral("RScontrol.txt"), "1\r\n");
    ASSERT_TRUE(receivedTimes(QStringLiteral("wm 114 1"), 2));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList l = pump->receivedLines();
        return l.lastIndexOf(QStringLiteral("rm 114")) > l.lastIndexOf(QStringLiteral("wm 114 1"));
    }, 10000));
    EXPECT_EQ(pump->receivedLines().count(QStringLiteral("wm 114 1")), 2);

    // Precondition for the pof request: the pump must be on, or the wait below would pass at once.
    ASSERT_TRUE(pump->pumpOn());
    request(QStringLiteral("pof.txt"), "");
    // An empty pof.txt is enough to switch the pump off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pump->pumpOn(); }, 10000));
    EXPECT_TRUE(pump->receivedLines().contains(QStringLiteral("pof")));

    // A flow the driver refuses: its box, nothing on the line.
    pump->clearLog();
    request(QStringLiteral("RSflow.txt"), "271\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown().isEmpty(); }, 10000));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("wrong value sent for flow set !!!")});
    // After clearLog, no write to addresses 112, 113 or 114 may appear for the refused value.
    EXPECT_EQ(pump->receivedLines().filter(QRegularExpression(QStringLiteral("^wm 11[234]"))), QStringList{});
    // One warning per request in arrival order, including the refused flow, so the warning is
    // given even when the value is then refused.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("RSflow command received"), QStringLiteral("RScontrol command received"),
                                     QStringLiteral("OFF command received"), QStringLiteral("RSflow command received")}));
}

} // namespace
