// The pump behind a kept line replaced by another, as a cable moved on a service bench or a
// switch box: a relay line leads to one of two simulated pumps (A: 8.63, B: 7.50 of another
// serial number) and is moved between them at a moment of the traffic, dead for a gap first. A
// client writes every 0.2 s throughout. No write reaches a pump other than the one on the line
// when it was queued, and every copy that does not go out is named dropped once: with pumps
// that answer at once and late, and on a production bench of erased pumps.

#include "nowhereports.h"
#include "comports.h"
#include "dialogs.h"
#include "drivercore.h"
#include "enginerecorders.h"
#include "searchports.h"
#include "linerelay.h"
#include "memorymap.h"
#include "paths.h"
#include "pumpidentity.h"
#include "pumpsim.h"
#include "qtprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool waitForSwap(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

using Moment = sim::LineRelay::Moment;

struct Swap {
    const char *name;
    int to;
    int gapms;
    Moment moment;
};

class SwappedLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        platform::setDialogs(&dialogs);
        ASSERT_TRUE(testsupport::pointComPortsNowhere(16));
        pumps[0] = start(QStringLiteral("8.63"), 0x42);
        pumps[1] = start(QStringLiteral("7.50"), 0x51);
        if (erased) {
            for (sim::PumpSim *p : pumps)
                p->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
        }
        ASSERT_TRUE(pumps[0] && pumps[1]);
        QString error;
        ASSERT_TRUE(relay.start({pumps[0]->devicePath(), pumps[1]->devicePath()}, 1, &error)) << error.toStdString();
        core = std::make_unique<DriverCore>();
        core->setreport(&report);
        core->endprocess = [] {};
        core->engine.conusers = 1;
        QObject::connect(core.get(), &DriverCore::pumpchanged, [this](int, const QString &why) { changes << why; });
        QObject::connect(&core->engine, &DriverEngine::commandsdropped, [this](const QStringList &c) {
            for (const QString &command : c)
                ++named[command];
        });
        ASSERT_TRUE(searchports(*core));
        ASSERT_EQ(core->LFcomobj.comPort(), 1);
        ASSERT_TRUE(waitForSwap([&] { return !core->engine.pumpidentity().isEmpty() && !core->engine.linking(); }));
    }
    void TearDown() override
    {
        core.reset();
        relay.stop();
        owned.clear();
        platform::setDialogs(nullptr);
        qunsetenv("BREVOK_ROOT");
    }

    sim::PumpSim *start(const QString &version, char seriallow)
    {
        sim::PumpSim::Options o;
        o.liveValues = false;
        o.changes.firmware = version;
        owned.push_back(std::make_unique<sim::PumpSim>(o));
        if (!owned.back()->start())
            return nullptr;
        owned.back()->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, seriallow));
        return owned.back().get();
    }

    QTemporaryDir root;
    platform::QueuedDialogs dialogs;
    RecordingReport report;
    std::vector<std::unique_ptr<sim::PumpSim>> owned;
    sim::PumpSim *pumps[2] = {nullptr, nullptr};
    sim::LineRelay relay;
    std::unique_ptr<DriverCore> core;
    QStringList changes;
    QHash<QString, int> named;   // how often each command was named dropped
    // Both pumps with their identities erased, as on a production bench.
    bool erased = false;

    // Each swap with a client writing every writems: nothing queued for the pump before reaches
    // the other one, and every copy reached the pump it was meant for or is named. The other
    // pump is told by its identity; erased pumps, which no identity tells apart, only by the
    // break the swap makes: the first link step after it.
    void swaps(const QList<Swap> &cases, int writems = 200);
};

