// The driver finding its pump: the port search over several COM ports, the port file, the
// switch to another port, the recovery of a lost USB-serial port, and the deferred requests.
// Each pump is a simulated one on a pseudo-terminal registered as COMn; every other COM port
// of the search points at a device that does not exist, so that the machine's own serial
// ports play no part.

#include "nowhereports.h"
#include "comports.h"
#include "devicelock.h"
#include "dialogs.h"
#include "drivercore.h"
#include "enginerecorders.h"
#include "searchports.h"
#include "exclusivemark.h"
#include "loadedform.h"
#include "paths.h"
#include "pumpmodel.h"
#include "pumpsim.h"
#include "qtprint.h"

#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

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
bool waitForSearch(const std::function<bool()> &condition, int ms = 5000)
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
        ASSERT_TRUE(testsupport::pointComPortsNowhere());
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
        platform::setSerialDeviceLister({});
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
    // A pump waiting in its bootloader, unlocked over whole firmware, as a monitor that died
    // after the unlock leaves it: every byte it receives is a request.
    sim::PumpSim &unlockedBootloaderOn(int com)
    {
        sim::PumpSim::Options o;
        o.comNumber = com;
        o.lineTiming = false;
        o.liveValues = false;
        o.bootUnlocked = true;
        pumps.push_back(std::make_unique<sim::PumpSim>(o));
        EXPECT_TRUE(pumps.back()->start()) << pumps.back()->errorString().toStdString();
        return *pumps.back();
    }
    static QList<QByteArray> bootrequests(sim::PumpSim &pump)
    {
        QList<QByteArray> out;
        pump.withModel([&out](sim::PumpModel &m) {
            for (const sim::Bootloader::Received &r : m.bootloader().requests())
                out << r.bytes;
        });
        return out;
    }
    static QByteArray flashof(sim::PumpSim &pump)
    {
        QByteArray bytes;
        pump.withModel([&bytes](sim::PumpModel &m) { bytes = m.chip().flash(); });
        return bytes;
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
        return waitForSearch([&] { return pump.receivedLines().size() >= before + lines; });
    }
    bool receives(sim::PumpSim &pump, int lines, int ms)
    {
        return waitForSearch([&] { return pump.receivedLines().size() >= lines; }, ms);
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
    struct Case { std::optional<int> stored; QList<int> order; };
    const Case cases[] = {
        {std::nullopt, range(1, 16) + QList<int>{1}},       // no port file: COM1 first
        {4, range(5, 16) + range(1, 5)},                     // COM5 first, last again
        {15, QList<int>{16} + range(1, 16)},                 // COM16, round to COM16
        {20, QList<int>{21} + range(6, 16) + range(1, 5)},   // beyond 16: COM21, then COM6
        {999, QList<int>{1000} + range(9, 16) + range(1, 8)},      // far beyond: back in range
        {-100, QList<int>{-99} + range(14, 16) + range(1, 13)},    // below 1 as well
    };
    for (const Case &c : cases) {
        QFile::remove(DriverCore::portfile());
        if (c.stored)
            storePortIndex(DriverCore::portfile(), qint16(*c.stored));
        report.boxes.clear();
        ASSERT_TRUE(searchports(*core));
        EXPECT_EQ(report.tested(), c.order) << "stored " << c.stored.value_or(-1);
        EXPECT_EQ(core->image.informationtext, QString("----"));
        EXPECT_EQ(core->image.rs232registers[5], 0);
        EXPECT_FALSE(core->LFcomobj.isOpen());
    }
}

// A search that finds no pump says what each port gave, so that a user knows what to check:
// a missing device, a port another program holds, a port where nothing answers. A search that
// finds the pump afterwards leaves no report.
TEST_F(PortSearch, ASearchWithoutAPumpSaysWhatEachPortGave)
{
    sim::PumpSim &held = pumpOn(2);
    platform::SerialPort other;   // another program holding COM2
    other.setComPort(2);
    ASSERT_TRUE(other.open()) << other.errorString().toStdString();
    sim::PumpSim &silent = silentPortOn(3);
    ASSERT_TRUE(searchports(*core));
    const QString why = core->portsearchreport;
    struct Case { QString line; };
    const Case cases[] = {
        {QStringLiteral("COM1 (/nonexistent/tty1): device missing")},
        {QStringLiteral("COM2 (%1): busy or not allowed (held by another program (PID %2))")
             .arg(held.devicePath())
             .arg(::getpid())},
        {QStringLiteral("COM3 (%1): no answer").arg(silent.devicePath())},
        {QStringLiteral("COM16 (/nonexistent/tty16): device missing")},
    };
    EXPECT_TRUE(why.startsWith(QStringLiteral("no pump found; ports tried:"))) << why.toStdString();
    for (const Case &c : cases)
        EXPECT_TRUE(why.contains(c.line)) << c.line.toStdString() << "\n in \n" << why.toStdString();
    EXPECT_TRUE(report.log.contains(why));

    other.close();
    silent.setFault(sim::Fault::None);
    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(core->image.rs232registers[5], 2);
    EXPECT_TRUE(core->portsearchreport.isEmpty());
}

