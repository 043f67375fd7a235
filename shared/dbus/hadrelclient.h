#pragma once
// The client side of the pump driver: Connector and Kaliver as the monitor and other programs
// use them, with D-Bus hidden behind plain C++ calls.
//
// Two forms of every member:
// - the member's own name (ADC, PumpWrite, isuitsubs, create, Class_Terminate, ...) throws
//   AutomationError with the driver's code and description when the call fails;
// - "try" and the name (tryADC, tryPumpWrite, tryisuitsubs, tryCreate, ...) never throws: it
//   returns a Status, or a Result that also holds the member's result. Use this form in Qt
//   slots, timers and event handlers, where an exception must not go.
// Arguments the pump object takes by reference are reference parameters; they are written only
// when the call succeeded. release() never fails.
//
// Codes: those of the pump object (MemberError in membererror.h: 5, 6, 9, 11, the wrong sensor
// code; 8002 from CommPort; 70 "Permission denied" when the caller holds no connector), and
// three of this library: DriverGone (-1: the driver has ended or cannot be reached),
// NotConnected (-2: the object was released, or no connector was created) and TimedOut (-3:
// the driver did not answer in time). A time-out fails that call only: the driver may be busy
// or stopped for a while. Until it answers again (one probe waits for its answer at a time, and
// any PumpReady counts), further calls that would wait for it fail at once with TimedOut instead
// of stalling the caller once more. Whether the driver is gone is told by Connector::driverGone
// (its bus name unregistered), never by a failing call.
//
// Order of events: PumpReady events come in the order the driver raised them. A call that blocks
// (every member but create, wachtopwaiting0, SendCommandWaiting and waitDriverGone) runs no
// events while it waits; events that arrive meanwhile are delivered after it returns, in order,
// so that every event the driver raised before it answered a call is delivered before any later
// one. create, wachtopwaiting0, SendCommandWaiting and waitDriverGone run the caller's events
// (timers, PumpReady, clicks) while they wait: code after them must look again at what those
// events may have changed.
//
// The image readers (ADC, Preset, PumpRegister, PumpPort, PumpTimer, PumpSerialNumber and
// RS232Get of every register but 5) answer from a copy of the driver's pump image kept in this
// object, without bus traffic: filled from the driver in create() and fed by every PumpReady
// through the same decoders as the driver's image, before the event is handed on. Members that
// show the driver's own state (PumpInfo, RS232Get(5), GETCommPort, queue counts, isuitsubs) and
// every member that acts still go to the driver.
//
// Everything is bound to the unique bus name of the driver that answered create(): a driver
// started later never reaches an older object, nor does an older object call it. Connector
// emits driverGone when its driver leaves the bus; create() again then makes a fresh object.

#include "pumpimage.h"
#include "variantwire.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

class ComBrevokHadrelKaliverInterface;
class ComBrevokHadrelConnectorInterface;
class ComBrevokHadrelImageInterface;
class QDBusServiceWatcher;
class QTimer;
class QDBusError;

namespace hadrel {

inline constexpr const char *ServiceName = "com.brevok.Hadrel";
inline constexpr const char *ConnectorPath = "/Connector";
inline constexpr const char *KaliverPath = "/Kaliver";
inline constexpr const char *ErrorName = "com.brevok.Hadrel.Error";

// How a call ended: code 0 when it did not fail, else the code and the description.
struct Status {
    int code = 0;
    QString text;
    bool ok() const { return code == 0; }
    explicit operator bool() const { return ok(); }
};

// A call's result with its Status; value is T{} when the call failed.
template <typename T>
struct Result : Status {
    T value{};
    T valueOr(const T &fallback) const { return ok() ? value : fallback; }
};

// The flags of the event loops in which the calls that wait run the caller's events (all events
// unless set: a program that holds back its user's input during some of its work says so here).
void setWaitEventFlags(std::function<QEventLoop::ProcessEventsFlags()> flags);

class AutomationError : public std::runtime_error {
public:
    static constexpr int DriverGone = -1;
    static constexpr int NotConnected = -2;
    static constexpr int TimedOut = -3;
    AutomationError(int code, const QString &description);
    explicit AutomationError(const Status &status) : AutomationError(status.code, status.text) {}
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

