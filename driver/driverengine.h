#pragma once
// The driver's engine: the one owner of the pump line. Every 28 ms a poll tick begins a step:
// take in the pump's answer to the last command (framed at the prompt, checked and routed to the
// image and to the clients as PumpReady), then send one command: a client's queued command
// first, else the next read of the poll rotation (three fast polls, one normal, one slow).
//
// The engine runs on the caller's event loop and has no thread of its own. It never waits inside
// a handler for what another handler must do: every wait is a phase of the engine that it leaves
// to the event loop and comes back to on a timer or on the line's bytes (the rest of a reply, the
// identity answer a write waits for, the red flash and settle of a time-out). Only short blocking
// waits on the port itself remain, which let nothing else run. The state is plain public data,
// as the driver's windows and the pump object read and set it directly.

#include "driverenums.h"
#include "enginereport.h"
#include "imagedecoders.h"
#include "pumpreply.h"
#include "linerule.h"
#include "linewait.h"
#include "serialport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>

class DriverEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int QueueSlots = 151;
    static constexpr int PollIntervalMs = 28;
    static constexpr int ReplyTimeoutMs = 500;
    static constexpr int StartDelayMs = 1000;
    static constexpr int ReplyStartWaitMs = 31;   // a reply must begin within this
    static constexpr int TimeoutPauseMs = 30;
    static constexpr int RedFlashMs = 300;
    static constexpr double TimeoutSettleSeconds = 0.3;

    explicit DriverEngine(QObject *parent = nullptr);
    ~DriverEngine() override;

    // The line: an open port the engine uses but does not own. nullptr detaches it. While
    // attached the port reads quietly: the engine takes in what came on its own clock.
    void setport(platform::SerialPort *port);
    platform::SerialPort *port() const { return m_port; }
    // What the engine shows and where accepted replies go; both default to doing nothing.
    // Neither is owned.
    void setreport(EngineReport *report);
    void setdecoders(ImageDecoders *decoders);

    // ---- send queue ----
    std::array<QString, QueueSlots> sendqueue;
    std::array<quint32, QueueSlots> sendpump{};     // the pump each command was queued for
    std::array<QByteArray, QueueSlots> sendwant{};  // and the identity its client saw, if kept
    std::array<qint64, QueueSlots> sendqueuedat{};  // when it was queued (monotonic ms)
    std::array<qint64, QueueSlots> sendstalled{};   // how long the driver had stood still by then
    std::array<quint32, QueueSlots> sendlink{};     // the link its client named (0: none)
    qint16 queuereadindex = 0;
    qint16 queuewriteindex = 0;
    qint16 queuecount = 0;
    qint16 waitingcount = 0;

    // ---- poll lists ----
    std::array<QString, 3> fastpollist;
    std::array<QString, 4> normalpollist;
    std::array<QString, 13> slowpollist;
    std::array<QString, 10> initreadlist;
    std::array<int, 6> writeaddresses{};   // of the driver's own writers
    qint16 fastpolindex = 0;
    qint16 normalpolindex = 0;
    qint16 slowpolindex = 0;
    bool normalturn = false;
    bool slowturn = false;

    // ---- engine flags ----
    bool queuehold = false;
    bool writehold = false;
    bool pollsuspend = false;
    bool pollsoff = false;
    bool sendblock = false;
    bool replyawaited = false;
    bool enginebusy = false;   // a step runs: its reply or an identity answer is awaited
    // A pump's bootloader answered on the line, or the line was taken without a port test and
    // may be one. A bootloader takes every byte as a request ('m' writes a flash page, 'e'
    // erases the chip), so nothing at all goes out while this stands: no poll, no queued
    // command, no initial read. Only a port test that a pump passes with its prompt ends it.
    bool bootloaderline = false;
    QString silentwhy;   // why, for the log: "pump in bootloader mode", "port not tested"

    // ---- the line's rule ----
    // Which pump answers is told by the line alone (linerule.h): the rule decides, the engine
    // sends, reads and tells. Every link step is announced (linkbegun); what went out unanswered
    // before a break, and the writes that will not go out, are reported dropped; writes given up
    // at the bound are told (pumpunknown).
    static constexpr int LinkBoundMs = LineRule::BoundMs;
    // The rest of a begun identity reply that a write waits for is read in one piece for at most
    // this long, so that the write can follow its last byte at once.
    static constexpr int GateRestMs = 60;
    // While the write's identity read is awaited, the engine watches the line in slices of this
    // length, passing events between them.
    static constexpr int GateSliceMs = 10;
    const LineRule &linerule() const { return rule; }
    bool linking() const { return rule.linking(); }
    // A link step: both reads before anything else (a running one has its reads asked again).
    // tested: the information text was read by the port test that found the pump: this link's.
    void beginlink(const QString &why, bool tested = false);
    void endlink();
    // Another line (a port tested or taken untested): nothing known of the last line's pump
    // holds for it, and nothing queued for that pump goes out on it.
    void newline();
    // The line answered in a way no reply shows (the driver's own pump reset read the pump's
    // answer itself): nothing counts as unanswered.
    void lineanswered();
    // The port test's answer took ms to come: the pump's lateness shown on this line.
    void porttestanswered(qint64 ms) { rule.shownlate(ms); }
    // The link the information text the image holds was read in (0: none, or no pump's): a
    // client takes the text for the pump of its link only when the two match, since the text
    // stays until a pump's information reply replaces it, also after the line moved on.
    quint32 informationlink() const { return m_infolink; }
    // The port search's text is the link's it found the pump in.
    void informationinlink() { m_infolink = rule.link(); }
    // The pump's identity (its 8 EEPROM bytes from 0x80) as last confirmed on this line; empty
    // until read.
    QByteArray pumpidentity() const { return rule.identity(); }
    // Takes the commands that change the pump (writes, "pon", "pof") out of the queue and
    // reports them: they were meant for a pump that is not known to be on the line. Unless
    // allwrites, only those for another pump than the one known on the line.
    void dropqueuedwrites(bool allwrites = true);
    // The line under a running step was changed (CommPort): the step ends as a time-out ends
    // it, and nothing of the old line's reply is kept.
    void endstep();
    // Writes one command line as the driver's own, outside the queue and the rule (the pump
    // reset's writes, whose replies are not read).
    bool sendown(const QString &command);

    // ---- bookkeeping ----
    QString receivebuffer;
    QString replydata;
    QString lastsend;
    QString lastreceived;
    QString lastsentcommand;
    QString lastqueuedsent;
    QString lastechoed;
    QString lastfailed;
    qint16 resendcount = 0;
    QString inbuffer;            // what the in-buffer box last showed

    // ---- counters of the speed display ----
    int sentcount = 0;
    int receivedcount = 0;
    int fastpolcount = 0;
    int initcount = 0;
    // Bytes written to and read from the line since the engine was made (for rate figures).
    qint64 linebytesout = 0;
    qint64 linebytesin = 0;
    // Identity reads for a write whose answer the driver took too long to follow (told in the
    // diagnostics log).
    int stalegatereads = 0;

    // ---- diagnostics switches ----
    bool makeerror = false;
    bool debugdumps = false;
    bool dumpfreeze = false;

    // ---- clients and the pump object ----
    qint32 conusers = 0;        // no events while no client is connected
    QString lasteventcommand;

    // ---- deferred requests (carried out by the tick through ondriversub) ----
    qint16 driversubstate = 0;
    bool driversubrunning = false;
    qint16 lastdriversub = 0;
    std::function<void(int code)> ondriversub;
    // Records a request (codes 1 to 5). A tick from the event loop carries it out once the line
    // is idle (no step, time-out, port search or recovery under way); when no poll timer runs,
    // the event loop does.
    void requestdriversub(int code);
    // A request's work is over (it may span many events): the next one may start.
    void requestdone();
    // Sends what waits in the queue without polls, then waits for the reply to the last command;
    // done() follows, with the queue emptied. Runs on steps of its own, every tick.
    void drain(std::function<void()> done);
    bool draining() const { return m_drain.active; }

    // ---- timers ----
    QTimer LFpolltimer;
    QTimer LFtimeouttimer;
    QTimer starttimer;

    // ---- procedures ----
    void maakpollijsten();
    // want: the identity of the pump a write is for (empty: the pump confirmed on the line);
    // link: the link its client saw it in (0: none named).
    bool queuecommand(const QString &text, const QByteArray &want = {}, quint32 link = 0);
    // pump: the pump it was queued for (the one on the line unless given).
    bool requeuefront(const QString &text, std::optional<quint32> pump = std::nullopt, const QByteArray &want = {});
    // Empties the queue; what it held is reported (commandsdropped). With lost (the line lost,
    // a reply that never ended) also the client commands sent since the pump's last reply:
    // they may never have reached it.
    void emptyqueue(bool lost = false);
    void CommSendHndl();
    void LFpolltimer_Timer();
    // One step: the receive phase (when a reply is awaited), then one send, and for a write the
    // watch for its identity answer. It runs over as many events as the line takes.
    void doeReceiveSendEvent();
    void dispatch(QString &replytext);
    void LFtimeouttimer_Timer();
    void starttimer_Timer();
    void restarttimeout();
    // Starts polling 1 s from now (the port search does this once a pump answered).
    void startpolling();
    // The bootloader is on the line: the queue is emptied and nothing is sent from now on.
    void bootloaderfound();
    // The line was taken without a port test: silent as for a bootloader, until a test passes.
    void untestedline();
    void mPumpReady(prCommand &mCommand, QString &mPumpCommand, QString &mBuffer);

    // ---- members of the pump object that act on the engine ----
    // Queues a client's command: false when it was not queued (held, the queue full, or a
    // line end inside the text, which would go out as two commands counted as one).
    bool PumpWrite(const QString &sendCommand);
    // The same for the pump whose identity the client saw (the data of a reply to "re 80 8";
    // empty: the pump on the line) in link (the number PumpChanged gave; 0: none named): a write
    // for another pump than the one known on the line, or given for a link before the last
    // break, is named dropped at once (and answered true); queued, it goes out only to that pump.
    bool PumpWriteFor(const QString &sendCommand, const QString &identity, quint32 link = 0);
    bool blokdriverevents(bool &blokaan);
    // On: polling runs (at once); off: request 3 stops it at the next tick.
    bool SetPollsAan(bool PollllsON);
    bool SendCommandWaiting(qint32 &WaitCommands);

    // The line's one machine: what is done with the line between events. The engine's own
    // steps and a reply time-out, or one of the driver's other states (drivercore.h), each of
    // which has the line alone until it hands it back.
    enum class Phase {
        Idle,      // no step runs: the next tick begins one
        Receive,   // a step waits for the reply to what went out
        Watch,     // a step watches the line for the identity answer a write waits for
        Flash,     // a reply time-out: the status box shows red
        Settle,    // then the line settles before it is read again
        Pause,     // and the next step waits a moment more
        Search,    // the port search tests the COM ports one after another
        Switch,    // the port switch tests the port asked for (and the old one again)
        Reset,     // the pump reset: the pump restarts, and its answer is read
        Lost,      // the line was lost: it is looked for every 2 s
        Found,     // it opened again and settles before it is taken anew
    };
    Phase phase() const { return m_phase; }
    // One of the driver's other states has the line.
    bool held() const { return m_phase >= Phase::Search; }
    // A state of the driver's takes the line: whatever ran on it ends first (a step, a
    // time-out's flash and settle, another state), so that a loss, a time-out and a settle never
    // run beside each other. The reply time-out stops until the line is handed back.
    void takeover(Phase state);
    // The state is over: the engine's steps run again, and a request waiting for its turn.
    void handback();

