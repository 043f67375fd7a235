// The engine's one rule of waiting: no handler waits inside another. A step of the engine (take
// in the reply, send the next command, for a write watch for its identity answer), a reply
// time-out (the red flash, the settle) and the requests, the port search and switch, the pump
// reset and the recovery of a lost line (drivercore.h) are phases that end where they must wait:
// they leave a wake behind (a timer, the line's bytes) and return to the event loop, which runs
// the clients' calls, the other timers and the windows meanwhile, and brings them back. A tick
// that finds a phase running does nothing; a request starts only between steps. The only waits
// left inside a handler are short blocking ones on the port itself (the rest of an identity
// answer a write waits for, read in one piece; slices of the watch), during which nothing else
// runs, so nothing can come round to wait for them.
//
// And one machine owns the line: the phase is one of the engine's own or one of the driver's
// other states (the search, the switch, the reset's wait, the recovery), which takes the line
// over and ends whatever ran on it, so that two never act on the line beside each other.

#include "driverengine.h"

#include "clock.h"
#include "pumpidentity.h"
#include "pumpreply.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <cmath>
#include <exception>
#include <utility>

using namespace pumpreply;

namespace {

const QString Rejected = QStringLiteral("zz");
// The identity read a write waits for.
const QString IdentityRead = QStringLiteral("re 80 8");

bool changespump(const QString &command)
{
    return iswritecommand(command) || command == QLatin1String("pon") || command == QLatin1String("pof");
}

// An EEPROM write into the pump's identity (0x80 to 0x87, as the production run and the
// factory window's model code make): the byte it sets, or -1.
int identitybyte(const QString &command, quint8 *value)
{
    const QStringList parts = command.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[0] != QLatin1String("we"))
        return -1;
    bool okaddress = false, okvalue = false;
    const uint address = parts[1].toUInt(&okaddress, 16);
    const uint byte = parts[2].toUInt(&okvalue, 16);
    if (!okaddress || !okvalue || address < 0x80 || address > 0x87 || byte > 0xff)
        return -1;
    *value = quint8(byte);
    return int(address - 0x80);
}

// The identity's 8 bytes from the data of an accepted "re 80 8" reply.
QByteArray identitybytes(const QString &dump)
{
    return QByteArray::fromHex(dump.toLatin1());
}


// The echo of a framed reply: its first line.
QString echoof(const QString &replytext)
{
    return trimleadingcontrol(replytext.section(u'\r', 0, 0));
}

qint16 nextslot(qint16 index)
{
    return static_cast<qint16>((index + 1) % DriverEngine::QueueSlots);
}

} // namespace

DriverEngine::DriverEngine(QObject *parent) : QObject(parent)
{
    LFpolltimer.setInterval(PollIntervalMs);
    LFpolltimer.setTimerType(Qt::PreciseTimer);
    LFtimeouttimer.setInterval(ReplyTimeoutMs);
    starttimer.setInterval(StartDelayMs);
    connect(&LFpolltimer, &QTimer::timeout, this, &DriverEngine::LFpolltimer_Timer);
    connect(&LFtimeouttimer, &QTimer::timeout, this, &DriverEngine::LFtimeouttimer_Timer);
    connect(&starttimer, &QTimer::timeout, this, &DriverEngine::starttimer_Timer);
    m_draintimer.setInterval(PollIntervalMs);
    connect(&m_draintimer, &QTimer::timeout, this, &DriverEngine::drainpass);
    m_heartbeat.setInterval(HeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { rule.beat(platform::clock().monotonicMs()); });
    m_heartbeat.start();
    maakpollijsten();
}

DriverEngine::~DriverEngine()
{
    setport(nullptr);
}

void DriverEngine::setport(platform::SerialPort *port)
{
    if (m_port)
        m_port->setQuietReading(false);
    m_port = port;
    // The engine looks at the line on its own clock; bytes need not wake it as they come.
    if (m_port)
        m_port->setQuietReading(true);
}

void DriverEngine::setreport(EngineReport *report)
{
    m_report = report ? report : &m_nullreport;
}

void DriverEngine::setdecoders(ImageDecoders *decoders)
{
    m_decoders = decoders ? decoders : &m_nulldecoders;
}

bool DriverEngine::portopen() const
{
    return m_port && m_port->isOpen();
}

QString DriverEngine::stamp() const
{
    return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral("  ")
         + platform::clock().timeOfDay().toString(QStringLiteral("hh:mm:ss"));
}

// ---------------------------------------------------------------- poll lists and queue

void DriverEngine::maakpollijsten()
{
    fastpollist = {QStringLiteral("rm 80 10"), QStringLiteral("rm 115 b"), QStringLiteral("rm 1f0 e")};
    normalpollist = {QStringLiteral("rm 95 4"), QStringLiteral("rm 110 2"), QStringLiteral("rm 112 2"),
                     QStringLiteral("rm 114")};
    slowpollist = {QStringLiteral("rm 9b 2"), QStringLiteral("rm 9d 2"), QStringLiteral("re 50 2"),
                   QStringLiteral("rm b0 10"), QStringLiteral("re 30 8"), QStringLiteral("re 20 8"),
                   QStringLiteral("rm 36"), QStringLiteral("rm 30"), QStringLiteral("rm 32"),
                   QStringLiteral("re 80 8"), QStringLiteral("re 90 8"), QStringLiteral("rm c0 10"),
                   QStringLiteral("re 10 10")};
    initreadlist = {QStringLiteral("rm 114"), QStringLiteral("rm 114"), QStringLiteral("rm 114"),
                    QStringLiteral("re 90 8"), QStringLiteral("rm b0 10"), QStringLiteral("rm c0 10"),
                    QStringLiteral("re 30 8"), QStringLiteral("re 20 8"), QStringLiteral("re 80 8"),
                    QStringLiteral("re 10 10")};
    writeaddresses = {0x50, 0x9d, 0x1e, 0xcc, 0xa6, 0x12e};
}

void DriverEngine::updatequeuelabels()
{
    m_report->queuelabels(queuereadindex, queuecount);
}

void DriverEngine::putslot(qint16 index, const Slot &slot)
{
    sendqueue[index] = slot.command;
    sendpump[index] = slot.pump;
    sendwant[index] = slot.want;
    sendqueuedat[index] = slot.queuedat;
    sendstalled[index] = slot.stalled;
    sendlink[index] = slot.link;
}