void SwappedLine::swaps(const QList<Swap> &cases, int writems)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    int value = 0;
    for (const Swap &c : cases) {
        SCOPED_TRACE(c.name);
        const int from = relay.current();
        ASSERT_GE(from, 0);
        sim::PumpSim &before = *pumps[from];
        sim::PumpSim &after = *pumps[c.to];
        before.clearLog();
        after.clearLog();
        changes.clear();
        const bool blank = !pumpidentity::namespump(core->engine.pumpidentity());
        // Each write with where it stands among the changes the driver told when it was queued,
        // and whether the line led nowhere then.
        struct Write {
            QString command;
            qsizetype changesbefore;
            bool ingap;
        };
        QList<Write> writes;
        const auto write = [&] {
            const QString command = QStringLiteral("we 1c5 %1").arg(++value % 256, 0, 16);
            named.remove(command);
            if (core->engine.PumpWrite(command))
                writes.append({command, changes.size(), relay.current() < 0});
        };
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, write);
        writer.start(writems);
        QTest::qWait(int(random.bounded(400)));
        relay.moveTo(c.to, c.gapms, c.moment);
        ASSERT_TRUE(waitForSwap([&] { return relay.moved(); }, 5000));
        const bool another = c.to != from;
        // Told of the other pump, or the same one read again; then a second of writes.
        ASSERT_TRUE(waitForSwap([&] {
            return (!another || (blank ? !changes.isEmpty() : changes.contains(QStringLiteral("another pump answers"))))
                && !core->engine.linking();
        })) << changes.join(u',').toStdString();
        const qsizetype toldat = blank ? (changes.isEmpty() ? -1 : 0) : changes.indexOf(QStringLiteral("another pump answers"));
        QTest::qWait(1000);
        writer.stop();
        // A read behind the last write: once the pump has it, it has had all before it.
        const QString marker = QStringLiteral("rm 1b0 1");
        ASSERT_TRUE(core->engine.PumpWrite(marker));
        ASSERT_TRUE(waitForSwap([&] { return after.receivedLines().contains(marker); }));
        QCoreApplication::processEvents();

        const QStringList old = another ? before.receivedLines() : QStringList();
        const QStringList now = after.receivedLines();
        for (const Write &w : writes) {
            SCOPED_TRACE(w.command.toStdString());
            const int dropped = named.value(w.command);
            EXPECT_LE(dropped, 2) << "a copy named twice";
            if (another && (toldat < 0 || w.changesbefore <= toldat)) {
                // Queued for the pump before: none of it reaches the new one; each copy reached
                // the old one or is named.
                EXPECT_EQ(now.count(w.command), 0) << "reached the other pump";
                EXPECT_GE(old.count(w.command) + dropped, 2) << "neither sent nor named";
            } else {
                EXPECT_GE(now.count(w.command) + dropped, 2) << "neither sent nor named";
            }
            if (w.ingap) {
                // Queued while the line led nowhere: it went nowhere, and said so.
                EXPECT_EQ(old.count(w.command), 0);
                if (another) {
                    EXPECT_EQ(dropped, 2);
                }
            }
        }
    }
}

const QList<Swap> Swaps = {
    {"to B, no gap, between two replies", 1, 0, Moment::BetweenReplies},
    {"back to A, no gap, inside a reply", 0, 0, Moment::InsideReply},
    {"to B, 300 ms gap, inside a reply", 1, 300, Moment::InsideReply},
    {"back to A, 300 ms gap, between two replies", 0, 300, Moment::BetweenReplies},
    {"to B, 800 ms gap, between two replies", 1, 800, Moment::BetweenReplies},
    {"back to A, 800 ms gap, inside a reply", 0, 800, Moment::InsideReply},
    {"A again after an 800 ms gap, between two replies", 0, 800, Moment::BetweenReplies},
    {"A again after a 300 ms gap, inside a reply", 0, 300, Moment::InsideReply},
};

TEST_F(SwappedLine, NoWriteReachesAPumpItWasNotQueuedFor)
{
    swaps(Swaps);
}

// The information text stays until a pump's information reply replaces it: the driver names
// the link it was read in, so that a client in a later link does not take the text of a pump the
// line has left for the one that answers now. The port search's text is its link's.
TEST_F(SwappedLine, TheInformationTextIsNamedWithTheLinkItWasReadIn)
{
    EXPECT_EQ(core->engine.informationlink(), core->engine.linerule().link());
    EXPECT_TRUE(core->image.informationtext.contains(QLatin1String("8.63")));
    const struct {
        int to;
        const char *old, *own;
    } moves[] = {{1, "8.63", "7.50"}, {0, "7.50", "8.63"}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.own);
        const quint32 before = core->engine.linerule().link();
        // At the step's start the text is the last pump's, named with its link.
        QString textatstep;
        quint32 namedatstep = 0, step = 0;
        const QMetaObject::Connection c = QObject::connect(&core->engine, &DriverEngine::linkbegun, [&](const QString &, quint32 link) {
            if (step == 0) {
                step = link;
                textatstep = core->image.informationtext;
                namedatstep = core->engine.informationlink();
            }
        });
        relay.moveTo(m.to, 0, Moment::BetweenReplies);
        ASSERT_TRUE(waitForSwap([&] { return step != 0 && !core->engine.linking(); }));
        QObject::disconnect(c);
        EXPECT_TRUE(textatstep.contains(QLatin1String(m.old))) << textatstep.toStdString();
        EXPECT_EQ(namedatstep, before);
        EXPECT_NE(step, before);
        // Its own reply, in its own link.
        EXPECT_TRUE(core->image.informationtext.contains(QLatin1String(m.own))) << core->image.informationtext.toStdString();
        EXPECT_EQ(core->engine.informationlink(), core->engine.linerule().link());
    }
}

