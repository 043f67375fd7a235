#include "commandline.h"
#include "comports.h"
#include "memorymap.h"
#include "pumpformat.h"
#include "pumpmodel.h"
#include "pumpsim.h"
#include "ptyline.h"
#include "serialport.h"
#include "stk500.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using sim::Fault;
using sim::PumpSim;

constexpr int Com = 5;

// Everything that arrives until `done` holds for it or the deadline passes.
template <typename Done>
QByteArray readUntil(platform::SerialPort &port, int timeoutMs, Done done)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (!done(got) && !deadline.hasExpired()) {
        port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        got += port.readAll();
    }
    return got;
}

QByteArray readReply(platform::SerialPort &port, int timeoutMs = 3000)
{
    return readUntil(port, timeoutMs, [](const QByteArray &b) { return b.endsWith("Ready\r\n"); });
}

QByteArray readPortBytes(platform::SerialPort &port, int count, int timeoutMs = 3000)
{
    return readUntil(port, timeoutMs, [count](const QByteArray &b) { return b.size() >= count; });
}

// A simulated pump registered as COM5 in a private root folder, and a client on COM5.
class SimLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        options.comNumber = Com;
        options.lineTiming = false;
        options.liveValues = false;
        options.resetSilenceMs = 800;
        options.slowReplyDelayMs = 400;
        sim = std::make_unique<PumpSim>(options);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        ASSERT_TRUE(openClient());
    }
    void TearDown() override
    {
        port.close();
        sim.reset();
        qunsetenv("BREVOK_ROOT");
    }
    bool openClient()
    {
        port.setComPort(Com);
        if (!port.open()) {
            ADD_FAILURE() << port.errorString().toStdString();
            return false;
        }
        return true;
    }
    QByteArray ask(const QByteArray &command)
    {
        port.discardInput();
        port.write(command + '\r');
        return readReply(port);
    }

    QTemporaryDir root;
    PumpSim::Options options;
    std::unique_ptr<PumpSim> sim;
    platform::SerialPort port;
};

