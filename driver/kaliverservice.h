#pragma once
// The one shared pump object on the bus (/Kaliver). Each member of the pump object is a slot
// with the bus signature of its generated adaptor; failures become error replies that carry
// the member's code and description. The members that wait answer by delayed reply, so the
// driver never runs a nested event loop inside a bus call. Only the holders of a connector are
// served; any other caller is refused.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>

class DriverCore;

class KaliverService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr int WaitBoundMs = 30000;   // longest wait of wachtopwaiting0

    explicit KaliverService(DriverCore &core, QObject *parent = nullptr);
    ~KaliverService() override;

    // Tells whether a bus name holds a connector. Until it is set, every caller is served.
    void setholders(std::function<bool(const QString &busname)> holds) { m_holds = std::move(holds); }
    // The bus the object is published on, where its events go out.
    void setbus(const QDBusConnection &bus) { m_bus = bus; }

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
    QString PumpInfoRead(uint &link);
    QString PortSearchReport();
    bool SetTimer(short mintTime);
    bool Setpumpheightcalibrate(short heightcalibrate);
    bool Setafvoerlengtecalibrate(short lengthcalibrate);
    bool PumpWrite(const QString &sendCommand);
    bool PumpWriteFor(const QString &sendCommand, const QString &identity, uint link);
    uint PumpLink();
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

    // com.brevok.Hadrel.Image: the whole image at once, for a client's own copy.
    QList<short> Snapshot(QList<short> &presetimage, QList<short> &registerimage,
                          QList<short> &rs232registers, QVariantList &timertexts,
                          QVariantList &portimage, QString &identitytext);

signals:
    // Declared for the adaptor, which describes the event on the bus. The service sends each
    // event itself (sendpumpready): the adaptor's relay would look the signal's parameters and
    // the object's path up again at every one of them, 35 a second.
    void PumpReady(short prCommand, const QString &prPumpCommand, const QString &prBuffer);
    // Relayed by the adaptor: it comes seldom.
    void PumpChanged(short port, const QString &why, uint link);
    // Relayed by the adaptor: commands the engine dropped (rare, unlike the events).
    void CommandsDropped(const QStringList &commands);
    // Relayed by the adaptor: writes dropped for want of a confirmed pump.
    void PumpUnknown(short port, const QString &why);

private:
    void sendpumpready(short kind, const QString &command, const QString &buffer);
    // Runs a member for a caller that may have it; a refusal or a failure goes back to the
    // caller as the error reply of the bus.
    template <typename F>
    auto guarded(F &&member) -> decltype(member());
    bool refused();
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
    std::function<bool(const QString &)> m_holds;
    std::optional<QDBusConnection> m_bus;
};