bool DriverEngine::queuecommand(const QString &text, const QByteArray &want, quint32 link)
{
    bool added = false;
    const bool write = iswritecommand(text);
    // A write goes in twice: take it only when both copies fit, so that the second copy can
    // never overwrite a command still waiting.
    const int room = write ? 2 : 1;
    // A write refused is named with both its copies, as the clients count them.
    const QStringList copies(room, text);
    if (queuehold || bootloaderline) {
        // nothing is added during the recovery of a lost port, nor for a bootloader
        reportdropped(copies);
    } else if (queuecount > QueueSlots - room) {
        m_report->statusmessage(QStringLiteral("The send buffer is full "), true);
        reportdropped(queued() + copies);
        queuecount = 0;
        waitingcount = 0;
        // The ring is empty from here on; keep the read index on the write index so that no
        // dropped command is read again.
        queuereadindex = queuewriteindex;
    } else {
        const qint64 now = platform::clock().monotonicMs();
        rule.beat(now);
        for (int copy = 0; copy < room; ++copy) {
            putslot(queuewriteindex, {text, rule.pump(), want, now, rule.stalled(), link});
            ++queuecount;
            queuewriteindex = nextslot(queuewriteindex);
        }
        waitingcount = queuecount;
        added = true;
    }
    updatequeuelabels();
    return added;
}

bool DriverEngine::requeuefront(const QString &text, std::optional<quint32> pump, const QByteArray &want)
{
    // A full ring has no free slot before the read index: the resend is given up rather than
    // overwriting the last waiting command.
    if (queuecount >= QueueSlots)
        return false;
    queuereadindex = static_cast<qint16>(queuereadindex == 0 ? QueueSlots - 1 : queuereadindex - 1);
    // A command sent again is the one given: its pump, its link and its time.
    const bool again = pump && text == m_lastsent.command;
    putslot(queuereadindex, {text, pump.value_or(rule.pump()), want,
                             again ? m_lastsent.queuedat : platform::clock().monotonicMs(),
                             again ? m_lastsent.stalled : rule.stalled(), again ? m_lastsent.link : 0});
    ++queuecount;
    waitingcount = queuecount;
    updatequeuelabels();
    return true;
}

QList<DriverEngine::Slot> DriverEngine::queuedslots() const
{
    QList<Slot> waiting;
    qint16 slot = queuereadindex;
    for (int i = 0; i < qMin<int>(queuecount, QueueSlots); ++i, slot = nextslot(slot))
        waiting.append({sendqueue[slot], sendpump[slot], sendwant[slot], sendqueuedat[slot], sendstalled[slot], sendlink[slot]});
    return waiting;
}

QStringList DriverEngine::queued() const
{
    QStringList commands;
    for (const Slot &slot : queuedslots())
        commands << slot.command;
    return commands;
}

void DriverEngine::emptyqueue(bool lost)
{
    QStringList dropped = lost ? rule.takeunanswered() : QStringList();
    dropped << queued();
    queuecount = 0;
    waitingcount = 0;
    queuereadindex = 0;
    queuewriteindex = 0;
    updatequeuelabels();
    reportdropped(dropped);
}

void DriverEngine::dropqueuedwrites(bool allwrites)
{
    QList<Slot> kept;
    QStringList dropped;
    for (const Slot &slot : queuedslots()) {
        if (changespump(slot.command) && (allwrites || !rule.forthispump(slot.pump, slot.want, slot.link)))
            dropped << slot.command;
        else
            kept << slot;
    }
    if (dropped.isEmpty())
        return;
    queuecount = 0;
    queuereadindex = 0;
    queuewriteindex = 0;
    for (const Slot &slot : std::as_const(kept)) {
        putslot(queuewriteindex, slot);
        ++queuecount;
        queuewriteindex = nextslot(queuewriteindex);
    }
    waitingcount = queuecount;
    updatequeuelabels();
    reportdropped(dropped);
}

void DriverEngine::reportdropped(const QStringList &commands)
{
    if (commands.isEmpty())
        return;
    QString line = QStringLiteral(">>> not sent: ") + commands.join(QStringLiteral(", "));
    // A write's copy dropped after its other copy was carried out (its reply came): the pump
    // has the value all the same.
    if (m_writecopies.answered > 0 && commands.contains(m_writecopies.command))
        line += QStringLiteral(" (one copy of ") + m_writecopies.command + QStringLiteral(" carried out)");
    m_report->addtext(line);
    emit commandsdropped(commands);
}

// ---------------------------------------------------------------- send step

QString DriverEngine::takepoll()
{
    QString command;
    EngineReport::PollList list;
    int index;
    if (slowturn) {
        list = EngineReport::PollList::Slow;
        index = slowpolindex;
        command = slowpollist[slowpolindex];
        slowpolindex = static_cast<qint16>(slowpolindex + 1 > 12 ? 0 : slowpolindex + 1);
        slowturn = false;
    } else if (normalturn) {
        list = EngineReport::PollList::Normal;
        index = normalpolindex;
        command = normalpollist[normalpolindex];
        normalpolindex = static_cast<qint16>(normalpolindex + 1 > 3 ? 0 : normalpolindex + 1);
        normalturn = false;
        slowturn = true;
    } else {
        list = EngineReport::PollList::Fast;
        index = fastpolindex;
        command = fastpollist[fastpolindex];
        ++fastpolcount;
        ++fastpolindex;
        if (fastpolindex > 2) {
            fastpolindex = 0;
            normalturn = true;
        }
    }
    if (debugdumps)
        m_report->polindexbox(list, index);
    return command;
}

