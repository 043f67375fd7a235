/*
 * A fake driver that records every call as one text line in calls, can make calls fail, and
 * answers from values and tables the test fills in. Each member first goes through record, which
 * appends "member arguments", runs the oncall hook, and then returns noDriver once vanish has been
 * called, or an error from failing. Only when record returns nothing does the member build its
 * answer. PumpWrite, PumpRead and PumpWritePosted also hand the command to onwrite, and writes()
 * pulls the written commands back out of calls.
 */
#include "fakedriver.h"

namespace coretest {

// PumpRead goes through PumpWrite, so its commands appear here too. "PumpWritePosted …" lacks the
// blank right after "PumpWrite", so posted writes do not.
QStringList FakeDriver::writes() const
{
    QStringList texts;
    const QString prefix = QStringLiteral("PumpWrite ");
    for (const QString &c : calls) {
        if (c.startsWith(prefix))
            texts << c.mid(prefix.size());
    }
    return texts;
}

void FakeDriver::vanish()
{
    // Only the first call emits driverGone; later calls change nothing.
    if (m_gone)
        return;
    m_gone = true;
    emit driverGone();
}

std::optional<core::Error> FakeDriver::record(const QString &member, const QString &arguments)
{
    // For example, SetTimer(5) is recorded as "SetTimer 5", and a member without arguments as its
    // bare name.
    calls << (arguments.isEmpty() ? member : member + QLatin1Char(' ') + arguments);
    if (oncall)
        oncall(calls.back());
    // Checked after recording, so calls still lists attempts made on a vanished driver.
    if (m_gone)
        return core::Error::noDriver();
    // The member name alone is tried first, so an entry for it fails every call of that member
    // whatever its arguments. With empty arguments, the second key ends in a blank.
    for (const QString &key : {member, member + QLatin1Char(' ') + arguments}) {
        const auto it = failing.constFind(key);
        if (it != failing.cend())
            return *it;
    }
    return std::nullopt;
}

core::Expected<bool> FakeDriver::PumpWrite(const QString &sendCommand)
{
    if (auto e = record(QStringLiteral("PumpWrite"), sendCommand))
        return *e;
    // Runs only after record let the call through, so failed writes never reach onwrite.
    if (onwrite)
        onwrite(sendCommand);
    return writeanswer;
}

core::Expected<bool> FakeDriver::PumpRead(const QString &sendCommand, bool &answered)
{
    // The read is logged and answered is set to true even when the PumpWrite below then fails.
    reads << sendCommand;
    answered = true;
    return PumpWrite(sendCommand);
}

core::Expected<bool> FakeDriver::PumpWritePosted(const QString &sendCommand, const QString &, quint32)
{
    if (auto e = record(QStringLiteral("PumpWritePosted"), sendCommand))
        return *e;
    if (onwrite)
        onwrite(sendCommand);
    return true;
}

core::Expected<bool> FakeDriver::SendCommandWaiting(qint32 &WaitCommands)
{
    if (auto e = record(QStringLiteral("SendCommandWaiting")))
        return *e;
    // The waiting callback, when set, overrides the fixed waitingcommands.
    WaitCommands = waiting ? waiting() : waitingcommands;
    return true;
}

core::Expected<bool> FakeDriver::blokdriverevents(bool blokaan)
{
    if (auto e = record(QStringLiteral("blokdriverevents"), QString::number(int(blokaan))))
        return *e;
    return blokaan;
}

core::Expected<bool> FakeDriver::RS232Set(qint32 Register, qint16 value)
{
    if (auto e = record(QStringLiteral("RS232Set"), QStringLiteral("%1 %2").arg(Register).arg(value)))
        return *e;
    return rs232setanswer;
}

core::Expected<bool> FakeDriver::SetTimer(qint16 mintTime)
{
    if (auto e = record(QStringLiteral("SetTimer"), QString::number(mintTime)))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::Setpumpheightcalibrate(qint16 heightcalibrate)
{
    if (auto e = record(QStringLiteral("Setpumpheightcalibrate"), QString::number(heightcalibrate)))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::Setafvoerlengtecalibrate(qint16 lengthcalibrate)
{
    if (auto e = record(QStringLiteral("Setafvoerlengtecalibrate"), QString::number(lengthcalibrate)))
        return *e;
    return true;
}

core::Expected<QVariant> FakeDriver::ADC(qint32 mSensor, qint32 Desired)
{
    if (auto e = record(QStringLiteral("ADC"), QStringLiteral("%1 %2").arg(mSensor).arg(Desired)))
        return *e;
    // A missing ADC entry answers an empty QVariant, while a missing preset answers 0.
    return adc.value({mSensor, Desired});
}

core::Expected<QVariant> FakeDriver::Preset(qint32 presetrequest, qint32 presetresult)
{
    if (auto e = record(QStringLiteral("Preset"), QStringLiteral("%1 %2").arg(presetrequest).arg(presetresult)))
        return *e;
    return presets.value({presetrequest, presetresult}, QVariant(0));
}

core::Expected<QVariant> FakeDriver::PumpTimer(qint32 req)
{
    if (auto e = record(QStringLiteral("PumpTimer"), QString::number(req)))
        return *e;
    return timers.value(req);
}

core::Expected<QVariant> FakeDriver::PumpRegister(qint32 req)
{
    if (auto e = record(QStringLiteral("PumpRegister"), QString::number(req)))
        return *e;
    return registers.value(req);
}

core::Expected<QVariant> FakeDriver::PumpPort(qint32 req, qint32 dir)
{
    if (auto e = record(QStringLiteral("PumpPort"), QStringLiteral("%1 %2").arg(req).arg(dir)))
        return *e;
    return ports.value({req, dir});
}

core::Expected<QVariant> FakeDriver::PumpSerialNumber()
{
    if (auto e = record(QStringLiteral("PumpSerialNumber")))
        return *e;
    return serialnumber;
}

core::Expected<QVariant> FakeDriver::RS232Get(qint32 Registerr)
{
    if (auto e = record(QStringLiteral("RS232Get"), QString::number(Registerr)))
        return *e;
    return rs232.value(Registerr);
}

core::Expected<QString> FakeDriver::PumpInfo()
{
    if (auto e = record(QStringLiteral("PumpInfo")))
        return *e;
    return info;
}

core::Expected<QString> FakeDriver::PumpInfoRead(quint32 &readin)
{
    // Recorded as "PumpInfo", so a failing entry under that name covers PumpInfo as well.
    if (auto e = record(QStringLiteral("PumpInfo")))
        return *e;
    // infolink overrides link when set.
    readin = infolink.value_or(link);
    return info;
}

core::Expected<bool> FakeDriver::SetPollsAan(bool &PollllsON)
{
    if (auto e = record(QStringLiteral("SetPollsAan"), QString::number(int(PollllsON))))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::SETCommPort(qint16 mintCommPort)
{
    if (auto e = record(QStringLiteral("SETCommPort"), QString::number(mintCommPort)))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::isuitsubs(bool &issuitsubs)
{
    if (auto e = record(QStringLiteral("isuitsubs")))
        return *e;
    // Without the uitsubs callback, the answer counts pendingsubs down: starting at 2, it answers
    // false, false, then true from then on.
    if (uitsubs) {
        issuitsubs = uitsubs();
    } else {
        issuitsubs = pendingsubs <= 0;
        if (pendingsubs > 0)
            --pendingsubs;
    }
    return true;
}

core::Expected<bool> FakeDriver::SetDebug(bool debugon)
{
    if (auto e = record(QStringLiteral("SetDebug"), QString::number(int(debugon))))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::DoPumpReset()
{
    if (auto e = record(QStringLiteral("DoPumpReset")))
        return *e;
    return true;
}

core::Expected<bool> FakeDriver::SetInalleenReceivePolls(qint32 &OldWaitCommands)
{
    if (auto e = record(QStringLiteral("SetInalleenReceivePolls")))
        return *e;
    // Reports the fixed waitingcommands, even when the waiting callback is set.
    OldWaitCommands = waitingcommands;
    return true;
}

} // namespace coretest