    // ---- throwing form ----
    QVariant mwtmrFastPoll();
    void putref_mwtmrFastPoll(const QVariant &value);
    QVariant DrvSerialNumber(const QString &mSerialNumber = QStringLiteral("00000000"));
    QVariant PumpSerialNumber();
    // Takes the port without a test; the driver then sends nothing until SETCommPort's test
    // (or a new search) finds a pump answering with its prompt.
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
    // PumpWrite for the pump whose identity this client saw (the data of its last reply to
    // "re 80 8"): the driver sends it only to that pump, and names it dropped when another one
    // is on the line.
    bool PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link = 0);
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

    // ---- non-throwing form ----
    Result<QVariant> trymwtmrFastPoll();
    Status tryputref_mwtmrFastPoll(const QVariant &value);
    Result<QVariant> tryDrvSerialNumber(const QString &mSerialNumber = QStringLiteral("00000000"));
    Result<QVariant> tryPumpSerialNumber();
    Result<bool> tryCommPort(qint16 mintCommPort = 1);
    Result<QVariant> tryADC(qint32 mSensor = 3, qint32 Desired = 6);
    Result<QVariant> tryPreset(qint32 presetrequest = 0, qint32 presetresult = 0);
    Result<QVariant> tryPumpTimer(qint32 req = 0);
    Result<QVariant> tryPumpRegister(qint32 req = 0);
    Result<QVariant> tryPumpPort(qint32 req = 1, qint32 dir = 1);
    Result<QString> tryPumpInfo();
    // tryPumpInfo with the driver's link the text was read in (0: none).
    Result<QString> tryPumpInfoRead(quint32 &link);
    Result<QString> tryPortSearchReport();
    Result<bool> trySetTimer(qint16 mintTime);
    Result<bool> trySetpumpheightcalibrate(qint16 heightcalibrate);
    Result<bool> trySetafvoerlengtecalibrate(qint16 lengthcalibrate);
    // False: not queued (the queue was full or held, or the text holds a CR or LF).
    Result<bool> tryPumpWrite(const QString &sendCommand);
    Result<bool> tryPumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link = 0);
    Result<bool> tryRS232Set(qint32 Register = 2, qint16 value = 0);
    Result<QVariant> tryRS232Get(qint32 Registerr = 1);
    Status trysetfastpol(qint32 &value);
    Status trysetpol(qint32 &value);
    Status trysetslowpol(qint32 &value);
    Result<bool> trySetDebug(bool debugon);
    Status trymPumpReady(qint32 &mCommand, QString &mPumpCommand, QString &mBuffer);
    Result<bool> tryGETCommPort(qint16 &mintCommPort);
    Result<bool> trySETCommPort(qint16 mintCommPort);
    Result<bool> trywachtopwaiting0();
    Result<bool> tryDoPumpReset();
    Result<bool> trySendCommandWaiting(qint32 &WaitCommands);
    Result<bool> trySetInalleenReceivePolls(qint32 &OldWaitCommands);
    Result<bool> trySetPollsAan(bool &PollllsON);
    Result<bool> tryisuitsubs(bool &issuitsubs);
    Result<QString> tryPumpDriverVersion();
    Result<QString> tryGetLastCommand();
    Result<bool> tryblokdriverevents(bool &blokaan);
    // blokdriverevents without an answer: the driver takes it in order with this client's
    // other calls, also when it answers late, so that a hold is always followed by its
    // release. Fails only when the object is not live.
    Status sendblokdriverevents(bool blokaan);
    // PumpWrite without an answer, in order with this client's other calls: neither side pays
    // for a reply, nor does this thread wait for one. The driver's refusal (its queue full or
    // held) is not seen. Fails as a call does while the driver has not answered since a call
    // timed out, unless evenUnanswered: then it goes out all the same, and a driver that runs
    // again takes it in order behind what it was sent before.
    Status postPumpWrite(const QString &sendCommand, bool evenUnanswered = false);
    // The same with the identity of the pump it is for and the link it was seen in
    // (PumpWriteFor); an empty identity: PumpWrite.
    Status postPumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link, bool evenUnanswered = false);

    // The driver's link as this object has seen it: its number when the object was made, then
    // that of each PumpChanged as it comes. What a PumpReady event shows of the pump belongs to
    // the link current when the event comes.
    quint32 link() const { return m_link; }

    // ---- the local copy of the pump image ----
    // True once the copy is filled: the image readers answer from it.
    bool mirrored() const { return m_mirrored; }
    // The copy itself, for direct reading (its readers throw MemberError).
    const PumpImage &image() const { return m_image; }
    // Off: the image readers ask the driver instead (to compare the two). On by default.
    void setMirrorReads(bool on) { m_mirrorreads = on; }

    // The unique bus name of the driver this object belongs to.
    QString driverName() const { return m_driver; }
    // Neither released nor left behind by its driver.
    bool isLive() const { return m_state == State::Live; }
    // A call timed out and the driver has not answered since.
    bool isUnanswered() const { return m_unanswered; }
    // How long a call that blocks waits for the driver (CallTimeoutMs unless set).
    void setCallTimeout(int ms);
    static constexpr int CallTimeoutMs = 10000;