void DriverEngine::CommSendHndl()
{
    // With the port gone nothing can go out: a queued command stays queued and the rotation
    // stays where it is, until the port is back.
    if (!portopen() || bootloaderline) {
        updatequeuelabels();
        return;
    }

    const qint64 now = platform::clock().monotonicMs();
    if (rule.passesbound(now)) {
        // Its replies do not come, or come spoiled: what it held is not sent, the polls run
        // again, and its reads go between them.
        m_report->addtext(QStringLiteral(">>> the pump's identity was not read within the bound: writes are not sent, polls go on"));
        m_report->statusmessage(QStringLiteral("pump identity not read: writes are not sent"), true);
        writesnotsent(QStringLiteral("identity not read"));
    }

    // A write at the head of the queue is for the pump it was queued for: when the line is known
    // to hold another one, the writes for that pump are not sent.
    if (queuecount >= 1 && changespump(sendqueue[queuereadindex])
        && !rule.forthispump(sendpump[queuereadindex], sendwant[queuereadindex], sendlink[queuereadindex]))
        dropqueuedwrites(false);
    writespastbound(now);

    LineRule::Head head;
    if (queuecount >= 1) {
        head.command = sendqueue[queuereadindex];
        head.write = changespump(head.command);
        head.read = !head.write;
    }
    const LineRule::Choice choice = rule.choose(head, pollsuspend, now);

    QString command;
    LineRule::Kind kind = LineRule::Kind::Poll;
    switch (choice.next) {
    case LineRule::Next::Nothing: break;
    case LineRule::Next::LinkRead:
        command = rule.nextlinkread();
        kind = LineRule::Kind::Link;
        break;
    case LineRule::Next::Queued:
        command = sendqueue[queuereadindex];
        kind = LineRule::Kind::Queued;
        break;
    case LineRule::Next::Poll: command = takepoll(); break;
    case LineRule::Next::GateRead:
        command = IdentityRead;
        kind = LineRule::Kind::Gate;
        break;
    }
    if (command.isEmpty()) {
        updatequeuelabels();
        return;
    }

    const QString line = commandline(command);
    if (m_outgoing) {
        m_outgoing->append(line.toLatin1());
    } else if (m_port->write(line.toLatin1()) < 0) {
        m_report->statusmessage(QStringLiteral("error in CommSendHndl: ") + command, true);
        updatequeuelabels();
        return;
    }
    lastsend = line;
    linebytesout += line.size();
    rule.sent(command, kind, now);
    m_sentran = rule.ran(now);

    if (kind == LineRule::Kind::Queued) {
        lastqueuedsent = command;
        m_lastsent = queuedslots().value(0);
        queuereadindex = nextslot(queuereadindex);
        if (queuecount > 0)
            --queuecount;
        if (changespump(command)) {
            if (m_writecopies.command != command || m_writecopies.sent >= 2)
                m_writecopies = {command, 0, 0};
            ++m_writecopies.sent;
        }
        // The pump's identity changes with it: the next read shows it so (or as before, when
        // the write did not take).
        quint8 value = 0;
        const int byte = identitybyte(command, &value);
        if (byte >= 0)
            rule.identitywritten(byte, value);
        emit queuedsent(command);
        // Anything with an i in it may be the pump's information request: the pump could be
        // a new one, so its settings are read again behind what is waiting.
        if (command.contains(u'i')) {
            ++initcount;
            m_report->initsbox(initcount);
            m_report->addtext(QStringLiteral("*** new init ") + QString::number(initcount)
                              + QStringLiteral("     .........    ") + stamp());
            for (const QString &read : initreadlist)
                queuecommand(read);
        }
    }
    if (m_report->diagnosticsvisible())
        m_report->outbuftext(command);
    replyawaited = true;
    lastsentcommand = command;
    ++sentcount;
    updatequeuelabels();
}

bool DriverEngine::sendown(const QString &command)
{
    if (!portopen())
        return false;
    const QString line = commandline(command);
    if (m_port->write(line.toLatin1()) < 0)
        return false;
    lastsend = line;
    linebytesout += line.size();
    lastsentcommand = command;
    ++sentcount;
    if (m_report->diagnosticsvisible())
        m_report->outbuftext(command);
    return true;
}

void DriverEngine::writespastbound(qint64 now)
{
    rule.beat(now);
    QList<Slot> kept;
    QStringList dropped;
    for (const Slot &slot : queuedslots()) {
        if (changespump(slot.command) && rule.expired(slot.queuedat, slot.stalled, now))
            dropped << slot.command;
        else
            kept << slot;
    }
    if (dropped.isEmpty())
        return;
    queuecount = 0;
    queuereadindex = 0;
    queuewriteindex = 0;
    for (const Slot &slot : std::as_const(kept)) {
        putslot(queuewriteindex, slot);
        ++queuecount;
        queuewriteindex = nextslot(queuewriteindex);
    }
    waitingcount = queuecount;
    updatequeuelabels();
    m_report->addtext(QStringLiteral(">>> a write held for the pump's identity past the bound is not sent"));
    reportdropped(dropped);
    emit pumpunknown(rule.linking() ? QStringLiteral("identity not read") : QStringLiteral("identity not confirmed"));
}

void DriverEngine::writesnotsent(const QString &why)
{
    const qsizetype before = queuecount;
    dropqueuedwrites(true);
    if (queuecount != before)
        emit pumpunknown(why);
}

// ---------------------------------------------------------------- poll tick

void DriverEngine::LFpolltimer_Timer()
{
    rule.beat(platform::clock().monotonicMs());
    // The time of day is dear to ask for (time zone and all) and changes its second only once
    // a second: the monotonic clock tells when the next one is due.
    const qint64 now = platform::clock().monotonicMs();
    const double timeofday = now >= m_nextsecondms ? platform::clock().secondsSinceMidnight() : -1.0;
    const int second = static_cast<int>(timeofday);
    if (timeofday >= 0.0 && second != m_speedsecond) {
        m_speedsecond = second;
        m_nextsecondms = now + static_cast<qint64>((second + 1 - timeofday) * 1000.0);
        m_report->comspeedbox(QString::number(second).right(2) + QStringLiteral("  sent:")
                              + QString::number(sentcount) + QStringLiteral(" rec:")
                              + QString::number(receivedcount) + QStringLiteral("  fastpols: ")
                              + QString::number(fastpolcount));
        sentcount = 0;
        receivedcount = 0;
        fastpolcount = 0;
    }

    if (driversubstate > 0) {
        m_report->addtext(QStringLiteral("driver call event") + QString::number(driversubstate));
        if (startrequest())
            return;
    }

    // Nothing is sent to a bootloader, so no reply is awaited either.
    if (bootloaderline) {
        LFtimeouttimer.stop();
        return;
    }
    if (pollsoff) {
        restarttimeout();
        return;
    }
    // A step still runs (its reply or an identity answer is awaited), a time-out settles, the
    // drain runs its own steps, or another state of the driver's has the line: this tick has
    // nothing to do.
    if (m_phase != Phase::Idle || m_drain.active)
        return;
    doeReceiveSendEvent();
}

// ---------------------------------------------------------------- link step