// A session given one COM number (BREVOK_COM_ONLY, as the demo's programs run): the search, its
// report and a port switch reach that port alone, whatever the port file and the ports folder
// name; a pump on another COM number (the user's real one, named by the port file) gets nothing.
TEST_F(PortSearch, GivenOneComNumberNoOtherPortIsReached)
{
    sim::PumpSim &real = pumpOn(1, QStringLiteral("P42"));
    sim::PumpSim &own = silentPortOn(3);
    storePortIndex(DriverCore::portfile(), 0);   // COM1, where the search would begin
    qputenv("BREVOK_COM_ONLY", "3");
    const auto unset = qScopeGuard([] { qunsetenv("BREVOK_COM_ONLY"); });

    ASSERT_TRUE(searchports(*core));
    EXPECT_TRUE(core->portsearchreport.contains(
        QStringLiteral("COM1: left out: this session reaches COM3 only (BREVOK_COM_ONLY)")))
        << core->portsearchreport.toStdString();
    EXPECT_TRUE(core->portsearchreport.contains(QStringLiteral("COM3 (%1): no answer").arg(own.devicePath())))
        << core->portsearchreport.toStdString();

    own.setFault(sim::Fault::None);
    ASSERT_TRUE(searchports(*core));
    ASSERT_EQ(core->image.rs232registers[5], 3);
    EXPECT_TRUE(polls(own));
    core->SETCommPort(1);
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }, 10000));
    EXPECT_EQ(core->LFcomobj.comPort(), 3);   // back on its own port
    EXPECT_TRUE(polls(own));
    EXPECT_EQ(real.receivedLines(), QStringList());
}

// A driver killed with its queue full leaves the pump working through the requests it had
// written: the next driver's port test gets their replies first. The answer to its own "i"
// comes after them, and the pump is linked where it is, not on the next port with a pump.
TEST_F(PortSearch, RepliesToAKilledDriversRequestsDoNotHideThePump)
{
    sim::PumpSim::Options o;
    o.profile = QStringLiteral("R62");
    o.comNumber = 1;
    o.liveValues = false;   // lines paced at 19200 baud, as a pump's
    pumps.push_back(std::make_unique<sim::PumpSim>(o));
    sim::PumpSim &busy = *pumps.back();
    ASSERT_TRUE(busy.start()) << busy.errorString().toStdString();
    sim::PumpSim &other = pumpOn(2, QStringLiteral("P42"));

    // The killed driver's requests: about 2.5 s of replies at the line's pace, longer than the
    // port test's own wait. Its end stays open while the next driver tests the port, as the
    // line itself does.
    const int killed = ::open(busy.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(killed, 0);
    const auto closeline = qScopeGuard([killed] { ::close(killed); });
    QByteArray requests;
    for (int n = 0; n < 60; ++n)
        requests += "rm 80 10\r";
    ASSERT_EQ(::write(killed, requests.constData(), size_t(requests.size())), requests.size());
    ASSERT_TRUE(waitForSearch([&] { return !busy.receivedLines().isEmpty(); }));

    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(core->image.rs232registers[5], 1) << report.log.join(u'\n').toStdString();
    EXPECT_TRUE(core->image.informationtext.contains("pump"));
    EXPECT_EQ(other.receivedLines(), QStringList());
}

// A lock file of the old scheme left by another user's killed program, which this user may not
// remove from the shared lock folder: its process is gone, so the pump is found all the same,
// and the diagnostics log says so once however often the port is opened.
TEST_F(PortSearch, AStaleLockFileThatCannotBeRemovedDoesNotKeepThePump)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may remove any lock file; the test of two users covers root";
    sim::PumpSim &pump = pumpOn(1);
    QTemporaryDir lockFolder;
    ASSERT_TRUE(lockFolder.isValid());
    platform::setOldLockFolders({lockFolder.path()});
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(lockFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::setOldLockFolders({});
    });
    QProcess ended;   // a PID no process has any more
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted(5000));
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    const QString lockFile = platform::oldLockFiles(pump.devicePath()).value(0);
    QFile f(lockFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(gone) + "\nhadrel\nhost\n");
    f.close();
    ASSERT_TRUE(QFile::setPermissions(lockFolder.path(), QFile::ReadOwner | QFile::ExeOwner));

    for (int search = 0; search < 2; ++search) {
        ASSERT_TRUE(searchports(*core));
        EXPECT_EQ(core->image.rs232registers[5], 1);
        EXPECT_TRUE(core->image.informationtext.contains("pump"));
    }
    EXPECT_EQ(report.log.filter(QStringLiteral("stale lock file ")).size(), 1) << report.log.join('\n').toStdString();
    EXPECT_TRUE(report.logged(QStringLiteral("stale lock file %1 (PID %2, gone) cannot be removed: the port is used all the same")
                                  .arg(lockFile)
                                  .arg(gone)));
}

