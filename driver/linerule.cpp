#include "linerule.h"

#include "pumpidentity.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// A pump that never answers must not grow the list of requests without end.
constexpr int MaxUnanswered = 302;
// The paces kept to tell the pump's.
constexpr int Paces = 5;

// A command line of the pump's language: "i", "pon", "pof", a read or a write.
bool readable(const QString &echo)
{
    static const QRegularExpression command(
        QStringLiteral("^(i|pon|pof|r[me] [0-9a-f]{1,4}( [0-9a-f]{1,2})?|w[me] [0-9a-f]{1,4} [0-9a-f]{1,2})$"),
        QRegularExpression::CaseInsensitiveOption);
    return command.match(echo).hasMatch();
}

} // namespace

// ---------------------------------------------------------------- requests on the line

void LineRule::sent(const QString &command, Kind kind, qint64 now)
{
    if (m_sent.isEmpty())
        m_quietsince = ran(now);
    if (m_sent.size() >= MaxUnanswered)
        m_sent.removeFirst();
    m_sent.append({command, kind, ran(now)});
    m_lastkind = kind;
    if (kind == Kind::Queued && std::exchange(m_gateused, false)) {
        // The write that took the open gate: its second copy may follow right behind it.
        m_gate = Gate::Copy;
        m_gatewrite = command;
    }
    if (kind == Kind::Link) {
        m_lastlinkread = command;
        m_linkreadat = ran(now);
    }
    if (kind == Kind::Gate) {
        m_gate = Gate::Sent;
        m_gatesentat = now;
    }
    if (kind == Kind::Poll)
        m_pollsince = ran(now);
}

void LineRule::bytesin(qint64 now)
{
    // After a silence since they were given up as long as the line's silence may last (the reply
    // time-out beyond the lateness the pump has shown), no reply to those is still coming. A pump
    // answering in turn some 500 ms a reply still works through them.
    const qint64 t = ran(now);
    if (t - qMax(m_lastbyte, m_forgottenat) > quietlimit())
        m_forgotten.clear();
    m_lastbyte = t;
    if (m_quietsince >= 0)
        m_quietsince = t;
}

LineRule::Answer LineRule::answered(const QString &echo, qint64 now)
{
    Answer a;
    // A reply to a command sent after the gate's answer would stand between it and the write.
    if (m_gate == Gate::Open)
        m_gate = Gate::None;
    const auto find = [&echo](const auto &list, const auto &text) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < list.size() && at < 0; ++i) {
            if (text(list[i]) == echo)
                at = i;
        }
        for (qsizetype i = 0; i < list.size() && at < 0; ++i) {
            if (text(list[i]).compare(echo, Qt::CaseInsensitive) == 0)
                at = i;
        }
        return at;
    };
    qsizetype k = find(m_sent, [](const Sent &s) { return s.command; });
    // A late reply to a request given up at a break: the pump answers in order, so those come
    // before the replies to what was sent since, and answer none of it (the ones given up before
    // it got no reply). Its echo may be that of a request sent since (a poll): taken as the
    // later one's when that would pass others by, it would make a break of a late reply. Nor is
    // the oldest the pump still owes taken for the same request sent since (the link step's
    // identity read, a poll asked again): what it owes after it would count no more, and requests
    // would go on top of it.
    const qsizetype f = find(m_forgotten, [](const Sent &s) { return s.command; });
    if (f >= 0 && (k != 0 || (f == 0 && owed(now) > 0))) {
        // It shows how late the pump answers as well as any: a pump that missed the silence's
        // limit by a hair is not held to the bare reply time-out again at once.
        m_lateness = qMax(m_lateness, ran(now) - m_forgotten[f].at);
        m_forgotten.remove(0, f + 1);
        m_owedsince = ran(now);
        a.awaited = false;
        return a;
    }
    if (m_sent.isEmpty()) {
        a.awaited = false;   // a reply after its request was given up (a time-out, a new line)
        return a;
    }
    if (k < 0) {
        // A reply spoiled beyond reading is the oldest's; one that reads as a command of the
        // pump's language answers none awaited (its request was given up, or another's reply
        // was taken for it).
        if (readable(echo)) {
            a.awaited = false;
            return a;
        }
        k = 0;
    }
    // How late the pump answers: a pump that took 450 ms before is given the reply time-out
    // beyond that before its silence counts, so that a machine that holds it up a little more
    // does not break the line.
    m_lateness = qMax(m_lateness, ran(now) - m_sent[k].at);
    // The pump's pace: the time since its last reply, for a request that was on the line then.
    const qint64 t = ran(now);
    if (m_lastanswer >= 0 && m_sent[k].at <= m_lastanswer) {
        m_paces.append(t - m_lastanswer);
        if (m_paces.size() > Paces)
            m_paces.removeFirst();
    }
    m_lastanswer = t;
    // A reply to what was sent since: whatever was given up before has had its turn.
    m_forgotten.clear();
    a.kind = m_sent[k].kind;
    a.command = m_sent[k].command;
    // The pump answered a write into its identity: the identity before names another pump now.
    if (m_sent[k].identitywrite)
        m_aliases.clear();
    const QList<Sent> passed = m_sent.mid(0, k);
    m_sent.remove(0, k + 1);
    m_quietsince = m_sent.isEmpty() ? -1 : ran(now);
    if (a.kind == Kind::Gate && m_gate == Gate::Sent)
        m_gate = Gate::Answered;
    for (const Sent &s : passed) {
        if (s.kind == Kind::Queued)
            a.passed << s.command;
        if (s.kind == Kind::Gate)
            m_gate = Gate::None;
    }
    if (!passed.isEmpty())
        a.firstpassed = passed.first().command;
    return a;
}

