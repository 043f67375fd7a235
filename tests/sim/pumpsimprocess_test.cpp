// The pumpsim program with --com N: the COMn entry it makes lives as long as it does, so that
// a dead entry never shadows a real COM port afterwards.
#include "comports.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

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

// An entry whose device is gone (a pump that was killed) is free to take.
TEST_F(PumpsimProgram, AnEntryOfAVanishedDeviceIsTaken)
{
    ASSERT_TRUE(platform::registerComPort(Com, root.filePath(QStringLiteral("gone"))));
    QProcess p;
    const QString device = start(p);
    ASSERT_FALSE(device.isEmpty());
    EXPECT_EQ(entry(), device);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(WaitMs));
}
