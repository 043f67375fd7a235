// The pumpsim program with --com N: the COMn entry it makes lives as long as it does, so that
// a dead entry never shadows a real COM port afterwards, and it never takes over an entry it did
// not make.
#include "comports.h"
#include "devicelock.h"
#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifndef PUMPSIM_PROGRAM
#error "PUMPSIM_PROGRAM must name the pumpsim program"
#endif

namespace {

constexpr int Com = 7;
constexpr int WaitMs = 5000;

class PumpsimProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
    }
    void TearDown() override { qunsetenv("BREVOK_ROOT"); }

    // Starts pumpsim --com 7 and returns the device it printed first.
    QString start(QProcess &p)
    {
        p.start(QStringLiteral(PUMPSIM_PROGRAM), {QStringLiteral("--com"), QString::number(Com)});
        if (!QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, WaitMs))
            return QString();
        return QString::fromLocal8Bit(p.readLine()).trimmed();
    }
    QString entry() const { return platform::comPortEntry(Com); }
    QString entryPath() const { return platform::portsFolder() + QStringLiteral("/COM%1").arg(Com); }

    QTemporaryDir root;
};

} // namespace

TEST_F(PumpsimProgram, TheEntryGoesWhenItIsStopped)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QProcess p;
        const QString device = start(p);
        ASSERT_FALSE(device.isEmpty());
        EXPECT_EQ(entry(), device);
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(WaitMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(entry().isEmpty());
        EXPECT_FALSE(QFileInfo(platform::portsFolder() + QStringLiteral("/COM%1").arg(Com)).isSymLink());
    }
}

// A second pump on a COM number a running pump holds would leave the first one's driver with
// "no pump": it refuses, says which number is free, and the first keeps its entry.
TEST_F(PumpsimProgram, ASecondPumpOnAHeldEntryRefuses)
{
    QProcess first;
    const QString device = start(first);
    ASSERT_FALSE(device.isEmpty());
    QProcess second;
    EXPECT_TRUE(start(second).isEmpty());   // waits until it has ended
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 1);
    const QString why = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(why.contains(QStringLiteral("COM%1 is taken").arg(Com))) << why.toStdString();
    EXPECT_TRUE(why.contains(device)) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("--com %1 (free)").arg(Com + 1))) << why.toStdString();
    EXPECT_EQ(entry(), device);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(WaitMs));
    EXPECT_TRUE(entry().isEmpty());
}

// An entry of a pseudo-terminal that is gone (a simulated pump that was killed) is free to take.
TEST_F(PumpsimProgram, AnEntryOfAVanishedPseudoTerminalIsTaken)
{
    int n = 4000;
    while (QFileInfo::exists(QStringLiteral("/dev/pts/%1").arg(n)))
        ++n;
    ASSERT_TRUE(platform::registerComPort(Com, QStringLiteral("/dev/pts/%1").arg(n)));
    QProcess p;
    const QString device = start(p);
    ASSERT_FALSE(device.isEmpty()) << p.readAllStandardError().toStdString();
    EXPECT_EQ(entry(), device);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(WaitMs));
    EXPECT_FALSE(QFileInfo(entryPath()).isSymLink());
}

// An entry that names anything but a pseudo-terminal maps a real port (a converter's stable name,
// made by hand as the README shows): pumpsim refuses it whether its device is there or not, says
// which number to take instead, and leaves the entry exactly as it was, also at its end.
TEST_F(PumpsimProgram, ARealPortsEntryIsNeverTakenNorRemoved)
{
    QFile present(root.filePath(QStringLiteral("ttyUSB0")));   // stands in for a plugged-in converter
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    struct Case {
        const char *what;
        QString device;
        bool link;   // a symbolic link, as the README makes it; else a text file naming the device
    };
    const Case cases[] = {
        {"unplugged converter", QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"), true},
        {"plugged-in converter", present.fileName(), true},
        {"text file entry", QStringLiteral("/dev/ttyUSB97"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(entryPath());
        QDir().mkpath(platform::portsFolder());
        if (c.link) {
            ASSERT_TRUE(QFile::link(c.device, entryPath()));
        } else {
            QFile f(entryPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.device.toUtf8() + "\n");
        }
        const QFileInfo before(entryPath());
        QProcess p;
        EXPECT_TRUE(start(p).isEmpty());   // waits until it has ended
        ASSERT_EQ(p.state(), QProcess::NotRunning);
        EXPECT_EQ(p.exitCode(), 1);
        const QString why = QString::fromLocal8Bit(p.readAllStandardError());
        for (const QString &part : {QStringLiteral("COM%1 is taken").arg(Com), QStringLiteral("names ") + c.device,
                                    QStringLiteral("real serial port"), QStringLiteral("--com %1").arg(Com + 1),
                                    QStringLiteral("BREVOK_DEMO_COM=%1").arg(Com + 1)})
            EXPECT_TRUE(why.contains(part)) << part.toStdString() << " not in: " << why.toStdString();
        EXPECT_EQ(why.contains(QStringLiteral("not there now")), !QFileInfo::exists(c.device)) << why.toStdString();
        const QFileInfo after(entryPath());
        EXPECT_EQ(after.isSymLink(), c.link);
        EXPECT_EQ(after.lastModified(), before.lastModified());
        EXPECT_EQ(entry(), c.device);
    }
}

// On a device given to it, the pump takes the line as the driver does: refused to every other
// program of ours while it runs (which learns its PID), free again once it is killed, and no
// lock file left behind.
TEST_F(PumpsimProgram, ADeviceItAnswersOnIsHeldUntilItIsKilled)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const auto closeLine = qScopeGuard([&] {
        ::close(master);
        ::close(slave);
    });
    const QString device = QString::fromLocal8Bit(name);
    QProcess p;
    p.start(QStringLiteral(PUMPSIM_PROGRAM), {QStringLiteral("--device"), device});
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, WaitMs));
    ASSERT_EQ(QString::fromLocal8Bit(p.readLine()).trimmed(), device) << p.readAllStandardError().toStdString();

    platform::SerialPort port;
    port.setDevicePath(device);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.holder(), p.processId());
    EXPECT_EQ(platform::deviceHolder(device), p.processId());

    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(WaitMs));
    // A killed program cannot lift its exclusive mark; a converter's device drops it with its
    // last close, which this test's own hold on the pseudo-terminal stands in for.
    ASSERT_EQ(::ioctl(slave, TIOCNXCL), 0);
    EXPECT_TRUE(port.open()) << port.errorString().toStdString();
    for (const QString &file : platform::oldLockFiles(device))
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}