signals:
    void PumpReady(qint32 prCommand, const QString &prPumpCommand, const QString &prBuffer);
    // The driver linked a pump anew (another port, the line back after a loss, another pump's
    // identity) or its line broke (a reply time-out, a request unanswered, no reply): the pump
    // behind the line may be another one. The driver reads its identity and information line
    // again before anything else; those replies' PumpReady events come after this.
    void PumpChanged(qint16 port, const QString &why, quint32 link);
    // No pump could be confirmed on the line within the bound of the driver's link step (its
    // replies missing or spoiled): the writes it held were dropped (CommandsDropped before
    // this) and are not sent; the driver polls on and asks the identity at the slow pace.
    void PumpUnknown(qint16 port, const QString &why);
    // Commands the driver will not send (emptied from its queue, refused by a hold, or sent to
    // a line that was lost before the pump answered), in order with the events. Any client's:
    // a client knows its own by their texts.
    void CommandsDropped(const QStringList &commands);
    // The driver of this object left the bus (see Connector::driverGone).
    void driverGone();
    // The driver answers again after a call timed out.
    void answering();

private:
    friend class Connector;
    enum class State { Live, Released, DriverGone };

    Kaliver(const QDBusConnection &bus, const QString &driver);
    // Fills the copy of the image from the driver; passes events while it waits. Failures
    // leave the readers asking the driver, except a driver that is gone.
    Status fillmirror();
    void markreleased();
    void markgone();
    void onPumpReady(short kind, const QString &command, const QString &buffer);
    void onPumpChanged(short port, const QString &why, uint link);

    Status usable() const;
    // usable(), and not waiting for a driver that does not answer.
    Status reachable() const;
    // Sends a member's call that asks for no answer.
    void post(const QString &member, const QVariantList &arguments);
    // A call's failure as this object records it: a time-out starts the probe.
    Status failed(const QDBusError &e);
    void probe();
    void answered();
    bool readsmirror() const { return m_mirrored && m_mirrorreads; }
    template <typename T, typename Call, typename Convert>
    Result<T> ask(Call &&call, Convert &&convert);
    template <typename T, typename Call>
    Result<T> ask(Call &&call);
    template <typename Out, typename Call>
    Result<bool> askBack(Call &&call, Out &out);
    template <typename Call>
    Status askValueBack(Call &&call, qint32 &value);
    template <typename Read>
    Result<QVariant> local(Read &&read) const;

    QDBusConnection m_bus;
    QString m_driver;
    ComBrevokHadrelKaliverInterface *m_iface;   // children: gone with the object
    ComBrevokHadrelImageInterface *m_imageiface;
    QMetaObject::Connection m_events;
    QMetaObject::Connection m_changes;
    quint32 m_link = 0;
    QMetaObject::Connection m_dropped;
    QMetaObject::Connection m_unknown;
    State m_state = State::Live;
    PumpImage m_image;
    bool m_mirrored = false;
    bool m_mirrorreads = true;
    int m_calltimeout = CallTimeoutMs;
    bool m_unanswered = false;
    bool m_probing = false;          // a probe is on its way
    QTimer *m_probetimer = nullptr;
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
    // the caller's events run, until the driver has searched for the pump, then fills the
    // object's copy of the image. Does nothing while a connector of a running driver is held;
    // after release() or driverGone it makes a fresh pump object. A driver that leaves the bus
    // without answering (it ended, or was killed, while this call waited) is replaced: the call
    // is made once more, to the driver the bus starts then.
    void create();
    Status tryCreate();
    // A connector is held and its driver is still there.
    bool isCreated() const;
    qint32 id() const { return m_id; }

    // The pump object of the last create(): valid until release() or the next create(), and
    // after those until control returns to the event loop (it is deleted with deleteLater).
    // Null before the first create() and after release(). After driverGone it is still the old
    // object, whose calls fail with DriverGone.
    Kaliver *kaliver() const { return m_kaliver.data(); }
    // The unique bus name of the driver of the last create().
    QString driverName() const { return m_driver; }

    // Counts this client down in the driver; the pump object's calls fail with NotConnected
    // from here on. Never fails; nothing to do when the driver has ended already. Waits for
    // the driver's answer at most the call time-out: a driver that does not answer then (it is
    // stopped or stuck) takes the release when it runs again, and may end with it. Until it
    // has answered something since, or left the bus, no connector is created at it
    // (ReleaseWatch).
    void release() noexcept;
    // How long release() and Class_Terminate wait for the driver (Kaliver::CallTimeoutMs
    // unless set).
    void setCallTimeout(int ms) { m_calltimeout = ms; }
    // The connector's termination steps, called explicitly.
    void Class_Terminate();
    Status tryClass_Terminate();

    // For a window that takes the serial port over: waits, letting events run, until the
    // driver (of the last create(), else any) has left the bus, and with it closed the port.
    // False when it is still there at the deadline.
    bool waitDriverGone(QDeadlineTimer deadline);

