#pragma once
// The one shared pump object on the bus (/Kaliver). Each member of the pump object is a slot
// with the bus signature of its generated adaptor; failures become error replies that carry
// the member's code and description. The members that wait answer by delayed reply, so the
// driver never runs a nested event loop inside a bus call.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class DriverCore;

class KaliverService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr int WaitBoundMs = 30000;   // longest wait of wachtopwaiting0

    explicit KaliverService(DriverCore &core, QObject *parent = nullptr);
    ~KaliverService() override;

    QDBusVariant mwtmrFastPoll();
    void Reserved();
    void putref_mwtmrFastPoll(const QDBusVariant &value);
    QDBusVariant DrvSerialNumber(const QString &mSerialNumber);
    QDBusVariant PumpSerialNumber();
    bool CommPort(short mintCommPort);
    QDBusVariant ADC(int mSensor, int Desired);
    QDBusVariant Preset(int presetrequest, int presetresult);
    QDBusVariant PumpTimer(int req);
    QDBusVariant PumpRegister(int req);
    QDBusVariant PumpPort(int req, int dir);
    QString PumpInfo();
    bool SetTimer(short mintTime);
    bool Setpumpheightcalibrate(short heightcalibrate);
    bool Setafvoerlengtecalibrate(short lengthcalibrate);
    bool PumpWrite(const QString &sendCommand);
    bool RS232Set(int Register, short value);
    QDBusVariant RS232Get(int Registerr);
    int setfastpol(int value);
    int setpol(int value);
    int setslowpol(int value);
    bool SetDebug(bool debugon);
    int mPumpReady(int mCommand, const QString &mPumpCommand, const QString &mBuffer,
                   QString &mPumpCommand_, QString &mBuffer_);
    bool GETCommPort(short mintCommPort, short &mintCommPort_);
    bool SETCommPort(short mintCommPort);
    bool wachtopwaiting0();
    bool DoPumpReset();
    bool SendCommandWaiting(int WaitCommands, int &WaitCommands_);
    bool SetInalleenReceivePolls(int OldWaitCommands, int &OldWaitCommands_);
    bool SetPollsAan(bool PollllsON, bool &PollllsON_);
    bool isuitsubs(bool issuitsubs, bool &issuitsubs_);
    QString PumpDriverVersion();
    QString GetLastCommand();
    bool blokdriverevents(bool blokaan, bool &blokaan_);

signals:
    void PumpReady(short prCommand, const QString &prPumpCommand, const QString &prBuffer);

private:
    template <typename F>
    auto guarded(F &&member) -> decltype(member());
    struct Waiter {
        QDBusConnection bus;
        QDBusMessage call;
        qint64 deadline;
    };
    void driversubEnded(int code);
    void answerExpired();
    static void answer(const QList<Waiter> &waiters, bool result);

    DriverCore &m_core;
    // wachtopwaiting0 calls not answered yet.
    QList<Waiter> m_drainwaiters;
    QTimer m_drainbound;
    std::unique_ptr<QFile> m_stamps;   // event time stamps, when asked for
};
