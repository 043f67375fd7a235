/*
 * Stands between the monitor and the real pump driver. It counts and logs the calls made through
 * it, runs the test's hooks and can hold back events. The four event signals go through event(),
 * which passes each one on at once unless holding has begun. A reply whose command matches
 * traffic.holdafter starts holding, and every later event is queued with the pump link current
 * when it arrived. Calling traffic.releaseheld hands the queue on in order through release().
 * pumplink() reports each queued event's own link while it is handed on, and driver calls go
 * through pass(), which counts them.
 */
#include "recordingdriver.h"

#include "clock.h"

namespace decodertest {

RecordingDriver::RecordingDriver(core::PumpDriver *inner, Traffic *traffic, QObject *parent)
    : core::PumpDriver(parent), m_inner(inner), m_traffic(traffic)
{
    // Only PumpReady is marked as a reply, so only a reply can start holding.
    connect(inner, &core::PumpDriver::PumpReady, this, [this](qint32 kind, const QString &command, const QString &buffer) {
        event(true, command, [this, kind, command, buffer] { emit PumpReady(kind, command, buffer); });
    });
    connect(inner, &core::PumpDriver::pumpChanged, this, [this](int port, const QString &why) {
        event(false, {}, [this, port, why] { emit pumpChanged(port, why); });
    });
    connect(inner, &core::PumpDriver::commandsdropped, this, [this](const QStringList &commands) {
        event(false, {}, [this, commands] { emit commandsdropped(commands); });
    });
    connect(inner, &core::PumpDriver::pumpUnknown, this, [this](int port, const QString &why) {
        event(false, {}, [this, port, why] { emit pumpUnknown(port, why); });
    });
    // driverGone and answering are forwarded directly and are never held.
    connect(inner, &core::PumpDriver::driverGone, this, &core::PumpDriver::driverGone);
    connect(inner, &core::PumpDriver::answering, this, &core::PumpDriver::answering);
}

void RecordingDriver::event(bool reply, const QString &command, const std::function<void()> &handon)
{
    // The link is read when the event arrives, so a queued event later reports the link it came
    // with.
    const quint32 link = m_inner ? m_inner->pumplink() : 0;
    if (!m_holding) {
        // The monitor's handling may replace this driver (a new link asks the connection for
        // its pump object again): nothing of it is touched after that.
        const QPointer<RecordingDriver> self(this);
        handon();
        if (!self)
            return;
        // The hold check runs after the reply has been handed on, so the matching reply itself
        // reaches the monitor and only later events wait.
        if (reply && m_traffic->holdafter && m_traffic->holdafter(command)) {
            m_holding = true;
            m_seenlink = link;
            // The release function keeps a guarded pointer, so calling it after this driver is
            // gone does nothing.
            m_traffic->releaseheld = [d = QPointer<RecordingDriver>(this)] {
                if (d)
                    d->release();
            };
        }
        return;
    }
    // The queued count is published on each event, so a test can wait until an expected number of
    // events is being held.
    m_held.append({handon, link});
    m_traffic->heldevents = int(m_held.size());
}

void RecordingDriver::release()
{
    // Holding is cleared before the queue is drained, so events raised while draining are passed
    // straight on.
    m_holding = false;
    const QPointer<RecordingDriver> self(this);
    while (self && !m_held.isEmpty()) {
        const Held h = m_held.takeFirst();
        // The seen link is set before each handoff, so pumplink() during that event returns the
        // event's own link.
        m_seenlink = h.link;
        m_traffic->heldevents = int(m_held.size());
        h.handon();
    }
}

template <class F>
auto RecordingDriver::pass(F &&member) -> decltype(member(std::declval<core::PumpDriver &>()))
{
    // Every call is counted, including one made when there is no inner driver, which returns the
    // no-driver error.
    ++m_traffic->calls;
    if (!m_inner)
        return core::Error::noDriver();
    return member(*m_inner);
}

bool RecordingDriver::isGone() const
{
    return !m_inner || m_inner->isGone();
}

quint32 RecordingDriver::pumplink() const
{
    // While events are held or still queued, the monitor sees the link of the event it is
    // handling, not the real driver's current one.
    if (m_holding || !m_held.isEmpty())
        return m_seenlink;
    return m_inner ? m_inner->pumplink() : 0;
}

core::Expected<bool> RecordingDriver::PumpWrite(const QString &sendCommand)
{
    // The command is logged and onwrite runs before the driver is asked, so a hook sees the
    // command even if the call fails.
    m_traffic->writes << sendCommand;
    if (m_traffic->onwrite)
        m_traffic->onwrite(sendCommand);
    return pass([&](core::PumpDriver &d) { return d.PumpWrite(sendCommand); });
}

core::Expected<bool> RecordingDriver::PumpRead(const QString &sendCommand, bool &answered)
{
    m_traffic->writes << sendCommand;
    if (m_traffic->onwrite)
        m_traffic->onwrite(sendCommand);
    // answered is set to true first. The inner driver may overwrite it, and it stays true when
    // there is no inner driver.
    answered = true;
    return pass([&](core::PumpDriver &d) { return d.PumpRead(sendCommand, answered); });
}

core::Expected<bool> RecordingDriver::PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link)
{
    m_traffic->writes << sendCommand;
    if (m_traffic->onwrite)
        m_traffic->onwrite(sendCommand);
    return pass([&](core::PumpDriver &d) { return d.PumpWriteFor(sendCommand, identity, link); });
}

