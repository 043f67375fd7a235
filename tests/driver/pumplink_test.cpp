// The pump behind the driver's line changes: a port switch, the line found again after a USB
// loss, another pump behind a kept line after a silence. Whatever happens on the line before
// the new pump's first reply, its information line is read, and nothing queued for the last
// pump reaches it. Two simulated pumps: A (R62, 8.63) on COM1 and B (R62, 7.50, its own serial
// number) on COM4; every other COM port leads nowhere.

#include "nowhereports.h"
#include "comports.h"
#include "dialogs.h"
#include "drivercore.h"
#include "enginerecorders.h"
#include "searchports.h"
#include "memorymap.h"
#include "paths.h"
#include "pumpsim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString VersionA = QStringLiteral("8.63");
const QString VersionB = QStringLiteral("7.50");

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

// Opens pseudo-terminals until one gets the number of path, as another program's terminal takes
// the number of one that went: its far end, or -1 when none got it.
int terminalnumbered(const QString &path)
{
    int terminal = -1;
    std::vector<int> others;
    for (int i = 0; i < 64 && terminal < 0; ++i) {
        const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m < 0)
            break;
        if (::grantpt(m) == 0 && ::unlockpt(m) == 0 && QString::fromLocal8Bit(::ptsname(m)) == path)
            terminal = m;
        else
            others.push_back(m);
    }
    for (int m : others)
        ::close(m);
    return terminal;
}

// Whether anything was written to the terminal whose far end this is.
bool wrote(int terminal)
{
    char buf[64];
    return terminal >= 0 && ::read(terminal, buf, sizeof buf) > 0;
}

// The simulated pump started again (another firmware, 7.41), its entry COM2 written anew.
std::unique_ptr<sim::PumpSim> startagain(sim::PumpSim::Options o)
{
    o.changes.firmware = QStringLiteral("7.41");
    auto again = std::make_unique<sim::PumpSim>(o);
    if (again->start())
        platform::registerComPort(2, again->devicePath());
    return again;
}

// What the clients are told, in order, each with the moment (ms of the test's clock) it came.
struct Told {
    enum Kind { Changed, Dropped, Info };
    Kind kind;
    QString text;   // why, the commands joined by ",", or the information line
    qint64 at;
};

class PumpLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        platform::setDialogs(&dialogs);
        ASSERT_TRUE(testsupport::pointComPortsNowhere(16));
        clock.start();
        a = start(1, VersionA, 0x42);
        b = start(4, VersionB, 0x51);
        ASSERT_TRUE(a && b);
        core = std::make_unique<DriverCore>();
        core->setreport(&report);
        core->endprocess = [] {};
        core->engine.conusers = 1;
        QObject::connect(core.get(), &DriverCore::pumpchanged, [this](int, const QString &why) {
            told.append({Told::Changed, why, clock.elapsed()});
            // Once: a handler runs for the next change only.
            if (const auto handler = std::exchange(onchange, nullptr))
                handler(why);
        });
        QObject::connect(&core->engine, &DriverEngine::commandsdropped, [this](const QStringList &c) {
            told.append({Told::Dropped, c.join(u','), clock.elapsed()});
        });
        QObject::connect(&core->engine, &DriverEngine::PumpReady, [this](prCommand &kind, QString &, QString &buffer) {
            if (kind == prcPumpInfo)
                told.append({Told::Info, buffer, clock.elapsed()});
        });
        ASSERT_TRUE(searchports(*core));
        ASSERT_EQ(core->LFcomobj.comPort(), 1);
        ASSERT_TRUE(waitFor([&] { return core->image.informationtext.contains(VersionA) && !core->image.identitytext.isEmpty(); }));
    }
    void TearDown() override
    {
        core.reset();
        pumps.clear();
        platform::setDialogs(nullptr);
        qunsetenv("BREVOK_ROOT");
    }

    sim::PumpSim *start(int com, const QString &version, char seriallow)
    {
        sim::PumpSim::Options o;
        o.comNumber = com;
        o.lineTiming = false;
        o.liveValues = false;
        o.changes.firmware = version;
        pumps.push_back(std::make_unique<sim::PumpSim>(o));
        if (!pumps.back()->start())
            return nullptr;
        pumps.back()->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, seriallow));
        return pumps.back().get();
    }

    // The index in told of the first entry from from on of kind whose text contains text; -1
    // when there is none.
    int find(Told::Kind kind, const QString &text, int from = 0) const
    {
        for (int i = from; i < told.size(); ++i) {
            if (told[i].kind == kind && told[i].text.contains(text))
                return i;
        }
        return -1;
    }
    QString toldtext() const
    {
        QStringList lines;
        for (const Told &t : told)
            lines << QStringLiteral("%1 %2 %3").arg(t.at).arg(t.kind).arg(t.text.left(60));
        return lines.join(u'\n');
    }

    QTemporaryDir root;
    platform::QueuedDialogs dialogs;
    RecordingReport report;
    std::vector<std::unique_ptr<sim::PumpSim>> pumps;
    sim::PumpSim *a = nullptr;
    sim::PumpSim *b = nullptr;
    std::unique_ptr<DriverCore> core;
    QElapsedTimer clock;
    QList<Told> told;
    std::function<void(const QString &why)> onchange;   // at the next PumpChanged
};

