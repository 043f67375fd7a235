// The poll engine against the simulated pump on a pseudo-terminal: the rotation, the queue
// on the line, the resend rule, the holds and blocks, and the reply time-out.
#include "enginerecorders.h"
#include "memorymap.h"
#include "pumpreply.h"
#include "pumpsim.h"
#include "qtprint.h"
#include "serialport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// A steady writer's next write: each to a cell of its own, so that every copy on the line names
// the write it belongs to.
QString nextwrite(int &value)
{
    const QString command = QStringLiteral("wm %1 %2").arg(0x500 + value / 256, 0, 16).arg(value % 256, 0, 16);
    ++value;
    return command;
}

class EngineOnPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::PumpSim::Options options;
        options.lineTiming = false;
        pump = std::make_unique<sim::PumpSim>(options);
        ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
        port.setDevicePath(pump->devicePath());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        engine.setport(&port);
        engine.setreport(&report);
        engine.setdecoders(&decoders);
        engine.conusers = 1;
        recordEvents(engine, &events);
        QObject::connect(&engine.LFpolltimer, &QTimer::timeout, &engine, [this] { ++ticks; });
    }

    void TearDown() override
    {
        engine.LFpolltimer.stop();
        engine.LFtimeouttimer.stop();
        port.close();
        pump->stop();
    }

    // Polling with an empty rotation: only queued commands go out.
    void startClientOnly()
    {
        engine.SetPollsAan(true);
        engine.pollsuspend = true;
    }

    bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // Counts in named each command the engine names dropped.
    void countdropped(QHash<QString, int> &named)
    {
        QObject::connect(&engine, &DriverEngine::commandsdropped, [&named](const QStringList &c) {
            for (const QString &command : c)
                ++named[command];
        });
    }

    // Polls with the line at its real pace; true once the pump is known and no link step runs.
    bool pollAtTheLinesPace()
    {
        pump->setLineTiming(true);
        engine.SetPollsAan(true);
        return waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); });
    }

    bool waitForEvent(const QString &command, int ms = 5000)
    {
        return waitFor([&] { return eventsFor(command) > 0; }, ms);
    }

    bool waitForTicks(int n)
    {
        const int until = ticks + n;
        return waitFor([&] { return ticks >= until; });
    }

    int eventsFor(const QString &command) const
    {
        int n = 0;
        for (const PumpEvent &e : events)
            n += e.command == command;
        return n;
    }

    QStringList lines() const { return pump->receivedLines(); }

    std::unique_ptr<sim::PumpSim> pump;
    platform::SerialPort port;
    DriverEngine engine;
    RecordingReport report;
    RecordingDecoders decoders;
    QList<PumpEvent> events;
    int ticks = 0;
};

} // namespace

TEST_F(EngineOnPump, RotationOfTenTicks)
{
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 10; }));
    engine.LFpolltimer.stop();
    const QStringList expected = {"rm 80 10", "rm 115 b", "rm 1f0 e", "rm 95 4", "rm 9b 2",
                                  "rm 80 10", "rm 115 b", "rm 1f0 e", "rm 110 2", "rm 9d 2"};
    EXPECT_EQ(lines().mid(0, 10), expected);
    EXPECT_EQ(report.orange, 0);
}

// At 19200 baud a reply comes in pieces over several milliseconds: each is still framed whole,
// in its own tick, without a bad reply or a time-out.
TEST_F(EngineOnPump, RotationWithTheLineAtItsRealPace)
{
    pump->setLineTiming(true);
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return events.size() >= 10; }));
    engine.LFpolltimer.stop();
    const QStringList expected = {"rm 80 10", "rm 115 b", "rm 1f0 e", "rm 95 4", "rm 9b 2",
                                  "rm 80 10", "rm 115 b", "rm 1f0 e", "rm 110 2", "rm 9d 2"};
    QStringList raised;
    for (int i = 0; i < 10; ++i)
        raised << events[i].command;
    EXPECT_EQ(raised, expected);
    EXPECT_EQ(lines().mid(0, 10), expected);
    EXPECT_EQ(report.orange, 0);
    EXPECT_TRUE(report.red.isEmpty());
    EXPECT_FALSE(report.logged(QStringLiteral("=======")));   // no reply taken for another
}

TEST_F(EngineOnPump, AFullRotationRoutesEveryPoll)
{
    QStringList polls;
    for (const QString &p : engine.fastpollist)
        polls << p;
    for (const QString &p : engine.normalpollist)
        polls << p;
    for (const QString &p : engine.slowpollist)
        polls << p;
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString &p : polls) {
                if (eventsFor(p) == 0)
                    return false;
            }
            return true;
        },
        10000));
    engine.LFpolltimer.stop();
    for (const PumpEvent &e : events) {
        SCOPED_TRACE(e.command.toStdString());
        EXPECT_EQ(e.kind, pumpreply::route(e.command).kind);
    }
    EXPECT_FALSE(decoders.identity.isEmpty());
    EXPECT_EQ(report.orange, 0);
}

TEST_F(EngineOnPump, QueuedCommandsOnTheLine)
{
    struct Case {
        const char *what;
        QStringList queued;
        QStringList sent;
    };
    const QStringList inits = {"rm 114", "rm 114", "rm 114", "re 90 8", "rm b0 10",
                               "rm c0 10", "re 30 8", "re 20 8", "re 80 8", "re 10 10"};
    const Case cases[] = {
        {"a read goes once", {"rm 13b 4"}, {"rm 13b 4"}},
        {"a write goes twice, both copies right after the pump's identity", {"wm 13b 5", "rm 13b 1"},
         {"re 80 8", "wm 13b 5", "wm 13b 5", "rm 13b 1"}},
        {"i brings the initial reads behind what waits", {"i", "rm 13b 4"},
         QStringList{"i", "rm 13b 4"} + inits},
    };
    startClientOnly();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pump->clearLog();
        events.clear();
        for (const QString &q : c.queued)
            engine.PumpWrite(q);
        ASSERT_TRUE(waitFor([&] { return eventsFor(c.sent.last()) > 0 && engine.queuecount == 0; }));
        // A driver held up after the identity's reply (a loaded machine) asks it again.
        QStringList sent = lines();
        for (qsizetype i = sent.size() - 1; i > 0; --i) {
            if (sent[i] == QLatin1String("re 80 8") && sent[i - 1] == sent[i])
                sent.removeAt(i);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(engine.queuecount, 0);
    }
    EXPECT_EQ(engine.initcount, 1);
    EXPECT_EQ(report.inits, 1);
    EXPECT_TRUE(report.logged(QStringLiteral("*** new init 1     .........    ")));
    EXPECT_TRUE(decoders.information.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(decoders.information.size(), 84);
    EXPECT_EQ(report.orange, 0);
}

TEST_F(EngineOnPump, AClientCommandTakesThePlaceOfAPoll)
{
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 2; }));
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 6; }));
    engine.LFpolltimer.stop();
    const QStringList sent = lines();
    const int at = int(sent.indexOf(QStringLiteral("rm 13b 4")));
    ASSERT_GE(at, 2);
    // The rotation goes on where it was.
    QStringList polls = sent;
    polls.removeAt(at);
    const QStringList expected = {"rm 80 10", "rm 115 b", "rm 1f0 e", "rm 95 4", "rm 9b 2"};
    EXPECT_EQ(polls.mid(0, 5), expected);
}

