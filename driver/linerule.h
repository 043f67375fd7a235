#pragma once
// Which pump is on the driver's line, told by the line itself: the one place where the driver
// decides it. No timer of the driver's own says which pump answers, only what the line shows.
//
// Requests. Every command sent waits for its reply, oldest first. A reply answers the oldest
// request sent with its echo (a reply spoiled beyond reading, the oldest's; a late reply to a
// request given up at a break, none). The earlier ones it
// passes got none: a break. So is a reply that began and did not end (the engine's reply
// time-out) and no byte at all while a request waits, for the reply time-out beyond the lateness
// the pump has shown since the last break. A pump that answers late, its replies in order, is no
// break; nor is the driver itself standing still (its heartbeat stops: the pump's reply then
// waits on the line): the time-out and the silence are counted in the time the driver ran.
//
// The pump. A number that advances whenever another pump may be on the line, and the identity
// (EEPROM 0x80-0x87) last read from it. A client's write into the identity changes the identity
// expected; until the write's own reply comes, the one before is the same pump as well (the
// write may not have reached it yet); from then on, and after a break, a read of the one before
// is another pump. A client may still name the pump by the identity before (it has not seen the
// new one yet), within the same link. A break keeps the number only while the identity names a
// pump: an erased, cleared or cut-off one is shared by every pump in that state, so after a
// break it binds nothing.
//
// The link. A number that advances with every link step and every new line: what a client read
// of the pump belongs to the link it was read in, and a write it gives names that link. A write
// given for a link before the last break goes nowhere, whatever identity it names: two pumps
// that look alike (both erased) cannot be told apart by what they answer, only by the break
// between them.
//
// The link step. After a break, and whenever a pump is linked anew, the identity and the
// information line are read before anything else, each asked again until its reply has come:
// once the line has been silent for the reply time-out since it was asked (a pump that answers
// late, its replies in order, is not asked twice). Between them the queue's reads go, never a write nor what waits behind one; the polls
// wait.
//
// Writes. A write is bound to the pump it was queued for (and to its link, when its client named
// one). Both its copies go out only right after an identity read that showed that pump: whenever
// the read's answer comes, as long as it comes in order with no break between and nothing else
// unanswered behind it; the first copy follows within FreshMs of the read that brought that
// answer's last byte, the second right behind it. What the line cannot show is a pump swapped in
// those few milliseconds. While writes wait, a poll goes between one write and the next read for
// another, so that the pump's values keep coming; a read whose answer the write did not follow in
// time spends the write's turn the same way. So does an answer whose last byte may have waited on
// the port while the driver stood still (between the last look at the line that did not bring it
// and the read that did): it tells which pump answered before the stop, not which one the line
// leads to now, and the line may have moved meanwhile.
// Clients' reads go before the polls, but a poll takes a turn whenever none has gone for
// PollEveryMs: a pump that answers in turn about 500 ms a reply works through two requests a
// second, all of them reads while clients keep them coming.
//
// The pace. A pump works through its requests one after another. Behind a converter's latency
// its replies follow one another closely; a firmware that answers in turn takes its whole
// lateness over each. The line shows which: the time between two replies while more requests
// waited is the pump's pace. No more requests wait on the line than the pump answers in PaceMs
// at that pace (FewestOnLine to MostOnLine; FirstOnLine before it has shown one), so that what
// is sent next (a write's identity read above all) is answered within about a second, not after
// all that piled up while the pump fell ever further behind. What a break gave up counts among
// them while the pump may still be answering it: sent on top of it, the link step's reads would
// wait behind it.
//
// The bound. A link step whose reads are not answered within BoundMs gives up what it held and
// goes on at the slow poll's pace; a write held BoundMs since it was given is given up. The time
// the driver itself stood still counts toward neither. Nothing given up goes out later.
//
// Plain state and decisions: the engine sends, reads and tells; times are the caller's monotonic
// milliseconds.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class LineRule {
public:
    static constexpr int ReplyTimeoutMs = 500;
    static constexpr int BoundMs = 3000;
    static constexpr int FreshMs = 5;
    // The requests on the line take the pump this long at most, at the pace it has shown.
    static constexpr int PaceMs = 1000;
    static constexpr int FewestOnLine = 2;
    static constexpr int MostOnLine = 10;
    static constexpr int FirstOnLine = 4;
    // The link step's reads past its bound: one command in this many.
    static constexpr int SlowPace = 5;
    // While clients' reads wait, a poll goes when none has gone for this long.
    static constexpr int PollEveryMs = 2000;

    // What a command on the line was sent as.
    enum class Kind {
        Poll,     // the poll rotation's
        Queued,   // a client's (or the driver's own queued one)
        Link,     // the link step's identity or information read
        Gate,     // the identity read that a write waits for
    };

    // ---- requests on the line ----
    void sent(const QString &command, Kind kind, qint64 now);
    // Bytes of a reply came in: the line is not silent.
    void bytesin(qint64 now);
    struct Answer {
        Kind kind = Kind::Poll;      // of the request it answers
        QString command;             // that request
        bool awaited = true;         // false: nothing waited for a reply (one given up before)
        QStringList passed;          // queued requests passed by: they may not have reached the pump
        QString firstpassed;         // the oldest passed by; empty: no break
    };
    Answer answered(const QString &echo, qint64 now);
    bool unanswered() const { return !m_sent.isEmpty(); }
    // How many requests may wait for their replies on the line, at the pace the pump has shown.
    int online() const;
    // The requests given up at a break that the pump may still be working on: until their
    // replies came, or none came for as long as the line's silence may last.
    int owed(qint64 now) const;
    // A reply on this line that came outside the requests counted here (the port test's answer
    // to its "i") took ms to come: lateness the pump has shown, as any reply's.
    void shownlate(qint64 ms) { m_lateness = qMax(m_lateness, ms); }
    // What the last command sent was sent as.
    Kind lastkind() const { return m_lastkind; }
    // The queued requests sent since the pump last answered (they may not have reached it);
    // nothing counts as unanswered afterwards.
    QStringList takeunanswered();
    // The driver's heartbeat; it stands still while the driver does.
    void beat(qint64 now);
    bool stoodstill(qint64 now) const;
    // How long ago the driver last stood still (-1: never).
    qint64 sincestall(qint64 now) const { return m_stallend >= 0 ? now - m_stallend : -1; }
    // How long the driver has stood still in all (the gaps of its heartbeat).
    qint64 stalled() const { return m_stalled; }
    // The time the driver ran: the monotonic time now less the time it stood still. The reply
    // time-out, the line's silence and the bounds are counted on it, so that a driver stopped
    // again and again for longer than it runs still reaches them.
    qint64 ran(qint64 now) const;
    // A request has waited without a byte, the driver running, for the reply time-out beyond the
    // lateness the pump has shown since the last break (the longest a reply of its took to come,
    // at most the reply time-out again): a break. So is what a break gave up and the pump owes,
    // none of it answered for as long, with nothing sent since.
    bool silent(qint64 now) const;
    // When, on the monotonic clock, the line's silence becomes a break if the driver runs on (-1:
    // nothing awaited).
    qint64 silentuntil(qint64 now) const;
    // The silence that makes a break: the reply time-out beyond the pump's lateness.
    qint64 quietlimit() const { return ReplyTimeoutMs + qMin<qint64>(m_lateness, ReplyTimeoutMs); }

    // ---- the pump on the line ----
    quint32 pump() const { return m_pump; }
    // The identity last read, or the one a client's write into it made since.
    QByteArray identity() const { return m_identity; }
    enum class Read { Same, Another };
    // Every identity read. lastpiece: the moment of the read that brought its reply's last byte;
    // lookbefore: that of the look at the line before it, which did not bring it (-1: unknown).
    Read identityread(const QByteArray &identity, qint64 lastpiece, qint64 lookbefore = -1);
    // A client's EEPROM write into the identity went out (the last request sent).
    void identitywritten(int byte, quint8 value);
    // What a write queued now for the identity its client saw keeps of it: nothing when it is
    // the pump on the line (the number binds it), the identity while none is known yet, and an
    // identity that names no pump always (so that every break drops the write).
    QByteArray bind(const QByteArray &want) const;
    // A write for the identity its client saw in link (0: none named) may be queued: it is not
    // known to be another pump, nor given before the last break (an identity that names no pump,
    // given while none has been read since the last break, was).
    bool accepts(const QByteArray &want, quint32 link = 0) const;
    bool forthispump(quint32 pump, const QByteArray &want, quint32 link = 0) const;
    quint32 link() const { return m_link; }
    // Another line: nothing known of the last one's pump holds for whatever answers here.
    void newline();

    // ---- the link step ----
    bool linking() const { return m_infoawaited || m_identityawaited; }
    bool infoawaited() const { return m_infoawaited; }
    bool identityawaited() const { return m_identityawaited; }
    bool slow() const { return m_slow; }
    struct Begun {
        bool announce = true;   // a new step, or one asked anew (false: a running step's reads stand)
        bool advanced = false;  // the pump number advanced: what was queued for the last one goes
    };
    // A break (or a pump linked anew): both reads before anything else. anotherpump: its
    // identity has shown another pump already (the number advanced with it).
    Begun beginlink(bool anotherpump, qint64 now);
    void endlink();
    void inforead();
    QString nextlinkread() const;
    // True once, when a running step reaches its bound unread: from then on it goes slow.
    bool passesbound(qint64 now);

    // ---- the next command ----
    struct Head {
        bool write = false;   // a command that changes the pump waits at the head of the queue
        bool read = false;    // a read does
        QString command;      // which
    };
    enum class Next { Nothing, LinkRead, Queued, Poll, GateRead };
    struct Choice {
        Next next = Next::Nothing;
        bool held = false;   // the write at the head waits
    };
    Choice choose(const Head &head, bool pollsuspended, qint64 now);

    // ---- the gate: the identity read a write waits for ----
    bool gateawaited() const { return m_gate == Gate::Sent; }
    // Its answer showed the write's pump with nothing unanswered, and came in just now: the
    // write goes next.
    bool gateopen(qint64 now) const { return m_gate == Gate::Open && !m_gatestill && now - m_gatepiece <= FreshMs; }
    // Its reply showed the write's pump with nothing unanswered, but the driver took too long
    // to send the write after it, or the reply may have waited while the driver stood still:
    // read again.
    bool gatestale(qint64 now) const;

    // ---- the bound ----
    // Held since heldfrom, when the driver had stood still stalledthen in all: past the bound.
    bool expired(qint64 heldfrom, qint64 stalledthen, qint64 now) const
    {
        return heldfrom >= 0 && now - heldfrom - (m_stalled - stalledthen) >= BoundMs;
    }

