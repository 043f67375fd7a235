#include "driverengine.h"

#include "clock.h"
#include "pumpreply.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <cmath>
#include <exception>
#include <utility>

using namespace pumpreply;

namespace {

const QString Rejected = QStringLiteral("zz");
// The link step's reads: the pump's information line and its identity.
const QString InfoRead = QStringLiteral("i");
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

constexpr int IdentityBytes = 8;

// The echo of a framed reply: its first line.
QString echoof(const QString &replytext)
{
    return trimleadingcontrol(replytext.section(u'\r', 0, 0));
}

// The information line carries the firmware version as the monitor reads it: after
// "Version" and 9 characters of its own, the first line without its last 8 characters, from
// its 4th character on, is digits, a point and digits. A spoiled character there is read as
// another version (or none).
bool versionwellformed(const QString &info)
{
    const qsizetype p = info.indexOf(QLatin1String("Version"));
    if (p < 0)
        return false;
    const QString t = info.mid(p + 9);
    const qsizetype cr = t.indexOf(u'\r');
    if (cr < 8)
        return false;
    const QString v = t.left(cr - 8).mid(3).trimmed();
    static const QRegularExpression form(QStringLiteral("^[0-9]+\\.[0-9]+$"));
    return form.match(v).hasMatch();
}

void passEvents()
{
    QCoreApplication::processEvents();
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
    m_heartbeat.setInterval(HeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &DriverEngine::heartbeat);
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

bool DriverEngine::queuecommand(const QString &text, const QByteArray &want)
{
    bool added = false;
    const bool write = iswritecommand(text);
    // A write goes in twice: take it only when both copies fit, so that the second copy can
    // never overwrite a command still waiting.
    const int room = write ? 2 : 1;
    if (queuehold || bootloaderline) {
        // nothing is added during the recovery of a lost port, nor for a bootloader
        reportdropped({text});
    } else if (queuecount > QueueSlots - room) {
        m_report->statusmessage(QStringLiteral("The send buffer is full "), true);
        reportdropped(queued() << text);
        queuecount = 0;
        waitingcount = 0;
        // The ring is empty from here on; keep the read index on the write index so that no
        // dropped command is read again.
        queuereadindex = queuewriteindex;
    } else {
        for (int copy = 0; copy < room; ++copy) {
            sendqueue[queuewriteindex] = text;
            sendepoch[queuewriteindex] = m_epoch;
            sendwant[queuewriteindex] = want;
            ++queuecount;
            queuewriteindex = nextslot(queuewriteindex);
        }
        waitingcount = queuecount;
        added = true;
    }
    updatequeuelabels();
    return added;
}

bool DriverEngine::requeuefront(const QString &text, std::optional<quint32> epoch, const QByteArray &want)
{
    // A full ring has no free slot before the read index: the resend is given up rather than
    // overwriting the last waiting command.
    if (queuecount >= QueueSlots)
        return false;
    queuereadindex = static_cast<qint16>(queuereadindex == 0 ? QueueSlots - 1 : queuereadindex - 1);
    sendqueue[queuereadindex] = text;
    sendepoch[queuereadindex] = epoch.value_or(m_epoch);
    sendwant[queuereadindex] = want;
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
        waiting.append({sendqueue[slot], sendepoch[slot], sendwant[slot]});
    return waiting;
}

QStringList DriverEngine::queued() const
{
    QStringList commands;
    for (const Slot &slot : queuedslots())
        commands << slot.command;
    return commands;
}

QStringList DriverEngine::takeunanswered()
{
    QStringList commands;
    for (const Sent &sent : std::as_const(m_sent)) {
        if (sent.client)
            commands << sent.command;
    }
    m_sent.clear();
    m_quietsince = -1;
    return commands;
}

void DriverEngine::emptyqueue(bool lost)
{
    QStringList dropped = lost ? takeunanswered() : QStringList();
    dropped << queued();
    queuecount = 0;
    waitingcount = 0;
    queuereadindex = 0;
    queuewriteindex = 0;
    updatequeuelabels();
    reportdropped(dropped);
}

bool DriverEngine::forthispump(quint32 epoch, const QByteArray &want) const
{
    if (epoch != m_epoch)
        return false;
    return want.isEmpty() || m_identity.isEmpty() || want == m_identity
           || m_aliases.contains(want);
}

void DriverEngine::dropqueuedwrites(bool allwrites)
{
    QList<Slot> kept;
    QStringList dropped;
    for (const Slot &slot : queuedslots()) {
        if (changespump(slot.command) && (allwrites || !forthispump(slot.epoch, slot.want)))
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
        sendqueue[queuewriteindex] = slot.command;
        sendepoch[queuewriteindex] = slot.epoch;
        sendwant[queuewriteindex] = slot.want;
        ++queuecount;
        queuewriteindex = nextslot(queuewriteindex);
    }
    waitingcount = queuecount;
    m_heldsince = -1;
    updatequeuelabels();
    reportdropped(dropped);
}

void DriverEngine::reportdropped(const QStringList &commands)
{
    if (commands.isEmpty())
        return;
    m_report->addtext(QStringLiteral(">>> not sent: ") + commands.join(QStringLiteral(", ")));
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

QString DriverEngine::nextlinkread() const
{
    // The identity first: it tells which pump answers. While both fail they take turns.
    if (!linkinfoawaited)
        return IdentityRead;
    if (!linkidentityawaited)
        return InfoRead;
    return m_lastlinkread == IdentityRead ? InfoRead : IdentityRead;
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
    if (linking() && !linkslow && m_linkstart >= 0 && now - m_linkstart >= LinkBoundMs) {
        // Its replies do not come, or come spoiled: what it held is not sent, the polls run
        // again, and its reads go between them.
        linkslow = true;
        m_report->addtext(QStringLiteral(">>> the pump's identity was not read within the bound: writes are not sent, polls go on"));
        m_report->statusmessage(QStringLiteral("pump identity not read: writes are not sent"), true);
        writesnotsent(QStringLiteral("identity not read"));
    }

    // A write at the head of the queue is for the pump it was queued for: when the line is known
    // to hold another one, the writes for that pump are not sent.
    if (queuecount >= 1 && changespump(sendqueue[queuereadindex])
        && !forthispump(sendepoch[queuereadindex], sendwant[queuereadindex]))
        dropqueuedwrites(false);

    QString command;
    bool fromqueue = false;
    Own own = Own::None;
    const bool headwrite = queuecount >= 1 && changespump(sendqueue[queuereadindex]);
    const bool queuedread = queuecount >= 1 && !headwrite;
    bool held = false;
    if (linking() && !linkslow) {
        // The link step's reads take every other tick; the ticks between serve the queue's
        // reads, never a write nor what waits behind it. Polls wait for the end of the step.
        if (m_lastown == Own::Link && queuedread) {
            command = sendqueue[queuereadindex];
            fromqueue = true;
        } else {
            command = nextlinkread();
            own = Own::Link;
        }
        held = headwrite;
    } else if (linking() && ++m_slowlinkturn >= 5) {
        // Past its bound: one of its reads at the slow poll's pace, the polls between.
        m_slowlinkturn = 0;
        command = nextlinkread();
        own = Own::Link;
        held = headwrite;
    } else if (headwrite && linking()) {
        // Nothing behind a held write goes before it: the polls go on meanwhile.
        held = true;
        if (!pollsuspend)
            command = takepoll();
    } else if (headwrite && m_gateconfirmed) {
        command = sendqueue[queuereadindex];
        fromqueue = true;
    } else if (headwrite) {
        // The write's pump is read first; the write follows in the same step once its reply
        // has shown that pump with nothing unanswered.
        command = IdentityRead;
        own = Own::Gate;
        held = true;
    } else if (queuedread) {
        command = sendqueue[queuereadindex];
        fromqueue = true;
    } else if (!pollsuspend) {
        command = takepoll();
    }
    holdbound(held);
    m_gateconfirmed = false;
    if (command.isEmpty()) {
        updatequeuelabels();
        return;
    }

    const QString line = commandline(command);
    if (m_port->write(line.toLatin1()) < 0) {
        m_report->statusmessage(QStringLiteral("error in CommSendHndl: ") + command, true);
        passEvents();
        updatequeuelabels();
        return;
    }
    lastsend = line;
    linebytesout += line.size();
    if (m_sent.isEmpty())
        m_quietsince = now;
    // A pump that never answers must not grow the list without end.
    if (m_sent.size() >= 2 * QueueSlots)
        m_sent.removeFirst();
    m_sent.append({command, fromqueue});
    m_lastown = own;
    if (own == Own::Link)
        m_lastlinkread = command;
    m_gateawaited = own == Own::Gate;

    if (fromqueue) {
        lastqueuedsent = command;
        m_lastsentepoch = sendepoch[queuereadindex];
        m_lastsentwant = sendwant[queuereadindex];
        queuereadindex = nextslot(queuereadindex);
        if (queuecount > 0)
            --queuecount;
        quint8 value = 0;
        const int byte = identitybyte(command, &value);
        if (byte >= 0 && m_identity.size() > byte) {
            // The pump's identity changes with it: the next read shows it so (or as before,
            // when the write did not take), and what its clients queued for it under the
            // identity they saw is still for it.
            if (!m_aliases.contains(m_identity))
                m_aliases.append(m_identity);
            m_identity[byte] = char(value);
        }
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

void DriverEngine::holdbound(bool held)
{
    if (!held) {
        m_heldsince = -1;
        return;
    }
    const qint64 now = platform::clock().monotonicMs();
    if (m_heldsince < 0) {
        m_heldsince = now;
    } else if (now - m_heldsince >= LinkBoundMs) {
        m_report->addtext(QStringLiteral(">>> a write held for the pump's identity past the bound is not sent"));
        writesnotsent(linking() ? QStringLiteral("identity not read") : QStringLiteral("identity not confirmed"));
    }
}

void DriverEngine::writesnotsent(const QString &why)
{
    m_heldsince = -1;
    const qsizetype before = queuecount;
    dropqueuedwrites(true);
    if (queuecount != before)
        emit pumpunknown(why);
}

// ---------------------------------------------------------------- poll tick

void DriverEngine::LFpolltimer_Timer()
{
    stoodstill();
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
        // A step the line's change ended is over: the flag must not end the next one.
        if (!enginebusy)
            timeoutflag = false;
        return;
    }
    if (pollsoff) {
        restarttimeout();
        return;
    }
    // A step is running further down the stack (a tick called from inside one): it owns the
    // time-out, which must stay free to end a reply that never finishes.
    if (enginebusy)
        return;

    doeReceiveSendEvent();
    timeoutflag = false;
}

// ---------------------------------------------------------------- link step

void DriverEngine::beginlink(const QString &why)
{
    // Nothing at all goes to a bootloader or an untested line, these reads neither.
    if (bootloaderline) {
        endlink();
        return;
    }
    const bool running = linking();
    // Asked anew even when one was read already: the pump that answered it may have gone.
    linkinfoawaited = true;
    linkidentityawaited = true;
    m_gateawaited = m_gateconfirmed = false;
    if (!running || why == QLatin1String("another pump answers")) {
        linkslow = false;
        m_linkstart = platform::clock().monotonicMs();
        m_slowlinkturn = 0;
    }
    m_report->addtext(QStringLiteral(">>> ") + why
                      + QStringLiteral(": the pump's identity and information line are read before anything else"));
    emit linkbegun(why);
}

void DriverEngine::endlink()
{
    linkinfoawaited = false;
    linkidentityawaited = false;
    linkslow = false;
    m_linkstart = -1;
}

void DriverEngine::newline()
{
    endlink();
    m_sent.clear();
    m_quietsince = -1;
    m_identity.clear();
    m_aliases.clear();
    m_gateawaited = m_gateconfirmed = false;
    // What was queued for the last line's pump is not for whatever answers on this one.
    ++m_epoch;
}

void DriverEngine::lineanswered()
{
    m_sent.clear();
    m_quietsince = -1;
}

// A sign that a request went unanswered. What went out since the pump last answered may have
// reached no pump: told, so that its sender can send it again.
void DriverEngine::linebreak(const QString &why)
{
    reportdropped(takeunanswered());
    // Announced again only when it asks again for something a running step had read.
    if (linkinfoawaited && linkidentityawaited)
        return;
    beginlink(why);
}

// Whether the driver stood still within the last reply time-out: its heartbeat, a timer that
// runs in every wait that lets events run, stopped coming for longer than that (the process
// stopped, its event loop held up). A poll tick that lasts (a receive step waiting for the rest
// of a reply) is no such stall: the heartbeat goes on inside it.
bool DriverEngine::stoodstill()
{
    heartbeat();
    return m_stallendms >= 0 && platform::clock().monotonicMs() - m_stallendms < ReplyTimeoutMs;
}

void DriverEngine::heartbeat()
{
    const qint64 now = platform::clock().monotonicMs();
    if (m_lastbeatms >= 0 && now - m_lastbeatms > ReplyTimeoutMs)
        m_stallendms = now;
    m_lastbeatms = now;
}

void DriverEngine::endstep()
{
    // Half a reply of the old line would be taken for the start of the new line's.
    receivebuffer.clear();
    if (!enginebusy)
        return;
    timeoutflag = true;
    if (m_inputwait)
        m_inputwait->quit();
}

// ---------------------------------------------------------------- deferred requests

void DriverEngine::requestdriversub(int code)
{
    driversubstate = static_cast<qint16>(code);
    // Without a running poll timer no tick would ever carry the request out.
    if (!LFpolltimer.isActive())
        QTimer::singleShot(0, this, &DriverEngine::runpendingrequest);
}

void DriverEngine::holdrequests()
{
    ++m_requestholds;
}

void DriverEngine::releaserequests()
{
    if (m_requestholds > 0 && --m_requestholds == 0 && driversubstate > 0 && !LFpolltimer.isActive())
        QTimer::singleShot(0, this, &DriverEngine::runpendingrequest);
}

void DriverEngine::runpendingrequest()
{
    if (!LFpolltimer.isActive())
        startrequest();
}

// A request changes the engine's footing (port, queue, polls): it never starts inside a
// receive-and-send step, the time-out, another request, the port search or the recovery, all
// of which let events run while they wait. It stays pending for a later chance.
bool DriverEngine::startrequest()
{
    if (driversubstate <= 0 || driversubrunning || enginebusy || m_intimeout || m_requestholds > 0)
        return false;
    const qint16 code = driversubstate;
    lastdriversub = code;
    driversubrunning = true;
    m_report->addtext(QStringLiteral("--driver sub call--: ") + QString::number(code));
    driversubstate = 0;
    if (ondriversub)
        ondriversub(code);
    driversubrunning = false;
    return true;
}

void DriverEngine::doeReceiveSendEvent()
{
    if (!portopen())
        return;
    enginebusy = true;
    passEvents();
    if (replyawaited) {
        restarttimeout();
        receivecommand();
    }
    // No reply at all for as long as a begun one may take: a break, unless the driver itself
    // stood still meanwhile (the reply then waits on the line), or a link step already reads
    // the line anew.
    if (!m_sent.isEmpty() && !linking() && portopen()) {
        const qint64 now = platform::clock().monotonicMs();
        const qint64 from = qMax(m_quietsince, m_stallendms);
        if (now - from >= ReplyTimeoutMs)
            linebreak(QStringLiteral("no reply"));
    }
    // Only the identity read of this step lets a write go.
    m_gateconfirmed = false;
    if (!sendblock) {
        CommSendHndl();
        if (m_gateawaited && !timeoutflag && portopen()) {
            // The identity read for the write at the head: its reply now, so that the write
            // follows it on the line with nothing between.
            restarttimeout();
            m_lastpartialms = platform::clock().monotonicMs();
            m_gatereceiving = true;
            receivecommand();
            m_gatereceiving = false;
            m_gateawaited = false;
            // Only a write that follows the reply at once goes to the pump it showed: a driver
            // held up meanwhile (a loaded machine) reads the identity again first.
            if (m_gateconfirmed && platform::clock().monotonicMs() - m_lastpartialms > GateFreshMs) {
                m_gateconfirmed = false;
                m_report->addtext(QStringLiteral(">>> the identity read for a write is not fresh: read again"));
            }
            if (m_gateconfirmed && !sendblock)
                CommSendHndl();
        }
    }
    passEvents();
    if (timeoutflag)
        sleepms(TimeoutPauseMs);
    enginebusy = false;
}

void DriverEngine::restarttimeout()
{
    LFtimeouttimer.stop();
    LFtimeouttimer.start();
}

// ---------------------------------------------------------------- receive step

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

void DriverEngine::waitforinput(int ms, bool wakeondata)
{
    if (!portopen() || timeoutflag || (wakeondata && m_port->bytesAvailable() > 0))
        return;
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    slice.setTimerType(Qt::PreciseTimer);
    connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wakeondata) {
        connect(m_port, &platform::SerialPort::readyRead, &loop, &QEventLoop::quit);
        m_port->setQuietReading(false);
    }
    connect(m_port, &platform::SerialPort::deviceLost, &loop, &QEventLoop::quit);
    slice.start(ms);
    QEventLoop *outer = m_inputwait;
    m_inputwait = &loop;
    loop.exec();
    m_inputwait = outer;
    if (wakeondata && m_port)
        m_port->setQuietReading(true);
}

void DriverEngine::receivecommand()
{
    bool echomismatch = false;   // a reply of this step was not the one to the last command
    qint64 startwaited = 0;   // ms spent waiting for a reply to begin, over the whole call
    // The identity read for a write is read in one short stretch that runs no other work, so
    // that the write can follow its last byte at once; what it does not bring in time is read
    // by the next step as any reply.
    const qint64 gateuntil = m_gatereceiving ? platform::clock().monotonicMs() + GateWaitMs : -1;
    for (;;) {
        if (gateuntil < 0)
            passEvents();
        if (!portopen())
            return;
        const QByteArray received = m_port->readAll();
        linebytesin += received.size();
        if (!received.isEmpty() && m_quietsince >= 0)
            m_quietsince = platform::clock().monotonicMs();
        // When the last piece of the write's identity reply came in.
        if (!received.isEmpty() && gateuntil >= 0)
            m_lastpartialms = platform::clock().monotonicMs();
        receivebuffer += QString::fromLatin1(received);

        Framing f = framereply(receivebuffer, lastsend);
        if (f.framed) {
            answered(f.replytext);
            if (f.echomismatch) {
                echomismatch = true;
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
            // A later reply may wait behind one that came late.
            if (echomismatch || (!m_sent.isEmpty() && receivebuffer.size() > 2))
                continue;
            return;
        }

        if (timeoutflag) {
            replyawaited = false;
            return;
        }
        if (receivebuffer.size() > 2) {
            // The reply has begun: read on until its prompt; the reply time-out ends a reply
            // that never finishes. What is still to come takes its time on the line, so wait
            // that long in one piece instead of waking for every few bytes.
            if (gateuntil >= 0) {
                const qint64 now = platform::clock().monotonicMs();
                if (now >= gateuntil)
                    return;
                m_port->waitForReadyRead(static_cast<int>(gateuntil - now));
                continue;
            }
            const int rest = expectedreplylength(lastsentcommand) - int(receivebuffer.size());
            const int restms = rest > 0 ? static_cast<int>(std::ceil(rest * bytetimems())) + 1 : 0;
            if (restms > 2)
                waitforinput(qMin(restms, ReplyTimeoutMs), false);
            else
                waitforinput(ReplyTimeoutMs, true);
            continue;
        }
        if (startwaited >= ReplyStartWaitMs)
            return;
        QElapsedTimer waited;
        waited.start();
        m_port->waitForReadyRead(static_cast<int>(ReplyStartWaitMs - startwaited));
        startwaited += qMax<qint64>(1, waited.elapsed());
    }
}

// Which request a reply answers: the oldest sent with its echo (a reply the pump spoiled so
// that its echo names none is the oldest's). Earlier ones it passes by got none: a break.
void DriverEngine::answered(const QString &replytext)
{
    m_gateconfirmed = false;
    if (m_sent.isEmpty())
        return;   // a reply after the list was given up (a time-out, a new line)
    const QString echo = echoof(replytext);
    qsizetype k = -1;
    for (qsizetype i = 0; i < m_sent.size() && k < 0; ++i) {
        if (m_sent[i].command == echo)
            k = i;
    }
    for (qsizetype i = 0; i < m_sent.size() && k < 0; ++i) {
        if (m_sent[i].command.compare(echo, Qt::CaseInsensitive) == 0)
            k = i;
    }
    if (k < 0)
        k = 0;
    const QString first = m_sent.first().command;
    const QList<Sent> passed = m_sent.mid(0, k);
    m_sent.remove(0, k + 1);
    m_quietsince = m_sent.isEmpty() ? -1 : platform::clock().monotonicMs();
    if (passed.isEmpty())
        return;
    QStringList unanswered;
    for (const Sent &sent : passed) {
        if (sent.client)
            unanswered << sent.command;
    }
    reportdropped(unanswered);
    linebreak(QStringLiteral("no reply to ") + first);
}

void DriverEngine::resendrule()
{
    if (lastechoed == lastsentcommand) {
        resendcount = 0;
        return;
    }
    if (lastechoed != Rejected)
        return;
    // The link step and the write's identity read are asked again by themselves.
    if (m_lastown != Own::None)
        return;
    if (lastsentcommand == lastfailed)
        ++resendcount;
    lastfailed = lastsentcommand;
    if (resendcount > 2) {
        resendcount = 0;   // sent four times in a row: given up
        return;
    }
    if (!requeuefront(lastsentcommand, m_lastsentepoch, m_lastsentwant)) {
        resendcount = 0;
        return;
    }
    if (debugdumps && !dumpfreeze) {
        m_report->addtext(QStringLiteral("----begin resend-----"));
        m_report->addtext(QStringLiteral("buff=") + inbuffer);
        m_report->addtext(QStringLiteral("resend: ") + leesbaar(lastsentcommand));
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
    if (replydata.size() == InfoTextLength && !versionwellformed(replydata)) {
        // The right length, but the version a client reads from it is spoiled.
        m_report->addtext(QStringLiteral("wrong version: ") + echo + u'|' + replydata);
        m_report->addtext(QStringLiteral("resend : i "));
        if (!linkinfoawaited)
            queuecommand(QStringLiteral("i"));
        return;
    }
    if (replydata.size() == InfoTextLength) {
        replydata += QStringLiteral("\r\n");
    } else if (replydata.contains(BootloaderMark)) {
        replydata = padinfotext(replydata);
    } else {
        m_report->addtext(QStringLiteral("wrong lenght: ") + echo + u'|' + replydata);
        m_report->addtext(QStringLiteral("resend : i "));
        // A link step asks for it again by itself, before anything else.
        if (!linkinfoawaited)
            queuecommand(QStringLiteral("i"));
        return;
    }
    if (linkinfoawaited) {
        linkinfoawaited = false;
        if (!linking())
            endlink();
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
                // Read: the link step is over unless this identity starts another one.
                linkidentityawaited = false;
                if (!linking())
                    endlink();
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
    const bool forwrite = m_gatereceiving && lastsentcommand == IdentityRead;
    const bool same = m_identity.isEmpty() || identity == m_identity || m_aliases.contains(identity);
    if (same && identity != m_identity && !m_aliases.contains(m_identity))
        m_aliases.append(m_identity);
    m_identity = identity;
    if (same) {
        // The write it was read for goes next, unless something sent before it is still
        // unanswered.
        m_gateconfirmed = forwrite && m_sent.isEmpty();
        return;
    }
    // The line stayed, but another pump answers on it (a cable moved on a service bench): what
    // waits to change the pump was meant for the last one.
    m_report->addtext(QStringLiteral(">>> another pump answers on the line"));
    m_aliases.clear();
    ++m_epoch;
    dropqueuedwrites(true);
    beginlink(QStringLiteral("another pump answers"));
}

void DriverEngine::mPumpReady(prCommand &mCommand, QString &mPumpCommand, QString &mBuffer)
{
    lasteventcommand = mPumpCommand;
    emit PumpReady(mCommand, mPumpCommand, mBuffer);
}

// ---------------------------------------------------------------- time-out and start

void DriverEngine::LFtimeouttimer_Timer()
{
    if (bootloaderline) {
        LFtimeouttimer.stop();
        return;
    }
    // The timer keeps running: it may come round again while this one's waits pass events.
    if (m_intimeout)
        return;
    // The driver itself stood still (stopped, its event loop held up) and the pump's reply may
    // be waiting on the line: no tick had the chance to take it in, so this is no time-out of
    // the pump's. The ticks read the line first.
    if (stoodstill()) {
        m_report->addtext(QStringLiteral(">>> no time-out: the driver stood still, not the line"));
        restarttimeout();
        return;
    }
    m_intimeout = true;
    m_report->addtext(QStringLiteral("-------time out--------"));
    passEvents();
    m_report->showstatuswindow();
    // The queue is emptied before the flash: a client's command that comes in while the box
    // is red is kept. What was sent since the last reply may not have reached the pump either.
    emptyqueue(true);
    // Nothing counts as awaited any more.
    lastsentcommand = lastechoed;
    // A reply that began and never ended: the line may be answering with another pump by the
    // time it answers again.
    linebreak(QStringLiteral("reply time-out"));
    m_report->redflash(true);
    platform::clock().wait(RedFlashMs, true);   // clients and windows stay alive meanwhile
    m_report->redflash(false);
    waitsecondsdrv(TimeoutSettleSeconds);
    if (portopen()) {
        m_port->discardInput();
        receivebuffer.clear();
    }
    timeoutflag = true;
    if (m_inputwait)
        m_inputwait->quit();
    m_intimeout = false;
}

void DriverEngine::starttimer_Timer()
{
    if (bootloaderline) {
        starttimer.stop();
        return;
    }
    LFpolltimer.stop();
    LFpolltimer.start();
    LFtimeouttimer.stop();
    LFtimeouttimer.start();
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
}

// ---------------------------------------------------------------- members of the pump object

bool DriverEngine::PumpWrite(const QString &sendCommand)
{
    return PumpWriteFor(sendCommand, QString());
}

bool DriverEngine::PumpWriteFor(const QString &sendCommand, const QString &identity)
{
    if (sendCommand.contains(u'\r') || sendCommand.contains(u'\n') || writehold)
        return false;
    QByteArray want = identitybytes(identity);
    if (want.size() != IdentityBytes || !changespump(sendCommand))
        want.clear();
    if (!want.isEmpty() && !forthispump(m_epoch, want)) {
        // The client saw another pump than the one on the line now: not for this one.
        m_report->addtext(QStringLiteral(">>> for another pump than the one on the line: ") + sendCommand);
        reportdropped(iswritecommand(sendCommand) ? QStringList{sendCommand, sendCommand} : QStringList{sendCommand});
        return true;
    }
    return queuecommand(sendCommand, want);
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
    passEvents();
    WaitCommands = waitingcount;
    return true;
}

// ---------------------------------------------------------------- waits

void DriverEngine::sleepms(int ms)
{
    platform::clock().wait(ms, false);
}

void DriverEngine::waitsecondsdrv(double seconds)
{
    passEvents();
    platform::clock().wait(static_cast<int>(seconds * 1000.0 + 0.5), true);
}