QStringList LineRule::takeunanswered()
{
    // A break the line's silence made: the pump has answered nothing for as long as it may, so it
    // is not working through what is given up here. Counted as owed, it would hold every request
    // back after each such break, and a silent pump would be asked ever more seldom.
    const bool bysilence = silent(m_lastbeat);
    QStringList commands;
    for (const Sent &s : std::as_const(m_sent)) {
        if (s.kind == Kind::Queued)
            commands << s.command;
        if (s.idbyte >= 0)
            m_givenupwrites.append({s.idbyte, s.idvalue});
        // Its reply may still come from a pump that answers late: it is known for what it is.
        if (m_forgotten.size() >= MaxUnanswered)
            m_forgotten.removeFirst();
        m_forgotten.append(s);
    }
    m_forgottenat = ran(m_lastbeat);
    // A break with nothing on the line gives up nothing new: what the pump owed is owed no more
    // (the break is its silence, or the pump has moved on past it).
    m_owedsince = bysilence || m_sent.isEmpty() ? -1 : m_forgottenat;
    m_sent.clear();
    m_quietsince = -1;
    // Whatever answers next shows its own lateness (also by a late reply to what is given up
    // here).
    m_lateness = 0;
    m_lastanswer = -1;
    if (m_gate == Gate::Sent)
        m_gate = Gate::None;
    return commands;
}

void LineRule::beat(qint64 now)
{
    if (m_lastbeat >= 0 && now - m_lastbeat > ReplyTimeoutMs) {
        m_stallstart = m_lastbeat;
        m_stallend = now;
        m_stalled += now - m_lastbeat;
    }
    m_lastbeat = qMax(m_lastbeat, now);
}

bool LineRule::stoodstill(qint64 now) const
{
    return m_stallend >= 0 && now - m_stallend < ReplyTimeoutMs;
}

int LineRule::online() const
{
    if (m_paces.size() < Paces / 2 + 1)
        return FirstOnLine;
    // The middle one of the last few: a reply handled late now and then is no pace of the pump's.
    QList<qint64> sorted = m_paces;
    std::sort(sorted.begin(), sorted.end());
    const qint64 pace = qMax<qint64>(1, sorted[sorted.size() / 2]);
    return int(qBound(qint64(FewestOnLine), qint64(PaceMs) / pace, qint64(MostOnLine)));
}