TEST_F(EngineOnPump, RejectedRepliesAreRequested)
{
    struct Case {
        const char *what;
        sim::Fault fault;
        int count;
        bool makeerror;
        int sends;
        int events;
        const char *logstart;
    };
    const Case cases[] = {
        {"rejected every time: four sends, then given up", sim::Fault::CorruptHex, -1, false, 4, 0,
         nullptr},
        {"a corrupt digit", sim::Fault::CorruptHex, 1, false, 2, 1, nullptr},
        {"a wrong echo", sim::Fault::WrongEcho, 1, false, 2, 1, "=======.....lastsend     = rm 13b 4"},
        {"noise before the echo", sim::Fault::NoiseBeforeEcho, 1, false, 2, 1,
         "=======.....lastreceived = "},
        {"the make-error switch", sim::Fault::None, 0, true, 2, 1, nullptr},
    };
    startClientOnly();
    const QString command = QStringLiteral("rm 13b 4");
    const QString marker = QStringLiteral("rm 36");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pump->clearLog();
        events.clear();
        report.log.clear();
        report.orange = 0;
        pump->setFault(c.fault, c.count);
        engine.makeerror = c.makeerror;
        engine.PumpWrite(command);
        ASSERT_TRUE(waitFor([&] { return report.orange >= c.sends - c.events; }));
        ASSERT_TRUE(waitFor([&] { return eventsFor(command) >= c.events; }));
        // A command queued afterwards shows where the line went on.
        pump->setFault(sim::Fault::None, 0);
        engine.PumpWrite(marker);
        ASSERT_TRUE(waitForEvent(marker));
        EXPECT_EQ(lines(), QStringList(c.sends, command) + QStringList{marker});
        EXPECT_EQ(eventsFor(command), c.events);
        EXPECT_EQ(report.orange, c.sends - c.events);
        EXPECT_EQ(engine.resendcount, 0);
        if (c.logstart) {
            EXPECT_TRUE(report.logged(QString::fromLatin1(c.logstart)));
        }
    }
}

TEST_F(EngineOnPump, SendBlock)
{
    startClientOnly();
    pump->setReplyDelay(400);
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 1; }));
    bool on = true;
    EXPECT_TRUE(engine.blokdriverevents(on));
    engine.PumpWrite(QStringLiteral("rm 36"));
    // The reply to what went out before still arrives and is announced.
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 13b 4")));
    ASSERT_TRUE(waitForTicks(10));
    EXPECT_EQ(lines(), QStringList{"rm 13b 4"});
    EXPECT_EQ(engine.queuecount, 1);

    bool off = false;
    EXPECT_FALSE(engine.blokdriverevents(off));
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 36")));
    EXPECT_EQ(lines(), (QStringList{"rm 13b 4", "rm 36"}));
}

TEST_F(EngineOnPump, PollSuspendSendsNothingAndKeepsTheTimeOutAway)
{
    startClientOnly();
    engine.PumpWrite(QStringLiteral("rm 36"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 36")));
    // Well past the 500 ms time-out: every tick's receive step restarts it.
    ASSERT_TRUE(waitForTicks(25));
    EXPECT_EQ(lines(), QStringList{"rm 36"});
    EXPECT_FALSE(report.logged(QStringLiteral("-------time out--------")));
    EXPECT_TRUE(report.red.isEmpty());
    EXPECT_TRUE(engine.replyawaited);
}

TEST_F(EngineOnPump, AReplyCutShortEndsInTheTimeOut)
{
    startClientOnly();
    bool on = true;
    engine.blokdriverevents(on);
    engine.PumpWrite(QStringLiteral("rm 80 10"));
    engine.PumpWrite(QStringLiteral("rm 36"));
    engine.PumpWrite(QStringLiteral("rm 38"));
    pump->setFault(sim::Fault::CutShort, 1);
    bool off = false;
    engine.blokdriverevents(off);

    ASSERT_TRUE(waitFor([&] { return report.red.size() >= 2; }));
    EXPECT_TRUE(report.red[0]);
    EXPECT_FALSE(report.red[1]);
    EXPECT_TRUE(report.logged(QStringLiteral("-------time out--------")));
    // The queue was emptied: the commands behind never go out.
    EXPECT_EQ(engine.queuecount, 0);
    EXPECT_EQ(engine.waitingcount, 0);
    EXPECT_EQ(engine.queuereadindex, 0);
    EXPECT_EQ(engine.queuewriteindex, 0);
    EXPECT_TRUE(events.isEmpty());

    // The line may answer with another pump now: its identity goes out first and its
    // information line is read, and the remains of the cut reply are gone, so that they are
    // answered cleanly.
    ASSERT_TRUE(waitForEvent(QStringLiteral("i")));
    EXPECT_EQ(lines().mid(0, 3), (QStringList{"rm 80 10", "re 80 8", "i"}));
    EXPECT_EQ(eventsFor(QStringLiteral("re 80 8")), 1);
    EXPECT_FALSE(lines().contains(QStringLiteral("rm 36")));
    EXPECT_FALSE(lines().contains(QStringLiteral("rm 38")));

    // With the polls back the time-out stays away: the next command is answered cleanly.
    engine.pollsuspend = false;
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 80 10")));
    engine.PumpWrite(QStringLiteral("rm 36"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 36")));
    EXPECT_EQ(report.orange, 0);
}

// A reply that does not come is not asked for again; but the reply to a later command shows
// that the line lost one, and whatever pump answers now may be another one: its identity and
// information line go out before anything else, and the unanswered command is named dropped.
TEST_F(EngineOnPump, AMissingReplyIsNotRequestedAndBreaksTheLine)
{
    QList<QStringList> reported;
    QStringList why;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    startClientOnly();
    pump->setFault(sim::Fault::NoReply, 1);
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    engine.PumpWrite(QStringLiteral("rm 36"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("i")));
    EXPECT_EQ(lines().mid(0, 4), (QStringList{"rm 13b 4", "rm 36", "re 80 8", "i"}));
    EXPECT_EQ(eventsFor(QStringLiteral("rm 13b 4")), 0);
    EXPECT_EQ(eventsFor(QStringLiteral("rm 36")), 1);
    EXPECT_EQ(reported, QList<QStringList>{{QStringLiteral("rm 13b 4")}});
    EXPECT_EQ(why, QStringList{QStringLiteral("no reply to rm 13b 4")});
    EXPECT_FALSE(report.logged(QStringLiteral("-------time out--------")));
}

// Commands sent since the pump's last reply may have gone with a line that was lost: the queue
// emptied for the loss names them with what still waits. A reply shows that the line carried
// what went before it.
TEST_F(EngineOnPump, ALostLineReportsWhatWentOutUnansweredWithWhatWaits)
{
    QList<QStringList> reported;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    startClientOnly();
    // The send steps by hand: two reads go out unanswered, a write waits.
    engine.LFpolltimer.stop();
    pump->setFault(sim::Fault::NoReply, -1);
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    engine.PumpWrite(QStringLiteral("rm 36"));
    engine.PumpWrite(QStringLiteral("we 1c5 1e"));
    engine.CommSendHndl();
    engine.CommSendHndl();
    ASSERT_TRUE(pump->waitForLines(2, 5000));
    // All of them are named, in order.
    engine.emptyqueue(true);
    EXPECT_EQ(reported, (QList<QStringList>{{"rm 13b 4", "rm 36", "we 1c5 1e", "we 1c5 1e"}}));

    reported.clear();
    pump->setFault(sim::Fault::None);
    engine.LFpolltimer.start();
    engine.PumpWrite(QStringLiteral("rm 36"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 36")));
    engine.emptyqueue(true);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(EngineOnPump, WaitingCountHoldsUntilTheLastReply)
{
    startClientOnly();
    pump->setReplyDelay(400);
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    qint32 waiting = -1;
    engine.SendCommandWaiting(waiting);
    EXPECT_EQ(waiting, 1);
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 1; }));
    ASSERT_TRUE(waitFor([&] { return engine.queuecount == 0; }));
    EXPECT_EQ(engine.waitingcount, 1);
    ASSERT_TRUE(waitForEvent(QStringLiteral("rm 13b 4")));
    ASSERT_TRUE(waitFor([&] { return engine.waitingcount == 0; }));
}

TEST_F(EngineOnPump, ClosedPortMeansTimeOutsUntilItIsBack)
{
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return events.size() >= 3; }));
    port.close();
    ASSERT_TRUE(waitFor([&] { return report.red.size() >= 4; }));
    EXPECT_GE(report.log.count(QStringLiteral("-------time out--------")), 2);

    ASSERT_TRUE(port.open());
    const qsizetype before = events.size();
    ASSERT_TRUE(waitFor([&] { return events.size() >= before + 3; }));
}

// What counts as a break of the line, and what does not: only a sign that a request went
// unanswered starts a link step. A pump that answers late, or the driver itself standing still
// while the pump's reply waits on the line, is no such sign.
TEST_F(EngineOnPump, OnlyARequestLeftUnansweredBreaksTheLine)
{
    enum class Trouble { SlowReplies, DriverStandsStill, NoReply, ReplyCutShort };
    struct Case {
        const char *name;
        Trouble trouble;
        QString why;   // of the link step, empty for none
    };
    const Case cases[] = {
        {"replies that begin 400 ms late", Trouble::SlowReplies, {}},
        {"the driver standing still 1.5 s", Trouble::DriverStandsStill, {}},
        {"no reply at all", Trouble::NoReply, QStringLiteral("no reply")},
        {"a reply cut short", Trouble::ReplyCutShort, QStringLiteral("reply time-out")},
    };
    QStringList why;
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return events.size() >= 20; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        why.clear();
        switch (c.trouble) {
        case Trouble::SlowReplies: pump->setFault(sim::Fault::SlowReply, 3); break;
        case Trouble::DriverStandsStill:
            // The event loop held up, as by a debugger or SIGSTOP: the pump's reply waits.
            QTimer::singleShot(0, [] { QThread::msleep(1500); });
            break;
        case Trouble::NoReply: pump->setFault(sim::Fault::NoReply, -1); break;
        case Trouble::ReplyCutShort: pump->setFault(sim::Fault::CutShort, 1); break;
        }
        if (c.why.isEmpty()) {
            // Well past the trouble, with replies flowing again.
            const qsizetype from = events.size();
            ASSERT_TRUE(waitFor([&] { return events.size() >= from + 60; }, 10000));
            EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
        } else {
            ASSERT_TRUE(waitFor([&] { return !why.isEmpty(); }, 3000));
            EXPECT_EQ(why.first(), c.why);
            pump->setFault(sim::Fault::None);
            ASSERT_TRUE(waitFor([&] { return !engine.linking(); }, 5000));
        }
    }
}