// A time-out between the link and the first poll empties the queue, never the driver's own
// "i": the information line of the pump linked anew is read, on every way a pump is linked.
// The time-out comes either from the first reply after the link, cut short, or by itself while
// the driver's ticks are held up (its poll timer stopped until the time-out has fired).
TEST_F(PumpLink, TheInformationLineOfAPumpLinkedAnewIsReadThroughATimeOut)
{
    enum class Way { Switch, UsbLoss };
    enum class TimeOut { FirstReplyCut, TicksHeldUp };
    struct Case {
        const char *name;
        Way way;
        int port;           // the port switched to, or the port whose line is lost
        TimeOut timeout;
        QString version;    // of the pump that answers afterwards
        QString why;
    };
    const Case cases[] = {
        {"to B, its first reply cut", Way::Switch, 4, TimeOut::FirstReplyCut, VersionB, "port change"},
        {"back to A, the ticks held up", Way::Switch, 1, TimeOut::TicksHeldUp, VersionA, "port change"},
        {"to B, the ticks held up", Way::Switch, 4, TimeOut::TicksHeldUp, VersionB, "port change"},
        {"back to A, its first reply cut", Way::Switch, 1, TimeOut::FirstReplyCut, VersionA, "port change"},
        {"A's line lost, its first reply cut", Way::UsbLoss, 1, TimeOut::FirstReplyCut, VersionA, "line found again"},
        {"A's line lost, the ticks held up", Way::UsbLoss, 1, TimeOut::TicksHeldUp, VersionA, "line found again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::PumpSim *pump = c.port == 1 ? a : b;
        const int from = int(told.size());
        const int timeouts = int(report.red.size());
        // The text held as the link begins: the port test's is this link's; after a loss, the
        // text read before it names the link before, until the pump's own reply.
        std::optional<bool> heldthislink;
        onchange = [&](const QString &) {
            heldthislink = core->engine.informationlink() == core->engine.linerule().link();
            if (c.timeout == TimeOut::FirstReplyCut) {
                pump->setFault(sim::Fault::CutShort, 1);
                return;
            }
            core->engine.LFpolltimer.stop();
            QTimer *resume = new QTimer(core.get());
            QObject::connect(resume, &QTimer::timeout, [this, resume, timeouts] {
                if (report.red.size() >= timeouts + 2) {
                    core->engine.LFpolltimer.start();
                    resume->deleteLater();
                }
            });
            resume->start(10);
        };
        if (c.way == Way::Switch) {
            core->SETCommPort(qint16(c.port));
        } else {
            pump->loseDevice(700);
        }
        ASSERT_TRUE(waitFor([&] { return find(Told::Changed, c.why, from) >= 0; })) << toldtext().toStdString();
        ASSERT_TRUE(waitFor([&] { return report.red.size() >= timeouts + 2; })) << "no time-out";
        const int changed = find(Told::Changed, c.why, from);
        EXPECT_TRUE(waitFor([&] { return find(Told::Info, c.version, changed) >= 0; }))
            << "the information line was not read:\n" << toldtext().toStdString();
        EXPECT_TRUE(core->image.informationtext.contains(c.version)) << core->image.informationtext.toStdString();
        EXPECT_EQ(heldthislink, std::optional<bool>(c.way == Way::Switch));
        EXPECT_EQ(core->engine.informationlink(), core->engine.linerule().link());
        EXPECT_EQ(core->LFcomobj.comPort(), c.port);
        // The time-out dropped what waited, never the information request.
        for (int i = changed; i < told.size(); ++i) {
            if (told[i].kind == Told::Dropped) {
                EXPECT_FALSE(told[i].text.split(u',').contains(QStringLiteral("i"))) << told[i].text.toStdString();
            }
        }
        // The first reads follow it, and polling goes on.
        EXPECT_TRUE(waitFor([&] { return !core->image.identitytext.isEmpty() && !core->engine.linking(); }));
        pump->clearLog();
        EXPECT_TRUE(waitFor([&] { return pump->receivedLines().size() >= 10; }));
    }
}

// USB losses of 0.5 to 5 s, one after the other at varied moments of the traffic; after every
// other one a client's reads flood the queue as the line comes back, until it overflows and is
// emptied ("The send buffer is full "). After each the line is found again and the pump's
// information line is read. BREVOK_USB_LOSSES sets how many (10 unless set).
TEST_F(PumpLink, AfterEachUsbLossTheInformationLineIsRead)
{
    const int losses = qEnvironmentVariableIsSet("BREVOK_USB_LOSSES") ? qEnvironmentVariableIntValue("BREVOK_USB_LOSSES") : 10;
    const int lengths[] = {500, 1200, 3000, 700, 5000, 2000, 900, 4000, 1500, 2500};
    // Replies take their time on the line.
    a->setLineTiming(true);
    for (int n = 0; n < losses; ++n) {
        SCOPED_TRACE(n);
        const int from = int(told.size());
        if (n % 2 == 1) {
            onchange = [this](const QString &) {
                for (int k = 0; k <= DriverEngine::QueueSlots; ++k)
                    core->engine.PumpWrite(QStringLiteral("rm 1b0 1"));
            };
        }
        // A moment of the traffic: a few ms to a few ticks after the last reply.
        QTest::qWait(n * 7 % 60);
        a->loseDevice(lengths[n % std::size(lengths)]);
        ASSERT_TRUE(waitFor([&] { return find(Told::Changed, QStringLiteral("line found again"), from) >= 0; }, 20000))
            << toldtext().toStdString();
        const int changed = find(Told::Changed, QStringLiteral("line found again"), from);
        ASSERT_TRUE(waitFor([&] { return find(Told::Info, VersionA, changed) >= 0; }))
            << "the information line was not read after the loss:\n" << toldtext().toStdString();
    }
    // Never another pump's change: the same pump came back each time.
    EXPECT_EQ(find(Told::Changed, QStringLiteral("another pump answers")), -1) << toldtext().toStdString();
}

// A simulated pump that ends without taking its COM entry along (killed, or ended by Ctrl-C): the
// entry names its pseudo-terminal's number, which the next terminal to open one gets. The driver
// looks for the lost line again and again, but never opens that number by itself; a simulated
// pump started again under the COM entry (written anew) is found.
TEST_F(PumpLink, ALostSimulatedLineIsNeverTakenBackByItsNumber)
{
    sim::PumpSim::Options o;
    o.lineTiming = false;
    o.liveValues = false;
    o.changes.firmware = QStringLiteral("7.40");
    auto ended = std::make_unique<sim::PumpSim>(o);
    ASSERT_TRUE(ended->start()) << ended->errorString().toStdString();
    const QString lost = ended->devicePath();
    ASSERT_TRUE(platform::registerComPort(2, lost));
    core->SETCommPort(2);
    ASSERT_TRUE(waitFor([&] { return core->image.informationtext.contains(o.changes.firmware) && !core->engine.linking(); }))
        << toldtext().toStdString();
    // The recovery waits with events running, inside the driver's step: what happens meanwhile
    // is driven by a timer of the test's.
    int terminal = -1;
    const auto closeterminal = qScopeGuard([&] {
        if (terminal >= 0)
            ::close(terminal);
    });
    qsizetype triesbefore = -1;
    bool written = false;   // the driver wrote to the terminal
    std::unique_ptr<sim::PumpSim> again;
    const int from = int(told.size());
    const auto tries = [this] {
        return report.status.count(QStringLiteral("error in USB connection: error = 8021"));
    };
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (core->image.rs232registers[5] != 99 || again)
            return;
        if (terminal < 0) {
            // Another terminal takes the number once the driver has let go of it.
            terminal = terminalnumbered(lost);
            if (terminal >= 0)
                triesbefore = tries();
            return;
        }
        if (tries() < triesbefore + 2)
            return;
        written = wrote(terminal);
        again = startagain(o);
    });
    step.start(10);
    ended->stop();
    ASSERT_TRUE(waitFor([&] { return find(Told::Changed, QStringLiteral("line found again"), from) >= 0; }, 30000))
        << toldtext().toStdString() << "\nterminal " << terminal;
    step.stop();
    EXPECT_GE(terminal, 0) << "no terminal got " << lost.toStdString();
    EXPECT_FALSE(written) << "the driver wrote to another terminal";
    EXPECT_TRUE(waitFor([&] { return core->image.informationtext.contains(QStringLiteral("7.41")); }));
    core.reset();
}