int LineRule::owed(qint64 now) const
{
    // Its replies come before any to what is sent now, one after another, each within the
    // silence the line allows. Bytes that answer none of them (noise) hold nothing up.
    if (m_forgotten.isEmpty() || m_owedsince < 0 || ran(now) - m_owedsince > quietlimit())
        return 0;
    return int(m_forgotten.size());
}

qint64 LineRule::ran(qint64 now) const
{
    // A gap of the heartbeat that has not been counted yet (the first call after the driver ran
    // again) is the driver's standing still all the same.
    const qint64 gap = m_lastbeat >= 0 ? now - m_lastbeat : 0;
    return now - m_stalled - (gap > ReplyTimeoutMs ? gap : 0);
}

qint64 LineRule::silentuntil(qint64 now) const
{
    if (m_sent.isEmpty())
        return -1;
    return now + quietlimit() - (ran(now) - m_quietsince);
}

bool LineRule::silent(qint64 now) const
{
    if (!m_sent.isEmpty())
        return ran(now) - m_quietsince >= quietlimit();
    // What a break gave up and the pump owes still waits for its replies, nothing sent since:
    // none of it for as long as the line's silence may last is a break of its own. A break that
    // came with a reply (the link step's identity among them) gives up what was sent after it;
    // taken for a late answer and let lapse, its silence would let the line move to a pump that
    // looks alike with nothing sent into the gap, and the writes for the identity just read would
    // go to that one.
    return !m_forgotten.isEmpty() && m_owedsince >= 0 && ran(now) - m_owedsince >= quietlimit();
}

quint32 LineRule::firstlink()
{
    // Far from the top, so that it never wraps round to 0 (no link named).
    return 1 + QRandomGenerator::global()->bounded(1u << 30);
}

// ---------------------------------------------------------------- the pump on the line

LineRule::Read LineRule::identityread(const QByteArray &identity, qint64 lastpiece, qint64 lookbefore)
{
    const bool forgate = m_gate == Gate::Answered;
    if (forgate)
        m_gate = Gate::None;
    const QList<QPair<int, quint8>> givenup = std::exchange(m_givenupwrites, {});
    if (m_identity.isEmpty() || identity == m_identity) {
        const bool afresh = m_identity.isEmpty();
        // As expected: what it was before a client's write into it names another pump now.
        m_aliases.clear();
        m_identity = identity;
        // Taken afresh after a break that bound nothing: a write into the identity that the
        // break gave up may yet reach the pump, or have reached it after the reply taken here,
        // which may be a late one to a read given up with it. Expected as when it went out, so
        // that the pump showing it next is this one, not another.
        if (afresh) {
            for (const auto &[byte, value] : givenup)
                expectwritten(byte, value);
        }
    } else if (!m_aliases.contains(identity)) {
        m_aliases.clear();
        m_formers.clear();
        m_identity = identity;
        ++m_pump;
        return Read::Another;
    }
    // Otherwise an identity from before a client's write into it: the write has not taken yet.
    // The same pump, and the identity written is still the one expected.
    m_identityawaited = false;
    if (!linking())
        endlink();
    // The write it was read for goes next, unless something sent before is still unanswered.
    if (forgate && m_sent.isEmpty()) {
        m_gate = Gate::Open;
        m_gatepiece = lastpiece;
        // Its last byte came after the look before the read that brought it, and after the read
        // went out. A driver that stood still since may have left it waiting on the port while
        // the line moved to another pump: it confirms the pump of that moment, not of this one.
        m_gatestill = stoodstillsince(qMax(lookbefore, m_gatesentat), lastpiece);
    }
    return Read::Same;
}

bool LineRule::stoodstillsince(qint64 from, qint64 to) const
{
    // A gap of the heartbeat up to to that no beat has counted yet: the driver stood still
    // somewhere since its last beat.
    if (m_lastbeat >= 0 && to - m_lastbeat > ReplyTimeoutMs)
        return true;
    // The driver ran at from (it sent or looked then): a gap of the heartbeat that ended after it
    // stood still after it, also when the last beat before it came earlier (stopped right after
    // sending the read, before its next beat).
    return m_stallend >= 0 && m_stallend > from;
}

