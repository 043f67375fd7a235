#pragma once
// A driver in front of another: every call goes through to the real one and is counted, and
// the command lines the monitor hands to PumpWrite, PumpRead and PumpWritePosted are kept in
// order. The replies, the driver's answering again and its going away come through as they are.

#include "pumpdriver.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace decodertest {

// What the monitor did with its driver, over every pump object of a run.
struct Traffic {
    QStringList writes;        // PumpWrite texts, in order
    qint64 calls = 0;          // every member call
    // The deferred-request members (SetInalleenReceivePolls, isuitsubs, DoPumpReset) with the
    // clock service's monotonic time of each call, in order.
    QList<QPair<QString, qint64>> deferred;
    // Called as each write and each identity read goes through, before the real driver has it.
    std::function<void(const QString &write)> onwrite;
    std::function<void()> onidentity;
    // The driver's events held back from the monitor after a reply for which this answers true
    // (asked with its command; the reply itself is handed on), as a monitor busy elsewhere meets
    // them later: the driver's answers to calls come meanwhile, ahead of them. The events after
    // it (replies, link steps, dropped commands) wait, in order, until releaseheld(); the
    // driver's link is told as the events handed on showed it.
    std::function<bool(const QString &command)> holdafter;
    int heldevents = 0;
    std::function<void()> releaseheld;
    // While this answers true, isuitsubs tells a task the driver has finished as still running:
    // the monitor meets its end late, as a monitor busy elsewhere does (its events come meanwhile).
    std::function<bool()> taskrunning;
};

class RecordingDriver : public core::PumpDriver {
    Q_OBJECT
public:
    RecordingDriver(core::PumpDriver *inner, Traffic *traffic, QObject *parent = nullptr);

    core::Expected<bool> PumpWrite(const QString &sendCommand) override;
    core::Expected<bool> PumpRead(const QString &sendCommand, bool &answered) override;
    core::Expected<bool> PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link) override;
    core::Expected<bool> PumpWritePosted(const QString &sendCommand, const QString &identity = QString(), quint32 link = 0) override;
    quint32 pumplink() const override;
    bool isUnanswered() const override;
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
    // The driver's own link of its text, not the link the events met so far show.
    core::Expected<QString> PumpInfoRead(quint32 &link) override;
    core::Expected<bool> SetPollsAan(bool &PollllsON) override;
    core::Expected<bool> SETCommPort(qint16 mintCommPort) override;
    core::Expected<bool> isuitsubs(bool &issuitsubs) override;
    core::Expected<bool> SetDebug(bool debugon) override;
    core::Expected<bool> DoPumpReset() override;
    core::Expected<bool> SetInalleenReceivePolls(qint32 &OldWaitCommands) override;
    bool isGone() const override;

private:
    template <class F>
    auto pass(F &&member) -> decltype(member(std::declval<core::PumpDriver &>()));
    // Hands an event on, or holds it behind those held.
    void event(bool reply, const QString &command, const std::function<void()> &handon);
    void release();
    QPointer<core::PumpDriver> m_inner;
    Traffic *m_traffic;
    struct Held {
        std::function<void()> handon;
        quint32 link;
    };
    QList<Held> m_held;
    bool m_holding = false;
    quint32 m_seenlink = 0;   // the link as the events handed on showed it, while some are held
};

} // namespace decodertest