void DriverEngine::beginlink(const QString &why, bool tested)
{
    // Nothing at all goes to a bootloader or an untested line, these reads neither.
    if (bootloaderline) {
        rule.endlink();
        return;
    }
    const bool another = why == QLatin1String("another pump answers");
    const LineRule::Begun begun = rule.beginlink(another, platform::clock().monotonicMs());
    if (begun.advanced) {
        // An identity that names no pump (erased, cleared, cut off) or none read yet: any pump
        // in that state may answer now, so nothing queued for the last one goes out.
        m_report->addtext(QStringLiteral(">>> the pump's identity names no pump: what was queued for it is not sent"));
    }
    // Writes given for the link before go nowhere, nor those for a pump that may be gone.
    dropqueuedwrites(false);
    m_report->addtext(QStringLiteral(">>> ") + why
                      + QStringLiteral(": the pump's identity and information line are read before anything else"));
    if (tested)
        m_infolink = rule.link();
    emit linkbegun(why, rule.link());
}

void DriverEngine::endlink()
{
    rule.endlink();
}

void DriverEngine::newline()
{
    // What went out on the last line and is still unanswered gets no reply now (a pump answering
    // in turn may owe more than the switch waits for): told. What was queued for the last line's
    // pump is not for whatever answers on this one.
    reportdropped(rule.takeunanswered());
    rule.newline();
    m_infolink = 0;
}

void DriverEngine::lineanswered()
{
    rule.takeunanswered();
}

// A sign that a request went unanswered. What went out since the pump last answered may have
// reached no pump: told, so that its sender can send it again.
void DriverEngine::linebreak(const QString &why)
{
    reportdropped(rule.takeunanswered());
    // Announced again only when it asks again for something a running step had read.
    if (rule.infoawaited() && rule.identityawaited())
        return;
    beginlink(why);
}

// Whether the driver stood still within the last reply time-out: its heartbeat, a timer that
// runs in every wait that lets events run, stopped coming for longer than that (the process
// stopped, its event loop held up). A poll tick that lasts (a receive step waiting for the rest
// of a reply) is no such stall: the heartbeat goes on inside it.
bool DriverEngine::stoodstill()
{
    const qint64 now = platform::clock().monotonicMs();
    rule.beat(now);
    return rule.stoodstill(now);
}

void DriverEngine::endstep()
{
    // Half a reply of the old line would be taken for the start of the new line's.
    receivebuffer.clear();
    if (m_phase != Phase::Receive && m_phase != Phase::Watch)
        return;
    replyawaited = false;
    stepdone();
}

void DriverEngine::takeover(Phase state)
{
    // A step's wait ends with it (its reply would be the next state's to read, or lost with the
    // line); a time-out's flash goes out and its settle and pause are not carried on.
    if (m_phase == Phase::Receive || m_phase == Phase::Watch)
        replyawaited = false;
    if (m_phase == Phase::Flash)
        m_report->redflash(false);
    m_wait.cancel();
    LFtimeouttimer.stop();
    receivebuffer.clear();
    enginebusy = false;
    m_receiveonly = false;
    m_phase = state;
}

void DriverEngine::handback()
{
    m_phase = Phase::Idle;
    // Without a running poll timer no tick would carry out what waits.
    if (driversubstate > 0 && !LFpolltimer.isActive())
        QTimer::singleShot(0, this, &DriverEngine::runpendingrequest);
}

// ---------------------------------------------------------------- deferred requests

void DriverEngine::requestdriversub(int code)
{
    driversubstate = static_cast<qint16>(code);
    // Without a running poll timer no tick would ever carry the request out.
    if (!LFpolltimer.isActive())
        QTimer::singleShot(0, this, &DriverEngine::runpendingrequest);
}

void DriverEngine::requestdone()
{
    driversubrunning = false;
    if (driversubstate > 0 && !LFpolltimer.isActive())
        QTimer::singleShot(0, this, &DriverEngine::runpendingrequest);
}

void DriverEngine::runpendingrequest()
{
    if (!LFpolltimer.isActive())
        startrequest();
}

// A request changes the engine's footing (port, queue, polls): it starts only between steps,
// never while a time-out settles, another request runs, or another state has the line (the
// port search, the recovery). It stays pending for a later chance.
bool DriverEngine::startrequest()
{
    if (driversubstate <= 0 || driversubrunning || m_phase != Phase::Idle)
        return false;
    const qint16 code = driversubstate;
    lastdriversub = code;
    driversubrunning = true;
    m_report->addtext(QStringLiteral("--driver sub call--: ") + QString::number(code));
    driversubstate = 0;
    // The request tells its end (requestdone), which may come many events later.
    if (ondriversub)
        ondriversub(code);
    else
        requestdone();
    return true;
}

// ---------------------------------------------------------------- the drain

void DriverEngine::drain(std::function<void()> done)
{
    pollsuspend = true;
    restarttimeout();
    m_drain = Drain{};
    m_drain.active = true;
    m_drain.done = std::move(done);
    m_draintimer.start();
}

// One tick of the drain: a step that sends what waits (the queue's count and ten passes more at
// most), then steps that only read, until the last command's reply came (eleven at most).
void DriverEngine::drainpass()
{
    if (!m_drain.active || m_phase != Phase::Idle)
        return;
    if (m_drain.sending) {
        if (queuecount != 0 && ++m_drain.passes <= queuecount + 10) {
            doeReceiveSendEvent();
            return;
        }
        m_drain.sending = false;
    }
    if (lastechoed != lastsentcommand && m_drain.tries++ < 11) {
        m_receiveonly = true;
        doeReceiveSendEvent();
        return;
    }
    m_draintimer.stop();
    restarttimeout();
    emptyqueue();
    const std::function<void()> done = std::exchange(m_drain.done, nullptr);
    m_drain = Drain{};
    if (done)
        done();
}

// ---------------------------------------------------------------- a step

void DriverEngine::doeReceiveSendEvent()
{
    if (!portopen() || m_phase != Phase::Idle) {
        m_receiveonly = false;
        return;
    }
    enginebusy = true;
    m_echomismatch = false;
    m_startwaited = 0;
    m_startwaitfrom = -1;
    if (replyawaited) {
        restarttimeout();
        if (rule.gateawaited()) {
            m_phase = Phase::Watch;
            m_restuntil = -1;
            watch();
        } else {
            m_phase = Phase::Receive;
            receive();
        }
        return;
    }
    m_phase = Phase::Receive;
    afterreceive();
}

