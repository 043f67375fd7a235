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

TEST_F(PumpsimProgram, AnEntryTakenOverByAnotherPumpStays)
{
    QProcess first;
    QProcess second;
    ASSERT_FALSE(start(first).isEmpty());
    const QString device = start(second);
    ASSERT_FALSE(device.isEmpty());
    EXPECT_EQ(entry(), device);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(WaitMs));
    EXPECT_EQ(entry(), device);
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(WaitMs));
    EXPECT_TRUE(entry().isEmpty());
}
