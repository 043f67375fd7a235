#pragma once
// The client side of the pump driver: Connector and Kaliver as the monitor and other programs
// use them, with D-Bus hidden behind plain C++ calls.
//
// A member's failure throws AutomationError with the driver's code and description; a driver
// that is gone or does not answer throws it with code DriverGone. Arguments the pump object
// takes by reference are reference parameters here. Calls that can take long (Create, the
// drain wait, SendCommandWaiting) let the caller's events run while they wait; the others block
// briefly, and events that the driver raised meanwhile are delivered afterwards, in order.

#include "variantwire.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

class ComBrevokHadrelKaliverInterface;
class ComBrevokHadrelConnectorInterface;

namespace hadrel {

inline constexpr const char *ServiceName = "com.brevok.Hadrel";
inline constexpr const char *ConnectorPath = "/Connector";
inline constexpr const char *KaliverPath = "/Kaliver";
inline constexpr const char *ErrorName = "com.brevok.Hadrel.Error";

class AutomationError : public std::runtime_error {
public:
    static constexpr int DriverGone = -1;
    AutomationError(int code, const QString &description);
    int code() const { return m_code; }
    QString description() const { return m_description; }

private:
    int m_code;
    QString m_description;
};

class Kaliver : public QObject {
    Q_OBJECT
public:
    ~Kaliver() override;

    QVariant mwtmrFastPoll();
    void putref_mwtmrFastPoll(const QVariant &value);
    QVariant DrvSerialNumber(const QString &mSerialNumber = QStringLiteral("00000000"));
    QVariant PumpSerialNumber();
    bool CommPort(qint16 mintCommPort = 1);
    QVariant ADC(qint32 mSensor = 3 /* snMain */, qint32 Desired = 6 /* rsTemprature */);
    QVariant Preset(qint32 presetrequest = 0, qint32 presetresult = 0);
    QVariant PumpTimer(qint32 req = 0);
    QVariant PumpRegister(qint32 req = 0);
    QVariant PumpPort(qint32 req = 1 /* ppC */, qint32 dir = 1 /* pdOut */);
    QString PumpInfo();
    bool SetTimer(qint16 mintTime);
    bool Setpumpheightcalibrate(qint16 heightcalibrate);
    bool Setafvoerlengtecalibrate(qint16 lengthcalibrate);
    bool PumpWrite(const QString &sendCommand);
    bool RS232Set(qint32 Register = 2 /* rscControl */, qint16 value = 0);
    QVariant RS232Get(qint32 Registerr = 1 /* rscFlow */);
    void setfastpol(qint32 &value);
    void setpol(qint32 &value);
    void setslowpol(qint32 &value);
    bool SetDebug(bool debugon);
    void mPumpReady(qint32 &mCommand, QString &mPumpCommand, QString &mBuffer);
    bool GETCommPort(qint16 &mintCommPort);
    bool SETCommPort(qint16 mintCommPort);
    bool wachtopwaiting0();
    bool DoPumpReset();
    bool SendCommandWaiting(qint32 &WaitCommands);
    bool SetInalleenReceivePolls(qint32 &OldWaitCommands);
    bool SetPollsAan(bool &PollllsON);
    bool isuitsubs(bool &issuitsubs);
    QString PumpDriverVersion();
    QString GetLastCommand();
    bool blokdriverevents(bool &blokaan);

signals:
    void PumpReady(qint32 prCommand, const QString &prPumpCommand, const QString &prBuffer);

private:
    friend class Connector;
    explicit Kaliver(const QDBusConnection &bus, QObject *parent);
    // Sends the calls to the driver of this unique bus name.
    void bind(const QString &driver);

    QDBusConnection m_bus;
    std::unique_ptr<ComBrevokHadrelKaliverInterface> m_events;   // PumpReady, by the driver's name
    std::unique_ptr<ComBrevokHadrelKaliverInterface> m_iface;    // calls, to the one driver
};

class Connector : public QObject {
    Q_OBJECT
public:
    // Long enough for the driver's whole port search (17 ports of up to 2 s each).
    static constexpr int CreateTimeoutMs = 90000;

    explicit Connector(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~Connector() override;   // releases the connector when still held

    // Creates the connector in the driver, starting the driver when none runs. Waits, letting
    // the caller's events run, until the driver has searched for the pump. Throws
    // AutomationError when the driver cannot be reached.
    void create();
    bool isCreated() const { return m_id != 0; }
    qint32 id() const { return m_id; }

    Kaliver *kaliver();        // the shared pump object; valid while created
    // Counts this client down in the driver; nothing to do when the driver has ended already.
    void release();
    void Class_Terminate();    // the connector's termination steps, called explicitly

private:
    QDBusConnection m_bus;
    std::unique_ptr<ComBrevokHadrelConnectorInterface> m_iface;    // Create, by the driver's name
    std::unique_ptr<ComBrevokHadrelConnectorInterface> m_driver;   // the driver that created it
    std::unique_ptr<Kaliver> m_kaliver;
    qint32 m_id = 0;
};

} // namespace hadrel