void LineRule::identitywritten(int byte, quint8 value)
{
    if (!m_sent.isEmpty()) {
        m_sent.last().identitywrite = true;
        m_sent.last().idbyte = byte;
        m_sent.last().idvalue = value;
    }
    expectwritten(byte, value);
}

void LineRule::expectwritten(int byte, quint8 value)
{
    if (byte < 0 || m_identity.size() <= byte)
        return;
    if (!m_aliases.contains(m_identity))
        m_aliases.append(m_identity);
    if (!m_formers.contains(m_identity))
        m_formers.append(m_identity);
    m_identity[byte] = char(value);
}

bool LineRule::accepts(const QByteArray &want, quint32 link) const
{
    if (link != 0 && link != m_link)
        return false;
    if (want.size() != pumpidentity::Size)
        return true;
    // Nothing read on the line since the last break (or on this line at all): a named identity
    // waits for the read, but a blank one was seen before the break, and whatever blank pump
    // answers now would show it as well.
    if (m_identity.isEmpty())
        return pumpidentity::namespump(want);
    return want == m_identity || m_aliases.contains(want) || m_formers.contains(want);
}

QByteArray LineRule::bind(const QByteArray &want) const
{
    // Known on the line, the pump's number binds the write: a read that shows its write into the
    // identity taken keeps it this pump's. Not known yet, a named identity waits for the read. A
    // blank one stays with the write, which it binds to no pump across a break: every break
    // drops it, as a blank former identity no longer counts as this pump then.
    if (want.size() == pumpidentity::Size && (m_identity.isEmpty() || !pumpidentity::namespump(want)))
        return want;
    return {};
}

bool LineRule::forthispump(quint32 pump, const QByteArray &want, quint32 link) const
{
    if (pump != m_pump || (link != 0 && link != m_link))
        return false;
    return want.isEmpty() || accepts(want);
}

void LineRule::newline()
{
    endlink();
    ++m_link;
    m_sent.clear();
    m_forgotten.clear();
    m_quietsince = -1;
    m_lateness = 0;
    m_lastanswer = -1;
    m_paces.clear();
    m_identity.clear();
    m_aliases.clear();
    m_formers.clear();
    m_givenupwrites.clear();
    m_gate = Gate::None;
    ++m_pump;
}

// ---------------------------------------------------------------- the link step

LineRule::Begun LineRule::beginlink(bool anotherpump, qint64 now)
{
    Begun b;
    // A link of its own: what clients read before it binds none of their writes. The identity
    // before a client's write into it no longer counts as this pump.
    ++m_link;
    m_aliases.clear();
    m_formers.clear();
    if (!anotherpump) {
        // Across a break an identity binds only when it names one pump: a blank pump answering
        // now may be any blank pump.
        if (!pumpidentity::namespump(m_identity)) {
            m_identity.clear();
            m_aliases.clear();
            m_formers.clear();
            ++m_pump;
            b.advanced = true;
        }
    }
    const bool running = linking();
    m_infoawaited = true;
    // The identity that showed another pump is this step's own read: clients take it in this
    // link, so a break before the step ends must begin another (it may bring a look-alike).
    m_identityawaited = !anotherpump;
    m_gate = Gate::None;
    if (!running || anotherpump) {
        m_slow = false;
        m_linkstart = now;
        m_linkstalled = m_stalled;
        m_slowturn = 0;
    }
    return b;
}

void LineRule::endlink()
{
    m_infoawaited = false;
    m_identityawaited = false;
    m_slow = false;
    m_linkstart = -1;
}

void LineRule::inforead()
{
    m_infoawaited = false;
    if (!linking())
        endlink();
}

QString LineRule::nextlinkread() const
{
    static const QString info = QStringLiteral("i");
    static const QString identity = QStringLiteral("re 80 8");
    // The identity first: it tells which pump answers. While both fail they take turns.
    if (!m_infoawaited)
        return identity;
    if (!m_identityawaited)
        return info;
    return m_lastlinkread == identity ? info : identity;
}

bool LineRule::passesbound(qint64 now)
{
    if (!linking() || m_slow || m_linkstart < 0 || now - m_linkstart - (m_stalled - m_linkstalled) < BoundMs)
        return false;
    m_slow = true;
    return true;
}