// As root, a pump's line that another program holds by its exclusive mark alone (a terminal
// program) is refused as a held one: the search passes it by, sends it nothing, and the other
// program's mark stands after the driver has let go of the line.
TEST_F(PortSearch, AsRootALineMarkedByAnotherProgramIsPassedByAndKeepsItsMark)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root passes over another program's exclusive mark";
    sim::PumpSim &held = pumpOn(2);
    const testsupport::ExclusiveMarkHolder other(held.devicePath());
    ASSERT_TRUE(other.holding());
    ASSERT_TRUE(searchports(*core));
    EXPECT_TRUE(core->portsearchreport.contains(
        QStringLiteral("COM2 (%1): busy or not allowed (held by another program)\r\n").arg(held.devicePath())))
        << core->portsearchreport.toStdString();
    EXPECT_EQ(core->image.informationtext, QStringLiteral("----"));
    EXPECT_TRUE(held.receivedLines().isEmpty()) << held.receivedLines().join(u',').toStdString();
    core.reset();
    const int look = ::open(QFile::encodeName(held.devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(look, 0);
    EXPECT_TRUE(testsupport::ExclusiveMarkHolder::marked(look));
    ::close(look);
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
        ASSERT_TRUE(searchports(*core));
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
        EXPECT_TRUE(waitForSearch([&] { return core->image.informationtext.size() == 84; }));
        pumps.clear();
    }
}

// A pump that took its time over the port test's "i" has shown how late it answers: the first
// replies after the search get the reply time-out beyond that, as after any reply, so a pump 450
// ms late that the line holds up a moment more breaks nothing (a fresh line allowed the bare
// reply time-out, and a driver started again broke off such a pump at its first reply).
TEST_F(PortSearch, ThePortTestsAnswerShowsHowLateThePumpAnswers)
{
    sim::PumpSim &pump = pumpOn(3);
    pump.setReplyDelay(450);
    pump.setInTurn(true);
    QStringList links;
    QObject::connect(&core->engine, &DriverEngine::linkbegun, [&](const QString &why) { links << why; });
    ASSERT_TRUE(searchports(*core, 3));
    ASSERT_EQ(core->LFcomobj.comPort(), 3);
    // Polling starts a second later; its first replies come a moment later still.
    pump.setReplyDelay(600);
    ASSERT_TRUE(polls(pump, 6));
    EXPECT_TRUE(links.isEmpty()) << links.join(", ").toStdString();
}

TEST_F(PortSearch, ADamagedPortFileStillFindsThePumpAndIsMended)
{
    storePortIndex(DriverCore::portfile(), 30000);
    pumpOn(12);
    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(core->LFcomobj.comPort(), 12);
    EXPECT_EQ(portFileBytes().left(2), QByteArray("\x0b\x00", 2));
}

TEST_F(PortSearch, ARequestDuringTheSearchWaitsForIt)
{
    sim::PumpSim &slow = pumpOn(1);
    slow.setFault(sim::Fault::SlowReply, 1);   // the search's test of COM1 lets events run a while
    sim::PumpSim &second = pumpOn(2);
    bool searching = true;
    bool startedwhilesearching = false;
    QObject::connect(core.get(), &DriverCore::driversubStarted, [&] { startedwhilesearching |= searching; });
    QTimer::singleShot(100, [&] { core->SETCommPort(2); });
    ASSERT_TRUE(searchports(*core));
    searching = false;
    EXPECT_EQ(core->LFcomobj.comPort(), 1);   // the search ended where it found the pump
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }, 10000));
    EXPECT_FALSE(startedwhilesearching);
    EXPECT_EQ(core->LFcomobj.comPort(), 2);
    EXPECT_EQ(core->image.rs232registers[5], 2);
    EXPECT_TRUE(polls(second));
}

