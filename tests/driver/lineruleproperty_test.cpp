// The line's rule against a model of the line, on the test's clock: thousands of random event
// sequences (pumps that answer late or at once, some with the same identity, erased or cut off;
// the line moved between them with and without a gap; replies cut, the driver standing still;
// writes given as clients give them, for the identity and link they read, a link before the last
// break or none, and reads queued), with the engine's own answers to what the rule tells (a write
// for another pump or link refused, a break begins a link step that drops what is not for the
// pump on the line, another pump's identity drops the writes, a write's two copies leave
// together). After every step: a write that names its link reaches only the pump its client read
// the identity from, in that link; one that names none, a pump with its identity (and, for an
// identity that names no pump, none after a break since it was given); none goes while
// a link step runs, and no read of a link step is asked again while the line still answers.
// The seed is printed; BREVOK_RULE_SEED replays the run, BREVOK_RULE_SEQUENCE one of its
// sequences alone, by the seed its report names, with the whole trail of what led to it.

#include "linerule.h"
#include "pumpidentity.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

using Kind = LineRule::Kind;
using Next = LineRule::Next;

// The most sequences a run makes: a run replayed by its seed makes them all, whatever its clock.
constexpr int ReplayedSequences = 5000;

const QString IdentityRead = QStringLiteral("re 80 8");

struct Pump {
    QByteArray identity;
    int delay = 0;             // ms before it answers
    qint64 linefree = 0;       // its answers go one after another
};

// A request on the line: where it went and when its answer comes (none when lost or cut).
struct InFlight {
    QString command;
    Kind kind;
    int pump;          // -1: into a gap
    qint64 answerat;   // -1: never
    qint64 sentat;
    int generation;    // of the requests since the last break, which the rule still awaits
};

struct Queued {
    QString command;
    bool write;
    quint32 pump = 0;      // the rule's pump when it was queued
    QByteArray want;       // the identity it is bound to (the rule's bind)
    quint32 link = 0;      // the link its client named (0: none)
    QByteArray identity;   // the identity its client named
    int seen = -1;         // the pump its client read that identity from
    int generation = 0;    // the breaks before it was given
};

class Model {
public:
    // whole: the report's trail goes back to the start (a sequence replayed alone).
    explicit Model(quint32 seed, bool whole = false) : random(seed), wholetrail(whole) {}

    void run(int steps);
    QStringList violations;
    int writesout = 0;

private:
    void deliver();
    void linebreak();
    void beginlink(bool another);
    void send();
    void give();
    void disturb();
    void violate(const QString &what)
    {
        if (violations.size() < 10)
            violations << QStringLiteral("at %1 ms: %2\n  what led to it: %3").arg(now).arg(what, trail.join(QStringLiteral("; ")));
    }
    // The last steps, for a violation's report.
    void note(const QString &what)
    {
        trail << QStringLiteral("%1 %2").arg(now).arg(what);
        if (trail.size() > 40 && !wholetrail)
            trail.removeFirst();
    }
    QStringList trail;
    bool wholetrail = false;

    QRandomGenerator random;
    LineRule rule;
    std::vector<Pump> pumps;
    int current = 0;            // the pump the line leads to, -1 in a gap
    qint64 gapend = -1;
    int target = 0;
    std::deque<InFlight> flight;
    std::deque<Queued> queue;
    qint64 now = 0;
    qint64 timeoutat = -1;      // a reply cut: the engine's time-out ends it then
    bool cutnext = false;
    qint64 lastbyte = -1;       // the line's last answer
    int writeseq = 0;
    int generation = 0;         // a break forgets what went out before it
    bool cleanstep = false;     // the link step began with no reply still to come
    // What the writing client last read of the pump: its identity, the link, the pump it came
    // from; and the links it read in before.
    QByteArray seenidentity;
    quint32 seenlink = 0;
    int seenpump = -1;
    std::vector<std::pair<quint32, int>> seenlinks;
};