// A link step whose reads get only spoiled replies (the line back after a cut, every reply
// corrupt): at its bound the writes it held are dropped and told (pumpunknown), the polls run
// again, and its reads go at the slow poll's pace. They are never sent later.
TEST_F(EngineOnPump, ALinkStepThatReadsNoIdentityEndsAtItsBound)
{
    QList<QStringList> reported;
    QStringList unknown;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::pumpunknown, [&](const QString &w) { unknown << w; });
    QElapsedTimer since;
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &) {
        if (!since.isValid())
            since.start();
    });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return events.size() >= 10; }));
    pump->setFault(sim::Fault::NoReply, -1);
    ASSERT_TRUE(waitFor([&] { return engine.linking(); }, 3000));
    pump->setFault(sim::Fault::CorruptHex, -1);
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("we 1c5 1e")));
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 13c 1e")));
    ASSERT_TRUE(waitFor([&] { return !unknown.isEmpty(); }, 6000));
    EXPECT_LE(since.elapsed(), DriverEngine::LinkBoundMs + 500);
    EXPECT_EQ(unknown.first(), QStringLiteral("identity not read"));
    EXPECT_TRUE(reported.contains((QStringList{"we 1c5 1e", "we 1c5 1e", "wm 13c 1e", "wm 13c 1e"})));
    EXPECT_TRUE(report.errorflag);
    EXPECT_EQ(report.status.last(), QStringLiteral("pump identity not read: writes are not sent"));
    // Polls between the step's reads, which come at the slow pace.
    pump->clearLog();
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 30; }));
    const QStringList sent = lines().mid(0, 30);
    const qsizetype linkreads = sent.count(QStringLiteral("re 80 8")) + sent.count(QStringLiteral("i"));
    EXPECT_LE(linkreads, 8) << sent.join(u',').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("rm 80 10")) && sent.contains(QStringLiteral("rm 115 b")));
    // A write given past the bound, the replies still spoiled: told within the bound of its
    // giving, however often the resent polls go before it.
    unknown.clear();
    reported.clear();
    QElapsedTimer given;
    given.start();
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 13c 2f")));
    ASSERT_TRUE(waitFor([&] { return !unknown.isEmpty(); }, 6000));
    EXPECT_LE(given.elapsed(), DriverEngine::LinkBoundMs + 500);
    EXPECT_TRUE(reported.contains((QStringList{"wm 13c 2f", "wm 13c 2f"})));
    // Good replies again: the identity is read, and nothing held goes out.
    pump->setFault(sim::Fault::None);
    ASSERT_TRUE(waitFor([&] { return !engine.linking(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return lines().size() >= 80; }));
    EXPECT_FALSE(lines().contains(QStringLiteral("we 1c5 1e")));
    EXPECT_FALSE(lines().contains(QStringLiteral("wm 13c 1e")));
    EXPECT_FALSE(lines().contains(QStringLiteral("wm 13c 2f")));
}

// A pump that answers late (a USB-serial converter adds to each way, a pump busy with its EEPROM
// more) gets every write: each copy follows an identity read whose answer came as late. Nothing
// is dropped and no link step begins.
TEST_F(EngineOnPump, EveryWriteReachesAPumpThatAnswersLate)
{
    QList<QStringList> reported;
    QStringList unknown;
    QStringList why;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::pumpunknown, [&](const QString &w) { unknown << w; });
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    ASSERT_TRUE(pollAtTheLinesPace());
    int value = 0x10;
    for (const int late : {0, 20, 50, 100, 200, 450}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        const QString we = QStringLiteral("we 1c5 %1").arg(++value, 0, 16);
        const QString wm = QStringLiteral("wm 13c %1").arg(value, 0, 16);
        ASSERT_TRUE(engine.PumpWrite(we));
        ASSERT_TRUE(engine.PumpWrite(wm));
        ASSERT_TRUE(waitFor([&] { return eventsFor(wm) == 2; }, 10000)) << lines().join(u',').toStdString();
        EXPECT_EQ(lines().count(we), 2);
        EXPECT_EQ(lines().count(wm), 2);
    }
    EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(u',').toStdString();
    EXPECT_TRUE(unknown.isEmpty());
    EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
}

