/*
 * Puts the driver's shared pump object on the bus by wrapping the members of DriverCore, its
 * engine and its image. Most slots go through guarded: it first asks refused whether the caller
 * holds a connector, then runs the member and turns a MemberError into the call's error reply.
 * Events from the engine and the core go back out as this object's signals, except PumpReady,
 * which sendpumpready builds and sends on the bus itself. wachtopwaiting0 and SendCommandWaiting
 * answer later by delayed reply: drain waiters are answered true when the core's request ends with
 * no other waiting, or false once their deadline has passed. setbus must be called before any
 * event goes out, and setholders before any caller is refused.
 */
#include "kaliverservice.h"

#include "drivercore.h"
#include "hadrelclient.h"
#include "imagewire.h"
#include "kaliveradaptor.h"
#include "membererror.h"
#include "variantwire.h"

#include "clock.h"

#include <QDBusConnection>

namespace {
const QString DriverVersion = QStringLiteral("863");
// Put before the text of a refusal's error reply, in the same "code: description" form that
// guarded uses for a MemberError.
constexpr int PermissionDenied = 70;
} // namespace

KaliverService::KaliverService(DriverCore &core, QObject *parent) : QObject(parent), m_core(core)
{
    // The engine passes the event by reference; only its values go out, with the kind narrowed to
    // 16 bits for the bus signature.
    connect(&m_core.engine, &DriverEngine::PumpReady, this,
            [this](prCommand &kind, QString &command, QString &buffer) {
                sendpumpready(static_cast<short>(kind), command, buffer);
            });
    connect(&m_core.engine, &DriverEngine::commandsdropped, this, &KaliverService::CommandsDropped);
    // The end of a core request is what releases the waiters of wachtopwaiting0.
    connect(&m_core, &DriverCore::driversubEnded, this, &KaliverService::driversubEnded);
    connect(&m_core, &DriverCore::pumpchanged, this,
            [this](int port, const QString &why, quint32 link) { emit PumpChanged(static_cast<short>(port), why, link); });
    connect(&m_core, &DriverCore::pumpunknown, this,
            [this](int port, const QString &why) { emit PumpUnknown(static_cast<short>(port), why); });
    // Checked once a second: each waiter has its own deadline.
    m_drainbound.setInterval(1000);
    connect(&m_drainbound, &QTimer::timeout, this, &KaliverService::answerExpired);
}

KaliverService::~KaliverService() = default;

void KaliverService::sendpumpready(short kind, const QString &command, const QString &buffer)
{
    // Events are dropped until publish has called setbus, which it does only after both objects
    // are exported.
    if (!m_bus)
        return;
    // Read once, at the first event, from the adaptor's own class info, so the hand-built signal
    // carries the interface name that the adaptor declares.
    static const QString interface = QString::fromLatin1(
        KaliverAdaptor::staticMetaObject.classInfo(KaliverAdaptor::staticMetaObject.indexOfClassInfo("D-Bus Interface")).value());
    QDBusMessage event = QDBusMessage::createSignal(QString::fromLatin1(hadrel::KaliverPath), interface,
                                                    QStringLiteral("PumpReady"));
    // fromValue keeps the short type, so the kind is marshalled as a 16-bit integer and not as a
    // 32-bit one.
    event << QVariant::fromValue(kind) << command << buffer;   // kind as 16 bits: "n"
    m_bus->send(event);
}

// The pump object belongs to the holders of a connector: a caller without one could forge
// events to every client or drive the pump unseen.
bool KaliverService::refused()
{
    // Calls made in-process, and every call before setholders, are served. Otherwise the sender's
    // bus name is checked, and a caller without a connector gets "70: Permission denied" while the
    // member is not run.
    if (!calledFromDBus() || !m_holds || m_holds(message().service()))
        return false;
    sendErrorReply(QString::fromLatin1(hadrel::ErrorName),
                   QStringLiteral("%1: Permission denied").arg(PermissionDenied));
    return true;
}

template <typename F>
auto KaliverService::guarded(F &&member) -> decltype(member())
{
    // The default value goes back unused: once an error reply has been sent, QDBusContext ignores
    // the slot's return value.
    if (refused())
        return decltype(member())();
    try {
        return member();
    } catch (const MemberError &e) {
        // A local caller gets only the default value. A bus caller gets, for example, code 5 with
        // description "no pump" as "5: no pump".
        if (calledFromDBus())
            sendErrorReply(QString::fromLatin1(hadrel::ErrorName),
                           QStringLiteral("%1: %2").arg(e.code()).arg(e.description()));
        return decltype(member())();
    }
}

QDBusVariant KaliverService::mwtmrFastPoll()
{
    return guarded([&] { return hadrel::toWire(m_core.mwtmrFastPoll); });
}

void KaliverService::Reserved()
{
    guarded([] {});
}

void KaliverService::putref_mwtmrFastPoll(const QDBusVariant &value)
{
    guarded([&] { m_core.mwtmrFastPoll = hadrel::fromWire(value); });
}