TEST_F(SimLine, CarriesTheExactRepliesEndToEnd)
{
    EXPECT_EQ(platform::comPortDevice(Com), sim->devicePath());
    sim::PumpProfile r00;
    ASSERT_TRUE(sim::findProfile("R62", &r00));
    const QByteArray info = sim::PumpModel(r00).informationText();

    struct Case { QByteArray command; QByteArray reply; };
    const Case cases[] = {
        {"i", "i\r\n" + info + "\r\n\r\nReady\r\n"},
        {"rm 30e 1", "rm 30e 1\r\n5a\r\nReady\r\n"},
        {"re 80 8", "re 80 8\r\n43 19 06 00 42 21 01 02\r\nReady\r\n"},
        {"wm 200 3", "wm 200 3\r\nReady\r\n"},
        {"rm 200", "rm 200\r\n03\r\nReady\r\n"},
        {"pof", "pof\r\noff\r\nReady\r\n"},
        {"xyz", "xyz Wrong command\r\n??\r\nReady\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.command), c.reply) << c.command.constData();
    EXPECT_EQ(ask("i").size(), 96);
    EXPECT_EQ(ask("rm 30e 1").size(), 21);
    EXPECT_FALSE(sim->pumpOn());
    EXPECT_EQ(sim->ram(0x200, 1), QByteArray("\x03"));

    // Paced at the line rate, the bytes are the same.
    sim->setLineTiming(true);
    const QByteArray analog = sim->ram(0x80, 16);
    EXPECT_EQ(ask("rm 80 10"), "rm 80 10\r\n" + pumpformat::formatHexDump(analog) + "\r\nReady\r\n");
}

TEST_F(SimLine, BootloaderAnswersOnTheLine)
{
    sim->setBootloaderMode(true);
    port.write("i\r");
    EXPECT_EQ(readPortBytes(port, 24), QByteArray("Brevok Bootloader Mode \r"));
    port.write("L");
    EXPECT_EQ(readPortBytes(port, 1), QByteArray("\r"));
    EXPECT_FALSE(sim->bootloaderMode());
    EXPECT_EQ(ask("rm 30e 1"), QByteArray("rm 30e 1\r\n5a\r\nReady\r\n"));
}

TEST_F(SimLine, ResetSilencesThePumpForAWhile)
{
    ask("wm 200 9");
    EXPECT_EQ(ask("wm 6c 0"), QByteArray("wm 6c 0\r\nReady\r\n"));
    // Rebooting: a command now is not heard.
    port.write("i\r");
    EXPECT_FALSE(port.waitForReadyRead(300));
    // Then it answers again, with its RAM as after switching on.
    QByteArray reply;
    QDeadlineTimer deadline(5000);
    while (reply.isEmpty() && !deadline.hasExpired()) {
        port.write("rm 200\r");
        reply = readUntil(port, 200, [](const QByteArray &b) { return b.endsWith("Ready\r\n"); });
    }
    EXPECT_EQ(reply, QByteArray("rm 200\r\n00\r\nReady\r\n"));
    EXPECT_EQ(sim->receivedLines().count("i"), 0);
}

TEST_F(SimLine, InjectsFaultsOnRequest)
{
    const QByteArray normal = "rm 30e 1\r\n5a\r\nReady\r\n";
    struct Case { Fault fault; QByteArray bytes; };
    const Case cases[] = {
        {Fault::CutShort, "rm 30e 1\r\n5"},
        {Fault::CorruptHex, "rm 30e 1\r\n5g\r\nReady\r\n"},
        {Fault::WrongEcho, "RM 30E 1\r\n5a\r\nReady\r\n"},
        {Fault::NoiseBeforeEcho, QByteArray("\x00\x11\xfe", 3) + normal},
        {Fault::SlowReply, normal},
    };
    for (const Case &c : cases) {
        const std::string name = sim::faultName(c.fault).toStdString();
        sim->setFault(c.fault, 1);
        port.discardInput();
        port.write("rm 30e 1\r");
        if (c.fault == Fault::SlowReply) {
            EXPECT_FALSE(port.waitForReadyRead(150)) << name;
        }
        EXPECT_EQ(readPortBytes(port, int(c.bytes.size())), c.bytes) << name;
        EXPECT_FALSE(port.waitForReadyRead(50)) << name << ": more than the faulty reply came";
        EXPECT_EQ(ask("rm 30e 1"), normal) << name << ": the fault outlived its count";
    }

    // No reply at all, though the command was taken.
    sim->clearLog();
    sim->setFault(Fault::NoReply, 1);
    port.write("wm 200 4\r");
    EXPECT_FALSE(port.waitForReadyRead(300));
    EXPECT_EQ(sim->receivedLines(), QStringList{"wm 200 4"});
    EXPECT_EQ(sim->ram(0x200, 1), QByteArray("\x04"));

    // Without a count the fault stays until cleared.
    sim->setFault(Fault::CorruptHex);
    EXPECT_EQ(ask("rm 30e 1"), QByteArray("rm 30e 1\r\n5g\r\nReady\r\n"));
    EXPECT_EQ(ask("rm 30e 1"), QByteArray("rm 30e 1\r\n5g\r\nReady\r\n"));
    sim->setFault(Fault::None);
    EXPECT_EQ(ask("rm 30e 1"), normal);
}

TEST_F(SimLine, LostDeviceComesBackUnderTheSameComPort)
{
    QSignalSpy back(sim.get(), &PumpSim::deviceBack);
    const QString before = sim->devicePath();
    sim->loseDevice(300);

    const QByteArray none = readUntil(port, 3000, [this](const QByteArray &) {
        return port.error() == platform::SerialError::DeviceLost;
    });
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(port.error(), platform::SerialError::DeviceLost);
    EXPECT_FALSE(port.isOpen());

    ASSERT_TRUE(back.count() > 0 || back.wait(3000));
    const QString after = back.first().first().toString();
    EXPECT_EQ(sim->devicePath(), after);
    EXPECT_EQ(platform::comPortDevice(Com), after);
    EXPECT_FALSE(before.isEmpty());

    ASSERT_TRUE(openClient());
    EXPECT_EQ(ask("rm 30e 1"), QByteArray("rm 30e 1\r\n5a\r\nReady\r\n"));
}

// A client killed while it holds the line exclusively (TIOCEXCL, as the serial port takes it)
// cannot lift its mark, and the close of its descriptors does not lift it either. The pump lifts
// it once the line's last client has gone, so that the next one gets the line without root's
// privilege to pass the mark; while a client is on the line, its mark stands.
TEST_F(SimLine, AnExclusiveMarkLeftByAGoneClientIsLiftedOnceTheLineIsFree)
{
    port.close();
    const QByteArray device = QFile::encodeName(sim->devicePath());
    const auto openLine = [&device] { return ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); };
    const auto marked = [](int fd) {
        int mark = -1;
        return ::ioctl(fd, TIOCGEXCL, &mark) == 0 ? mark : -1;
    };
    const int first = openLine();
    ASSERT_GE(first, 0) << std::strerror(errno);
    ASSERT_EQ(::ioctl(first, TIOCEXCL), 0);

    // A second client comes and goes: refused, or let past the mark when it is root's.
    const int second = openLine();
    if (::geteuid() != 0) {
        EXPECT_TRUE(second < 0 && errno == EBUSY) << "a second client got a marked line";
    }
    if (second >= 0)
        ::close(second);
    // One exchange on the line: by its reply the pump has seen that client come and go.
    ASSERT_EQ(::write(first, "rm 30e 1\r", 9), 9);
    QByteArray reply;
    QDeadlineTimer deadline(3000);
    while (!reply.endsWith("Ready\r\n") && !deadline.hasExpired()) {
        pollfd p{first, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) > 0) {
            char buf[64];
            const ssize_t n = ::read(first, buf, sizeof buf);
            if (n > 0)
                reply.append(buf, int(n));
        }
    }
    EXPECT_EQ(reply, QByteArray("rm 30e 1\r\n5a\r\nReady\r\n"));
    EXPECT_EQ(marked(first), 1) << "the mark of a client still on the line was lifted";

    // Gone as a killed client goes: its mark left behind. A look (root gets in past the mark)
    // is a client too, gone again at once.
    ::close(first);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int next = openLine();
            const bool free = next >= 0 && marked(next) == 0;
            if (next >= 0)
                ::close(next);
            return free;
        },
        5000))
        << "the line stayed marked";
    ASSERT_TRUE(openClient());
    EXPECT_EQ(ask("rm 30e 1"), QByteArray("rm 30e 1\r\n5a\r\nReady\r\n"));
}