TEST_F(PortSearch, ReadsTheLegacyPortFileOnlyWithoutTheCurrentOne)
{
    storePortIndex(DriverCore::legacyportfile(), 6);   // COM7
    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(report.tested().value(0), 7);
    EXPECT_FALSE(QFile::exists(DriverCore::legacyportfile()));

    storePortIndex(DriverCore::portfile(), 2);          // COM3
    storePortIndex(DriverCore::legacyportfile(), 6);
    report.boxes.clear();
    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(report.tested().value(0), 3);
    EXPECT_TRUE(QFile::exists(DriverCore::legacyportfile()));
}

TEST_F(PortSearch, WithoutAPumpSettlesOnTheLastPortThatOpened)
{
    silentPortOn(3);
    silentPortOn(7);
    storePortIndex(DriverCore::portfile(), 5);   // from COM6: COM7 opens, then COM3 on the way round
    ASSERT_TRUE(searchports(*core));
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
    ASSERT_TRUE(searchports(*core));
    EXPECT_EQ(core->LFcomobj.comPort(), 2);
    EXPECT_TRUE(core->image.informationtext.contains("Bootloader"));
    EXPECT_EQ(core->image.rs232registers[5], 2);
}

// The port test passes for a bootloader, so that the monitor can offer the upgrade, but the
// bootloader takes every byte as a request ("rm 114" would write a flash page with its 'm',
// "re 90 8" erase the chip with its 'e'): it receives nothing but the port test's "i", whatever
// the clients ask, until a port test passes with a pump's prompt.
TEST_F(PortSearch, AnUnlockedBootloaderReceivesNothingButThePortTest)
{
    sim::PumpSim &loader = unlockedBootloaderOn(2);
    sim::PumpSim &other = pumpOn(4);
    const QByteArray flash = flashof(loader);
    ASSERT_TRUE(searchports(*core));
    ASSERT_EQ(core->LFcomobj.comPort(), 2);
    EXPECT_TRUE(core->LFcomobj.isOpen());
    EXPECT_TRUE(core->engine.bootloaderline);
    EXPECT_TRUE(core->image.informationtext.contains("Bootloader"));
    EXPECT_EQ(core->image.rs232registers[5], 2);
    EXPECT_EQ(portFileBytes().left(2), QByteArray("\x01\x00", 2));
    EXPECT_EQ(report.boxes.last(), QString("driver on COM: 2    bootloader"));

    // The monitor's start-up: polls on, its commands; then a pump reset asked for.
    EXPECT_TRUE(core->engine.SetPollsAan(true));
    EXPECT_FALSE(core->engine.PumpWrite(QStringLiteral("rm 114")));
    core->DoPumpReset();
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }));
    const QList<QByteArray> porttest = {"i"};
    EXPECT_FALSE(waitForSearch([&] { return bootrequests(loader) != porttest; }, 5000)) << bootrequests(loader).size();
    EXPECT_TRUE(flashof(loader) == flash);
    EXPECT_TRUE(loader.bootloaderMode());
    EXPECT_FALSE(core->engine.LFpolltimer.isActive());

    // A port switch to it tests it again, and no more.
    core->SETCommPort(2);
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }, 10000));
    EXPECT_TRUE(core->engine.bootloaderline);
    EXPECT_EQ(core->LFcomobj.comPort(), 2);
    EXPECT_TRUE(core->engine.SetPollsAan(true));
    const QList<QByteArray> twotests = {"i", "i"};
    EXPECT_FALSE(waitForSearch([&] { return bootrequests(loader) != twotests; }, 5000)) << bootrequests(loader).size();
    EXPECT_TRUE(flashof(loader) == flash);

    // A switch to a pump that answers with its prompt ends it: polls run there.
    core->SETCommPort(4);
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }, 10000));
    EXPECT_EQ(core->LFcomobj.comPort(), 4);
    EXPECT_FALSE(core->engine.bootloaderline);
    EXPECT_TRUE(core->engine.SetPollsAan(true));
    EXPECT_TRUE(polls(other));
    EXPECT_EQ(bootrequests(loader), twotests);
}

class Running : public PortSearch {
protected:
    void SetUp() override
    {
        PortSearch::SetUp();
        if (HasFatalFailure())
            return;
        attachwindows();
        first = &pumpOn(1);
        ASSERT_TRUE(searchports(*core));
        ASSERT_EQ(core->LFcomobj.comPort(), 1);
        ASSERT_TRUE(polls(*first));
    }
    virtual void attachwindows() {}
    bool switched(qint16 port)
    {
        core->SETCommPort(port);
        EXPECT_FALSE(core->isuitsubs());   // recorded, not carried out yet
        return waitForSearch([&] { return core->isuitsubs(); }, 10000);
    }
    sim::PumpSim *first = nullptr;
};

