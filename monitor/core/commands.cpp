#include "commands.h"

#include "corelog.h"
#include "driverlink.h"
#include "replybytes.h"
#include "sharedstate.h"

#include "clock.h"

#include <QtMath>

#include <exception>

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

// The driver holds every write while it resets the pump, drains its queue or reopens a lost
// USB-serial port (the port in use then reads 99): refusals that end soon by themselves.
bool driverholdswrites(PumpDriver &d)
{
    if (shared().link.deferredaction == 99)
        return true;
    const Expected<QVariant> port = d.RS232Get(PortInUseRegister);
    if (port.ok() && port.value().toInt() == RecoveringPort)
        return true;
    bool done = true;
    return d.isuitsubs(done).ok() && !done;
}

// A write the driver refused. One box per run of refusals, and for a hold of the driver only
// when it lasts: the refresh scheduler would otherwise stack up one box per command, and a
// box nobody is there to answer must not come for a hiccup the driver recovers from itself.
void refused(PumpDriver &d, const QString &text)
{
    DriverLinkState &l = shared().driverlink;
    const qint64 now = nowMs();
    if (!l.refusedsince) {
        l.refusedsince = true;
        l.refusalstart = now;
    }
    const bool lasting = now - l.refusalstart > RefusalBoxAfterMs;
    if (!l.refusedboxshown && (lasting || !driverholdswrites(d))) {
        l.refusedboxshown = true;
        corebox(QStringLiteral("error in sending pump command") + text, QStringLiteral("Kaliver"));
    } else {
        qCInfo(lcCore).noquote() << "error in sending pump command" << text;
    }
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

bool send(const QString &text)
{
    DriverLinkState &l = shared().driverlink;
    PumpDriver *d = driver();
    if (!d) {
        if (!l.nolinklogged) {
            l.nolinklogged = true;
            qCWarning(lcCore).noquote() << "no driver link, command not sent:" << text;
        }
        return false;
    }
    bool answered = true;
    const Expected<bool> written = readspump(text) ? d->PumpRead(text, answered) : d->PumpWrite(text);
    if (!written.ok()) {
        // A driver that does not answer (stopped, stuck) did not take a user's change: the
        // user is told, once for a run of them, in a box that waits for no pass. The timed
        // work's own writes come again with the next tick.
        if (written.error().number == Error::TimedOut && changespump(text) && !ontimedpath()) {
            if (!l.refusedboxshown) {
                l.refusedboxshown = true;
                queuebox(QStringLiteral("error in sending pump command") + text, QStringLiteral("Kaliver"));
            }
            qCWarning(lcCore).noquote() << "the driver did not answer, command not sent:" << text;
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
        refused(*d, text);
        return false;
    }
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
    if (shared().link.blockpumpcommands)
        return false;
    return send(text);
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
