// The line's rule on its own, on a clock the test sets: which request a reply answers, what is a
// break, when a write may follow its pump's identity read, which identity binds a write across a
// break, and the link step's turns.
#include "linerule.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Kind = LineRule::Kind;
using Next = LineRule::Next;

const QByteArray A = QByteArray::fromHex("4319060042210102");
const QByteArray B = QByteArray::fromHex("4319060051210102");
const QByteArray Erased(8, '\xff');
const QByteArray Cleared(8, '\0');
const QByteArray CutOff = QByteArray::fromHex("43190600ffffffff");
const QString Identity = QStringLiteral("re 80 8");

// A rule that knows the pump on the line, with nothing awaited.
LineRule knowing(const QByteArray &identity)
{
    LineRule rule;
    rule.sent(Identity, Kind::Poll, 0);
    rule.answered(Identity, 0);
    rule.identityread(identity, 0);
    return rule;
}

LineRule::Head writeathead()
{
    LineRule::Head h;
    h.write = true;
    return h;
}

// A rule on a running driver: its heartbeat every 50 ms up to each moment the test runs it to.
struct RunningLine {
    LineRule rule;
    qint64 beaten = 0;

    void runto(qint64 until)
    {
        for (; beaten <= until; beaten += 50)
            rule.beat(beaten);
    }

    // A break: the polls sent at 0 go unanswered for the reply time-out, are given up, and the
    // link step begins. False when the line was not silent by then.
    bool brokenafter(const QStringList &polls)
    {
        runto(0);
        for (const QString &p : polls)
            rule.sent(p, Kind::Poll, 0);
        runto(LineRule::ReplyTimeoutMs);
        if (!rule.silent(LineRule::ReplyTimeoutMs))
            return false;
        rule.takeunanswered();
        rule.beginlink(false, LineRule::ReplyTimeoutMs);
        return true;
    }
};

} // namespace