// The entry written anew after the loss, and its pump gone again before the driver looked (a
// second loss, a pump started and killed at once): the entry names a number that the next
// terminal to open one gets. That terminal is not the one the entry records: the driver never
// opens it, and finds the pump started again under an entry written anew.
TEST_F(PumpLink, ALineWrittenAnewAndGoneAgainIsNeverTakenByItsNumber)
{
    sim::PumpSim::Options o;
    o.lineTiming = false;
    o.liveValues = false;
    o.changes.firmware = QStringLiteral("7.40");
    auto ended = std::make_unique<sim::PumpSim>(o);
    ASSERT_TRUE(ended->start()) << ended->errorString().toStdString();
    ASSERT_TRUE(platform::registerComPort(2, ended->devicePath()));
    core->SETCommPort(2);
    ASSERT_TRUE(waitFor([&] { return core->image.informationtext.contains(o.changes.firmware) && !core->engine.linking(); }))
        << toldtext().toStdString();
    int terminal = -1;
    const auto closeterminal = qScopeGuard([&] {
        if (terminal >= 0)
            ::close(terminal);
    });
    QString gone;   // the number the entry names once its pump went again
    qsizetype triesbefore = -1;
    bool written = false;   // the driver wrote to the terminal
    std::unique_ptr<sim::PumpSim> again;
    const int from = int(told.size());
    const auto tries = [this] {
        return report.status.count(QStringLiteral("error in USB connection: error = 8021"));
    };
    // File times move in ticks: the other terminal is made a tick after the entry's, so that it is
    // not made in the very moment the entry records.
    const auto entrytime = [] {
        // The stamp ends in the entry's change time, seconds and nanoseconds.
        const QStringList time = platform::comPortEntryStamp(2).section(QLatin1Char(':'), 2).split(QLatin1Char('.'));
        return time.size() == 2 ? time[0].toLongLong() * 1000000000 + time[1].toLongLong() : qint64(-1);
    };
    // Driven by a timer of the test's on the driver's thread: between two of the recovery's tries.
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (core->image.rs232registers[5] != 99 || again)
            return;
        if (terminal < 0) {
            // Its number taken by another program meanwhile (a busy machine): once more.
            sim::PumpSim brief(o);
            if (!brief.start())
                return;
            gone = brief.devicePath();
            platform::registerComPort(2, gone);
            brief.stop();
            const qint64 entryat = entrytime();
            QTemporaryFile later;
            const bool ticked = QTest::qWaitFor([&] {
                struct stat st {};
                return later.open() && ::fchmod(later.handle(), 0600) == 0 && ::fstat(later.handle(), &st) == 0
                       && qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec > entryat;
            }, 1000);
            if (ticked)
                terminal = terminalnumbered(gone);
            triesbefore = tries();
            return;
        }
        if (tries() < triesbefore + 2)
            return;
        written = wrote(terminal);
        again = startagain(o);
    });
    step.start(10);
    ended->stop();
    ASSERT_TRUE(waitFor([&] { return terminal >= 0; }, 15000)) << "no terminal got " << gone.toStdString();
    const bool found = waitFor([&] { return find(Told::Changed, QStringLiteral("line found again"), from) >= 0 && again; }, 30000);
    step.stop();
    written = written || wrote(terminal);
    EXPECT_FALSE(written) << "the driver wrote to another terminal";
    ASSERT_TRUE(found) << toldtext().toStdString();
    EXPECT_TRUE(waitFor([&] { return core->image.informationtext.contains(QStringLiteral("7.41")); }));
    core.reset();
}

