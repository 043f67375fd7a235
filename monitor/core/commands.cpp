#include "commands.h"

#include "corelog.h"
#include "driverlink.h"
#include "pumpidentity.h"
#include "replybytes.h"
#include "sharedstate.h"

#include "clock.h"
#include "userinput.h"

#include <QScopeGuard>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <utility>

namespace core {

namespace {

constexpr qint64 ReadResendMs = 1000;
constexpr qint64 ReadGiveUpMs = 5000;
constexpr qint64 ReadCheckMs = 10;
constexpr qint64 QueueAskMs = 20;
constexpr qint64 QueueGiveUpMs = 5000;
// A refusal while the driver holds writes gets its box only when it lasts longer than this.
constexpr qint64 RefusalBoxAfterMs = 10000;
constexpr qint32 PortInUseRegister = 5;
constexpr qint32 RecoveringPort = 99;
// What a user's action left for later goes out at most this often (the driver may still refuse
// it); its unconfirmed changes once the driver has answered again for this long without their
// replies.
constexpr qint64 FollowUpEveryMs = 1000;
constexpr qint64 ConfirmWaitMs = 2000;
// The driver's queue is long when so many of this monitor's commands wait in it and the oldest
// has waited this long (35 replies a second come from a pump that answers as it should).
constexpr qsizetype LongQueueCommands = 10;
constexpr qint64 LongQueueWaitMs = 2000;
constexpr qint64 RepliesComeMs = 1000;
constexpr qsizetype OutstandingBound = 1000;

qint64 nowMs()
{
    return platform::clock().monotonicMs();
}

qint64 toMs(float seconds)
{
    // A wait ends once the elapsed time reaches the seconds asked for.
    return seconds > 0 ? qint64(qCeil(double(seconds) * 1000.0 - 1e-6)) : 0;
}

void waitMs(qint64 ms)
{
    platform::clock().wait(int(qMin<qint64>(ms, INT_MAX)), true);
}

// The driver reopens its lost USB-serial port (the port in use then reads 99).
bool linelost(PumpDriver &d)
{
    const Expected<QVariant> port = d.RS232Get(PortInUseRegister);
    return port.ok() && port.value().toInt() == RecoveringPort;
}

// The driver holds every write while it resets the pump, drains its queue or reopens a lost
// USB-serial port: refusals that end soon by themselves.
bool driverholdswrites(PumpDriver &d)
{
    if (shared().link.deferredaction == 99 || linelost(d))
        return true;
    bool done = true;
    return d.isuitsubs(done).ok() && !done;
}

const QString SendError = QStringLiteral("error in sending pump command");
const QString Kaliver = QStringLiteral("Kaliver");

// Why a user's change did not go out as it should.
enum class Told {
    Refused,       // the driver refused it
    Unconfirmed,   // the driver did not answer in time: it may still be carried out
    NoLink,        // no driver linked
};

// The box's first line: the text and the command it was about.
QString senderror(const QString &command)
{
    return SendError + QLatin1Char(' ') + command;
}

QString boxtext(const QString &text, Told why)
{
    switch (why) {
    case Told::Refused: return senderror(text);
    case Told::Unconfirmed:
        return senderror(text) + QStringLiteral("\r\nnot confirmed by the pump driver: it may still be carried out");
    case Told::NoLink: return senderror(text) + QStringLiteral("\r\nno link to the pump driver: not sent");
    }
    return senderror(text);
}

// The user's action a change is sent by: the click or key being handled (the innermost one: a
// click handled while another's button bars grow is told apart from it), or, outside any (a
// change sent again, a test's call), the changes sent before the event loop turns again.
quint32 currentclick()
{
    DriverLinkState &l = shared().driverlink;
    if (l.resendclick != 0)
        return l.resendclick;
    if (const quint64 action = platform::useraction(); action != 0) {
        for (const auto &[a, click] : std::as_const(l.actionclicks)) {
            if (a == action)
                return click;
        }
        if (l.actionclicks.size() >= OutstandingBound)
            l.actionclicks.removeFirst();
        l.actionclicks.append({action, ++l.click});
        return l.click;
    }
    if (!l.clickopen) {
        ++l.click;
        l.clickopen = true;
        SharedState *s = &shared();
        const auto close = [s] {
            if (&shared() == s)
                s->driverlink.clickopen = false;
        };
        if (platform::useractionrunning())
            platform::afteruseraction(close);
        else
            QTimer::singleShot(0, &s->events, close);
    }
    return l.click;
}

// A user's change of the pump that did not go out as it should: told in one box for each of the
// user's actions (the pair of writes of one "Set" in one, and nothing more for it when the
// driver later drops what it did not confirm), which opens once the action has returned (it
// goes on to its end: the other half of a pair of writes, the button's bars and the read-back
// are not held by the box). The boxes of several actions come one after the other. False when
// the action was told already.
bool telluser(const QString &text, Told why, quint32 click)
{
    DriverLinkState &l = shared().driverlink;
    if (l.toldclicks.contains(click)) {
        qCInfo(lcCore).noquote() << senderror(text);
        return false;
    }
    if (l.toldclicks.size() >= OutstandingBound)
        l.toldclicks.removeFirst();
    l.toldclicks.append(click);
    queueuserbox(boxtext(text, why), Kaliver, {});
    return true;
}

bool telluser(const QString &text, Told why)
{
    return telluser(text, why, currentclick());
}

// A user's change kept to go out once the pump answers (the driver dropped it, or refused it
// while it reopens its lost line): whether it does is known later, and only then told, in one
// box for the action when it is not sent after all.
void awaitoutcome(const QString &text, quint32 click)
{
    DriverLinkState &l = shared().driverlink;
    qCInfo(lcCore).noquote() << "the user's change" << text << "is kept: sent again once the pump answers";
    if (l.toldclicks.contains(click))
        return;
    if (std::any_of(l.outcomeawaited.begin(), l.outcomeawaited.end(), [click](const SentCommand &c) { return c.click == click; }))
        return;
    if (l.outcomeawaited.size() >= OutstandingBound)
        l.outcomeawaited.removeFirst();
    l.outcomeawaited.append({text, nowMs(), click});
}

// A command that changes the pump: a RAM or EEPROM write, or the pump switched on or off.
bool changespump(const QString &text)
{
    return text.startsWith(QLatin1String("wm ")) || text.startsWith(QLatin1String("we "))
           || text == QLatin1String("pon") || text == QLatin1String("pof");
}

// A read of the pump's RAM or EEPROM: its reader sends it again when no reply comes.
bool readspump(const QString &text)
{
    return text.startsWith(QLatin1String("rm ")) || text.startsWith(QLatin1String("re "));
}

// A command the driver refused. A user's change is told at once, whatever the driver is doing.
// The timed work's reads (the refresh scheduler's, the decoder's follow-ups) only go to the log:
// they come again by themselves, and a box would take the keys from whatever the user is typing
// for a refusal that mends itself. Other commands get one box per run of refusals, and while the
// driver holds its writes only when that lasts (a box nobody is there to answer must not come
// for a hiccup the driver recovers from itself). True when a read was taken on a second try.
bool refused(PumpDriver &d, const QString &text, bool userchange, bool timed)
{
    DriverLinkState &l = shared().driverlink;
    const qint64 now = nowMs();
    if (!l.refusedsince) {
        l.refusedsince = true;
        l.refusalstart = now;
    }
    if (userchange) {
        telluser(text, Told::Refused);
        return false;
    }
    const bool lasting = now - l.refusalstart > RefusalBoxAfterMs;
    if (!(timed && readspump(text)) && !l.refusedboxshown && (lasting || !driverholdswrites(d))) {
        // The driver is asked after its refusal: a hold that ended in between (the last refusal
        // of a recovery) looks like a refusal without one. A read, harmless to send twice, goes
        // once more to tell them apart: taken now, the refusal was the hold's.
        if (!lasting && readspump(text)) {
            const Expected<bool> again = d.PumpWrite(text);
            if (again.ok() && again.value())
                return true;
        }
        l.refusedboxshown = true;
        corebox(senderror(text), Kaliver);
    } else {
        qCInfo(lcCore).noquote() << senderror(text);
    }
    return false;
}

// The pump a change given now is for: the pump shown (the one the user clicked on), or, for a
// change sent again, the one it was first given for.
QString givenfor()
{
    const DriverLinkState &l = shared().driverlink;
    return l.resending ? l.resendpump : shared().shown.identity;
}

// The driver's link that pump was seen in. A change sent again keeps the link it was first given
// in (the driver drops it after a break since), unless its pump names one pump and was read
// again since, in a later link: then it is the same pump.
quint32 givenforlink()
{
    const DriverLinkState &l = shared().driverlink;
    if (!l.resending)
        return shared().shown.link;
    const bool readagain = !l.resendpump.isEmpty() && l.resendpump == l.identity && !l.identityawaited
                           && pumpidentity::namespump(QByteArray::fromHex(l.identity.toLatin1()));
    return readagain ? l.identitylink : l.resendlink;
}

// The driver took the command: it waits in its queue until its reply (a write twice).
void noteoutstanding(const QString &text)
{
    QList<SentCommand> &o = shared().driverlink.outstanding;
    // Replies that never come (a queue emptied by a time-out) are let go by the next reply to
    // a command that is not this monitor's; the bound only keeps a silent pump from growing it.
    if (o.size() >= OutstandingBound)
        o.removeFirst();
    const qint64 now = nowMs();
    o.append({text, now});
    if (changespump(text))
        o.append({text, now});
}

// A user's read kept for later.
void keepforreadback(const QString &text)
{
    QStringList &r = shared().driverlink.readbacks;
    if (!r.contains(text))
        r.append(text);
}

// A user's command the driver took: its reply tells that it went out.
void noteusersent(const QString &text)
{
    QList<SentCommand> &u = shared().driverlink.usersent;
    if (u.size() >= OutstandingBound)
        u.removeFirst();
    u.append({text, nowMs(), currentclick(), givenfor(), givenforlink()});
}

// What a change sets: the address of a RAM or EEPROM write, or the pump's switch.
QString changedsetting(const QString &change)
{
    if (change == QLatin1String("pon") || change == QLatin1String("pof"))
        return QStringLiteral("switch");
    return change.section(QLatin1Char(' '), 0, 1);
}

void tellnotsent(const QList<SentCommand> &lost, QList<SentCommand> actions, const QString &why);

// A user's change that did not reach the pump: sent again, in the order the user gave them,
// once a reply shows that the pump answers again, to the pump it was given for only. Of the
// changes to one setting only the last the user made is kept, at its own place: A, then B, then
// A again leaves A on the pump. Its action is told once when it is not sent after all.
void keeplost(SentCommand change)
{
    DriverLinkState &l = shared().driverlink;
    // Given for the pump shown before its identity was read: the identity read since in that
    // same link is that pump's.
    if (change.pump.isEmpty() && !l.identityawaited && change.link == l.identitylink)
        change.pump = l.identity;
    if (!l.identity.isEmpty() && !l.identityawaited && change.pump != l.identity) {
        // Given for a pump the line no longer holds (the driver tells of it after the new
        // pump's identity came): not sent.
        tellnotsent({change}, {}, QStringLiteral("another pump answers on the line"));
        return;
    }
    if (!l.identityawaited && change.link != 0 && change.link != l.identitylink
        && !pumpidentity::namespump(QByteArray::fromHex(change.pump.toLatin1()))) {
        // Given in a link before the last break for a pump whose identity names none: whichever
        // pump in that state answers now may be another one.
        tellnotsent({change}, {}, QStringLiteral("the pump's identity names no pump: another one may answer on the line"));
        return;
    }
    awaitoutcome(change.command, change.click);
    l.replysincelost = false;
    QList<SentCommand> &k = l.lostwrites;
    const QString setting = changedsetting(change.command);
    const auto same = std::find_if(k.begin(), k.end(), [&](const SentCommand &c) { return changedsetting(c.command) == setting; });
    if (same != k.end()) {
        // A later change of the setting is kept already (both copies of a write dropped).
        if (same->at > change.at)
            return;
        k.erase(same);
    }
    const auto later = std::find_if(k.begin(), k.end(), [&change](const SentCommand &c) { return c.at > change.at; });
    k.insert(later, change);
}

// A user's change on the bus that the driver did not confirm: it waits in the driver's queue,
// its reply tells that it was carried out, and the user is told it may be.
void notconfirmed(const QString &text)
{
    noteoutstanding(text);
    DriverLinkState &l = shared().driverlink;
    l.unconfirmed.append({text, nowMs(), currentclick(), givenfor(), givenforlink()});
    l.answeredat = -1;
    telluser(text, Told::Unconfirmed);
}

void sendfollowups();

// A user's change with no driver linked. While the monitor makes the link again by itself
// after its driver went, it is kept for the pump the monitor showed, and goes out once the new
// link has read that pump's identity (told only if it does not); otherwise it is told now.
// True while the monitor makes its link again by itself and a pump was shown before.
bool keptforrelink(const DriverLinkState &l)
{
    return l.relinking && !shared().shown.identity.isEmpty();
}

void nolink(const QString &text)
{
    DriverLinkState &l = shared().driverlink;
    // Kept for the pump shown; its link was the driver's that went.
    if (keptforrelink(l)) {
        keeplost({text, nowMs(), currentclick(), shared().shown.identity, 0});
        l.identityawaited = true;
        return;
    }
    telluser(text, Told::NoLink);
}

// What a user's action left for the driver once it runs again: its changes that were not
// confirmed, when their replies do not come (a driver that runs again after a stop may empty
// its queue at once for the reply it waited for), then its reads that could not go out.
void schedulefollowups()
{
    SharedState *s = &shared();
    DriverLinkState &l = s->driverlink;
    const qint64 now = nowMs();
    if ((l.readbacks.isEmpty() && l.unconfirmed.isEmpty() && l.lostwrites.isEmpty()) || l.followupscheduled
        || (l.lastfollowup >= 0 && now - l.lastfollowup < FollowUpEveryMs))
        return;
    if (!l.unconfirmed.isEmpty() && (l.answeredat < 0 || now - l.answeredat < ConfirmWaitMs))
        return;
    if (!l.lostwrites.isEmpty() && (!l.replysincelost || l.identityawaited))
        return;
    l.followupscheduled = true;
    // Not inside the driver's event, nor inside a pass or a start-up: they wait for the answer.
    QTimer::singleShot(0, &s->events, [s] {
        if (&shared() != s)
            return;
        s->driverlink.followupscheduled = false;
        afterpass([s] {
            if (&shared() == s)
                sendfollowups();
        });
    });
}

void sendfollowups()
{
    DriverLinkState &l = shared().driverlink;
    l.lastfollowup = nowMs();
    // Those that cannot go out now are kept again. Each goes as part of the action that sent it
    // first: a refusal now is told only when that action was not told yet.
    const auto again = [&l](const SentCommand &c) {
        l.resending = true;
        l.resendclick = c.click;
        l.resendpump = c.pump;
        l.resendlink = c.link;
        const auto back = qScopeGuard([&l] {
            l.resending = false;
            l.resendclick = 0;
            l.resendpump.clear();
            l.resendlink = 0;
        });
        sendpumpcommandnow(c.command);
    };
    const QList<SentCommand> changes = std::exchange(l.unconfirmed, {});
    for (const SentCommand &c : changes) {
        qCWarning(lcCore).noquote() << "not carried out by the driver, sent again:" << c.command;
        again(c);
    }
    if (!l.unconfirmed.isEmpty())
        return;   // the reads after the changes
    const QList<SentCommand> lost = std::exchange(l.lostwrites, {});
    for (const SentCommand &c : lost) {
        qCWarning(lcCore).noquote() << "not sent by the driver, sent again:" << c.command;
        again(c);
    }
    if (!l.lostwrites.isEmpty())
        return;
    // All taken by the driver: should it drop them again, they are kept and awaited again.
    l.outcomeawaited.clear();
    const QStringList reads = std::exchange(l.readbacks, {});
    for (const QString &read : reads)
        sendpumpcommandnow(read);
}

bool send(const QString &text)
{
    DriverLinkState &l = shared().driverlink;
    PumpDriver *d = driver();
    const bool timed = timedwork();
    const bool read = readspump(text);
    const bool userchange = changespump(text) && !timed;
    if (!d) {
        if (userchange)
            nolink(text);
        if (!l.nolinklogged) {
            l.nolinklogged = true;
            qCWarning(lcCore).noquote() << "no driver link, command not sent:" << text;
        }
        return false;
    }
    if (read && timed && driverqueuelong()) {
        if (!l.readspaused) {
            l.readspaused = true;
            qCInfo(lcCore) << "the pump answers slowly: the timed reads wait until the driver's queue is short";
        }
        return false;
    }
    if (userchange && d->isUnanswered()) {
        // The driver has not answered since a call timed out: it may be stopped, and a write of
        // the user's may be waiting for it already. This one goes out too, behind it, so that a
        // pair of writes reaches the pump whole once the driver runs again.
        const Expected<bool> posted = d->PumpWritePosted(text, givenfor(), givenforlink());
        if (posted.ok()) {
            qCWarning(lcCore).noquote() << "the driver does not answer; sent, not confirmed:" << text;
            notconfirmed(text);
            return true;
        }
    }
    bool answered = true;
    // The timed work's reads may go without an answer; a read sent once by a button waits for
    // it, so that its refusal is seen.
    // A change goes only to the pump whose identity the monitor saw (the driver's line may hold
    // another one by the time the call reaches it).
    const Expected<bool> written = read && timed        ? d->PumpRead(text, answered)
                                   : changespump(text) ? d->PumpWriteFor(text, givenfor(), givenforlink())
                                                       : d->PumpWrite(text);
    if (!written.ok()) {
        if (written.error().number == Error::TimedOut) {
            if (userchange) {
                // The call is on the bus: the driver takes it when it runs again.
                qCWarning(lcCore).noquote() << "the driver did not answer in time; not confirmed:" << text;
                notconfirmed(text);
                return false;
            }
            if (read && !timed)
                keepforreadback(text);
        }
        if (userchange && written.error().number == Error::NoDriver) {
            // The driver ended as the call left (killed, its bus name gone), a moment before the
            // monitor learns of it and makes the link again: kept for the pump shown, as the
            // driver's going takes it. It goes once the next link has read that pump's identity,
            // or is told when the link is dropped.
            qCWarning(lcCore).noquote() << "the driver has ended; kept:" << text;
            keeplost({text, nowMs(), currentclick(), givenfor(), givenforlink()});
            return false;
        }
        if (!l.nolinklogged) {
            l.nolinklogged = true;
            qCWarning(lcCore).noquote() << "driver call failed, command not sent:" << text << "-"
                                        << written.error().description;
        }
        return false;
    }
    if (!written.value()) {
        if (userchange && linelost(*d)) {
            // It goes once the line is back, with the rest of the action (a pair stays whole).
            keeplost({text, nowMs(), currentclick(), givenfor(), givenforlink()});
            return false;
        }
        if (!refused(*d, text, userchange, timed)) {
            if (read && !timed)
                keepforreadback(text);
            return false;
        }
        answered = true;   // the second try waited for the driver's answer
    }
    noteoutstanding(text);
    if (!timed && (userchange || read))
        noteusersent(text);
    // Only an answer ends a run of refusals.
    if (answered) {
        l.refusedsince = false;
        l.refusedboxshown = false;
    }
    return true;
}

// Restores a flag on every exit.
class FlagRestore {
public:
    explicit FlagRestore(bool &flag) : m_flag(flag), m_saved(flag) {}
    ~FlagRestore() { m_flag = m_saved; }
    FlagRestore(const FlagRestore &) = delete;
    FlagRestore &operator=(const FlagRestore &) = delete;

private:
    bool &m_flag;
    bool m_saved;
};

} // namespace

bool sendpumpcommand(const QString &text)
{
    if (shared().link.blockpumpcommands) {
        // Dropped without a word, but a user's change with no driver linked is told.
        if (!driver() && changespump(text) && !timedwork())
            nolink(text);
        return false;
    }
    return send(text);
}

void tellnolink(const QString &command)
{
    telluser(command, Told::NoLink);
}

namespace {

// A user's word setting written as the driver's own writers queue it (each byte as two digits,
// the low one first, at each pair of places given: EEPROM before RAM), then the reads that show
// it again. Sent by the monitor itself, not through the driver's writer, so that it goes only to
// the pump shown at the click, and what becomes of it is told as for any user's write.
bool sendword(qint16 value, std::initializer_list<std::pair<const char *, const char *>> places,
              std::initializer_list<const char *> reads)
{
    const QString word = QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0'));
    bool sent = true;
    for (const auto &[low, high] : places) {
        sent = sendpumpcommandnow(QLatin1String(low) + QLatin1Char(' ') + word.right(2)) && sent;
        sent = sendpumpcommandnow(QLatin1String(high) + QLatin1Char(' ') + word.left(2)) && sent;
    }
    for (const char *read : reads)
        sendpumpcommandnow(QLatin1String(read));
    return sent;
}

} // namespace

bool settimer(qint16 minutes)
{
    return sendword(minutes, {{"we 50", "we 51"}, {"wm 9d", "wm 9e"}}, {"rm 9b 2", "rm 9d 2"});
}

bool setfeedingheight(qint16 value)
{
    return sendword(value, {{"we 1e", "we 1f"}, {"wm cc", "wm cd"}}, {});
}

bool setfeedinglength(qint16 value)
{
    return sendword(value, {{"we a6", "we a7"}, {"wm 12e", "wm 12f"}}, {});
}

bool sendpumpcommandnow(const QString &text)
{
    return send(text);
}

qint16 readeeprom(qint32 address, qint16 count)
{
    ReplyState &r = shared().replies;
    r.pendingreadcommand = QStringLiteral("re %1 %2").arg(quint32(address), 0, 16).arg(quint16(count), 0, 16);
    r.answeredreadcommand.clear();
    sendpumpcommandnow(r.pendingreadcommand);
    const qint64 start = nowMs();
    qint64 lastsend = start;
    for (;;) {
        waitMs(ReadCheckMs);
        // Only the command texts are compared: a reply to an earlier send still counts.
        if (r.answeredreadcommand == r.pendingreadcommand)
            return r.readreplybytes[0];
        const qint64 t = nowMs();
        if (t - lastsend > ReadResendMs) {
            sendpumpcommandnow(r.pendingreadcommand);
            lastsend = t;
        } else if (t - start > ReadGiveUpMs) {
            r.readreplybytes[0] = -1;
            return -1;
        }
    }
}

Status takereadreply(const QString &command, const QString &buffer)
{
    ReplyState &r = shared().replies;
    if (r.pendingreadcommand.isEmpty() || command != r.pendingreadcommand)
        return {};
    const Status parsed = parsereadreply(buffer);
    if (!parsed.ok())
        return parsed;
    r.answeredreadcommand = r.pendingreadcommand;
    return {};
}

void waitdriverqueue()
{
    bool &block = shared().link.blockpumpcommands;
    FlagRestore restore(block);
    block = true;
    const qint64 start = nowMs();
    PumpDriver *d = driver();
    qint32 waiting = 0;
    if (!d || !d->SendCommandWaiting(waiting).ok())
        return;
    while (waiting != 0) {
        waitMs(QueueAskMs);
        d = driver();
        if (!d || !d->SendCommandWaiting(waiting).ok())
            return;
        if (waiting != 0 && nowMs() - start > QueueGiveUpMs) {
            corebox(QStringLiteral("waits are NOT 0  = :") + QString::number(waiting)
                    + QStringLiteral("\r\ntry to continue"));
            break;
        }
    }
}

void waitbusy(float seconds)
{
    platform::clock().wait(int(qMin<qint64>(toMs(seconds), INT_MAX)), false);
}

void waitseconds(float seconds)
{
    passevents();
    waitMs(toMs(seconds));
}

void waitsecondsfast(float seconds)
{
    waitMs(toMs(seconds));
}

void waittenth()
{
    ReplyState &r = shared().replies;
    if (r.factsetuprunning)
        return;
    // The tenth-of-second count of the monotonic clock, rounded: it changes at each x50 ms.
    auto tenth = [] { return qint32((nowMs() + 50) / 100); };
    qint32 count = tenth();
    while (count == shared().replies.lasttenthtick) {
        const qint64 nextChange = qint64(count) * 100 + 50;
        waitMs(qMax<qint64>(1, nextChange - nowMs()));
        count = tenth();
    }
    shared().replies.lasttenthtick = count;
}

bool timedwork()
{
    return (ontimedpath() || shared().driverlink.decodingdepth > 0) && !platform::useractioninnermost();
}

DecodingReply::DecodingReply()
{
    ++shared().driverlink.decodingdepth;
}

DecodingReply::~DecodingReply()
{
    int &depth = shared().driverlink.decodingdepth;
    if (depth > 0)
        --depth;
}

void replyarrived(const QString &command)
{
    DriverLinkState &l = shared().driverlink;
    l.lastreplyat = nowMs();
    l.replysincelost = true;
    QList<SentCommand> &us = l.usersent;
    const auto went = std::find_if(us.begin(), us.end(), [&command](const SentCommand &c) { return c.command == command; });
    if (went != us.end()) {
        us.erase(went);
        if (changespump(command)) {
            if (l.carriedout.size() >= OutstandingBound)
                l.carriedout.removeFirst();
            l.carriedout.append(command);
        }
    } else {
        l.carriedout.removeOne(command);
    }
    QList<SentCommand> &o = l.outstanding;
    const auto mine = std::find_if(o.begin(), o.end(), [&command](const SentCommand &c) { return c.command == command; });
    QList<SentCommand> &u = l.unconfirmed;
    const auto done = std::find_if(u.begin(), u.end(), [&command](const SentCommand &c) { return c.command == command; });
    if (done != u.end())
        u.erase(done);
    if (mine != o.end()) {
        o.erase(mine);
    } else {
        // A poll or another client's command: the driver sends a poll only with its queue
        // empty, and what it dropped (a time-out empties it) never gets a reply.
        o.clear();
    }
    if (l.readspaused && !driverqueuelong()) {
        l.readspaused = false;
        qCInfo(lcCore) << "the driver's queue is short again: the timed reads go on";
    }
    schedulefollowups();
}

void commandsdropped(const QStringList &commands)
{
    DriverLinkState &l = shared().driverlink;
    for (const QString &command : commands) {
        const auto same = [&command](const SentCommand &c) { return c.command == command; };
        // The driver's queue is shorter by it, whoever sent it.
        if (const auto o = std::find_if(l.outstanding.begin(), l.outstanding.end(), same); o != l.outstanding.end())
            l.outstanding.erase(o);
        const auto mine = std::find_if(l.usersent.begin(), l.usersent.end(), same);
        if (mine == l.usersent.end()) {
            // A write's other copy after the pump had taken this one: the change is made.
            if (l.carriedout.removeOne(command))
                qCInfo(lcCore).noquote() << "the user's change" << command
                                         << "is carried out: the pump answered one copy, the driver did not send the other";
            continue;   // not the user's
        }
        const SentCommand sent = *mine;
        l.usersent.erase(mine);
        if (changespump(command)) {
            qCWarning(lcCore).noquote() << "the driver dropped the user's change" << command;
            keeplost(sent);
        } else if (readspump(command)) {
            keepforreadback(command);
        }
    }
    schedulefollowups();
}

namespace {
// Changes that are not sent: told, one box for each action they were kept for (those of
// actions, and of the changes themselves), once the user's action or the start-up has returned.
void tellnotsent(const QList<SentCommand> &lost, QList<SentCommand> actions, const QString &why)
{
    DriverLinkState &l = shared().driverlink;
    for (const SentCommand &c : lost) {
        if (!l.toldclicks.contains(c.click)
            && std::none_of(actions.begin(), actions.end(), [&c](const SentCommand &a) { return a.click == c.click; }))
            actions.append(c);
    }
    for (const SentCommand &c : lost)
        qCWarning(lcCore).noquote() << "the user's change" << c.command << "is not sent:" << why;
    for (const SentCommand &a : std::as_const(actions)) {
        if (l.toldclicks.contains(a.click))
            continue;
        if (l.toldclicks.size() >= OutstandingBound)
            l.toldclicks.removeFirst();
        l.toldclicks.append(a.click);
        boxafterrelink(senderror(a.command) + QStringLiteral("\r\nnot sent: ") + why, Kaliver);
    }
}

// Kept changes that are not sent (those which holds for, else all): told so. Gone from the
// kept ones before the boxes, which may pass events: nothing sends them meanwhile.
void droplost(const QString &why, const std::function<bool(const SentCommand &)> &which = {})
{
    DriverLinkState &l = shared().driverlink;
    if (!which) {
        tellnotsent(std::exchange(l.lostwrites, {}), std::exchange(l.outcomeawaited, {}), why);
        return;
    }
    QList<SentCommand> lost;
    QList<SentCommand> kept;
    for (const SentCommand &c : std::as_const(l.lostwrites))
        (which(c) ? lost : kept).append(c);
    if (lost.isEmpty())
        return;
    l.lostwrites = kept;
    // The actions none of whose changes is kept any more (a later change of a setting replaced
    // some of them).
    const auto ended = [&kept](const SentCommand &a) {
        return std::none_of(kept.begin(), kept.end(), [&a](const SentCommand &c) { return c.click == a.click; });
    };
    QList<SentCommand> actions;
    std::copy_if(l.outcomeawaited.begin(), l.outcomeawaited.end(), std::back_inserter(actions), ended);
    l.outcomeawaited.removeIf(ended);
    tellnotsent(lost, actions, why);
}
} // namespace

void identityarrived(const QString &buffer)
{
    DriverLinkState &l = shared().driverlink;
    l.identity = buffer.simplified();
    // The link it belongs to: the driver's events come in order, so the link seen by now.
    l.identitylink = driver() ? driver()->pumplink() : 0;
    // The pump shown, identified: nothing identified was shown in this link yet, or it is the
    // same pump (its identity names one) read again in a later link. Another pump is shown
    // only once it is laid out or its version is taken.
    ShownPump &shown = shared().shown;
    const bool named = pumpidentity::namespump(QByteArray::fromHex(l.identity.toLatin1()));
    if ((shown.identity.isEmpty() && (shown.link == 0 || shown.link == l.identitylink))
        || (named && shown.identity == l.identity)) {
        shown.identity = l.identity;
        shown.link = l.identitylink;
    }
    if (!l.identityawaited)
        return;
    l.identityawaited = false;
    // A change given for a pump whose identity names none (erased, cleared, cut off) may have
    // been meant for any pump in that state: after the link went, it reaches none of them.
    droplost(QStringLiteral("the pump's identity names no pump: another one may answer on the line"),
             [](const SentCommand &c) {
                 return !c.pump.isEmpty() && !pumpidentity::namespump(QByteArray::fromHex(c.pump.toLatin1()));
             });
    // Another pump behind the line (a cable moved, another port): what was meant for the last
    // one, an EEPROM address of its firmware among it, must not reach this one.
    droplost(QStringLiteral("another pump answers on the line"), [&l](const SentCommand &c) { return c.pump != l.identity; });
    schedulefollowups();
}

void pumplinkedanew()
{
    shared().driverlink.identityawaited = true;
}

void relinkgivenup()
{
    // A link with a pump stands: its identity decides. A driver that found no pump gets none of
    // them when it finds one later.
    if (driver() && !shared().link.nopump)
        return;
    droplost(QStringLiteral("the link to the pump driver went down"));
}

void pumpunknown()
{
    // The driver dropped what it held and will not send it: neither does the monitor.
    droplost(QStringLiteral("the pump on the line could not be identified"));
}

void driveranswers()
{
    shared().driverlink.answeredat = nowMs();
    schedulefollowups();
}

bool driverqueuelong()
{
    // Only while replies come: a pump that does not answer costs the driver no time per command
    // (it gives each up within milliseconds), and its reads must go on to notice it answering.
    const DriverLinkState &l = shared().driverlink;
    const QList<SentCommand> &o = l.outstanding;
    const qint64 now = nowMs();
    return o.size() >= LongQueueCommands && now - o.first().at >= LongQueueWaitMs && l.lastreplyat >= 0
           && now - l.lastreplyat < RepliesComeMs;
}

void keepunanswered()
{
    DriverLinkState &l = shared().driverlink;
    for (const SentCommand &c : std::exchange(l.usersent, {})) {
        if (changespump(c.command) && !l.carriedout.contains(c.command)) {
            qCWarning(lcCore).noquote() << "the user's change" << c.command << "went with the driver";
            keeplost(c);
        }
    }
}

void forgetsentcommands()
{
    DriverLinkState &l = shared().driverlink;
    // The monitor makes the link again by itself (its driver went): the user's kept changes
    // wait for the next link's identity, for the pump shown when the driver went.
    const bool keep = keptforrelink(l);
    if (!keep) {
        // Kept for a line that did not come back on that link: not sent to whatever pump the
        // next link finds. Told after a relink, which it must not hold.
        droplost(QStringLiteral("the link to the pump driver went down"));
        l.outcomeawaited.clear();
    }
    // The pump shown stays shown, but the links of another driver are not this one's.
    shared().shown.link = 0;
    l.outstanding.clear();
    l.usersent.clear();
    l.identity.clear();
    l.identitylink = 0;
    l.identityawaited = keep && !l.lostwrites.isEmpty();
    l.readbacks.clear();
    l.unconfirmed.clear();
    l.readspaused = false;
    l.lastreplyat = -1;
}

void passevents()
{
    platform::clock().wait(0, true);
}

CommandsBlocked::CommandsBlocked(Then then)
    : m_then(then), m_saved(shared().link.blockpumpcommands), m_failures(std::uncaught_exceptions())
{
    shared().link.blockpumpcommands = true;
}

CommandsBlocked::~CommandsBlocked()
{
    bool &block = shared().link.blockpumpcommands;
    switch (m_then) {
    case Then::Restore: block = m_saved; break;
    case Then::Lower: block = false; break;
    case Then::LowerOnFailure:
        if (std::uncaught_exceptions() > m_failures)
            block = false;
        break;
    }
}

} // namespace core
