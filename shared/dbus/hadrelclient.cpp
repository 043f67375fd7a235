#include "hadrelclient.h"

#include "hadrel_interface.h"

#include <QDBusPendingCallWatcher>
#include <QEventLoop>

namespace hadrel {

namespace {

// Ordinary members answer at once; the waiting ones are bounded by the driver itself.
constexpr int CallTimeoutMs = 10000;
constexpr int WaitingCallTimeoutMs = 60000;

[[noreturn]] void raise(const QDBusError &e)
{
    if (e.name() == QLatin1String(ErrorName)) {
        const QString msg = e.message();
        const int colon = msg.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int code = colon > 0 ? msg.left(colon).toInt(&ok) : 0;
        if (ok)
            throw AutomationError(code, msg.mid(colon + 1).trimmed());
        throw AutomationError(0, msg);
    }
    throw AutomationError(AutomationError::DriverGone,
                          QStringLiteral("driver not reachable: %1 %2").arg(e.name(), e.message()));
}

template <typename Reply>
Reply checked(Reply reply)
{
    reply.waitForFinished();
    if (reply.isError())
        raise(reply.error());
    return reply;
}

// Waits for a call while the caller's events run, as a call that can take long must.
template <typename Reply>
Reply waitPassingEvents(Reply reply)
{
    if (!reply.isFinished()) {
        QDBusPendingCallWatcher watcher(reply);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec();
    }
    if (reply.isError())
        raise(reply.error());
    return reply;
}

} // namespace

AutomationError::AutomationError(int code, const QString &description)
    : std::runtime_error(QStringLiteral("%1: %2").arg(code).arg(description).toStdString()),
      m_code(code), m_description(description)
{
}

Kaliver::Kaliver(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus),
      m_events(std::make_unique<ComBrevokHadrelKaliverInterface>(
          QString::fromLatin1(ServiceName), QString::fromLatin1(KaliverPath), bus))
{
    connect(m_events.get(), &ComBrevokHadrelKaliverInterface::PumpReady, this,
            [this](short kind, const QString &command, const QString &buffer) {
                emit PumpReady(kind, command, buffer);
            });
}

void Kaliver::bind(const QString &driver)
{
    m_iface = std::make_unique<ComBrevokHadrelKaliverInterface>(driver, QString::fromLatin1(KaliverPath), m_bus);
    m_iface->setTimeout(CallTimeoutMs);
}

Kaliver::~Kaliver() = default;

QVariant Kaliver::mwtmrFastPoll() { return fromWire(checked(m_iface->mwtmrFastPoll()).value()); }
void Kaliver::putref_mwtmrFastPoll(const QVariant &value) { checked(m_iface->putref_mwtmrFastPoll(toWire(value))); }
QVariant Kaliver::DrvSerialNumber(const QString &s) { return fromWire(checked(m_iface->DrvSerialNumber(s)).value()); }
QVariant Kaliver::PumpSerialNumber() { return fromWire(checked(m_iface->PumpSerialNumber()).value()); }
bool Kaliver::CommPort(qint16 p) { return checked(m_iface->CommPort(p)).value(); }
QVariant Kaliver::ADC(qint32 s, qint32 d) { return fromWire(checked(m_iface->ADC(s, d)).value()); }
QVariant Kaliver::Preset(qint32 r, qint32 c) { return fromWire(checked(m_iface->Preset(r, c)).value()); }
QVariant Kaliver::PumpTimer(qint32 req) { return fromWire(checked(m_iface->PumpTimer(req)).value()); }
QVariant Kaliver::PumpRegister(qint32 req) { return fromWire(checked(m_iface->PumpRegister(req)).value()); }
QVariant Kaliver::PumpPort(qint32 req, qint32 dir) { return fromWire(checked(m_iface->PumpPort(req, dir)).value()); }
QString Kaliver::PumpInfo() { return checked(m_iface->PumpInfo()).value(); }
bool Kaliver::SetTimer(qint16 t) { return checked(m_iface->SetTimer(t)).value(); }
bool Kaliver::Setpumpheightcalibrate(qint16 v) { return checked(m_iface->Setpumpheightcalibrate(v)).value(); }
bool Kaliver::Setafvoerlengtecalibrate(qint16 v) { return checked(m_iface->Setafvoerlengtecalibrate(v)).value(); }
bool Kaliver::PumpWrite(const QString &c) { return checked(m_iface->PumpWrite(c)).value(); }
bool Kaliver::RS232Set(qint32 r, qint16 v) { return checked(m_iface->RS232Set(r, v)).value(); }
QVariant Kaliver::RS232Get(qint32 r) { return fromWire(checked(m_iface->RS232Get(r)).value()); }
void Kaliver::setfastpol(qint32 &v) { v = checked(m_iface->setfastpol(v)).value(); }
void Kaliver::setpol(qint32 &v) { v = checked(m_iface->setpol(v)).value(); }
void Kaliver::setslowpol(qint32 &v) { v = checked(m_iface->setslowpol(v)).value(); }
bool Kaliver::SetDebug(bool on) { return checked(m_iface->SetDebug(on)).value(); }

void Kaliver::mPumpReady(qint32 &kind, QString &command, QString &buffer)
{
    const auto r = checked(m_iface->mPumpReady(kind, command, buffer));
    kind = r.argumentAt<0>();
    command = r.argumentAt<1>();
    buffer = r.argumentAt<2>();
}

bool Kaliver::GETCommPort(qint16 &port)
{
    const auto r = checked(m_iface->GETCommPort(port));
    port = r.argumentAt<1>();
    return r.argumentAt<0>();
}

bool Kaliver::SETCommPort(qint16 p) { return checked(m_iface->SETCommPort(p)).value(); }

bool Kaliver::wachtopwaiting0()
{
    m_iface->setTimeout(WaitingCallTimeoutMs);
    auto reply = m_iface->wachtopwaiting0();
    m_iface->setTimeout(CallTimeoutMs);
    return waitPassingEvents(reply).value();
}

bool Kaliver::DoPumpReset() { return checked(m_iface->DoPumpReset()).value(); }

bool Kaliver::SendCommandWaiting(qint32 &waiting)
{
    m_iface->setTimeout(WaitingCallTimeoutMs);
    auto reply = m_iface->SendCommandWaiting(waiting);
    m_iface->setTimeout(CallTimeoutMs);
    const auto r = waitPassingEvents(reply);
    waiting = r.argumentAt<1>();
    return r.argumentAt<0>();
}

bool Kaliver::SetInalleenReceivePolls(qint32 &old)
{
    const auto r = checked(m_iface->SetInalleenReceivePolls(old));
    old = r.argumentAt<1>();
    return r.argumentAt<0>();
}

bool Kaliver::SetPollsAan(bool &on)
{
    const auto r = checked(m_iface->SetPollsAan(on));
    on = r.argumentAt<1>();
    return r.argumentAt<0>();
}

bool Kaliver::isuitsubs(bool &done)
{
    const auto r = checked(m_iface->isuitsubs(done));
    done = r.argumentAt<1>();
    return r.argumentAt<0>();
}

QString Kaliver::PumpDriverVersion() { return checked(m_iface->PumpDriverVersion()).value(); }
QString Kaliver::GetLastCommand() { return checked(m_iface->GetLastCommand()).value(); }

bool Kaliver::blokdriverevents(bool &on)
{
    const auto r = checked(m_iface->blokdriverevents(on));
    on = r.argumentAt<1>();
    return r.argumentAt<0>();
}

Connector::Connector(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus),
      m_iface(std::make_unique<ComBrevokHadrelConnectorInterface>(
          QString::fromLatin1(ServiceName), QString::fromLatin1(ConnectorPath), bus))
{
    m_iface->setTimeout(CreateTimeoutMs);
}

Connector::~Connector()
{
    try {
        release();
    } catch (const AutomationError &) {
        // A destructor has nobody to tell.
    }
}

void Connector::create()
{
    if (m_id != 0)
        return;
    // Subscribe to the events before the driver can raise any for this client.
    m_kaliver.reset(new Kaliver(m_bus, nullptr));
    const auto reply = waitPassingEvents(m_iface->Create());
    // Everything else goes to the driver that answered, by its unique name: a call by the
    // service name after that driver has ended would start a new driver, which no connector
    // would ever end.
    const QString driver = reply.reply().service();
    m_driver = std::make_unique<ComBrevokHadrelConnectorInterface>(
        driver, QString::fromLatin1(ConnectorPath), m_bus);
    m_driver->setTimeout(CallTimeoutMs);
    m_kaliver->bind(driver);
    m_id = reply.value();
}

Kaliver *Connector::kaliver()
{
    return m_id != 0 ? m_kaliver.get() : nullptr;
}

void Connector::release()
{
    if (m_id == 0)
        return;
    const qint32 id = m_id;
    m_id = 0;
    m_kaliver.reset();
    try {
        checked(m_driver->Release(id));
    } catch (const AutomationError &e) {
        if (e.code() != AutomationError::DriverGone)
            throw;
    }
}

void Connector::Class_Terminate()
{
    if (m_id != 0)
        checked(m_driver->Class_Terminate(m_id));
}

} // namespace hadrel