// The driver with its real status and diagnostics windows, and a record of what it showed.
class RunningWithWindows : public Running {
protected:
    void attachwindows() override
    {
        form = std::make_unique<loadedform>(&core->engine);
        form->endprocess = [] {};
        shown.target = form->report();
        core->setreport(&shown);
    }
    void TearDown() override
    {
        core.reset();
        form.reset();
        Running::TearDown();
    }
    QColor boxcolour() const { return form->loadedboxtext->palette().color(QPalette::Base); }
    QString boxtext() const { return form->loadedboxtext->toPlainText(); }

    std::unique_ptr<loadedform> form;
    WindowsAndRecord shown;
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

// A request still unanswered by a late pump when the port switches is told, as a lost line's
// is: its reply cannot come on the new port, and its sender would wait for it for good. Several
// reads on the line at once, as a pump behind a converter is sent them (each reply its lateness
// after its own request) or a firmware that answers in turn (each its lateness after the reply
// before, longer than the switch waits for the last one); the switch asked as the first goes out.
TEST_F(Running, ASwitchTellsWhatTheOldPortsPumpHadNotAnsweredYet)
{
    struct Case {
        bool inturn;
        QStringList reads;
    };
    const Case cases[] = {
        {false, {"rm 13b 4", "rm 13c 4", "rm 13d 4", "rm 13e 4"}},
        {true, {"rm 13f 4", "rm 140 4", "rm 141 4", "rm 142 4"}},
    };
    sim::PumpSim &second = pumpOn(4);
    QStringList told;
    QObject::connect(&core->engine, &DriverEngine::commandsdropped, [&](const QStringList &t) { told << t; });
    QList<PumpEvent> events;
    recordEvents(core->engine, &events);
    const auto answered = [&](const QString &command) {
        return std::any_of(events.begin(), events.end(), [&](const PumpEvent &e) { return e.command == command; });
    };
    int port = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inturn ? "in turn" : "late");
        sim::PumpSim &from = port == 1 ? *first : second;
        const int to = port == 1 ? 4 : 1;
        from.setReplyDelay(400);
        from.setInTurn(c.inturn);
        bool asked = false;
        const QMetaObject::Connection asks = QObject::connect(&core->engine, &DriverEngine::queuedsent, [&](const QString &sent) {
            if (sent == c.reads.first() && !asked) {
                asked = true;
                core->SETCommPort(to);
            }
        });
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(asks); });
        for (const QString &r : c.reads)
            ASSERT_TRUE(core->engine.PumpWrite(r));
        ASSERT_TRUE(waitForSearch([&] { return asked && core->isuitsubs() && core->LFcomobj.comPort() == to; }, 10000));
        ASSERT_TRUE(polls(to == 4 ? second : *first));
        from.setReplyDelay(2);
        from.setInTurn(false);
        for (const QString &r : c.reads) {
            EXPECT_TRUE(told.contains(r) || answered(r)) << r.toStdString() << ": neither answered nor told";
        }
        port = to;
    }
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

TEST_F(RunningWithWindows, RecoversALostUsbSerialPort)
{
    const QString before = boxtext();
    int redusb = 0;   // samples of the box while the recovery runs: red, " USB ERROR "
    int register99 = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (core->recovering()) {
            redusb += boxcolour() == loadedform::Red && boxtext() == QLatin1String(" USB ERROR ");
            register99 += core->image.rs232registers[5] == 99;
        }
    });
    watch.start(20);
    first->loseDevice(1500);
    // The recovery runs until the port is back; it reports what it does meanwhile.
    ASSERT_TRUE(waitForSearch([&] { return shown.usb.size() == 2; }, 10000));
    EXPECT_EQ(shown.usb, QList<bool>({true, false}));
    EXPECT_GT(redusb, 0);
    EXPECT_GT(register99, 0);
    // First the fault the receive step met, then the recovery's own message.
    ASSERT_GE(shown.status.size(), 2);
    EXPECT_TRUE(shown.statusShown(QStringLiteral("error in CommReceiveHndl:8021  "), true));
    EXPECT_TRUE(shown.statusShown(QStringLiteral("error in USB connection: error = 8021"), true));
    EXPECT_EQ(core->image.rs232registers[5], 1);
    EXPECT_FALSE(core->engine.queuehold);
    EXPECT_EQ(boxtext(), before);
    EXPECT_EQ(boxcolour(), form->statusboxcolour);
    EXPECT_TRUE(polls(*first));
}