// The pump behind one line replaced (a cable moved, the converter staying) after a silence of
// 1.5 s; writes are queued in the gap and every 0.2 s from the first reply on. Nothing queued
// before the driver told of the other pump reaches it: those writes are dropped and told,
// then PumpChanged. When the same pump answers again, the writes held meanwhile are sent.
TEST_F(PumpLink, WritesHeldAcrossASilenceReachOnlyThePumpTheyWereMeantFor)
{
    struct Case {
        const char *name;
        bool replaced;
    };
    const Case cases[] = {{"another pump behind the line", true}, {"the same pump answers again", false}};
    int value = 0x10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int from = int(told.size());
        const int loggedfrom = int(report.log.size());
        // Each write with where it stands among what the clients were told and what the
        // driver logged when it was queued.
        struct Write {
            QString command;
            qint64 at;
            int toldbefore;
            int loggedbefore;
        };
        QList<Write> writes;
        const auto write = [&] {
            const QString command = QStringLiteral("we 1c5 %1").arg(++value, 0, 16);
            ASSERT_TRUE(core->engine.PumpWrite(command));
            writes.append({command, clock.elapsed(), int(told.size()), int(report.log.size())});
        };
        // The line goes silent: nobody answers, whatever is sent.
        a->setFault(sim::Fault::NoReply, -1);
        const qint64 gapstart = clock.elapsed();
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, write);
        writer.start(200);
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() - gapstart >= 1500; }, 3000));
        if (c.replaced) {
            sim::ProfileChanges changes;
            changes.firmware = VersionB;
            QString error;
            ASSERT_TRUE(a->replacePump(QStringLiteral("R62"), changes, &error)) << error.toStdString();
            a->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x51)));
        }
        a->clearLog();
        const qint64 answers = clock.elapsed();
        a->setFault(sim::Fault::None);
        // Writes go on every 0.2 s from the first reply on, for 3 s.
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() - answers >= 3000; }, 5000));
        writer.stop();
        // A read behind the last write (no poll reads it): once the pump has it, it has had
        // all before it.
        const QString marker = QStringLiteral("rm 1b0 1");
        ASSERT_TRUE(core->engine.PumpWrite(marker));
        ASSERT_TRUE(waitFor([&] { return a->receivedLines().contains(marker); }));
        const QStringList received = a->receivedLines();
        // The first thing the pump behind the line got was one of the link step's reads, which
        // take turns while the line is silent.
        ASSERT_FALSE(received.isEmpty());
        EXPECT_TRUE(received.first() == QLatin1String("re 80 8") || received.first() == QLatin1String("i"))
            << received.first().toStdString();

        const int changed = find(Told::Changed, QStringLiteral("another pump answers"), from);
        if (c.replaced) {
            ASSERT_GE(changed, 0) << toldtext().toStdString();
            EXPECT_TRUE(core->image.informationtext.contains(VersionB));
            for (const Write &w : writes) {
                if (w.toldbefore <= changed) {
                    EXPECT_FALSE(received.contains(w.command)) << w.command.toStdString() << " reached the other pump";
                    // Not sent to the old pump before it went quiet either: dropped and told.
                    bool dropped = false;
                    for (int i = from; i < changed; ++i)
                        dropped |= told[i].kind == Told::Dropped && told[i].text.split(u',').contains(w.command);
                    EXPECT_TRUE(dropped) << w.command.toStdString() << " neither sent nor told";
                } else {
                    EXPECT_EQ(received.count(w.command), 2) << w.command.toStdString();
                }
            }
            // Told of the drop before the change, as on every path of another pump.
            EXPECT_LT(find(Told::Dropped, QString(), from), changed);
        } else {
            EXPECT_EQ(changed, -1) << toldtext().toStdString();
            // Held while the line was silent, then sent to the same pump: every write queued
            // once the driver read the line anew reached it.
            int linkat = -1;
            for (int i = loggedfrom; i < report.log.size() && linkat < 0; ++i) {
                if (report.log[i].startsWith(QLatin1String(">>> no reply")))
                    linkat = i;
            }
            ASSERT_GE(linkat, 0);
            bool held = false;
            for (const Write &w : writes) {
                if (w.loggedbefore > linkat) {
                    held |= w.at < answers;
                    EXPECT_EQ(received.count(w.command), 2) << w.command.toStdString() << " held and not sent";
                }
            }
            EXPECT_TRUE(held) << "no write was queued while the line was silent";
        }
        // A pump that answers again is polled again.
        a->clearLog();
        EXPECT_TRUE(waitFor([&] { return a->receivedLines().size() >= 10; }));
    }
}

