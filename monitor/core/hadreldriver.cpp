#include "hadreldriver.h"

#include "corelog.h"

#include "hadrelclient.h"

namespace core {

namespace {

// The driver answers a call between two of its poll steps, within milliseconds (half a second
// at worst on a machine under heavy load). A call that waits longer holds the window's thread,
// and with it every periodic task or the user's click: after half a second it fails (that call
// only; the link goes on, and further calls fail at once until the driver answers again).
constexpr int CallTimeoutMs = 500;
// The pump answers about 35 times a second while it is polled.
constexpr qint64 EventsFlowMs = 500;

} // namespace

int HadrelDriver::calltimeoutms()
{
    return CallTimeoutMs;
}

HadrelDriver::HadrelDriver(hadrel::Kaliver *kaliver, QObject *parent) : PumpDriver(parent), m_kaliver(kaliver)
{
    if (m_kaliver) {
        connect(m_kaliver, &hadrel::Kaliver::PumpReady, this,
                [this](qint32 kind, const QString &command, const QString &buffer) {
                    m_lastevent.start();
                    emit PumpReady(kind, command, buffer);
                });
        connect(m_kaliver, &hadrel::Kaliver::PumpChanged, this,
                [this](qint16 port, const QString &why) { emit pumpChanged(port, why); });
        connect(m_kaliver, &hadrel::Kaliver::CommandsDropped, this, &PumpDriver::commandsdropped);
        connect(m_kaliver, &hadrel::Kaliver::PumpUnknown, this,
                [this](qint16 port, const QString &why) { emit pumpUnknown(port, why); });
        connect(m_kaliver, &hadrel::Kaliver::driverGone, this, [this] { markGone(); });
        connect(m_kaliver, &QObject::destroyed, this, [this] { markGone(); });
        connect(m_kaliver, &hadrel::Kaliver::answering, this, [this] {
            if (m_unanswered)
                qCInfo(lcCore) << "the driver answers again";
            m_unanswered = false;
            emit answering();
        });
    }
}

bool HadrelDriver::isGone() const
{
    return m_gone || !m_kaliver || !m_kaliver->isLive();
}

void HadrelDriver::markGone()
{
    if (m_gone)
        return;
    m_gone = true;
    emit driverGone();
}

template <class F>
auto HadrelDriver::call(F &&member) -> Expected<decltype(member(std::declval<hadrel::Kaliver &>()).value)>
{
    if (m_holdwanted && !m_holdsent)
        sendhold();
    return reach(std::forward<F>(member));
}

template <class F>
auto HadrelDriver::reach(F &&member) -> Expected<decltype(member(std::declval<hadrel::Kaliver &>()).value)>
{
    if (isGone())
        return Error::noDriver();
    m_kaliver->setCallTimeout(CallTimeoutMs);
    const auto result = member(*m_kaliver);
    if (result.ok())
        return result.value;
    // Only the object's end makes the driver gone: released, or its driver's bus name gone.
    // A call that failed otherwise (a time-out, a driver out of reach for a moment) fails alone.
    if (result.code == hadrel::AutomationError::NotConnected || !m_kaliver || !m_kaliver->isLive()) {
        markGone();
        return Error{Error::NoDriver, result.text};
    }
    if (result.code == hadrel::AutomationError::TimedOut) {
        if (!m_unanswered) {
            m_unanswered = true;
            qCWarning(lcCore) << "the driver did not answer in time; calls fail until it answers again";
        }
        return Error{Error::TimedOut, result.text};
    }
    return Error{result.code, result.text};
}

Expected<bool> HadrelDriver::PumpWrite(const QString &sendCommand)
{
    return call([&](hadrel::Kaliver &k) { return k.tryPumpWrite(sendCommand); });
}

Expected<bool> HadrelDriver::PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link)
{
    return call([&](hadrel::Kaliver &k) { return k.tryPumpWriteFor(sendCommand, identity, link); });
}

quint32 HadrelDriver::pumplink() const
{
    return isGone() ? 0 : m_kaliver->link();
}

Expected<bool> HadrelDriver::PumpRead(const QString &sendCommand, bool &answered)
{
    // While the pump's replies come, the driver takes commands: a read goes out without an
    // answer (a round to the driver costs both sides more than the read itself, several times
    // a second). Once they stop (a line lost, a reset, a drain), reads wait for the answer again,
    // so that the driver's refusals are seen.
    answered = !m_lastevent.isValid() || m_lastevent.elapsed() > EventsFlowMs;
    if (answered)
        return PumpWrite(sendCommand);
    return call([&](hadrel::Kaliver &k) {
        hadrel::Result<bool> r;
        static_cast<hadrel::Status &>(r) = k.postPumpWrite(sendCommand);
        r.value = true;
        return r;
    });
}