// A write queued as the line goes (the driver's sending held for a moment): the driver finds
// the line lost as it sends, and reports what the line did not carry; what clients offer during
// the recovery is refused and reported too.
TEST_F(Running, ALostLineReportsTheCommandsItDidNotCarry)
{
    QList<QStringList> reported;
    QObject::connect(&core->engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    bool hold = true;
    core->engine.blokdriverevents(hold);
    ASSERT_TRUE(core->engine.PumpWrite(QStringLiteral("we 1c5 1e")));
    first->loseDevice(3000);
    hold = false;
    core->engine.blokdriverevents(hold);
    // The recovery waits with events running: the offer comes in from inside it.
    bool offered = false, taken = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!offered && core->recovering()) {
            offered = true;
            taken = core->engine.PumpWrite(QStringLiteral("wm 13c 1e"));
        }
    });
    watch.start(20);
    ASSERT_TRUE(waitForSearch([&] { return offered && !core->recovering(); }, 15000));
    EXPECT_FALSE(taken);
    EXPECT_EQ(reported, (QList<QStringList>{{"we 1c5 1e", "we 1c5 1e"}, {"wm 13c 1e", "wm 13c 1e"}}));
    EXPECT_TRUE(polls(*first));
}

TEST_F(RunningWithWindows, ARequestDuringTheRecoveryWaitsUntilThePortIsBack)
{
    sim::PumpSim &second = pumpOn(4);
    bool startedwhilerecovering = false;
    QObject::connect(core.get(), &DriverCore::driversubStarted, [&] { startedwhilerecovering |= core->recovering(); });
    // The recovery waits with events running: the request comes in from inside it.
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!asked && core->recovering())
            asked = core->SETCommPort(4);
    });
    watch.start(20);
    first->loseDevice(2500);
    ASSERT_TRUE(waitForSearch([&] { return asked && core->isuitsubs(); }, 15000));
    EXPECT_FALSE(startedwhilerecovering);
    EXPECT_FALSE(dialogs.shownTexts().contains(QStringLiteral("zit in receivevents 2")));
    // The switch came after the recovery: the port and its register agree.
    EXPECT_EQ(core->LFcomobj.comPort(), 4);
    EXPECT_EQ(core->image.rs232registers[5], 4);
    EXPECT_TRUE(polls(second));
}

TEST_F(RunningWithWindows, AClientCommandDuringTheRedFlashIsKept)
{
    // A reply that never ends: the reply time-out flashes the box red.
    first->setFault(sim::Fault::CutShort, 1);
    bool written = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!written && boxcolour() == loadedform::Red)
            written = core->engine.PumpWrite(QStringLiteral("rm 1a5 1"));
    });
    watch.start(5);
    ASSERT_TRUE(waitForSearch([&] { return written; }));
    EXPECT_TRUE(waitForSearch([&] { return first->receivedLines().contains(QStringLiteral("rm 1a5 1")); }));
}