TEST(LineRule, WhichRequestAReplyAnswersAndWhatIsABreak)
{
    struct Case {
        const char *name;
        QStringList sent;       // in order, each a client's
        QStringList replies;    // echoes, in order
        QString firstpassed;    // of the last reply: empty for no break
        QStringList passed;
    };
    const Case cases[] = {
        {"a late pump: each reply after the next request went out", {"rm 36", "rm 38", "rm 3a"},
         {"rm 36", "rm 38", "rm 3a"}, {}, {}},
        {"a reply to a later request passes the earlier ones", {"rm 36", "rm 38", "rm 3a"},
         {"rm 3a"}, "rm 36", {"rm 36", "rm 38"}},
        {"an echo in another case is still the request's", {"rm 36", "rm 38"}, {"RM 36", "RM 38"}, {}, {}},
        {"a reply spoiled beyond reading is the oldest's", {"rm 36", "rm 38"}, {"r#\x01", "rm 38"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule;
        qint64 t = 0;
        for (const QString &s : c.sent)
            rule.sent(s, Kind::Queued, t += 28);
        LineRule::Answer a;
        for (const QString &r : c.replies)
            a = rule.answered(r, t += 100);
        EXPECT_EQ(a.firstpassed, c.firstpassed);
        EXPECT_EQ(a.passed, c.passed);
    }
    // A reply after its request was given up answers nothing.
    LineRule rule;
    EXPECT_FALSE(rule.answered(QStringLiteral("rm 36"), 0).awaited);
}

TEST(LineRule, SilenceForTheReplyTimeOutIsABreakUnlessTheDriverStoodStill)
{
    struct Case {
        const char *name;
        qint64 bytesat;   // -1: none
        qint64 stallendat;  // the heartbeat comes back after a gap; -1: it never stops
        qint64 at;
        bool silent;
    };
    const Case cases[] = {
        {"just short of the reply time-out", -1, -1, 499, false},
        {"the reply time-out without a byte", -1, -1, 500, true},
        {"bytes came meanwhile: counted from them", 300, -1, 700, false},
        {"the driver stood still 1 s: counted from when it went on", -1, 1100, 1500, false},
        {"the driver stood still 1 s, then ran the reply time-out", -1, 1100, 1600, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule;
        rule.beat(0);
        rule.sent(QStringLiteral("rm 36"), Kind::Queued, 0);
        if (c.bytesat >= 0)
            rule.bytesin(c.bytesat);
        if (c.stallendat >= 0)
            rule.beat(c.stallendat);
        EXPECT_EQ(rule.silent(c.at), c.silent);
    }
    LineRule idle;
    EXPECT_FALSE(idle.silent(100000)) << "nothing awaited, nothing silent";

    // A pump that has answered late since the last break is given the reply time-out beyond its
    // lateness (at most the reply time-out again): a machine that holds a pump 450 ms late up a
    // little more breaks nothing.
    struct Late {
        qint64 late;        // how late it answered the request before
        qint64 silentfrom;  // after the next request went out
    };
    for (const Late l : {Late{0, 500}, Late{450, 950}, Late{900, 1000}}) {
        SCOPED_TRACE(l.late);
        LineRule rule;
        rule.sent(QStringLiteral("rm 36"), Kind::Queued, 0);
        rule.answered(QStringLiteral("rm 36"), l.late);
        const qint64 next = l.late + 10;
        rule.sent(QStringLiteral("rm 38"), Kind::Queued, next);
        EXPECT_FALSE(rule.silent(next + l.silentfrom - 1));
        EXPECT_TRUE(rule.silent(next + l.silentfrom));
        // A break: the next pump shows its own lateness.
        rule.takeunanswered();
        rule.sent(QStringLiteral("rm 3a"), Kind::Queued, 5000);
        EXPECT_TRUE(rule.silent(5000 + LineRule::ReplyTimeoutMs));
    }
}

// A late reply to what a break gave up shows how late the pump answering now is: a pump that
// missed the silence's limit by a hair (in turn 460 ms late behind a converter, held up a moment
// more) is given the reply time-out beyond that lateness at once, not held to the bare reply
// time-out again until a reply to the link step's read came. (Held to it, such a pump broke the
// line again and again.)
TEST(LineRule, ALateReplyToWhatABreakGaveUpShowsThePumpsLateness)
{
    RunningLine line;
    LineRule &rule = line.rule;
    ASSERT_TRUE(line.brokenafter({QStringLiteral("rm 36")}));
    rule.sent(Identity, Kind::Link, LineRule::ReplyTimeoutMs + 10);
    const qint64 late = LineRule::ReplyTimeoutMs + 20;
    line.runto(late);
    rule.bytesin(late);
    EXPECT_FALSE(rule.answered(QStringLiteral("rm 36"), late).awaited);
    // The link step's read, in turn behind it, 460 ms on and held up 100 ms more.
    line.runto(late + 560);
    EXPECT_FALSE(rule.silent(late + 560));
    line.runto(late + 2 * LineRule::ReplyTimeoutMs);
    EXPECT_TRUE(rule.silent(late + 2 * LineRule::ReplyTimeoutMs)) << "at most the reply time-out again";
}

// What a break gave up stays known for what it is as long as the line's silence may last: a pump
// answering in turn some 500 ms a reply (the lateness it showed by its first late reply allows
// that) still works through it, and a late reply that came more than the bare reply time-out
// after the one before is no answer to a request sent since with the same command. (Taken for
// one, it passed the link step's read by: a break of a pump that answered everything in order.)
TEST(LineRule, WhatABreakGaveUpIsKnownForAsLongAsTheLinesSilenceMayLast)
{
    struct Case {
        const char *name;
        qint64 gap;     // from the first late reply to the second
        bool known;     // the second is still a late reply
    };
    const Case cases[] = {
        {"the pump's pace", LineRule::ReplyTimeoutMs + 20, true},
        {"silent for longer than the pump's lateness allows", 2 * LineRule::ReplyTimeoutMs + 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine line;
        LineRule &rule = line.rule;
        ASSERT_TRUE(line.brokenafter({QStringLiteral("rm 36"), QStringLiteral("rm 37")}));
        const qint64 asked = LineRule::ReplyTimeoutMs + 10;
        rule.sent(Identity, Kind::Link, asked);
        rule.sent(QStringLiteral("rm 37"), Kind::Queued, asked);
        const qint64 first = LineRule::ReplyTimeoutMs + 100;
        line.runto(first);
        rule.bytesin(first);
        EXPECT_FALSE(rule.answered(QStringLiteral("rm 36"), first).awaited);
        const qint64 second = first + c.gap;
        line.runto(second);
        rule.bytesin(second);
        const LineRule::Answer a = rule.answered(QStringLiteral("rm 37"), second);
        EXPECT_EQ(!a.awaited, c.known);
        EXPECT_EQ(a.firstpassed.isEmpty(), c.known);
    }
}

// The pump's pace, shown by the time between its replies while more requests waited, sets how
// many wait on the line: a pump answering in turn 400 ms late gets two, one behind a converter's
// latency keeps the line full, and one that has shown no pace yet gets four.
TEST(LineRule, ThePumpsPaceSetsHowManyRequestsWaitOnTheLine)
{
    struct Case {
        const char *name;
        qint64 late;      // from a request to its reply, or (in turn) from the reply before
        bool inturn;
        int online;
    };
    const Case cases[] = {
        {"in turn, 400 ms late", 420, true, 2},
        {"in turn, 150 ms late", 170, true, 5},
        {"behind a converter, 450 ms late", 470, false, LineRule::MostOnLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule;
        EXPECT_EQ(rule.online(), LineRule::FirstOnLine);
        // Eight requests one behind another, then their replies.
        for (int n = 0; n < 8; ++n)
            rule.sent(QStringLiteral("rm 3%1").arg(n), Kind::Poll, 30 * n);
        qint64 reply = 0;
        for (int n = 0; n < 8; ++n) {
            const qint64 sent = 30 * n;
            reply = c.inturn ? qMax(reply, sent) + c.late : sent + c.late;
            rule.answered(QStringLiteral("rm 3%1").arg(n), reply);
        }
        EXPECT_EQ(rule.online(), c.online);
    }
}

// What a break gave up is still on the line while the pump works on it: a pump answering in turn
// 420 ms late (two on the line at its pace) has the requests given up to answer before the link
// step's reads, so those wait until the pump has answered enough of them, or none came for as
// long as the line's silence may last (bytes that answer none of them hold nothing up). (Sent on
// top of them at every break, the reads waited behind ever more, and the pump fell behind.)
TEST(LineRule, WhatABreakGaveUpCountsOnTheLineUntilThePumpHasAnsweredIt)
{
    struct Case {
        const char *name;
        int given;           // requests given up at the break
        int answered;        // of them, answered after it, one every Late ms
        qint64 noise;        // bytes that answer nothing came then (-1: none)
        qint64 at;           // the link step's turn, from the break
        bool read;           // its first read goes
    };
    const qint64 Late = 420;
    const qint64 Quiet = LineRule::ReplyTimeoutMs;
    const Case cases[] = {
        {"the pump still owes both", 2, 0, -1, 200, false},
        {"one answered, one still owed", 2, 1, -1, Late + 10, true},
        {"both answered", 2, 2, -1, 2 * Late + 10, true},
        {"none answered for the reply time-out", 2, 0, -1, Quiet + 1, true},
        {"only noise meanwhile", 2, 0, Quiet - 100, Quiet + 1, true},
        {"one of three answered, late: two still owed", 3, 1, -1, Late + Quiet, false},
        {"one of three answered, then nothing for the silence its lateness allows", 3, 1, -1, Late + 2 * Quiet + 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = knowing(A);
        // The pump's pace: in turn, Late ms a reply, while more waited.
        qint64 t = 0;
        for (int n = 0; n < 6; ++n)
            rule.sent(QStringLiteral("rm 3%1").arg(n), Kind::Poll, t);
        for (int n = 0; n < 6; ++n)
            rule.answered(QStringLiteral("rm 3%1").arg(n), t += Late);
        ASSERT_EQ(rule.online(), 2);
        const qint64 base = t + 1000;
        for (int n = 0; n < c.given; ++n)
            rule.sent(QStringLiteral("rm 4%1").arg(n), Kind::Poll, base - 100 + n);
        // The driver runs all the while: its heartbeat every 100 ms.
        qint64 beaten = base;
        const auto runto = [&](qint64 until) {
            for (; beaten <= until; beaten += 100)
                rule.beat(beaten);
        };
        runto(base);
        EXPECT_EQ(rule.takeunanswered(), QStringList());
        rule.beginlink(false, base);
        for (int n = 0; n < c.answered; ++n) {
            runto(base + Late * (n + 1));
            rule.bytesin(base + Late * (n + 1));
            EXPECT_FALSE(rule.answered(QStringLiteral("rm 4%1").arg(n), base + Late * (n + 1)).awaited);
        }
        if (c.noise >= 0) {
            runto(base + c.noise);
            rule.bytesin(base + c.noise);
        }
        runto(base + c.at);
        const LineRule::Choice choice = rule.choose({}, false, base + c.at);
        EXPECT_EQ(choice.next == Next::LinkRead, c.read);
    }
}

// A late reply to what a break gave up may echo a request sent since: the link step's identity
// read asked while the pump still owes the one given up, or a poll asked again. The pump answers
// in order, so while it owes what the break gave up, that reply is the oldest one's; taken for
// the one sent since, what the pump still owes would count no more and requests would go on top
// of it. (A pump in turn some 90 ms a reply had fifteen waiting after a request lost on the line.)
TEST(LineRule, AReplyToTheOldestRequestThePumpOwesIsNotTakenForOneSentSince)
{
    struct Case {
        const char *name;
        QStringList after;   // sent after the lost request, before the reply that passes it
        int owedafter;       // what the pump still owes once its reply to the identity read came
    };
    const Case cases[] = {
        {"the identity read given up first", {QStringLiteral("rm 40"), Identity, QStringLiteral("rm 41")}, 1},
        {"behind another given up", {QStringLiteral("rm 40"), QStringLiteral("rm 41"), Identity, QStringLiteral("rm 42")}, 1},
    };
    const qint64 Late = 250;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine line{knowing(A)};
        LineRule &rule = line.rule;
        // The pump's pace: in turn, Late ms a reply while more waited (four on the line).
        qint64 t = 0;
        line.runto(t);
        for (int n = 0; n < 6; ++n)
            rule.sent(QStringLiteral("rm 3%1").arg(n), Kind::Poll, t);
        for (int n = 0; n < 6; ++n) {
            line.runto(t += Late);
            rule.bytesin(t);
            rule.answered(QStringLiteral("rm 3%1").arg(n), t);
        }
        ASSERT_EQ(rule.online(), 4);
        // "rm 39" lost on the line; the reply to the next passes it by: a break, the rest owed.
        rule.sent(QStringLiteral("rm 39"), Kind::Poll, t + 10);
        for (int n = 0; n < c.after.size(); ++n)
            rule.sent(c.after[n], Kind::Poll, t + 20 + n);
        line.runto(t += Late);
        rule.bytesin(t);
        ASSERT_EQ(rule.answered(c.after[0], t).firstpassed, QStringLiteral("rm 39"));
        rule.takeunanswered();
        rule.beginlink(false, t);
        ASSERT_EQ(rule.owed(t), int(c.after.size()) - 1);
        // The link step's identity read goes while the pump owes less than its pace allows.
        ASSERT_EQ(rule.choose({}, false, t + 5).next, Next::LinkRead);
        ASSERT_EQ(rule.nextlinkread(), Identity);
        rule.sent(Identity, Kind::Link, t + 5);
        // The pump works through what it owes, the identity read given up among it.
        for (int n = 1; n < c.after.size(); ++n) {
            line.runto(t += Late);
            rule.bytesin(t);
            const LineRule::Answer a = rule.answered(c.after[n], t);
            EXPECT_FALSE(a.awaited) << qPrintable(c.after[n]);
            if (c.after[n] == Identity)
                EXPECT_EQ(rule.owed(t), c.owedafter);
        }
        // Then the step's own.
        line.runto(t += Late);
        rule.bytesin(t);
        const LineRule::Answer own = rule.answered(Identity, t);
        EXPECT_TRUE(own.awaited);
        EXPECT_EQ(own.kind, Kind::Link);
        EXPECT_TRUE(own.firstpassed.isEmpty());
    }
}

// However late the pump answers the write's identity read, the write goes when nothing else is
// unanswered and it follows the answer's last byte at once.
TEST(LineRule, AWriteFollowsItsIdentityReadWheneverTheAnswerComes)
{
    for (const qint64 late : {0, 20, 50, 100, 200, 450}) {
        SCOPED_TRACE(late);
        LineRule rule = knowing(A);
        // Polls the late pump has not answered yet go first.
        rule.sent(QStringLiteral("rm 80 10"), Kind::Poll, 1000);
        rule.sent(QStringLiteral("rm 115 b"), Kind::Poll, 1028);
        ASSERT_EQ(rule.choose(writeathead(), false, 1056).next, Next::GateRead);
        rule.sent(Identity, Kind::Gate, 1056);
        // Nothing goes between it and its answer.
        const LineRule::Choice waiting = rule.choose(writeathead(), false, 1084);
        EXPECT_EQ(waiting.next, Next::Nothing);
        EXPECT_TRUE(waiting.held);
        EXPECT_TRUE(rule.gateawaited());
        const qint64 answer = 1056 + late;
        rule.answered(QStringLiteral("rm 80 10"), answer);
        rule.answered(QStringLiteral("rm 115 b"), answer + 10);
        EXPECT_TRUE(rule.gateawaited());
        EXPECT_TRUE(rule.answered(Identity, answer + 30).firstpassed.isEmpty());
        EXPECT_EQ(rule.identityread(A, answer + 30), LineRule::Read::Same);
        EXPECT_TRUE(rule.gateopen(answer + 30 + LineRule::FreshMs));
        EXPECT_EQ(rule.choose(writeathead(), false, answer + 31).next, Next::Queued);
        // Used: the next copy waits for a read of its own.
        EXPECT_EQ(rule.choose(writeathead(), false, answer + 32).next, Next::GateRead);
    }
}

TEST(LineRule, AnIdentityReadOpensNoWriteUnlessItsAnswerIsFreshInOrderAndTheLast)
{
    enum class Trouble { Stale, AnotherPump, SpoiledAnswer, AReadAfterIt, BreakBefore };
    struct Case {
        const char *name;
        Trouble trouble;
    };
    const Case cases[] = {
        {"the driver held up after the answer", Trouble::Stale},
        {"another pump's identity", Trouble::AnotherPump},
        {"its answer spoiled (no identity read)", Trouble::SpoiledAnswer},
        {"a poll's identity reply, not the write's read", Trouble::AReadAfterIt},
        {"a break before its answer", Trouble::BreakBefore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = knowing(A);
        const quint32 pump = rule.pump();
        rule.choose(writeathead(), false, 100);
        rule.sent(Identity, Kind::Gate, 100);
        qint64 now = 200;
        switch (c.trouble) {
        case Trouble::Stale:
            rule.answered(Identity, 200);
            rule.identityread(A, 200);
            now = 200 + LineRule::FreshMs + 1;
            EXPECT_TRUE(rule.gatestale(now));
            break;
        case Trouble::AnotherPump:
            rule.answered(Identity, 200);
            EXPECT_EQ(rule.identityread(B, 200), LineRule::Read::Another);
            EXPECT_NE(rule.pump(), pump);
            break;
        case Trouble::SpoiledAnswer: rule.answered(QStringLiteral("#e 8\x02"), 200); break;
        case Trouble::AReadAfterIt:
            rule.answered(Identity, 200);
            rule.choose(writeathead(), false, 201);   // the write did not go at once
            rule.sent(Identity, Kind::Poll, 202);
            rule.answered(Identity, 210);
            rule.identityread(A, 210);
            now = 211;
            break;
        case Trouble::BreakBefore:
            rule.takeunanswered();
            rule.beginlink(false, 200);
            break;
        }
        EXPECT_FALSE(rule.gateopen(now));
        EXPECT_NE(rule.choose(writeathead(), false, now).next, Next::Queued);
    }
}

// The write's identity answer may have waited on the port while the driver stood still: its last
// byte came after the look at the line that did not bring it, and by the read that did. A stop in
// between leaves it telling nothing of the pump the line leads to now (it may have moved), so it
// opens no write, also when the driver stopped right after sending the read, before it beat again;
// one over before that look, or before the read went out, leaves it fresh.
TEST(LineRule, AnIdentityAnswerThatMayHaveWaitedWhileTheDriverStoodStillOpensNoWrite)
{
    struct Case {
        const char *name;
        qint64 stopfrom;   // the driver stands still from here (its heartbeat stops; -1: never)
        qint64 stopto;     // to here
        qint64 look;       // the look at the line before the read that brought the answer
        bool beatatread;   // the read itself beats (false: the gap is not counted yet)
        bool open;
    };
    // The read goes out at 1000; the answer is taken in at 3000.
    const Case cases[] = {
        {"no stop", -1, -1, 2990, true, true},
        {"stopped after the look, the gap counted at the read", 2100, 2990, 2050, true, false},
        {"stopped after the look, the gap not counted yet", 2100, 3000, 2050, false, false},
        {"stopped after the read went out, but looked at since", 1200, 2000, 2950, true, true},
        {"stopped before the read went out, no look since the stop", 300, 900, 250, true, true},
        {"stopped after the read went out, no look since", 1200, 2000, 950, true, false},
        // The read's own beat never came: the heartbeat's gap began before the read went out.
        {"stopped as the read went out, before its beat, no look since", 990, 2000, 950, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine line;
        line.rule = knowing(A);
        LineRule &rule = line.rule;
        const auto runto = [&](qint64 until) {
            for (; line.beaten <= until; line.beaten += 50) {
                if (c.stopfrom < 0 || line.beaten <= c.stopfrom || line.beaten >= c.stopto)
                    rule.beat(line.beaten);
            }
        };
        runto(1000);
        ASSERT_EQ(rule.choose(writeathead(), false, 1000).next, Next::GateRead);
        rule.sent(Identity, Kind::Gate, 1000);
        runto(2999);
        if (c.beatatread)
            rule.beat(3000);
        rule.bytesin(3000);
        EXPECT_TRUE(rule.answered(Identity, 3000).firstpassed.isEmpty());
        EXPECT_EQ(rule.identityread(A, 3000, c.look), LineRule::Read::Same);
        EXPECT_EQ(rule.gateopen(3001), c.open);
        EXPECT_EQ(rule.gatestale(3001), !c.open);
        // Not open: the write's turn is spent, a poll goes before the pump is read again.
        EXPECT_EQ(rule.choose(writeathead(), false, 3001).next, c.open ? Next::Queued : Next::Poll);
    }
}

// An identity read whose answer the driver could not follow in time (held up after it) spends the
// write's turn: a poll goes before the write's pump is read again, so that a driver held up again
// and again still polls between its identity reads.
TEST(LineRule, AStaleIdentityReadSpendsTheWritesTurn)
{
    LineRule rule = knowing(A);
    QStringList turns;
    qint64 now = 100;
    for (int round = 0; round < 3; ++round) {
        const LineRule::Choice c = rule.choose(writeathead(), false, now);
        turns << (c.next == Next::GateRead ? QStringLiteral("gate") : c.next == Next::Poll ? QStringLiteral("poll") : QStringLiteral("other"));
        if (c.next == Next::GateRead) {
            rule.sent(Identity, Kind::Gate, now);
            rule.answered(Identity, now + 100);
            rule.identityread(A, now + 100);
            now += 100 + LineRule::FreshMs + 1;   // too late for the write
        } else {
            rule.sent(QStringLiteral("rm 80 10"), Kind::Poll, now);
            rule.answered(QStringLiteral("rm 80 10"), now + 50);
            now += 60;
        }
    }
    EXPECT_EQ(turns, (QStringList{"gate", "poll", "gate"}));
}

// Clients' reads queued one behind another go before the polls, but the polls still take a turn
// at least every 3.5 s of the driver's running time (two seconds, then the next turn the pump's
// pace leaves, also while that pace is still being learnt), to a pump that answers in turn about
// 500 ms a reply as well; and the reads keep the turns between (never two polls in a row while they
// wait). (Reads first every turn, a pump answering in turn 510 ms a reply went 13 s without a
// poll.)
TEST(LineRule, ThePollsTakeATurnWhileClientsReadsWait)
{
    struct Case {
        const char *name;
        qint64 late;   // from a request (in turn: from the reply before) to its reply
        bool inturn;
    };
    const Case cases[] = {
        {"in turn, 400 ms a reply", 400, true},
        {"in turn, 450 ms a reply", 450, true},
        {"in turn, 510 ms a reply", 510, true},
        {"behind a converter, 450 ms late", 450, false},
        {"prompt", 15, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine line;
        LineRule &rule = line.rule;
        rule.sent(Identity, Kind::Poll, 0);
        rule.answered(Identity, 10);
        rule.identityread(A, 10);
        struct Pending {
            QString command;
            qint64 at;
        };
        QList<Pending> pump;   // what the pump owes, in order, with when each reply comes
        qint64 lastreply = 0;
        int readno = 0;
        qint64 lastpoll = 0;
        qint64 longest = 0;
        QStringList turns;
        for (qint64 now = 28; now < 12000; now += 28) {
            line.runto(now);
            while (!pump.isEmpty() && pump.first().at <= now) {
                rule.bytesin(pump.first().at);
                rule.answered(pump.takeFirst().command, now);
            }
            LineRule::Head head;
            head.read = true;
            head.command = QStringLiteral("rm %1 1").arg(0x600 + readno, 0, 16);
            const LineRule::Choice choice = rule.choose(head, false, now);
            QString command;
            if (choice.next == Next::Queued) {
                command = head.command;
                ++readno;
                rule.sent(command, Kind::Queued, now);
                turns << QStringLiteral("read");
            } else if (choice.next == Next::Poll) {
                command = QStringLiteral("rm 80 10");
                rule.sent(command, Kind::Poll, now);
                longest = qMax(longest, now - lastpoll);
                lastpoll = now;
                EXPECT_NE(turns.value(turns.size() - 1), QStringLiteral("poll")) << "two polls in a row at " << now << " ms";
                turns << QStringLiteral("poll");
            } else {
                ASSERT_EQ(choice.next, Next::Nothing);
                continue;
            }
            lastreply = c.inturn ? qMax(lastreply, now) + c.late : qMax(lastreply, now + c.late);
            pump.append({command, lastreply});
        }
        longest = qMax(longest, 12000 - lastpoll);
        EXPECT_LE(longest, 3500) << "last turns: " << turns.mid(turns.size() - 12).join(u' ').toStdString();
    }
}

// A client's write into the pump's identity: the identity before it is the same pump until a
// read shows the new one; from then on a read of it is another pump. A client that has not seen
// the new identity yet still means this pump by the one before.
// A client's write into the identity: until the write's own reply comes, the identity before is
// this pump too (the write may not have reached it). Once the pump answered the write, or after a
// break, a pump that shows the identity before is another pump (new pumps on a production bench
// come with one default identity). A client that has not seen the new identity yet still names
// the pump by the one before, within the link.
TEST(LineRule, TheIdentityBeforeAWriteIntoItIsThisPumpOnlyUntilTheWritesReplyOrABreak)
{
    struct Case {
        const char *name;
        bool answered;   // the write's reply came
        bool brk;        // a break since
        LineRule::Read before;
    };
    const Case cases[] = {
        {"the write not answered yet", false, false, LineRule::Read::Same},
        {"the write answered", true, false, LineRule::Read::Another},
        {"a break since the write", false, true, LineRule::Read::Another},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = knowing(A);
        const quint32 pump = rule.pump();
        const quint32 seen = rule.link();
        rule.sent(QStringLiteral("we 84 51"), Kind::Queued, 100);
        rule.identitywritten(4, 0x51);
        EXPECT_EQ(rule.identity(), B);
        EXPECT_TRUE(rule.accepts(A, seen)) << "a client that has not seen the new identity yet";
        if (c.answered)
            rule.answered(QStringLiteral("we 84 51"), 110);
        if (c.brk) {
            rule.takeunanswered();
            rule.beginlink(false, 120);
        }
        EXPECT_EQ(rule.identityread(A, 130), c.before);
        EXPECT_EQ(rule.pump() == pump, c.before == LineRule::Read::Same);
        if (c.before == LineRule::Read::Same) {
            EXPECT_TRUE(rule.forthispump(pump, A, seen));
            // Read as written: a pump that shows the identity before is another one.
            EXPECT_EQ(rule.identityread(B, 140), LineRule::Read::Same);
            rule.answered(QStringLiteral("we 84 51"), 150);
            EXPECT_EQ(rule.identityread(A, 160), LineRule::Read::Another);
        }
        EXPECT_FALSE(rule.accepts(B, seen));
    }
}

// A write names the link its client saw the pump in: given for a link before the last break it
// goes nowhere, whatever identity it names, since two pumps that look alike (both erased, or cut
// off alike) cannot be told apart by what they answer; queued before the break, it is not sent
// after it. Given for the link the pump was read in, a blank pump takes it (production gives it
// its identity so).
TEST(LineRule, AWriteGivenForALinkBeforeTheLastBreakGoesNowhere)
{
    for (const QByteArray &identity : {A, Erased, CutOff}) {
        SCOPED_TRACE(identity.toHex().toStdString());
        LineRule rule = knowing(identity);
        const quint32 seen = rule.link();
        ASSERT_NE(seen, 0u);
        EXPECT_TRUE(rule.accepts(identity, seen));
        EXPECT_TRUE(rule.forthispump(rule.pump(), {}, seen));
        // A break; whatever answers shows the same bytes.
        rule.takeunanswered();
        rule.beginlink(false, 0);
        rule.identityread(identity, 10);
        rule.inforead();
        EXPECT_FALSE(rule.linking());
        EXPECT_NE(rule.link(), seen);
        EXPECT_FALSE(rule.accepts(identity, seen));
        EXPECT_FALSE(rule.forthispump(rule.pump(), {}, seen));
        EXPECT_TRUE(rule.accepts(identity, rule.link()));
        EXPECT_TRUE(rule.forthispump(rule.pump(), {}, rule.link()));
    }
    // Another line (a port tested anew): a new link as well.
    LineRule rule = knowing(A);
    const quint32 seen = rule.link();
    rule.newline();
    EXPECT_NE(rule.link(), seen);
}

// Across a break only an identity that names one pump keeps the writes queued for it.
// The identity read that shows another pump begins its link step and is the step's own: the
// clients read it in the new link. A break before the step ends (a look-alike moved in) asks the
// identity anew in a link of its own, so that no write given in this one reaches the look-alike.
TEST(LineRule, TheIdentityThatShowsAnotherPumpIsReadInItsOwnLink)
{
    LineRule rule = knowing(A);
    rule.sent(Identity, Kind::Poll, 100);
    rule.answered(Identity, 110);
    ASSERT_EQ(rule.identityread(Erased, 110), LineRule::Read::Another);
    rule.beginlink(true, 110);
    const quint32 seen = rule.link();
    EXPECT_TRUE(rule.infoawaited());
    EXPECT_FALSE(rule.identityawaited());
    EXPECT_EQ(rule.nextlinkread(), QStringLiteral("i"));
    // The information line goes into the gap of a move to another erased pump; its identity
    // answers and passes it by: a break, which asks the identity again (the engine announces a
    // step that asks again for what it had read).
    rule.sent(QStringLiteral("i"), Kind::Link, 120);
    rule.sent(Identity, Kind::Link, 700);
    EXPECT_FALSE(rule.answered(Identity, 800).firstpassed.isEmpty());
    ASSERT_FALSE(rule.identityawaited() && rule.infoawaited()) << "the break would pass unannounced";
    rule.beginlink(false, 800);
    EXPECT_NE(rule.link(), seen);
    EXPECT_FALSE(rule.accepts(Erased, seen));
}

// The link step's identity answer came as a break: it passed the information read (lost in a
// move's gap), and the reads sent after the identity read were given up with it, the pump still
// owing them. Nothing else goes out meanwhile (a client holds the sending, or the pump has
// enough to answer), so a move to a look-alike then meets no request. What the pump owes and
// never answers is a break all the same, after the identity the clients read in this link: the
// step asks it again in a link of its own, and no write given in this one reaches the look-alike.
// The break gives up nothing new, so it is not told again and again.
TEST(LineRule, WhatThePumpOwesAfterTheLinkStepsIdentityAndNeverAnswersIsABreak)
{
    struct Case {
        const char *name;
        int answered;   // of the two reads owed, answered 100 ms apart
        qint64 at;      // from the identity's answer
        bool broken;
    };
    const qint64 Quiet = LineRule::ReplyTimeoutMs;
    const Case cases[] = {
        {"none of them comes", 0, Quiet, true},
        {"none yet, for less than the line's silence", 0, Quiet - 20, false},
        {"one comes, the other never", 1, 100 + 2 * Quiet, true},
        {"both come", 2, 100 + 2 * Quiet, false},
    };
    const QString owed[] = {QStringLiteral("rm 13b 4"), QStringLiteral("rm 13b 5")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunningLine line{knowing(A)};
        LineRule &rule = line.rule;
        ASSERT_TRUE(line.brokenafter({QStringLiteral("rm 36")}));
        rule.sent(QStringLiteral("i"), Kind::Link, 510);
        rule.sent(Identity, Kind::Link, 520);
        rule.sent(owed[0], Kind::Queued, 540);
        rule.sent(owed[1], Kind::Queued, 560);
        const qint64 answer = 900;
        line.runto(answer);
        rule.bytesin(answer);
        ASSERT_EQ(rule.answered(Identity, answer).firstpassed, QStringLiteral("i"));
        rule.takeunanswered();
        ASSERT_TRUE(rule.identityawaited() && rule.infoawaited());
        ASSERT_EQ(rule.identityread(A, answer), LineRule::Read::Same);
        const quint32 seen = rule.link();
        for (int n = 0; n < c.answered; ++n) {
            const qint64 t = answer + 100 * (n + 1);
            line.runto(t);
            rule.bytesin(t);
            EXPECT_FALSE(rule.answered(owed[n], t).awaited);
        }
        // Told in a step that began a moment before (its heartbeat).
        line.runto(answer + c.at - 30);
        ASSERT_EQ(rule.silent(answer + c.at), c.broken);
        if (!c.broken)
            continue;
        // The engine's break: what went out is given up; the step reads the identity anew.
        rule.takeunanswered();
        ASSERT_FALSE(rule.identityawaited() && rule.infoawaited());
        rule.beginlink(false, answer + c.at);
        EXPECT_FALSE(rule.accepts(A, seen));
        EXPECT_TRUE(rule.identityawaited());
        line.runto(answer + c.at + 2 * Quiet);
        EXPECT_FALSE(rule.silent(answer + c.at + 2 * Quiet)) << "a break that gave up nothing is told again";
    }
}

TEST(LineRule, OnlyANamedIdentityBindsAcrossABreak)
{
    struct Case {
        const char *name;
        QByteArray identity;   // on the line before the break (empty: not read yet)
        bool kept;
    };
    const Case cases[] = {
        {"a named pump", A, true},
        {"an erased one", Erased, false},
        {"a cleared one", Cleared, false},
        {"one cut off inside its write", CutOff, false},
        {"none read yet", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = c.identity.isEmpty() ? LineRule() : knowing(c.identity);
        const quint32 pump = rule.pump();
        EXPECT_EQ(rule.beginlink(false, 0).advanced, !c.kept);
        EXPECT_EQ(rule.forthispump(pump, {}), c.kept);
        EXPECT_TRUE(rule.linking());
        // Whatever blank pump answers now is taken as the pump on the line afresh: a write
        // queued from now on goes to it.
        if (!c.kept) {
            EXPECT_EQ(rule.identityread(c.identity.isEmpty() ? Erased : c.identity, 0), LineRule::Read::Same);
            EXPECT_TRUE(rule.forthispump(rule.pump(), {}));
        }
    }
    // An erased pump given an identity by a client, the line moved to another erased pump
    // before the new identity was read: the erased identity before no longer counts.
    LineRule rule = knowing(Erased);
    for (int byte = 0; byte < 8; ++byte)
        rule.identitywritten(byte, quint8(A[byte]));
    const quint32 pump = rule.pump();
    EXPECT_FALSE(rule.beginlink(false, 0).advanced);
    EXPECT_EQ(rule.identityread(Erased, 0), LineRule::Read::Another);
    EXPECT_NE(rule.pump(), pump);
}

// A write given with no link for an identity that names no pump is dropped at every break, as a
// blank former identity is: the blank pump on the line, or one given its identity by production
// since, may be followed by any blank pump after the break. (Bound by the pump's number alone, it
// went to whichever blank pump answered after a break that kept the number.)
TEST(LineRule, AWriteForABlankIdentityWithNoLinkGoesNowhereAfterABreak)
{
    struct Case {
        const char *name;
        QByteArray blank;
        bool written;   // production wrote a named identity into the pump before the break
    };
    const Case cases[] = {
        {"an erased pump", Erased, false},
        {"an erased pump given its identity", Erased, true},
        {"a pump cut off inside its write, written again", CutOff, true},
        {"a cleared pump given its identity", Cleared, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = knowing(c.blank);
        if (c.written) {
            for (int byte = 0; byte < 8; ++byte)
                rule.identitywritten(byte, quint8(A[byte]));
        }
        ASSERT_TRUE(rule.accepts(c.blank, 0));
        const QByteArray kept = rule.bind(c.blank);
        const quint32 pump = rule.pump();
        EXPECT_TRUE(rule.forthispump(pump, kept, 0));
        rule.takeunanswered();
        rule.beginlink(false, 0);
        EXPECT_FALSE(rule.forthispump(pump, kept, 0)) << "kept across the break";
        // Given after the break, before anything was read: seen before it.
        if (!c.written) {
            EXPECT_FALSE(rule.accepts(c.blank, 0));
        }
    }
}

TEST(LineRule, TheIdentityAClientSawBindsItsWrite)
{
    struct Case {
        const char *name;
        QByteArray online;   // empty: none read yet
        QByteArray want;
        bool accepted;
        QByteArray kept;
    };
    const Case cases[] = {
        {"the pump on the line: its number binds it", A, A, true, {}},
        {"another pump", A, B, false, {}},
        {"no identity given", A, {}, true, {}},
        {"none read yet: kept for the read", {}, A, true, A},
        {"none read yet, a blank one: seen before the break, refused", {}, Erased, false, {}},
        {"a blank pump on the line: its identity stays with the write", Erased, Erased, true, Erased},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LineRule rule = c.online.isEmpty() ? LineRule() : knowing(c.online);
        EXPECT_EQ(rule.accepts(c.want), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(rule.bind(c.want), c.kept);
        }
    }
}

// A link step reads the identity and the information line first, the queue's reads between
// them, a write held. A read of the step still awaited is asked again only once the reply
// time-out has passed (a pump that answers late is not asked twice). Past its bound the polls run
// and its reads come at the slow pace.
TEST(LineRule, TheLinkStepsTurnsAndItsBound)
{
    LineRule rule = knowing(A);
    rule.beginlink(false, 0);
    LineRule::Head both;
    both.read = true;
    QStringList turns;
    const auto turn = [&](const LineRule::Head &head, qint64 at) {
        const LineRule::Choice c = rule.choose(head, false, at);
        turns << (c.next == Next::LinkRead ? rule.nextlinkread() : c.next == Next::Queued ? QStringLiteral("queue") : QStringLiteral("-"));
        if (c.next != Next::Nothing)
            rule.sent(turns.last(), c.next == Next::LinkRead ? Kind::Link : Kind::Queued, at);
        return c;
    };
    for (int i = 0; i < 3; ++i)
        turn(both, 10 * i);
    const LineRule::Choice held = turn(writeathead(), 30);
    EXPECT_EQ(held.next, Next::Nothing);
    EXPECT_TRUE(held.held);
    // Unanswered for the reply time-out: asked again (the two reads take turns while both fail).
    turn(writeathead(), LineRule::ReplyTimeoutMs - 1);
    turn(writeathead(), LineRule::ReplyTimeoutMs);
    EXPECT_EQ(turns, (QStringList{"re 80 8", "queue", "queue", "-", "-", "i"}));
    // The identity's answer comes late, in order, and the queue's reads behind it: the
    // information line is still awaited.
    rule.answered(QStringLiteral("re 80 8"), LineRule::ReplyTimeoutMs + 100);
    rule.identityread(A, LineRule::ReplyTimeoutMs + 100);
    rule.answered(QStringLiteral("queue"), LineRule::ReplyTimeoutMs + 100);
    rule.answered(QStringLiteral("queue"), LineRule::ReplyTimeoutMs + 100);
    EXPECT_TRUE(rule.infoawaited());
    EXPECT_FALSE(rule.identityawaited());
    // It is asked again once the line has been silent since for the reply time-out beyond the
    // lateness the pump showed (600 ms: as long again at most).
    turns.clear();
    const qint64 quiet = LineRule::ReplyTimeoutMs + 100;
    turn(both, quiet + 10);
    turn({}, quiet + 2 * LineRule::ReplyTimeoutMs - 1);
    turn({}, quiet + 2 * LineRule::ReplyTimeoutMs);
    turn({}, quiet + 2 * LineRule::ReplyTimeoutMs + 10);
    EXPECT_EQ(turns, (QStringList{"queue", "-", "i", "-"}));

    EXPECT_FALSE(rule.passesbound(LineRule::BoundMs - 1));
    EXPECT_TRUE(rule.passesbound(LineRule::BoundMs));
    EXPECT_FALSE(rule.passesbound(LineRule::BoundMs + 1)) << "told once";
    int linkreads = 0;
    for (int i = 0; i < 4 * LineRule::SlowPace; ++i) {
        const LineRule::Choice c = rule.choose({}, false, LineRule::BoundMs + i);
        linkreads += c.next == Next::LinkRead;
        EXPECT_TRUE(c.next == Next::LinkRead || c.next == Next::Poll);
    }
    EXPECT_EQ(linkreads, 4);
    // Both read: the step is over.
    rule.inforead();
    rule.identityread(A, 0);
    EXPECT_FALSE(rule.linking());
}

// A write is held at most the bound since it was given; the time the driver stood still (its
// heartbeat stopped: a SIGSTOP, a debugger) does not count, also for the link step's bound.
TEST(LineRule, AHeldWriteIsGivenUpAtTheBoundTheDriversStandingStillNotCounted)
{
    LineRule rule;
    for (qint64 t = 0; t <= 1500; t += 100)
        rule.beat(t);
    EXPECT_FALSE(rule.expired(-1, 0, 100000));
    EXPECT_FALSE(rule.expired(1000, 0, 1000 + LineRule::BoundMs - 1));
    EXPECT_TRUE(rule.expired(1000, 0, 1000 + LineRule::BoundMs));
    // Given at 1000; the driver stands still from 1500 to 6500, then beats again.
    rule.beginlink(false, 1500);
    rule.beat(6500);
    EXPECT_EQ(rule.stalled(), 5000);
    EXPECT_FALSE(rule.expired(1000, 0, 6500));
    EXPECT_FALSE(rule.expired(1000, 0, 1000 + 5000 + LineRule::BoundMs - 1));
    EXPECT_TRUE(rule.expired(1000, 0, 1000 + 5000 + LineRule::BoundMs));
    // Given during the stall (the bus delivers it on the resume): timed from then.
    EXPECT_FALSE(rule.expired(6500, rule.stalled(), 6500 + LineRule::BoundMs - 1));
    EXPECT_FALSE(rule.passesbound(1500 + 5000 + LineRule::BoundMs - 1));
    EXPECT_TRUE(rule.passesbound(1500 + 5000 + LineRule::BoundMs));
}

// A blank pump given the first byte of its identity, the write sent behind an identity read; a
// break before either is answered, which binds nothing (a blank identity). The pump, late,
// answers in turn: the read given up with the identity before the write (its echo is the link
// step's read's, and is taken for it), then the write, then the step's own read. What the last
// shows is this pump, whether the write took or not.
TEST(LineRule, AWriteIntoTheIdentityABreakGaveUpIsExpectedByTheReadAfterIt)
{
    const QByteArray written = QByteArray::fromHex("4cffffffffffffff");
    struct Case {
        const char *name;
        QByteArray shown;   // by the step's own read
    };
    const Case cases[] = {
        {"the write took", written},
        {"the write did not take", Erased},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineRule rule = knowing(Erased);
        rule.sent(Identity, Kind::Poll, 100);
        rule.sent(QStringLiteral("we 80 4c"), Kind::Queued, 110);
        rule.identitywritten(0, 0x4c);
        rule.takeunanswered();
        ASSERT_TRUE(rule.beginlink(false, 700).advanced);
        const quint32 pump = rule.pump();
        rule.sent(Identity, Kind::Link, 710);
        rule.bytesin(800);
        ASSERT_TRUE(rule.answered(Identity, 800).awaited) << "the late reply is taken for the step's read";
        EXPECT_EQ(rule.identityread(Erased, 800), LineRule::Read::Same);
        rule.bytesin(900);
        rule.answered(QStringLiteral("we 80 4c"), 900);
        rule.bytesin(1000);
        rule.answered(Identity, 1000);
        EXPECT_EQ(rule.identityread(c.shown, 1000), LineRule::Read::Same);
        EXPECT_EQ(rule.pump(), pump);
    }
}