Expected<bool> HadrelDriver::PumpWritePosted(const QString &sendCommand, const QString &identity, quint32 link)
{
    return call([&](hadrel::Kaliver &k) {
        hadrel::Result<bool> r;
        static_cast<hadrel::Status &>(r) = k.postPumpWriteFor(sendCommand, identity, link, true);
        r.value = true;
        return r;
    });
}

bool HadrelDriver::isUnanswered() const
{
    return !isGone() && m_kaliver->isUnanswered();
}

Expected<bool> HadrelDriver::SendCommandWaiting(qint32 &WaitCommands)
{
    return call([&](hadrel::Kaliver &k) { return k.trySendCommandWaiting(WaitCommands); });
}

Expected<bool> HadrelDriver::blokdriverevents(bool blokaan)
{
    // The hold goes out with the first member that may reach the pump (call()), its release
    // only after a hold that went out: the driver's sending is held around the same commands as
    // before, and a tick that sends nothing sends neither.
    if (blokaan) {
        // A hold that went out and was never released (its link changed inside the bracket)
        // is released at the end of this one, whatever it sends.
        m_holdwanted = true;
        if (isGone())
            return Error::noDriver();
        return true;
    }
    const bool sent = m_holdsent;
    m_holdwanted = m_holdsent = false;
    if (!sent)
        return isGone() ? Expected<bool>(Error::noDriver()) : Expected<bool>(false);
    // Sent without an answer: a hold and its release both reach the driver, in order, also one
    // that answers late, and a tick does not stall on it.
    return reach([&](hadrel::Kaliver &k) {
        hadrel::Result<bool> r;
        static_cast<hadrel::Status &>(r) = k.sendblokdriverevents(false);
        r.value = false;
        return r;
    });
}

void HadrelDriver::sendhold()
{
    m_holdsent = true;
    reach([&](hadrel::Kaliver &k) {
        hadrel::Result<bool> r;
        static_cast<hadrel::Status &>(r) = k.sendblokdriverevents(true);
        r.value = true;
        return r;
    });
}

Expected<bool> HadrelDriver::RS232Set(qint32 Register, qint16 value)
{
    return call([&](hadrel::Kaliver &k) { return k.tryRS232Set(Register, value); });
}

Expected<bool> HadrelDriver::SetTimer(qint16 mintTime)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetTimer(mintTime); });
}

Expected<bool> HadrelDriver::Setpumpheightcalibrate(qint16 heightcalibrate)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetpumpheightcalibrate(heightcalibrate); });
}

Expected<bool> HadrelDriver::Setafvoerlengtecalibrate(qint16 lengthcalibrate)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetafvoerlengtecalibrate(lengthcalibrate); });
}

Expected<QVariant> HadrelDriver::ADC(qint32 mSensor, qint32 Desired)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryADC(mSensor, Desired); });
}

Expected<QVariant> HadrelDriver::Preset(qint32 presetrequest, qint32 presetresult)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPreset(presetrequest, presetresult); });
}

Expected<QVariant> HadrelDriver::PumpTimer(qint32 req)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpTimer(req); });
}

Expected<QVariant> HadrelDriver::PumpRegister(qint32 req)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpRegister(req); });
}

Expected<QVariant> HadrelDriver::PumpPort(qint32 req, qint32 dir)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpPort(req, dir); });
}

Expected<QVariant> HadrelDriver::PumpSerialNumber()
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpSerialNumber(); });
}

Expected<QVariant> HadrelDriver::RS232Get(qint32 Registerr)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryRS232Get(Registerr); });
}

Expected<QString> HadrelDriver::PumpInfo()
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpInfo(); });
}

Expected<QString> HadrelDriver::PumpInfoRead(quint32 &link)
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPumpInfoRead(link); });
}

Expected<QString> HadrelDriver::PortSearchReport()
{
    return reach([&](hadrel::Kaliver &k) { return k.tryPortSearchReport(); });
}

Expected<bool> HadrelDriver::SetPollsAan(bool &PollllsON)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetPollsAan(PollllsON); });
}

Expected<bool> HadrelDriver::SETCommPort(qint16 mintCommPort)
{
    return call([&](hadrel::Kaliver &k) { return k.trySETCommPort(mintCommPort); });
}

Expected<bool> HadrelDriver::isuitsubs(bool &issuitsubs)
{
    return call([&](hadrel::Kaliver &k) { return k.tryisuitsubs(issuitsubs); });
}

Expected<bool> HadrelDriver::SetDebug(bool debugon)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetDebug(debugon); });
}

Expected<bool> HadrelDriver::DoPumpReset()
{
    return call([&](hadrel::Kaliver &k) { return k.tryDoPumpReset(); });
}

Expected<bool> HadrelDriver::SetInalleenReceivePolls(qint32 &OldWaitCommands)
{
    return call([&](hadrel::Kaliver &k) { return k.trySetInalleenReceivePolls(OldWaitCommands); });
}

} // namespace core
