// The driver finding its pump: the port search over several COM ports, the port file, the
// switch to another port, the recovery of a lost USB-serial port, and the deferred requests.
// Each pump is a simulated one on a pseudo-terminal registered as COMn; every other COM port
// of the search points at a device that does not exist, so that the machine's own serial
// ports play no part.

#include "comports.h"
#include "dialogs.h"
#include "drivercore.h"
#include "enginerecorders.h"
#include "paths.h"
#include "pumpsim.h"
#include "qtprint.h"

#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class SearchReport : public RecordingReport {
public:
    QStringList boxes;
    QList<bool> usb;
    const PumpImage *image = nullptr;
    std::function<void(const QString &)> onlog;
    void addtext(const QString &line) override
    {
        RecordingReport::addtext(line);
        if (onlog)
            onlog(line);
    }
    int registerduringusb = -1;   // the port register while the recovery reported its error
    void statusbox(const QString &text) override { boxes << text; }
    void usberror(bool on) override { usb << on; }
    void statusmessage(const QString &text, bool flag) override
    {
        RecordingReport::statusmessage(text, flag);
        if (image && text.startsWith(QLatin1String("error in USB connection")))
            registerduringusb = image->rs232registers[5];
    }

    // The ports the search tested, in order.
    QList<int> tested() const
    {
        QList<int> ports;
        for (const QString &b : boxes)
            if (b.startsWith(QLatin1String("testing driver on COM: ")))
                ports << b.mid(23).toInt();
        return ports;
    }
};

// The driver runs on this thread: waits let its events run.
bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

class PortSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        platform::setDialogs(&dialogs);
        // Every COM port the search may try leads nowhere unless a pump is put there.
        QDir().mkpath(platform::portsFolder());
        for (int n = 1; n <= 21; ++n) {
            QFile f(platform::portsFolder() + QStringLiteral("/COM%1").arg(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("/nonexistent/tty%1\n").arg(n).toUtf8());
        }
        core = std::make_unique<DriverCore>();
        core->setreport(&report);
        report.image = &core->image;
        core->endprocess = [this] { ++ended; };
        core->engine.conusers = 1;   // a client is there: replies are dispatched
    }
    void TearDown() override
    {
        core.reset();
        pumps.clear();
        platform::setDialogs(nullptr);
        qunsetenv("BREVOK_ROOT");
    }

    sim::PumpSim &pumpOn(int com, const QString &profile = QStringLiteral("R62"))
    {
        sim::PumpSim::Options o;
        o.profile = profile;
        o.comNumber = com;
        o.lineTiming = false;
        o.liveValues = false;
        o.resetSilenceMs = 200;
        pumps.push_back(std::make_unique<sim::PumpSim>(o));
        EXPECT_TRUE(pumps.back()->start()) << pumps.back()->errorString().toStdString();
        return *pumps.back();
    }
    sim::PumpSim &silentPortOn(int com)
    {
        sim::PumpSim &p = pumpOn(com);
        p.setFault(sim::Fault::NoReply, -1);
        return p;
    }
    void storePortIndex(const QString &path, qint16 index)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const char bytes[2] = {char(index & 0xff), char((index >> 8) & 0xff)};
        f.write(bytes, 2);
    }
    QByteArray portFileBytes() const
    {
        QFile f(DriverCore::portfile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The driver is polling: the pump receives further lines. The driver runs on this thread,
    // so the wait lets events run.
    bool polls(sim::PumpSim &pump, int lines = 15)
    {
        const qsizetype before = pump.receivedLines().size();
        return waitFor([&] { return pump.receivedLines().size() >= before + lines; });
    }
    bool receives(sim::PumpSim &pump, int lines, int ms)
    {
        return waitFor([&] { return pump.receivedLines().size() >= lines; }, ms);
    }

    QTemporaryDir root;
    platform::QueuedDialogs dialogs;
    SearchReport report;
    std::unique_ptr<DriverCore> core;
    std::vector<std::unique_ptr<sim::PumpSim>> pumps;
    int ended = 0;
};

TEST_F(PortSearch, StartsAtTheStoredPortAndGoesRoundSixteenPorts)
{
    auto range = [](int from, int to) {
        QList<int> r;
        for (int p = from; p <= to; ++p)
            r << p;
        return r;
    };
    struct Case { int stored; QList<int> order; };
    const Case cases[] = {
        {-1, range(1, 16) + QList<int>{1}},                 // no port file: COM1 first
        {4, range(5, 16) + range(1, 5)},                     // COM5 first, last again
        {15, QList<int>{16} + range(1, 16)},                 // COM16, round to COM16
        {20, QList<int>{21} + range(6, 16) + range(1, 5)},   // beyond 16: COM21, then COM6
    };
    for (const Case &c : cases) {
        QFile::remove(DriverCore::portfile());
        if (c.stored >= 0)
            storePortIndex(DriverCore::portfile(), qint16(c.stored));
        report.boxes.clear();
        core->openstartpoort(1);
        EXPECT_EQ(report.tested(), c.order) << "stored " << c.stored;
        EXPECT_EQ(core->image.informationtext, QString("----"));
        EXPECT_EQ(core->image.rs232registers[5], 0);
        EXPECT_FALSE(core->LFcomobj.isOpen());
    }
}

TEST_F(PortSearch, FindsThePumpAndWritesThePortFile)
{
    struct Case { int com; QByteArray file; };
    const Case cases[] = {
        {5, QByteArray("\x04\x00", 2) + QByteArray(10, '\0') + QByteArray("\x0a\x00", 2) + "is port  5"},
        {12, QByteArray("\x0b\x00", 2) + QByteArray(10, '\0')},   // the text does not fit: record 1 only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.com);
        QFile::remove(DriverCore::portfile());
        core = std::make_unique<DriverCore>();
        core->setreport(&report);
        core->engine.conusers = 1;
        sim::PumpSim &pump = pumpOn(c.com);
        core->openstartpoort(1);
        EXPECT_EQ(core->LFcomobj.comPort(), c.com);
        EXPECT_EQ(core->image.rs232registers[5], c.com);
        EXPECT_TRUE(core->image.informationtext.contains("pump"));
        EXPECT_EQ(portFileBytes(), c.file);
        EXPECT_EQ(report.status.last(), QStringLiteral("driver active on COM: %1").arg(c.com));
        // Polling starts a second later, with "i" and the initial reads first.
        ASSERT_TRUE(polls(pump));
        const QStringList lines = pump.receivedLines();
        const int i = int(lines.indexOf("i", 1));   // the first "i" is the pump test
        ASSERT_GE(i, 1);
        EXPECT_EQ(lines.mid(i + 1, 3), QStringList({"rm 114", "rm 114", "rm 114"}));
        EXPECT_TRUE(waitFor([&] { return core->image.informationtext.size() == 84; }));
        pumps.clear();
    }
}

TEST_F(PortSearch, ReadsTheLegacyPortFileOnlyWithoutTheCurrentOne)
{
    storePortIndex(DriverCore::legacyportfile(), 6);   // COM7
    core->openstartpoort(1);
    EXPECT_EQ(report.tested().value(0), 7);
    EXPECT_FALSE(QFile::exists(DriverCore::legacyportfile()));

    storePortIndex(DriverCore::portfile(), 2);          // COM3
    storePortIndex(DriverCore::legacyportfile(), 6);
    report.boxes.clear();
    core->openstartpoort(1);
    EXPECT_EQ(report.tested().value(0), 3);
    EXPECT_TRUE(QFile::exists(DriverCore::legacyportfile()));
}

TEST_F(PortSearch, WithoutAPumpSettlesOnTheLastPortThatOpened)
{
    silentPortOn(3);
    silentPortOn(7);
    storePortIndex(DriverCore::portfile(), 5);   // from COM6: COM7 opens, then COM3 on the way round
    core->openstartpoort(1);
    EXPECT_EQ(core->LFcomobj.comPort(), 3);
    EXPECT_TRUE(core->LFcomobj.isOpen());
    EXPECT_EQ(core->image.rs232registers[5], 3);
    EXPECT_EQ(core->image.informationtext, QString("----"));
    EXPECT_EQ(report.boxes.last(), QString("driver on COM: 3    no pump"));
    EXPECT_FALSE(core->engine.starttimer.isActive());
    EXPECT_FALSE(core->engine.LFpolltimer.isActive());
    EXPECT_EQ(portFileBytes().left(2), QByteArray("\x05\x00", 2));   // untouched
}

TEST_F(PortSearch, FindsAPumpInItsBootloader)
{
    pumpOn(2, QStringLiteral("boot"));
    core->openstartpoort(1);
    EXPECT_EQ(core->LFcomobj.comPort(), 2);
    EXPECT_TRUE(core->image.informationtext.contains("Bootloader"));
    EXPECT_EQ(core->image.rs232registers[5], 2);
}

class Running : public PortSearch {
protected:
    void SetUp() override
    {
        PortSearch::SetUp();
        first = &pumpOn(1);
        core->openstartpoort(1);
        ASSERT_EQ(core->LFcomobj.comPort(), 1);
        ASSERT_TRUE(polls(*first));
    }
    bool switched(qint16 port)
    {
        core->SETCommPort(port);
        EXPECT_FALSE(core->isuitsubs());   // recorded, not carried out yet
        return waitFor([&] { return core->isuitsubs(); }, 10000);
    }
    sim::PumpSim *first = nullptr;
};

TEST_F(Running, SwitchesToAnotherPortWithAPump)
{
    sim::PumpSim &second = pumpOn(4);
    second.setReplyDelay(100);   // a test long enough for poll ticks to come in meanwhile
    // A client's command that comes in while the new port is tested waits for the test.
    report.onlog = [&](const QString &line) {
        if (line.startsWith(QLatin1String(">>>wisselpoort port was open, COM:4")))
            QTimer::singleShot(0, [&] { core->engine.PumpWrite(QStringLiteral("rm 13b 4")); });
    };
    ASSERT_TRUE(switched(4));
    EXPECT_EQ(second.receivedLines().value(0), QString("i"));
    EXPECT_EQ(core->LFcomobj.comPort(), 4);
    EXPECT_EQ(core->image.rs232registers[5], 4);
    EXPECT_EQ(portFileBytes().left(2), QByteArray("\x03\x00", 2));
    EXPECT_FALSE(core->engine.pollsuspend);
    EXPECT_TRUE(polls(second));
}

TEST_F(Running, FallsBackToTheOldPortWhenTheNewOneHasNoPump)
{
    silentPortOn(6);
    ASSERT_TRUE(switched(6));
    EXPECT_EQ(core->LFcomobj.comPort(), 1);
    EXPECT_EQ(core->image.rs232registers[5], 1);
    EXPECT_EQ(portFileBytes().left(2), QByteArray("\x00\x00", 2));   // names COM1 again
    EXPECT_EQ(report.status.last(), QString("driver active on COM: 1"));
    EXPECT_TRUE(polls(*first));

    // Neither port answers: no pump on the old one either.
    first->setFault(sim::Fault::NoReply, -1);
    ASSERT_TRUE(switched(6));
    EXPECT_EQ(report.boxes.last(), QString("driver on COM: 1   no pump"));
    EXPECT_EQ(core->image.informationtext, QString("----"));
}

TEST_F(Running, RecoversALostUsbSerialPort)
{
    first->loseDevice(1500);
    // The recovery runs until the port is back; it reports what it does meanwhile.
    ASSERT_TRUE(waitFor([&] { return report.usb.size() == 2; }, 10000));
    EXPECT_EQ(report.usb, QList<bool>({true, false}));
    EXPECT_TRUE(report.status.contains("error in USB connection: error = 8021"));
    EXPECT_EQ(report.registerduringusb, 99);
    EXPECT_EQ(core->image.rs232registers[5], 1);
    EXPECT_FALSE(core->engine.queuehold);
    EXPECT_EQ(report.usb.last(), false);
    EXPECT_TRUE(polls(*first));
}

TEST_F(Running, DrainsAndKeepsPollsSuspended)
{
    core->engine.PumpWrite(QStringLiteral("rm 13b 4"));
    core->SetInalleenReceivePolls();
    EXPECT_FALSE(core->isuitsubs());
    ASSERT_TRUE(waitFor([&] { return core->isuitsubs(); }));
    EXPECT_EQ(core->engine.queuecount, 0);
    EXPECT_TRUE(core->engine.pollsuspend);
    EXPECT_TRUE(first->receivedLines().contains("rm 13b 4"));
    // Only client commands go out now.
    first->clearLog();
    core->engine.PumpWrite(QStringLiteral("re 1c5 1"));
    ASSERT_TRUE(receives(*first, 1, 3000));
    EXPECT_FALSE(receives(*first, 2, 300));
    EXPECT_EQ(first->receivedLines(), QStringList({"re 1c5 1"}));

    bool on = true;
    core->engine.SetPollsAan(on);
    EXPECT_FALSE(core->engine.pollsuspend);
    EXPECT_TRUE(polls(*first));
}

TEST_F(Running, PollsOffStopsTheLineUntilSwitchedOnAgain)
{
    core->engine.SetPollsAan(false);
    ASSERT_TRUE(waitFor([&] { return core->engine.pollsoff; }));
    first->clearLog();
    EXPECT_FALSE(receives(*first, 1, 300));
    // A request while polls are off is still carried out.
    core->SetInalleenReceivePolls();
    EXPECT_TRUE(waitFor([&] { return core->isuitsubs(); }));
    core->engine.SetPollsAan(true);
    EXPECT_TRUE(polls(*first));
}

TEST_F(Running, HoldAndDrainDropsClientWritesMeanwhile)
{
    core->wachtopwaiting0();
    ASSERT_TRUE(waitFor([&] { return core->engine.driversubrunning || core->isuitsubs(); }));
    ASSERT_TRUE(waitFor([&] { return core->isuitsubs(); }));
    EXPECT_FALSE(core->engine.writehold);
    EXPECT_TRUE(core->engine.PumpWrite(QStringLiteral("rm 13b 4")));
}

TEST_F(Running, PumpResetRestartsWithTheInitialReads)
{
    core->resetsilencems = 400;
    first->clearLog();
    // A client's write while the reset runs is dropped.
    bool writtenduringreset = true;
    report.onlog = [&](const QString &line) {
        if (line.startsWith(QLatin1String(">>>call driver sub DoPumpReset")))
            QTimer::singleShot(100, [&] { writtenduringreset = core->engine.PumpWrite(QStringLiteral("wm 13c 5")); });
    };
    EXPECT_FALSE(core->DoPumpReset());
    EXPECT_TRUE(core->engine.pollsuspend);
    EXPECT_FALSE(core->isuitsubs());
    ASSERT_TRUE(waitFor([&] { return core->isuitsubs(); }, 10000));
    EXPECT_FALSE(writtenduringreset);
    EXPECT_FALSE(core->engine.writehold);
    EXPECT_FALSE(core->engine.pollsuspend);
    ASSERT_TRUE(receives(*first, 16, 5000));
    const QStringList lines = first->receivedLines();
    const int reset = int(lines.indexOf("wm 6c 0"));
    ASSERT_GE(reset, 0);
    // The pump, restarting, does not take the write's second copy. Then the driver's own
    // check, and polling again from "i" with the initial reads.
    EXPECT_EQ(lines.value(reset + 1), QString("i"));
    EXPECT_EQ(lines.mid(reset + 2, 11),
              QStringList({"i", "rm 114", "rm 114", "rm 114", "re 90 8", "rm b0 10", "rm c0 10",
                           "re 30 8", "re 20 8", "re 80 8", "re 10 10"}));
    EXPECT_FALSE(lines.contains("wm 13c 5"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Running, APumpThatNeverComesBackIsReportedOnceAndPollingGoesOn)
{
    core->resetsilencems = 400;
    core->resetanswerboundms = 800;
    first->setFault(sim::Fault::NoReply, -1);
    core->DoPumpReset();
    ASSERT_TRUE(waitFor([&] { return core->isuitsubs() && !core->engine.writehold; }, 10000));
    EXPECT_EQ(dialogs.shownTexts(), QStringList({"pump does not start "}));
    EXPECT_EQ(dialogs.shown().value(0).title, QString("Hadrel"));
    EXPECT_TRUE(core->engine.LFpolltimer.isActive());
    first->setFault(sim::Fault::None);
    first->clearLog();
    EXPECT_TRUE(polls(*first));
}

} // namespace