signals:
    // An accepted reply, raised once per client round; handlers may change the arguments and
    // later handlers see the change.
    void PumpReady(prCommand &kind, QString &prPumpCommand, QString &prBuffer);
    // Client commands (and the driver's own queued ones) that will not go out: emptied from
    // the queue, refused by a hold or a full queue, or sent to a line that was lost. Each
    // write's copies are named as they were queued.
    void commandsdropped(const QStringList &commands);
    // A link step began: the pump behind the line may be another one (why: the break, the
    // port change, "another pump answers", ...); link: the number of the link it begins.
    void linkbegun(const QString &why, quint32 link);
    // Writes were dropped because no pump could be confirmed on the line within the bound.
    void pumpunknown(const QString &why);
    // A command of the queue went out on the line.
    void queuedsent(const QString &command);

private:
    quint32 m_infolink = 0;
    void reportdropped(const QStringList &commands);
    QStringList queued() const;
    struct Slot {
        QString command;
        quint32 pump;
        QByteArray want;
        qint64 queuedat;
        qint64 stalled;
        quint32 link;
    };
    void putslot(qint16 index, const Slot &slot);
    // Every write held past the bound since it was given is dropped and told.
    void writespastbound(qint64 now);
    QList<Slot> queuedslots() const;
    void silence(const QString &why);
    bool startrequest();
    void runpendingrequest();
    bool portopen() const;
    void updatequeuelabels();
    void wrongcommand(const QString &echo, const QString &replytext);
    void rejectedreply(const QString &echo);
    void errdump(const QString &title, const QString &firstline);
    void resendrule();
    void handleinformation(const QString &echo);
    QString takepoll();
    double bytetimems();   // one character on the line
    // The phases of a step: each runs until it must wait, and then leaves a wake behind.
    void receive();
    void afterreceive();
    void watch();
    void afterwatch();
    void stepdone();
    void handlereply(const pumpreply::Framing &f);
    void takeline();
    void wake(int ms, bool ondata);
    void woken();
    void drainpass();
    QString stamp() const;

    QPointer<platform::SerialPort> m_port;
    // While set, what a step sends is gathered here and goes to the port in one write: the two
    // copies of a write leave together, so that nothing can come between them on the line.
    QByteArray *m_outgoing = nullptr;
    NullReport m_nullreport;
    ImageDecoders m_nulldecoders;
    EngineReport *m_report = &m_nullreport;
    ImageDecoders *m_decoders = &m_nulldecoders;
    int m_speedsecond = -1;
    qint64 m_nextsecondms = 0;   // monotonic time from which the next second may have begun
    Phase m_phase = Phase::Idle;
    LineWait m_wait;           // the phase's wake
    // The receive phase of the running step: the time it has waited for a reply to begin (at
    // most ReplyStartWaitMs in all), since when it waits now, and whether a reply of this step
    // answered another command than the last one (then it reads on).
    qint64 m_startwaited = 0;
    qint64 m_startwaitfrom = -1;
    bool m_echomismatch = false;
    bool m_receiveonly = false;   // the step sends nothing (the drain's wait for the last reply)
    qint64 m_restuntil = -1;      // the watch reads the rest of a begun answer in one piece till then
    struct Drain {
        bool active = false;
        bool sending = true;   // still sending what waits; then waiting for the last reply
        int passes = 0;
        int tries = 0;
        std::function<void()> done;
    };
    Drain m_drain;
    QTimer m_draintimer;
    LineRule rule;
    Slot m_lastsent;               // the last command sent from the queue
    LineRule::Answer m_answer;     // which request the last reply answered
    // The write whose copies are going out, for the log of a copy dropped after the other one
    // was carried out.
    struct WriteCopies {
        QString command;
        int sent = 0;
        int answered = 0;
    };
    WriteCopies m_writecopies;
    // The moment of the read that brought the last bytes, and of the look at the line before it.
    qint64 m_lastpiecems = -1;
    qint64 m_lookbeforepiecems = -1;
    qint64 m_lookms = -1;   // of the last look at the line
    QByteArray takeinput();
    // Waits on the line at most ms without passing events; true when bytes came.
    bool waitline(int ms);
    void checksilence();
    static constexpr int HeartbeatMs = 100;
    QTimer m_heartbeat;
    bool stoodstill();
    qint64 replylimit() const;
    qint64 m_sentran = -1;      // when the last request went out, on the same clock
    qint64 m_timeoutfrom = 0;   // the reply time-out's start, on the clock of the time the driver ran
    void answered(const QString &replytext);
    void linebreak(const QString &why);
    void identityread(const QByteArray &identity);
    void writesnotsent(const QString &why);
    QString m_bytetimesettings;   // the settings bytetimems() last read, and its answer
    double m_bytetime = 0.0;
};