private:
    struct Sent {
        QString command;
        Kind kind;
        qint64 at = 0;                // when it went out (ran())
        bool identitywrite = false;   // a client's write into the pump's identity
        int idbyte = -1;              // and the byte it writes (-1: none known)
        quint8 idvalue = 0;
    };
    QList<Sent> m_sent;
    // Requests given up at a break whose replies have not come: a late one answers none of
    // those sent since.
    QList<Sent> m_forgotten;
    // On the clock of the time the driver ran (ran()):
    qint64 m_lastbyte = -1;      // when the line last brought bytes
    qint64 m_forgottenat = -1;   // and when requests were last given up
    qint64 m_owedsince = -1;     // since when the pump has answered none of them (-1: it owes
                                 // none, the line's silence made the break)
    qint64 m_quietsince = -1;    // since when no byte came while requests wait
    qint64 m_lateness = 0;       // the longest a reply took to come since the last break (one
                                 // to a request given up at it included)
    qint64 m_lastanswer = -1;    // when the last reply came
    QList<qint64> m_paces;       // the time between two replies while more waited, the last few
    qint64 m_lastbeat = -1;
    qint64 m_stallstart = -1;   // the last beat before the latest gap of the heartbeat
    qint64 m_stallend = -1;
    qint64 m_stalled = 0;

    quint32 m_pump = 1;
    // Drawn at the start, so that a link a client saw with a driver before this one (a driver
    // started again) is none of this one's.
    quint32 m_link = firstlink();
    static quint32 firstlink();
    QByteArray m_identity;
    // The identities before clients' writes into it that no read has shown taken yet: a read
    // of one of them is this pump (the write did not take).
    QList<QByteArray> m_aliases;
    // Every identity before such writes: a client that has not seen the new one yet still means
    // this pump by it. A read of one of them, once the new one was read, is another pump.
    QList<QByteArray> m_formers;
    // Writes into the identity a break gave up: they may have reached the pump after the reply
    // the next identity read takes (a late reply to a read given up with them has the link
    // step's read's echo).
    QList<QPair<int, quint8>> m_givenupwrites;
    void expectwritten(int byte, quint8 value);

    bool m_infoawaited = false;
    bool m_identityawaited = false;
    bool m_slow = false;
    qint64 m_linkstart = -1;
    qint64 m_linkstalled = 0;   // the stall the step's start saw
    int m_slowturn = 0;
    Kind m_lastkind = Kind::Poll;
    QString m_lastlinkread;
    qint64 m_linkreadat = -1;   // when the last of the step's reads was sent (ran())
    // A read of the link step is on the line, its reply not yet come, and the line has not been
    // silent (silent()) since it was asked (the driver's own standing still not counted).
    bool linkreadawaited(qint64 now) const;
    // No poll has gone for PollEveryMs while clients' reads waited.
    bool polldue(qint64 now);

    // The identity read a write waits for: sent, answered, open for the write, then open for its
    // second copy right behind the first.
    enum class Gate { None, Sent, Answered, Open, Copy };
    Gate m_gate = Gate::None;
    qint64 m_gatepiece = -1;   // when the last byte of the read that opened it came in
    qint64 m_gatesentat = -1;  // when the read went out
    // Its answer may have waited on the port while the driver stood still: it opens nothing.
    bool m_gatestill = false;
    // The driver stood still at some moment after from (a moment it ran: the heartbeat's gap ended
    // after it), up to to.
    bool stoodstillsince(qint64 from, qint64 to) const;
    bool m_gateused = false;   // the choice just made took the open gate
    QString m_gatewrite;       // the write whose second copy may follow
    bool m_pollowed = false;   // a write went out: a poll goes before the next write's read
    qint64 m_pollsince = -1;   // since when a poll is owed (ran(); -1: since the first read waits)
};