TEST_F(RunningWithWindows, ASwitchToAPortThatDoesNotExistSaysSo)
{
    ASSERT_TRUE(switched(9));   // COM9 leads to a device that is not there
    const QString log = form->diagnostics()->logtext();
    EXPECT_TRUE(log.contains(QStringLiteral(">>>wisselpoort ERROR COM:9\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("error in Get CommPort : 9\r\n")));
    EXPECT_TRUE(shown.statusShown(QStringLiteral("no CommPort 9  found"), true));
    // Then back to the old port.
    EXPECT_EQ(core->LFcomobj.comPort(), 1);
    EXPECT_EQ(core->image.rs232registers[5], 1);
    EXPECT_TRUE(polls(*first));
}

// COM1 is the first serial device the system reports (no entry of its own). When its converter
// is unplugged, COM1 names whatever device comes first then: the recovery must wait for the
// converter it lost, which comes back under another name.
TEST_F(PortSearch, ALostConverterIsFoundAgainByItsUsbIdentityNotByItsPlace)
{
    QFile::remove(platform::portsFolder() + QStringLiteral("/COM1"));
    sim::PumpSim &lost = pumpOn(0);
    sim::PumpSim &other = pumpOn(0);   // another line, with a pump of its own
    const auto converter = [](const QString &path, const char *serial) {
        platform::SerialDeviceInfo d;
        d.path = path;
        d.vendor = 0x0403;
        d.product = 0x6001;
        d.serialNumber = QString::fromLatin1(serial);
        return d;
    };
    QList<platform::SerialDeviceInfo> devices = {converter(lost.devicePath(), "A1")};
    platform::setSerialDeviceLister([&devices] { return devices; });
    ASSERT_TRUE(searchports(*core));
    ASSERT_EQ(core->LFcomobj.devicePath(), lost.devicePath());
    ASSERT_TRUE(polls(lost));

    // Unplugged: only the other converter is left, and COM1 would now name it.
    sim::PumpSim &back = pumpOn(0);   // the same converter, plugged in again under a new name
    devices = {converter(other.devicePath(), "B2")};
    QTimer::singleShot(2500, [&] { devices = {converter(other.devicePath(), "B2"), converter(back.devicePath(), "A1")}; });
    lost.stop();
    ASSERT_TRUE(waitForSearch([&] { return report.usb.size() == 2; }, 15000));
    EXPECT_EQ(core->LFcomobj.devicePath(), back.devicePath());
    EXPECT_EQ(core->LFcomobj.comPort(), 1);
    EXPECT_EQ(core->image.rs232registers[5], 1);
    EXPECT_TRUE(polls(back));
    EXPECT_TRUE(other.receivedLines().isEmpty());
    platform::setSerialDeviceLister({});
}

// A bootloader text framed while polling (the pump fell into its bootloader) stops the line.
TEST_F(Running, ABootloaderTextWhilePollingStopsAllSending)
{
    first->setBootloaderMode(true);
    ASSERT_TRUE(core->engine.PumpWrite(QStringLiteral("i")));
    ASSERT_TRUE(waitForSearch([&] { return core->engine.bootloaderline; }));
    EXPECT_EQ(core->engine.queuecount, 0);
    EXPECT_TRUE(core->image.informationtext.contains("Bootloader"));
    const qsizetype seen = bootrequests(*first).size();
    EXPECT_FALSE(core->engine.PumpWrite(QStringLiteral("rm 114")));
    EXPECT_TRUE(core->engine.SetPollsAan(true));
    EXPECT_FALSE(waitForSearch([&] { return bootrequests(*first).size() > seen; }, 2000));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The immediate port change tests nothing: the port may hold an unlocked bootloader, for which
// the polls are page writes and a chip erase. The driver sends it nothing, whatever the
// clients ask, until a port test finds a pump answering with its prompt.
TEST_F(Running, AnUntestedPortChangeSendsNothing)
{
    sim::PumpSim &loader = unlockedBootloaderOn(2);
    const QByteArray flash = flashof(loader);
    ASSERT_EQ(core->image.rs232registers[5], 1);
    ASSERT_TRUE(waitForSearch([&] { return !core->image.identitytext.isEmpty(); }, 10000));
    ASSERT_TRUE(core->image.informationtext.contains(QStringLiteral("pump")));
    EXPECT_TRUE(core->CommPort(2));
    EXPECT_EQ(core->LFcomobj.comPort(), 2);
    // Nothing of the pump on COM1 is told as this port's.
    EXPECT_EQ(core->image.rs232registers[5], 2);
    EXPECT_EQ(core->image.informationtext, QStringLiteral("----"));
    EXPECT_TRUE(core->image.identitytext.isEmpty());
    EXPECT_TRUE(core->engine.bootloaderline);
    EXPECT_FALSE(core->engine.PumpWrite(QStringLiteral("rm 114")));
    EXPECT_TRUE(core->engine.SetPollsAan(true));
    core->DoPumpReset();
    EXPECT_FALSE(waitForSearch([&] { return !bootrequests(loader).isEmpty(); }, 3000)) << bootrequests(loader).size();
    EXPECT_TRUE(flashof(loader) == flash);
    EXPECT_TRUE(loader.bootloaderMode());

    // Back to the pump through the port test: polls run there again, the bootloader got nothing.
    first->clearLog();
    EXPECT_TRUE(switched(1));
    EXPECT_FALSE(core->engine.bootloaderline);
    EXPECT_TRUE(polls(*first));
    EXPECT_TRUE(bootrequests(loader).isEmpty());
    EXPECT_TRUE(flashof(loader) == flash);
}

TEST_F(Running, DrainsAndKeepsPollsSuspended)
{
    core->engine.PumpWrite(QStringLiteral("rm 13b 4"));
    core->SetInalleenReceivePolls();
    EXPECT_FALSE(core->isuitsubs());
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }));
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
    ASSERT_TRUE(waitForSearch([&] { return core->engine.pollsoff; }));
    EXPECT_TRUE(report.logged(QStringLiteral("driver call event3")));
    first->clearLog();
    EXPECT_FALSE(receives(*first, 1, 300));
    // A request while polls are off is still carried out.
    core->SetInalleenReceivePolls();
    EXPECT_TRUE(waitForSearch([&] { return core->isuitsubs(); }));
    core->engine.SetPollsAan(true);
    EXPECT_TRUE(polls(*first));
}

TEST_F(Running, HoldAndDrainDropsClientWritesMeanwhile)
{
    // Commands waiting make the drain take several ticks; a client writes while it runs.
    const QStringList waiting = {"rm 1b0 1", "rm 1b1 1", "rm 1b2 1", "rm 1b3 1", "rm 1b4 1"};
    for (const QString &c : waiting)
        ASSERT_TRUE(core->engine.PumpWrite(c));
    std::optional<bool> duringdrain;
    report.onlog = [&](const QString &line) {
        if (line.startsWith(QLatin1String(">>>call driver sub wachtopwaiting0")))
            QTimer::singleShot(0, [&] { duringdrain = core->engine.PumpWrite(QStringLiteral("rm 1b9 1")); });
    };
    core->wachtopwaiting0();
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }));
    ASSERT_TRUE(duringdrain.has_value()) << "no write came during the drain";
    EXPECT_FALSE(*duringdrain);
    for (const QString &c : waiting)
        EXPECT_TRUE(first->receivedLines().contains(c)) << c.toStdString();
    EXPECT_FALSE(first->receivedLines().contains(QStringLiteral("rm 1b9 1")));
    // Once the drain is over, writes are taken again.
    EXPECT_FALSE(core->engine.writehold);
    EXPECT_TRUE(core->engine.PumpWrite(QStringLiteral("rm 13b 4")));
}

