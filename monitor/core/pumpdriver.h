#pragma once
// The pump driver as the monitor core reaches it: the members of the driver's pump object that
// the monitor uses, each answering a value or an Error instead of throwing. HadrelDriver puts
// it over the bus client; tests use FakeDriver, which records every call.
//
// Members keep the driver's names and arguments (by-reference arguments stay references).
// Later parts of the monitor add the members they need here, in HadrelDriver and in the fake.

#include "coreerror.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace core {

class PumpDriver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PumpDriver() override = default;

    // Queues a command line (no CR). False: the driver holds writes (drain, reset, recovery) or
    // refused the text.
    virtual Expected<bool> PumpWrite(const QString &sendCommand) = 0;
    // PumpWrite for the pump whose identity the monitor saw (the data of its last reply to
    // "re 80 8") in the driver's link it saw it in (pumplink() then; 0: none named): the driver
    // sends it only to that pump, and names it dropped otherwise, also after a break since.
    virtual Expected<bool> PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link)
    {
        (void)identity;
        (void)link;
        return PumpWrite(sendCommand);
    }
    // The driver's link as the events so far have shown it (0: a driver without links).
    virtual quint32 pumplink() const { return 0; }
    // A read ("rm", "re") that its reader sends again when no reply comes: a driver may queue it
    // without waiting for its answer (answered false; it went out) while the pump's replies
    // show that the driver takes commands. Otherwise PumpWrite (answered true).
    virtual Expected<bool> PumpRead(const QString &sendCommand, bool &answered)
    {
        answered = true;
        return PumpWrite(sendCommand);
    }
    // PumpWrite without waiting for the driver's answer, also while it does not answer: it takes
    // the command in order behind those sent before, once it runs again. Its refusal is not seen.
    virtual Expected<bool> PumpWritePosted(const QString &sendCommand, const QString &identity = QString(), quint32 link = 0)
    {
        return PumpWriteFor(sendCommand, identity, link);
    }
    // A call timed out and the driver has not answered since (calls that wait for it fail at
    // once meanwhile); answering() follows when it does again.
    virtual bool isUnanswered() const { return false; }
    // The number of client commands still queued in the driver.
    virtual Expected<bool> SendCommandWaiting(qint32 &WaitCommands) = 0;
    // While on, the driver sends nothing (it still reads and raises events).
    virtual Expected<bool> blokdriverevents(bool blokaan) = 0;
    virtual Expected<bool> RS232Set(qint32 Register, qint16 value) = 0;
    // Queues the timer-preset write (minutes) and the timer's read-back.
    virtual Expected<bool> SetTimer(qint16 mintTime) = 0;
    // Queue the four writes of the feeding height (EEPROM 0x1e/0x1f, RAM 0xcc/0xcd) and of the
    // fill-line length (EEPROM 0xa6/0xa7, RAM 0x12e/0x12f), each word low byte first.
    virtual Expected<bool> Setpumpheightcalibrate(qint16 heightcalibrate) = 0;
    virtual Expected<bool> Setafvoerlengtecalibrate(qint16 lengthcalibrate) = 0;

    // Readers of the pump image.
    virtual Expected<QVariant> ADC(qint32 mSensor, qint32 Desired) = 0;
    virtual Expected<QVariant> Preset(qint32 presetrequest, qint32 presetresult) = 0;
    virtual Expected<QVariant> PumpTimer(qint32 req) = 0;
    virtual Expected<QVariant> PumpRegister(qint32 req) = 0;
    virtual Expected<QVariant> PumpPort(qint32 req, qint32 dir) = 0;
    virtual Expected<QVariant> PumpSerialNumber() = 0;
    virtual Expected<QVariant> RS232Get(qint32 Registerr) = 0;
    virtual Expected<QString> PumpInfo() = 0;
    // PumpInfo with the driver's link the text was read in (0: none): the driver keeps its text
    // until a pump's information reply replaces it, so it may be a pump's the line has left. A
    // driver without links names the link there is.
    virtual Expected<QString> PumpInfoRead(quint32 &link)
    {
        link = pumplink();
        return PumpInfo();
    }
    // After a port search that found no pump: each port tried and what it gave.
    virtual Expected<QString> PortSearchReport() { return QString(); }

    // The driver's own state and its deferred requests (carried out at its next poll tick).
    virtual Expected<bool> SetPollsAan(bool &PollllsON) = 0;
    virtual Expected<bool> SETCommPort(qint16 mintCommPort) = 0;
    // False while a deferred request is pending or running.
    virtual Expected<bool> isuitsubs(bool &issuitsubs) = 0;
    virtual Expected<bool> SetDebug(bool debugon) = 0;
    virtual Expected<bool> DoPumpReset() = 0;
    virtual Expected<bool> SetInalleenReceivePolls(qint32 &OldWaitCommands) = 0;

    // True once the driver has gone away (its process ended or left the bus): every call then
    // fails with Error::NoDriver.
    virtual bool isGone() const = 0;

signals:
    // Every reply of the pump that the driver accepted, to every client.
    void PumpReady(qint32 prCommand, const QString &prPumpCommand, const QString &prBuffer);
    // The driver linked a pump anew (another port, the line back after a loss, another pump's
    // identity) or its line broke (a request unanswered): the pump behind the line may be
    // another one. Its identity and information line follow as PumpReady events.
    void pumpChanged(int port, const QString &why);
    // No pump could be confirmed on the line within the driver's bound: the writes it held
    // were dropped (commandsdropped before this) and are not sent.
    void pumpUnknown(int port, const QString &why);
    void driverGone();
    void answering();
    // Commands the driver will not send (emptied from its queue, refused by a hold, sent to a
    // line that was lost before the pump answered): any client's, as they were queued.
    void commandsdropped(const QStringList &commands);
};

} // namespace core