// The receive phase is over: the line is checked for silence, then one command goes out; for a
// write's identity read the line is watched for its answer.
void DriverEngine::afterreceive()
{
    checksilence();
    if (m_phase != Phase::Receive)
        return;
    const bool receiveonly = std::exchange(m_receiveonly, false);
    if (!sendblock && !receiveonly && !bootloaderline) {
        CommSendHndl();
        if (rule.gateawaited() && portopen()) {
            // The identity read for the write at the head: the line is watched until its answer,
            // however late it comes, so that the write follows its last byte at once.
            restarttimeout();
            m_phase = Phase::Watch;
            m_restuntil = -1;
            watch();
            return;
        }
    }
    stepdone();
}

void DriverEngine::stepdone()
{
    // A state that took the line during the step (the pump reset once its write went out) keeps
    // it.
    if (m_phase == Phase::Receive || m_phase == Phase::Watch) {
        m_wait.cancel();
        m_phase = Phase::Idle;
    }
    enginebusy = false;
    m_receiveonly = false;
}

// No reply at all for as long as a begun one may take: a break, unless the driver itself stood
// still meanwhile (the reply then waits on the line). Also during a link step: what went out got
// no reply and is given up, so that a reply that comes when the pump answers again is taken for
// the request it answers, not for one asked before the silence (a link step reading the line
// anew is not announced again for it while both its reads are awaited).
void DriverEngine::checksilence()
{
    if (portopen() && rule.silent(platform::clock().monotonicMs()))
        linebreak(QStringLiteral("no reply"));
}

void DriverEngine::restarttimeout()
{
    const qint64 now = platform::clock().monotonicMs();
    rule.beat(now);
    m_timeoutfrom = rule.ran(now);
    LFtimeouttimer.start(ReplyTimeoutMs);
}

void DriverEngine::wake(int ms, bool ondata)
{
    if (ondata)
        m_wait.forbytes(m_port, ms, [this] { woken(); });
    else
        m_wait.after(ms, [this] { woken(); });
}

void DriverEngine::woken()
{
    rule.beat(platform::clock().monotonicMs());
    switch (m_phase) {
    case Phase::Receive:
        if (m_startwaitfrom >= 0) {
            m_startwaited += qMax<qint64>(1, platform::clock().monotonicMs() - m_startwaitfrom);
            m_startwaitfrom = -1;
        }
        receive();
        break;
    case Phase::Watch: watch(); break;
    case Phase::Flash:
        m_report->redflash(false);
        m_phase = Phase::Settle;
        wake(qRound(TimeoutSettleSeconds * 1000.0), false);
        break;
    case Phase::Settle:
        if (portopen())
            m_port->discardInput();
        receivebuffer.clear();
        m_phase = Phase::Pause;
        wake(TimeoutPauseMs, false);
        break;
    case Phase::Pause:
        m_phase = Phase::Idle;
        restarttimeout();
        break;
    case Phase::Idle: break;
    // The search, the switch, the reset and the recovery run on timers of their own.
    case Phase::Search:
    case Phase::Switch:
    case Phase::Reset:
    case Phase::Lost:
    case Phase::Found:
        break;
    }
}

// ---------------------------------------------------------------- receive phase

double DriverEngine::bytetimems()
{
    if (!m_port)
        return 0.0;
    // Asked at every reply that is still coming in: the settings are read again only when
    // they changed.
    const QString settings = m_port->settings();
    if (settings != m_bytetimesettings) {
        platform::SerialSettings s;
        m_bytetimesettings = settings;
        m_bytetime = platform::parseSerialSettings(settings, &s)
                         ? 1000.0 * (1 + s.dataBits + (s.parity == 'N' ? 0 : 1) + s.stopBits) / s.baud
                         : 0.0;
    }
    return m_bytetime;
}

QByteArray DriverEngine::takeinput()
{
    const QByteArray received = m_port->readAll();
    const qint64 now = platform::clock().monotonicMs();
    // A look at the line is the driver running: a stop between two looks is counted at the
    // second, with its start no earlier than the first.
    rule.beat(now);
    const qint64 lookbefore = std::exchange(m_lookms, now);
    if (!received.isEmpty()) {
        m_lookbeforepiecems = lookbefore;
        linebytesin += received.size();
        rule.bytesin(now);
        // The moment of the read that brought them: what counts is the time from here to the
        // write, which nothing can hold up unseen. (Dated back to the read before, an answer
        // taken in after other events ran, or by a wait that ended late, counted as stale, and
        // on a loaded machine nearly every one did.)
        m_lastpiecems = now;
    }
    return received;
}

bool DriverEngine::waitline(int ms)
{
    return m_port->waitForReadyRead(ms);
}

// Takes in what the line brought; a reply that begins has the reply time-out to end, however
// late it began.
void DriverEngine::takeline()
{
    const bool begun = receivebuffer.size() > 2;
    receivebuffer += QString::fromLatin1(takeinput());
    if (!begun && receivebuffer.size() > 2)
        restarttimeout();
}

void DriverEngine::handlereply(const Framing &f)
{
    answered(f.replytext);
    if (f.echomismatch) {
        m_echomismatch = true;
        m_report->addtext(QStringLiteral("=======.....lastsend     = ") + lastsend
                          + QStringLiteral(".......") + stamp());
        m_report->addtext(QStringLiteral("=======.....lastreceived = ") + f.mismatchbuffer
                          + QStringLiteral("......."));
    }
    lastreceived = f.replytext;
    if (m_report->diagnosticsvisible()) {
        QString box = f.replytext;
        box.replace(u'\r', QStringLiteral(" -- "));
        box += QStringLiteral(" - Ready");
        if (!receivebuffer.isEmpty())
            box += QStringLiteral(" --") + receivebuffer;
        inbuffer = box;
        m_report->inbuftext(box);
    }
    if (driversubrunning)
        m_report->addtext(QStringLiteral(">>> driver sub ") + QString::number(lastdriversub)
                          + u' ' + f.replytext);
    ++receivedcount;
    if (f.replytext.contains(BootloaderMark))
        bootloaderfound();
    QString replytext = f.replytext;
    dispatch(replytext);

    resendrule();
    if (lastqueuedsent == lastsentcommand)
        waitingcount = queuecount;
    restarttimeout();
}