// Another pump behind the line with nothing missing between (swapped between two replies):
// a write still goes only to the pump it was queued for, since the pump's identity is read
// right before each copy. It is dropped and told, and the new pump is read.
TEST_F(EngineOnPump, AWriteGoesOnlyRightAfterItsPumpsIdentity)
{
    QList<QStringList> reported;
    QStringList why;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return !engine.pumpidentity().isEmpty(); }));
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 13c 5")));
    ASSERT_TRUE(waitFor([&] { return eventsFor(QStringLiteral("wm 13c 5")) == 2; }));
    sim::ProfileChanges changes;
    changes.firmware = QStringLiteral("7.50");
    QString error;
    ASSERT_TRUE(pump->replacePump(QStringLiteral("R62"), changes, &error)) << error.toStdString();
    pump->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x51)));
    pump->clearLog();
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 13c 6")));
    ASSERT_TRUE(waitFor([&] { return why.contains(QStringLiteral("another pump answers")); }));
    EXPECT_EQ(reported, (QList<QStringList>{{QStringLiteral("wm 13c 6"), QStringLiteral("wm 13c 6")}}));
    ASSERT_TRUE(waitFor([&] { return !engine.linking() && lines().size() >= 20; }));
    EXPECT_FALSE(lines().contains(QStringLiteral("wm 13c 6")));
    // A write queued for the new pump goes to it.
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 13c 7")));
    ASSERT_TRUE(waitFor([&] { return lines().count(QStringLiteral("wm 13c 7")) == 2; }));
}

// A client's write carries the identity of the pump its user saw: it goes only to that pump, and
// a write for another pump than the one on the line is named dropped at once.
TEST_F(EngineOnPump, AWriteForThePumpItsClientSawGoesOnlyToThatPump)
{
    QList<QStringList> reported;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8; }));
    const QString ours = QString::fromLatin1(engine.pumpidentity().toHex(' '));
    QByteArray otherbytes = engine.pumpidentity();
    otherbytes[4] = char(otherbytes[4] + 1);
    const QString other = QString::fromLatin1(otherbytes.toHex(' '));
    struct Case {
        const char *name;
        QString identity;
        bool sent;
    };
    const Case cases[] = {
        {"the pump on the line", ours, true},
        {"no identity given", QString(), true},
        {"not an identity", QStringLiteral("43 13"), true},
        {"another pump", other, false},
    };
    int value = 0x20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        const QString command = QStringLiteral("wm 13c %1").arg(++value, 0, 16);
        EXPECT_TRUE(engine.PumpWriteFor(command, c.identity));
        if (c.sent) {
            ASSERT_TRUE(waitFor([&] { return lines().count(command) == 2; }));
            EXPECT_TRUE(reported.isEmpty());
        } else {
            EXPECT_EQ(reported, (QList<QStringList>{{command, command}}));
            const qsizetype from = events.size();
            ASSERT_TRUE(waitFor([&] { return events.size() >= from + 20; }));
            EXPECT_FALSE(lines().contains(command));
        }
    }
}

// Replies cut part-way while a client writes steadily, so that writes wait for their identity
// reads when a cut comes: each cut ends in a reply time-out, and the line goes on after it.
// Every write is carried out or named within its bound, and something goes out all along. (A
// time-out that waited inside the engine's own wait for the rest of a reply froze the line for
// good: writes neither sent nor named.)
TEST_F(EngineOnPump, RepliesCutWhileWritesWaitNeverStopTheLine)
{
    QHash<QString, int> named;
    countdropped(named);
    ASSERT_TRUE(pollAtTheLinesPace());
    int value = 0;
    for (const int late : {0, 100}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        pump->clearLog();
        QStringList writes;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            const QString command = nextwrite(value);
            if (engine.PumpWrite(command))
                writes << command;
        });
        writer.start(200);
        for (int cut = 0; cut < 6; ++cut) {
            // The next reply stops halfway: a poll's, a write's or the identity read's it waits
            // for. The line goes on after it: more goes out to the pump.
            pump->setFault(sim::Fault::CutShort, 1);
            const qsizetype before = lines().size();
            ASSERT_TRUE(waitFor([&] { return lines().size() > before + 6; }, 4000))
                << "cut " << cut << ": the line stands still; sent last: " << lines().mid(before).join(u',').toStdString();
        }
        writer.stop();
        const QStringList given = writes;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QString &w : given) {
                    if (lines().count(w) + named.value(w) < 2)
                        return false;
                }
                return true;
            },
            DriverEngine::LinkBoundMs + 3000));
        EXPECT_TRUE(std::any_of(given.begin(), given.end(), [&](const QString &w) { return lines().contains(w); }))
            << "no write reached the pump";
    }
}

// A pump that answers late is asked each read of a link step once: again only after the reply
// time-out. Its one information line reaches the clients once. The information line is asked
// once the identity has come, so its reply begins late ms plus the driver's turn after the
// identity's last byte: at 450 ms a loaded machine has some 30 ms left before the line is silent
// for the time-out and the read is rightly asked again; 400 ms leaves it some 80.
TEST_F(EngineOnPump, ALinkStepAsksAPumpThatAnswersLateEachReadOnce)
{
    int infolines = 0;
    QObject::connect(&engine, &DriverEngine::PumpReady, [&](prCommand &kind, QString &, QString &) {
        infolines += kind == prcPumpInfo;
    });
    ASSERT_TRUE(pollAtTheLinesPace());
    for (const int late : {100, 300, 400}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        // The reads the last step brought with it are gone first, and the line answered all it
        // holds (an identity poll still on it would answer the step's identity read).
        engine.pollsuspend = true;
        ASSERT_TRUE(waitFor([&] { return engine.queuecount == 0 && !engine.linerule().unanswered(); }, 10000));
        engine.pollsuspend = false;
        pump->clearLog();
        infolines = 0;
        engine.beginlink(QStringLiteral("port change"));
        // What went out during the step (the first reads it brings follow its end).
        QStringList step;
        ASSERT_TRUE(waitFor(
            [&] {
                step = lines();
                return !engine.linking();
            },
            5000));
        EXPECT_EQ(step.count(QStringLiteral("re 80 8")), 1) << step.join(u',').toStdString();
        EXPECT_EQ(step.count(QStringLiteral("i")), 1) << step.join(u',').toStdString();
        ASSERT_TRUE(waitFor([&] { return infolines >= 1; }, 3000));
        EXPECT_EQ(infolines, 1);
    }
}