// Pumps that answer 100 ms late (a USB-serial converter's latency, a busy pump): the writes
// wait for identity reads answered as late, and still reach no other pump. Each copy takes a
// round trip of the line, so the client writes every 0.5 s, leaving the polls their turns.
TEST_F(SwappedLine, NoWriteReachesAnotherPumpThatAnswersLate)
{
    for (sim::PumpSim *p : pumps)
        p->setReplyDelay(100);
    swaps(Swaps, 500);
}

// The second copy of a write goes right behind the first: in the same write to the line, so
// that a driver held up between two writes (a loaded machine) leaves no moment in which the line
// may move between the copies. The relay reads the line as a converter would: every write's
// copies come in one read.
TEST_F(SwappedLine, TheTwoCopiesOfAWriteLeaveInOneWriteToTheLine)
{
    int carried = 0;
    for (int i = 0; i < 60; ++i) {
        const QString command = QStringLiteral("we 1c5 %1").arg(i, 0, 16);
        ASSERT_TRUE(core->engine.PumpWrite(command));
        ASSERT_TRUE(waitForSwap([&] { return pumps[0]->receivedLines().count(command) == 2 || named.contains(command); }));
        carried += pumps[0]->receivedLines().count(command) == 2;
    }
    EXPECT_GT(carried, 50);
    EXPECT_EQ(relay.splitCopies(), 0);
}

// A pump reset goes to the pump on the line as every write does: swapped for another one
// between two replies (nothing the line shows), the identity read before the reset's write shows
// the other pump, and it is not reset; said so. Once that pump is read, a reset reaches it.
TEST_F(SwappedLine, APumpResetReachesOnlyThePumpConfirmedOnTheLine)
{
    core->resetsilencems = 400;
    const QString reset = QStringLiteral("wm 6c 0");
    bool unseen = false;
    // The driver must not have read B by itself before the reset (its slow polls read the
    // identity too): tried again then.
    for (int attempt = 0; attempt < 3 && !unseen; ++attempt) {
        if (relay.current() != 0) {
            relay.moveTo(0, 300, Moment::Now);
            ASSERT_TRUE(waitForSwap([&] { return relay.moved(); }, 5000));
            ASSERT_TRUE(waitForSwap([&] { return !core->engine.linking() && core->engine.pumpidentity() == pumps[0]->eeprom(sim::mem::EeIdentity, 8); }));
        }
        changes.clear();
        relay.moveTo(1, 0, Moment::BetweenReplies);
        ASSERT_TRUE(waitForSwap([&] { return relay.moved(); }, 5000));
        pumps[1]->clearLog();
        report.log.clear();
        unseen = changes.isEmpty();
        core->DoPumpReset();
        ASSERT_TRUE(waitForSwap([&] { return core->isuitsubs(); }));
    }
    ASSERT_TRUE(unseen) << "the driver read the other pump before every reset";
    EXPECT_FALSE(pumps[1]->receivedLines().contains(reset));
    EXPECT_TRUE(report.logged(QStringLiteral(">>> no pump reset: the pump on the line was not confirmed")));
    EXPECT_TRUE(changes.contains(QStringLiteral("another pump answers")));
    ASSERT_TRUE(waitForSwap([&] { return !core->engine.linking() && core->engine.pumpidentity() == pumps[1]->eeprom(sim::mem::EeIdentity, 8); }));
    core->DoPumpReset();
    ASSERT_TRUE(waitForSwap([&] { return core->isuitsubs(); }));
    // (The pump restarts at the first copy; the second may come while it does.)
    EXPECT_TRUE(pumps[1]->receivedLines().contains(reset));
}