// One look at the line for the step's reply: every reply that is whole is handled; the phase
// ends once the reply came (or none began within ReplyStartWaitMs), otherwise it waits on: for a
// reply to begin, or for the rest of a begun one, which takes its time on the line. A reply
// that never ends is the reply time-out's.
void DriverEngine::receive()
{
    for (;;) {
        if (!portopen()) {
            afterreceive();
            return;
        }
        takeline();
        const Framing f = framereply(receivebuffer, lastsend);
        if (!f.framed)
            break;
        handlereply(f);
        if (m_phase != Phase::Receive)
            return;   // the reply ended the step (a bootloader answered)
        // A later reply may wait behind one that came late.
        if (!m_echomismatch && !(rule.unanswered() && receivebuffer.size() > 2)) {
            afterreceive();
            return;
        }
    }
    if (receivebuffer.size() > 2) {
        // Begun: what is still to come takes its time on the line, so wait that long in one
        // piece instead of waking for every few bytes.
        const int rest = expectedreplylength(lastsentcommand) - int(receivebuffer.size());
        const int restms = rest > 0 ? static_cast<int>(std::ceil(rest * bytetimems())) + 1 : 0;
        if (restms > 2)
            wake(qMin(restms, ReplyTimeoutMs), false);
        else
            wake(ReplyTimeoutMs, true);
        return;
    }
    if (m_startwaited >= ReplyStartWaitMs) {
        afterreceive();
        return;
    }
    m_startwaitfrom = platform::clock().monotonicMs();
    wake(static_cast<int>(ReplyStartWaitMs - m_startwaited), true);
}

// ---------------------------------------------------------------- the watch for a write

// The write's identity read is awaited. The line is watched in short waits on the port, events
// running between them; the rest of a begun answer is read in one piece, so that its last byte's
// moment is known and the write can follow it at once.
void DriverEngine::watch()
{
    for (;;) {
        if (!portopen()) {
            afterwatch();
            return;
        }
        takeline();
        const Framing f = framereply(receivebuffer, lastsend);
        if (f.framed) {
            handlereply(f);
            if (m_phase != Phase::Watch)
                return;
            m_restuntil = -1;
            // On until its answer (or a break that ends the wait).
            if (!rule.gateawaited()) {
                afterwatch();
                return;
            }
            continue;
        }
        const qint64 now = platform::clock().monotonicMs();
        // Its answer is not awaited any more (a break), or the line has been silent for the
        // reply time-out: the break is told after the watch.
        if (!rule.gateawaited() || rule.silent(now)) {
            afterwatch();
            return;
        }
        if (receivebuffer.size() > 2) {
            if (m_restuntil < 0)
                m_restuntil = now + GateRestMs;
            if (now < m_restuntil) {
                waitline(static_cast<int>(m_restuntil - now));
                continue;
            }
            // Not in one piece: read on at the line's own pace, events running. The reply
            // time-out ends an answer that never finishes.
            wake(GateSliceMs, true);
            return;
        }
        const qint64 until = rule.silentuntil(now);
        const int slice = until < 0 ? GateSliceMs : static_cast<int>(qBound(qint64(1), until - now, qint64(GateSliceMs)));
        if (waitline(slice))
            continue;
        // The writes that wait behind this read keep their bound while the pump answers what
        // went before it.
        writespastbound(platform::clock().monotonicMs());
        // Nothing begun: the time-out is the line's silence's, told by the rule. Events run,
        // then the next wait on the line.
        restarttimeout();
        wake(0, false);
        return;
    }
}

void DriverEngine::afterwatch()
{
    checksilence();
    if (m_phase != Phase::Watch)
        return;
    const qint64 now = platform::clock().monotonicMs();
    if (rule.gatestale(now)) {
        // The driver was held up after the answer (a loaded machine): the write's turn is spent,
        // and its pump is read again after a poll.
        ++stalegatereads;
        m_report->addtext(QStringLiteral(">>> the identity read for a write is not fresh: read again after a poll (%1 stale so far)")
                              .arg(stalegatereads));
    } else if (rule.gateopen(now) && !sendblock && portopen()) {
        // The write's second copy right behind the first, on the same read and in the same
        // write to the port: a line moved between two writes would take the copies to two pumps.
        QByteArray both;
        {
            m_outgoing = &both;
            const auto gathered = qScopeGuard([this] { m_outgoing = nullptr; });
            CommSendHndl();
            if (queuecount >= 1 && sendqueue[queuereadindex] == lastqueuedsent && changespump(lastqueuedsent))
                CommSendHndl();
        }
        if (!both.isEmpty() && m_port->write(both) < 0)
            m_report->statusmessage(QStringLiteral("error in CommSendHndl: ") + lastqueuedsent, true);
    }
    stepdone();
}

// Which request a reply answers, by the line's rule; earlier ones it passes by got none: a break.
void DriverEngine::answered(const QString &replytext)
{
    const QString echo = echoof(replytext);
    const LineRule::Answer a = rule.answered(echo, platform::clock().monotonicMs());
    m_answer = a;
    if (a.awaited && a.kind == LineRule::Kind::Queued && echo == m_writecopies.command)
        ++m_writecopies.answered;
    if (a.firstpassed.isEmpty())
        return;
    reportdropped(a.passed);
    linebreak(QStringLiteral("no reply to ") + a.firstpassed);
}

void DriverEngine::resendrule()
{
    // The request the reply answered: with a pump that answers late more than the last one sent
    // is on the line, and a spoiled reply to an earlier one must bring that one again, not the
    // last (which would lose the earlier one without a word).
    const QString failed = m_answer.awaited && !m_answer.command.isEmpty() ? m_answer.command : lastsentcommand;
    if (lastechoed == failed) {
        resendcount = 0;
        return;
    }
    if (lastechoed != Rejected)
        return;
    // A late reply to a request given up at a break: nothing is awaited of it.
    if (!m_answer.awaited)
        return;
    // The link step and the write's identity read are asked again by themselves.
    if (m_answer.kind == LineRule::Kind::Link || m_answer.kind == LineRule::Kind::Gate)
        return;
    if (failed == lastfailed)
        ++resendcount;
    lastfailed = failed;
    if (resendcount > 2) {
        resendcount = 0;   // sent four times in a row: given up
        return;
    }
    const bool last = failed == m_lastsent.command;
    if (!requeuefront(failed, last ? std::optional<quint32>(m_lastsent.pump) : std::nullopt, last ? m_lastsent.want : QByteArray())) {
        resendcount = 0;
        return;
    }
    if (debugdumps && !dumpfreeze) {
        m_report->addtext(QStringLiteral("----begin resend-----"));
        m_report->addtext(QStringLiteral("buff=") + inbuffer);
        m_report->addtext(QStringLiteral("resend: ") + leesbaar(failed));
        m_report->addtext(QStringLiteral("----end resend-----"));
    }
}