// A pump that falls silent during a link step: the silence is a break there too, and a client's
// read that went out in the step's turns is given up and named within the silence's second, not
// left awaited (the replies of the pump answering again would be taken for it).
TEST_F(EngineOnPump, ASilenceDuringALinkStepGivesUpWhatWentOut)
{
    QElapsedTimer clock;
    clock.start();
    qint64 named = -1;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) {
        if (named < 0 && c.contains(QStringLiteral("rm 13b 4")))
            named = clock.elapsed();
    });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); }));
    pump->setFault(sim::Fault::NoReply);
    ASSERT_TRUE(waitFor([&] { return engine.linking(); }));
    pump->clearLog();
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("rm 13b 4")));
    ASSERT_TRUE(waitFor([&] { return lines().contains(QStringLiteral("rm 13b 4")); }));
    const qint64 sent = clock.elapsed();
    ASSERT_TRUE(waitFor([&] { return named >= 0; }, 2500)) << "not named; the pump got " << lines().join(u',').toStdString();
    EXPECT_LT(named - sent, 1500);
    pump->setFault(sim::Fault::None);
    EXPECT_TRUE(waitFor([&] { return !engine.linking(); }));
}

// A client writing steadily to a pump that answers late: both copies of a write go on one
// identity read, a poll goes between one write and the next, and every write is carried out in
// order or, held past the bound since it was given, told; the polls go on all the while.
TEST_F(EngineOnPump, ASteadyWriterToALatePumpKeepsThePollsAndEachWriteItsBound)
{
    QHash<QString, int> named;
    countdropped(named);
    ASSERT_TRUE(pollAtTheLinesPace());
    int value = 0;
    for (const int late : {50, 200, 450}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        pump->clearLog();
        QHash<QString, qint64> given;
        QStringList order;
        QElapsedTimer clock;
        clock.start();
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            const QString command = nextwrite(value);
            ASSERT_TRUE(engine.PumpWrite(command));
            given.insert(command, clock.elapsed());
            order << command;
        });
        writer.start(200);
        // While writes wait, the polls keep coming: one at least every 2 s.
        QStringList polls;
        for (const auto *list : {&engine.fastpollist})
            polls << QStringList(list->begin(), list->end());
        for (const QString &p : engine.normalpollist)
            polls << p;
        qint64 lastpoll = 0;
        qsizetype seen = 0;
        ASSERT_TRUE(waitFor([&] {
            const QStringList lines = pump->receivedLines();
            for (; seen < lines.size(); ++seen) {
                if (polls.contains(lines[seen]))
                    lastpoll = clock.elapsed();
            }
            EXPECT_LT(clock.elapsed() - lastpoll, 2000) << "no poll for 2 s";
            return clock.elapsed() > 6000;
        }, 20000));
        writer.stop();
        // Each write carried out (both copies, in the order given) or told, within its bound.
        ASSERT_TRUE(waitFor([&] {
            for (const QString &w : order) {
                if (pump->receivedLines().count(w) + named.value(w) < 2)
                    return false;
            }
            return true;
        }, DriverEngine::LinkBoundMs + 3000));
        QStringList carried;
        for (const QString &line : pump->receivedLines()) {
            if (given.contains(line) && !carried.contains(line))
                carried << line;
        }
        QStringList inorder = order;
        inorder.removeIf([&](const QString &w) { return !carried.contains(w); });
        EXPECT_EQ(carried, inorder);
        EXPECT_FALSE(carried.isEmpty());
    }
}

// The driver standing still (a debugger, SIGSTOP, a starved machine) for longer than the bound
// with the same pump answering: the writes it held go out when it runs again, also those that
// came in while it stood (delivered on the resume); none is dropped, no pump is "unknown".
TEST_F(EngineOnPump, ADriverThatStoodStillDropsNoneOfTheWritesItHolds)
{
    QList<QStringList> reported;
    QStringList unknown;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::pumpunknown, [&](const QString &w) { unknown << w; });
    pump->setLineTiming(true);
    pump->setReplyDelay(100);
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); }));
    const QStringList before = {"wm 13c 41", "wm 13c 42", "wm 13c 43"};
    for (const QString &w : before)
        ASSERT_TRUE(engine.PumpWrite(w));
    // The event loop held up 4 s (the bound is 3 s); a write arrives as it runs again.
    QTimer::singleShot(0, [&] {
        QThread::msleep(4000);
        engine.PumpWrite(QStringLiteral("wm 13c 44"));
    });
    ASSERT_TRUE(waitFor([&] { return lines().count(QStringLiteral("wm 13c 44")) == 2; }, 10000))
        << lines().join(u',').toStdString();
    for (const QString &w : before)
        EXPECT_EQ(lines().count(w), 2) << w.toStdString();
    EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(u',').toStdString();
    EXPECT_TRUE(unknown.isEmpty());
}

// A pump that answers late has several requests on the line: a spoiled reply to one of them
// brings that one again, not the last one sent, which would lose it without a word.
TEST_F(EngineOnPump, ASpoiledReplyOfAPumpThatAnswersLateBringsItsOwnRequestAgain)
{
    QList<QStringList> reported;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setReplyDelay(200);
    // Only the queue's commands from here on.
    engine.pollsuspend = true;
    const sim::Fault spoils[] = {sim::Fault::CorruptHex, sim::Fault::NoiseBeforeEcho};
    int n = 0;
    for (const sim::Fault spoil : spoils) {
        SCOPED_TRACE(int(spoil));
        ASSERT_TRUE(waitFor([&] { return engine.queuecount == 0 && !engine.linerule().unanswered(); }));
        const QString first = QStringLiteral("rm 50%1 1").arg(n++);
        const QString second = QStringLiteral("rm 50%1 1").arg(n++);
        // The first one's reply is spoiled while the second is on the line already.
        pump->setFault(spoil, 1);
        ASSERT_TRUE(engine.PumpWrite(first));
        ASSERT_TRUE(engine.PumpWrite(second));
        EXPECT_TRUE(waitForEvent(first, 5000)) << lines().join(u',').toStdString();
        EXPECT_TRUE(waitForEvent(second, 5000));
        EXPECT_EQ(lines().count(first), 2);
    }
    EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(u',').toStdString();
}


namespace {

// Follows each write a test gives: when it was given, and when it was settled, carried out (both
// copies on the pump's line) or named dropped, on the test's clock. Sampled every 10 ms, and
// watched for the polls among what the pump received.
class WriteWatch {
public:
    WriteWatch(DriverEngine &engine, sim::PumpSim &pump) : m_pump(pump)
    {
        m_clock.start();
        QObject::connect(&engine, &DriverEngine::commandsdropped, &m_sampler, [this](const QStringList &c) {
            for (const QString &command : c)
                ++m_named[command];
        });
        for (const QString &p : engine.fastpollist)
            m_polls << p;
        for (const QString &p : engine.normalpollist)
            m_polls << p;
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
        m_sampler.start(10);
    }