QDBusVariant KaliverService::DrvSerialNumber(const QString &)
{
    // The serial number passed in is not looked at; the answer is always a true variant.
    return guarded([] { return QDBusVariant(QVariant(true)); });
}

QDBusVariant KaliverService::PumpSerialNumber()
{
    return guarded([&] { return QDBusVariant(QVariant(m_core.image.identitytext)); });
}

bool KaliverService::CommPort(short mintCommPort)
{
    return guarded([&] { return m_core.CommPort(mintCommPort); });
}

QDBusVariant KaliverService::ADC(int mSensor, int Desired)
{
    return guarded([&] {
        const std::optional<QVariant> v = m_core.image.ADC(mSensor, Desired);
        // When the image has no reading, the client gets the wire's null variant.
        return hadrel::toWire(v ? *v : hadrel::nullVariant());
    });
}

QDBusVariant KaliverService::Preset(int presetrequest, int presetresult)
{
    return guarded([&] { return hadrel::toWire(m_core.image.Preset(presetrequest, presetresult)); });
}

QDBusVariant KaliverService::PumpTimer(int req)
{
    return guarded([&] { return hadrel::toWire(m_core.image.PumpTimer(req)); });
}

QDBusVariant KaliverService::PumpRegister(int req)
{
    return guarded([&] { return hadrel::toWire(m_core.image.PumpRegister(req)); });
}

QDBusVariant KaliverService::PumpPort(int req, int dir)
{
    return guarded([&] { return hadrel::toWire(m_core.image.PumpPort(req, dir)); });
}

QString KaliverService::PumpInfo()
{
    return guarded([&] { return m_core.image.informationtext; });
}

QString KaliverService::PumpInfoRead(uint &link)
{
    return guarded([&] {
        // The link and the text are read in the same call, so the caller gets both from one moment
        // of the engine.
        link = m_core.engine.informationlink();
        return m_core.image.informationtext;
    });
}

QString KaliverService::PortSearchReport()
{
    return guarded([&] { return m_core.portsearchreport; });
}

bool KaliverService::SetTimer(short mintTime)
{
    return guarded([&] { return m_core.image.writetimerpreset(mintTime, m_core.queue()); });
}

bool KaliverService::Setpumpheightcalibrate(short heightcalibrate)
{
    return guarded([&] { return m_core.image.writefeedingheight(heightcalibrate, m_core.queue()); });
}

bool KaliverService::Setafvoerlengtecalibrate(short lengthcalibrate)
{
    return guarded([&] { return m_core.image.writefeedinglength(lengthcalibrate, m_core.queue()); });
}

bool KaliverService::PumpWrite(const QString &sendCommand)
{
    return guarded([&] { return m_core.engine.PumpWrite(sendCommand); });
}

uint KaliverService::PumpLink()
{
    return guarded([&] { return uint(m_core.engine.linerule().link()); });
}

bool KaliverService::PumpWriteFor(const QString &sendCommand, const QString &identity, uint link)
{
    return guarded([&] { return m_core.engine.PumpWriteFor(sendCommand, identity, link); });
}

bool KaliverService::RS232Set(int Register, short value)
{
    return guarded([&] {
        const auto result = m_core.image.rs232setregister(Register, value, m_core.queue());
        // The abort is posted through a zero-delay timer so that this reply is sent before the
        // driver closes. Only Refused makes the call false, so a write that asks for shutdown
        // still answers true.
        if (result == DriverImage::SetResult::ShutdownRequested) {
            // Answer first, then close as the abort button does.
            QTimer::singleShot(0, &m_core, [core = &m_core] { core->abortdriver(); });
        }
        return result != DriverImage::SetResult::Refused;
    });
}

QDBusVariant KaliverService::RS232Get(int Registerr)
{
    return guarded([&] { return hadrel::toWire(m_core.image.RS232Get(Registerr)); });
}

int KaliverService::setfastpol(int value)
{
    // Each of the three poll setters only echoes its value and changes nothing.
    return guarded([&] { return value; });
}

int KaliverService::setpol(int value)
{
    return guarded([&] { return value; });
}

int KaliverService::setslowpol(int value)
{
    return guarded([&] { return value; });
}

bool KaliverService::SetDebug(bool debugon)
{
    return guarded([&] {
        m_core.SetDebug(debugon);
        return true;
    });
}

int KaliverService::mPumpReady(int mCommand, const QString &mPumpCommand, const QString &mBuffer,
                               QString &mPumpCommand_, QString &mBuffer_)
{
    return guarded([&] {
        // The kind, command and buffer are handed to the engine as references. Whatever the engine
        // leaves in them is returned: the kind as the result, the command and buffer as the out
        // parameters.
        prCommand kind = static_cast<prCommand>(mCommand);
        mPumpCommand_ = mPumpCommand;
        mBuffer_ = mBuffer;
        m_core.engine.mPumpReady(kind, mPumpCommand_, mBuffer_);
        return int(kind);
    });
}