// ---------------------------------------------------------------- dispatch

void DriverEngine::errdump(const QString &title, const QString &firstline)
{
    m_report->addtext(QString());
    m_report->addtext(QStringLiteral("----begin ") + title + QStringLiteral("-----"));
    m_report->addtext(firstline);
    m_report->addtext(QStringLiteral(".....lastsend     = ") + lastsend + QStringLiteral(".......")
                      + stamp());
    m_report->addtext(QStringLiteral(".....lastreceived = ") + lastreceived + QStringLiteral("......."));
    m_report->addtext(QStringLiteral("----end ") + title + QStringLiteral("------"));
}

void DriverEngine::wrongcommand(const QString &echo, const QString &replytext)
{
    m_report->maakoranje();
    m_report->addtext(QStringLiteral("wrong command: ") + echo + u'|' + replydata);
    replydata.clear();
    if (debugdumps && !dumpfreeze)
        errdump(QStringLiteral("err2"), QStringLiteral("err2  ") + leesbaar(replytext));
    lastechoed = Rejected;
}

void DriverEngine::rejectedreply(const QString &echo)
{
    m_report->maakoranje();
    if (debugdumps && !dumpfreeze)
        errdump(QStringLiteral("err1"),
                QStringLiteral("err1 =") + leesbaar(echo) + QStringLiteral("--") + leesbaar(replydata));
    lastechoed = Rejected;
}

void DriverEngine::handleinformation(const QString &echo)
{
    if (replydata.size() == InfoTextLength && informationlinevalid(replydata)) {
        replydata += QStringLiteral("\r\n");
    } else if (replydata.size() != InfoTextLength && replydata.contains(BootloaderMark)) {
        replydata = padinfotext(replydata);
    } else {
        // Spoiled where the clients read it (the length, "pump", the version): not this pump's
        // line. Asked again; a link step asks for it again by itself, before anything else.
        const QString what = replydata.size() != InfoTextLength ? QStringLiteral("wrong lenght: ")
                             : !replydata.contains(QLatin1String("pump")) ? QStringLiteral("wrong information line: ")
                                                                        : QStringLiteral("wrong version: ");
        m_report->addtext(what + echo + u'|' + replydata);
        m_report->addtext(QStringLiteral("resend : i "));
        if (!rule.infoawaited())
            queuecommand(QStringLiteral("i"));
        return;
    }
    if (rule.infoawaited()) {
        rule.inforead();
        // The first reads of a pump linked anew follow its information line, as after the
        // port search; a bootloader gets none of them.
        if (!bootloaderline) {
            m_report->addtext(QStringLiteral("*** link: information line read     .........    ") + stamp());
            for (const QString &read : initreadlist)
                queuecommand(read);
        }
    }
    m_report->statusmessage(QStringLiteral("driver active on COM: ")
                                + QString::number(m_port ? m_port->comPort() : 0),
                            false);
    m_decoders->setinformationtext(replydata);
    m_infolink = rule.link();
    m_report->addtext(QStringLiteral(">>> i command len=") + QString::number(replydata.size())
                      + replydata.left(28));
    prCommand kind = prcPumpInfo;
    QString command = echo;
    mPumpReady(kind, command, replydata);
}

void DriverEngine::dispatch(QString &replytext)
{
    if (conusers == 0)
        return;

    const QString asreceived = replytext;
    const ReplyParts parts = splitreply(replytext);
    if (!parts.ok) {
        wrongcommand(parts.echo, asreceived);
        return;
    }
    const QString echo = parts.echo;
    replydata = parts.data;
    if (makeerror) {
        replydata = QStringLiteral("blabla");
        makeerror = false;
    }
    if (!checkreply(replydata, echo)) {
        rejectedreply(echo);
        return;
    }

    const Route r = route(echo);
    bool raise = true;
    try {
        switch (r.decoder) {
        case Decoder::Port: m_decoders->decodeport(replydata, portOf(r), directionOf(r)); break;
        case Decoder::Registers: m_decoders->decoderegisters(replydata, r.selector); break;
        case Decoder::Presets: m_decoders->decodepresets(replydata, r.selector); break;
        case Decoder::Analog: m_decoders->decodeanalog(replydata); break;
        case Decoder::Timer:
            m_decoders->decodetimer(replydata, static_cast<TimeRequest>(r.selector));
            break;
        case Decoder::RS232: m_decoders->decoders232(r.selector, replydata); break;
        case Decoder::Identity:
            raise = replydata.size() == IdentityDumpLength;
            if (raise) {
                m_decoders->setidentitytext(identityfromdump(replydata));
                identityread(identitybytes(replydata));
            }
            break;
        case Decoder::Information:
            raise = false;
            handleinformation(echo);
            break;
        case Decoder::None: break;
        }
    } catch (const std::exception &) {
        m_report->statusmessage(QStringLiteral("error in dispatch: ") + echo, true);
    }
    if (raise) {
        prCommand kind = r.kind;
        QString command = echo;
        mPumpReady(kind, command, replydata);
    }
    lastechoed = echo;
}

// Every identity read: the pump on the line as last confirmed, or another one.
void DriverEngine::identityread(const QByteArray &identity)
{
    if (rule.identityread(identity, m_lastpiecems, m_lookbeforepiecems) == LineRule::Read::Same)
        return;
    // The line stayed, but another pump answers on it (a cable moved on a service bench): what
    // waits to change the pump was meant for the last one.
    m_report->addtext(QStringLiteral(">>> another pump answers on the line"));
    dropqueuedwrites(true);
    beginlink(QStringLiteral("another pump answers"));
}

void DriverEngine::mPumpReady(prCommand &mCommand, QString &mPumpCommand, QString &mBuffer)
{
    lasteventcommand = mPumpCommand;
    emit PumpReady(mCommand, mPumpCommand, mBuffer);
}

// ---------------------------------------------------------------- time-out and start