    void given(const QString &command) { m_writes.append({command, m_clock.elapsed(), -1, false}); }
    qint64 now() const { return m_clock.elapsed(); }
    bool allsettled() const
    {
        return std::all_of(m_writes.begin(), m_writes.end(), [](const Write &w) { return w.settled >= 0; });
    }
    // The longest a write waited to be settled (an unsettled one counts until now).
    qint64 longestwait() const
    {
        qint64 longest = 0;
        for (const Write &w : m_writes)
            longest = qMax(longest, (w.settled >= 0 ? w.settled : now()) - w.at);
        return longest;
    }
    int carried() const
    {
        return int(std::count_if(m_writes.begin(), m_writes.end(), [](const Write &w) { return w.carried; }));
    }
    int count() const { return int(m_writes.size()); }
    // The longest stretch without a poll since from.
    qint64 longestwithoutpoll() const { return qMax(m_pollgap, now() - m_lastpoll); }
    void resetpolls()
    {
        m_lastpoll = now();
        m_pollgap = 0;
    }

private:
    struct Write {
        QString command;
        qint64 at;
        qint64 settled;
        bool carried;
    };
    void sample()
    {
        const QStringList lines = m_pump.receivedLines();
        for (; m_seen < lines.size(); ++m_seen) {
            if (m_polls.contains(lines[m_seen])) {
                m_pollgap = qMax(m_pollgap, now() - m_lastpoll);
                m_lastpoll = now();
            }
        }
        for (Write &w : m_writes) {
            if (w.settled >= 0)
                continue;
            const int copies = int(lines.count(w.command));
            if (copies + m_named.value(w.command) >= 2) {
                w.settled = now();
                w.carried = copies == 2;
            }
        }
    }

    sim::PumpSim &m_pump;
    QElapsedTimer m_clock;
    QTimer m_sampler;
    QStringList m_polls;
    QHash<QString, int> m_named;
    QList<Write> m_writes;
    qsizetype m_seen = 0;
    qint64 m_lastpoll = 0;
    qint64 m_pollgap = 0;
};

// A client writing every 0.2 s (each write to a cell of its own, from value on), each write given
// to watch, until watch's clock passes untilms; false when it did not within ms.
bool writesteadily(DriverEngine &engine, WriteWatch &watch, int &value, qint64 untilms, int ms)
{
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const QString command = nextwrite(value);
        ASSERT_TRUE(engine.PumpWrite(command));
        watch.given(command);
    });
    writer.start(200);
    return QTest::qWaitFor([&] { return watch.now() > untilms; }, ms);
}

} // namespace

// A pump whose firmware answers one request at a time: a request that comes while it answers the
// one before waits, and each reply begins its lateness after the reply before ended. The driver
// puts no more on the line than such a pump works through, so that a write's identity read is
// not answered after all that piled up before it: each write given after a while of polls alone
// is carried out within its bound, none dropped.
TEST_F(EngineOnPump, APumpThatAnswersInTurnGetsEachWriteGivenOneAtATime)
{
    QStringList unknown;
    QObject::connect(&engine, &DriverEngine::pumpunknown, [&](const QString &w) { unknown << w; });
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setInTurn(true);
    WriteWatch watch(engine, *pump);
    int value = 0x20;
    for (const int late : {150, 200, 400}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        for (int n = 0; n < 2; ++n) {
            // The polls alone for a while, as between a user's changes.
            QTest::qWait(1500);
            const QString command = QStringLiteral("wm 13c %1").arg(++value, 0, 16);
            ASSERT_TRUE(engine.PumpWrite(command));
            watch.given(command);
            ASSERT_TRUE(waitFor([&] { return watch.allsettled(); }, 15000)) << "a write neither carried out nor told";
        }
    }
    EXPECT_EQ(watch.carried(), watch.count());
    // Carried out within the bound, the reply time-out for its last reply beside it.
    EXPECT_LE(watch.longestwait(), DriverEngine::LinkBoundMs + DriverEngine::ReplyTimeoutMs);
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(u',').toStdString();
}

// A client writing every 0.2 s to a pump that answers in turn, more than it can take: every write
// is carried out or told within its bound, and the polls go on between them.
TEST_F(EngineOnPump, APumpThatAnswersInTurnGetsASteadyWritersWritesOrTellsThemInTime)
{
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setInTurn(true);
    int value = 0;
    for (const int late : {150, 200, 400}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        WriteWatch watch(engine, *pump);
        ASSERT_TRUE(writesteadily(engine, watch, value, 6000, 10000));
        ASSERT_TRUE(waitFor([&] { return watch.allsettled(); }, 15000)) << "a write neither carried out nor told";
        EXPECT_LE(watch.longestwait(), DriverEngine::LinkBoundMs + DriverEngine::ReplyTimeoutMs + late);
        EXPECT_GT(watch.carried(), 0);
        // A poll between each write and the next: at least every 5 s, as the seeded run holds it.
        EXPECT_LT(watch.longestwithoutpoll(), 5000);
    }
}

// A client reading beside a steady writer, to a pump that answers in turn and then at once again
// (what the slower pace let pile up still answered at it): a read waits behind the writes given
// before it, each held at most its bound, and is answered or named within that bound, the reply
// time-out and the time the pump takes over what was on the line before it. None is left waiting.
TEST_F(EngineOnPump, AReadBehindAWritersWritesIsAnsweredOrToldWhateverThePumpsPace)
{
    pump->setLineTiming(true);
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); }));
    QHash<QString, int> named;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) {
        for (const QString &command : c)
            ++named[command];
    });
    int value = 0;
    int readno = 0;
    for (const int late : {200, 400}) {
        SCOPED_TRACE(late);
        QElapsedTimer clock;
        clock.start();
        struct Read {
            QString command;
            qint64 given;
        };
        QList<Read> reads;
        QHash<QString, qint64> settled;
        const auto settle = [&] {
            for (const Read &r : std::as_const(reads)) {
                if (!settled.contains(r.command) && (eventsFor(r.command) > 0 || named.value(r.command) > 0))
                    settled.insert(r.command, clock.elapsed() - r.given);
            }
        };
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { settle(); });
        sampler.start(10);
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] { ASSERT_TRUE(engine.PumpWrite(nextwrite(value))); });
        // Two reads at most on their way, as a client that waits for its replies.
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            if (reads.size() - settled.size() >= 2)
                return;
            const QString command = QStringLiteral("rm %1 1").arg(0x600 + readno++, 0, 16);
            reads.append({command, clock.elapsed()});
            ASSERT_TRUE(engine.PumpWrite(command));
        });
        pump->setInTurn(true);
        pump->setReplyDelay(late);
        writer.start(200);
        reader.start(250);
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() > 4000; }, 8000));
        // Prompt again: what piled up is answered first, at the pace it came at.
        pump->setInTurn(false);
        pump->setReplyDelay(2);
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() > 7000; }, 8000));
        writer.stop();
        reader.stop();
        ASSERT_TRUE(waitFor([&] { return settled.size() == reads.size(); }, 15000))
            << settled.size() << " of " << reads.size() << " reads answered or told";
        qint64 longest = 0;
        for (const qint64 ms : std::as_const(settled))
            longest = qMax(longest, ms);
        // The writes before it held their bound at most; then the pump's backlog at its pace.
        EXPECT_LE(longest, DriverEngine::LinkBoundMs + DriverEngine::ReplyTimeoutMs + LineRule::MostOnLine * (late + 40));
        EXPECT_GE(reads.size(), 4);
    }
}