signals:
    // The driver of the held connector has left the bus (ended or crashed). Not emitted after
    // release().
    void driverGone();

private:
    Status createOnce(bool *driverVanished);
    void onDriverUnregistered();

    QDBusConnection m_bus;
    QPointer<Kaliver> m_kaliver;
    std::unique_ptr<ComBrevokHadrelConnectorInterface> m_driveriface;   // the driver that created it
    QDBusServiceWatcher *m_watcher = nullptr;
    QString m_driver;
    qint32 m_id = 0;
    bool m_gone = false;
    int m_calltimeout = Kaliver::CallTimeoutMs;
};

// The drivers that have not answered a release yet. A Create sent to such a driver would be
// taken after that release: the driver may count its last client down and end just after it
// has answered the Create, leaving the new client with a pump object of a driver that is gone.
// Each is watched until it answers a call sent after the release (so the release has been
// taken) or leaves the bus; Connector::create() fails with TimedOut at such a driver
// meanwhile, without asking it.
class ReleaseWatch : public QObject {
    Q_OBJECT
public:
    static ReleaseWatch &instance();

    // A release to driver (a unique name) on bus went unanswered.
    void watch(const QDBusConnection &bus, const QString &driver);
    // Whether some driver on bus (or driver itself, when given) has a release unanswered.
    bool pending(const QDBusConnection &bus, const QString &driver = QString()) const;

signals:
    // A watched driver took its release or left the bus.
    void settled();

private:
    struct Entry;
    ReleaseWatch() = default;   // a child of the application
    static QString busid(const QDBusConnection &bus);
    void probe(const QString &key);
    void settle(const QString &key);

    QHash<QString, std::shared_ptr<Entry>> m_entries;   // by bus id and driver name
};

} // namespace hadrel