// The lifting of a mark decided on the line ends themselves, with the look into the processes
// stood in for, so that a client can arrive at the moment that matters: while the look runs.
TEST(PtyLineMark, StandsForAClientThatArrivedWhileThePumpLooked)
{
    sim::LineEnds ends;
    QString error;
    ASSERT_TRUE(sim::openLineEnds(QString(), &ends, &error)) << qPrintable(error);
    const auto done = qScopeGuard([&] { sim::closeLineEnds(ends); });
    const QByteArray device = QFile::encodeName(ends.path);
    const auto openLine = [&device] { return ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); };
    const auto marked = [&ends] {
        int mark = -1;
        return ::ioctl(ends.slaveFd, TIOCGEXCL, &mark) == 0 ? mark : -1;
    };

    // A client comes and goes: the line is looked at.
    const int gone = openLine();
    ASSERT_GE(gone, 0) << std::strerror(errno);
    ::close(gone);

    // The look passes over the next client, which opens and marks the line just after.
    int arrived = -1;
    int looks = 0;
    sim::takeClientChanges(ends, [&](const sim::LineEnds &) {
        if (++looks == 1) {
            arrived = openLine();
            ::ioctl(arrived, TIOCEXCL);
            return false;
        }
        return arrived >= 0;
    });
    ASSERT_GE(arrived, 0) << std::strerror(errno);
    EXPECT_EQ(looks, 2) << "an open during the look was not looked at again";
    EXPECT_EQ(marked(), 1) << "the mark of a client that arrived during the look was lifted";

    // Gone, as a killed client goes: now the look finds nobody and the mark is lifted.
    ::close(arrived);
    sim::takeClientChanges(ends, [](const sim::LineEnds &) { return false; });
    EXPECT_EQ(marked(), 0);

    // With the real look: a client on the line keeps its mark when another one leaves.
    const int held = openLine();
    const int passer = openLine();
    ASSERT_GE(held, 0) << std::strerror(errno);
    ASSERT_GE(passer, 0) << std::strerror(errno);
    ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
    ::close(passer);
    sim::takeClientChanges(ends);
    EXPECT_EQ(marked(), 1) << "the mark of a client still on the line was lifted";
    ::close(held);
    sim::takeClientChanges(ends);
    EXPECT_EQ(marked(), 0) << "the line stayed marked";
}

