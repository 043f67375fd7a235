#include "hadrelclient.h"

#include "hadrel_interface.h"
#include "imagewire.h"
#include "membererror.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

namespace hadrel {

namespace {

// Ordinary members answer at once (Kaliver::CallTimeoutMs bounds them); the waiting ones are
// bounded by the driver itself.
constexpr int WaitingCallTimeoutMs = 60000;
// While a driver does not answer, it is asked whether it does again: one question at a time,
// which waits long for its answer (a stopped driver answers it as soon as it goes on), so that
// a driver stopped for minutes finds one question waiting, not one per call time-out.
constexpr int ProbeEveryMs = 250;
constexpr int ProbeTimeoutMs = 60000;
// A driver whose release went unanswered is asked this often whether it runs again; each
// question waits this long for its answer (a stopped driver answers when it goes on).
constexpr int SettleProbeEveryMs = 500;
constexpr int SettleProbeTimeoutMs = 60000;
constexpr int ActivationTimeoutMs = 30000;

const QString Service = QString::fromLatin1(ServiceName);

Status failure(int code, const QString &text)
{
    Status s;
    s.code = code;
    s.text = text;
    return s;
}

// A bus error as the caller sees it: the member's own code and description, or the driver
// being out of reach.
Status statusOf(const QDBusError &e)
{
    if (e.type() == QDBusError::NoReply || e.type() == QDBusError::Timeout || e.type() == QDBusError::TimedOut)
        return failure(AutomationError::TimedOut, QStringLiteral("the driver did not answer in time"));
    if (e.name() == QLatin1String(ErrorName)) {
        const QString msg = e.message();
        const int colon = msg.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int code = colon > 0 ? msg.left(colon).toInt(&ok) : 0;
        if (ok && code != 0)
            return failure(code, msg.mid(colon + 1).trimmed());
        return failure(AutomationError::DriverGone, msg);
    }
    return failure(AutomationError::DriverGone,
                   QStringLiteral("driver not reachable: %1 %2").arg(e.name(), e.message()));
}

std::function<QEventLoop::ProcessEventsFlags()> &waitflags()
{
    static std::function<QEventLoop::ProcessEventsFlags()> f;
    return f;
}

// Waits for a call while the caller's events run, as a call that can take long must. Returns
// false when guard went away meanwhile (an event released or destroyed it): the caller must
// then not touch it any more.
bool waitPassingEvents(const QDBusPendingCall &call, const QObject *guard)
{
    const QPointer<const QObject> alive(guard);
    if (!call.isFinished()) {
        QDBusPendingCallWatcher watcher(call);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec(waitflags() ? waitflags()() : QEventLoop::AllEvents);
    }
    return !alive.isNull();
}

template <typename T>
T orThrow(Result<T> r)
{
    if (!r.ok())
        throw AutomationError(r);
    return std::move(r.value);
}

void orThrow(const Status &s)
{
    if (!s.ok())
        throw AutomationError(s);
}

QVariant variantOf(const QDBusVariant &v)
{
    return fromWire(v);
}

} // namespace

void setWaitEventFlags(std::function<QEventLoop::ProcessEventsFlags()> flags)
{
    waitflags() = std::move(flags);
}

AutomationError::AutomationError(int code, const QString &description)
    : std::runtime_error(QStringLiteral("%1: %2").arg(code).arg(description).toStdString()),
      m_code(code), m_description(description)
{
}

// ---------------------------------------------------------------- Kaliver

Kaliver::Kaliver(const QDBusConnection &bus, const QString &driver)
    : m_bus(bus), m_driver(driver),
      m_iface(new ComBrevokHadrelKaliverInterface(driver, QString::fromLatin1(KaliverPath), bus, this)),
      m_imageiface(new ComBrevokHadrelImageInterface(driver, QString::fromLatin1(KaliverPath), bus, this))
{
    m_iface->setTimeout(m_calltimeout);
    // The copy of the image is fetched while the caller's events run: no reason to give up early.
    m_imageiface->setTimeout(CallTimeoutMs);
    m_probetimer = new QTimer(this);
    m_probetimer->setInterval(ProbeEveryMs);
    connect(m_probetimer, &QTimer::timeout, this, &Kaliver::probe);
    // Subscribed by the driver's unique name, before anything is asked of it.
    m_events = connect(m_iface, &ComBrevokHadrelKaliverInterface::PumpReady, this, &Kaliver::onPumpReady);
    m_changes = connect(m_iface, &ComBrevokHadrelKaliverInterface::PumpChanged, this, &Kaliver::onPumpChanged);
    m_dropped = connect(m_iface, &ComBrevokHadrelKaliverInterface::CommandsDropped, this, [this](const QStringList &commands) {
        if (m_state == State::Live)
            emit CommandsDropped(commands);
    });
    m_unknown = connect(m_iface, &ComBrevokHadrelKaliverInterface::PumpUnknown, this, [this](short port, const QString &why) {
        if (m_state == State::Live)
            emit PumpUnknown(port, why);
    });
}

Kaliver::~Kaliver() = default;

void Kaliver::setCallTimeout(int ms)
{
    // Set before every call by some callers, also those the copy of the image answers.
    if (m_calltimeout == ms)
        return;
    m_calltimeout = ms;
    m_iface->setTimeout(ms);
}

void Kaliver::onPumpReady(short kind, const QString &command, const QString &buffer)
{
    if (m_state != State::Live)
        return;
    // An event is no sign that the driver answers again: those it sent before it stopped may
    // still arrive after a call timed out. Only the answer to the probe tells.
    // The copy first, so that a handler reading the image sees this reply's values.
    if (m_mirrored)
        m_image.applyevent(command, buffer);
    emit PumpReady(kind, command, buffer);
}

void Kaliver::onPumpChanged(short port, const QString &why, uint link)
{
    if (m_state != State::Live)
        return;
    m_link = qMax(m_link, quint32(link));
    emit PumpChanged(port, why, link);
}

Status Kaliver::fillmirror()
{
    m_mirrored = false;
    // The link the driver is in: a PumpChanged that came before the answer is not later.
    const auto link = m_iface->PumpLink();
    if (waitPassingEvents(link, this) && !link.isError())
        m_link = qMax(m_link, quint32(link.value()));
    const auto reply = m_imageiface->Snapshot();
    // Events that come in before the answer are already part of it: they are handed on but
    // not applied. Replies and events arrive in the order the driver sent them.
    if (!waitPassingEvents(reply, this))
        return failure(AutomationError::NotConnected, QStringLiteral("the pump object was released"));
    if (reply.isError()) {
        // Without the copy the readers ask the driver; only a driver that is gone fails here.
        const Status s = statusOf(reply.error());
        const bool gone = m_state != State::Live || !m_bus.interface()->isServiceRegistered(m_driver).value();
        return s.code == AutomationError::DriverGone && gone ? s : Status();
    }
    ImageSnapshot snapshot;
    snapshot.analogcounts = reply.argumentAt<0>();
    snapshot.presetimage = reply.argumentAt<1>();
    snapshot.registerimage = reply.argumentAt<2>();
    snapshot.rs232registers = reply.argumentAt<3>();
    snapshot.timertexts = reply.argumentAt<4>();
    snapshot.portimage = reply.argumentAt<5>();
    snapshot.identitytext = reply.argumentAt<6>();
    m_mirrored = loadSnapshot(snapshot, &m_image);
    return Status();
}

void Kaliver::markreleased()
{
    m_state = State::Released;
    disconnect(m_events);
    disconnect(m_changes);
    disconnect(m_dropped);
    disconnect(m_unknown);
}

void Kaliver::markgone()
{
    const bool wasLive = m_state == State::Live;
    if (wasLive)
        m_state = State::DriverGone;
    disconnect(m_events);
    disconnect(m_changes);
    disconnect(m_dropped);
    disconnect(m_unknown);
    m_probetimer->stop();
    if (wasLive)
        emit driverGone();
}

Status Kaliver::reachable() const
{
    const Status s = usable();
    if (s.ok() && m_unanswered)
        return failure(AutomationError::TimedOut, QStringLiteral("the driver has not answered since a call timed out"));
    return s;
}

Status Kaliver::failed(const QDBusError &e)
{
    const Status s = statusOf(e);
    if (s.code == AutomationError::TimedOut && m_state == State::Live && !m_unanswered) {
        m_unanswered = true;
        m_probetimer->start();
    }
    return s;
}

void Kaliver::probe()
{
    if (m_probing || !m_unanswered || m_state != State::Live) {
        if (!m_unanswered || m_state != State::Live)
            m_probetimer->stop();
        return;
    }
    // A member the driver's own thread answers at once: it must be working, not only alive.
    m_probing = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(m_driver, m_iface->path(), m_iface->interface(),
                                                            QStringLiteral("PumpDriverVersion"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, ProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_probing = false;
        if (!watcher->isError() && m_unanswered && m_state == State::Live)
            answered();
    });
}

void Kaliver::answered()
{
    m_unanswered = false;
    m_probetimer->stop();
    emit answering();
}

Status Kaliver::usable() const
{
    switch (m_state) {
    case State::Live: return Status();
    case State::Released:
        return failure(AutomationError::NotConnected, QStringLiteral("the pump object was released"));
    case State::DriverGone:
        return failure(AutomationError::DriverGone, QStringLiteral("the driver has ended"));
    }
    return Status();
}

// One call to the driver that blocks until its answer; convert takes the finished reply.
template <typename T, typename Call, typename Convert>
Result<T> Kaliver::ask(Call &&call, Convert &&convert)
{
    Result<T> r;
    static_cast<Status &>(r) = reachable();
    if (!r.ok())
        return r;
    auto reply = call(*m_iface);
    reply.waitForFinished();
    if (reply.isError()) {
        static_cast<Status &>(r) = failed(reply.error());
        return r;
    }
    r.value = convert(reply);
    return r;
}

template <typename T, typename Call>
Result<T> Kaliver::ask(Call &&call)
{
    return ask<T>(std::forward<Call>(call), [](const auto &reply) { return T(reply.value()); });
}

// A member without a result that gives its argument back by reference.
template <typename Call>
Status Kaliver::askValueBack(Call &&call, qint32 &value)
{
    const auto r = ask<qint32>(std::forward<Call>(call));
    if (r.ok())
        value = r.value;
    return r;
}

// A member whose answer is its result and one argument given back by reference; the argument
// is written only when the call succeeded.
template <typename Out, typename Call>
Result<bool> Kaliver::askBack(Call &&call, Out &out)
{
    Out back{};
    const auto r = ask<bool>(std::forward<Call>(call), [&back](const auto &reply) {
        back = reply.template argumentAt<1>();
        return bool(reply.template argumentAt<0>());
    });
    if (r.ok())
        out = back;
    return r;
}

// A reader answered from the copy: same values, same failures as the driver's.
template <typename Read>
Result<QVariant> Kaliver::local(Read &&read) const
{
    Result<QVariant> r;
    static_cast<Status &>(r) = usable();
    if (!r.ok())
        return r;
    try {
        r.value = read();
    } catch (const MemberError &e) {
        r.code = e.code();
        r.text = e.description();
    }
    return r;
}

Result<QVariant> Kaliver::trymwtmrFastPoll()
{
    return ask<QVariant>([](auto &i) { return i.mwtmrFastPoll(); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Status Kaliver::tryputref_mwtmrFastPoll(const QVariant &value)
{
    return ask<bool>([&](auto &i) { return i.putref_mwtmrFastPoll(toWire(value)); },
                     [](const auto &) { return true; });
}

Result<QVariant> Kaliver::tryDrvSerialNumber(const QString &s)
{
    return ask<QVariant>([&](auto &i) { return i.DrvSerialNumber(s); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QVariant> Kaliver::tryPumpSerialNumber()
{
    if (readsmirror())
        return local([this] { return QVariant(m_image.identitytext); });
    return ask<QVariant>([](auto &i) { return i.PumpSerialNumber(); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<bool> Kaliver::tryCommPort(qint16 p)
{
    return ask<bool>([&](auto &i) { return i.CommPort(p); });
}

Result<QVariant> Kaliver::tryADC(qint32 s, qint32 d)
{
    if (readsmirror()) {
        return local([&] {
            const std::optional<QVariant> v = m_image.ADC(s, d);
            return v ? *v : nullVariant();
        });
    }
    return ask<QVariant>([&](auto &i) { return i.ADC(s, d); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QVariant> Kaliver::tryPreset(qint32 row, qint32 column)
{
    if (readsmirror())
        return local([&] { return m_image.Preset(row, column); });
    return ask<QVariant>([&](auto &i) { return i.Preset(row, column); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QVariant> Kaliver::tryPumpTimer(qint32 req)
{
    if (readsmirror())
        return local([&] { return m_image.PumpTimer(req); });
    return ask<QVariant>([&](auto &i) { return i.PumpTimer(req); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QVariant> Kaliver::tryPumpRegister(qint32 req)
{
    if (readsmirror())
        return local([&] { return m_image.PumpRegister(req); });
    return ask<QVariant>([&](auto &i) { return i.PumpRegister(req); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QVariant> Kaliver::tryPumpPort(qint32 req, qint32 dir)
{
    if (readsmirror())
        return local([&] { return m_image.PumpPort(req, dir); });
    return ask<QVariant>([&](auto &i) { return i.PumpPort(req, dir); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Result<QString> Kaliver::tryPumpInfo()
{
    return ask<QString>([](auto &i) { return i.PumpInfo(); });
}

Result<QString> Kaliver::tryPumpInfoRead(quint32 &link)
{
    quint32 back = 0;
    const auto r = ask<QString>([](auto &i) { return i.PumpInfoRead(); }, [&back](const auto &reply) {
        back = reply.template argumentAt<1>();
        return QString(reply.template argumentAt<0>());
    });
    if (r.ok())
        link = back;
    return r;
}

Result<QString> Kaliver::tryPortSearchReport()
{
    return ask<QString>([](auto &i) { return i.PortSearchReport(); });
}

Result<bool> Kaliver::trySetTimer(qint16 t)
{
    return ask<bool>([&](auto &i) { return i.SetTimer(t); });
}

Result<bool> Kaliver::trySetpumpheightcalibrate(qint16 v)
{
    return ask<bool>([&](auto &i) { return i.Setpumpheightcalibrate(v); });
}

Result<bool> Kaliver::trySetafvoerlengtecalibrate(qint16 v)
{
    return ask<bool>([&](auto &i) { return i.Setafvoerlengtecalibrate(v); });
}

Result<bool> Kaliver::tryPumpWrite(const QString &c)
{
    return ask<bool>([&](auto &i) { return i.PumpWrite(c); });
}

Result<bool> Kaliver::tryPumpWriteFor(const QString &c, const QString &identity, quint32 link)
{
    if (identity.isEmpty())
        return tryPumpWrite(c);
    return ask<bool>([&](auto &i) { return i.PumpWriteFor(c, identity, link); });
}

Result<bool> Kaliver::tryRS232Set(qint32 reg, qint16 v)
{
    return ask<bool>([&](auto &i) { return i.RS232Set(reg, v); });
}

Result<QVariant> Kaliver::tryRS232Get(qint32 reg)
{
    // Register 5 is the port the driver uses, not a value of the pump.
    constexpr qint32 PortRegister = 5;
    if (reg != PortRegister && readsmirror())
        return local([&] { return m_image.RS232Get(reg); });
    return ask<QVariant>([&](auto &i) { return i.RS232Get(reg); },
                         [](const auto &reply) { return variantOf(reply.value()); });
}

Status Kaliver::trysetfastpol(qint32 &v)
{
    return askValueBack([&](auto &i) { return i.setfastpol(v); }, v);
}

Status Kaliver::trysetpol(qint32 &v)
{
    return askValueBack([&](auto &i) { return i.setpol(v); }, v);
}

Status Kaliver::trysetslowpol(qint32 &v)
{
    return askValueBack([&](auto &i) { return i.setslowpol(v); }, v);
}

Result<bool> Kaliver::trySetDebug(bool on)
{
    return ask<bool>([&](auto &i) { return i.SetDebug(on); });
}

Status Kaliver::trymPumpReady(qint32 &kind, QString &command, QString &buffer)
{
    struct Out {
        qint32 kind;
        QString command;
        QString buffer;
    };
    const auto r = ask<Out>([&](auto &i) { return i.mPumpReady(kind, command, buffer); },
                            [](const auto &reply) {
                                return Out{reply.template argumentAt<0>(), reply.template argumentAt<1>(),
                                           reply.template argumentAt<2>()};
                            });
    if (r.ok()) {
        kind = r.value.kind;
        command = r.value.command;
        buffer = r.value.buffer;
    }
    return r;
}

Result<bool> Kaliver::tryGETCommPort(qint16 &port)
{
    return askBack([&](auto &i) { return i.GETCommPort(port); }, port);
}

Result<bool> Kaliver::trySETCommPort(qint16 p)
{
    return ask<bool>([&](auto &i) { return i.SETCommPort(p); });
}

Result<bool> Kaliver::trywachtopwaiting0()
{
    Result<bool> r;
    static_cast<Status &>(r) = reachable();
    if (!r.ok())
        return r;
    m_iface->setTimeout(WaitingCallTimeoutMs);
    const auto reply = m_iface->wachtopwaiting0();
    m_iface->setTimeout(m_calltimeout);
    if (!waitPassingEvents(reply, this))
        return {{AutomationError::NotConnected, QStringLiteral("the pump object was released")}, false};
    if (reply.isError())
        static_cast<Status &>(r) = failed(reply.error());
    else
        r.value = reply.value();
    return r;
}

Result<bool> Kaliver::tryDoPumpReset()
{
    return ask<bool>([](auto &i) { return i.DoPumpReset(); });
}

Result<bool> Kaliver::trySendCommandWaiting(qint32 &waiting)
{
    Result<bool> r;
    static_cast<Status &>(r) = reachable();
    if (!r.ok())
        return r;
    m_iface->setTimeout(WaitingCallTimeoutMs);
    const auto reply = m_iface->SendCommandWaiting(waiting);
    m_iface->setTimeout(m_calltimeout);
    if (!waitPassingEvents(reply, this))
        return {{AutomationError::NotConnected, QStringLiteral("the pump object was released")}, false};
    if (reply.isError()) {
        static_cast<Status &>(r) = failed(reply.error());
        return r;
    }
    waiting = reply.argumentAt<1>();
    r.value = reply.argumentAt<0>();
    return r;
}

Result<bool> Kaliver::trySetInalleenReceivePolls(qint32 &old)
{
    return askBack([&](auto &i) { return i.SetInalleenReceivePolls(old); }, old);
}

Result<bool> Kaliver::trySetPollsAan(bool &on)
{
    return askBack([&](auto &i) { return i.SetPollsAan(on); }, on);
}

Result<bool> Kaliver::tryisuitsubs(bool &done)
{
    return askBack([&](auto &i) { return i.isuitsubs(done); }, done);
}

Result<QString> Kaliver::tryPumpDriverVersion()
{
    return ask<QString>([](auto &i) { return i.PumpDriverVersion(); });
}

Result<QString> Kaliver::tryGetLastCommand()
{
    return ask<QString>([](auto &i) { return i.GetLastCommand(); });
}

Result<bool> Kaliver::tryblokdriverevents(bool &on)
{
    return askBack([&](auto &i) { return i.blokdriverevents(on); }, on);
}

Status Kaliver::sendblokdriverevents(bool on)
{
    const Status s = usable();
    if (!s.ok())
        return s;
    // The call goes out even to a driver that does not answer now, which takes it in order
    // once it runs again.
    post(QStringLiteral("blokdriverevents"), {on});
    return Status();
}

Status Kaliver::postPumpWrite(const QString &c, bool evenUnanswered)
{
    return postPumpWriteFor(c, QString(), 0, evenUnanswered);
}

Status Kaliver::postPumpWriteFor(const QString &c, const QString &identity, quint32 link, bool evenUnanswered)
{
    const Status s = evenUnanswered ? usable() : reachable();
    if (!s.ok())
        return s;
    if (identity.isEmpty())
        post(QStringLiteral("PumpWrite"), {c});
    else
        post(QStringLiteral("PumpWriteFor"), {c, identity, QVariant::fromValue(uint(link))});
    return Status();
}

void Kaliver::post(const QString &member, const QVariantList &arguments)
{
    // A call sent without a reply expected: the driver sends none, and Qt's bus thread neither
    // waits for one nor wakes this thread.
    QDBusMessage call = QDBusMessage::createMethodCall(m_driver, m_iface->path(), m_iface->interface(), member);
    call.setArguments(arguments);
    m_bus.send(call);
}

// The throwing form: the same calls, their failure thrown.
QVariant Kaliver::mwtmrFastPoll() { return orThrow(trymwtmrFastPoll()); }
void Kaliver::putref_mwtmrFastPoll(const QVariant &value) { orThrow(tryputref_mwtmrFastPoll(value)); }
QVariant Kaliver::DrvSerialNumber(const QString &s) { return orThrow(tryDrvSerialNumber(s)); }
QVariant Kaliver::PumpSerialNumber() { return orThrow(tryPumpSerialNumber()); }
bool Kaliver::CommPort(qint16 p) { return orThrow(tryCommPort(p)); }
QVariant Kaliver::ADC(qint32 s, qint32 d) { return orThrow(tryADC(s, d)); }
QVariant Kaliver::Preset(qint32 r, qint32 c) { return orThrow(tryPreset(r, c)); }
QVariant Kaliver::PumpTimer(qint32 req) { return orThrow(tryPumpTimer(req)); }
QVariant Kaliver::PumpRegister(qint32 req) { return orThrow(tryPumpRegister(req)); }
QVariant Kaliver::PumpPort(qint32 req, qint32 dir) { return orThrow(tryPumpPort(req, dir)); }
QString Kaliver::PumpInfo() { return orThrow(tryPumpInfo()); }
bool Kaliver::SetTimer(qint16 t) { return orThrow(trySetTimer(t)); }
bool Kaliver::Setpumpheightcalibrate(qint16 v) { return orThrow(trySetpumpheightcalibrate(v)); }
bool Kaliver::Setafvoerlengtecalibrate(qint16 v) { return orThrow(trySetafvoerlengtecalibrate(v)); }
bool Kaliver::PumpWrite(const QString &c) { return orThrow(tryPumpWrite(c)); }
bool Kaliver::PumpWriteFor(const QString &c, const QString &identity, quint32 link) { return orThrow(tryPumpWriteFor(c, identity, link)); }
bool Kaliver::RS232Set(qint32 r, qint16 v) { return orThrow(tryRS232Set(r, v)); }
QVariant Kaliver::RS232Get(qint32 r) { return orThrow(tryRS232Get(r)); }
void Kaliver::setfastpol(qint32 &v) { orThrow(trysetfastpol(v)); }
void Kaliver::setpol(qint32 &v) { orThrow(trysetpol(v)); }
void Kaliver::setslowpol(qint32 &v) { orThrow(trysetslowpol(v)); }
bool Kaliver::SetDebug(bool on) { return orThrow(trySetDebug(on)); }
void Kaliver::mPumpReady(qint32 &k, QString &c, QString &b) { orThrow(trymPumpReady(k, c, b)); }
bool Kaliver::GETCommPort(qint16 &p) { return orThrow(tryGETCommPort(p)); }
bool Kaliver::SETCommPort(qint16 p) { return orThrow(trySETCommPort(p)); }
bool Kaliver::wachtopwaiting0() { return orThrow(trywachtopwaiting0()); }
bool Kaliver::DoPumpReset() { return orThrow(tryDoPumpReset()); }
bool Kaliver::SendCommandWaiting(qint32 &w) { return orThrow(trySendCommandWaiting(w)); }
bool Kaliver::SetInalleenReceivePolls(qint32 &o) { return orThrow(trySetInalleenReceivePolls(o)); }
bool Kaliver::SetPollsAan(bool &on) { return orThrow(trySetPollsAan(on)); }
bool Kaliver::isuitsubs(bool &done) { return orThrow(tryisuitsubs(done)); }
QString Kaliver::PumpDriverVersion() { return orThrow(tryPumpDriverVersion()); }
QString Kaliver::GetLastCommand() { return orThrow(tryGetLastCommand()); }
bool Kaliver::blokdriverevents(bool &on) { return orThrow(tryblokdriverevents(on)); }

// ---------------------------------------------------------------- Connector

Connector::Connector(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

Connector::~Connector()
{
    release();
}

bool Connector::isCreated() const
{
    return m_id != 0 && !m_gone;
}

void Connector::create()
{
    orThrow(tryCreate());
}

Status Connector::tryCreate()
{
    if (isCreated())
        return Status();
    // A driver that was ending just as this client came, or that left the bus while this client
    // waited for its port search, answers nothing; its successor does.
    bool vanished = false;
    Status s = createOnce(&vanished);
    if (!s.ok() && vanished)
        s = createOnce(&vanished);
    return s;
}

Status Connector::createOnce(bool *driverVanished)
{
    *driverVanished = false;
    release();
    QPointer<Connector> self(this);

    // Learn the driver's unique name before anything else, so that its events are heard from
    // the first; start it when none runs. (A driver started by hand has no service file, so the
    // bus is asked to start one only when the name has no owner.)
    QDBusReply<QString> owner = m_bus.interface()->serviceOwner(Service);
    if (!owner.isValid()) {
        QDBusMessage start = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
        start << Service << uint(0);
        const QDBusPendingCall started = m_bus.asyncCall(start, ActivationTimeoutMs);
        if (!waitPassingEvents(started, this))
            return failure(AutomationError::NotConnected, QStringLiteral("the connector went away"));
        if (started.isError())
            return failure(AutomationError::DriverGone,
                           QStringLiteral("the driver cannot be started: %1").arg(started.error().message()));
        owner = m_bus.interface()->serviceOwner(Service);
    }
    if (!owner.isValid())
        return failure(AutomationError::DriverGone,
                       QStringLiteral("the driver cannot be reached: %1").arg(owner.error().message()));
    const QString driver = owner.value();
    if (ReleaseWatch::instance().pending(m_bus, driver))
        return failure(AutomationError::TimedOut,
                       QStringLiteral("the driver has not answered the release of an earlier connector"));

    m_driver = driver;
    m_gone = false;
    m_watcher = new QDBusServiceWatcher(driver, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &Connector::onDriverUnregistered);
    m_kaliver = new Kaliver(m_bus, driver);
    m_driveriface = std::make_unique<ComBrevokHadrelConnectorInterface>(
        driver, QString::fromLatin1(ConnectorPath), m_bus);
    m_driveriface->setTimeout(CreateTimeoutMs);

    const QDBusPendingReply<int> created = m_driveriface->Create();
    if (!waitPassingEvents(created, this))
        return failure(AutomationError::NotConnected, QStringLiteral("the connector went away"));
    m_driveriface->setTimeout(Kaliver::CallTimeoutMs);
    if (created.isError()) {
        const Status s = statusOf(created.error());
        // A driver that left the bus without answering (it ended as the client that called before
        // this one went, or was killed) says "no reply" as a stopped one does; gone from the bus
        // it will never answer, and its successor is asked once more.
        *driverVanished = (s.code == AutomationError::DriverGone || s.code == AutomationError::TimedOut)
                       && !m_bus.interface()->isServiceRegistered(driver).value();
        release();
        return s;
    }
    m_id = created.value();
    m_driveriface->setTimeout(m_calltimeout);
    if (m_gone || !m_kaliver) {
        release();
        return failure(AutomationError::DriverGone, QStringLiteral("the driver has ended"));
    }
    const Status filled = m_kaliver->fillmirror();
    if (!self)
        return failure(AutomationError::NotConnected, QStringLiteral("the connector went away"));
    if (!filled.ok()) {
        release();
        return filled;
    }
    return Status();
}

void Connector::onDriverUnregistered()
{
    if (m_gone)
        return;
    m_gone = true;
    if (m_kaliver)
        m_kaliver->markgone();
    emit driverGone();
}

void Connector::release() noexcept
{
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    const qint32 id = m_id;
    m_id = 0;
    if (id != 0 && !m_gone && m_driveriface) {
        // A driver that has ended has nothing left to count down.
        m_driveriface->setTimeout(m_calltimeout);
        QDBusPendingReply<> reply = m_driveriface->Release(id);
        reply.waitForFinished();
        // Unless the driver answered it (with its own error) it may take the release later: not
        // only after a time-out, also when the bus did not deliver it now (a stopped driver's
        // queue full). A driver that has gone settles the watch at once.
        if (reply.isError() && reply.error().name() != QLatin1String(ErrorName))
            ReleaseWatch::instance().watch(m_bus, m_driver);
    }
    m_driveriface.reset();
    if (Kaliver *k = m_kaliver.data()) {
        k->markreleased();
        // A caller may be inside one of its signals or members: it goes once control is back
        // in the event loop.
        k->deleteLater();
    }
    m_kaliver = nullptr;
}

void Connector::Class_Terminate()
{
    orThrow(tryClass_Terminate());
}

Status Connector::tryClass_Terminate()
{
    if (m_id == 0)
        return failure(AutomationError::NotConnected, QStringLiteral("no connector is held"));
    if (m_gone)
        return failure(AutomationError::DriverGone, QStringLiteral("the driver has ended"));
    m_driveriface->setTimeout(m_calltimeout);
    QDBusPendingReply<> reply = m_driveriface->Class_Terminate(m_id);
    reply.waitForFinished();
    return reply.isError() ? statusOf(reply.error()) : Status();
}

bool Connector::waitDriverGone(QDeadlineTimer deadline)
{
    const QString name = m_driver.isEmpty() ? Service : m_driver;
    QPointer<Connector> self(this);
    QEventLoop loop;
    QDBusServiceWatcher watcher(name, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    // Asked after the watch is set, so that a name going in between is seen one way or the other.
    const auto registered = [this, &name] {
        const QDBusReply<bool> r = m_bus.interface()->isServiceRegistered(name);
        return r.isValid() && r.value();
    };
    if (!registered())
        return true;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!deadline.isForever())
        limit.start(int(qBound<qint64>(0, deadline.remainingTime(), qint64(INT_MAX))));
    loop.exec();
    if (!self)
        return false;
    return !registered();
}

// ---------------------------------------------------------------- ReleaseWatch

struct ReleaseWatch::Entry {
    QDBusConnection bus;   // the releasing client's: its later calls reach the driver after it
    QString driver;
    QDBusServiceWatcher *gone = nullptr;   // children of the watch
    QTimer *timer = nullptr;
    bool asking = false;
};

ReleaseWatch &ReleaseWatch::instance()
{
    // Gone with the application, and with it what it watches.
    static QPointer<ReleaseWatch> watch;
    if (!watch) {
        watch = new ReleaseWatch;
        watch->setParent(QCoreApplication::instance());
    }
    return *watch;
}

QString ReleaseWatch::busid(const QDBusConnection &bus)
{
    // The bus daemon's own id: clients on other connections to the same bus find the entry.
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    const QDBusReply<QString> id = bus.call(ask, QDBus::Block, 500);
    return id.isValid() ? id.value() : bus.name();
}

void ReleaseWatch::watch(const QDBusConnection &bus, const QString &driver)
{
    if (driver.isEmpty() || !bus.isConnected())
        return;
    const QString key = busid(bus) + QLatin1Char('/') + driver;
    if (m_entries.contains(key))
        return;
    auto e = std::make_shared<Entry>(Entry{bus, driver, nullptr, nullptr, false});
    e->gone = new QDBusServiceWatcher(driver, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(e->gone, &QDBusServiceWatcher::serviceUnregistered, this, [this, key] { settle(key); });
    e->timer = new QTimer(this);
    e->timer->setInterval(SettleProbeEveryMs);
    connect(e->timer, &QTimer::timeout, this, [this, key] { probe(key); });
    e->timer->start();
    m_entries.insert(key, e);
    // Gone already (between the time-out and the watch): nothing to wait for.
    if (!bus.interface()->isServiceRegistered(driver).value())
        settle(key);
}

bool ReleaseWatch::pending(const QDBusConnection &bus, const QString &driver) const
{
    if (m_entries.isEmpty())
        return false;
    const QString prefix = busid(bus) + QLatin1Char('/');
    if (!driver.isEmpty())
        return m_entries.contains(prefix + driver);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key().startsWith(prefix))
            return true;
    }
    return false;
}

void ReleaseWatch::probe(const QString &key)
{
    const auto e = m_entries.value(key);
    if (!e || e->asking)
        return;
    // A member the driver's own thread answers: once it does, every call this client sent
    // before, the release included, has been taken.
    e->asking = true;
    QDBusMessage ask = QDBusMessage::createMethodCall(e->driver, QString::fromLatin1(KaliverPath),
                                                      QStringLiteral("com.brevok.Hadrel.Kaliver"),
                                                      QStringLiteral("PumpDriverVersion"));
    auto *watcher = new QDBusPendingCallWatcher(e->bus.asyncCall(ask, SettleProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, watcher] {
        watcher->deleteLater();
        const auto entry = m_entries.value(key);
        if (!entry)
            return;
        entry->asking = false;
        const bool unanswered = watcher->isError()
                                && statusOf(watcher->error()).code == AutomationError::TimedOut;
        if (!unanswered)
            settle(key);
    });
}

void ReleaseWatch::settle(const QString &key)
{
    const auto e = m_entries.take(key);
    if (!e)
        return;
    // Its watcher and timer may be the senders of this call: they go once control is back.
    e->gone->disconnect(this);
    e->gone->deleteLater();
    e->timer->stop();
    e->timer->deleteLater();
    emit settled();
}

} // namespace hadrel