void Model::run(int steps)
{
    const int n = 2 + int(random.bounded(2));
    for (int i = 0; i < n; ++i) {
        // Told apart by the serial number, or alike: another's identity, erased, cut off.
        Pump p;
        p.identity = QByteArray::fromHex("4319060000210102");
        p.identity[4] = char(0x40 + i);
        switch (i == 0 ? 0 : random.bounded(4)) {
        case 1: p.identity = pumps[0].identity; break;
        case 2: p.identity = QByteArray(8, '\xff'); break;
        case 3: p.identity = QByteArray::fromHex("43ffffffffffffff"); break;
        default: break;
        }
        pumps.push_back(p);
    }
    // The first pump known, as after the port search.
    rule.sent(IdentityRead, Kind::Poll, 0);
    rule.answered(IdentityRead, 1);
    rule.identityread(pumps[0].identity, 1);
    seenidentity = pumps[0].identity;
    seenlink = rule.link();
    seenpump = 0;
    for (int s = 0; s < steps; ++s) {
        // The engine's steps come with the poll ticks (28 ms), later when a step waited for a
        // reply to begin; now and then the driver stands still.
        now += 28 + random.bounded(random.bounded(8) == 0 ? 60 : 8);
        if (random.bounded(400) == 0) {
            now += 500 + random.bounded(3000);
            note(QStringLiteral("stood still"));
        } else
            rule.beat(now);
        if (gapend >= 0 && now >= gapend) {
            current = target;
            gapend = -1;
        }
        deliver();
        if (timeoutat >= 0 && now >= timeoutat) {
            timeoutat = -1;
            note(QStringLiteral("reply time-out"));
            // The reply time-out: the queue emptied, the break told.
            queue.clear();
            linebreak();
        }
        // The line's silence is a break also during a link step, as the engine tells it.
        if (rule.silent(now))
            linebreak();
        if (rule.passesbound(now)) {
            std::erase_if(queue, [](const Queued &q) { return q.write; });
        }
        send();
        disturb();
    }
}

// Answers due from the pump the line leads to, in order; those of a pump it left are lost.
void Model::deliver()
{
    while (!flight.empty()) {
        InFlight f = flight.front();
        if (f.pump != current || f.answerat < 0) {
            // Lost: into a gap, from a pump the line left, or cut (the time-out tells).
            if (f.answerat < 0 && f.pump == current && f.pump >= 0 && timeoutat < 0)
                timeoutat = now + LineRule::ReplyTimeoutMs;
            flight.pop_front();
            continue;
        }
        if (f.answerat > now)
            return;
        flight.pop_front();
        note(QStringLiteral("answer to %1 from pump %2").arg(f.command).arg(f.pump));
        lastbyte = f.answerat;
        rule.bytesin(f.answerat);
        const LineRule::Answer a = rule.answered(f.command, now);
        if (!a.firstpassed.isEmpty())
            linebreak();
        if (f.command == IdentityRead) {
            if (rule.identityread(pumps[size_t(f.pump)].identity, now) == LineRule::Read::Another) {
                std::erase_if(queue, [](const Queued &q) { return q.write; });
                beginlink(true);
            }
            // The client reads it in the link its event comes in.
            if (seenlink != rule.link())
                seenlinks.push_back({seenlink, seenpump});
            seenidentity = pumps[size_t(f.pump)].identity;
            seenlink = rule.link();
            seenpump = f.pump;
        } else if (f.command == QLatin1String("i") && rule.infoawaited()) {
            rule.inforead();
        }
    }
}

void Model::linebreak()
{
    note(QStringLiteral("break"));
    rule.takeunanswered();
    ++generation;
    if (rule.infoawaited() && rule.identityawaited())
        return;
    beginlink(false);
}

void Model::beginlink(bool another)
{
    cleanstep = std::none_of(flight.begin(), flight.end(), [](const InFlight &f) { return f.answerat >= 0; });
    rule.beginlink(another, now);
    note(QStringLiteral("link %1 begun%2").arg(rule.link()).arg(another ? QStringLiteral(", another pump") : QString()));
    // Writes for a link before, or for a pump that may be gone, go nowhere.
    std::erase_if(queue, [this](const Queued &q) { return q.write && !rule.forthispump(q.pump, q.want, q.link); });
}