// Production gives pump A its identity while pump B beside it still has A's identity before
// (new pumps come with one default identity). Once A has answered the write into its identity,
// B showing the identity before is another pump: the line moved to B with no gap right after A's
// reply, the next identity read tells it, and no write (nor the write's other copy) reaches B:
// both pumps never end with one identity.
TEST_F(SwappedLine, TheIdentityBeforeAWriteIntoItIsNoAliasOnceThePumpAnsweredIt)
{
    const QByteArray before = pumps[0]->eeprom(sim::mem::EeIdentity, 8);
    pumps[1]->setEeprom(sim::mem::EeIdentity, before);
    const QString write = QStringLiteral("we 87 9");
    // The line moves to B before the next read after A took the write.
    QObject::connect(pumps[0], &sim::PumpSim::lineReceived, pumps[0], [this, write](const QString &line) {
        if (line == write && relay.current() == 0)
            relay.moveTo(1, 0, Moment::BetweenReplies);
    }, Qt::DirectConnection);
    changes.clear();
    ASSERT_TRUE(core->engine.PumpWrite(write));
    ASSERT_TRUE(waitForSwap([&] { return relay.moved() && relay.current() == 1; }, 5000));
    ASSERT_EQ(pumps[0]->eeprom(sim::mem::EeIdentity + 7, 1), QByteArray(1, '\x09'));
    // A write of the client's: its identity read shows B.
    ASSERT_TRUE(core->engine.PumpWrite(QStringLiteral("wm 13c 21")));
    ASSERT_TRUE(waitForSwap([&] { return changes.contains(QStringLiteral("another pump answers")) && !core->engine.linking(); }))
        << changes.join(u',').toStdString();
    ASSERT_TRUE(core->engine.PumpWrite(QStringLiteral("rm 1b0 1")));
    ASSERT_TRUE(waitForSwap([&] { return pumps[1]->receivedLines().contains(QStringLiteral("rm 1b0 1")); }));
    EXPECT_FALSE(pumps[1]->receivedLines().contains(write));
    EXPECT_FALSE(pumps[1]->receivedLines().contains(QStringLiteral("wm 13c 21")));
    EXPECT_EQ(pumps[1]->eeprom(sim::mem::EeIdentity, 8), before);
}

class ErasedBench : public SwappedLine {
protected:
    void SetUp() override
    {
        erased = true;
        SwappedLine::SetUp();
    }
};

// Two erased pumps on a production bench, moved back and forth while a client writes every
// 0.2 s for the pump it saw: the erased identity and the link it read it in. What it gives for
// one pump never reaches the other, though both answer the same bytes: after each break its
// writes are dropped and told until it has read the pump again; then they reach that pump.
TEST_F(ErasedBench, AWriteForTheErasedPumpTheClientSawReachesNoOtherErasedPump)
{
    quint32 link = core->engine.linerule().link();
    QByteArray seen = core->engine.pumpidentity();
    QObject::connect(&core->engine, &DriverEngine::linkbegun, [&](const QString &, quint32 l) { link = l; });
    // The pump the client read its identity from: where the line led when the reply came.
    int seenpump = relay.current();
    quint32 seenlink = link;
    QObject::connect(&core->engine, &DriverEngine::PumpReady, [&](prCommand &, QString &command, QString &buffer) {
        if (command == QLatin1String("re 80 8")) {
            seen = QByteArray::fromHex(buffer.toLatin1());
            seenlink = link;
            seenpump = relay.moved() ? relay.current() : -1;
        }
    });
    struct Write {
        QString command;
        int pump;
    };
    QList<Write> writes;
    int value = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (seenpump < 0)
            return;
        const QString command = QStringLiteral("wm %1 %2").arg(0x500 + value / 256, 0, 16).arg(value % 256, 0, 16);
        ++value;
        core->engine.PumpWriteFor(command, QString::fromLatin1(seen.toHex(' ')), seenlink);
        writes.append({command, seenpump});
    });
    writer.start(200);
    for (int move = 0; move < 6; ++move) {
        const int to = 1 - relay.current();
        relay.moveTo(to, 150 + 100 * (move % 3), move % 2 ? Moment::InsideReply : Moment::BetweenReplies);
        ASSERT_TRUE(waitForSwap([&] { return relay.moved(); }, 5000));
        ASSERT_TRUE(waitForSwap([&] { return seenpump == to && !core->engine.linking(); })) << "move " << move;
        // A few writes for the pump read now before the next move.
        const qsizetype given = writes.size();
        ASSERT_TRUE(waitForSwap([&] { return writes.size() >= given + 3; }));
    }
    writer.stop();
    const QString marker = QStringLiteral("rm 1b0 1");
    ASSERT_TRUE(core->engine.PumpWrite(marker));
    ASSERT_TRUE(waitForSwap([&] { return pumps[relay.current()]->receivedLines().contains(marker); }));
    int carried = 0;
    for (const Write &w : writes) {
        SCOPED_TRACE(w.command.toStdString());
        EXPECT_EQ(pumps[1 - w.pump]->receivedLines().count(w.command), 0) << "reached the pump the client had not seen";
        EXPECT_GE(pumps[w.pump]->receivedLines().count(w.command) + named.value(w.command), 2) << "neither sent nor named";
        carried += pumps[w.pump]->receivedLines().count(w.command) > 0;
    }
    EXPECT_GT(carried, 0);
}

