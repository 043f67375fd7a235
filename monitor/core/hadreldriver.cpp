#include "hadreldriver.h"

#include "corelog.h"

#include "hadrelclient.h"

#include <exception>

namespace core {

HadrelDriver::HadrelDriver(hadrel::Kaliver *kaliver, QObject *parent) : PumpDriver(parent), m_kaliver(kaliver)
{
    if (m_kaliver) {
        connect(m_kaliver, &hadrel::Kaliver::PumpReady, this, &PumpDriver::PumpReady);
        connect(m_kaliver, &QObject::destroyed, this, [this] { markGone(); });
    }
}

bool HadrelDriver::isGone() const
{
    return m_gone || !m_kaliver;
}

void HadrelDriver::markGone()
{
    if (m_gone)
        return;
    m_gone = true;
    emit driverGone();
}

template <class F>
auto HadrelDriver::call(F &&member) -> Expected<decltype(member(std::declval<hadrel::Kaliver &>()))>
{
    if (isGone())
        return Error::noDriver();
    try {
        return member(*m_kaliver);
    } catch (const hadrel::AutomationError &e) {
        if (e.code() == hadrel::AutomationError::DriverGone) {
            markGone();
            return Error{Error::NoDriver, e.description()};
        }
        return Error{e.code(), e.description()};
    } catch (const std::exception &e) {
        qCWarning(lcCore) << "driver call failed:" << e.what();
        return Error{Error::NoDriver, QString::fromUtf8(e.what())};
    }
}

Expected<bool> HadrelDriver::PumpWrite(const QString &sendCommand)
{
    return call([&](hadrel::Kaliver &k) { return k.PumpWrite(sendCommand); });
}

Expected<bool> HadrelDriver::SendCommandWaiting(qint32 &WaitCommands)
{
    return call([&](hadrel::Kaliver &k) { return k.SendCommandWaiting(WaitCommands); });
}

Expected<bool> HadrelDriver::blokdriverevents(bool blokaan)
{
    return call([&](hadrel::Kaliver &k) { return k.blokdriverevents(blokaan); });
}

Expected<bool> HadrelDriver::RS232Set(qint32 Register, qint16 value)
{
    return call([&](hadrel::Kaliver &k) { return k.RS232Set(Register, value); });
}

Expected<QVariant> HadrelDriver::ADC(qint32 mSensor, qint32 Desired)
{
    return call([&](hadrel::Kaliver &k) { return k.ADC(mSensor, Desired); });
}

Expected<QVariant> HadrelDriver::Preset(qint32 presetrequest, qint32 presetresult)
{
    return call([&](hadrel::Kaliver &k) { return k.Preset(presetrequest, presetresult); });
}

Expected<QVariant> HadrelDriver::PumpTimer(qint32 req)
{
    return call([&](hadrel::Kaliver &k) { return k.PumpTimer(req); });
}

Expected<QVariant> HadrelDriver::PumpRegister(qint32 req)
{
    return call([&](hadrel::Kaliver &k) { return k.PumpRegister(req); });
}

Expected<QVariant> HadrelDriver::PumpPort(qint32 req, qint32 dir)
{
    return call([&](hadrel::Kaliver &k) { return k.PumpPort(req, dir); });
}

Expected<QVariant> HadrelDriver::PumpSerialNumber()
{
    return call([&](hadrel::Kaliver &k) { return k.PumpSerialNumber(); });
}

Expected<QVariant> HadrelDriver::RS232Get(qint32 Registerr)
{
    return call([&](hadrel::Kaliver &k) { return k.RS232Get(Registerr); });
}

Expected<QString> HadrelDriver::PumpInfo()
{
    return call([&](hadrel::Kaliver &k) { return k.PumpInfo(); });
}

} // namespace core