// A client's write, for the identity it read and the link it read it in (or a link before the
// last break, or none), refused at once when the rule knows it is not for the pump on the line.
void Model::give()
{
    Queued q;
    q.command = QStringLiteral("wm 13c %1").arg(++writeseq % 256, 0, 16);
    q.write = true;
    q.identity = seenidentity;
    q.seen = seenpump;
    q.link = seenlink;
    const quint32 draw = random.bounded(8);
    if (draw == 0) {
        q.link = 0;
    } else if (draw == 1 && !seenlinks.empty()) {
        const auto &[link, pump] = seenlinks[size_t(random.bounded(int(seenlinks.size())))];
        q.link = link;
        q.seen = pump;
        q.identity = pumps[size_t(pump)].identity;
    }
    if (!rule.accepts(q.identity, q.link))
        return;
    note(QStringLiteral("given %1 for pump %2 link %3").arg(q.command).arg(q.seen).arg(q.link));
    q.pump = rule.pump();
    q.want = rule.bind(q.identity);
    q.generation = generation;
    queue.push_back(q);
    queue.push_back(q);
}

void Model::send()
{
    // A write for another pump than the one known on the line is not sent.
    if (!queue.empty() && queue.front().write && !rule.forthispump(queue.front().pump, queue.front().want, queue.front().link))
        std::erase_if(queue, [this](const Queued &q) { return q.write && !rule.forthispump(q.pump, q.want, q.link); });
    LineRule::Head head;
    head.write = !queue.empty() && queue.front().write;
    head.read = !queue.empty() && !queue.front().write;
    const bool linking = rule.linking();
    // Whether a read of the link step is on the line and the line still answers. Told only of
    // a step that began with nothing more to come on the line: the rule matches replies by their
    // echoes, and a late reply to a request given up at the break may be taken for a later one's.
    const auto awaited = [&](const QString &read) {
        return cleanstep && std::any_of(flight.begin(), flight.end(), [&](const InFlight &f) {
            return f.kind == Kind::Link && f.command == read && f.generation == generation
                && now < qMax(f.sentat, lastbyte) + LineRule::ReplyTimeoutMs;
        });
    };
    const LineRule::Choice c = rule.choose(head, false, now);
    QString command;
    Kind kind = Kind::Poll;
    switch (c.next) {
    case Next::Nothing: return;
    case Next::LinkRead:
        command = rule.nextlinkread();
        note(QStringLiteral("link read"));
        if (awaited(command))
            violate(QStringLiteral("%1 of the link step asked again while the line still answers").arg(command));
        kind = Kind::Link;
        break;
    case Next::Queued: {
        const Queued q = queue.front();
        queue.pop_front();
        command = q.command;
        kind = Kind::Queued;
        if (q.write) {
            ++writesout;
            if (linking)
                violate(QStringLiteral("%1 sent during a link step").arg(q.command));
            if (q.link != 0 && q.link != rule.link())
                violate(QStringLiteral("%1, given for link %2, sent in link %3").arg(q.command).arg(q.link).arg(rule.link()));
            else if (q.link != 0 && current >= 0 && q.seen >= 0 && current != q.seen)
                violate(QStringLiteral("%1, given for pump %2 (identity %3), reached pump %4")
                            .arg(q.command).arg(q.seen).arg(QString::fromLatin1(q.identity.toHex())).arg(current));
            else if (current >= 0 && pumpidentity::namespump(q.identity) && pumps[size_t(current)].identity != q.identity)
                violate(QStringLiteral("%1, given for %2, reached pump %3").arg(q.command, QString::fromLatin1(q.identity.toHex())).arg(current));
            else if (q.link == 0 && !pumpidentity::namespump(q.identity) && q.generation != generation)
                violate(QStringLiteral("%1, given with no link for %2 (which names no pump), sent after a break")
                            .arg(q.command, QString::fromLatin1(q.identity.toHex())));
        }
        break;
    }
    case Next::Poll: command = QStringLiteral("rm 80 10"); break;
    case Next::GateRead:
        command = IdentityRead;
        kind = Kind::Gate;
        break;
    }
    rule.sent(command, kind, now);
    note(QStringLiteral("sent %1 to pump %2").arg(command).arg(current));
    InFlight f{command, kind, current, -1, now, generation};
    if (current >= 0 && !std::exchange(cutnext, false)) {
        Pump &p = pumps[size_t(current)];
        f.answerat = qMax(now + p.delay, p.linefree) + 20;
        p.linefree = f.answerat;
    }
    flight.push_back(f);
    // A write's second copy leaves with the first, in the same write to the port.
    if (kind == Kind::Queued && !queue.empty() && queue.front().write && queue.front().command == command)
        send();
}