bool KaliverService::GETCommPort(short, short &mintCommPort_)
{
    return guarded([&] {
        // Starts at 0, so the caller reads port 0 whenever the core does not set it.
        qint16 port = 0;
        const bool ok = m_core.GETCommPort(port);
        mintCommPort_ = port;
        return ok;
    });
}

bool KaliverService::SETCommPort(short mintCommPort)
{
    return guarded([&] { return m_core.SETCommPort(mintCommPort); });
}

bool KaliverService::wachtopwaiting0()
{
    // The refusal check is done by hand here because guarded would answer at once, while this call
    // answers later.
    if (refused())
        return false;
    m_core.wachtopwaiting0();
    // The answer comes once no request is pending or running any more: after this call's
    // drain, or after the request that replaced it. False when that has not come within the
    // bound.
    setDelayedReply(true);
    // For example, a call made at monotonic 1000 ms gets deadline 31000. It is answered false at
    // the first timer tick at or after that time, which can be up to a second late.
    m_drainwaiters.append({connection(), message(), platform::clock().monotonicMs() + WaitBoundMs});
    // One timer serves all waiters; it stops once none are left.
    if (!m_drainbound.isActive())
        m_drainbound.start();
    return false;
}

void KaliverService::driversubEnded(int)
{
    if (m_core.engine.driversubstate != 0)
        return;   // another request waits: the drain waiters wait for it too
    // The list is emptied before any reply is sent, so the waiters present now are answered
    // exactly once.
    answer(std::exchange(m_drainwaiters, {}), true);
    m_drainbound.stop();
}

void KaliverService::answerExpired()
{
    const qint64 now = platform::clock().monotonicMs();
    QList<Waiter> expired;
    // Expired waiters are taken out in place; the rest keep waiting.
    for (auto it = m_drainwaiters.begin(); it != m_drainwaiters.end();) {
        if (it->deadline <= now) {
            expired.append(*it);
            it = m_drainwaiters.erase(it);
        } else {
            ++it;
        }
    }
    answer(expired, false);
    if (m_drainwaiters.isEmpty())
        m_drainbound.stop();
}

void KaliverService::answer(const QList<Waiter> &waiters, bool result)
{
    for (const Waiter &w : waiters)
        QDBusConnection(w.bus).send(w.call.createReply(QVariant(result)));
}

bool KaliverService::DoPumpReset()
{
    return guarded([&] { return m_core.DoPumpReset(); });
}

// The arguments are ignored. The reply holds two values: true and the engine's waiting count.
bool KaliverService::SendCommandWaiting(int, int &)
{
    if (refused())
        return false;
    // Pending events run once before the count is read: answer from the event loop.
    setDelayedReply(true);
    const QDBusMessage call = message();
    const QDBusConnection bus = connection();
    // The zero-delay timer lets pending events run before the count is read. The call and the bus
    // are copied into the lambda because message() and connection() belong to this slot's
    // invocation only.
    QTimer::singleShot(0, this, [this, call, bus] {
        QDBusConnection(bus).send(call.createReply({QVariant(true), QVariant(qint32(m_core.engine.waitingcount))}));
    });
    return false;
}

bool KaliverService::SetInalleenReceivePolls(int OldWaitCommands, int &OldWaitCommands_)
{
    return guarded([&] {
        // The old value is only echoed back to the caller.
        OldWaitCommands_ = OldWaitCommands;
        return m_core.SetInalleenReceivePolls();
    });
}

bool KaliverService::SetPollsAan(bool PollllsON, bool &PollllsON_)
{
    return guarded([&] {
        PollllsON_ = PollllsON;
        return m_core.engine.SetPollsAan(PollllsON);
    });
}

bool KaliverService::isuitsubs(bool, bool &issuitsubs_)
{
    return guarded([&] {
        issuitsubs_ = m_core.isuitsubs();
        return true;
    });
}

QString KaliverService::PumpDriverVersion()
{
    return guarded([] { return DriverVersion; });
}

QString KaliverService::GetLastCommand()
{
    return guarded([&] { return m_core.engine.lasteventcommand; });
}

bool KaliverService::blokdriverevents(bool blokaan, bool &blokaan_)
{
    return guarded([&] {
        blokaan_ = blokaan;
        // The bracket belongs to its caller: it ends with that client's last connector.
        return m_core.blokdriverevents(blokaan_, calledFromDBus() ? message().service() : QString());
    });
}

QList<short> KaliverService::Snapshot(QList<short> &presetimage, QList<short> &registerimage,
                                      QList<short> &rs232registers, QVariantList &timertexts,
                                      QVariantList &portimage, QString &identitytext)
{
    return guarded([&] {
        // One snapshot fills every out parameter, so they all come from the same state of the
        // image; the analog counts are the main result.
        const hadrel::ImageSnapshot s = hadrel::snapshotOf(m_core.image);
        presetimage = s.presetimage;
        registerimage = s.registerimage;
        rs232registers = s.rs232registers;
        timertexts = s.timertexts;
        portimage = s.portimage;
        identitytext = s.identitytext;
        return s.analogcounts;
    });
}