// ---------------------------------------------------------------- the next command

LineRule::Choice LineRule::choose(const Head &head, bool pollsuspended, qint64 now)
{
    Choice c;
    // Nothing goes between the write's identity read and its answer, so that nothing is
    // unanswered behind it when it comes.
    if (m_gate == Gate::Sent) {
        c.held = head.write;
        return c;
    }
    const bool open = gateopen(now);
    // An answer the write could not follow in time spent the write's turn: a poll goes before its
    // pump is read again, so that a driver held up again and again still polls.
    if (gatestale(now))
        m_pollowed = true;
    // The second copy of the write that took the gate, right behind the first.
    const bool copy = m_gate == Gate::Copy && head.write && head.command == m_gatewrite;
    // Only the commands right after the read may use it.
    m_gate = Gate::None;
    m_gateused = false;
    if (copy && !linking()) {
        c.next = Next::Queued;
        m_pollowed = true;
        return c;
    }
    // The pump has enough to answer: the next request waits for one of its replies. A silent
    // line works on none of them. What a break gave up and the pump still owes counts.
    if (m_sent.size() + owed(now) >= online() && !silent(now)) {
        c.held = head.write;
        return c;
    }
    if (linking() && !m_slow) {
        // The step's reads take every other turn; the turns between serve the queue's reads,
        // never a write nor what waits behind it. A read still awaited is not asked again. The
        // polls wait for the end of the step.
        const bool awaited = linkreadawaited(now);
        if ((m_lastkind == Kind::Link || awaited) && head.read)
            c.next = Next::Queued;
        else if (!awaited)
            c.next = Next::LinkRead;
        c.held = head.write;
    } else if (linking() && !linkreadawaited(now) && ++m_slowturn >= SlowPace) {
        // Past its bound: one of its reads at the slow poll's pace, the polls between.
        m_slowturn = 0;
        c.next = Next::LinkRead;
        c.held = head.write;
    } else if (head.write && linking()) {
        // Nothing behind a held write goes before it: the polls go on meanwhile.
        c.held = true;
        c.next = pollsuspended ? Next::Nothing : Next::Poll;
    } else if (head.write && open) {
        c.next = Next::Queued;
        m_gateused = true;
    } else if (head.write && m_pollowed && !pollsuspended) {
        // Writes one after another: a poll between them keeps the pump's values coming.
        m_pollowed = false;
        c.next = Next::Poll;
        c.held = true;
    } else if (head.write) {
        // The write's pump is read first; the write follows that read's answer.
        c.next = Next::GateRead;
        c.held = true;
    } else if (head.read && (pollsuspended || !polldue(now))) {
        c.next = Next::Queued;
    } else if (!pollsuspended) {
        c.next = Next::Poll;
    }
    return c;
}

bool LineRule::linkreadawaited(qint64 now) const
{
    const bool online = std::any_of(m_sent.cbegin(), m_sent.cend(), [](const Sent &s) { return s.kind == Kind::Link; });
    // Awaited as long as the line keeps answering: the replies before it take their time, and
    // its own may come whenever the pump gives it, in order.
    return online && ran(now) < qMax(m_linkreadat, m_quietsince) + quietlimit();
}

bool LineRule::polldue(qint64 now)
{
    // Clients' reads kept coming one behind another take every turn the pump's pace leaves: at
    // 500 ms a reply that is about two a second, and the polls would wait for as long as the
    // clients read. One turn in PollEveryMs is the polls', never two in a row (a pump slow to
    // free a turn would otherwise have the next one go to a poll as well). Not more: each poll
    // puts the reads behind it a turn further back, and at that pace a turn is half a second.
    const qint64 t = ran(now);
    if (m_pollsince < 0)
        m_pollsince = t;
    return t - m_pollsince >= PollEveryMs && m_lastkind != Kind::Poll;
}

bool LineRule::gatestale(qint64 now) const
{
    return m_gate == Gate::Open && (m_gatestill || now - m_gatepiece > FreshMs);
}
