#pragma once
// The driver process's state: the pump line, the engine, the pump image and the clients.
// One instance lives as long as the process. The bus services (ConnectorService and
// KaliverService) translate calls into the operations here; the windows show what it reports.

#include "driverengine.h"
#include "driverimage.h"
#include "linewait.h"
#include "comports.h"
#include "serialport.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class DriverCore : public QObject {
    Q_OBJECT
public:
    explicit DriverCore(QObject *parent = nullptr);
    ~DriverCore() override;

    platform::SerialPort LFcomobj;
    DriverEngine engine;
    DriverImage image;

    // ---- clients ----
    qint32 monusers = 0;
    bool driverclosing = false;
    bool sharedkaliver = false;       // the one pump object exists
    QVariant mwtmrFastPoll;           // kept for clients; nothing uses it
    qint16 requestedport = 0;

    qint32 conusers() const { return engine.conusers; }

    // What the windows show; the engine reports through the same object.
    void setreport(EngineReport *report);
    EngineReport *report() const { return m_report; }

    // The client steps. Connector_Initialize returns when the pump object exists; for the
    // first client that includes the port search.
    void Connector_Initialize();
    void Connector_Terminate();

    // ---- port search, port file and recovery ----
    // The search, the switch, the pump reset's wait and the recovery are states of the line's
    // one machine (DriverEngine::Phase): each takes the line over and hands it back at its end.
    static constexpr int PumpTestMs = 2000;        // a port's answer to "i" must come within this
    static constexpr int SearchPorts = 16;
    static constexpr int RecoveryRetryMs = 2000;
    static constexpr int RecoverySettleMs = 1000;
    static constexpr const char *PortSettings = "19200,n,8,1";

    // Searches the COM ports for the pump, from the port in the port file (else defaultport),
    // and starts polling where one answers. The search runs on from the event loop, one port
    // test after another; searchended() tells its end.
    void openstartpoort(int defaultport);
    void zoekpoort(int tries, int port);
    bool searching() const { return m_search.active; }
    // After a search that found no pump: each port tried and what it gave (device missing,
    // busy, no answer), for the diagnostics log, the error output and the monitor's start-up
    // log. Empty once a pump answered.
    QString portsearchreport;
    // The pump test on the open port: done(true) when a pump or its bootloader answered "i". A
    // bootloader puts the engine in its bootloader state (nothing is sent); a pump ends it.
    void sendrequests(int port, std::function<void(bool passed)> done);
    static QString portfile();          // the port file in the data folder
    static QString legacyportfile();    // the port file of older installations
    // The port index (COM number - 1) stored in a port file; nothing when unreadable.
    static std::optional<qint16> readportfile(const QString &path);
    // Writes the port file for port; false when it could not be written.
    static bool writeportfile(int port);
    // The port switch to requestedport (back to the old port when no pump answers there);
    // done() follows its end.
    void wisselpoort(std::function<void()> done);
    // The recovery of a lost line: looked for every 2 s, settled 1 s once it opens, then linked
    // anew; lost again before that, looked for anew.
    void USBerrorsub(int fault);
    // The recovery has the line: it looks for it, or it settles.
    bool recovering() const
    {
        return engine.phase() == DriverEngine::Phase::Lost || engine.phase() == DriverEngine::Phase::Found;
    }

    // ---- deferred requests ----
    static constexpr int ResetAnswerLength = 90;
    int resetsilencems = 3000;       // the pump restarts after a reset
    int resetanswerboundms = 3000;   // then it must answer "i" within this
    int shortpausems = 24;
    // Starts request code from the poll tick; it tells its end through driversubEnded.
    void driversub(int code);
    void pumpreset();

    // Ends the driver when the last client has gone (or a signal, or the bus gone, asks it to):
    // polls off, timers stopped, port closed, windows gone, process ended. With lastclient the
    // process goes on when a client was counted in meanwhile (one whose Create waited for the
    // port search, answered as the search ends here).
    void closedriver(bool lastclient = false);
    // Ends the driver at once without waiting for the clients (the shutdown code of remote
    // register 5), as the status window's abort button does.
    void abortdriver();
    std::function<void()> abort;
    // How the process ends; tests replace it. The default leaves the event loop.
    std::function<void()> endprocess;

    // The +1 / -1 buttons of the diagnostics window: the client count by hand.
    void changeusers(int delta);
    // blokdriverevents of the client with bus name owner (empty: not a bus client). The
    // bracket of a client ends with its last connector (clientgone).
    bool blokdriverevents(bool &on, const QString &owner);
    // A client holds no connector any more.
    void clientgone(const QString &owner);

    // Members of the pump object that need more than the engine or the image.
    bool CommPort(qint16 port);
    bool GETCommPort(qint16 &port) const;
    bool SETCommPort(qint16 port);
    bool SetInalleenReceivePolls();
    void wachtopwaiting0();
    bool DoPumpReset();
    void SetDebug(bool on);
    bool isuitsubs() const;
    // The engine's queue as the image's writers take it.
    DriverImage::QueueCommand queue();

