#pragma once
// A recording stand-in for the pump driver: every call lands in calls(), answers come from
// what the test set, and replies are raised with reply(). Later monitor tests use it too.

#include "pumpdriver.h"

#include <QHash>
#include <QPair>
#include <QStringList>
#include <functional>
#include <optional>

namespace coretest {

class FakeDriver : public core::PumpDriver {
    Q_OBJECT
public:
    using PumpDriver::PumpDriver;

    // Every call, as "PumpWrite rm 13b 4", "SendCommandWaiting", "blokdriverevents 1",
    // "Preset 3 2", ... in order.
    QStringList calls;
    // Only the texts given to PumpWrite.
    QStringList writes() const;
    void clear() { calls.clear(); }

    bool writeanswer = true;                        // what PumpWrite answers
    // A call timed out and the driver has not answered since (isUnanswered); answer() ends it.
    bool unanswered = false;
    void answer()
    {
        unanswered = false;
        emit answering();
    }
    std::function<void(const QString &)> onwrite;   // runs after each PumpWrite (script replies here)
    // Runs as each call is recorded, before it answers (the call as in calls).
    std::function<void(const QString &)> oncall;
    qint32 waitingcommands = 0;                     // what SendCommandWaiting reports
    std::function<qint32()> waiting;                // overrides waitingcommands when set
    bool rs232setanswer = true;
    // A member (by name, or by name and arguments as in calls: "ADC 3 6") that fails with this
    // error.
    QHash<QString, core::Error> failing;

    // The pump image the readers answer from.
    QHash<QPair<int, int>, QVariant> presets;       // (row, column)
    QHash<QPair<int, int>, QVariant> adc;           // (sensor, unit)
    QHash<int, QVariant> registers, timers, rs232;
    QHash<QPair<int, int>, QVariant> ports;         // (port, direction)
    QVariant serialnumber;
    QString info;
    // isuitsubs answers false while this is above 0, counting it down per call.
    int pendingsubs = 0;
    std::function<bool()> uitsubs;                  // overrides pendingsubs when set

    // Raises a reply as the driver does.
    void reply(qint32 kind, const QString &command, const QString &buffer) { emit PumpReady(kind, command, buffer); }
    // Reports commands the driver will not send, as it does.
    void drop(const QStringList &commands) { emit commandsdropped(commands); }
    // The driver goes away: every call fails from now on.
    void vanish();
    // A driver there again (as one the bus starts anew): calls work again.
    void back() { m_gone = false; }

    core::Expected<bool> PumpWrite(const QString &sendCommand) override;
    // Recorded as PumpWrite (answered); the text is noted in reads too.
    core::Expected<bool> PumpRead(const QString &sendCommand, bool &answered) override;
    QStringList reads;   // the texts that came through PumpRead
    // Recorded as "PumpWritePosted <text>"; onwrite runs for it too.
    core::Expected<bool> PumpWritePosted(const QString &sendCommand, const QString &identity = QString(), quint32 link = 0) override;
    bool isUnanswered() const override { return unanswered && !m_gone; }
    quint32 link = 0;   // the driver's link with the pump now (pumplink)
    quint32 pumplink() const override { return link; }
    core::Expected<bool> SendCommandWaiting(qint32 &WaitCommands) override;
    core::Expected<bool> blokdriverevents(bool blokaan) override;
    core::Expected<bool> RS232Set(qint32 Register, qint16 value) override;
    core::Expected<bool> SetTimer(qint16 mintTime) override;
    core::Expected<bool> Setpumpheightcalibrate(qint16 heightcalibrate) override;
    core::Expected<bool> Setafvoerlengtecalibrate(qint16 lengthcalibrate) override;
    core::Expected<QVariant> ADC(qint32 mSensor, qint32 Desired) override;
    core::Expected<QVariant> Preset(qint32 presetrequest, qint32 presetresult) override;
    core::Expected<QVariant> PumpTimer(qint32 req) override;
    core::Expected<QVariant> PumpRegister(qint32 req) override;
    core::Expected<QVariant> PumpPort(qint32 req, qint32 dir) override;
    core::Expected<QVariant> PumpSerialNumber() override;
    core::Expected<QVariant> RS232Get(qint32 Registerr) override;
    core::Expected<QString> PumpInfo() override;
    // Recorded as PumpInfo; answers info and infolink.
    core::Expected<QString> PumpInfoRead(quint32 &readin) override;
    std::optional<quint32> infolink;   // the link info was read in (unset: the link now)
    core::Expected<bool> SetPollsAan(bool &PollllsON) override;
    core::Expected<bool> SETCommPort(qint16 mintCommPort) override;
    core::Expected<bool> isuitsubs(bool &issuitsubs) override;
    core::Expected<bool> SetDebug(bool debugon) override;
    core::Expected<bool> DoPumpReset() override;
    core::Expected<bool> SetInalleenReceivePolls(qint32 &OldWaitCommands) override;
    bool isGone() const override { return m_gone; }

private:
    // Records the call; the error when the member fails or the driver is gone.
    std::optional<core::Error> record(const QString &member, const QString &arguments = QString());
    bool m_gone = false;
};

} // namespace coretest