TEST_F(SimLine, LogsEveryCommandLine)
{
    // The signal comes from the simulator's thread: take it queued, as a window
    // would, so nothing here is touched from that thread.
    QStringList seen;
    QObject receiver;
    QObject::connect(sim.get(), &PumpSim::lineReceived, &receiver,
                     [&](const QString &line) { seen << line; });
    port.write("i\rrm 30e 1\r");
    port.write("\rpon\r");   // a bare CR is no command
    ASSERT_TRUE(sim->waitForLines(3, 3000));
    EXPECT_EQ(sim->receivedLines(), (QStringList{"i", "rm 30e 1", "pon"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 3000));
    EXPECT_EQ(seen, (QStringList{"i", "rm 30e 1", "pon"}));

    sim->clearLog();
    EXPECT_TRUE(sim->receivedLines().isEmpty());
    EXPECT_FALSE(sim->waitForLines(1, 50));

    // A waiter on another thread wakes when the line comes in.
    bool woke = false;
    std::unique_ptr<QThread> waiter(QThread::create([&] { woke = sim->waitForLines(1, 5000); }));
    waiter->start();
    port.write("pof\r");
    ASSERT_TRUE(waiter->wait(QDeadlineTimer(6000)));
    EXPECT_TRUE(woke);
}

TEST_F(SimLine, ControlLinesShowOnTheLine)
{
    struct Case { const char *control; QByteArray command; QByteArray reply; };
    const Case cases[] = {
        {"ram 86 92 00", "rm 86 2", "rm 86 2\r\n92 00\r\nReady\r\n"},
        {"ram a2 0", "rm a2 1", "rm a2 1\r\n00\r\nReady\r\n"},
        {"ee 87 0f", "re 87 1", "re 87 1\r\n0f\r\nReady\r\n"},
        {"pump off", "rm 116", "rm 116\r\n20\r\nReady\r\n"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(sim::runControlLine(*sim, QString::fromLatin1(c.control)).understood) << c.control;
        EXPECT_EQ(ask(c.command), c.reply) << c.control;
    }
}

// Three requests at once to a pump 200 ms late. As a converter's latency, the delay counts from
// each request: all three replies are in well before 600 ms. In turn (the firmware answers one
// request at a time), each reply begins the delay after the one before ended: the last one
// cannot be whole before 600 ms. Set by the control line as by the option.
TEST_F(SimLine, InTurnEachReplyBeginsTheDelayAfterTheOneBefore)
{
    constexpr int Late = 200;
    sim->setLineTiming(true);
    sim->setReplyDelay(Late);
    struct Case {
        const char *control;
        bool inturn;
    };
    const Case cases[] = {{"inturn on", true}, {"inturn off", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        const sim::ControlAnswer a = sim::runControlLine(*sim, QString::fromLatin1(c.control));
        ASSERT_TRUE(a.understood);
        EXPECT_EQ(sim->inTurn(), c.inturn);
        port.discardInput();
        QElapsedTimer clock;
        clock.start();
        port.write("rm 30e 1\rrm 30e 1\rrm 30e 1\r");
        const QByteArray got = readUntil(port, 5000, [](const QByteArray &b) { return b.count("Ready") >= 3; });
        const qint64 took = clock.elapsed();
        ASSERT_EQ(got.count("Ready"), 3) << got.constData();
        if (c.inturn)
            EXPECT_GE(took, 3 * Late);
        else
            EXPECT_LT(took, 3 * Late);
    }
    sim::CommandLine cl;
    QString error;
    ASSERT_TRUE(sim::parseCommandLine({QStringLiteral("pumpsim"), QStringLiteral("--in-turn")}, &cl, &error))
        << error.toStdString();
    EXPECT_TRUE(cl.options.inTurn);
}

// The injector pump offering its bulk block, byte for byte as the memory holds it.
TEST(SimInjector, BulkBlockOverTheLine)
{
    sim::CommandLine cl;
    QString error;
    ASSERT_TRUE(sim::parseCommandLine({"pumpsim", "--model", "G", "--mode", "22", "--bulk", "--steady",
                                       "--no-timing"}, &cl, &error)) << error.toStdString();
    PumpSim pump(cl.options);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    platform::SerialPort port;
    port.setDevicePath(pump.devicePath());
    ASSERT_TRUE(port.open());
    port.write("rm 220 7\r");
    EXPECT_TRUE(readReply(port).contains(" c7\r\nReady"));
    port.write("rm 700 b\r");
    EXPECT_EQ(readReply(port), "rm 700 b\r\n" + pumpformat::formatHexDump(pump.ram(sim::mem::Dosing, 11))
                                   + "\r\nReady\r\n");
}

TEST(SimReset, SavesTheMemoryAsItStoodWhenTheResetArrived)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PumpSim::Options o;
    o.lineTiming = false;
    o.liveValues = false;
    o.saveAtReset = dir.filePath("reset");
    PumpSim pump(o);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    platform::SerialPort port;
    port.setDevicePath(pump.devicePath());
    ASSERT_TRUE(port.open());
    port.write("wm 300 5\rwe 300 6\rwm 472 3\r");
    EXPECT_EQ(readUntil(port, 3000, [](const QByteArray &b) { return b.count("Ready") == 3; }).count("Ready"), 3);
    port.write("wm 6c 0\r");
    EXPECT_EQ(readReply(port), QByteArray("wm 6c 0\r\nReady\r\n"));

    QFile ramFile(dir.filePath("reset.ram"));
    QFile eepromFile(dir.filePath("reset.eeprom"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ramFile.exists() && eepromFile.exists(); }, 3000));
    ASSERT_TRUE(ramFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(eepromFile.open(QIODevice::ReadOnly));
    const QByteArray ram = ramFile.readAll();
    const QByteArray eeprom = eepromFile.readAll();
    ASSERT_EQ(ram.size(), sim::PumpModel::RamSize);
    ASSERT_EQ(eeprom.size(), sim::PumpModel::EepromSize);
    EXPECT_EQ(ram.mid(0x300, 1), QByteArray("\x05"));
    EXPECT_EQ(ram.mid(sim::mem::PumpMode, 1), QByteArray("\x03"));
    EXPECT_EQ(eeprom.mid(0x300, 1), QByteArray("\x06"));
    QByteArray atReset;
    ASSERT_TRUE(pump.memoryAtReset(&atReset, nullptr));
    EXPECT_EQ(atReset, ram);
    EXPECT_EQ(pump.ram(0x300, 1), QByteArray(1, '\0'));
}

TEST(SimStart, RefusesBadSettingsWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile bad(dir.filePath("ram.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("too short");
    bad.close();

    struct Case { const char *what; PumpSim::Options options; };
    PumpSim::Options unknownProfile;
    unknownProfile.profile = "Z99";
    PumpSim::Options shortRam;
    shortRam.ramFile = bad.fileName();
    PumpSim::Options missingDevice;
    missingDevice.devicePath = dir.filePath("ttyUSB9");
    for (const Case &c : {Case{"profile", unknownProfile}, Case{"ram", shortRam}, Case{"device", missingDevice}}) {
        PumpSim s(c.options);
        EXPECT_FALSE(s.start()) << c.what;
        EXPECT_FALSE(s.errorString().isEmpty()) << c.what;
        EXPECT_TRUE(s.devicePath().isEmpty()) << c.what;
    }
}

// A simulated pump removes only the COMn entry it made: one that someone else put in its place
// meanwhile (a real port mapped by hand) is neither taken back after a line loss nor removed at the
// end. The same for the simulated programmer at its end.
TEST(SimComEntry, OnlyItsOwnEntryIsRemoved)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("BREVOK_ROOT"); });
    constexpr int Com = 9;
    const QString entry = QDir(platform::portsFolder()).filePath(QStringLiteral("COM%1").arg(Com));
    const QString converter = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");

    PumpSim::Options o;
    o.comNumber = Com;
    o.liveValues = false;
    struct Case {
        const char *what;
        bool loseLine;   // the line goes and comes back while the other entry stands
    };
    for (const Case c : {Case{"at the end", false}, Case{"after a line loss", true}}) {
        SCOPED_TRACE(c.what);
        PumpSim pump(o);
        ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
        EXPECT_EQ(platform::comPortEntry(Com), pump.devicePath());
        ASSERT_TRUE(platform::registerComPort(Com, converter));   // the user maps the port meanwhile
        if (c.loseLine) {
            QSignalSpy back(&pump, &PumpSim::deviceBack);
            pump.loseDevice(50);
            ASSERT_TRUE(back.wait(5000));
            EXPECT_EQ(platform::comPortEntry(Com), converter);
        }
        pump.stop();
        EXPECT_EQ(platform::comPortEntry(Com), converter);
        EXPECT_TRUE(QFileInfo(entry).isSymLink());
    }

    sim::Stk500Sim::Options so;
    so.comNumber = Com;
    sim::Stk500Sim programmer(so);
    ASSERT_TRUE(programmer.start()) << programmer.errorString().toStdString();
    ASSERT_TRUE(platform::registerComPort(Com, converter));
    programmer.stop();
    EXPECT_EQ(platform::comPortEntry(Com), converter);
}

TEST(SimStart, SavedImagesStartTheNextPump)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ramFile = dir.filePath("ram.bin");
    const QString eeFile = dir.filePath("eeprom.bin");
    {
        PumpSim::Options o;
        o.liveValues = false;
        PumpSim first(o);
        ASSERT_TRUE(first.start());
        first.setRam(0x300, "\xab");
        first.setEeprom(0x300, "\xcd");
        ASSERT_TRUE(first.saveImages(ramFile, eeFile)) << first.errorString().toStdString();
        EXPECT_FALSE(first.saveImages(dir.filePath("none/ram.bin"), QString()));
    }
    PumpSim::Options o;
    o.lineTiming = false;
    o.ramFile = ramFile;
    o.eepromFile = eeFile;
    PumpSim second(o);
    ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    platform::SerialPort port;
    port.setDevicePath(second.devicePath());
    ASSERT_TRUE(port.open());
    port.write("rm 300\rre 300\r");
    const QByteArray expected = "rm 300\r\nab\r\nReady\r\nre 300\r\ncd\r\nReady\r\n";
    EXPECT_EQ(readPortBytes(port, int(expected.size())), expected);
}

} // namespace