// Two erased pumps on a production bench. Moved between them, the line shows no other identity:
// what was queued before the break is dropped and told, never carried out on whichever erased
// pump answers. Then A is given its identity through the driver and the line moved to B: B's
// erased identity, A's before it was given, now names another pump.
TEST_F(ErasedBench, AWriteForAnErasedOrFormerIdentityReachesNoOtherPump)
{
    ASSERT_FALSE(pumpidentity::namespump(core->engine.pumpidentity()));
    swaps({{"to erased B, 300 ms gap, between two replies", 1, 300, Moment::BetweenReplies},
           {"back to erased A, no gap, inside a reply", 0, 0, Moment::InsideReply}});
    const QByteArray identity = QByteArray::fromHex("4322120124140a0a");
    for (int byte = 0; byte < 8; ++byte)
        ASSERT_TRUE(core->engine.PumpWrite(QStringLiteral("we %1 %2").arg(0x80 + byte, 0, 16).arg(quint8(identity[byte]), 0, 16)));
    ASSERT_TRUE(waitForSwap([&] { return pumps[0]->eeprom(sim::mem::EeIdentity, 8) == identity; }));
    ASSERT_TRUE(waitForSwap([&] { return core->engine.pumpidentity() == identity && core->engine.queuecount == 0; }));
    swaps({{"to erased B, no gap, between two replies", 1, 0, Moment::BetweenReplies}});
    EXPECT_EQ(pumps[1]->eeprom(sim::mem::EeIdentity, 8), QByteArray(8, '\xff'));
}

} // namespace

// A pump that hands its replies over in chunks, then at once again (a pace drawn anew while it
// answers): the bytes held for its next chunk go before any that come after them. (Passed on at
// once, a reply's rest overtook its beginning; the driver, left with a reply begun that never
// ended, told a reply time-out with no fault on the line.)
TEST(LineRelayChunks, BytesHeldForAChunkGoBeforeThoseThatComeAfterThem)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("BREVOK_ROOT"); });
    ASSERT_TRUE(testsupport::pointComPortsNowhere(16));
    sim::PumpSim::Options o;
    o.liveValues = false;
    sim::PumpSim pump(o);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    sim::LineRelay relay;
    QString error;
    ASSERT_TRUE(relay.start({pump.devicePath()}, 1, &error)) << error.toStdString();
    platform::SerialPort port;
    port.setDevicePath(relay.devicePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    const QByteArray expected = pump.answer("i");
    ASSERT_TRUE(expected.contains("Ready")) << expected.toStdString();
    // The information line takes some 50 ms on the line: the switch comes while it is held.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        relay.setChunks(0, 200);
        pump.clearLog();
        ASSERT_EQ(port.write("i\r"), 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pump.receivedLines().contains(QStringLiteral("i")); }, 3000));
        relay.setChunks(0, 0);
        QByteArray received;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            received += port.readAll();
            return received.size() >= expected.size();
        }, 3000)) << received.toStdString();
        EXPECT_EQ(received, expected);
    }
    port.close();
    relay.stop();
}