// Clients reading one behind another (their next reads queued before the last are answered) from
// a pump that answers in turn 400-500 ms a reply: every turn the pump's pace leaves could go to a
// read, yet a poll takes one at least every 3.5 s, and the reads are all answered. (Reads first every
// turn, no poll went for 13 s.)
TEST_F(EngineOnPump, ClientsReadingOneBehindAnotherLeaveThePollsTheirTurn)
{
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setInTurn(true);
    QStringList polls;
    for (const auto *list : {&engine.fastpollist})
        polls << QStringList(list->begin(), list->end());
    polls << QStringList(engine.normalpollist.begin(), engine.normalpollist.end());
    polls << QStringList(engine.slowpollist.begin(), engine.slowpollist.end());
    int readno = 0;
    for (const int late : {400, 500}) {
        SCOPED_TRACE(late);
        pump->setReplyDelay(late);
        // The pace learnt (no more than two on the line), and what the pace before let pile up
        // answered: that backlog is the pace rule's.
        ASSERT_TRUE(waitFor([&] { return engine.linerule().online() == LineRule::FewestOnLine; }, 10000));
        const qsizetype answered = events.size();
        ASSERT_TRUE(waitFor([&] { return events.size() >= answered + LineRule::MostOnLine; }, 10000));
        pump->clearLog();
        QElapsedTimer clock;
        clock.start();
        qint64 lastpoll = 0;
        qint64 longest = 0;
        qsizetype seen = 0;
        QStringList given;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            const QStringList received = pump->receivedLines();
            for (; seen < received.size(); ++seen) {
                if (polls.contains(received[seen])) {
                    longest = qMax(longest, clock.elapsed() - lastpoll);
                    lastpoll = clock.elapsed();
                }
            }
            // Three reads waiting at all times.
            const auto waiting = std::count_if(given.cbegin(), given.cend(), [&](const QString &r) { return eventsFor(r) == 0; });
            for (auto n = waiting; n < 3; ++n) {
                given << QStringLiteral("rm %1 1").arg(0x600 + readno++, 0, 16);
                ASSERT_TRUE(engine.PumpWrite(given.last()));
            }
        });
        reader.start(20);
        ASSERT_TRUE(waitFor([&] { return clock.elapsed() > 6000; }, 10000));
        reader.stop();
        longest = qMax(longest, clock.elapsed() - lastpoll);
        EXPECT_LT(longest, 3500) << "sent last: " << pump->receivedLines().mid(qMax(0, int(pump->receivedLines().size()) - 8)).join(u',').toStdString();
        EXPECT_TRUE(waitFor([&] {
            return std::all_of(given.cbegin(), given.cend(), [&](const QString &r) { return eventsFor(r) > 0; });
        }, 10000)) << "a read left unanswered";
    }
}

// On a loaded machine the driver's event loop turns slowly (here it is held up 50 ms at a time,
// nearly all the while, as a machine at load 50 holds a process): a write's identity answer comes
// in while other events run, or a wait on the line ends late. The answer's moment is that of the
// read that brought its last byte, so the write follows it: writes are carried out and the polls
// go on. (Dated back to the read before, nearly every answer counted as stale, and a stale one
// brought the next identity read at once: nothing but identity reads went out.)
TEST_F(EngineOnPump, UnderABusyLoopTheWritesIdentityReadsAreTakenAndThePollsGoOn)
{
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setReplyDelay(100);
    QTimer load;
    QObject::connect(&load, &QTimer::timeout, [] { QThread::msleep(50); });
    load.start(5);
    WriteWatch watch(engine, *pump);
    int value = 0;
    ASSERT_TRUE(writesteadily(engine, watch, value, 5000, 10000));
    ASSERT_TRUE(waitFor([&] { return watch.allsettled(); }, 10000));
    load.stop();
    EXPECT_GE(watch.carried(), watch.count() / 2) << "of " << watch.count();
    EXPECT_LT(watch.longestwithoutpoll(), 2000);
}

// A driver held up between the read that brought a write's identity answer and the write (here
// each of three answers is held 20 ms in the diagnostics window's refresh): the write does not
// follow a stale answer; its turn is spent, a poll goes before its pump is read again, and the
// diagnostics log counts the stale reads. Once the driver keeps up, the write goes.
TEST_F(EngineOnPump, AStaleIdentityReadIsCountedAndAPollGoesBeforeTheNext)
{
    class SlowReport : public RecordingReport {
    public:
        int hold = 0;
        void inbuftext(const QString &text) override
        {
            if (hold > 0 && text.startsWith(QLatin1String("re 80 8"))) {
                --hold;
                QThread::msleep(20);
            }
            RecordingReport::inbuftext(text);
        }
    } slow;
    engine.setreport(&slow);
    const auto back = qScopeGuard([&] { engine.setreport(&report); });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); }));
    slow.hold = 3;
    pump->clearLog();
    ASSERT_TRUE(engine.PumpWrite(QStringLiteral("wm 500 1")));
    ASSERT_TRUE(waitFor([&] { return lines().contains(QStringLiteral("wm 500 1")); }))
        << lines().join(u',').toStdString();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(slow.log.contains(QStringLiteral(
            ">>> the identity read for a write is not fresh: read again after a poll (%1 stale so far)").arg(n)))
            << n << " stale: " << slow.log.join(u'\n').toStdString();
    }
    // Each identity read after a stale one comes after a poll.
    const QStringList sent = lines().mid(0, lines().indexOf(QStringLiteral("wm 500 1")));
    int reads = 0;
    bool polled = true;
    for (const QString &l : sent) {
        if (l == QLatin1String("re 80 8")) {
            EXPECT_TRUE(polled) << "identity read again with no poll between: " << sent.join(u',').toStdString();
            ++reads;
            polled = false;
        } else if (l.startsWith(QLatin1String("rm "))) {
            polled = true;
        }
    }
    EXPECT_EQ(reads, 4) << sent.join(u',').toStdString();
}
// The driver stands still (a SIGSTOP, a debugger) right after a write's identity read went out;
// the pump answers meanwhile, and its answer waits on the port while the line moves on to
// another pump. Taken in once the driver runs again, that answer tells nothing of the pump on
// the line now: the write must not follow it. Its turn is spent and the pump read again (after
// a poll), so the write goes to its own pump when it is still there, and is told dropped when
// another one answers. (Taken as fresh, the answer sent the write to the pump moved in.)
TEST_F(EngineOnPump, AnIdentityAnswerThatWaitedWhileTheDriverStoodStillConfirmsNoWrite)
{
    // Blocks the engine's thread as a stop does, from the moment the write's identity read is on
    // the line, until the pump's answer waits on the port, the line has moved (when asked) and
    // the driver has stood still for holdms in all.
    class StoppedAtTheRead : public RecordingReport {
    public:
        StoppedAtTheRead(DriverEngine &engine, platform::SerialPort &port) : m_engine(engine), m_port(port) {}
        std::function<void()> move;
        qint64 answerbytes = 0;
        int holdms = 0;
        bool armed = false;
        bool answerwaited = false;
        void outbuftext(const QString &text) override
        {
            RecordingReport::outbuftext(text);
            if (!armed || text != QLatin1String("re 80 8") || !m_engine.linerule().gateawaited())
                return;
            armed = false;
            QElapsedTimer held;
            held.start();
            while (m_port.bytesAvailable() < answerbytes && held.elapsed() < 2000)
                QThread::msleep(1);
            answerwaited = m_port.bytesAvailable() >= answerbytes;
            if (move)
                move();
            if (held.elapsed() < holdms)
                QThread::msleep(holdms - held.elapsed());
        }

    private:
        DriverEngine &m_engine;
        platform::SerialPort &m_port;
    } stopped(engine, port);
    engine.setreport(&stopped);
    const auto back = qScopeGuard([&] { engine.setreport(&report); });
    QList<QStringList> reported;
    QStringList why;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    engine.SetPollsAan(true);
    ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking(); }));
    stopped.answerbytes = pump->answer("re 80 8\r").size();
    ASSERT_GT(stopped.answerbytes, 20);

    struct Case {
        const char *name;
        bool moved;   // the line moves to another pump while the driver stands still
    };
    const Case cases[] = {
        {"the line moved on meanwhile", true},
        {"the same pump still on the line", false},
    };
    int value = 0x60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([&] { return engine.pumpidentity().size() == 8 && !engine.linking() && engine.queuecount == 0; }));
        const QByteArray seen = engine.pumpidentity();
        const QString command = QStringLiteral("wm 13c %1").arg(++value, 0, 16);
        reported.clear();
        why.clear();
        stopped.move = nullptr;
        if (c.moved) {
            stopped.move = [&] {
                QString error;
                EXPECT_TRUE(pump->replacePump(QStringLiteral("R62"), {}, &error)) << error.toStdString();
                QByteArray other = seen;
                other[4] = char(other[4] + 1);
                pump->setEeprom(sim::mem::EeIdentity, other);
                pump->clearLog();
            };
        }
        stopped.holdms = 800;
        stopped.answerwaited = false;
        stopped.armed = true;
        pump->clearLog();
        ASSERT_TRUE(engine.PumpWriteFor(command, QString::fromLatin1(seen.toHex(' ')), engine.linerule().link()));
        if (c.moved) {
            ASSERT_TRUE(waitFor([&] { return why.contains(QStringLiteral("another pump answers")); }))
                << lines().join(u',').toStdString();
            EXPECT_TRUE(stopped.answerwaited);
            EXPECT_FALSE(lines().contains(command)) << lines().join(u',').toStdString();
            EXPECT_TRUE(reported.contains(QStringList{command, command})) << reported.value(0).join(u',').toStdString();
        } else {
            ASSERT_TRUE(waitFor([&] { return lines().count(command) == 2; })) << lines().join(u',').toStdString();
            EXPECT_TRUE(stopped.answerwaited);
            // The answer that waited spent the write's turn: the pump was read again for it.
            const QStringList before = lines().mid(0, lines().indexOf(command));
            EXPECT_GE(before.count(QStringLiteral("re 80 8")), 2) << before.join(u',').toStdString();
            EXPECT_EQ(before.value(before.size() - 1), QStringLiteral("re 80 8"));
            EXPECT_TRUE(stopped.logged(QStringLiteral(">>> the identity read for a write is not fresh")));
            EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
            EXPECT_TRUE(reported.isEmpty()) << reported.value(0).join(u',').toStdString();
        }
    }
}