// How long a request may wait for its reply to begin, from its sending: the reply time-out
// beyond the lateness the pump has shown, as the line's silence allows. (The bare reply time-out
// broke the line under a pump that has shown it answers later whenever the driver, held up a
// moment, met this time-out before the tick that would begin its next step.)
qint64 DriverEngine::replylimit() const
{
    return rule.quietlimit();
}

void DriverEngine::LFtimeouttimer_Timer()
{
    if (bootloaderline) {
        LFtimeouttimer.stop();
        return;
    }
    // A time-out already flashes and settles, or another state has the line (and restarts the
    // time-out when it hands it back).
    if (m_phase != Phase::Idle && m_phase != Phase::Receive && m_phase != Phase::Watch) {
        if (held())
            LFtimeouttimer.stop();
        return;
    }
    // Counted in the time the driver ran, as a write's hold is: the time it stood still
    // (stopped, its event loop held up) is no time the pump took, and a driver stopped again
    // and again for longer than it runs reaches its time-out all the same. Right after it stood
    // still, the pump's reply may be waiting on the line: its ticks read the line first.
    const qint64 now = platform::clock().monotonicMs();
    const bool stood = stoodstill();
    const qint64 left = qMax(ReplyTimeoutMs - (rule.ran(now) - m_timeoutfrom),
                             rule.sincestall(now) >= 0 ? PollIntervalMs + ReplyStartWaitMs - rule.sincestall(now) : 0);
    if (left > 0) {
        if (stood)
            m_report->addtext(QStringLiteral(">>> no time-out yet: the driver stood still, not the line"));
        LFtimeouttimer.start(int(left));
        return;
    }
    // No reply has begun, and a request went out less than the reply time-out ago: it has its
    // time-out from its sending. This time-out was restarted when the last step began; a driver
    // held up in that step a moment (too short to count as standing still) sends at its end, and
    // what it sent then would be judged with no time at all (its reply, or the ones before it,
    // waiting unread on the port). A line that answers nothing breaks by its silence, which the
    // rule judges with the pump's lateness allowed.
    const qint64 sincesent = m_sentran >= 0 ? rule.ran(now) - m_sentran : qint64(ReplyTimeoutMs);
    const qint64 replywait = replylimit();
    if (portopen() && receivebuffer.size() <= 2 && sincesent < replywait) {
        LFtimeouttimer.start(int(qMin<qint64>(replywait - sincesent, ReplyTimeoutMs)));
        return;
    }
    m_report->addtext(QStringLiteral("-------time out--------"));
    m_report->showstatuswindow();
    // The step that waited for the reply ends here.
    if (m_phase != Phase::Idle) {
        replyawaited = false;
        stepdone();
    }
    // The queue is emptied before the flash: a client's command that comes in while the box
    // is red is kept. What was sent since the last reply may not have reached the pump either.
    emptyqueue(true);
    // Nothing counts as awaited any more.
    lastsentcommand = lastechoed;
    // A reply that began and never ended: the line may be answering with another pump by the
    // time it answers again.
    linebreak(QStringLiteral("reply time-out"));
    // Red for a moment, then the line settles and is cleared; clients and windows are served
    // all the while, and no step begins until it is over.
    LFtimeouttimer.stop();
    m_report->redflash(true);
    m_phase = Phase::Flash;
    enginebusy = false;
    wake(RedFlashMs, false);
}

void DriverEngine::starttimer_Timer()
{
    if (bootloaderline) {
        starttimer.stop();
        return;
    }
    LFpolltimer.stop();
    LFpolltimer.start();
    restarttimeout();
    starttimer.stop();
}

void DriverEngine::startpolling()
{
    starttimer.setInterval(StartDelayMs);
    starttimer.start();
}

void DriverEngine::bootloaderfound()
{
    silence(QStringLiteral("pump in bootloader mode"));
}

void DriverEngine::untestedline()
{
    silence(QStringLiteral("port not tested"));
}

void DriverEngine::silence(const QString &why)
{
    if (!bootloaderline || silentwhy != why)
        m_report->addtext(QStringLiteral(">>> ") + why + QStringLiteral(": nothing is sent to it"));
    bootloaderline = true;
    silentwhy = why;
    endlink();
    emptyqueue();
    starttimer.stop();
    LFtimeouttimer.stop();
    replyawaited = false;
    if (m_phase == Phase::Receive || m_phase == Phase::Watch)
        stepdone();
}

// ---------------------------------------------------------------- members of the pump object

bool DriverEngine::PumpWrite(const QString &sendCommand)
{
    return PumpWriteFor(sendCommand, QString());
}

bool DriverEngine::PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link)
{
    if (sendCommand.contains(u'\r') || sendCommand.contains(u'\n') || writehold)
        return false;
    const bool changes = changespump(sendCommand);
    QByteArray want = identitybytes(identity);
    if (want.size() != pumpidentity::Size || !changes)
        want.clear();
    if (!changes)
        link = 0;
    if (!rule.accepts(want, link)) {
        // The client saw another pump than the one on the line now, or saw it before the last
        // break: not for this one.
        const QString why = link != 0 && link != rule.link() ? QStringLiteral(">>> given for a link before the last break: ")
                            : rule.identity().isEmpty()          ? QStringLiteral(">>> for an identity that names no pump, seen before the last break: ")
                                                                 : QStringLiteral(">>> for another pump than the one on the line: ");
        m_report->addtext(why + sendCommand);
        reportdropped(iswritecommand(sendCommand) ? QStringList{sendCommand, sendCommand} : QStringList{sendCommand});
        return true;
    }
    return queuecommand(sendCommand, rule.bind(want), link);
}

bool DriverEngine::blokdriverevents(bool &blokaan)
{
    sendblock = blokaan;
    return blokaan;
}

bool DriverEngine::SetPollsAan(bool PollllsON)
{
    if (PollllsON && bootloaderline) {
        m_report->addtext(QStringLiteral(">>> polls not started: ") + silentwhy);
        return true;
    }
    if (PollllsON) {
        if (LFpolltimer.isActive()) {
            emptyqueue();
        } else {
            LFpolltimer.start();
            restarttimeout();
        }
        pollsuspend = false;
        pollsoff = false;
        m_report->polsofflabel(false);
    } else {
        requestdriversub(3);
    }
    return true;
}

bool DriverEngine::SendCommandWaiting(qint32 &WaitCommands)
{
    WaitCommands = waitingcount;
    return true;
}