signals:
    // A pump was linked anew, or the line broke: a port switch that ended on a pump, the line
    // found again after its loss, a break (a reply time-out, a request unanswered, no reply),
    // or another pump's identity in a reply. The pump behind the line may be another one: its
    // identity and information line are asked for again, and clients take it anew.
    void pumpchanged(int port, const QString &why, quint32 link);
    // No pump could be confirmed on the line within the link step's bound: the writes held
    // for it were dropped (commandsdropped before this).
    void pumpunknown(int port, const QString &why);
    void usersChanged(qint32 conusers, qint32 monusers);
    void driversubStarted(int code);
    void driversubEnded(int code);
    // The port search is over (a pump found or not).
    void searchended();

private:
    void endrequest(int code);
    void searchport();
    void searchtested(bool passed);
    void searchnext();
    void searchdone(bool found);
    void endsearch();
    void testanswer();
    void testdone();
    void switchback();
    void switchdone(int linked);
    void resetsent();
    void resetanswer();
    void resetdone(bool answered);
    void linelost();
    void notelost();
    void lostagain();
    void recoverytry();
    void recovered();
    void resetlost();
    void bootloaderstatus(int port);
    bool openlostdevice();
    void Kaliver_Initialize();
    void Kaliver_Terminate();
    void rewriteusers();
    void pumplinked(int port, const QString &why, bool tested = false);

    QString m_sendblockowner;   // the client whose bracket holds the sending back
    // The device the recovery looks for: the path that was lost and its USB identity.
    QString m_lostpath;
    platform::SerialDeviceInfo m_lostidentity;
    bool m_lostpty = false;      // the line lost was a pseudo-terminal
    QString m_lostentry;         // its COM entry as it stood then
    bool m_lostrecorded = false; // that entry recorded the terminal (platform::comPortEntryRecords)
    QString m_refusedentry;      // the entry whose terminal was last refused, said once
    int m_recoveryfault = 0;
    QString m_recoverysavedtext;
    qint16 m_recoverysavedregister = 0;
    LineWait m_recoverywait;

    // The port search: where it stands.
    struct Search {
        bool active = false;
        int tries = 0;
        int port = 0;
        int lastopened = 0;
        QStringList tried;
    };
    Search m_search;
    // The pump test on one port: what came, and until when it may still come.
    struct PortTest {
        int port = 0;
        QByteArray answer;
        qint64 cap = 0;
        qint64 deadline = 0;
        qsizetype earlierreplies = 0;
        qint64 sent = 0;        // when its "i" went out
        qint64 complete = -1;   // and when its answer was whole
        std::function<void(bool)> done;
    };
    PortTest m_test;
    LineWait m_testwait;
    struct PortSwitch {
        int oldport = 0;
        int oldregister = 0;
        int port = 0;
        std::function<void()> done;
    };
    PortSwitch m_switch;
    // The pump reset's pauses and its wait for the pump's answer.
    LineWait m_resetwait;
    qint64 m_resetdeadline = 0;
    int m_resetcopies = 0;
    QMetaObject::Connection m_resetsent;
    QMetaObject::Connection m_resetdropped;

    NullReport m_nullreport;
    EngineReport *m_report = &m_nullreport;
};