void Model::disturb()
{
    switch (random.bounded(60)) {
    case 0:
    case 1:
    case 2: give(); break;
    case 3:
    case 4: queue.push_back({QStringLiteral("rm 13b 4"), false}); break;
    case 5:
        if (gapend < 0) {
            // Moved, now or after a gap; between pumps that answer alike, with a gap in which a
            // request goes unanswered (nothing else could tell them apart).
            const int from = current;
            target = int(random.bounded(int(pumps.size())));
            current = -1;
            gapend = now + (random.bounded(3) == 0 ? 0 : random.bounded(800));
            if (from >= 0 && target != from && pumps[size_t(from)].identity == pumps[size_t(target)].identity)
                gapend = qMax(gapend, now + 150);
            note(QStringLiteral("moving to pump %1 until %2").arg(target).arg(gapend));
        }
        break;
    case 6: cutnext = true; break;
    case 7: pumps[random.bounded(int(pumps.size()))].delay = int(random.bounded(451)); break;
    default: break;
    }
}

} // namespace

TEST(LineRuleProperty, RandomSequencesOfTheLineKeepTheRule)
{
    const auto fromenv = [](const char *name, quint32 &value) {
        bool given = false;
        value = qEnvironmentVariable(name).toUInt(&given);
        return given;
    };
    // One sequence alone, by the seed its report names.
    quint32 own = 0;
    if (fromenv("BREVOK_RULE_SEQUENCE", own)) {
        std::printf("line rule: the sequence of seed %u alone\n", own);
        Model model(own, true);
        model.run(1000);
        ASSERT_TRUE(model.violations.isEmpty()) << "sequence seed " << own << ": " << model.violations.join(u'\n').toStdString();
        return;
    }
    quint32 seed = 0;
    const bool seeded = fromenv("BREVOK_RULE_SEED", seed);
    if (!seeded)
        seed = QRandomGenerator::global()->generate();
    std::printf("line rule: seed %u (BREVOK_RULE_SEED=%u replays it)\n", seed, seed);
    QRandomGenerator seeds(seed);
    QElapsedTimer clock;
    clock.start();
    int sequences = 0;
    int writes = 0;
    // A second and a half of sequences, each its own seed drawn from the run's. A run replayed
    // goes by the count, not the clock, so that it reaches the sequence that failed however
    // slow the machine is; a fast one stops at that count as well.
    const auto more = [&] {
        return seeded ? sequences < ReplayedSequences : (clock.elapsed() < 1500 && sequences < ReplayedSequences) || sequences < 200;
    };
    while (more()) {
        own = seeds.generate();
        Model model(own);
        model.run(1000);
        ++sequences;
        writes += model.writesout;
        ASSERT_TRUE(model.violations.isEmpty()) << "seed " << seed << ", sequence " << sequences << " (its seed " << own
                                                << ", BREVOK_RULE_SEQUENCE=" << own << " replays it alone): "
                                                << model.violations.join(u'\n').toStdString();
    }
    std::printf("line rule: %d sequences, %d writes sent\n", sequences, writes);
    EXPECT_GT(writes, 0);
}
