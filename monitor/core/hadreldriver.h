#pragma once
// The core's driver interface over the bus client of the real driver (hadrel::Kaliver, its
// non-throwing members; the image readers answer from the client's copy of the pump image). A
// member's failure becomes an Error (a time-out Error::TimedOut: that call failed, the driver
// is still there). Once the driver has gone away (its bus name unregistered) or the object was
// released, every call fails at once with Error::NoDriver and driverGone() is raised once.

#include "pumpdriver.h"

#include <QElapsedTimer>
#include <QPointer>

namespace hadrel {
class Kaliver;
}

namespace core {

class HadrelDriver : public PumpDriver {
    Q_OBJECT
public:
    // kaliver: the shared pump object of a created connector; not owned.
    explicit HadrelDriver(hadrel::Kaliver *kaliver, QObject *parent = nullptr);

    Expected<bool> PumpWrite(const QString &sendCommand) override;
    Expected<bool> PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link) override;
    quint32 pumplink() const override;
    Expected<bool> PumpRead(const QString &sendCommand, bool &answered) override;
    Expected<bool> PumpWritePosted(const QString &sendCommand, const QString &identity = QString(), quint32 link = 0) override;
    bool isUnanswered() const override;
    Expected<bool> SendCommandWaiting(qint32 &WaitCommands) override;
    Expected<bool> blokdriverevents(bool blokaan) override;
    Expected<bool> RS232Set(qint32 Register, qint16 value) override;
    Expected<bool> SetTimer(qint16 mintTime) override;
    Expected<bool> Setpumpheightcalibrate(qint16 heightcalibrate) override;
    Expected<bool> Setafvoerlengtecalibrate(qint16 lengthcalibrate) override;
    Expected<QVariant> ADC(qint32 mSensor, qint32 Desired) override;
    Expected<QVariant> Preset(qint32 presetrequest, qint32 presetresult) override;
    Expected<QVariant> PumpTimer(qint32 req) override;
    Expected<QVariant> PumpRegister(qint32 req) override;
    Expected<QVariant> PumpPort(qint32 req, qint32 dir) override;
    Expected<QVariant> PumpSerialNumber() override;
    Expected<QVariant> RS232Get(qint32 Registerr) override;
    Expected<QString> PumpInfo() override;
    Expected<QString> PumpInfoRead(quint32 &link) override;
    Expected<QString> PortSearchReport() override;
    Expected<bool> SetPollsAan(bool &PollllsON) override;
    Expected<bool> SETCommPort(qint16 mintCommPort) override;
    Expected<bool> isuitsubs(bool &issuitsubs) override;
    Expected<bool> SetDebug(bool debugon) override;
    Expected<bool> DoPumpReset() override;
    Expected<bool> SetInalleenReceivePolls(qint32 &OldWaitCommands) override;
    bool isGone() const override;

    // How long a call waits for the driver before it fails, the members that let events run
    // while they wait (the connector's creation, the queue count) excepted.
    static int calltimeoutms();

private:
    // A member that may reach the pump: a hold asked for and not yet sent goes out first.
    template <class F>
    auto call(F &&member) -> Expected<decltype(member(std::declval<hadrel::Kaliver &>()).value)>;
    // A member that only reads (the pump image, the driver's texts): it needs no hold.
    template <class F>
    auto reach(F &&member) -> Expected<decltype(member(std::declval<hadrel::Kaliver &>()).value)>;
    void sendhold();
    void markGone();

    QPointer<hadrel::Kaliver> m_kaliver;
    bool m_gone = false;
    bool m_unanswered = false;   // a call timed out; logged once until the driver answers
    QElapsedTimer m_lastevent;   // since the driver's last PumpReady
    // The hold of the driver's sending goes out with the first member inside it that may reach
    // the pump: a tick that sends nothing (most of them) costs neither side a call.
    bool m_holdwanted = false;
    bool m_holdsent = false;
};

} // namespace core