core::Expected<bool> RecordingDriver::PumpWritePosted(const QString &sendCommand, const QString &identity, quint32 link)
{
    m_traffic->writes << sendCommand;
    if (m_traffic->onwrite)
        m_traffic->onwrite(sendCommand);
    return pass([&](core::PumpDriver &d) { return d.PumpWritePosted(sendCommand, identity, link); });
}

bool RecordingDriver::isUnanswered() const
{
    return m_inner && m_inner->isUnanswered();
}

core::Expected<bool> RecordingDriver::SendCommandWaiting(qint32 &WaitCommands)
{
    return pass([&](core::PumpDriver &d) { return d.SendCommandWaiting(WaitCommands); });
}
core::Expected<bool> RecordingDriver::blokdriverevents(bool blokaan)
{
    return pass([&](core::PumpDriver &d) { return d.blokdriverevents(blokaan); });
}
core::Expected<bool> RecordingDriver::RS232Set(qint32 Register, qint16 value)
{
    return pass([&](core::PumpDriver &d) { return d.RS232Set(Register, value); });
}
core::Expected<bool> RecordingDriver::SetTimer(qint16 mintTime)
{
    return pass([&](core::PumpDriver &d) { return d.SetTimer(mintTime); });
}
core::Expected<bool> RecordingDriver::Setpumpheightcalibrate(qint16 heightcalibrate)
{
    return pass([&](core::PumpDriver &d) { return d.Setpumpheightcalibrate(heightcalibrate); });
}
core::Expected<bool> RecordingDriver::Setafvoerlengtecalibrate(qint16 lengthcalibrate)
{
    return pass([&](core::PumpDriver &d) { return d.Setafvoerlengtecalibrate(lengthcalibrate); });
}
core::Expected<QVariant> RecordingDriver::ADC(qint32 mSensor, qint32 Desired)
{
    return pass([&](core::PumpDriver &d) { return d.ADC(mSensor, Desired); });
}
core::Expected<QVariant> RecordingDriver::Preset(qint32 r, qint32 c)
{
    return pass([&](core::PumpDriver &d) { return d.Preset(r, c); });
}
core::Expected<QVariant> RecordingDriver::PumpTimer(qint32 req)
{
    return pass([&](core::PumpDriver &d) { return d.PumpTimer(req); });
}
core::Expected<QVariant> RecordingDriver::PumpRegister(qint32 req)
{
    return pass([&](core::PumpDriver &d) { return d.PumpRegister(req); });
}
core::Expected<QVariant> RecordingDriver::PumpPort(qint32 req, qint32 dir)
{
    return pass([&](core::PumpDriver &d) { return d.PumpPort(req, dir); });
}
core::Expected<QVariant> RecordingDriver::PumpSerialNumber()
{
    // The identity hook runs before the serial-number read is passed on.
    if (m_traffic->onidentity)
        m_traffic->onidentity();
    return pass([&](core::PumpDriver &d) { return d.PumpSerialNumber(); });
}
core::Expected<QVariant> RecordingDriver::RS232Get(qint32 Registerr)
{
    return pass([&](core::PumpDriver &d) { return d.RS232Get(Registerr); });
}
core::Expected<QString> RecordingDriver::PumpInfo()
{
    return pass([&](core::PumpDriver &d) { return d.PumpInfo(); });
}
core::Expected<QString> RecordingDriver::PumpInfoRead(quint32 &link)
{
    return pass([&](core::PumpDriver &d) { return d.PumpInfoRead(link); });
}
core::Expected<bool> RecordingDriver::SetPollsAan(bool &PollllsON)
{
    return pass([&](core::PumpDriver &d) { return d.SetPollsAan(PollllsON); });
}
core::Expected<bool> RecordingDriver::SETCommPort(qint16 mintCommPort)
{
    return pass([&](core::PumpDriver &d) { return d.SETCommPort(mintCommPort); });
}
core::Expected<bool> RecordingDriver::isuitsubs(bool &issuitsubs)
{
    // The call is stamped with the monotonic clock in deferred, together with its name.
    m_traffic->deferred.append({QStringLiteral("isuitsubs"), platform::clock().monotonicMs()});
    const core::Expected<bool> asked = pass([&](core::PumpDriver &d) { return d.isuitsubs(issuitsubs); });
    // While the test reports a task running, a successful true answer is turned into false. The
    // driver's own result is returned unchanged.
    if (asked.ok() && issuitsubs && m_traffic->taskrunning && m_traffic->taskrunning())
        issuitsubs = false;
    return asked;
}
core::Expected<bool> RecordingDriver::SetDebug(bool debugon)
{
    return pass([&](core::PumpDriver &d) { return d.SetDebug(debugon); });
}
core::Expected<bool> RecordingDriver::DoPumpReset()
{
    // Each reset request is stamped in deferred before it reaches the driver.
    m_traffic->deferred.append({QStringLiteral("DoPumpReset"), platform::clock().monotonicMs()});
    return pass([&](core::PumpDriver &d) { return d.DoPumpReset(); });
}
core::Expected<bool> RecordingDriver::SetInalleenReceivePolls(qint32 &OldWaitCommands)
{
    m_traffic->deferred.append({QStringLiteral("SetInalleenReceivePolls"), platform::clock().monotonicMs()});
    return pass([&](core::PumpDriver &d) { return d.SetInalleenReceivePolls(OldWaitCommands); });
}

} // namespace decodertest