TEST_F(Running, PumpResetRestartsWithTheInitialReads)
{
    core->resetsilencems = 400;
    first->clearLog();
    // The reset's own silence and read are the line answering: nothing is told dropped, and no
    // link step reads the pump anew.
    QList<QStringList> dropped;
    QStringList links;
    QObject::connect(&core->engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { dropped << c; });
    QObject::connect(&core->engine, &DriverEngine::linkbegun, [&](const QString &why) { links << why; });
    // A client's write while the reset runs is dropped.
    bool writtenduringreset = true;
    report.onlog = [&](const QString &line) {
        if (line.startsWith(QLatin1String(">>>call driver sub DoPumpReset")))
            QTimer::singleShot(100, [&] { writtenduringreset = core->engine.PumpWrite(QStringLiteral("wm 13c 5")); });
    };
    EXPECT_FALSE(core->DoPumpReset());
    EXPECT_TRUE(core->engine.pollsuspend);
    EXPECT_FALSE(core->isuitsubs());
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs(); }, 10000));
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
    ASSERT_TRUE(receives(*first, 40, 5000));
    EXPECT_TRUE(dropped.isEmpty()) << dropped.value(0).join(u',').toStdString();
    EXPECT_TRUE(links.isEmpty()) << links.join(u',').toStdString();
}

TEST_F(RunningWithWindows, APumpSilentAfterAResetHoldsNothingBackAndIsReported)
{
    // A box that waited for the user would stay open here until this test closed it.
    dialogs.setHoldOpen(true);
    int modalboxes = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dialogs.openBoxes() > 0) {
            ++modalboxes;
            dialogs.closeBox();
        }
    });
    watch.start(50);
    core->resetsilencems = 400;
    core->resetanswerboundms = 800;
    // Silent from the reset on.
    QObject::connect(first, &sim::PumpSim::lineReceived, first, [this](const QString &line) {
        if (line == QLatin1String("wm 6c 0"))
            first->setFault(sim::Fault::NoReply, -1);
    }, Qt::DirectConnection);
    core->DoPumpReset();
    ASSERT_TRUE(waitForSearch([&] { return core->isuitsubs() && !core->engine.writehold; }, 10000));
    EXPECT_EQ(modalboxes, 0);
    EXPECT_TRUE(core->engine.LFpolltimer.isActive());
    EXPECT_FALSE(core->engine.pollsuspend);
    // Reported after the holds went: the error display, and a box that waits for nobody.
    EXPECT_EQ(form->statusflag, loadedform::FlagError);
    EXPECT_EQ(form->errorlabel->text(), QStringLiteral("pump does not start "));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, platform::QueuedDialogs::Shown::Notice);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("pump does not start "));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Hadrel"));
    first->setFault(sim::Fault::None);
    first->clearLog();
    EXPECT_TRUE(polls(*first));
}

} // namespace