// CommPort while the driver waits for a poll's reply that has begun: the wait ends with the old
// line, and a later SETCommPort tests the port it names and links the pump there.
TEST_F(PumpLink, ACommPortDuringAPollsWaitLeavesTheDriverListeningToSetCommPort)
{
    struct Case {
        const char *name;
        int commport;
        int setport;
    };
    const Case cases[] = {
        {"the port CommPort took", 4, 4},
        {"another port", 4, 1},
    };
    // A SETCommPort stays pending until a poll tick carries it out, however late that is on a
    // loaded machine: the driver's log says when its port test ran. Its pump must answer that
    // test within 2 s; one that a loaded machine kept from it leaves the driver on the port it
    // had, and the switch is asked for again, as the monitor would.
    const auto switchto = [&](int port) {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const qsizetype from = report.log.size();
            core->SETCommPort(qint16(port));
            const bool carriedout = waitFor(
                [&] { return report.log.mid(from).contains(QStringLiteral(">>>sendrequests on COM:%1").arg(port)) && core->isuitsubs(); },
                int(deadline.remainingTime()));
            if (!carriedout) {
                ADD_FAILURE() << "the switch to COM" << port << " was never carried out; the driver's log since:\n"
                              << report.log.mid(from).join(u'\n').toStdString();
                return false;
            }
            if (core->LFcomobj.comPort() == port)
                return waitFor([&] { return !core->engine.linking(); }, int(deadline.remainingTime()));
        }
        ADD_FAILURE() << "the port test of COM" << port << " failed again and again";
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(switchto(1));
        // Every reply of A stops halfway: each poll's wait lasts until the reply time-out.
        a->setFault(sim::Fault::CutShort, -1);
        // CommPort is called while the engine's step waits for the rest of that reply, a phase
        // it has left to the event loop.
        bool changed = false;
        const auto waiting = [&] {
            return core->engine.phase() == DriverEngine::Phase::Receive && core->engine.receivebuffer.size() > 2;
        };
        const bool inwait = waitFor(
            [&] {
                if (!changed && waiting())
                    changed = core->CommPort(qint16(c.commport));
                return changed;
            },
            60000);
        ASSERT_TRUE(inwait) << "the driver never waited for the rest of a reply of A";
        a->setFault(sim::Fault::None);
        sim::PumpSim *target = c.setport == 1 ? a : b;
        target->clearLog();
        ASSERT_TRUE(switchto(c.setport));
        EXPECT_EQ(core->LFcomobj.comPort(), c.setport);
        EXPECT_EQ(target->receivedLines().value(0), QStringLiteral("i"));
        EXPECT_TRUE(waitFor([&] { return target->receivedLines().size() >= 10; }));
    }
}

} // namespace