// A pump 450 ms late that a loaded machine holds up to 100 ms more now and then, written to
// steadily: its silence before a reply is counted beyond the lateness it has shown, so no link
// step begins and no write is told for a break that was none. (Counted from the reply time-out
// alone, each write's identity read, sent onto a quiet line, left it 50 ms: "no reply" link
// steps for the same pump, with its held writes told.)
TEST_F(EngineOnPump, APumpAnsweringLateAndHeldUpAMomentMoreBreaksNothing)
{
    QStringList why;
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setReplyDelay(450);
    pump->setReplyJitter(100, 3);
    WriteWatch watch(engine, *pump);
    int value = 0;
    ASSERT_TRUE(writesteadily(engine, watch, value, 15000, 20000));
    ASSERT_TRUE(waitFor([&] { return watch.allsettled(); }, 10000));
    EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
    EXPECT_GT(watch.carried(), 0);
}

// A driver held up again and again, each time a little less than it counts as standing still
// (its event loop blocked 470-490 ms with a moment's run between), while a pump 440 ms late
// answers: the replies come while it is held and wait on the port. Its reply time-out, due at the
// same moment as the tick that would read them, must not judge the line without reading them
// (it declared "reply time-out" with a whole reply waiting unread).
TEST_F(EngineOnPump, AReplyWaitingOnThePortWhileTheDriverWasHeldUpIsNoTimeOut)
{
    QStringList why;
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setReplyDelay(440);
    for (const int hold : {470, 480, 490}) {
        SCOPED_TRACE(hold);
        // A busy machine can stretch a hold past what counts as standing still, and a driver
        // that stood still rightly times out: such a try shows nothing, and is made again.
        bool judged = false;
        for (int tries = 0; tries < 4 && !judged; ++tries) {
            const int before = eventsFor(QStringLiteral("rm 114"));
            qint64 longest = 0;
            QTimer load;
            QObject::connect(&load, &QTimer::timeout, [hold, &longest] {
                QElapsedTimer held;
                held.start();
                QThread::msleep(hold);
                longest = qMax(longest, held.elapsed());
            });
            load.start(hold / 8);
            QElapsedTimer t;
            t.start();
            (void)waitFor([&] { return t.elapsed() > 5000; }, 8000);
            load.stop();
            if (longest >= 500) {
                (void)waitFor([&] { return eventsFor(QStringLiteral("rm 114")) > before && !engine.linking(); });
                why.clear();
                continue;
            }
            judged = true;
            EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
            EXPECT_TRUE(waitFor([&] { return eventsFor(QStringLiteral("rm 114")) > before; })) << "no poll answered";
            why.clear();
        }
        EXPECT_TRUE(judged) << "every try held the driver 500 ms or more";
    }
}

// A pump that has shown it answers some 580 ms late, and a driver held up twice in a row right
// after a request went out, each hold shorter than counts as standing still (its reply time-out
// looks between them): the time-out, due before the tick that would begin the next step, finds no
// reply begun. The request waits for it as long as the line's silence allows, the reply time-out
// beyond the lateness the pump has shown (the bare reply time-out from its sending broke the line
// with the reply on its way). A pump that answers nothing still breaks the line.
TEST_F(EngineOnPump, ARequestWaitsForALatePumpAsLongAsItsLatenessShownWhileTheDriverIsHeldUp)
{
    struct Case {
        const char *name;
        bool answers;
    };
    const Case cases[] = {{"the pump answers 580 ms late", true}, {"the pump has stopped answering", false}};
    QStringList why;
    QObject::connect(&engine, &DriverEngine::linkbegun, [&](const QString &w) { why << w; });
    ASSERT_TRUE(pollAtTheLinesPace());
    pump->setReplyDelay(580);
    // Its lateness shown (a break at the change of pace, if any, is over).
    ASSERT_TRUE(waitFor([&] { return engine.linerule().quietlimit() >= 1000 && !engine.linking(); }, 8000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        why.clear();
        if (!c.answers)
            pump->setFault(sim::Fault::NoReply);
        const int sent = int(lines().size());
        ASSERT_TRUE(waitFor([&] { return int(lines().size()) > sent; }));
        const int before = int(events.size());
        QThread::msleep(270);
        engine.LFtimeouttimer_Timer();
        QThread::msleep(270);
        engine.LFtimeouttimer_Timer();
        if (c.answers) {
            EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
            EXPECT_TRUE(waitFor([&] { return int(events.size()) > before; })) << "no reply handled";
            EXPECT_TRUE(why.isEmpty()) << why.join(u',').toStdString();
        } else {
            EXPECT_TRUE(waitFor([&] { return !why.isEmpty(); }, 4000)) << "no break";
            pump->setFault(sim::Fault::None);
        }
    }
}
