// The send queue: its ring of 151 slots, writes stored twice, the full queue, the holds and
// the put-back of a rejected command.
#include "enginerecorders.h"
#include "serialport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.setreport(&report);
        // Start near the end of the ring so that every case wraps.
        engine.queuereadindex = engine.queuewriteindex = 140;
    }

    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(engine.queuecommand(QStringLiteral("rm %1 1").arg(i, 0, 16)));
    }

    QString next() const { return engine.sendqueue[engine.queuereadindex]; }

    DriverEngine engine;
    RecordingReport report;
};

} // namespace

TEST_F(Queue, ReadsOnceWritesTwice)
{
    EXPECT_TRUE(engine.queuecommand(QStringLiteral("rm 13b 4")));
    EXPECT_EQ(engine.queuecount, 1);
    EXPECT_TRUE(engine.queuecommand(QStringLiteral("wm 13b 5")));
    EXPECT_TRUE(engine.queuecommand(QStringLiteral("we 50 0a")));
    EXPECT_EQ(engine.queuecount, 5);
    EXPECT_EQ(engine.waitingcount, 5);
    EXPECT_EQ(engine.queuewriteindex, (140 + 5) % 151);
    const QStringList expected = {"rm 13b 4", "wm 13b 5", "wm 13b 5", "we 50 0a", "we 50 0a"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine.sendqueue[(140 + i) % 151], expected[i]);
}

TEST_F(Queue, FullQueue)
{
    struct Case {
        const char *what;
        int waiting;
        QString offered;
        bool accepted;
        int countafter;
    };
    const Case cases[] = {
        {"read into the last slot", 150, "rm 36", true, 151},
        {"read into a full ring", 151, "rm 36", false, 0},
        {"write into the last two slots", 149, "wm 13b 5", true, 151},
        // Only one slot left: the second copy would overwrite the oldest waiting command.
        {"write with one slot left", 150, "wm 13b 5", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.emptyqueue();
        report.status.clear();
        fill(c.waiting);
        const QString oldest = next();
        EXPECT_EQ(engine.queuecommand(c.offered), c.accepted);
        EXPECT_EQ(engine.queuecount, c.countafter);
        EXPECT_EQ(engine.waitingcount, c.countafter);
        if (c.accepted) {
            EXPECT_TRUE(report.status.isEmpty());
            EXPECT_EQ(next(), oldest);
        } else {
            EXPECT_EQ(report.status, QStringList{QStringLiteral("The send buffer is full ")});
            EXPECT_TRUE(report.errorflag);
            // Everything waiting is gone; what is queued next is what goes out next.
            EXPECT_TRUE(engine.queuecommand(QStringLiteral("rm 114")));
            EXPECT_EQ(engine.queuecount, 1);
            EXPECT_EQ(next(), QStringLiteral("rm 114"));
        }
    }
}

TEST_F(Queue, HoldsDropCommands)
{
    engine.queuehold = true;
    EXPECT_FALSE(engine.queuecommand(QStringLiteral("rm 36")));
    EXPECT_EQ(engine.queuecount, 0);
    EXPECT_TRUE(report.status.isEmpty());
    engine.queuehold = false;

    engine.writehold = true;
    EXPECT_FALSE(engine.PumpWrite(QStringLiteral("wm 13b 5")));
    EXPECT_EQ(engine.queuecount, 0);
    engine.writehold = false;
    EXPECT_TRUE(engine.PumpWrite(QStringLiteral("wm 13b 5")));
    EXPECT_EQ(engine.queuecount, 2);
}

// Whatever leaves the queue without going out is reported, so that a client can tell its
// user: the emptied queue, a command refused by a hold, everything a full queue drops.
TEST_F(Queue, DroppedCommandsAreReported)
{
    QList<QStringList> reported;
    QObject::connect(&engine, &DriverEngine::commandsdropped, [&](const QStringList &c) { reported << c; });
    QStringList full;
    for (int i = 0; i < 151; ++i)
        full << QStringLiteral("rm %1 1").arg(i, 0, 16);
    struct Case {
        const char *what;
        std::function<void()> drop;
        QList<QStringList> expected;
    };
    const Case cases[] = {
        {"queue emptied",
         [&] {
             engine.queuecommand(QStringLiteral("rm 13b 4"));
             engine.queuecommand(QStringLiteral("we 1c5 1e"));
             engine.emptyqueue();
         },
         {{"rm 13b 4", "we 1c5 1e", "we 1c5 1e"}}},
        {"empty queue emptied", [&] { engine.emptyqueue(true); }, {}},
        {"refused while the lost line is reopened",
         [&] {
             engine.queuehold = true;
             engine.queuecommand(QStringLiteral("we 50 0a"));
             engine.queuehold = false;
         },
         {{"we 50 0a", "we 50 0a"}}},   // a write with both its copies, as clients count them
        {"a full queue",
         [&] {
             fill(151);
             engine.queuecommand(QStringLiteral("wm 13c 5"));
         },
         {full + QStringList{"wm 13c 5", "wm 13c 5"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.emptyqueue();
        reported.clear();
        c.drop();
        EXPECT_EQ(reported, c.expected);
        EXPECT_EQ(engine.queuecount, 0);
    }
}

TEST_F(Queue, RequeueFront)
{
    engine.queuereadindex = engine.queuewriteindex = 0;
    engine.queuecommand(QStringLiteral("rm 36"));
    EXPECT_TRUE(engine.requeuefront(QStringLiteral("rm 80 10")));
    EXPECT_EQ(engine.queuereadindex, 150);
    EXPECT_EQ(next(), QStringLiteral("rm 80 10"));
    EXPECT_EQ(engine.queuecount, 2);
    EXPECT_EQ(engine.waitingcount, 2);

    // A full ring has no slot in front: the resend is given up and nothing is overwritten.
    engine.emptyqueue();
    fill(151);
    const QString last = engine.sendqueue[(engine.queuewriteindex + 150) % 151];
    EXPECT_FALSE(engine.requeuefront(QStringLiteral("rm 80 10")));
    EXPECT_EQ(engine.queuecount, 151);
    EXPECT_EQ(engine.sendqueue[(engine.queuewriteindex + 150) % 151], last);
}

TEST_F(Queue, ClosedPortLeavesTheCommandQueued)
{
    platform::SerialPort port;   // never opened
    engine.setport(&port);
    engine.queuecommand(QStringLiteral("i"));
    engine.CommSendHndl();
    EXPECT_EQ(engine.queuecount, 1);
    EXPECT_EQ(engine.queuereadindex, 140);
    EXPECT_EQ(engine.sentcount, 0);
    EXPECT_EQ(engine.initcount, 0);
    EXPECT_FALSE(engine.replyawaited);
    EXPECT_TRUE(engine.lastsentcommand.isEmpty());
}
