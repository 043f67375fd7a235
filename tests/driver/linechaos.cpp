#include "linechaos.h"

#include "hadrelclient.h"
#include "linerelay.h"
#include "memorymap.h"
#include "nowhereports.h"
#include "privatebus.h"
#include "pumpidentity.h"
#include "pumpsim.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace linechaos {

namespace {

constexpr int BoundMs = 3000;          // a write held longer is dropped and told
constexpr int ReplyTimeoutMs = 500;
constexpr int QuietMs = 1000;          // something goes out at least this often
constexpr int PollShareMs = 5000;      // and a poll at least this often
constexpr int LatelyPolledMs = 1000;   // a part's next mix waits for a poll within this
constexpr int HeldQuietBeforeMs = 2000;   // the held turns begin once every fault is over this long
constexpr int HeldSettleMs = 2500;        // and the pump has had its pace for this long
constexpr int HeldLateMs = 540;           // the pump's lateness under them, and up to 80 ms more
constexpr int CalmMs = 3000;           // after the last fault, before the run's last checks
constexpr int RecoveryMs = 2000;       // the driver looks for a lost line this often
constexpr int SettleMs = 1000;         // and settles one it opened again this long before it tells it
constexpr int ExpiryToleranceMs = 50;  // the rig's clock against the driver's, at a bound
constexpr int MostWaiting = 10;        // requests waiting on the line for one pump, at the most
constexpr int BreakHeardMs = 250;      // a break told reaches the rig within this, when it is not held up

qint64 steadyms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ispoll(const QByteArray &line)
{
    return line == "rm 80 10" || line == "rm 115 b" || line == "rm 1f0 e";
}

// The identity a reply of the line's record answers: the driver's "re 80 8", its 8 bytes and the
// prompt. A reply cut short has no prompt, so the relay's record of it runs on into the next reply
// (the link step's identity read right after the break the cut made), which the driver takes all
// the same; hex data never holds an 'r', so the last echo of the read begins that reply. Noise
// glued to the echo (no line end before it) spoils the reply for the driver: none. Empty as well
// when the record ends with another reply.
QByteArray identityanswer(const QByteArray &record)
{
    const qsizetype at = record.lastIndexOf("re 80 8");
    if (at < 0 || (!record.left(at).trimmed().isEmpty() && !record.left(at).contains('\n')))
        return {};
    const QList<QByteArray> lines = record.mid(at).trimmed().split('\n');
    if (lines.size() != 3 || lines[0].trimmed() != "re 80 8")
        return {};
    const QByteArray identity = QByteArray::fromHex(lines[1].trimmed());
    if (identity.size() != 8 || lines[1].trimmed().size() != 23)
        return {};
    return identity;
}

// The poll rotation's normal and slow lists' reads that nothing but the rotation sends (the
// information line's reads after it share the others).
bool onlypoll(const QString &line)
{
    static const QStringList only = {QStringLiteral("rm 95 4"), QStringLiteral("rm 110 2"), QStringLiteral("rm 112 2"),
                                     QStringLiteral("rm 9b 2"), QStringLiteral("rm 9d 2"),  QStringLiteral("re 50 2"),
                                     QStringLiteral("rm 36"),   QStringLiteral("rm 30"),    QStringLiteral("rm 32")};
    return only.contains(line);
}

// The poll rotation's slow list, but its identity read (a write's reads are the same line).
bool isslowpoll(const QString &line)
{
    static const QStringList slow = {QStringLiteral("rm 9b 2"), QStringLiteral("rm 9d 2"), QStringLiteral("re 50 2"),
                                     QStringLiteral("rm b0 10"), QStringLiteral("re 30 8"), QStringLiteral("re 20 8"),
                                     QStringLiteral("rm 36"),   QStringLiteral("rm 30"),   QStringLiteral("rm 32"),
                                     QStringLiteral("re 90 8"), QStringLiteral("rm c0 10"), QStringLiteral("re 10 10")};
    return slow.contains(line);
}

struct Profile {
    int delay = 2;        // ms before a reply begins
    int jitter = 0;       // and up to this much more
    int chunks = 0;       // replies handed over every so many ms (0: as they come)
    bool inturn = false;  // the delay counted from the end of the reply before (one request at a time)
    int late() const { return delay + jitter + chunks; }
    // A pump that answers in turn takes its time over every request: the link step's reads, the
    // first reads after it and what waits in the queue go before the polls, one by one.
    int backlog() const { return inturn ? 12 * (delay + chunks + 40) : 0; }
    QString text() const
    {
        QString t = inturn ? QStringLiteral("in turn, %1 ms after the reply before").arg(delay)
                           : QStringLiteral("late %1 ms").arg(delay);
        if (jitter > 0)
            t += QStringLiteral(", jitter %1 ms").arg(jitter);
        if (chunks > 0)
            t += QStringLiteral(", chunks every %1 ms").arg(chunks);
        return t;
    }
};

// What the rig did to the line, the driver or the machine.
enum class Kind { Move, Cut, Spoil, Noise, Loss, Stop, Starve, Load, Reset, Switch, Leave, Burst, Restart,
                  Unmade /* a move whose moment never came */,
                  Silent /* the pump on the line silent past what the driver allows, the run's own threads held up */ };

struct Fault {
    Kind kind = Kind::Move;
    qint64 start = 0;
    qint64 end = -1;   // -1 while it lasts
    int from = -1;     // a move: the pump the line led to, and the one it leads to
    int to = -1;
    qint64 patience = 4000;   // a move: how long its moment is waited for
    int late = 0;             // the latest pump's lateness when it began
    QString what;
};

struct Write {
    bool forpump = false;     // given with PumpWriteFor
    QString command;
    QByteArray identity;      // the identity it was given for
    quint32 link = 0;         // and the link it names (0: none)
    quint32 linknow = 0;      // the driver's link as the clients knew it at the giving
    int seenpump = -1;        // the pump its client read that identity from (-1: not known)
    qint64 given = 0;
    bool held = false;        // given while the driver holds writes back (a pump reset): it may vanish
    // Given with no link for a blank identity the moment the driver told a break (when that
    // came, -1: not so), before the pump's identity could be read again.
    qint64 afterbreak = -1;
    int reached[3] = {0, 0, 0};
    int named = 0;
};

struct Read {
    QString command;
    qint64 given = 0;
    int slowness = 0;   // what the pumps' pace allowed it when it was given
    bool held = false;
    bool answered = false;
    int named = 0;
    // When the line carried it and to which pump (-1: not yet), and when its reply came back.
    qint64 sentat = -1;
    int sentto = -1;
    qint64 replyat = -1;
    // When it first went out into a gap, reaching no pump (-1: never), and whether it went out
    // again since, to a pump.
    qint64 lostat = -1;
    bool resent = false;
    // The reads given before it that still waited (the driver's queue answers them first), and
    // the longest a pump answering in turn took over a request while it waited.
    int ahead = 0;
    int turn = 0;
};

struct LineSeen {
    int pump;
    QString line;
    qint64 at;
};

// An identity reply as the line delivered it, from the pump that gave it.
struct IdReply {
    int pump;
    QByteArray identity;
    qint64 at;
};

// An identity read as the writing client saw it.
struct SeenRead {
    QByteArray identity;
    quint32 link = 0;
    int pump = -1;
    qint64 at = 0;
};

// The writes named in one CommandsDropped, as they stood then (a write whose copies are all told
// leaves the rig's books at once), until the rig knows why.
struct Drop {
    std::vector<Write> writes;
    qint64 at = 0;
};

// The whole deck's runs keep the draws of the seed alone; a part's come from the seed and the
// part together.
QRandomGenerator seeded(const Options &o)
{
    if (o.part == Part::Whole)
        return QRandomGenerator(o.seed);
    const quint32 seed[] = {o.seed, quint32(o.part)};
    return QRandomGenerator(seed, 2);
}

class Rig : public QObject {
public:
    explicit Rig(const Options &o) : m_o(o), m_random(seeded(o)) { m_clock.start(); }
    ~Rig() override { teardown(); }

    Result result;

    bool setup();
    void runfor(int seconds);

private:
    qint64 now() const { return m_clock.elapsed(); }
    qint64 fromsteady(qint64 ms) const { return ms - m_steadybase; }
    void say(const QString &line) const
    {
        if (m_o.say)
            m_o.say(QStringLiteral("[%1] ").arg(now() / 1000.0, 7, 'f', 3) + line);
    }
    void event(const QString &line) const
    {
        if (m_o.verbose)
            say(line);
    }
    void violate(const QString &what);
    void teardown();

    // ---- the draws
    Profile drawprofile();
    void applyprofile(int pump, const Profile &p);
    void nextevent();
    void drawfault();
    void drawmove();
    void drawcopies();
    void drawspoil();
    void drawnoise();
    void drawloss();
    void drawdoubleloss();
    void drawsettleloss();
    void drawlinkstepbreak();
    void linkstepbreak();
    void settlefault();
    void judgesettlestop(qint64 t, const QString &why);
    bool driverholdsline(bool anyterminal = false) const;
    void noteline();
    void judgefound(qint64 t);
    void drawcalm();
    void drawchunkedcalm();
    void drawlatecalm();
    void drawinturncalm();
    void drawinturnreads();
    void drawreadqueue();
    void drawowedqueue();
    void owedbreak();
    void losenextrequest(int current, qint64 until, const QString &when);
    void readqueued(int pump, qint64 until);
    void giveread();
    void calm(int kind);
    void drawstarvedcut();
    void drawstop();
    void drawstall();
    void drawlookalike();
    void drawblankbreak();
    bool blankonline(void (Rig::*mix)());
    void drawblankgap();
    void drawinturnswitch();
    void drawlostnumber();
    void lostnumber();
    void drawsettlestop();
    void drawowedswitch();
    void drawlinkgap();
    bool lostunnamed(const Read &r, qint64 t);
    void drawinfobreak();
    void drawinturnslow();
    void inturnbreak(const QString &why, qint64 t);
    void inturnslowend(int current, qint64 until, qint64 last);
    void drawheldturns();
    void heldturn();
    bool heldbreak(const QString &why, qint64 t);
    void slowerpace();
    void paceleft(int before);
    bool queuedbehind(const Write &w, qint64 t) const;
    void writedone(const Write &w, qint64 t);
    int readslowness() const;
    int waitingreads() const;
    int turnms() const;
    void keepturns();
    void stepbegun(qint64 t);
    void stepread(const sim::LineRelay::Traffic &tr, qint64 at);
    qint64 queuedahead(const Read &r) const;
    void infobreak();
    void dealdeck();
    void playdeck();
    void drawstarve();
    void drawload();
    void drawprofilechange();
    void drawswitch();
    void drawburst();
    void drawlongburst();
    void drawquiet();
    void move(int to, int gap, sim::LineRelay::Moment moment, const QByteArray &prefix = QByteArray());
    void cut();
    void lose(int backms);
    void stopdriver(int ms);
    void continuedriver();
    // A stop lasts stopms and up to stopspread more (-1: stopms - 100 more).
    void starve(int cycles, int stopms = 800, int runms = 150, int runspread = 250, int stopspread = -1);
    void load(int children, int ms);
    void endload();
    void reset();
    void portswitch(qint16 port);
    void watchrequest(Kind kind, qint64 startedat);
    void leave();
    bool connectclients(QString *error);
    void restart();
    void drawlaterestart();
    void restartdriver(bool late);
    void latefirstreplies(int pump, const Profile &slow, int from, qint64 until, qint64 exclusive);
    void burst(int ms);
    void aliascase();
    void tryalias();
    // ---- a write's identity answer met by a driver held up
    void drawgatestop();
    void drawheldgate();
    void gatemix(int mix);
    void gateread(int pump, const QString &line, qint64 at);   // on the pump's thread
    void gatetry(int pump, qint64 at);
    void gatereply(int pump, qint64 at);
    void gateline(const LineSeen &l);
    void judgegates();
    // ---- a write's identity answer left waiting on the port of a stopped driver, the line moved
    void drawstillanswer();
    void stillread(int pump, const QString &line, qint64 at);   // on the pump's thread
    void stilltry(int pump, qint64 at);
    // ---- the link a client names, across breaks that only it tells
    void drawstepalike();
    void stepalike(const QString &why);
    void drawstalelink();
    void writenamed(quint32 link, const QByteArray &identity, int seenpump);
    Fault &begin(Kind kind, const QString &what, qint64 end = -1);
    bool busy() const;

    // ---- the clients
    void writefor(bool linkless = false, qint64 afterbreak = -1);
    void writeplain();
    void read();
    void produce(bool now = false);
    QByteArray nextidentity();
    void produce(const QByteArray &identity);
    Write forwrite(const QString &command, quint32 link, const QByteArray &identity, int seenpump) const;
    bool held() const { return m_holdsince >= 0; }

    // ---- what the line and the clients show
    void taketraffic();
    void silence(const sim::LineRelay::Traffic &tr, qint64 at);
    qint64 silentlimit() const;
    bool silentnow(qint64 t) const;
    void takelines();
    void identityseen(const QByteArray &identity);
    void calmwaiting(int pump, int change, qint64 at);
    void dropped(const QStringList &commands);
    void expired();
    void judgedrops(bool all);
    void pumpchanged(const QString &why, quint32 link);
    void judgeanother(int pump, const QByteArray &identity);

    // ---- the invariants
    void check(bool last = false);
    void checkstretch(qint64 t);
    // How long the driver stood still within [from, to] (only stretches of at least atleast ms):
    // stopped by the rig, or not run at all (sampledriver()).
    qint64 stoppedbetween(qint64 from, qint64 to, qint64 atleast = 0) const;
    // A loaded machine stops the driver too: beside busy processes on its processor its main
    // thread may wait seconds for a processor without a single run, and its heartbeat counts that
    // as standing still, as it counts a SIGSTOP. Read at each check from the scheduler's count of
    // the thread's run time: checks in a row that all saw the same count saw it not run between.
    void sampledriver(qint64 t);
    std::vector<std::pair<qint64, qint64>> m_driverstills;   // not run, at least ReplyTimeoutMs
    uint m_sampledpid = 0;
    qint64 m_sampledrun = -1;    // the run time (ns) the last checks saw
    qint64 m_samplefrom = -1;    // the first check that saw it
    qint64 m_sampleto = -1;      // and the last
    // How long a request (a reset, a port switch) was under way within [from, to].
    qint64 requestbetween(qint64 from, qint64 to) const;
    bool faultnear(std::initializer_list<Kind> kinds, qint64 from, qint64 to) const;
    bool lookalike(int a, int b) const;
    int late(int pump) const { return pump >= 0 ? m_profiles[size_t(pump)].late() : 0; }
    int latest() const;
    int slowness() const;
    QString identitytext(int pump) const { return QString::fromLatin1(m_pumps[size_t(pump)]->eeprom(sim::mem::EeIdentity, 8).toHex(' ')); }
    static QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

    Options m_o;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    qint64 m_steadybase = 0;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<sim::PumpSim>> m_pumps;
    std::vector<QList<QByteArray>> m_answered;    // every identity each pump has answered
    std::vector<Profile> m_profiles;
    std::vector<qint64> m_profilesince;           // when each pump's pace was last drawn
    // The slowness a pace drawn over left behind, and until when: what it let pile up is still
    // answered at its pace (a pump in turn schedules each reply as its request comes).
    int m_slownessleft = 0;
    qint64 m_slownessleftuntil = -1;
    // Writes lately carried out or named (given, done), and when copies reached a pump.
    std::deque<std::pair<qint64, qint64>> m_writesdone;
    std::deque<qint64> m_carriedtimes;
    sim::LineRelay m_relay;
    PrivateBus m_bus;
    QDBusConnection m_observer{QString()};
    std::vector<std::unique_ptr<hadrel::Connector>> m_connectors;
    hadrel::Kaliver *m_writerfor = nullptr;
    hadrel::Kaliver *m_writerplain = nullptr;
    hadrel::Kaliver *m_reader = nullptr;
    hadrel::Kaliver *m_requests = nullptr;
    uint m_driverpid = 0;

    QTimer m_scheduler;
    QTimer m_forticker;
    QTimer m_plainticker;
    QTimer m_readticker;
    QTimer m_producer;
    QTimer m_checker;
    int m_writeforms = 200;
    int m_writeplainms = 700;
    qint64 m_burstuntil = -1;

    std::mutex m_lineslock;
    std::vector<LineSeen> m_lines;   // from the pumps' threads

    QHash<QString, Write> m_writes;   // unresolved, by their unique command
    QHash<QString, Read> m_reads;
    int m_writecounter = 0;
    int m_plaincounter = 0;
    int m_produced = 0;
    int m_readcounter = 0;
    QByteArray m_seenidentity;        // what the PumpWriteFor client last read
    int m_seenpump = -1;              // from which pump
    quint32 m_seenlink = 0;           // and the driver's link it read it in
    std::deque<SeenRead> m_seenreads; // the reads before, for a client that names a stale link
    std::deque<IdReply> m_idreplies;  // identity replies the line delivered, not yet seen
    std::deque<qint64> m_idreplytimes; // when the line delivered each identity reply, the last ones
    quint32 m_link = 0;               // the driver's link as the clients last heard it
    std::vector<qint64> m_linkbegun;  // when each PumpChanged came
    // A write into the identity that reached no pump or another one than meant: when.
    std::vector<qint64> m_lostidwrites;
    // "another pump answers": judged at the identity read that comes with it.
    bool m_anotherpending = false;
    qint64 m_anotherat = 0;
    SeenRead m_readbefore;            // the last identity read before it
    qint64 m_seenat = -1;             // when the clients got the last identity read
    std::vector<Drop> m_drops;
    std::deque<QString> m_sent;       // the last lines sent, for a report
    std::deque<QString> m_linetrace;  // the last lines and replies on the line, for a write's report
    // The line's silence as the driver meets it, from the line's record: what went out to the
    // pump on the line and is unanswered, when a byte last came, the longest a reply took since
    // the last break (its lateness shown).
    struct Owed {
        QByteArray echo;
        qint64 at = 0;
    };
    std::deque<Owed> m_owes;
    int m_owespump = -1;
    qint64 m_lastin = -1;
    qint64 m_shown = 0;
    qint64 m_breakheard = -1;
    qint64 m_searchfrom = -1;         // the port search of the driver last started again
    qint64 m_searchuntil = -1;        // and its end (-1 while it lasts)
    std::deque<std::pair<qint64, qint64>> m_lateby;   // the last replies: when, and how late
    std::deque<Owed>::iterator joinedreply(const QByteArray &text, std::deque<Owed>::iterator k);
    void readonline(const sim::LineRelay::Traffic &tr, qint64 at);
    QString readreport(const Read &r) const;
    void traceline(const sim::LineRelay::Traffic &tr, qint64 at);

    std::vector<Fault> m_faults;
    struct DeckItem {
        qint64 at;
        void (Rig::*draw)();
        bool dealt = false;   // by the minute's deal, not put back by a mix waiting for its moment
    };
    std::vector<DeckItem> m_deck;     // the mixes each minute brings, with their times
    qint64 m_dealt = 0;
    int m_movefault = -1;             // the move under way
    int m_lossfault = -1;             // the loss under way
    int m_secondlossms = -1;          // a second loss after the line is back: its delay
    int m_secondlossback = 0;
    bool m_secondlossaimed = false;
    qint64 m_blankuntil = -1;         // production leaves a blank pump be until then
    bool m_blankgap = false;          // at the next break told, linkless writes for the blank identity
    int m_blankwaits = 0;             // times a blank mix has waited for its moment in a row
    int m_firstlossback = 0;
    // A loss whose recovery is met while it settles the line it opened anew: lost again then
    // (0), or the driver stopped then and the line lost and back during the stop (1).
    int m_settlemix = -1;
    qint64 m_settlesince = -1;
    QTimer m_settlewatch;
    // The loss met as the driver stood still in the settle: since when it stood still (-1: none
    // to judge), and the loss of the mix; the line is found again within seconds of its running.
    qint64 m_settlestopat = -1;
    int m_settlestoploss = -1;
    qint64 m_settlestopexclusive = -1;
    int m_lastlossfault = -1;
    // The lines the driver was seen to open after a loss, since the last "line found again": since
    // when it cannot have held it (the last look that found it not open, or the loss before),
    // when it was seen open, and when the relay closed it (-1: not yet). A line is told found
    // only after its settle from the open, and the news may wait long in the bus, so the loss
    // that follows is judged against that settle, not against the news's coming.
    struct Opened {
        qint64 notheld = 0;
        qint64 seen = 0;
        qint64 closed = -1;
    };
    std::vector<Opened> m_opened;
    QString m_linepath;            // the line's device at the last look
    qint64 m_linenotheld = 0;      // the last look that did not find the driver on it
    qint64 m_relaylostat = -1;     // the relay's last close of the line, as the last look saw it
    bool m_afterloss = false;      // a loss since the driver was last seen opening the line
    qint64 m_lastnote = 0;
    bool m_linkstepbreak = false;     // the next link step the driver tells is broken in its turn
    // The rig's own checks: when the last ran, and until when none judges (the rig itself held
    // up, the clients' signals of meanwhile not taken in yet).
    qint64 m_lastcheck = -1;
    std::vector<std::pair<qint64, qint64>> m_rigstills;   // when the rig itself stood still
    QString heldwhy(qint64 given, qint64 t) const;
    qint64 rigstill(qint64 from, qint64 to) const;
    qint64 m_judgefrom = 0;
    // A calm stretch: when it began and ends, and the requests waiting on the line for its pump
    // (counted from its start, so never more than really wait).
    qint64 m_calmfrom = -1;
    qint64 m_calmuntil = -1;
    int m_waiting = 0;
    bool m_waitingtold = false;
    // Requests a pump took and never answered in the calm stretch that began then (their sending
    // is counted, no reply ever is).
    int m_eaten = 0;
    qint64 m_eatenfrom = -1;
    std::vector<std::pair<qint64, qint64>> m_stops;   // the driver stopped, end -1 while it is
    qint64 m_stoppedsince = -1;
    int m_starvecycles = 0;           // stop/run turns still to come
    int m_starvestopms = 800;         // the shortest stop of a starvation
    int m_starverunms = 150;          // and the shortest run between two stops
    int m_starverunspread = 250;
    int m_starvestopspread = 700;
    int m_starvefault = -1;
    std::vector<pid_t> m_loaders;     // the busy processes
    std::vector<std::pair<pid_t, cpu_set_t>> m_driveraffinity;
    int m_loadfault = -1;
    int m_requestfault = -1;          // a reset or port switch under way
    qint64 m_holdsince = -1;          // the driver holds client commands back (a reset)
    qint64 m_blockuntil = -1;         // a leaving client's hold on the sending
    qint64 m_aliaspending = -1;       // the alias case drawn, waiting for its moment since
    qint64 m_exclusiveuntil = -1;     // no other fault is drawn until then
    int m_repliesin = 0;              // replies from a pump on the line, all told
    bool m_inrequest = false;         // a call that runs events is under way
    bool m_faulting = true;
    // The mixes aimed at a write's identity answer: until m_gateuntil (the rig's clock), each
    // identity read the pump m_gatepump receives stops the driver for a while (m_gatemix 1) or
    // has a client hold its sending (2), the answer coming meanwhile. The pump's thread sees the
    // read; the rig's thread does the rest.
    std::atomic<int> m_gatemix{0};
    std::atomic<qint64> m_gateuntil{-1};
    std::atomic<int> m_gatepump{-1};
    std::atomic<pid_t> m_gatepid{0};
    std::atomic<bool> m_gatebusy{false};   // one of the mix's stops or holds under way
    bool m_gateskip = false;               // a hold's next read is let be (the hold's turn follows it)
    // The mix aimed at an identity answer that waits while the driver stands still: until
    // m_stilluntil (the rig's clock), each identity read that reaches the pump on the line stops
    // the driver; the line moves between the pumps m_stillpumps once the answer has passed.
    std::atomic<qint64> m_stilluntil{-1};
    std::atomic<pid_t> m_stillpid{0};
    std::atomic<bool> m_stillbusy{false};   // a try under way, or waiting for the driver's news of it
    std::atomic<qint64> m_stilllink{-1};     // when the driver last told a link begun
    qint64 m_stillwait = -1;                 // the last try's stop ended then: its news is awaited
    int m_stillpumps[2] = {-1, -1};
    QString m_stillbefore[3];                // the line each pump received before (its own thread's)
    struct GateTry {
        int mix = 0;
        int pump = -1;
        qint64 at = 0;          // the identity read reached the pump
        qint64 heldfrom = -1;   // the stop or hold in place from
        qint64 until = -1;      // and over at (-1: not yet)
        qint64 replyat = -1;    // the identity reply the line delivered next
        bool maybepoll = false; // the poll rotation was at its slow list, whose reads include it
        QStringList next;       // what the pump received next
    };
    std::deque<GateTry> m_gatetries;
    bool m_afternormal = false;            // the rotation's last poll was of its normal list
    std::deque<std::pair<qint64, bool>> m_idreadsafternormal;   // each identity read: so or not
    int m_gatemisses = 0;                  // answers met while stopped and not followed, in a row
    int m_stepalike = -1;                  // the pump to take the identity of a pump moved in unseen
    qint64 m_stepalikeuntil = -1;
    QString m_lastpoll;                    // the last line of the poll rotation the pump received

    // The stretch the line leads to one pump, the driver running.
    int m_stretchpump = -1;
    qint64 m_stretchclock = -1;
    qint64 m_quietfor = 0;            // running time since something went out to it
    qint64 m_pollfor = 0;             // and since a poll did
    int m_backlog = 0;                // the most the pump's paces since then left waiting before a poll
    int m_quietlate = 0;              // the latest the pump was since something last went out to it
    qint64 m_stepfrom = -1;           // the link step the driver told last, and until when at most
    qint64 m_stepuntil = -1;          // the polls wait for it (-1: its information line came)

    // A pump answering in turn near the reply time-out, held up once: from when its breaks are
    // counted (-1: not now), until when, the fault that explains one of them (-1: none yet).
    qint64 m_slowfrom = -1;
    qint64 m_slowuntil = -1;
    int m_slowpump = -1;
    int m_slowfault = -1;
    int m_slowbreaks = 0;
    // The driver held up again and again a moment at a time, each hold shorter than counts as
    // standing still, a late pump on the line: from when, until when, the pump, the fault (-1:
    // over).
    qint64 m_heldfrom = -1;
    qint64 m_helduntil = -1;
    int m_heldpump = -1;
    int m_heldfault = -1;
    // The line back from a loss and gone again before the driver looked, its terminal's number
    // then taken by another program's terminal (the rig's own): the stage (-1: none), since when,
    // the number's path, the terminal.
    struct Terminal {
        int fd = -1;
        ~Terminal() { reset(); }
        void reset()
        {
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
        }
    };
    int m_numberstage = -1;
    qint64 m_numbersince = -1;
    qint64 m_numberat = -1;
    QString m_numberpath;
    Terminal m_decoy;
    QTimer m_numberwatch;
    // A break whose link step is broken in its turn once the client has read the pump's identity
    // in it: the pump it read then, the link before the break, since when (-1: none).
    int m_infopump = -1;
    quint32 m_infolink = 0;
    qint64 m_infosince = -1;
};

void Rig::violate(const QString &what)
{
    const QString line = QStringLiteral("at %1 s: ").arg(now() / 1000.0, 0, 'f', 3) + what;
    if (result.firstviolation < 0)
        result.firstviolation = now() / 1000.0;
    if (result.violations.size() < 50)
        result.violations << line;
    say(QStringLiteral("VIOLATION ") + what);
}

Profile Rig::drawprofile()
{
    Profile p;
    switch (m_random.bounded(7)) {
    case 0: break;   // prompt
    case 1: p.delay = int(m_random.bounded(451)); break;
    case 5: p.delay = 380 + int(m_random.bounded(71)); break;   // near the most a pump may be late
    case 6:
        // In turn at a pace that many requests waiting at once would outrun.
        p.inturn = true;
        p.delay = 120 + int(m_random.bounded(181));
        break;
    case 2:
        p.delay = int(m_random.bounded(101));
        p.jitter = int(m_random.bounded(151));
        break;
    case 3: p.chunks = 1 + int(m_random.bounded(16)); break;
    case 4:
        // Its firmware answers one request at a time, each reply some time after the last.
        p.inturn = true;
        p.delay = int(m_random.bounded(451));
        break;
    }
    // A late pump may hand over in chunks as well.
    if (p.chunks == 0 && m_random.bounded(4) == 0)
        p.chunks = 1 + int(m_random.bounded(16));
    return p;
}

void Rig::applyprofile(int pump, const Profile &p)
{
    const Profile &was = m_profiles[size_t(pump)];
    // The same pace again is no change: the time since it was drawn stands.
    if (m_profilesince[size_t(pump)] > 0 && was.delay == p.delay && was.jitter == p.jitter && was.chunks == p.chunks
        && was.inturn == p.inturn)
        return;
    const int before = slowness();
    m_profiles[size_t(pump)] = p;
    m_profilesince[size_t(pump)] = now();
    paceleft(before);
    m_pumps[size_t(pump)]->setReplyDelay(p.delay);
    m_pumps[size_t(pump)]->setInTurn(p.inturn);
    m_pumps[size_t(pump)]->setReplyJitter(p.jitter, m_random.generate());
    m_relay.setChunks(pump, p.chunks);
    event(QStringLiteral("pump %1: %2").arg(pump).arg(p.text()));
}

// How much longer than a prompt pump's a read may take: twice the latest pump's lateness, and
// a backlog of the requests before it for a pump that answers in turn.
int Rig::slowness() const
{
    int backlog = 0;
    for (const Profile &pace : m_profiles)
        backlog = qMax(backlog, pace.backlog());
    return 2 * latest() + backlog;
}

int Rig::latest() const
{
    int l = 0;
    for (const Profile &p : m_profiles)
        l = qMax(l, p.late());
    return l;
}

bool Rig::setup()
{
    if (!m_root.isValid()) {
        result.error = QStringLiteral("no temporary folder");
        return false;
    }
    m_steadybase = steadyms() - now();
    qputenv("BREVOK_ROOT", m_root.path().toUtf8());
    if (!testsupport::pointComPortsNowhere(16)) {
        result.error = QStringLiteral("the COM entries cannot be written");
        return false;
    }
    const int pumps = 2 + int(m_random.bounded(2));
    const char *versions[] = {"8.63", "7.50", "8.52"};
    m_profiles.resize(size_t(pumps));
    m_profilesince.assign(size_t(pumps), 0);
    m_answered.resize(size_t(pumps));
    QStringList devices;
    std::vector<QByteArray> identities;
    for (int i = 0; i < pumps; ++i) {
        sim::PumpSim::Options o;
        o.liveValues = false;
        o.changes.firmware = QString::fromLatin1(versions[i]);
        auto pump = std::make_unique<sim::PumpSim>(o);
        if (!pump->start()) {
            result.error = QStringLiteral("pump %1: %2").arg(i).arg(pump->errorString());
            return false;
        }
        // Identities told apart by their serial number, or alike: another pump's, erased, nearly
        // blank (a production run cut after its first byte). Pumps that look alike come often:
        // only the breaks between them tell them apart.
        pump->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x42 + 0x0f * i)));
        const char *kinds[] = {"distinct", "equal", "erased", "nearly blank"};
        const int kind = i == 0 ? (m_random.bounded(3) == 0 ? 2 : 0) : i == 1 ? 1 + int(m_random.bounded(3)) : int(m_random.bounded(4));
        if (kind == 1)
            pump->setEeprom(sim::mem::EeIdentity, identities[0]);
        else if (kind == 2)
            pump->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
        else if (kind == 3)
            pump->setEeprom(sim::mem::EeIdentity, QByteArray::fromHex("43ffffffffffffff"));
        identities.push_back(pump->eeprom(sim::mem::EeIdentity, 8));
        event(QStringLiteral("pump %1: %2 identity").arg(i).arg(QString::fromLatin1(kinds[kind])));
        QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [this, i](const QString &line) {
            const std::lock_guard<std::mutex> hold(m_lineslock);
            m_lines.push_back({i, line, now()});
        }, Qt::DirectConnection);
        QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [this, i](const QString &line) {
            gateread(i, line, now());
        }, Qt::DirectConnection);
        QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [this, i](const QString &line) {
            stillread(i, line, now());
        }, Qt::DirectConnection);
        devices << pump->devicePath();
        m_pumps.push_back(std::move(pump));
    }
    QString error;
    m_relay.keepTraffic(true);
    if (!m_relay.start(devices, 1, &error)) {
        result.error = QStringLiteral("relay: ") + error;
        return false;
    }
    for (int i = 0; i < pumps; ++i)
        applyprofile(i, drawprofile());
    say(QStringLiteral("seed %1, %2 pumps, %3 s").arg(m_o.seed).arg(pumps).arg(m_o.seconds));
    for (int i = 0; i < pumps; ++i)
        say(QStringLiteral("pump %1: identity %2, %3").arg(i).arg(identitytext(i), m_profiles[size_t(i)].text()));

    if (!m_bus.start()) {
        result.error = QStringLiteral("bus: ") + m_bus.errorString();
        return false;
    }
    m_observer = m_bus.connect(QStringLiteral("chaos-observer"));
    QString clienterror;
    if (!connectclients(&clienterror)) {
        result.error = clienterror;
        return false;
    }

    // The first pump linked and its identity read before the faults begin.
    if (!QTest::qWaitFor([this] { return !m_seenidentity.isEmpty(); }, 30000)) {
        result.error = QStringLiteral("the writer never read the pump's identity");
        return false;
    }
    m_writeforms = 150 + int(m_random.bounded(600));
    m_writeplainms = 300 + int(m_random.bounded(1200));
    say(QStringLiteral("writes every %1 ms (PumpWriteFor) and %2 ms (PumpWrite), reads every 250 ms")
            .arg(m_writeforms).arg(m_writeplainms));
    result.started = true;
    return true;
}

// The clients' connectors (the first one starts the driver, which searches its port), their
// signals, and the driver's process.
bool Rig::connectclients(QString *error)
{
    static int generation = 0;
    ++generation;
    const QStringList names = {QStringLiteral("chaos-writerfor"), QStringLiteral("chaos-writerplain"),
                               QStringLiteral("chaos-reader"), QStringLiteral("chaos-requests")};
    for (const QString &name : names) {
        m_connectors.push_back(std::make_unique<hadrel::Connector>(m_bus.connect(QStringLiteral("%1-%2").arg(name).arg(generation))));
        m_inrequest = true;
        const hadrel::Status s = m_connectors.back()->tryCreate();
        m_inrequest = false;
        if (!s.ok()) {
            *error = QStringLiteral("connector: ") + s.text;
            return false;
        }
    }
    m_writerfor = m_connectors[0]->kaliver();
    m_writerplain = m_connectors[1]->kaliver();
    m_reader = m_connectors[2]->kaliver();
    m_requests = m_connectors[3]->kaliver();
    m_requests->setCallTimeout(2000);
    const auto pid = m_observer.interface()->servicePid(QString::fromLatin1(hadrel::ServiceName));
    if (!pid.isValid()) {
        *error = QStringLiteral("no driver on the bus");
        return false;
    }
    m_driverpid = pid.value();
    m_link = m_writerfor->link();

    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpReady, this,
                     [this](qint32, const QString &command, const QString &buffer) {
                         if (command == QLatin1String("re 80 8")) {
                             const QByteArray identity = QByteArray::fromHex(buffer.toLatin1());
                             if (identity.size() == 8)
                                 identityseen(identity);
                         }
                         const auto r = m_reads.find(command);
                         if (r != m_reads.end() && !r->answered) {
                             r->answered = true;
                             ++result.counts.readsanswered;
                         }
                     });
    QObject::connect(m_writerfor, &hadrel::Kaliver::CommandsDropped, this, [this](const QStringList &commands) {
        dropped(commands);
    });
    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpChanged, this, [this](qint16, const QString &why, quint32 link) {
        pumpchanged(why, link);
    });
    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpUnknown, this, [this](qint16, const QString &why) {
        ++result.counts.pumpunknown;
        event(QStringLiteral("PumpUnknown: ") + why);
        if (why == QLatin1String("identity not confirmed"))
            expired();
    });
    return true;
}

// The driver ends with its last client and starts again with the next ones: one in a process of
// its own that leaves while the driver searches its port, and the run's own, whose Create waits
// for that search.
void Rig::restart()
{
    restartdriver(false);
}

// The driver started again by its service manager or the monitor while a slow pump or converter
// answers late: its first client stays through the search, and the pump answers in turn beyond
// the bare reply time-out until the first replies on the new line came. Only the lateness the
// port test's answer showed keeps the first of them from a break. Its moment waits for the line
// to be clear of faults still running, so that a break after it is explained by nothing.
void Rig::drawlaterestart()
{
    const qint64 t = now();
    const bool running = faultnear({Kind::Move, Kind::Cut, Kind::Spoil, Kind::Noise, Kind::Loss, Kind::Switch, Kind::Reset}, t, t);
    if (running || busy() || m_relay.current() < 0 || !m_relay.moved() || m_relay.lost() || m_requestfault >= 0
        || m_movefault >= 0 || m_lossfault >= 0) {
        m_deck.push_back({t + 1000, &Rig::drawlaterestart});
        return;
    }
    restartdriver(true);
}

void Rig::restartdriver(bool late)
{
    const int current = m_relay.current();
    if (busy() || current < 0 || !m_relay.moved() || m_relay.lost() || m_requestfault >= 0 || m_movefault >= 0
        || m_lossfault >= 0)
        return;
    const qint64 t = now();
    begin(Kind::Restart, late ? QStringLiteral("the driver ends with its clients and a client starts it again, staying "
                                               "through the search of a pump that answers late")
                              : QStringLiteral("the driver ends with its clients; a client comes, another too while "
                                               "the port is searched, and the first leaves"));
    const int fault = int(m_faults.size()) - 1;
    ++result.counts.restarts;
    m_inrequest = true;
    const auto done = qScopeGuard([this, fault] {
        m_inrequest = false;
        m_faults[size_t(fault)].end = now();
    });
    // What the driver that goes had, it takes with it.
    m_writes.clear();
    m_reads.clear();
    m_drops.clear();
    m_connectors.clear();
    m_writerfor = m_writerplain = m_reader = m_requests = nullptr;
    m_seenidentity.clear();
    m_seenpump = -1;
    m_linkbegun.push_back(t);
    if (!QTest::qWaitFor([this] { return !m_observer.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName)).value(); }, 10000)) {
        violate(QStringLiteral("the driver did not end with its last client"));
        return;
    }
    // The line's silence as the new driver meets it: the pump has shown it no lateness (what it
    // still answers of the old one's requests comes before the port test's answer, which the
    // search waits for as long as it takes), and what the line allows after the search is learnt
    // from that answer on. (Left as it was, the old driver's lateness allowed the new one more
    // than it allows, and the test's late answer counted as a silence that explains a break.)
    taketraffic();
    m_shown = 0;
    m_lateby.clear();
    m_breakheard = now();
    m_searchfrom = m_breakheard;
    m_searchuntil = -1;
    // A pump that takes its time over the port test's "i": the search lasts a while. When the
    // first client stays through the search (every other time, or always when aimed at it), the
    // pump answers in turn beyond the bare reply time-out: only the lateness the test's answer
    // showed keeps its first replies on the new line from a break. (A client that leaves during
    // the search has the driver search again while the pump still owes the first test's answer,
    // which the second test takes for its own: that pump stays under the reply time-out.) Once
    // the first replies on the new line came, it answers within the reply time-out again, as
    // every pump after a break must.
    const bool stays = late || m_random.bounded(2) == 0;
    Profile slow;
    slow.inturn = true;
    slow.delay = late ? 540 + int(m_random.bounded(121)) : stays ? 505 + int(m_random.bounded(56)) : 300 + int(m_random.bounded(200));
    applyprofile(current, slow);
    // Nothing else breaks the line meanwhile: after a break of its own the pump would be held to
    // the bare reply time-out again. (Held on past the search below: a driver slow to start on a
    // loaded machine polls seconds later.)
    if (stays)
        m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 10000);
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(HADREL_TESTCLIENT), QStringList());
    if (!first.waitForStarted(5000)) {
        event(QStringLiteral("the first client did not start"));
    }
    // The driver is started by the first client's Create and searches; the run's clients come
    // meanwhile, and the first leaves at a drawn moment of the search.
    (void)QTest::qWaitFor([this] { return m_observer.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName)).value(); }, 10000);
    const int leave = 50 + int(m_random.bounded(400));
    QTimer::singleShot(leave, &first, [&first, stays] {
        if (!stays && first.state() != QProcess::NotRunning)
            first.kill();
    });
    QString error;
    if (!connectclients(&error)) {
        violate(QStringLiteral("a client's Create during the port search failed when the client before it left %1 ms into the search: %2")
                    .arg(leave).arg(error));
        m_connectors.clear();
        if (!connectclients(&error)) {
            result.error = QStringLiteral("the run's clients cannot reach the driver again: ") + error;
            m_faulting = false;
        }
    }
    // (Create came back: the search is over.)
    m_searchuntil = now();
    first.kill();
    first.waitForFinished(5000);
    if (stays) {
        // The search has ended (the run's Create waited for it); the driver polls a second later.
        // Late until the first replies of the new line came (counted from here: the port test's
        // answer is behind, taken off the line's record first), at most 8 s.
        taketraffic();
        const qint64 until = now() + 8000;
        m_exclusiveuntil = qMax(m_exclusiveuntil, until + 500);
        latefirstreplies(current, slow, m_repliesin, until, m_exclusiveuntil);
    }
}

// A pump late beyond the bare reply time-out after a restart answers within it again once the new
// line's first replies came (three), or at until; unless its pace was drawn anew meanwhile.
void Rig::latefirstreplies(int pump, const Profile &slow, int from, qint64 until, qint64 exclusive)
{
    const Profile &pace = m_profiles[size_t(pump)];
    if (pace.delay != slow.delay || pace.inturn != slow.inturn || !m_faulting)
        return;
    taketraffic();
    if (m_repliesin - from < 3 && now() < until) {
        QTimer::singleShot(100, this, [this, pump, slow, from, until, exclusive] { latefirstreplies(pump, slow, from, until, exclusive); });
        return;
    }
    Profile under = slow;
    under.delay = 300 + int(m_random.bounded(150));
    applyprofile(pump, under);
    // The other faults may come again, once the line has taken the new pace.
    if (m_exclusiveuntil == exclusive)
        m_exclusiveuntil = now() + 1000;
}

void Rig::runfor(int seconds)
{
    QObject::connect(&m_scheduler, &QTimer::timeout, this, [this] { nextevent(); });
    m_scheduler.setSingleShot(true);
    m_scheduler.start(500);
    dealdeck();
    QObject::connect(&m_forticker, &QTimer::timeout, this, [this] { writefor(); });
    m_forticker.start(m_writeforms);
    QObject::connect(&m_plainticker, &QTimer::timeout, this, [this] { writeplain(); });
    m_plainticker.start(m_writeplainms);
    QObject::connect(&m_readticker, &QTimer::timeout, this, [this] { read(); });
    m_readticker.start(250);
    QObject::connect(&m_checker, &QTimer::timeout, this, [this] { check(); });
    m_checker.start(50);
    QObject::connect(&m_producer, &QTimer::timeout, this, [this] { produce(); });
    QObject::connect(&m_settlewatch, &QTimer::timeout, this, [this] { settlefault(); });
    m_producer.start(2500);

    const qint64 end = now() + qint64(seconds) * 1000;
    const auto over = [&] { return m_o.stopatfirst && result.firstviolation >= 0; };
    (void)QTest::qWaitFor([&] { return now() >= end || over(); }, seconds * 1000 + 60000);

    // The last faults end; the clients go on a while; then every write must have been told.
    m_faulting = false;
    m_scheduler.stop();
    m_starvecycles = 0;
    // A stop aimed at an identity answer ends at its own time: cut short at the minute's end, it
    // let the driver follow a fresh answer with its write across the move the mix made meanwhile,
    // as it rightly may, and the mix judged that write as one after a whole stop.
    if (m_stoppedsince >= 0 && !m_stillbusy)
        continuedriver();
    endload();
    if (over())
        return;
    const qint64 calm = now() + CalmMs;
    (void)QTest::qWaitFor([&] {
        return (now() >= calm && m_relay.moved() && !m_relay.lost() && m_requestfault < 0) || over();
    }, 30000);
    m_forticker.stop();
    m_plainticker.stop();
    m_readticker.stop();
    m_producer.stop();
    int slow = slowness();
    for (const Read &r : std::as_const(m_reads))
        slow = qMax(slow, r.slowness);
    const qint64 settle = now() + BoundMs + ReplyTimeoutMs + m_o.slackMs + slow;
    (void)QTest::qWaitFor([&] { return now() >= settle || (m_writes.isEmpty() && m_reads.isEmpty()) || over(); }, 60000);
    m_checker.stop();
    if (!over())
        check(true);
    result.counts.splitcopies = int(m_relay.splitCopies());
}

void Rig::teardown()
{
    m_scheduler.stop();
    m_forticker.stop();
    m_plainticker.stop();
    m_readticker.stop();
    m_producer.stop();
    m_checker.stop();
    endload();
    m_gatemix = 0;
    m_stilluntil = -1;
    if ((m_stoppedsince >= 0 || m_gatebusy || m_stillbusy) && m_driverpid != 0)
        ::kill(pid_t(m_driverpid), SIGCONT);
    m_connectors.clear();
    if (m_driverpid != 0)
        (void)QTest::qWaitFor([this] { return !m_observer.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName)).value(); }, 5000);
    m_bus.stop();
    m_relay.stop();
    m_pumps.clear();
    qunsetenv("BREVOK_ROOT");
}

// ---------------------------------------------------------------- the faults

Fault &Rig::begin(Kind kind, const QString &what, qint64 end)
{
    Fault f;
    f.kind = kind;
    f.start = now();
    f.end = end;
    f.what = what;
    f.late = latest();
    m_faults.push_back(f);
    event(what);
    return m_faults.back();
}

// Something that must not be mixed with what the driver is going through.
bool Rig::busy() const
{
    return m_stoppedsince >= 0 || m_starvecycles > 0 || m_inrequest;
}

void Rig::nextevent()
{
    if (!m_faulting)
        return;
    // A mix of the minute's deck that is due goes first: no weighted draw meanwhile, so that
    // the line calms down for it.
    const qint64 t = now();
    if (std::none_of(m_deck.begin(), m_deck.end(), [t](const DeckItem &d) { return d.at <= t; }))
        drawfault();
    // A quiet while drawn has set its own time.
    if (!m_scheduler.isActive())
        m_scheduler.start(250 + int(m_random.bounded(2250)));
}

// The mixes the run draws and how often: each comes up several times in CI's minute.
void Rig::drawfault()
{
    if (now() < m_exclusiveuntil)
        return;
    struct Draw {
        int weight;
        bool whilebusy;   // may come while the driver is stopped or starved
        void (Rig::*draw)();
    };
    static const Draw draws[] = {
        {26, false, &Rig::drawmove},     {9, false, &Rig::drawcopies},  {8, true, &Rig::cut},
        {5, true, &Rig::drawspoil},      {5, false, &Rig::drawnoise},   {4, false, &Rig::drawloss},
        {4, false, &Rig::drawdoubleloss}, {11, false, &Rig::drawstop},  {4, false, &Rig::drawstarve},
        {4, false, &Rig::drawload},      {6, true, &Rig::drawprofilechange}, {10, false, &Rig::aliascase},
        {3, false, &Rig::reset},         {3, false, &Rig::drawswitch},  {3, false, &Rig::leave},
        {3, false, &Rig::drawburst},     {4, false, &Rig::restart},     {2, false, &Rig::drawquiet},
        {2, false, &Rig::drawlaterestart},
    };
    int total = 0;
    for (const Draw &d : draws)
        total += d.weight;
    int pick = int(m_random.bounded(total));
    for (const Draw &d : draws) {
        if (pick >= d.weight) {
            pick -= d.weight;
            continue;
        }
        // A stopped or starved driver is one fault of its own: its stall is what is looked at.
        if (d.whilebusy || !busy())
            (this->*d.draw)();
        return;
    }
}

void Rig::drawmove()
{
    if (!m_relay.moved() || m_relay.lost())
        return;
    using Moment = sim::LineRelay::Moment;
    const int pumps = int(m_pumps.size());
    const int current = m_relay.current();
    const quint32 m = m_random.bounded(100);
    const Moment moment = m < 12 ? Moment::Now : m < 25 ? Moment::InsideReply : m < 40 ? Moment::BetweenReplies
                                               : m < 60 ? Moment::AfterWrite : m < 85 ? Moment::BetweenCopies
                                                                              : Moment::AfterWriteAnswered;
    int to = int(m_random.bounded(pumps));
    // Often to a pump that answers alike: only the break tells them apart.
    if (m_random.bounded(5) < 2) {
        for (int p = 0; p < pumps; ++p) {
            if (p != current && current >= 0 && lookalike(p, current))
                to = p;
        }
    }
    // After a write and between its copies: to another pump, at once.
    const bool atwrite = moment == Moment::AfterWrite || moment == Moment::BetweenCopies;
    if (atwrite && to == current)
        to = (to + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    int gap = m_random.bounded(3) == 0 ? int(m_random.bounded(801)) : 0;
    if ((moment == Moment::AfterWrite && m_random.bounded(4) != 0) || moment == Moment::BetweenCopies)
        gap = 0;
    move(to, gap, moment);
}

// The line moved between a write's copies, on a loaded machine: a driver held up between two
// writes of its own is one that shares its processor. A driver that sends both copies in one
// write leaves no such moment.
void Rig::drawcopies()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    if (!m_relay.moved() || m_relay.lost() || current < 0)
        return;
    // To a pump that answers another identity (a look-alike is moved to only across a gap).
    std::vector<int> others;
    for (int p = 0; p < pumps; ++p) {
        if (p != current && !lookalike(p, current))
            others.push_back(p);
    }
    if (others.empty())
        return;
    if (m_loadfault < 0)
        load(2 + int(m_random.bounded(2)), 3000);
    move(others[size_t(m_random.bounded(int(others.size())))], 0, sim::LineRelay::Moment::BetweenCopies);
}

void Rig::drawspoil()
{
    const int current = m_relay.current();
    if (current < 0)
        return;
    const sim::Fault spoils[] = {sim::Fault::CorruptHex, sim::Fault::WrongEcho, sim::Fault::NoiseBeforeEcho};
    m_pumps[size_t(current)]->setFault(spoils[m_random.bounded(3)], 1);
    begin(Kind::Spoil, QStringLiteral("the next reply of pump %1 spoiled").arg(current), now() + 2 * late(current) + 500);
    ++result.counts.spoiled;
}

void Rig::drawnoise()
{
    // Bytes that are no reply: a stray line end, control bytes, a prompt, garbage.
    const QByteArray kinds[] = {QByteArray("\r\n"), QByteArray("\x00\x11\x13\xfe", 4), QByteArray("Ready"),
                                QByteArray("#~x\x7f"), QByteArray("\r\nReady\r\n")};
    const QByteArray noise = kinds[m_random.bounded(5)];
    m_relay.injectNoise(noise);
    begin(Kind::Noise, QStringLiteral("noise between replies: %1").arg(hex(noise)), now() + 400 + 2 * late(m_relay.current()));
    ++result.counts.noise;
}

void Rig::drawloss()
{
    if (m_relay.lost() || !m_relay.moved() || m_lossfault >= 0)
        return;
    lose(300 + int(m_random.bounded(2700)));
}

// Lost again while the driver takes it back, or just after: a loose plug. Now and then a reply
// cut first, the loss in the time-out's red flash.
void Rig::drawdoubleloss()
{
    if (m_relay.lost() || !m_relay.moved() || m_lossfault >= 0)
        return;
    m_secondlossms = int(m_random.bounded(3001));
    m_secondlossback = 300 + int(m_random.bounded(1700));
    // Half of them aimed at the second after the driver opens the line again, while it settles.
    m_secondlossaimed = m_secondlossaimed || m_random.bounded(2) == 0;
    ++result.counts.doublelosses;
    const int back = 1500 + int(m_random.bounded(1000));
    m_firstlossback = back;
    if (m_random.bounded(2) == 0) {
        cut();
        QTimer::singleShot(600 + int(m_random.bounded(300)), this, [this, back] {
            if (!m_relay.lost() && m_lossfault < 0)
                lose(back);
        });
    } else {
        lose(back);
    }
}

// A reply cut as the driver starts to starve: its time-out runs in the short turns it runs (each
// shorter than the time-out, together many times longer), and the line is taken up again within
// them. The quiet a driver that never reaches it leaves is counted in those turns only (some
// 300 ms each), so the starvation lasts well past the quiet's limit after the last thing sent;
// its stops are just longer than the time-out (a driver stood still for less has not stood still),
// so that its turns come quickly.
void Rig::drawstarvedcut()
{
    if (m_requestfault >= 0 || m_movefault >= 0 || busy())
        return;
    // A prompt pump: the time-out is all that ends the wait, and the silence it leaves shows.
    applyprofile(m_relay.current(), Profile{});
    cut();
    // Nothing else begins before the starvation does: a restart or a loss between the cut and
    // the first stop ends the wait another way.
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 100);
    QTimer::singleShot(10 + int(m_random.bounded(40)), this, [this] {
        if (!busy() && m_requestfault < 0 && m_movefault < 0)
            starve(16 + int(m_random.bounded(4)), 540, 330, 120, 160);
    });
}

// A loss whose recovery is met in the second it settles the line it opened anew: the line lost
// again then, or the driver stopped then and the line lost and back while it stands still (its
// own settle's end and the loss's news then come together). The rig sees the driver open the
// line again, so the moment is the recovery's own, not a guess of its timing.
void Rig::drawsettleloss()
{
    if (m_relay.lost() || !m_relay.moved() || m_lossfault >= 0 || m_settlemix >= 0)
        return;
    m_settlemix = int(m_random.bounded(2));
    m_settlesince = now();
    ++result.counts.doublelosses;
    // Back before the driver's next look, which opens it.
    lose(600 + int(m_random.bounded(1000)));
    if (!m_settlewatch.isActive()) {
        m_settlewatch.start(5);
    }
}

void Rig::settlefault()
{
    if (m_settlemix < 0 || !m_faulting || now() - m_settlesince > 8000 || now() < m_exclusiveuntil) {
        if (m_settlemix >= 0 && m_faulting)
            event(QStringLiteral("the recovery's settle not met: the line not opened again in time, or another mix came"));
        m_settlemix = -1;
        m_settlewatch.stop();
        return;
    }
    noteline();
    if (m_relay.lost() || busy() || !driverholdsline())
        return;
    const int mix = std::exchange(m_settlemix, -1);
    m_settlewatch.stop();
    const qint64 opened = now();
    // The settle is this mix's until its loss or stop has come: the deck's next mix (a loss, a
    // starvation) played in between took its moment away, most times it came.
    m_exclusiveuntil = qMax(m_exclusiveuntil, opened + 700);
    if (mix == 0) {
        QTimer::singleShot(100 + int(m_random.bounded(500)), this, [this, opened] {
            if (!m_relay.lost() && m_lossfault < 0 && !busy()) {
                event(QStringLiteral("lost again %1 ms after the driver opened it").arg(now() - opened));
                lose(300 + int(m_random.bounded(1200)));
            }
        });
        return;
    }
    QTimer::singleShot(50 + int(m_random.bounded(600)), this, [this, opened] {
        if (m_relay.lost() || m_lossfault >= 0 || busy())
            return;
        const int stop = 1500 + int(m_random.bounded(1000));
        event(QStringLiteral("the driver stopped %1 ms after it opened the line, which is lost and back meanwhile").arg(now() - opened));
        const qint64 stopat = now();
        stopdriver(stop);
        // Nothing else until the line is found again: a restart or another loss drawn meanwhile
        // would hide a driver that never takes it up again.
        m_settlestopexclusive = stopat + stop + RecoveryMs + 2500;
        m_exclusiveuntil = qMax(m_exclusiveuntil, m_settlestopexclusive);
        const int lossat = 100 + int(m_random.bounded(200));
        QTimer::singleShot(lossat, this, [this, stop, lossat, stopat] {
            if (m_stoppedsince >= 0 && !m_relay.lost() && m_lossfault < 0) {
                lose(qMin(200 + int(m_random.bounded(600)), stop - lossat - 200));
                m_settlestopat = stopat;
                m_settlestoploss = m_lossfault;
            }
        });
    });
}

// After a loss met as the driver stood still in the settle, the line (back before the driver ran
// again) is found again: its settle's end and the loss's news come together, and whichever comes
// first, the recovery opens the line anew and settles it for a second. Judged in the driver's
// running time: its look every 2 s, that second, and the margin. why is the link the driver told
// just now (empty: none).
void Rig::judgesettlestop(qint64 t, const QString &why)
{
    if (m_settlestopat < 0 || m_stoppedsince >= 0)
        return;
    const auto done = [this, t] {
        m_settlestopat = -1;
        if (m_exclusiveuntil == m_settlestopexclusive)
            m_exclusiveuntil = qMin(m_exclusiveuntil, t + 1000);
    };
    if (why == QLatin1String("line found again")) {
        done();
        return;
    }
    // Another loss, a restart, a reset or a port switch since takes the line another way, and the
    // minute's end ends the judging: nothing to judge.
    const bool other = std::any_of(m_faults.begin() + m_settlestoploss + 1, m_faults.end(), [](const Fault &f) {
        return f.kind == Kind::Loss || f.kind == Kind::Restart || f.kind == Kind::Switch || f.kind == Kind::Reset;
    });
    if (other || !m_faulting) {
        done();
        return;
    }
    const qint64 ran = t - m_settlestopat - stoppedbetween(m_settlestopat, t) - rigstill(m_settlestopat, t);
    if (ran <= RecoveryMs + 1000 + m_o.slackMs)
        return;
    violate(QStringLiteral("the driver stood still as its recovery settled, the line lost and back meanwhile: "
                           "not found again %1 s of its running time after")
                .arg(ran / 1000.0, 0, 'f', 2));
    done();
}

// A break, and another in the link step the driver begins for it: the line moved across a gap
// (to a look-alike where there is one) while the step reads the pump. Replies after the silence
// are not the step's, and a pump moved in before the step ended is not the one it read.
void Rig::drawlinkstepbreak()
{
    if (m_movefault >= 0 || m_relay.lost() || !m_relay.moved())
        return;
    m_linkstepbreak = true;
    if (m_random.bounded(2) == 0)
        cut();
    else
        drawlookalike();
}

void Rig::linkstepbreak()
{
    const int current = m_relay.current();
    if (!std::exchange(m_linkstepbreak, false) || !m_faulting || current < 0 || m_movefault >= 0 || m_relay.lost()
        || !m_relay.moved() || busy() || now() < m_exclusiveuntil)
        return;
    const int pumps = int(m_pumps.size());
    int to = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    for (int p = 0; p < pumps; ++p) {
        if (p != current && lookalike(p, current))
            to = p;
    }
    event(QStringLiteral("a break in the link step"));
    move(to, 150 + int(m_random.bounded(450)), m_random.bounded(2) == 0 ? sim::LineRelay::Moment::BetweenReplies
                                                                          : sim::LineRelay::Moment::Now);
}

// Whether the driver holds the line's device open now (its descriptors, as the system lists them).
bool Rig::driverholdsline(bool anyterminal) const
{
    const QString device = m_relay.devicePath();
    if (device.isEmpty() || m_driverpid == 0)
        return false;
    // (Any terminal: also the one the line had before it was lost, while the driver has not
    // met its loss yet.)
    const QString terminals = QStringLiteral("/dev/pts/");
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_driverpid));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [&](const QString &fd) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        return target == device || (anyterminal && target.startsWith(terminals));
    });
}

// A look at the line and the driver's hold on it: when the driver opened the line anew after a
// loss (between the last look that did not find it open and this one), and when the relay closed
// a line the driver was seen to open. The line's device comes up after the close before it, and
// the driver opens it only by the COM entry the relay writes after that.
void Rig::noteline()
{
    const qint64 t = now();
    const qint64 last = std::exchange(m_lastnote, t);
    if (const qint64 lostat = m_relay.lostAtMs(); lostat != m_relaylostat) {
        m_relaylostat = lostat;
        const qint64 at = fromsteady(lostat);
        if (!m_opened.empty() && m_opened.back().closed < 0 && m_opened.back().seen <= at)
            m_opened.back().closed = at;
        m_afterloss = true;
        m_linenotheld = qMax(m_linenotheld, at);
    }
    if (m_relay.lost()) {
        m_linenotheld = t;
        return;
    }
    if (const QString path = m_relay.devicePath(); path != m_linepath) {
        m_linepath = path;
        m_linenotheld = qMax(m_linenotheld, last);
    }
    if (!driverholdsline()) {
        m_linenotheld = t;
        return;
    }
    if (std::exchange(m_afterloss, false)) {
        m_opened.push_back({m_linenotheld, t, -1});
        if (m_opened.size() > 8)
            m_opened.erase(m_opened.begin());
    }
}

// "Line found again": the driver tells it only with the line open at the end of the settle of
// the line it opened. The news is of one of the lines seen opened since the last news whose
// settle could have ended by now; it broke the rule when the relay closed each of them before
// that settle could have ended: the driver, reading it then, would have found it gone. (The news
// waits in the bus, and the rig's own checks with it, on a loaded machine: its coming says
// nothing about when it was told, and a driver quick to take the line anew after it may hold
// another line by then.) A port switch or a restart since then takes the line another way.
void Rig::judgefound(qint64 t)
{
    noteline();
    const auto told = std::stable_partition(m_opened.begin(), m_opened.end(), [t](const Opened &o) { return o.notheld + SettleMs > t; });
    const std::vector<Opened> candidates(told, m_opened.end());
    m_opened.erase(told, m_opened.end());
    constexpr qint64 margin = 5;   // the clocks' milliseconds, a precise timer's rounding
    // A line closed since that the driver was not seen to open (the rig held up for its whole
    // settle): the news may be that line's, and no look dates its open.
    const qint64 lastclose = m_relaylostat < 0 ? -1 : fromsteady(m_relaylostat);
    const bool unseen = m_afterloss && std::none_of(candidates.begin(), candidates.end(), [lastclose](const Opened &o) {
                            return o.closed == lastclose;
                        });
    if (!candidates.empty() && !unseen) {
        const auto after = [&](const Opened &o) {
            const qint64 from = o.notheld + SettleMs - margin;
            return o.closed < 0 || o.closed >= from || std::any_of(m_faults.begin(), m_faults.end(), [from](const Fault &f) {
                       return (f.kind == Kind::Switch || f.kind == Kind::Restart) && f.start >= from;
                   });
        };
        if (std::any_of(candidates.begin(), candidates.end(), after))
            return;
        const Opened &o = candidates.back();
        violate(QStringLiteral("PumpChanged (line found again), yet the driver holds no line open: the line it opened "
                               "at %1-%2 s was lost at %3 s, before its settle could end (now it holds %4)")
                    .arg(o.notheld / 1000.0, 0, 'f', 3)
                    .arg(o.seen / 1000.0, 0, 'f', 3)
                    .arg(o.closed / 1000.0, 0, 'f', 3)
                    .arg(driverholdsline(true) ? QStringLiteral("a line again") : QStringLiteral("none")));
        return;
    }
    if (driverholdsline(true))
        return;
    // Not seen opening the line (the rig itself held up): a loss begun up to 300 ms before the news,
    // also while the driver was stopped or the rig stood still, may have come after it.
    const qint64 stillnow = m_lastcheck >= 0 && t - m_lastcheck > 400 ? t - m_lastcheck : 0;
    const qint64 lossfrom = t - 300 - stoppedbetween(t - 300, t) - rigstill(t - 2000, t) - stillnow;
    const bool lostsince = std::any_of(m_faults.begin(), m_faults.end(), [&](const Fault &f) {
        return f.kind == Kind::Loss && f.start >= lossfrom;
    });
    if (!lostsince)
        violate(QStringLiteral("PumpChanged (line found again), yet the driver holds no line open"));
}

// A calm stretch: nothing but the clients for a while, the pump on the line at a drawn pace
// (prompt, prompt beside busy processes, late from arrival, in turn, in chunks). No fault
// explains anything then: nothing is named but a write at its bound (on a prompt pump, also one
// that hands its replies over in chunks, not even that), no break is told, and something goes
// out every second and a poll within its share.
void Rig::drawcalm()
{
    // Prompt, beside busy processes two draws in three.
    const int kinds[] = {0, 1, 1};
    calm(kinds[m_random.bounded(3)]);
}

// A pump at a pace that finds a driver out within seconds: late from arrival near the most a
// pump may be, beside busy processes (its silence is no break), and answering in turn (it is
// never sent more than it answers in a second).
void Rig::drawlatecalm()
{
    calm(2);
}

void Rig::drawinturncalm()
{
    calm(3);
}

// A pump in turn while for a while the clients only read: the polls and reads alone would outrun
// it, were it sent more than it answers in a second.
void Rig::drawinturnreads()
{
    const qint64 before = m_calmfrom;
    calm(3);
    if (m_calmfrom == before || !m_forticker.isActive())
        return;
    // Not near the most a pump may be late: its lateness is not what this stretch looks at.
    Profile pace;
    pace.inturn = true;
    pace.delay = 200 + int(m_random.bounded(131));
    applyprofile(m_relay.current(), pace);
    m_forticker.stop();
    m_plainticker.stop();
    QTimer::singleShot(2000 + int(m_random.bounded(1501)), this, [this] {
        if (m_faulting && !m_forticker.isActive()) {
            m_forticker.start(m_writeforms);
            m_plainticker.start(m_writeplainms);
        }
    });
}

// Reads kept queued one behind another (sixteen on their way, topped up every 25 ms) to a pump
// 350-450 ms late behind a converter, nobody writing, for longer than the polls' share: the line
// holds as many requests as such a pump takes, and every turn it frees could go to a read; only
// the line's rule keeps the polls theirs. (The run's reader waits for its replies and so leaves
// the polls turns of their own; a pump in turn would add its backlog to the share, and the mix
// would not fit the minute.)
void Rig::drawreadqueue()
{
    const int current = m_relay.current();
    const qint64 before = m_calmfrom;
    calm(0);
    if (m_calmfrom == before || !m_reader) {
        // No pump to be calm with yet (or the alias case waits): its moment comes later.
        m_deck.push_back({now() + 1000, &Rig::drawreadqueue});
        return;
    }
    Profile pace;
    pace.delay = 350 + int(m_random.bounded(101));
    applyprofile(current, pace);
    slowerpace();
    m_calmuntil = now() + 9000 + int(m_random.bounded(1001));
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_calmuntil);
    // Nobody writes: a write at the head of the queue brings a poll after it.
    m_forticker.stop();
    m_plainticker.stop();
    m_producer.stop();
    event(QStringLiteral("reads queued one behind another until %1 s").arg(m_calmuntil / 1000.0, 0, 'f', 1));
    readqueued(current, m_calmuntil);
}

void Rig::readqueued(int pump, qint64 until)
{
    if (!m_faulting || !m_reader || m_relay.current() != pump || m_calmuntil != until || now() >= until) {
        if (m_faulting && !m_forticker.isActive()) {
            m_forticker.start(m_writeforms);
            m_plainticker.start(m_writeplainms);
        }
        if (m_faulting && !m_producer.isActive())
            m_producer.start(2500);
        return;
    }
    int waiting = 0;
    for (const Read &r : std::as_const(m_reads))
        waiting += !r.answered && r.named == 0;
    for (; waiting < 16; ++waiting)
        giveread();
    QTimer::singleShot(25, this, [this, pump, until] { readqueued(pump, until); });
}

// Reads kept queued one behind another to a pump answering in turn at a brisk pace (the line
// holds as many as it answers in a second), nobody writing, and now and then a request the pump
// takes and never answers (lost to the line's noise): the next reply passes it by, a break, and
// the pump still owes what went out after it. The link step's reads and the reads waiting go on
// the line only as it works through that, so it never has more waiting than it answers in a
// second. (On top of what it owes, a link step's reads and the queue's would double that.)
void Rig::drawowedqueue()
{
    const int current = m_relay.current();
    const qint64 before = m_calmfrom;
    calm(0);
    if (m_calmfrom == before || !m_reader) {
        m_deck.push_back({now() + 1000, &Rig::drawowedqueue});
        return;
    }
    Profile pace;
    pace.inturn = true;
    pace.delay = 70 + int(m_random.bounded(21));
    applyprofile(current, pace);
    slowerpace();
    const qint64 t = now();
    m_calmuntil = t + 9000 + int(m_random.bounded(1001));
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_calmuntil);
    m_eaten = 0;
    m_eatenfrom = m_calmfrom;
    m_forticker.stop();
    m_plainticker.stop();
    m_producer.stop();
    event(QStringLiteral("reads queued one behind another to pump %1 in turn, some requests lost, until %2 s")
              .arg(current).arg(m_calmuntil / 1000.0, 0, 'f', 1));
    readqueued(current, m_calmuntil);
    const qint64 until = m_calmuntil;
    // The line fills at the pump's pace first (the driver learns it, the reads come); each loss
    // once the pump has worked through the break before it.
    for (int k = 0; k < 4; ++k) {
        QTimer::singleShot(2500 + 1600 * k + int(m_random.bounded(600)), this,
                           [this, current, until] { losenextrequest(current, until, QString()); });
    }
}

// A break told in that stretch: half the time the pump loses the next request it takes as well,
// while the link step's reads go out and it still owes what the break gave up (the link step's
// identity read among it, when the break came during the step before).
void Rig::owedbreak()
{
    const int current = m_relay.current();
    if (m_eatenfrom < 0 || m_eatenfrom != m_calmfrom || now() >= m_calmuntil - 1000 || current < 0
        || m_random.bounded(2) != 0)
        return;
    const qint64 until = m_calmuntil;
    QTimer::singleShot(int(m_random.bounded(250)), this,
                       [this, current, until] { losenextrequest(current, until, QStringLiteral(", after a break")); });
}

// The next request the pump takes goes unanswered, while its stretch of queued reads lasts.
void Rig::losenextrequest(int current, qint64 until, const QString &when)
{
    if (!m_faulting || m_relay.current() != current || m_calmuntil != until || busy())
        return;
    m_pumps[size_t(current)]->setFault(sim::Fault::NoReply, 1);
    ++m_eaten;
    begin(Kind::Spoil, QStringLiteral("the next request pump %1 takes goes unanswered%2").arg(current).arg(when),
          now() + 2 * late(current) + 500);
    ++result.counts.spoiled;
}

// A reply that comes in pieces some ms apart is followed as promptly as one that comes whole:
// what counts for a write is the read that brought its identity answer's last piece.
void Rig::drawchunkedcalm()
{
    calm(4);
}

void Rig::calm(int kind)
{
    const int current = m_relay.current();
    if (current < 0 || m_aliaspending >= 0)
        return;
    // Long enough for writes given well into it to meet their bound within it; a paced pump
    // shows a driver that outruns it or takes its lateness for a break within seconds.
    const int ms = kind == 2 || kind == 3 ? 4500 + int(m_random.bounded(1501))
                                          : (kind == 1 || kind == 4 ? 9000 : 6000) + int(m_random.bounded(2001));
    Profile pace;
    if (kind == 4) {
        pace.chunks = 6 + int(m_random.bounded(9));
    } else if (kind == 2) {
        // Near the most a pump may be late, the driver late to its replies too.
        pace.delay = 380 + int(m_random.bounded(41));
        pace.jitter = int(m_random.bounded(31));
    } else if (kind == 3) {
        pace.inturn = true;
        pace.delay = 200 + int(m_random.bounded(251));
    }
    applyprofile(current, pace);
    const qint64 t = now();
    m_exclusiveuntil = qMax(m_exclusiveuntil, t + ms);
    m_calmfrom = t;
    m_calmuntil = t + ms;
    m_waiting = 0;
    m_waitingtold = false;
    event(QStringLiteral("calm for %1 ms").arg(ms));
    if (kind == 1 && m_loadfault < 0)
        load(1 + int(m_random.bounded(3)), ms);
    else if (kind == 2 && m_loadfault < 0)
        load(1 + int(m_random.bounded(2)), ms);
}

// The driver stopped, most often right after a client gave a write, so that the write waits
// through the stop.
void Rig::drawstop()
{
    if (m_requestfault >= 0 || m_movefault >= 0)
        return;
    if (m_random.bounded(10) < 7)
        drawstall();
    else
        stopdriver(800 + int(m_random.bounded(4201)));
}

// A write given, and the driver stopped a few ms later for about its bound or more: the write
// waits through the stop, which does not count toward its bound.
void Rig::drawstall()
{
    if (m_requestfault >= 0 || m_movefault >= 0)
        return;
    const int ms = 2500 + int(m_random.bounded(2501));
    writefor();
    QTimer::singleShot(2 + int(m_random.bounded(14)), this, [this, ms] {
        if (!busy() && m_movefault < 0)
            stopdriver(ms);
    });
}

// The line moved to a pump that answers the same identity, across a gap: only the break tells
// them apart, and writes for the link before must go nowhere.
void Rig::drawlookalike()
{
    const int current = m_relay.current();
    if (!m_relay.moved() || m_relay.lost() || current < 0)
        return;
    for (int p = 0; p < int(m_pumps.size()); ++p) {
        if (p != current && lookalike(p, current)) {
            move(p, 150 + int(m_random.bounded(500)), sim::LineRelay::Moment::BetweenReplies);
            return;
        }
    }
    drawmove();
}

// Whether a blank pump is on the line and the writing client last read a blank identity (the
// driver's last read, however alike the pumps that gave it), with no production under way and
// no busy processes lately (the writes' moment is judged to a few hundred ms). If not, the mix
// comes again in 2 s (four times at most), the line first moved to a blank pump (one erased off
// the line when none is blank) unless the pump on the line is blank already; nothing else comes
// meanwhile (no weighted draw, no other mix of the deck), so that what it set up lasts.
bool Rig::blankonline(void (Rig::*mix)())
{
    const int current = m_relay.current();
    const bool producing = std::any_of(m_writes.cbegin(), m_writes.cend(), [](const Write &w) { return w.command.startsWith(QLatin1String("we 8")); });
    if (current >= 0 && !m_seenidentity.isEmpty() && !pumpidentity::namespump(m_seenidentity)
        && !pumpidentity::namespump(m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8)) && m_relay.moved()
        && !m_relay.lost() && !producing && m_loadfault < 0 && !faultnear({Kind::Load}, now() - 3000, now())) {
        m_blankwaits = 0;
        return true;
    }
    if (++m_blankwaits > 4) {
        m_blankwaits = 0;
        return false;
    }
    m_deck.insert(m_deck.begin(), {now() + 2000, mix});
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 2000);
    if (current < 0 || !m_relay.moved() || m_relay.lost() || m_movefault >= 0)
        return false;
    // Production leaves it blank meanwhile; a blank pump on the line already is waited for.
    m_blankuntil = now() + 8000;
    if (!pumpidentity::namespump(m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8)))
        return false;
    int blank = -1;
    for (int p = 0; p < int(m_pumps.size()); ++p) {
        if (p != current && !pumpidentity::namespump(m_pumps[size_t(p)]->eeprom(sim::mem::EeIdentity, 8)))
            blank = p;
    }
    if (blank < 0) {
        blank = (current + 1 + int(m_random.bounded(int(m_pumps.size()) - 1))) % int(m_pumps.size());
        m_pumps[size_t(blank)]->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
        event(QStringLiteral("pump %1 erased off the line").arg(blank));
    }
    move(blank, 150 + int(m_random.bounded(500)), sim::LineRelay::Moment::BetweenReplies);
    return false;
}

// Writes with no link for an identity that names no pump (a blank pump on the bench), then the
// line moved across a gap, to a pump that answers the same when there is one: the break drops
// them, however alike the pump that answers next.
void Rig::drawblankbreak()
{
    if (!blankonline(&Rig::drawblankbreak))
        return;
    const int current = m_relay.current();
    m_blankuntil = now() + 4000;
    for (int i = 0; i < 3; ++i)
        writefor(true);
    int to = (current + 1 + int(m_random.bounded(int(m_pumps.size()) - 1))) % int(m_pumps.size());
    for (int p = 0; p < int(m_pumps.size()); ++p) {
        if (p != current && lookalike(p, current))
            to = p;
    }
    move(to, 150 + int(m_random.bounded(500)), sim::LineRelay::Moment::BetweenReplies);
}

// A blank pump's reply cut, the pump late to answer: the moment the driver tells the break, a
// client gives writes with no link for the blank identity it read before. Until the driver has
// read the identity again, any blank pump may answer, so it takes none of them.
void Rig::drawblankgap()
{
    if (!blankonline(&Rig::drawblankgap))
        return;
    Profile late;
    late.delay = 380 + int(m_random.bounded(71));
    applyprofile(m_relay.current(), late);
    m_blankuntil = now() + 8000;
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 5000);
    m_blankgap = true;
    cut();
}

// A loss met as the recovery settles the line it opened anew, the driver stopped then and the line
// lost and back while it stands still: the settle's end meets the loss itself and opens the line
// anew before the loss's news comes, which must not lay the old line's loss on the new one.
void Rig::drawsettlestop()
{
    drawsettleloss();
    if (m_settlemix >= 0)
        m_settlemix = 1;
}

// A pump late to answer has a reply cut: a break, and its link step reads the identity, which
// the writing client takes in the new link. Before the step's information read is answered the
// line moves across a gap to a pump that answers the same identity (made so off the line): that
// silence is a break too, so the writes the client gives for the step's link go nowhere. (Taken
// for no break, the step would end on the other pump's replies, and its writes would reach it.)
void Rig::drawinfobreak()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    if (current < 0 || m_movefault >= 0 || m_relay.lost() || !m_relay.moved() || busy() || m_aliaspending >= 0)
        return;
    const int other = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    if (!lookalike(current, other)) {
        m_pumps[size_t(other)]->setEeprom(sim::mem::EeIdentity, m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8));
        event(QStringLiteral("pump %1 given pump %2's identity off the line").arg(other).arg(current));
    }
    Profile late;
    late.delay = 250 + int(m_random.bounded(151));
    applyprofile(current, late);
    m_infopump = current;
    m_infolink = m_link;
    m_infosince = now();
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_infosince + 6000);
    cut();
}

void Rig::infobreak()
{
    if (m_infosince < 0)
        return;
    const int current = m_relay.current();
    if (now() - m_infosince > 5000 || !m_faulting || current != m_infopump || m_movefault >= 0 || m_relay.lost() || busy()) {
        m_infosince = -1;
        return;
    }
    // The identity read in the step's link, from the pump that was cut.
    if (m_seenlink == m_infolink || m_seenpump != current)
        return;
    m_infosince = -1;
    for (int p = 0; p < int(m_pumps.size()); ++p) {
        if (p != current && lookalike(p, current)) {
            event(QStringLiteral("a break in the link step after its identity read"));
            move(p, 150 + int(m_random.bounded(300)), sim::LineRelay::Moment::Now);
            return;
        }
    }
}

// A port switch while a pump answering in turn still owes replies to what went out: on the line
// the switch ends on (the same port opened anew, or the old one after a port with no pump) they
// never come, so each read still unanswered is told, never left waiting for good.
void Rig::drawinturnswitch()
{
    const int current = m_relay.current();
    if (current < 0 || m_requestfault >= 0 || busy() || m_relay.lost() || m_movefault >= 0)
        return;
    Profile pace;
    pace.inturn = true;
    pace.delay = 350 + int(m_random.bounded(101));
    applyprofile(current, pace);
    const int after = 1500 + int(m_random.bounded(1500));
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + after + 500);
    event(QStringLiteral("a port switch in %1 ms, pump %2 answering in turn").arg(after).arg(current));
    QTimer::singleShot(after, this, [this] {
        if (!m_faulting || busy() || m_relay.lost() || m_requestfault >= 0 || m_movefault >= 0)
            return;
        read();
        read();
        portswitch(m_random.bounded(2) == 0 ? 1 : 2);
    });
}

// A port switch while a pump answering in turn has more on the line than the switch waits for:
// at 150-250 ms a reply its pace lets four to six requests wait on the line, a second of its
// work, while the switch's drain reads the line for the last reply some 0.7 s. The writers pause
// meanwhile (writes given all along keep the drain sending, and it ends on a write's answer), and
// reads given right before the switch fill the line. On the line the switch ends on (the same
// port opened anew, or the old one after a port with no pump) none of them is answered, so each
// one still unanswered is told.
void Rig::drawowedswitch()
{
    const int current = m_relay.current();
    if (current < 0 || m_requestfault >= 0 || busy() || m_relay.lost() || m_movefault >= 0 || !m_reader)
        return;
    Profile pace;
    pace.inturn = true;
    pace.delay = 150 + int(m_random.bounded(101));
    applyprofile(current, pace);
    m_forticker.stop();
    m_plainticker.stop();
    // Long enough for the pump to show its pace, so that the line holds as much as it allows.
    const int after = 1500 + int(m_random.bounded(1000));
    const int reads = 4 + int(m_random.bounded(3));
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + after + 500);
    event(QStringLiteral("the writers paused: a port switch in %1 ms behind %2 reads, pump %3 answering in turn")
              .arg(after).arg(reads).arg(current));
    QTimer::singleShot(after, this, [this, reads] {
        if (m_faulting && !busy() && !m_relay.lost() && m_requestfault < 0 && m_movefault < 0 && m_reader) {
            for (int i = 0; i < reads; ++i)
                giveread();
            portswitch(m_random.bounded(2) == 0 ? 1 : 2);
        }
        QTimer::singleShot(2500, this, [this] {
            if (!m_faulting)
                return;
            m_forticker.start(m_writeforms);
            m_plainticker.start(m_writeplainms);
        });
    });
}

// The pump's cable out and back in while the port stays (an RS-232 plug; a converter that keeps
// its device), the clients only reading meanwhile (the writers paused a second before, so that
// no write holds the reads back): the line dead for 4-5.5 s, the same pump on it again after. The
// silence is a break, and the link step it begins reads into the gap, a client's read in its
// turns: a silence during a link step, which gives up and names what went out as any other does.
// Kept, the read would wait until the pump answers again, and its replies would be taken for
// requests that never reached it.
void Rig::drawlinkgap()
{
    const int current = m_relay.current();
    if (current < 0 || m_movefault >= 0 || m_relay.lost() || !m_relay.moved() || busy() || m_requestfault >= 0)
        return;
    const int pause = 1000 + int(m_random.bounded(500));
    const int gap = 4000 + int(m_random.bounded(1500));
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + pause + gap + 2000);
    m_forticker.stop();
    m_plainticker.stop();
    event(QStringLiteral("the writers paused: the cable of pump %1 out for %2 ms in %3 ms").arg(current).arg(gap).arg(pause));
    QTimer::singleShot(pause, this, [this, current, gap] {
        if (m_faulting && m_relay.current() == current && m_movefault < 0 && !m_relay.lost() && m_relay.moved() && !busy()
            && m_requestfault < 0) {
            move(current, gap, sim::LineRelay::Moment::Now);
            // Its moment is now, and it lasts the gap: not given up as never come meanwhile (a
            // break after the gap would then have no fault to explain it).
            if (m_movefault >= 0)
                m_faults[size_t(m_movefault)].patience = gap + 4000;
        }
        QTimer::singleShot(gap + 500, this, [this] {
            if (!m_faulting)
                return;
            m_forticker.start(m_writeforms);
            m_plainticker.start(m_writeplainms);
        });
    });
}

// The line lost, back, and lost again before the driver looked for it: the COM entry names the
// terminal the line came back on, whose number the next terminal opened takes, here another
// program's (the rig's). The entry records which terminal it was written for: the driver never
// opens the other one, and takes the line back once its entry is written anew.
void Rig::drawlostnumber()
{
    if (m_relay.lost() || !m_relay.moved() || m_lossfault >= 0 || m_numberstage >= 0 || busy())
        return;
    if (!m_numberwatch.isActive() && m_numbersince < 0)
        QObject::connect(&m_numberwatch, &QTimer::timeout, this, &Rig::lostnumber);
    m_numberstage = 0;
    m_numbersince = now();
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 9000);
    lose(300 + int(m_random.bounded(700)));
    m_numberwatch.start(2);
}

void Rig::lostnumber()
{
    const qint64 t = now();
    const auto done = [this] {
        m_numberstage = -1;
        m_numberwatch.stop();
        m_decoy.reset();
    };
    if (!m_faulting || t - m_numbersince > 16000) {
        done();
        return;
    }
    switch (m_numberstage) {
    case 0:
        // Back (and its loss closed by the checks): gone again a moment later.
        if (m_relay.lost() || m_lossfault >= 0)
            return;
        m_numberpath = m_relay.devicePath();
        m_numberat = t + 20 + int(m_random.bounded(200));
        m_numberstage = 1;
        return;
    case 1:
        if (t < m_numberat)
            return;
        // The driver took it back already, or something else goes on: no such moment this time.
        if (busy() || m_relay.lost() || m_lossfault >= 0 || driverholdsline(true)) {
            done();
            return;
        }
        lose(2500 + int(m_random.bounded(1500)));
        m_numberat = t;
        m_numberstage = 2;
        return;
    case 2: {
        // Another terminal opened gets the lowest number free: the gone line's, once let go.
        if (t - m_numberat > 300) {
            event(QStringLiteral("no terminal got the number of %1").arg(m_numberpath));
            done();
            return;
        }
        const int fd = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            done();
            return;
        }
        char name[128] = {};
        if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0
            || QString::fromLocal8Bit(name) != m_numberpath) {
            ::close(fd);
            return;
        }
        m_decoy.fd = fd;
        m_numberstage = 3;
        event(QStringLiteral("another program's terminal took %1, which the COM entry names").arg(m_numberpath));
        return;
    }
    default: {
        // What the driver would write to it goes nowhere.
        char buf[256];
        while (::read(m_decoy.fd, buf, sizeof buf) > 0) {
        }
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_driverpid));
        const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        const bool opened = std::any_of(entries.begin(), entries.end(), [&](const QString &fd) {
            return QFile::symLinkTarget(fds.filePath(fd)) == m_numberpath;
        });
        if (opened) {
            violate(QStringLiteral("the driver opened %1, another program's terminal that took the number of the line "
                                   "lost again after its COM entry was written anew")
                        .arg(m_numberpath));
            done();
            return;
        }
        // Until the line is back under a new entry and the driver has looked again.
        if (!m_relay.lost() && m_lossfault < 0 && t - m_faults[size_t(m_lastlossfault)].end > 1000)
            done();
        return;
    }
    }
}

// A pump answering in turn just under the reply time-out, now and then a little more (only the
// lateness it has shown keeps that from being a break), held up once for longer than the line's
// silence may last: one break. The pump answers on in turn, first what the break gave up, which
// shows its lateness at once: nothing else breaks the line while it keeps that pace.
void Rig::drawinturnslow()
{
    const int current = m_relay.current();
    if (current < 0 || m_aliaspending >= 0)
        return;
    if (m_settlesince >= 0 && now() - m_settlesince < 8000) {
        m_deck.push_back({now() + 1000, &Rig::drawinturnslow});
        return;
    }
    calm(3);
    Profile pace;
    pace.inturn = true;
    pace.delay = 465 + int(m_random.bounded(16));
    applyprofile(current, pace);
    slowerpace();
    const qint64 t = now();
    m_calmuntil = t + 6000 + int(m_random.bounded(1001));
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_calmuntil);
    m_slowfrom = -1;
    const qint64 until = m_calmuntil;
    // Its lateness shown, a little more now and then.
    QTimer::singleShot(1200 + int(m_random.bounded(400)), this, [this, current, pace, until] {
        if (m_relay.current() != current || !m_faulting || m_calmuntil != until)
            return;
        Profile more = pace;
        more.jitter = 40 + int(m_random.bounded(31));
        applyprofile(current, more);
        slowerpace();
        m_slowfrom = now();
        m_slowuntil = until;
        m_slowpump = current;
        m_slowfault = -1;
        m_slowbreaks = 0;
    });
    QTimer::singleShot(2500 + int(m_random.bounded(1000)), this, [this, current, until] {
        if (m_slowfrom < 0 || m_relay.current() != current || !m_faulting || m_calmuntil != until)
            return;
        const int ms = 1150 + int(m_random.bounded(201));
        m_pumps[size_t(current)]->setSlowReplyDelay(ms);
        m_pumps[size_t(current)]->setFault(sim::Fault::SlowReply, 1);
        // What it is asked after the held-up request it answers a little over the bare reply
        // time-out apart, by more than a loaded driver's late look at the line takes off: only the
        // lateness its late reply to what the break gave up showed keeps that from another break.
        Profile hair = m_profiles[size_t(current)];
        hair.delay = 580 + int(m_random.bounded(81));
        hair.jitter = 0;
        applyprofile(current, hair);
        slowerpace();
        begin(Kind::Spoil, QStringLiteral("the next reply of pump %1 %2 ms after the one before").arg(current).arg(ms),
              now() + ms + 2 * late(current) + 1000);
        m_slowfault = int(m_faults.size()) - 1;
    });
    QTimer::singleShot(int(until - t), this, [this, current, until] { inturnslowend(current, until, until + 8000); });
}

// The stretch ends once the held-up reply, which comes behind all the pump had waiting, has
// broken the line and the pace after it has been judged for a while (at the latest by last);
// then back to a pace a fresh link takes at once.
void Rig::inturnslowend(int current, qint64 until, qint64 last)
{
    const qint64 t = now();
    if (m_calmuntil == until && m_slowfrom >= 0 && m_relay.current() == current && m_faulting && t < last) {
        const qint64 end = m_slowfault >= 0 && m_slowbreaks == 0 ? t + 250 : m_slowuntil;
        if (end > t) {
            m_slowuntil = qMax(m_slowuntil, end);
            m_exclusiveuntil = qMax(m_exclusiveuntil, end);
            QTimer::singleShot(int(end - t), this, [this, current, until, last] { inturnslowend(current, until, last); });
            return;
        }
    }
    if (m_calmuntil == until)
        m_slowfrom = -1;
    if (m_relay.current() == current && m_calmuntil == until)
        applyprofile(current, Profile{});
}
// A machine so loaded that the driver gets a sliver of a processor now and then: held up again
// and again a little shorter than counts as standing still (465-495 ms) with a run of 0-7 ms
// between, a pump 540-620 ms late on the line (later than a hold, so that what the driver sent
// before one is still unanswered after it). A hold that falls among the events the driver meets
// on waking (after the tick that began a step, before what the step sends at its end) holds it
// up inside the step: it sends at the step's end, and its reply time-out, restarted as the step
// began, comes due before the next tick. What it sent then has its whole reply time-out, and
// the line answers everything: no break comes of it. (The holds are stops: a page fault or a
// preempted slice holds the driver the same way, at a moment nobody chooses.)
void Rig::drawheldturns()
{
    const int current = m_relay.current();
    if (current < 0 || m_aliaspending >= 0)
        return;
    // The stretch judges every break: nothing else may be under way or just over, so that what
    // a fault before it left on the line (a move, a loss, a reply spoiled) is not taken for its.
    const qint64 t = now();
    const bool recent = std::any_of(m_faults.begin(), m_faults.end(), [t](const Fault &f) {
        return f.start > t - 20000 && (f.end < 0 || f.end > t - HeldQuietBeforeMs);
    });
    if (busy() || m_loadfault >= 0 || recent) {
        // Nothing new is drawn meanwhile, and it stays first among the mixes due.
        m_exclusiveuntil = qMax(m_exclusiveuntil, t + HeldQuietBeforeMs + 500);
        m_deck.push_back({m_dealt, &Rig::drawheldturns});
        return;
    }
    Profile pace;
    pace.delay = HeldLateMs + int(m_random.bounded(81));
    applyprofile(current, pace);
    slowerpace();
    const int ms = 6000 + int(m_random.bounded(2001));
    // Nothing else until its breaks are no longer judged.
    m_exclusiveuntil = qMax(m_exclusiveuntil, t + HeldSettleMs + ms + 2 * ReplyTimeoutMs + 2 * pace.delay + 500);
    // The driver meets the pump's new pace first (a break for it is the usual check's), then the
    // holds begin.
    QTimer::singleShot(HeldSettleMs, this, [this, current, ms] {
        if (!m_faulting || m_relay.current() != current || busy()) {
            applyprofile(current, Profile{});
            return;
        }
        m_heldfrom = now();
        m_helduntil = m_heldfrom + ms;
        m_heldpump = current;
        begin(Kind::Starve, QStringLiteral("the driver held up in turns of 465-495 ms for %1 ms, pump %2 late %3 ms")
                                .arg(ms).arg(current).arg(late(current)));
        m_heldfault = int(m_faults.size()) - 1;
        ++result.counts.starvations;
        heldturn();
    });
}

void Rig::heldturn()
{
    if (m_heldfault < 0)
        return;
    if (!m_faulting || now() >= m_helduntil || m_relay.current() != m_heldpump || m_driverpid == 0
        || ::kill(pid_t(m_driverpid), SIGSTOP) != 0) {
        m_faults[size_t(m_heldfault)].end = now();
        m_heldfault = -1;
        if (m_relay.current() == m_heldpump)
            applyprofile(m_heldpump, Profile{});
        return;
    }
    m_stoppedsince = now();
    m_stops.push_back({m_stoppedsince, -1});
    QTimer::singleShot(465 + int(m_random.bounded(31)), Qt::PreciseTimer, this, [this] {
        if (m_stoppedsince < 0)
            return;
        ::kill(pid_t(m_driverpid), SIGCONT);
        m_stops.back().second = now();
        m_stoppedsince = -1;
        // A run of a moment: the hold that follows falls inside the events the driver meets
        // on waking (the tick that begins a step, its reply time-out), not between them.
        QTimer::singleShot(int(m_random.bounded(8)), Qt::PreciseTimer, this, [this] { heldturn(); });
    });
}

// A break while the driver is held up in short turns, or just after: none is explained (the
// pump answers everything, nothing else was drawn since shortly before). True when judged so.
bool Rig::heldbreak(const QString &why, qint64 t)
{
    if (m_heldfrom < 0 || t < m_heldfrom)
        return false;
    if (t > m_helduntil + 2 * ReplyTimeoutMs + 2 * late(m_heldpump)) {
        m_heldfrom = -1;
        return false;
    }
    taketraffic();
    violate(QStringLiteral("PumpChanged (%1) while the driver was held up in turns shorter than it counts as standing still, "
                           "pump %2 answering everything (%3): a reply waiting on the port is no break (the line last: %4)")
                .arg(why)
                .arg(m_heldpump)
                .arg(m_profiles[size_t(m_heldpump)].text(), QStringList(m_linetrace.begin(), m_linetrace.end()).join(QStringLiteral(", "))));
    return true;
}


void Rig::inturnbreak(const QString &why, qint64 t)
{
    if (m_slowfrom < 0 || t < m_slowfrom)
        return;
    if (t > m_slowuntil || m_relay.current() != m_slowpump) {
        m_slowfrom = -1;
        return;
    }
    // Another fault near the stretch explains breaks of its own (busy processes only hold the
    // driver up a little).
    for (size_t i = 0; i < m_faults.size(); ++i) {
        const Fault &f = m_faults[i];
        // (The held-up reply's own silence is no other fault.)
        const bool heldup = f.kind == Kind::Silent && m_slowfault >= 0 && f.end >= m_faults[size_t(m_slowfault)].start;
        if (int(i) != m_slowfault && f.kind != Kind::Load && !heldup && f.start <= t && (f.end < 0 || f.end >= m_slowfrom - 3000)) {
            m_slowfrom = -1;
            return;
        }
    }
    const int allowed = m_slowfault >= 0 ? 1 : 0;
    if (m_slowbreaks == 0 && allowed == 1) {
        // A time-out throws away what waits on the port, the late reply with it: the pump shows
        // no lateness then, and its pace a hair over the time-out breaks the line rightly.
        if (!why.startsWith(QLatin1String("no reply"))) {
            m_slowfrom = -1;
            return;
        }
        // The held-up reply broke the line by its silence: the pace after it is judged a while.
        m_slowuntil = qMax(m_slowuntil, t + 3500 + int(m_random.bounded(1001)));
        m_exclusiveuntil = qMax(m_exclusiveuntil, m_slowuntil);
    }
    if (++m_slowbreaks > allowed)
        violate(QStringLiteral("PumpChanged (%1): break %2 of a pump answering in turn (%3) %4, which breaks the line once at most")
                    .arg(why)
                    .arg(m_slowbreaks)
                    .arg(m_profiles[size_t(m_slowpump)].text())
                    .arg(m_slowfault >= 0 ? QStringLiteral("held up once") : QStringLiteral("not held up")));
}

// A pace drawn anew, the one before it slower by: what it let pile up is still answered at its
// pace, before the reads waiting now and those given while it drains. The read keeps the slowest
// pace it lived through (judged by the pace at its giving or at the check alone, a read given
// before a pump in turn and judged after it was prompt again was allowed none of its time).
void Rig::paceleft(int before)
{
    const qint64 t = now();
    if (m_slownessleftuntil < t || before >= m_slownessleft) {
        m_slownessleft = before;
        m_slownessleftuntil = t + before;
    }
    for (Read &r : m_reads)
        r.slowness = qMax(r.slowness, before);
}

int Rig::readslowness() const
{
    return qMax(slowness(), now() < m_slownessleftuntil ? m_slownessleft : 0);
}

int Rig::waitingreads() const
{
    int waiting = 0;
    for (const Read &r : m_reads)
        waiting += !r.answered && r.named == 0;
    return waiting;
}

int Rig::turnms() const
{
    int turn = 0;
    for (const Profile &pace : m_profiles)
        if (pace.inturn)
            turn = qMax(turn, pace.late() + 40);
    return turn;
}

// The slowest turn each waiting read lived through.
void Rig::keepturns()
{
    const int turn = turnms();
    for (Read &r : m_reads)
        r.turn = qMax(r.turn, turn);
}

// Reads kept queued one behind another go out in the order given: a read waits for the ones
// before it, each a turn of a pump that answers in turn (its reply, and a poll in every four or
// so turns between them). Left queued as the pump slows (in turn 80 ms a reply, drawn to
// 470-650 ms while fifteen reads waited before it), the last of them was rightly answered some
// 14 s after its giving. A pump behind a converter answers the reads on the line together.
qint64 Rig::queuedahead(const Read &r) const
{
    return qint64(r.ahead) * r.turn * 5 / 4;
}

// A link step reads the identity and the information line before the polls; the queue's reads
// go between its reads. Breaks one after another (a request lost on the line every second or
// so, reads queued one behind another to a pump in turn) chain the steps, and no poll went for
// 7.9 s rightly. The step lasts until its information line came, its bound at most (then the
// polls run again).
void Rig::stepbegun(qint64 t)
{
    m_stepfrom = t;
    m_stepuntil = t + BoundMs;
}

void Rig::stepread(const sim::LineRelay::Traffic &tr, qint64 at)
{
    if (m_stepuntil >= 0 && at >= m_stepfrom && tr.text.trimmed().split('\n').value(0).trimmed() == "i")
        m_stepuntil = -1;
}

// What waits for its reply as the pump's pace slows is allowed the slower pace's time.
void Rig::slowerpace()
{
    const int slow = slowness();
    for (Read &r : m_reads)
        r.slowness = qMax(r.slowness, slow);
}

// Every minute each mix the run is there to try comes up at least once, at a time drawn from the
// seed (besides the weighted draws): a burst, a stop after a write, a move between a write's
// copies, the alias case, the driver started again, a loss met as the recovery settles the line,
// starvation, a move to a look-alike, calm stretches (prompt, late, in turn, in chunks), blank
// writes at a break. A part deals only its own share (each mix names the part it is in).
void Rig::dealdeck()
{
    struct Dealt {
        Part part;
        void (Rig::*mix)();
    };
    const auto ours = [this](const Dealt &d) { return m_o.part == Part::Whole || m_o.part == d.part; };
    static const Dealt mixes[] = {
        {Part::Bursts, &Rig::drawlongburst},    {Part::Bursts, &Rig::drawstall},         {Part::Bursts, &Rig::drawcopies},
        {Part::Bursts, &Rig::drawcopies},       {Part::Links, &Rig::aliascase},          {Part::Losses, &Rig::restart},
        {Part::Losses, &Rig::drawsettleloss},   {Part::Losses, &Rig::drawstarve},        {Part::Links, &Rig::drawlookalike},
        {Part::Blanks, &Rig::drawblankbreak},   {Part::Blanks, &Rig::drawblankbreak},    {Part::Losses, &Rig::drawsettleloss},
        {Part::Blanks, &Rig::drawcalm},         {Part::Paces, &Rig::drawlatecalm},       {Part::Paces, &Rig::drawinturncalm},
        {Part::Losses, &Rig::drawstarvedcut},   {Part::Links, &Rig::drawlinkstepbreak},  {Part::Links, &Rig::drawlinkstepbreak},
        {Part::Links, &Rig::drawlinkstepbreak}, {Part::Blanks, &Rig::drawblankgap},      {Part::Blanks, &Rig::drawblankgap},
        {Part::Paces, &Rig::drawchunkedcalm}};
    m_dealt = now();
    // A mix of this part's, due from..from+span ms into the minute; at the deck's front when it
    // goes before the mixes due with it.
    const auto deal = [&](const Dealt &d, int from, int span, bool front) {
        if (!ours(d))
            return;
        ++result.counts.mixesdealt;
        const DeckItem item{m_dealt + from + int(m_random.bounded(span)), d.mix, true};
        if (front)
            m_deck.insert(m_deck.begin(), item);
        else
            m_deck.push_back(item);
    };
    for (const Dealt &d : mixes)
        deal(d, 1000, 50000, false);
    // A port switch while a pump owes replies, a lost line's number taken by another terminal, a
    // loss met as the recovery settles with the driver stopped, a break in a link step after its
    // identity read.
    static const Dealt paced[] = {
        {Part::Paces, &Rig::drawinturnswitch}, {Part::Losses, &Rig::drawlostnumber}, {Part::Losses, &Rig::drawlostnumber},
        {Part::Losses, &Rig::drawsettlestop},  {Part::Paces, &Rig::drawinfobreak},   {Part::Paces, &Rig::drawinfobreak},
        {Part::Paces, &Rig::drawinturnslow},   {Part::Paces, &Rig::drawinturnslow}};
    for (const Dealt &d : paced)
        deal(d, 1000, 35000, false);
    // Aimed at single moments (a write's identity answer met by a driver stopped or held, a link
    // step broken to a look-alike, a client naming the link before one, a pump in turn under
    // writes, blank writes at a break, writes one after another for longer than the polls'
    // share): before the other mixes due with them (the whole deck's minute cannot
    // hold them all), early enough in it that the few seconds each takes, and a wait for its
    // moment, fit in.
    static const Dealt aimed[] = {
        {Part::Links, &Rig::drawgatestop},    {Part::Links, &Rig::drawheldgate},   {Part::Links, &Rig::drawstepalike},
        {Part::Links, &Rig::drawstalelink},   {Part::Paces, &Rig::drawinturnreads}, {Part::Blanks, &Rig::drawblankgap},
        {Part::Bursts, &Rig::drawlongburst},  {Part::Links, &Rig::drawheldgate},   {Part::Paces, &Rig::drawinturnreads}};
    for (const Dealt &d : aimed)
        deal(d, 2000, 35000, true);
    // Mixes dealt at times of their own: from, within a span after it, at the front of the mixes
    // due with them or not.
    struct Timed {
        Dealt dealt;
        int from;
        int span;
        bool front;
    };
    static const Timed timed[] = {
        // Early: the deck is played in the order of its times, and a part's minute holds only part
        // of it. With the bursts, whose part deals the fewest mixes. Twice: a try finds no read to
        // stop at while the writers wait behind a burst or a load.
        {{Part::Bursts, &Rig::drawstillanswer}, 2000, 6000, true},
        {{Part::Bursts, &Rig::drawstillanswer}, 25000, 10000, true},
        // Reads queued one behind another for 9-10 s: among the first, so that the minute holds
        // it. With the blank writes and calm stretches, a part whose mixes leave the line quiet.
        {{Part::Blanks, &Rig::drawreadqueue}, 1000, 4000, true},
        // A port switch while a pump in turn has more on the line than the switch waits for,
        // twice: with the bursts, whose part plays all it deals.
        {{Part::Bursts, &Rig::drawowedswitch}, 3000, 40000, false},
        {{Part::Bursts, &Rig::drawowedswitch}, 3000, 40000, false},
        // The pump's cable out and back while a link step reads, twice: with the losses, in the
        // first half of the minute (the part's later mixes often wait for their moments past its
        // end).
        {{Part::Losses, &Rig::drawlinkgap}, 2000, 30000, true},
        {{Part::Losses, &Rig::drawlinkgap}, 2000, 30000, true},
        // Requests lost to a pump in turn that still owes what went out after them: twice, early.
        {{Part::Paces, &Rig::drawowedqueue}, 2000, 8000, true},
        {{Part::Paces, &Rig::drawowedqueue}, 20000, 15000, true},
        // The driver started again: once more, its first client staying through the search every
        // other time, a pump late beyond the bare reply time-out then.
        {{Part::Losses, &Rig::restart}, 3000, 30000, false},
        // A reply cut as the driver starves: early, so that the minute holds its 16-19 turns (one
        // dealt late in the minute is cut off by its end before the quiet it leaves is judged).
        {{Part::Losses, &Rig::drawstarvedcut}, 8000, 6000, true},
        // A loss met as the recovery settles with the driver stopped: early too, before the long
        // mixes of the losses' minute (starvations, a line's number taken) leave it no room.
        {{Part::Losses, &Rig::drawsettlestop}, 2000, 4000, true},
        // A third pump in turn held up once, early: its held-up reply comes seconds after the
        // hold, and the two dealt with the others often came too late in the minute or not at all.
        {{Part::Paces, &Rig::drawinturnslow}, 2000, 18000, true},
        // The driver started again while a pump answers late, its first client staying through
        // the search: early, with the losses (whose later mixes often wait past the minute's end)
        // and with the bursts (a part that deals few).
        {{Part::Losses, &Rig::drawlaterestart}, 2000, 8000, true},
        {{Part::Bursts, &Rig::drawlaterestart}, 2000, 20000, true},
        // The driver held up in turns a little shorter than standing still, a late pump
        // answering: twice, with the bursts, whose part plays all it deals.
        {{Part::Bursts, &Rig::drawheldturns}, 1000, 5000, true},
        {{Part::Bursts, &Rig::drawheldturns}, 20000, 10000, true},
    };
    for (const Timed &d : timed)
        deal(d.dealt, d.from, d.span, d.front);
}

void Rig::playdeck()
{
    if (!m_faulting)
        return;
    const qint64 t = now();
    if (t - m_dealt >= 60000)
        dealdeck();
    // One due at a time, when nothing else that would keep it from happening goes on.
    const bool free = !busy() && m_requestfault < 0 && m_movefault < 0 && m_lossfault < 0 && !m_relay.lost()
                      && m_relay.moved() && t >= m_exclusiveuntil && m_aliaspending < 0 && m_settlemix < 0
                      && !m_seenidentity.isEmpty();
    if (!free)
        return;
    // The one due longest: mixes go in the order of their drawn times, each after the one before.
    const auto due = std::min_element(m_deck.begin(), m_deck.end(), [](const DeckItem &a, const DeckItem &b) { return a.at < b.at; });
    if (due == m_deck.end() || due->at > t)
        return;
    // A part's mixes follow one another closely: the next waits until the driver has polled the
    // pump again, at its plain pace meanwhile, so that what the one before left on the line (a
    // pace in turn, a link step's reads behind it) is worked off and not judged with the next.
    if (m_o.part != Part::Whole && m_stretchpump >= 0 && m_pollfor > LatelyPolledMs) {
        applyprofile(m_stretchpump, Profile{});
        return;
    }
    const auto mix = due->draw;
    if (due->dealt)
        ++result.counts.mixesplayed;
    m_deck.erase(due);
    (this->*mix)();
}

void Rig::drawstarve()
{
    if (m_requestfault >= 0 || m_movefault >= 0)
        return;
    starve(4 + int(m_random.bounded(9)));
}

void Rig::drawload()
{
    if (m_loadfault >= 0)
        return;
    load(1 + int(m_random.bounded(3)), 1500 + int(m_random.bounded(4500)));
}

void Rig::drawprofilechange()
{
    applyprofile(int(m_random.bounded(int(m_pumps.size()))), drawprofile());
}

void Rig::drawswitch()
{
    portswitch(m_random.bounded(2) == 0 ? 1 : 2);
}

void Rig::drawburst()
{
    burst(5000 + int(m_random.bounded(3000)));
}

// Longer than the polls' share with its slack, to a prompt pump, so that a driver that never lets
// a poll between the writes shows; half of them beside a busy process, so that the write's turn
// is often missed (more would starve the driver of the time it needs for the clients' calls).
void Rig::drawlongburst()
{
    // A prompt pump: the share's slack is all the polls get.
    if (m_relay.current() >= 0)
        applyprofile(m_relay.current(), Profile{});
    const int ms = 9000 + int(m_random.bounded(2500));
    if (m_random.bounded(2) == 0 && m_loadfault < 0)
        load(1, ms);
    burst(ms);
}

// A quiet while: nothing but the clients.
void Rig::drawquiet()
{
    m_scheduler.start(3000 + int(m_random.bounded(5000)));
    event(QStringLiteral("quiet"));
}

void Rig::move(int to, int gap, sim::LineRelay::Moment moment, const QByteArray &prefix)
{
    using Moment = sim::LineRelay::Moment;
    const int current = m_relay.current();
    // Pumps that answer the same identity are told apart only by the break a move makes: a
    // move between them leaves the line dead long enough for a request to go unanswered, and
    // not while the driver stands still (it would see no gap), nor right after a reply. (The
    // alias case moves after a write into the identity, which tells them apart.)
    if (current >= 0 && to != current && lookalike(current, to) && prefix.isEmpty()) {
        if (m_stoppedsince >= 0)
            return;
        gap = qMax(gap, 150);
        if (moment == Moment::AfterWriteAnswered)
            moment = Moment::BetweenReplies;
    }
    const char *names[] = {"now", "inside a reply", "between replies", "right after a write", "between a write's copies",
                           "right after a write's reply"};
    m_relay.moveTo(to, gap, moment, prefix);
    Fault &f = begin(Kind::Move, QStringLiteral("move to pump %1, gap %2 ms, %3").arg(to).arg(gap).arg(QString::fromLatin1(names[int(moment)])));
    f.from = current;
    f.to = to;
    // A driver that sends a write's copies together never leaves that moment: waited for a while only.
    f.patience = moment == Moment::BetweenCopies ? 2500 : 4000;
    m_movefault = int(m_faults.size()) - 1;
    ++result.counts.moves;
    if (gap == 0 && moment == Moment::AfterWriteAnswered)
        ++result.counts.breaklessmoves;
}

void Rig::cut()
{
    const int current = m_relay.current();
    if (current < 0)
        return;
    m_pumps[size_t(current)]->setFault(sim::Fault::CutShort, 1);
    begin(Kind::Cut, QStringLiteral("the next reply of pump %1 cut short").arg(current), now() + 2 * late(current) + 1500);
    ++result.counts.cuts;
}

void Rig::lose(int backms)
{
    m_relay.loseLine(backms);
    begin(Kind::Loss, QStringLiteral("the line lost for %1 ms").arg(backms));
    m_lossfault = int(m_faults.size()) - 1;
    m_lastlossfault = m_lossfault;
    ++result.counts.losses;
}

void Rig::stopdriver(int ms)
{
    if (::kill(pid_t(m_driverpid), SIGSTOP) != 0)
        return;
    m_stoppedsince = now();
    m_stops.push_back({m_stoppedsince, -1});
    if (m_starvecycles == 0) {
        begin(Kind::Stop, QStringLiteral("the driver stopped for %1 ms").arg(ms), now() + ms);
        ++result.counts.stops;
    }
    QTimer::singleShot(ms, this, [this] { continuedriver(); });
}

void Rig::continuedriver()
{
    if (m_stoppedsince < 0)
        return;
    ::kill(pid_t(m_driverpid), SIGCONT);
    m_stops.back().second = now();
    // A line lost or back while the driver stood still: its look for the line comes only now.
    if (m_lastlossfault >= 0) {
        Fault &loss = m_faults[size_t(m_lastlossfault)];
        if (loss.end < 0 || loss.end - RecoveryMs >= m_stoppedsince)
            loss.end = qMax(loss.end, now() + RecoveryMs);
    }
    m_stoppedsince = -1;
    if (m_starvecycles > 0 && m_faulting) {
        // Let run a moment, then stopped again.
        --m_starvecycles;
        if (m_starvecycles > 0) {
            QTimer::singleShot(m_starverunms + int(m_random.bounded(m_starverunspread)), this, [this] {
                if (m_starvecycles > 0 && m_stoppedsince < 0)
                    stopdriver(m_starvestopms + int(m_random.bounded(m_starvestopspread)));
            });
        } else if (m_starvefault >= 0) {
            m_faults[size_t(m_starvefault)].end = now();
            m_starvefault = -1;
        }
    }
}

// Stopped and let run in short turns, over and over: a driver on a starved machine.
void Rig::starve(int cycles, int stopms, int runms, int runspread, int stopspread)
{
    m_starvestopms = stopms;
    m_starvestopspread = stopspread < 0 ? stopms - 100 : stopspread;
    m_starverunms = runms;
    m_starverunspread = runspread;
    begin(Kind::Starve, QStringLiteral("the driver starved: %1 turns of a stop and a short run").arg(cycles));
    m_starvefault = int(m_faults.size()) - 1;
    ++result.counts.starvations;
    m_starvecycles = cycles;
    stopdriver(m_starvestopms + int(m_random.bounded(m_starvestopspread)));
}

// Busy processes on the processor the driver runs on, the driver kept there with them.
void Rig::load(int children, int ms)
{
    QDir tasks(QStringLiteral("/proc/%1/task").arg(m_driverpid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (ids.isEmpty() || sched_getaffinity(pid_t(m_driverpid), sizeof allowed, &allowed) != 0)
        return;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    }
    if (cpus.empty())
        return;
    const int cpu = cpus[size_t(m_random.bounded(int(cpus.size())))];
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    for (const QString &id : ids) {
        const pid_t task = pid_t(id.toInt());
        cpu_set_t before;
        if (sched_getaffinity(task, sizeof before, &before) == 0 && sched_setaffinity(task, sizeof one, &one) == 0)
            m_driveraffinity.push_back({task, before});
    }
    const qint64 until = steadyms() + ms + 1000;
    for (int i = 0; i < children; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only what is safe after a fork of a threaded process: busy on that processor until
            // its time is up, should nobody end it. It lets go of every descriptor it inherited
            // first: holding the line's far end, it would keep a line the run has lost there for
            // the driver (a read finds no hang-up), and its copies of the clients' bus
            // connections would keep a client that left on the bus.
            ::close_range(3, ~0U, 0);
            sched_setaffinity(0, sizeof one, &one);
            timespec ts{};
            for (;;) {
                clock_gettime(CLOCK_MONOTONIC, &ts);
                if (qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 >= until)
                    _exit(0);
            }
        }
        if (child > 0)
            m_loaders.push_back(child);
    }
    begin(Kind::Load, QStringLiteral("%1 busy processes beside the driver on processor %2 for %3 ms").arg(children).arg(cpu).arg(ms), now() + ms);
    m_loadfault = int(m_faults.size()) - 1;
    ++result.counts.loads;
    QTimer::singleShot(ms, this, [this] { endload(); });
}

void Rig::endload()
{
    for (const pid_t child : m_loaders) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    m_loaders.clear();
    for (const auto &[task, mask] : m_driveraffinity)
        sched_setaffinity(task, sizeof mask, &mask);
    m_driveraffinity.clear();
    if (m_loadfault >= 0) {
        m_faults[size_t(m_loadfault)].end = now();
        m_loadfault = -1;
    }
}

// Watches a deferred request (a reset, a port switch) until the driver says it is done.
void Rig::watchrequest(Kind kind, qint64 startedat)
{
    auto *poll = new QTimer(this);
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, this, [this, poll, kind, startedat] {
        bool done = false;
        const hadrel::Result<bool> r = m_requests->tryisuitsubs(done);
        if ((r.ok() && done) || now() - startedat > 30000) {
            poll->deleteLater();
            poll->stop();
            if (m_requestfault >= 0)
                m_faults[size_t(m_requestfault)].end = now();
            m_requestfault = -1;
            if (kind == Kind::Reset)
                m_holdsince = -1;
            event(QStringLiteral("the driver's request is over"));
        }
    });
    poll->start();
}

void Rig::reset()
{
    if (m_requestfault >= 0 || busy() || m_relay.lost())
        return;
    // Client commands are held back (and not told) from the call until the reset is over.
    m_holdsince = now();
    const hadrel::Result<bool> r = m_requests->tryDoPumpReset();
    if (!r.ok()) {
        m_holdsince = -1;
        return;
    }
    begin(Kind::Reset, QStringLiteral("pump reset"));
    m_requestfault = int(m_faults.size()) - 1;
    ++result.counts.resets;
    watchrequest(Kind::Reset, now());
}

void Rig::portswitch(qint16 port)
{
    if (m_requestfault >= 0 || busy() || m_relay.lost())
        return;
    const hadrel::Result<bool> r = m_requests->trySETCommPort(port);
    if (!r.ok())
        return;
    begin(Kind::Switch, QStringLiteral("port switch to COM%1").arg(port));
    m_requestfault = int(m_faults.size()) - 1;
    ++result.counts.switches;
    watchrequest(Kind::Switch, now());
}

// A client that comes, may hold the driver's sending, and goes: released, or its connection
// gone without a word.
void Rig::leave()
{
    if (busy())
        return;
    static int counter = 0;
    const QString name = QStringLiteral("chaos-leaver-%1").arg(++counter);
    auto connector = std::make_shared<hadrel::Connector>(m_bus.connect(name));
    m_inrequest = true;
    const hadrel::Status s = connector->tryCreate();
    m_inrequest = false;
    if (!s.ok()) {
        violate(QStringLiteral("a client's Create failed: %1").arg(s.text));
        return;
    }
    const bool hold = m_random.bounded(2) == 0;
    const bool abrupt = m_random.bounded(2) == 0;
    const int stay = int(m_random.bounded(800));
    if (hold) {
        connector->kaliver()->sendblokdriverevents(true);
        m_blockuntil = now() + stay + 1000;
    }
    begin(Kind::Leave,
          QStringLiteral("a client %1 and leaves %2 after %3 ms")
              .arg(hold ? QStringLiteral("holds the sending") : QStringLiteral("comes"))
              .arg(abrupt ? QStringLiteral("without a word") : QStringLiteral("released"))
              .arg(stay),
          now() + stay + 500);
    ++result.counts.leaves;
    QTimer::singleShot(stay, this, [this, connector, abrupt, name, hold] {
        if (abrupt)
            QDBusConnection::disconnectFromBus(name);
        else
            connector->release();
        if (hold)
            m_blockuntil = now() + 1000;
    });
}

// A writer faster than any pump takes writes: the writes past the pace are held, and past the
// bound told; the polls keep their share.
void Rig::burst(int ms)
{
    m_burstuntil = now() + ms;
    // Alone on the line: the polls' share is what it shows.
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_burstuntil);
    begin(Kind::Burst, QStringLiteral("a burst of writes for %1 ms").arg(ms), now() + ms + BoundMs);
    ++result.counts.bursts;
    auto *ticker = new QTimer(this);
    // Faster than the driver's ticks: the queue never runs out of writes.
    ticker->setInterval(20 + int(m_random.bounded(20)));
    QObject::connect(ticker, &QTimer::timeout, this, [this, ticker] {
        if (now() >= m_burstuntil || !m_faulting) {
            ticker->stop();
            ticker->deleteLater();
            return;
        }
        writefor();
        writefor();
    });
    ticker->start();
}

// Production gives the pump on the line its identity while another pump, with the identity this
// one had, waits to be moved in: right after the pump has answered the first byte written, the
// line moves to that one with no gap. Only the identity read tells them apart now. Drawn, it
// waits (a while) for a moment it can be made: the pump on the line known, no production under
// way, nothing else going on.
void Rig::aliascase()
{
    if (m_aliaspending >= 0)
        return;
    // The line calms down for it.
    m_aliaspending = now();
    m_exclusiveuntil = qMax(m_exclusiveuntil, m_aliaspending + 10000);
}

void Rig::tryalias()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    if (now() - m_aliaspending > 10000) {
        m_aliaspending = -1;
        m_exclusiveuntil = now();
        return;
    }
    // A calm line: no fault that may still break it, the last link step some time ago.
    const qint64 t = now();
    const bool calm = !faultnear({Kind::Move, Kind::Cut, Kind::Loss, Kind::Spoil, Kind::Noise, Kind::Switch, Kind::Reset},
                                 t - 1500, t)
                      && (m_linkbegun.empty() || t - m_linkbegun.back() > 1500);
    if (current < 0 || busy() || !calm || !m_relay.moved() || m_relay.lost() || m_seenpump != current
        || m_seenlink != m_link || m_seenidentity.isEmpty() || m_requestfault >= 0 || m_movefault >= 0 || m_lossfault >= 0)
        return;
    for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("we 8")))
            return;
    }
    const QByteArray identity = m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8);
    const QByteArray next = nextidentity();
    // The move comes after the first byte that changes the identity: until then the two pumps
    // show the same.
    int changed = 0;
    while (changed < 8 && next[changed] == identity[changed])
        ++changed;
    if (identity != m_seenidentity || changed == 8)
        return;
    m_aliaspending = -1;
    const int spare = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    m_pumps[size_t(spare)]->setEeprom(sim::mem::EeIdentity, identity);
    // On a production bench, a pump that answers at once.
    applyprofile(current, Profile{});
    event(QStringLiteral("the alias case: pump %1 given pump %2's identity %3").arg(spare).arg(current).arg(hex(identity)));
    ++result.counts.aliases;
    move(spare, 0, sim::LineRelay::Moment::AfterWriteAnswered, QStringLiteral("we %1 ").arg(0x80 + changed, 0, 16).toLatin1());
    // Nothing else meanwhile: the line is to show the two pumps by the identity alone.
    m_exclusiveuntil = t + 4000;
    produce(next);
}

// A write's identity answer that comes while the driver stands still (a loaded machine): the
// driver reads it once it runs again, and the write follows that read at once. Dated back to an
// earlier read, the answer would seem stale and the pump be read again, and again. For a few
// seconds each identity read the pump on the line receives stops the driver, from that moment,
// for a drawn few ms more than the pump takes to answer.
void Rig::drawgatestop()
{
    gatemix(1);
}

// A client holds the driver's sending while a write's identity answer comes: the answer is
// stale when the hold ends, and a poll goes before the pump is read again (a driver held up again
// and again still polls). For a few seconds every other identity read the pump on the line
// receives is held so, from the moment it reaches the pump until 15-60 ms after its answer.
void Rig::drawheldgate()
{
    gatemix(2);
}

void Rig::gatemix(int mix)
{
    const int current = m_relay.current();
    // Judged to a few ms: no busy processes beside the driver.
    if (current < 0 || m_loadfault >= 0 || m_gatemix != 0 || !m_requests) {
        m_deck.insert(m_deck.begin(), {now() + 1000, mix == 1 ? &Rig::drawgatestop : &Rig::drawheldgate});
        return;
    }
    // Late enough that the stop or the hold is in place before the answer comes.
    Profile pace;
    pace.delay = mix == 1 ? 5 + int(m_random.bounded(36)) : 60 + int(m_random.bounded(61));
    applyprofile(current, pace);
    const int ms = 2500 + int(m_random.bounded(1001));
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + ms + 500);
    m_gatemisses = 0;
    m_gateskip = false;
    m_gatepid = pid_t(m_driverpid);
    m_gatepump = current;
    m_gateuntil = now() + ms;
    m_gatemix = mix;
    event(QStringLiteral("for %1 ms each identity read of pump %2 %3").arg(ms).arg(current)
              .arg(mix == 1 ? QStringLiteral("stops the driver until after its answer")
                            : QStringLiteral("(every other one) has a client hold the sending until after its answer")));
    QTimer::singleShot(ms, this, [this] { m_gatemix = 0; });
}

// On the pump's thread, as the line reaches it: the driver stopped at once (mix 1), the rest on
// the rig's thread.
void Rig::gateread(int pump, const QString &line, qint64 at)
{
    const int mix = m_gatemix.load();
    if (mix == 0 || pump != m_gatepump.load() || line != QLatin1String("re 80 8") || at >= m_gateuntil.load()
        || m_gatebusy.exchange(true))
        return;
    if (mix == 1 && ::kill(m_gatepid.load(), SIGSTOP) != 0) {
        m_gatebusy = false;
        return;
    }
    QMetaObject::invokeMethod(this, [this, mix, pump, at] {
        GateTry g;
        g.mix = mix;
        g.pump = pump;
        g.at = at;
        if (mix == 1) {
            const int ms = late(pump) + 20 + int(m_random.bounded(131));
            if (m_stoppedsince >= 0) {
                // Stopped already: that stop's end lets it run.
                m_gatebusy = false;
                return;
            }
            m_stoppedsince = at;
            m_stops.push_back({at, -1});
            Fault &f = begin(Kind::Stop, QStringLiteral("the driver stopped at an identity read for %1 ms").arg(ms), at + ms);
            f.start = at;
            ++result.counts.stops;
            g.heldfrom = at;
            m_gatetries.push_back(g);
            QTimer::singleShot(int(qMax<qint64>(0, at + ms - now())), this, [this] {
                const qint64 t = now();
                continuedriver();
                if (!m_gatetries.empty() && m_gatetries.back().until < 0)
                    m_gatetries.back().until = t;
                m_gatebusy = false;
            });
            return;
        }
        // A hold on every other read: the read after a held one is the write's second try.
        if (std::exchange(m_gateskip, false) || busy() || m_requestfault >= 0 || !m_requests) {
            m_gatebusy = false;
            return;
        }
        m_inrequest = true;
        const hadrel::Status s = m_requests->sendblokdriverevents(true);
        m_inrequest = false;
        if (!s.ok()) {
            m_gatebusy = false;
            return;
        }
        g.heldfrom = now();
        m_blockuntil = qMax(m_blockuntil, now() + 1000);
        // Let go soon after the answer: the driver counts its reply time-out from the last reply
        // it took in, and a hold is no request the pump leaves unanswered.
        const int ms = int(qMax<qint64>(10, at + late(pump) + 15 + m_random.bounded(46) - now()));
        begin(Kind::Leave, QStringLiteral("a client holds the sending at an identity read for %1 ms").arg(ms));
        const int fault = int(m_faults.size()) - 1;
        m_gatetries.push_back(g);
        QTimer::singleShot(ms, this, [this, fault] {
            const qint64 t = now();
            // Let go, whatever it takes: a hold left would keep every client's command back.
            for (int i = 0; i < 20; ++i) {
                m_inrequest = true;
                const hadrel::Status r = m_requests->sendblokdriverevents(false);
                m_inrequest = false;
                if (r.ok())
                    break;
            }
            m_blockuntil = qMax(m_blockuntil, now() + 1000);
            m_faults[size_t(fault)].end = now();
            if (!m_gatetries.empty() && m_gatetries.back().until < 0)
                m_gatetries.back().until = t;
            m_gateskip = true;
            m_gatebusy = false;
        });
    }, Qt::QueuedConnection);
}

void Rig::gatereply(int pump, qint64 at)
{
    for (GateTry &g : m_gatetries) {
        if (g.pump == pump && g.replyat < 0 && at >= g.at)
            g.replyat = at;
    }
}

// What the pumps received, in order: the lines after each aimed identity read, and where the
// poll rotation stood at it.
void Rig::gateline(const LineSeen &l)
{
    for (GateTry &g : m_gatetries) {
        if (g.pump == l.pump && g.next.size() < 2 && l.at > g.at)
            g.next << l.line;
    }
    static const QStringList normal = {QStringLiteral("rm 95 4"), QStringLiteral("rm 110 2"), QStringLiteral("rm 112 2"),
                                       QStringLiteral("rm 114")};
    if (l.line == QLatin1String("re 80 8")) {
        for (GateTry &g : m_gatetries) {
            if (g.pump == l.pump && qAbs(g.at - l.at) <= 2 && m_afternormal)
                g.maybepoll = true;
        }
        m_idreadsafternormal.push_back({l.at, m_afternormal});
        if (m_idreadsafternormal.size() > 20)
            m_idreadsafternormal.pop_front();
    } else if (normal.contains(l.line)) {
        m_afternormal = true;
    } else if (ispoll(l.line.toLatin1()) || isslowpoll(l.line)) {
        m_afternormal = false;
    }
}

// An aimed read is judged once its stop or hold is over and the lines after it came.
void Rig::judgegates()
{
    const qint64 t = now();
    while (!m_gatetries.empty()) {
        GateTry &g = m_gatetries.front();
        const bool ready = g.until >= 0 && (g.next.size() >= 2 || (g.next.size() == 1 && (g.mix == 1 || g.next[0] != QLatin1String("re 80 8"))));
        if (!ready && t - g.at < 10000)
            return;
        const GateTry d = g;
        m_gatetries.pop_front();
        // The poll rotation's place at the read, as the line showed it (not seen: maybe a poll).
        bool maybepoll = d.maybepoll;
        const auto seen = std::find_if(m_idreadsafternormal.begin(), m_idreadsafternormal.end(),
                                       [&](const std::pair<qint64, bool> &r) { return qAbs(r.first - d.at) <= 2; });
        maybepoll = maybepoll || seen == m_idreadsafternormal.end() || seen->second;
        // The answer came while the driver stood still or was held, on a line that nothing else
        // broke; the read was a write's, not the poll rotation's.
        const bool broken = std::any_of(m_linkbegun.begin(), m_linkbegun.end(), [&](qint64 at) { return at >= d.at - 1000; })
                            || faultnear({Kind::Move, Kind::Cut, Kind::Loss, Kind::Spoil, Kind::Noise, Kind::Switch, Kind::Reset,
                                          Kind::Restart, Kind::Burst},
                                         d.at - 1000, t);
        const bool meanwhile = d.replyat >= 0 && d.replyat > d.heldfrom && d.replyat < d.until;
        if (!ready || broken || maybepoll || !meanwhile)
            continue;
        event(QStringLiteral("identity read at %1 s, its answer at %2 s while the driver %3 (%4-%5 s): then %6")
                  .arg(d.at / 1000.0, 0, 'f', 3)
                  .arg(d.replyat / 1000.0, 0, 'f', 3)
                  .arg(d.mix == 1 ? QStringLiteral("stood still") : QStringLiteral("was held"))
                  .arg(d.heldfrom / 1000.0, 0, 'f', 3)
                  .arg(d.until / 1000.0, 0, 'f', 3)
                  .arg(d.next.join(QStringLiteral(", "))));
        const bool write = d.next[0].startsWith(u'w');
        if (d.mix == 1) {
            // Now and then the driver is held up right after its read (busy processes of others):
            // the answer is then stale. Never three times in a row.
            m_gatemisses = write ? 0 : m_gatemisses + 1;
            if (m_gatemisses >= 3) {
                violate(QStringLiteral("a write's identity answer that came while the driver stood still was not followed by "
                                       "the write once it ran again, %1 times in a row (the last: read at %2 s, then %3)")
                            .arg(m_gatemisses)
                            .arg(d.at / 1000.0, 0, 'f', 3)
                            .arg(d.next.join(QStringLiteral(", "))));
                m_gatemisses = 0;
            }
        } else if (d.next[0] == QLatin1String("re 80 8") && d.next.size() >= 2 && d.next[1].startsWith(u'w')) {
            violate(QStringLiteral("a write's identity answer that came while a client held the sending (read at %1 s, "
                                   "held %2-%3 s) was followed by another identity read and the write, no poll between")
                        .arg(d.at / 1000.0, 0, 'f', 3)
                        .arg(d.heldfrom / 1000.0, 0, 'f', 3)
                        .arg(d.until / 1000.0, 0, 'f', 3));
        }
    }
}

// A driver stopped (0.8-1.4 s) the moment a write's identity read reaches the pump: the pump
// answers, its answer waits on the driver's port, and then the line moves (a short gap, in which
// the stopped driver sends nothing) to a pump with an identity of its own; the clients go on
// giving writes for the pump they read. Run again, the driver must not take the answer that
// waited for the pump now on the line. For a few seconds, each identity read a write may wait for
// does so once the driver has told the last move, the line going back and forth between two
// pumps. (One read earlier, the answer that waited shows the pump before the last move, and the
// run's record of what the clients read, which gives each read the moment it reached them, does
// not tell that the line moved twice.) The reads of a link step (the first after the driver told
// a link) and of the information line's first reads are let be: no write waits for them.
void Rig::drawstillanswer()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    // Alone on the line: no other mix waiting for its moment.
    if (current < 0 || m_loadfault >= 0 || m_gatemix != 0 || m_stilluntil.load() >= 0 || m_movefault >= 0 || m_infosince >= 0
        || m_stepalike >= 0 || m_numberstage >= 0 || m_aliaspending >= 0 || m_settlemix >= 0 || m_linkstepbreak) {
        m_deck.insert(m_deck.begin(), {now() + 1000, &Rig::drawstillanswer});
        return;
    }
    const int other = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    // Told apart by their identities: the line moves with no break the driver could see.
    if (lookalike(other, current) || !pumpidentity::namespump(m_pumps[size_t(other)]->eeprom(sim::mem::EeIdentity, 8))) {
        m_pumps[size_t(other)]->setEeprom(sim::mem::EeIdentity, nextidentity());
        event(QStringLiteral("pump %1 given identity %2 off the line").arg(other).arg(identitytext(other)));
    }
    for (const int p : {current, other}) {
        // Prompt enough that the answer has passed well within the stop.
        Profile pace;
        pace.delay = 5 + int(m_random.bounded(36));
        applyprofile(p, pace);
    }
    m_stillpumps[0] = current;
    m_stillpumps[1] = other;
    const int ms = 4500 + int(m_random.bounded(1501));
    m_stillpid = pid_t(m_driverpid);
    m_stilllink = m_linkbegun.empty() ? -1 : m_linkbegun.back();
    m_stillbusy = false;
    m_stillwait = -1;
    m_stilluntil = now() + ms;
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + ms + 1500);
    event(QStringLiteral("for %1 ms each identity read of pumps %2 and %3 stops the driver, the line moving on while it stands still")
              .arg(ms).arg(current).arg(other));
    // Nothing else drawn meanwhile (a move over cuts the rig's calm short); the next try once the
    // driver told the last move.
    auto *keep = new QTimer(this);
    keep->setInterval(50);
    QObject::connect(keep, &QTimer::timeout, this, [this, keep] {
        const qint64 t = now();
        const bool on = t < m_stilluntil.load() && m_faulting;
        if (!m_linkbegun.empty())
            m_stilllink = m_linkbegun.back();
        if (m_stillwait >= 0 && (m_stilllink.load() >= m_stillwait || !on)) {
            m_stillwait = -1;
            m_stillbusy = false;
        }
        if (on || m_stillbusy.load()) {
            m_exclusiveuntil = qMax(m_exclusiveuntil, t + 1500);
            return;
        }
        m_stilluntil = -1;
        keep->stop();
        keep->deleteLater();
    });
    keep->start();
}

void Rig::stillread(int pump, const QString &line, qint64 at)
{
    const QString before = std::exchange(m_stillbefore[size_t(pump)], line);
    if (line != QLatin1String("re 80 8") || at >= m_stilluntil.load() || pump != m_relay.current())
        return;
    // The information line's first reads end with this one; a link step's come first after a link.
    if (before == QLatin1String("re 20 8") || at - m_stilllink.load() < 600 || m_stillbusy.exchange(true))
        return;
    if (::kill(m_stillpid.load(), SIGSTOP) != 0) {
        m_stillbusy = false;
        return;
    }
    QMetaObject::invokeMethod(this, [this, pump, at] { stilltry(pump, at); }, Qt::QueuedConnection);
}

void Rig::stilltry(int pump, qint64 at)
{
    if (m_stoppedsince >= 0) {
        // Stopped already: that stop's end lets it run.
        m_stillbusy = false;
        return;
    }
    const int ms = 800 + int(m_random.bounded(601));
    m_stoppedsince = at;
    m_stops.push_back({at, -1});
    Fault &f = begin(Kind::Stop, QStringLiteral("the driver stopped at an identity read of pump %1 for %2 ms, the line moving on meanwhile").arg(pump).arg(ms), at + ms);
    f.start = at;
    ++result.counts.stops;
    const int to = m_stillpumps[0] == pump ? m_stillpumps[1] : m_stillpumps[0];
    // Once the answer has passed the line: the pump's lateness and its line time.
    QTimer::singleShot(int(qMax<qint64>(0, at + late(pump) + 40 + m_random.bounded(51) - now())), this, [this, pump, to] {
        if (m_stoppedsince >= 0 && m_relay.current() == pump && m_relay.moved() && !m_relay.lost() && m_movefault < 0 && !lookalike(pump, to))
            move(to, 10 + int(m_random.bounded(21)), sim::LineRelay::Moment::Now);
    });
    QTimer::singleShot(int(qMax<qint64>(0, at + ms - now())), this, [this] {
        continuedriver();
        // The next try once the driver has told a link begun since it ran again.
        m_stillwait = now();
    });
}

// A pump moved in with no break (only its identity read shows it), and the line moved on across
// a gap, to a pump that answers the same, while the link step that read began still reads the
// information line: the read that showed the pump was the step's own, so the break begins
// another link, and the writes its clients gave in the step's link go nowhere.
void Rig::drawstepalike()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    if (current < 0 || m_movefault >= 0 || m_relay.lost() || !m_relay.moved() || m_stepalike >= 0)
        return;
    const int to = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    if (lookalike(to, current) || !pumpidentity::namespump(m_pumps[size_t(to)]->eeprom(sim::mem::EeIdentity, 8))) {
        m_pumps[size_t(to)]->setEeprom(sim::mem::EeIdentity, nextidentity());
        event(QStringLiteral("pump %1 given identity %2 off the line").arg(to).arg(identitytext(to)));
    }
    // Late enough that the step's information read is still awaited when the line moves on.
    Profile late;
    late.delay = 250 + int(m_random.bounded(151));
    applyprofile(to, late);
    applyprofile(current, late);
    m_stepalike = current;
    m_stepalikeuntil = now() + 6000;
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 7000);
    move(to, 0, sim::LineRelay::Moment::AfterWriteAnswered);
}

// At the break the step told: the pump the line left takes the identity of the one moved in,
// the clients write in the new link as soon as they have read it, and the line moves back.
void Rig::stepalike(const QString &why)
{
    // (A break of another fault first: the move's identity read comes after its link step.)
    if (m_stepalike < 0 || why != QLatin1String("another pump answers"))
        return;
    const int back = std::exchange(m_stepalike, -1);
    const int current = m_relay.current();
    if (now() > m_stepalikeuntil || !m_faulting || current < 0 || current == back || m_relay.lost() || busy())
        return;
    m_pumps[size_t(back)]->setEeprom(sim::mem::EeIdentity, m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8));
    event(QStringLiteral("pump %1 given pump %2's identity off the line, in the link step").arg(back).arg(current));
    QTimer::singleShot(5, this, [this, current] {
        if (m_seenpump == current && m_seenlink == m_link) {
            for (int i = 0; i < 3; ++i)
                writenamed(m_seenlink, m_seenidentity, m_seenpump);
        }
    });
    QTimer::singleShot(20 + int(m_random.bounded(80)), this, [this, back] {
        if (m_faulting && !m_relay.lost() && !busy())
            move(back, 150 + int(m_random.bounded(200)), sim::LineRelay::Moment::Now);
    });
}

// A client behind the line: after a break to a pump that answers the same, it names the link
// before, with the identity it read then. Only the link tells the two pumps apart: the writes go
// nowhere.
void Rig::drawstalelink()
{
    const int current = m_relay.current();
    const int pumps = int(m_pumps.size());
    if (current < 0 || m_movefault >= 0 || m_relay.lost() || !m_relay.moved() || m_seenpump != current
        || m_seenlink != m_link || m_seenidentity.isEmpty())
        return;
    const int spare = (current + 1 + int(m_random.bounded(pumps - 1))) % pumps;
    if (!lookalike(spare, current)) {
        m_pumps[size_t(spare)]->setEeprom(sim::mem::EeIdentity, m_pumps[size_t(current)]->eeprom(sim::mem::EeIdentity, 8));
        event(QStringLiteral("pump %1 given pump %2's identity off the line").arg(spare).arg(current));
    }
    const SeenRead before{m_seenidentity, m_seenlink, m_seenpump, now()};
    m_exclusiveuntil = qMax(m_exclusiveuntil, now() + 6000);
    move(spare, 150 + int(m_random.bounded(400)), sim::LineRelay::Moment::BetweenReplies);
    auto *watch = new QTimer(this);
    watch->setInterval(50);
    const qint64 from = now();
    QObject::connect(watch, &QTimer::timeout, this, [this, watch, before, spare, from] {
        const bool read = m_seenlink != before.link && m_seenpump == spare;
        if (read) {
            event(QStringLiteral("writes for the link before the break"));
            for (int i = 0; i < 3; ++i)
                writenamed(before.link, before.identity, before.pump);
        }
        if (read || now() - from > 5000 || !m_faulting) {
            watch->stop();
            watch->deleteLater();
        }
    });
    watch->start();
}

// A write given with PumpWriteFor for what its client read then: that identity, from that pump,
// in that link.
void Rig::writenamed(quint32 link, const QByteArray &identity, int seenpump)
{
    if (!m_writerfor)
        return;
    const int n = m_writecounter++ % 0x10000;
    const Write w = forwrite(QStringLiteral("wm %1 %2").arg(0x500 + n / 256, 0, 16).arg(n % 256, 0, 16), link, identity, seenpump);
    m_writes.insert(w.command, w);
    ++result.counts.writesfor;
    m_writerfor->postPumpWriteFor(w.command, hex(w.identity), w.link, true);
}

// ---------------------------------------------------------------- the clients

void Rig::writefor(bool linkless, qint64 afterbreak)
{
    if (m_seenidentity.isEmpty() || !m_writerfor)
        return;
    const int n = m_writecounter++ % 0x10000;
    const QString command = QStringLiteral("wm %1 %2").arg(0x500 + n / 256, 0, 16).arg(n % 256, 0, 16);
    quint32 link = m_seenlink;
    QByteArray identity = m_seenidentity;
    int seenpump = m_seenpump;
    const quint32 draw = linkless ? 0 : m_random.bounded(20);
    if (draw < 2) {
        // No link named: bound by the identity alone.
        link = 0;
        ++result.counts.writeslinkless;
    } else if (draw < 5 && !m_seenreads.empty()) {
        // A link before the last break, seen with an identity like the one answering now (a
        // client that has not caught up): never sent.
        const int current = m_relay.current();
        std::vector<size_t> alike;
        for (size_t i = 0; i < m_seenreads.size(); ++i) {
            const SeenRead &s = m_seenreads[i];
            if (s.link != m_seenlink && current >= 0 && s.pump >= 0 && s.pump != current
                && lookalike(s.pump, current))
                alike.push_back(i);
        }
        const size_t pick = alike.empty() ? size_t(m_random.bounded(int(m_seenreads.size())))
                                          : alike[size_t(m_random.bounded(int(alike.size())))];
        const SeenRead &s = m_seenreads[pick];
        if (s.link != m_seenlink) {
            link = s.link;
            identity = s.identity;
            seenpump = s.pump;
            ++result.counts.writesstale;
        }
    }
    Write w = forwrite(command, link, identity, seenpump);
    w.afterbreak = afterbreak;
    m_writes.insert(w.command, w);
    ++result.counts.writesfor;
    m_writerfor->postPumpWriteFor(w.command, hex(w.identity), w.link, true);
}

Write Rig::forwrite(const QString &command, quint32 link, const QByteArray &identity, int seenpump) const
{
    Write w;
    w.forpump = true;
    w.command = command;
    w.identity = identity;
    w.link = link;
    w.seenpump = seenpump;
    w.linknow = m_link;
    w.given = now();
    w.held = held();
    return w;
}

// Production on the bench: a pump whose identity names none is given one through the driver,
// its eight bytes one after another, each for the identity the client read and its link; and
// now and then a pump taken off the line comes back blank (a new one put on the cable).
void Rig::produce(bool now)
{
    if (this->now() < m_blankuntil)
        return;
    if (!now && m_random.bounded(4) == 0) {
        const int p = int(m_random.bounded(int(m_pumps.size())));
        if (p != m_relay.current() && m_movefault < 0) {
            m_pumps[size_t(p)]->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
            event(QStringLiteral("pump %1 erased off the line").arg(p));
        }
    }
    if (m_seenidentity.isEmpty() || (!now && (pumpidentity::namespump(m_seenidentity) || m_random.bounded(2) == 0)))
        return;
    // One run at a time: its writes' texts come again in the next.
    for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("we 8")))
            return;
    }
    produce(nextidentity());
}

// The identity production gives the next pump: its serial number counts up.
QByteArray Rig::nextidentity()
{
    QByteArray identity = QByteArray::fromHex("4c22120100000002");
    ++m_produced;
    identity[4] = char(0x10 + m_produced / 100 % 10 * 0x10 + m_produced / 10 % 10);
    identity[5] = char((m_produced % 10) * 0x10 + 1);
    return identity;
}

void Rig::produce(const QByteArray &identity)
{
    event(QStringLiteral("production: identity %1 for pump %2 as seen").arg(hex(identity)).arg(m_seenpump));
    for (int byte = 0; byte < 8; ++byte) {
        const Write w = forwrite(QStringLiteral("we %1 %2").arg(0x80 + byte, 0, 16).arg(quint8(identity[byte]), 0, 16),
                                 m_seenlink, m_seenidentity, m_seenpump);
        m_writes.insert(w.command, w);
        ++result.counts.writesfor;
        m_writerfor->postPumpWriteFor(w.command, hex(w.identity), w.link, true);
    }
}

bool Rig::lookalike(int a, int b) const
{
    return m_pumps[size_t(a)]->eeprom(sim::mem::EeIdentity, 8) == m_pumps[size_t(b)]->eeprom(sim::mem::EeIdentity, 8);
}

void Rig::writeplain()
{
    if (!m_writerplain)
        return;
    const int n = m_plaincounter++ % 0x10000;
    Write w;
    w.command = QStringLiteral("wm %1 %2").arg(0x600 + n / 256, 0, 16).arg(n % 256, 0, 16);
    w.given = now();
    w.held = held();
    m_writes.insert(w.command, w);
    ++result.counts.writesplain;
    m_writerplain->postPumpWrite(w.command, true);
}

void Rig::read()
{
    // A client that waits for its replies: two reads at most on their way, so that a pump that
    // answers slowly is not sent reads faster than it answers (they would go before every poll).
    int waiting = 0;
    for (const Read &r : std::as_const(m_reads))
        waiting += !r.answered && r.named == 0;
    if (waiting >= 2 || !m_reader)
        return;
    giveread();
}

// The reading client's next read, recorded as given now.
void Rig::giveread()
{
    const int n = m_readcounter++ % (256 * 15);
    Read r;
    r.command = QStringLiteral("rm %1 %2").arg(0x500 + n % 256, 0, 16).arg(1 + n / 256, 0, 16);
    r.given = now();
    r.slowness = readslowness();
    r.ahead = waitingreads();
    r.turn = turnms();
    r.held = held();
    m_reads.insert(r.command, r);
    ++result.counts.reads;
    m_reader->postPumpWrite(r.command, true);
}

// ---------------------------------------------------------------- what the line shows

// The line's traffic in its own order: which pump each identity reply came from, identity
// writes that reached no pump, and what went out to the pump of the stretch.
void Rig::taketraffic()
{
    for (const sim::LineRelay::Traffic &tr : m_relay.takeTraffic()) {
        const qint64 at = fromsteady(tr.atMs);
        traceline(tr, at);
        silence(tr, at);
        readonline(tr, at);
        if (!tr.reply) {
            if (tr.text.startsWith("we 8") && tr.pump < 0)
                m_lostidwrites.push_back(at);
            if (tr.pump >= 0 && tr.pump == m_stretchpump) {
                m_quietfor = 0;
                if (ispoll(tr.text) || onlypoll(QString::fromLatin1(tr.text))) {
                    m_pollfor = 0;
                    m_backlog = 0;
                }
            }
            if (tr.pump >= 0)
                calmwaiting(tr.pump, +1, at);
            m_sent.push_back(QStringLiteral("%1 %2>%3").arg(at / 1000.0, 0, 'f', 3).arg(QString::fromLatin1(tr.text)).arg(tr.pump));
            if (m_sent.size() > 24)
                m_sent.pop_front();
            continue;
        }
        if (tr.pump < 0)
            continue;
        ++m_repliesin;
        calmwaiting(tr.pump, -1, at);
        stepread(tr, at);
        const QByteArray identity = identityanswer(tr.text);
        if (identity.isEmpty())
            continue;
        m_idreplies.push_back({tr.pump, identity, at});
        m_idreplytimes.push_back(at);
        if (m_idreplytimes.size() > 50)
            m_idreplytimes.pop_front();
        gatereply(tr.pump, at);
        if (!m_answered[size_t(tr.pump)].contains(identity))
            m_answered[size_t(tr.pump)].append(identity);
    }
}

// Where a client's read is on the line, for its report: whether it went out and was answered
// there, however its news reached the client.
void Rig::readonline(const sim::LineRelay::Traffic &tr, qint64 at)
{
    if (!tr.reply) {
        const auto r = m_reads.find(QString::fromLatin1(tr.text.trimmed()));
        if (r != m_reads.end()) {
            if (tr.pump < 0 && r->lostat < 0)
                r->lostat = at;
            else if (tr.pump >= 0 && r->lostat >= 0)
                r->resent = true;
            r->sentat = at;
            r->sentto = tr.pump;
        }
        return;
    }
    // A reply's record may begin with one cut short before it.
    for (Read &r : m_reads) {
        if (tr.pump >= 0 && tr.text.contains(r.command.toLatin1()))
            r.replyat = at;
    }
}

QString Rig::readreport(const Read &r) const
{
    QString where = r.sentat < 0 ? QStringLiteral("never on the line")
                                 : QStringLiteral("on the line at %1 s to pump %2, %3")
                                       .arg(r.sentat / 1000.0, 0, 'f', 3)
                                       .arg(r.sentto)
                                       .arg(r.replyat < 0 ? QStringLiteral("no reply on the line")
                                                          : QStringLiteral("its reply at %1 s").arg(r.replyat / 1000.0, 0, 'f', 3));
    return QStringLiteral("%1; the line: %2").arg(where, QStringList(m_linetrace.begin(), m_linetrace.end()).join(QStringLiteral(", ")));
}

// The line's own record, lines sent ("time line>pump") and replies ("time <pump echo data"), for
// the report of a write that reached a pump its client did not read: which pump answered the
// identity read that went before it, and whether anything passed between.
// The line's silence as the driver meets it: no byte while a request waits, from the last byte
// or the oldest request's going out, whichever is later (and not before the last break heard).
// Silent past the reply time-out beyond the lateness the pump's replies showed since the last
// break, the line breaks by the driver's rule, whatever held the pump up: on a loaded machine the
// run's own relay and pumps, which a drawn pace near the most a pump may be late leaves a few
// tens of ms for. Such a silence is recorded as a fault; shorter ones explain no break.
void Rig::silence(const sim::LineRelay::Traffic &tr, qint64 at)
{
    if (tr.reply && tr.pump < 0) {
        m_lastin = at;   // noise: bytes all the same
        return;
    }
    if (tr.pump < 0)
        return;
    if (tr.pump != m_owespump) {
        // What went out to the pump before waits for no reply of this one's.
        m_owes.clear();
        m_owespump = tr.pump;
    }
    const auto echo = [](const QByteArray &text) {
        for (const QByteArray &line : text.split('\n')) {
            const QByteArray l = line.trimmed().toLower();
            if (!l.isEmpty())
                return l;
        }
        return QByteArray();
    };
    if (!tr.reply) {
        m_owes.push_back({echo(tr.text), at});
        if (m_owes.size() > 64)
            m_owes.pop_front();
        return;
    }
    // The record dates a reply by its prompt; the silence ends with its first byte.
    const qint64 first = tr.firstMs >= 0 ? qMin(at, fromsteady(tr.firstMs)) : at;
    if (!m_owes.empty()) {
        const qint64 from = std::max({m_lastin, m_owes.front().at, m_breakheard});
        const qint64 quiet = first - from - stoppedbetween(from, first);
        const qint64 limit = silentlimit();
        // A driver started again waits for its port test's answer as long as the search lets it.
        const bool search = m_searchfrom >= 0 && first >= m_searchfrom && (m_searchuntil < 0 || first <= m_searchuntil);
        if (quiet >= limit && !search) {
            Fault f;
            f.kind = Kind::Silent;
            f.start = from;
            f.end = first;
            f.late = latest();
            f.what = QStringLiteral("pump %1 silent %2 ms with a request waiting, past the %3 ms the driver allows")
                         .arg(tr.pump).arg(quiet).arg(limit);
            m_faults.push_back(f);
            event(f.what);
        }
        // Matched to the oldest request with its echo (a spoiled one is the oldest's); those
        // before it got none.
        const QByteArray e = echo(tr.text);
        auto k = std::find_if(m_owes.begin(), m_owes.end(), [&](const Owed &o) { return o.echo == e; });
        if (k == m_owes.end())
            k = m_owes.begin();
        // A reply cut short never reaches its prompt: the line's record holds its piece and the
        // next whole reply as one, the piece's echo first. The driver threw the piece away at its
        // time-out and took the whole reply for the request it answers, which it shows the
        // pump's lateness by; taken for the cut one's, it showed the time since that one (a
        // second and more), and the silence the driver rightly broke the line at was no break.
        k = joinedreply(tr.text, k);
        // The port test's answer comes after all the pump still answers of the old driver's
        // requests: it is the test's, not an "i" of the old one's that the pump never got.
        if (search && e == "i") {
            const auto test = std::find_if(k, m_owes.end(), [&](const Owed &o) { return o.echo == e && o.at >= m_searchfrom; });
            if (test != m_owes.end())
                k = test;
        }
        // (A reply to what a driver that went sent shows the one started since no lateness.)
        if (k->at >= m_searchfrom) {
            m_shown = qMax(m_shown, at - k->at);
            m_lateby.emplace_back(at, at - k->at);
            while (m_lateby.size() > 1 && m_lateby.front().first < at - 2000)
                m_lateby.pop_front();
        }
        m_owes.erase(m_owes.begin(), k + 1);
    }
    m_lastin = at;
}

std::deque<Rig::Owed>::iterator Rig::joinedreply(const QByteArray &text, std::deque<Owed>::iterator k)
{
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The whole reply's echo ends the line the piece's last bytes began. (A command with an
        // address: no data line, nor the information text, ends with one.)
        const QByteArray l = lines[i].trimmed().toLower();
        const auto whole = std::find_if(k + 1, m_owes.end(), [&](const Owed &o) { return o.echo.contains(' ') && l.endsWith(o.echo); });
        if (whole != m_owes.end())
            return whole;
    }
    return k;
}

qint64 Rig::silentlimit() const
{
    return ReplyTimeoutMs + qMin<qint64>(m_shown, ReplyTimeoutMs);
}

// Whether the line has been silent past the driver's limit up to t, a request waiting.
bool Rig::silentnow(qint64 t) const
{
    if (m_owes.empty() || m_owespump != m_relay.current())
        return false;
    const qint64 from = std::max({m_lastin, m_owes.front().at, m_breakheard});
    return t - from - stoppedbetween(from, t) >= silentlimit();
}

void Rig::traceline(const sim::LineRelay::Traffic &tr, qint64 at)
{
    const QList<QByteArray> parts = tr.text.trimmed().split('\n');
    const QString text = tr.reply ? QString::fromLatin1(parts.value(0).trimmed() + ' ' + parts.value(1).trimmed().left(23))
                                  : QString::fromLatin1(tr.text);
    m_linetrace.push_back(tr.reply ? QStringLiteral("%1 <%2 %3").arg(at / 1000.0, 0, 'f', 3).arg(tr.pump).arg(text)
                                   : QStringLiteral("%1 %2>%3").arg(at / 1000.0, 0, 'f', 3).arg(text).arg(tr.pump));
    if (m_linetrace.size() > 16)
        m_linetrace.pop_front();
}

// However fast the clients give, a pump that answers in turn is never sent more than the driver
// lets wait for it (what it answers in a second at its pace, a write's two copies counted as
// two): counted over a calm stretch from its start (what waited before it only lowers the count).
void Rig::calmwaiting(int pump, int change, qint64 at)
{
    if (m_calmfrom < 0 || at < m_calmfrom || at > m_calmuntil || pump != m_relay.current()
        || !m_profiles[size_t(pump)].inturn) {
        m_waiting = 0;
        return;
    }
    m_waiting = qMax(0, m_waiting + change);
    const int eaten = m_eatenfrom == m_calmfrom ? m_eaten : 0;
    if (m_waiting - eaten > MostWaiting + 1 && !std::exchange(m_waitingtold, true))
        violate(QStringLiteral("%1 requests wait on the line for pump %2 (%3)")
                    .arg(m_waiting)
                    .arg(pump)
                    .arg(m_profiles[size_t(pump)].text()));
}

// The writing client read an identity: from which pump, by the line's own record. The replies
// come in order, each raising at most one event; one that raised none (spoiled, discarded in a
// time-out) is passed over. Two pumps that gave the same bytes within the while are not told.
void Rig::identityseen(const QByteArray &identity)
{
    taketraffic();
    const qint64 t = now();
    // A reply the driver took raises its event at once, or when it runs again.
    while (!m_idreplies.empty()
           && t - m_idreplies.front().at > 2000 + m_o.slackMs + stoppedbetween(m_idreplies.front().at, t))
        m_idreplies.pop_front();
    int pump = -1;
    auto match = std::find_if(m_idreplies.begin(), m_idreplies.end(), [&](const IdReply &r) { return r.identity == identity; });
    if (match != m_idreplies.end()) {
        // The earliest may be one the driver discarded: when another pump gave the same bytes
        // since, it is not told which.
        pump = match->pump;
        const bool other = std::any_of(match + 1, m_idreplies.end(), [&](const IdReply &r) {
            return r.identity == identity && r.pump != pump;
        });
        if (other)
            pump = -1;
        m_idreplies.erase(m_idreplies.begin(), match + 1);
    }
    ++result.counts.idreads;
    if (pump < 0)
        ++result.counts.idunknown;
    if (m_anotherpending) {
        m_anotherpending = false;
        judgeanother(pump, identity);
    }
    // Dated by its own arrival: the line may have moved away and back between it and the read
    // after it (a driver stopped by the run reads the pump in between, which the clients never
    // see), and the driver rightly tells another pump at the next read.
    if (!m_seenidentity.isEmpty())
        m_readbefore = {m_seenidentity, m_seenlink, m_seenpump, m_seenat >= 0 ? m_seenat : now()};
    m_seenidentity = identity;
    m_seenat = now();
    m_seenpump = pump;
    m_seenlink = m_writerfor->link();
    if (m_seenreads.empty() || m_seenreads.back().link != m_seenlink || m_seenreads.back().pump != pump
        || m_seenreads.back().identity != identity) {
        m_seenreads.push_back({identity, m_seenlink, pump, t});
        if (m_seenreads.size() > 20)
            m_seenreads.pop_front();
    }
    infobreak();
}

// "another pump answers" is told only when the pump changed: another pump on the line, the
// pump's identity changed off the line, or a write into it lost on the way.
void Rig::judgeanother(int pump, const QByteArray &identity)
{
    const int before = m_readbefore.pump;
    if (pump < 0 || before < 0 || pump != before)
        return;
    const qint64 since = m_readbefore.at - 100;
    for (const Fault &f : m_faults) {
        if ((f.kind == Kind::Move || f.kind == Kind::Reset || f.kind == Kind::Switch || f.kind == Kind::Loss)
            && (f.end < 0 || f.end >= since))
            return;
    }
    if (std::any_of(m_lostidwrites.begin(), m_lostidwrites.end(), [&](qint64 at) { return at >= since; }))
        return;
    // With the line on the same pump all along, only writes that reached it changed its
    // identity, and the driver expects what they wrote.
    violate(QStringLiteral("PumpChanged (another pump answers) at %1 s, yet pump %2 still answers (identity %3, before %4)")
                .arg(m_anotherat / 1000.0, 0, 'f', 3)
                .arg(pump)
                .arg(hex(identity), hex(m_readbefore.identity)));
}

void Rig::pumpchanged(const QString &why, quint32 link)
{
    ++result.counts.pumpchanged;
    const qint64 t = now();
    event(QStringLiteral("PumpChanged: %1 (link %2)").arg(why).arg(link));
    // The driver's lateness shown starts afresh at every link step; a silence counts from it.
    taketraffic();
    // (What came since the driver told it counts: the port test's answer on a line found again,
    // a late reply to what the break gave up. The break was told at most BreakHeardMs before.)
    const auto heard = qScopeGuard([this, t] {
        m_breakheard = t;
        m_shown = 0;
        for (const auto &[at, late] : m_lateby) {
            if (at >= t - BreakHeardMs)
                m_shown = qMax(m_shown, late);
        }
    });

    judgesettlestop(t, why);

    inturnbreak(why, t);
    // A line found again is a new line to the driver: what the pump still works through from
    // before the loss is not the driver's to count, so the count of requests waiting on the line
    // starts afresh with it.
    if (why == QLatin1String("line found again")) {
        m_waiting = 0;
        m_eaten = 0;
    }
    owedbreak();
    stepbegun(t);
    m_link = link;
    m_linkbegun.push_back(t);
    stepalike(why);
    if (m_linkstepbreak)
        QTimer::singleShot(int(m_random.bounded(120)), this, [this] { linkstepbreak(); });
    if (why != QLatin1String("another pump answers") && std::exchange(m_blankgap, false) && m_writerfor
        && !m_seenidentity.isEmpty() && !pumpidentity::namespump(m_seenidentity) && t - m_lastcheck < BreakHeardMs / 2) {
        event(QStringLiteral("writes with no link for the blank identity, at the break"));
        for (int i = 0; i < 3; ++i)
            writefor(true, t);
    }
    if (why == QLatin1String("another pump answers")) {
        // Judged at the identity read that comes with it.
        m_anotherpending = true;
        m_anotherat = t;
        return;
    }
    if (heldbreak(why, t))
        return;
    // Within the time the driver may take to see the break: the reply time-out, the pumps'
    // lateness, and the time the driver stood still.
    const qint64 loaded = faultnear({Kind::Load}, t - 3000, t) ? 1500 : 0;
    // A driver started again has a line of its own: what broke the line before it began ended
    // with the driver that went.
    qint64 restarted = -1;
    for (const Fault &f : m_faults) {
        if (f.kind == Kind::Restart && f.start <= t)
            restarted = f.start;
    }
    const auto within = [&](const std::vector<Kind> &kinds, qint64 ms, bool late) {
        for (const Fault &f : m_faults) {
            if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end() || f.start > t)
                continue;
            if (f.end >= 0 && f.end < restarted)
                continue;
            const qint64 end = f.end < 0 ? t : f.end;
            // The pumps' lateness then or now; a request under way (a pump reset's waits, a port
            // switch) holds the line meanwhile.
            const qint64 lateness = late ? 2 * qMax(f.late, latest()) : 0;
            if (t <= end + ms + lateness + m_o.slackMs + loaded + stoppedbetween(end, t) + requestbetween(end, t))
                return true;
        }
        return false;
    };
    bool ok = false;
    std::vector<Kind> kinds = {Kind::Move, Kind::Cut, Kind::Loss, Kind::Switch, Kind::Noise, Kind::Spoil};
    if (why == QLatin1String("line found again")) {
        kinds = {Kind::Loss};
        ok = within(kinds, RecoveryMs + 2000, false);
        // Found means open (a line lost while the recovery settled it is looked for anew).
        judgefound(t);
    } else if (why == QLatin1String("port change") || why == QLatin1String("back on the old port")) {
        kinds = {Kind::Switch};
        ok = within(kinds, 2000, false);
    } else {
        ok = within(kinds, ReplyTimeoutMs + 600, true);
        if (!ok) {
            // The line silent past what the driver allows, just before or up to now: a break by
            // its rule, whatever held the pump up.
            taketraffic();
            ok = silentnow(t) || std::any_of(m_faults.begin(), m_faults.end(), [&](const Fault &f) {
                     return f.kind == Kind::Silent && f.start <= t && t <= f.end + m_o.slackMs + loaded + stoppedbetween(f.end, t);
                 });
            if (ok)
                event(QStringLiteral("the break follows the line's silence past what the driver allows"));
        }
    }
    if (ok)
        return;
    taketraffic();
    QString last = QStringLiteral("none");
    for (auto f = m_faults.rbegin(); f != m_faults.rend(); ++f) {
        if (std::find(kinds.begin(), kinds.end(), f->kind) != kinds.end() && f->start <= t) {
            last = QStringLiteral("%1, at %2 s, over at %3 s").arg(f->what).arg(f->start / 1000.0, 0, 'f', 3)
                       .arg((f->end < 0 ? t : f->end) / 1000.0, 0, 'f', 3);
            break;
        }
    }
    // What the line carried last, each line and reply with its moment: a pump late near the most
    // the driver allows shows there how late its replies passed.
    violate(QStringLiteral("PumpChanged (%1) with no fault that breaks the line just before it (the last: %2; the line last: %3)")
                .arg(why, last, QStringList(m_linetrace.begin(), m_linetrace.end()).join(QStringLiteral(", "))));
}

void Rig::takelines()
{
    // The identity replies that went before what the pumps received.
    taketraffic();
    std::vector<LineSeen> lines;
    {
        const std::lock_guard<std::mutex> hold(m_lineslock);
        lines.swap(m_lines);
    }
    for (const LineSeen &l : lines) {
        gateline(l);
        if (ispoll(l.line.toLatin1()))
            ++result.counts.polls;
        const auto w = m_writes.find(l.line);
        if (w == m_writes.end())
            continue;
        ++w->reached[l.pump];
        ++result.counts.copiescarried;
        m_carriedtimes.push_back(l.at);
        // The pump a write reaches is the one its client read the identity from, in the link it
        // names: a later link (a break since) takes none of it.
        if (w->afterbreak >= 0) {
            // Given with no link for a blank identity right after a break was told: taken before
            // the line brought an identity again, it is for no pump. (The driver takes a call
            // within a few ms when it runs; the rig's stops and busy processes are left out. The
            // break was told at most BreakHeardMs before the rig heard it: the writes are given
            // only when the rig was not held up; the identity answers before the break, such as
            // the one of the write whose reply the break cut, do not count.)
            const qint64 until = w->given + 300 + stoppedbetween(w->given, l.at)
                                 + (faultnear({Kind::Load}, w->given - 3000, l.at) ? 1500 : 0);
            const bool readsince = std::any_of(m_idreplytimes.begin(), m_idreplytimes.end(), [&](qint64 at) {
                return at >= w->afterbreak - BreakHeardMs && at <= until;
            });
            if (!readsince)
                violate(QStringLiteral("%1, given with no link for identity %2 (which names no pump) %3 ms after a break was "
                                       "told, before the line brought any identity, reached pump %4")
                            .arg(w->command, hex(w->identity))
                            .arg(w->given - w->afterbreak)
                            .arg(l.pump));
        }
        if (w->forpump && w->link != 0) {
            const auto begun = std::find_if(m_linkbegun.begin(), m_linkbegun.end(), [&](qint64 at) { return at > w->given; });
            if (w->seenpump >= 0 && w->seenpump != l.pump)
                violate(QStringLiteral("%1, given for pump %2 (identity %3, link %4), reached pump %5 (the line: %6)")
                            .arg(w->command).arg(w->seenpump).arg(hex(w->identity)).arg(w->link).arg(l.pump)
                            .arg(QStringList(m_linetrace.begin(), m_linetrace.end()).join(QStringLiteral(", "))));
            else if (w->link != m_link && begun != m_linkbegun.end() && *begun + 200 < l.at)
                violate(QStringLiteral("%1, given for link %2, reached pump %3 after link %4 began")
                            .arg(w->command).arg(w->link).arg(l.pump).arg(m_link));
        } else if (w->forpump && !pumpidentity::namespump(w->identity)) {
            // No link named, an identity that names no pump: at every break it is dropped. A
            // call that reached the driver only after the break (the driver stopped or held up by
            // busy processes meanwhile) is for the pump the new link reads.
            const qint64 under = 50 + stoppedbetween(w->given, l.at) + (faultnear({Kind::Load}, w->given - 3000, l.at) ? 1500 : 0);
            const auto begun = std::find_if(m_linkbegun.begin(), m_linkbegun.end(), [&](qint64 at) { return at > w->given + under; });
            if (begun != m_linkbegun.end() && *begun + 200 < l.at)
                violate(QStringLiteral("%1, given with no link for identity %2 (which names no pump), reached pump %3 after a break")
                            .arg(w->command, hex(w->identity)).arg(l.pump));
        } else if (w->forpump && !m_answered[size_t(l.pump)].contains(w->identity)) {
            violate(QStringLiteral("%1, given for identity %2, reached pump %3, which never answered it")
                        .arg(w->command, hex(w->identity)).arg(l.pump));
        }
        int pumps = 0;
        for (const int r : w->reached)
            pumps += r > 0;
        if (pumps > 1)
            violate(QStringLiteral("the copies of %1 reached two pumps").arg(w->command));
    }
}

void Rig::dropped(const QStringList &commands)
{
    Drop d;
    d.at = now();
    for (const QString &c : commands) {
        if (const auto w = m_writes.find(c); w != m_writes.end()) {
            ++w->named;
            ++result.counts.copiesnamed;
            if (w->named > 2)
                violate(QStringLiteral("%1 named dropped %2 times").arg(c).arg(w->named));
            if (std::none_of(d.writes.begin(), d.writes.end(), [&](const Write &n) { return n.command == c; }))
                d.writes.push_back(*w);
        } else if (const auto r = m_reads.find(c); r != m_reads.end()) {
            ++r->named;
            ++result.counts.readsnamed;
            if (r->lostat >= 0 && r->named == 1)
                event(QStringLiteral("%1 named %2 ms after it went out into a gap").arg(c).arg(d.at - r->lostat));
        }
    }
    event(QStringLiteral("dropped: ") + commands.join(QStringLiteral(", ")));
    // Kept also without writes of the rig's: the PumpUnknown that may follow belongs to it.
    m_drops.push_back(d);
}

// The writes just named were held past their bound, the driver says: each was, counted from
// its giving without the time the driver stood still.
void Rig::expired()
{
    if (m_drops.empty())
        return;
    const Drop d = m_drops.back();
    m_drops.pop_back();
    const qint64 t = now();
    for (const Write &named : d.writes) {
        const QString &c = named.command;
        const Write *w = &named;
        // Stops shorter than the reply time-out are no stall to the driver.
        const qint64 stopped = stoppedbetween(w->given, t, ReplyTimeoutMs);
        const qint64 held = t - w->given - stopped;
        if (held < BoundMs - ExpiryToleranceMs) {
            violate(QStringLiteral("%1 named at its bound after %2 s held (%3 s since it was given, the driver stopped %4 s of it)")
                        .arg(c)
                        .arg(held / 1000.0, 0, 'f', 2)
                        .arg((t - w->given) / 1000.0, 0, 'f', 2)
                        .arg(stopped / 1000.0, 0, 'f', 2));
            continue;
        }
        // A prompt pump on a calm line takes every write the clients give, well within the bound;
        // busy processes beside the driver do not change that, nor replies handed over in chunks
        // (an answer counts from the read that brought its last piece, however late the driver
        // came to it).
        const int p = m_relay.current();
        const qint64 from = w->given - BoundMs;
        const bool calm = m_faults.empty() || !std::any_of(m_faults.begin(), m_faults.end(), [&](const Fault &f) {
            return f.kind != Kind::Load && f.start <= t && (f.end < 0 || f.end >= from);
        });
        const Profile &pace = m_profiles[size_t(qMax(p, 0))];
        const bool prompt = p >= 0 && !pace.inturn && pace.delay + pace.jitter <= 20 && pace.chunks <= 16
                            && m_profilesince[size_t(p)] < from;
        const bool linked = std::none_of(m_linkbegun.begin(), m_linkbegun.end(), [&](qint64 at) { return at >= from; });
        if (calm && prompt && linked && stoppedbetween(from, t) == 0 && !queuedbehind(*w, t))
            violate(QStringLiteral("%1 named at its bound on a calm line, pump %2 answering at once").arg(c).arg(p));
    }
}

// A write that waited behind others while the driver carried writes: the driver takes writes at
// its own pace (an identity read, the two copies and a poll each), and a client that gives them
// faster has those beyond it held and, past the bound, told, also on a calm line to a prompt pump
// (the writers' paces and production's eight together outrun it, more so beside busy
// processes). Only a write that had none before it, or one during whose hold the driver carried
// nothing, was held by the line's rule.
bool Rig::queuedbehind(const Write &w, qint64 t) const
{
    const bool ahead = std::any_of(m_writes.cbegin(), m_writes.cend(), [&](const Write &o) {
                           return o.command != w.command && o.given < w.given;
                       })
                       || std::any_of(m_writesdone.cbegin(), m_writesdone.cend(), [&](const std::pair<qint64, qint64> &d) {
                              return d.first < w.given && d.second > w.given;
                          });
    const bool carried = std::any_of(m_carriedtimes.cbegin(), m_carriedtimes.cend(),
                                     [&](qint64 at) { return at > w.given && at <= t; });
    return ahead && carried;
}

// When each write lately given was carried out or named, for queuedbehind().
void Rig::writedone(const Write &w, qint64 t)
{
    m_writesdone.emplace_back(w.given, t);
    while (!m_writesdone.empty() && m_writesdone.front().second < t - 2 * BoundMs - m_o.slackMs)
        m_writesdone.pop_front();
    while (!m_carriedtimes.empty() && m_carriedtimes.front() < t - 2 * BoundMs - m_o.slackMs)
        m_carriedtimes.pop_front();
}

// A write named for another reason than its bound: a break, a link step, a request, a client
// behind the line, a hold. A calm line names none.
void Rig::judgedrops(bool all)
{
    const qint64 t = now();
    while (!m_drops.empty() && (all || t - m_drops.front().at > 300)) {
        const Drop d = m_drops.front();
        m_drops.erase(m_drops.begin());
        const auto explained = [&](qint64 given, bool held) {
            const qint64 from = given - BoundMs - m_o.slackMs - stoppedbetween(given - BoundMs, given);
            // A break the driver told (each PumpChanged is held to its own fault).
            const bool told = std::any_of(m_linkbegun.begin(), m_linkbegun.end(), [&](qint64 at) { return at >= from && at <= d.at + 200; });
            return told || held
                   || faultnear({Kind::Move, Kind::Cut, Kind::Loss, Kind::Switch, Kind::Reset, Kind::Burst, Kind::Spoil,
                                 Kind::Noise},
                                from, d.at);
        };
        for (const Write &w : d.writes) {
            // A client behind the line: its link before the last break. (A write whose copies
            // were all told is left alone: a write for an identity the pump no longer has, once
            // production changed it, is rightly told at once.)
            const bool stale = w.link != 0 && w.link != w.linknow;
            if (!stale && m_writes.contains(w.command) && !explained(w.given, w.held))
                violate(QStringLiteral("%1 named %2 s after it was given, with no fault to explain it")
                            .arg(w.command)
                            .arg((d.at - w.given) / 1000.0, 0, 'f', 2));
        }
    }
}

// ---------------------------------------------------------------- the invariants

qint64 Rig::stoppedbetween(qint64 from, qint64 to, qint64 atleast) const
{
    // The stops and the stretches not run overlap (a stopped driver does not run): their union.
    // The driver's heartbeat counts a gap longer than the reply time-out in full, and a stretch
    // not run lies within such a gap: counted, it counts no more than the driver does. The one
    // still going on counts up to the last check.
    std::vector<std::pair<qint64, qint64>> within;
    const auto take = [&](qint64 start, qint64 end, qint64 shortest) {
        if (end - start >= shortest && qMin(end, to) > qMax(start, from))
            within.emplace_back(qMax(start, from), qMin(end, to));
    };
    for (const auto &[start, end] : m_stops)
        take(start, end < 0 ? now() : end, atleast);
    const qint64 shortest = qMax<qint64>(atleast, ReplyTimeoutMs);
    for (const auto &[start, end] : m_driverstills)
        take(start, end, shortest);
    if (m_samplefrom >= 0)
        take(m_samplefrom, m_sampleto, shortest);
    std::sort(within.begin(), within.end());
    qint64 total = 0;
    qint64 reached = from;
    for (const auto &[start, end] : within) {
        total += qMax<qint64>(0, end - qMax(start, reached));
        reached = qMax(reached, end);
    }
    return total;
}

void Rig::sampledriver(qint64 t)
{
    qint64 run = -1;
    if (m_driverpid != 0) {
        QFile stat(QStringLiteral("/proc/%1/schedstat").arg(m_driverpid));
        bool ok = false;
        if (stat.open(QIODevice::ReadOnly))
            run = stat.readLine().split(' ').value(0).trimmed().toLongLong(&ok);
        if (!ok)
            run = -1;
    }
    if (run >= 0 && m_driverpid == m_sampledpid && run == m_sampledrun) {
        m_sampleto = t;
        return;
    }
    // It ran (or is another driver, or cannot be read): the stretch that saw one count is over.
    if (m_samplefrom >= 0 && m_sampleto - m_samplefrom >= ReplyTimeoutMs) {
        qint64 stopped = 0;
        for (const auto &[start, end] : m_stops)
            stopped += qMax<qint64>(0, qMin(end < 0 ? t : end, m_sampleto) - qMax(start, m_samplefrom));
        if (m_sampleto - m_samplefrom - stopped >= ReplyTimeoutMs)
            event(QStringLiteral("the driver did not run for %1 ms (stopped by the run %2 ms of them): a loaded machine")
                      .arg(m_sampleto - m_samplefrom)
                      .arg(stopped));
        m_driverstills.emplace_back(m_samplefrom, m_sampleto);
    }
    m_sampledpid = m_driverpid;
    m_sampledrun = run;
    m_samplefrom = run >= 0 ? t : -1;
    m_sampleto = t;
}

// How long the rig itself stood still between from and to (its checks held up: a loaded
// machine). Its pumps and relay stood still with it, and so did its clients' calls and signals.
qint64 Rig::rigstill(qint64 from, qint64 to) const
{
    qint64 still = 0;
    for (const auto &[a, b] : m_rigstills)
        still += qMax<qint64>(0, qMin(b, to) - qMax(a, from));
    return still;
}

// A read that went out into a gap reached no pump, and no reply to it can come: the line's
// silence gives it up and names it, within the reply time-out beyond the lateness the pump has
// shown (1 s at most), also during a link step. Not judged beside what holds the silence up or
// takes the line over otherwise (noise, a loss, a request, a driver stopped or started again), nor
// once the read went out again (to a pump that may answer it). True when it broke that.
bool Rig::lostunnamed(const Read &r, qint64 t)
{
    if (r.lostat < 0 || r.resent || r.held || r.answered || r.named > 0)
        return false;
    const qint64 allowed = 2 * ReplyTimeoutMs + m_o.slackMs + stoppedbetween(r.lostat, t) + rigstill(r.lostat, t);
    if (t - r.lostat <= allowed)
        return false;
    if (faultnear({Kind::Noise, Kind::Loss, Kind::Switch, Kind::Reset, Kind::Restart, Kind::Stop, Kind::Starve},
                  r.lostat - 2 * ReplyTimeoutMs, t))
        return false;
    violate(QStringLiteral("read %1 went out into a gap %2 s ago and is not named yet (%3)")
                .arg(r.command)
                .arg((t - r.lostat) / 1000.0, 0, 'f', 2)
                .arg(readreport(r)));
    return true;
}

// For the report of a write held past its bound: what went on meanwhile that the margin does not
// take off (the rig's own standing still, the faults begun since it was given).
QString Rig::heldwhy(qint64 given, qint64 t) const
{
    const qint64 still = rigstill(given, t);
    QStringList faults;
    for (const Fault &f : m_faults) {
        if (f.start >= given - 1000 && f.start <= t)
            faults << QStringLiteral("%1 at %2 s").arg(f.what).arg(f.start / 1000.0, 0, 'f', 3);
    }
    return QStringLiteral(" (meanwhile the rig stood still %1 ms, the driver was stopped %2 ms; faults: %3)")
        .arg(still)
        .arg(stoppedbetween(given, t))
        .arg(faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral("; ")));
}

qint64 Rig::requestbetween(qint64 from, qint64 to) const
{
    qint64 total = 0;
    for (const Fault &f : m_faults) {
        if (f.kind != Kind::Reset && f.kind != Kind::Switch)
            continue;
        const qint64 e = f.end < 0 ? now() : f.end;
        total += qMax<qint64>(0, qMin(e, to) - qMax(f.start, from));
    }
    return total;
}

bool Rig::faultnear(std::initializer_list<Kind> kinds, qint64 from, qint64 to) const
{
    for (const Fault &f : m_faults) {
        if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end())
            continue;
        if (f.start <= to && (f.end < 0 || f.end >= from))
            return true;
    }
    return false;
}

void Rig::check(bool last)
{
    ++result.counts.checks;
    const qint64 t = now();
    sampledriver(t);

    noteline();

    // The rig held up itself (a loaded machine): what the driver told meanwhile waits in its
    // connection, behind this check. Judged once it is taken in.
    if (m_lastcheck >= 0 && t - m_lastcheck > 400 && !last) {
        m_judgefrom = t + 200;
        m_rigstills.emplace_back(m_lastcheck, t);
        event(QStringLiteral("the rig itself stood still for %1 ms").arg(t - m_lastcheck));
    }
    m_lastcheck = t;
    if (t < m_judgefrom && !last) {
        takelines();
        taketraffic();
        // Nor does the stretch count the while: what went out then is in the traffic.
        m_stretchclock = t;
        return;
    }
    // The moves and losses under way end when the line has moved or is back.
    if (m_movefault >= 0 && m_relay.moved()) {
        Fault &f = m_faults[size_t(m_movefault)];
        f.end = t;
        // Given up, yet made just then after all.
        if (f.kind == Kind::Unmade && m_relay.current() != f.from)
            f.kind = Kind::Move;
        m_movefault = -1;
        // The driver's answer to a move made alone comes with the next identity read.
        if (m_exclusiveuntil > t)
            m_exclusiveuntil = t + 1500;
    } else if (m_movefault >= 0 && t - m_faults[size_t(m_movefault)].start > m_faults[size_t(m_movefault)].patience) {
        // Its moment never came (no write, no reply): left where it is.
        m_relay.moveTo(m_relay.current(), 0, sim::LineRelay::Moment::Now);
        m_faults[size_t(m_movefault)].kind = Kind::Unmade;
        event(QStringLiteral("the move's moment never came"));
    }
    if (m_lossfault >= 0 && !m_relay.lost() && m_faults[size_t(m_lossfault)].start + 50 < t) {
        // The driver looks for a lost line every 2 s.
        m_faults[size_t(m_lossfault)].end = t + RecoveryMs;
        const int lossfault = std::exchange(m_lossfault, -1);
        if (m_secondlossms >= 0) {
            const int back = m_secondlossback;
            // The driver looks for the line every 2 s from the loss, and settles it for a second
            // once it has it open again.
            if (std::exchange(m_secondlossaimed, false)) {
                const qint64 opened = m_faults[size_t(lossfault)].start
                                      + RecoveryMs * ((m_firstlossback + RecoveryMs - 1) / RecoveryMs);
                m_secondlossms = int(qMax<qint64>(0, opened + 150 + m_random.bounded(700) - t));
            }
            QTimer::singleShot(std::exchange(m_secondlossms, -1), this, [this, back] {
                if (!m_relay.lost() && m_lossfault < 0)
                    lose(back);
            });
        }
    }
    takelines();
    taketraffic();
    judgedrops(last);
    judgegates();
    if (m_aliaspending >= 0 && m_faulting)
        tryalias();
    playdeck();

    for (auto it = m_writes.begin(); it != m_writes.end();) {
        const Write &w = *it;
        int carried = 0;
        for (const int r : w.reached)
            carried += r;
        if (carried + w.named >= 2) {
            writedone(w, t);
            it = m_writes.erase(it);
            continue;
        }
        // Each copy within its bound and the reply time-out; the driver's stops and the rig's own
        // standing still do not count.
        const qint64 allowed = BoundMs + ReplyTimeoutMs + m_o.slackMs + stoppedbetween(w.given, t) + rigstill(w.given, t);
        if (t - w.given > allowed || last) {
            if (!w.held || carried > 0 || w.named > 0)
                violate(QStringLiteral("%1 (%2) given %3 s ago: %4 copies carried out, %5 named%6")
                            .arg(w.command, w.forpump ? QStringLiteral("PumpWriteFor") : QStringLiteral("PumpWrite"))
                            .arg((t - w.given) / 1000.0, 0, 'f', 2)
                            .arg(carried)
                            .arg(w.named)
                            .arg(heldwhy(w.given, t)));
            writedone(w, t);
            it = m_writes.erase(it);
            continue;
        }
        ++it;
    }
    keepturns();
    for (auto it = m_reads.begin(); it != m_reads.end();) {
        const Read &r = *it;
        if (r.answered || r.named > 0) {
            it = m_reads.erase(it);
            continue;
        }
        if (lostunnamed(r, t)) {
            it = m_reads.erase(it);
            continue;
        }
        // The pumps' pace then or now, whichever was slower, and the reads queued before it.
        const qint64 allowed = BoundMs + ReplyTimeoutMs + qMax(r.slowness, slowness()) + queuedahead(r) + m_o.slackMs
                               + stoppedbetween(r.given, t) + rigstill(r.given, t);
        if (t - r.given > allowed || last) {
            if (!r.held)
                violate(QStringLiteral("read %1 given %2 s ago: neither answered nor named (%3)")
                            .arg(r.command)
                            .arg((t - r.given) / 1000.0, 0, 'f', 2)
                            .arg(readreport(r)));
            it = m_reads.erase(it);
            continue;
        }
        ++it;
    }
    if (!last) {
        checkstretch(t);
        judgesettlestop(t, QString());
    }
}

// While the line leads to one pump and the driver runs, something goes out to it at least every
// second and a poll at least every 5 s, counted over the whole stretch: the time the rig stopped
// the driver, a request the driver carries out (a reset, a port switch) and a client's hold on
// the sending are taken off.
void Rig::checkstretch(qint64 t)
{
    const int p = m_relay.moved() && !m_relay.lost() ? m_relay.current() : -1;
    const qint64 dt = m_stretchclock < 0 ? 0 : t - m_stretchclock;
    m_stretchclock = t;
    if (p != m_stretchpump) {
        m_stretchpump = p;
        m_quietfor = 0;
        m_pollfor = 0;
        m_backlog = 0;
        return;
    }
    if (p < 0)
        return;
    // Taken off: the driver stopped, a request under way, a hold on the sending, the line just
    // back (the driver looks for it every 2 s).
    // (A driver started again searches its port and starts polling a second after it found it.)
    const bool off = m_stoppedsince >= 0 || m_requestfault >= 0 || (m_blockuntil >= 0 && t < m_blockuntil)
                     || faultnear({Kind::Loss}, t, t) || faultnear({Kind::Restart}, t - 3000, t)
                     || stoppedbetween(t - dt, t) > 0;
    if (off)
        return;
    // A pace drawn back to prompt while the line still holds what the slower one took up: the
    // driver sends again only as the pump works through that, at the slower pace (a pump in turn
    // 582 ms a reply drawn to 2 ms, the line full, nothing went out for 4.9 s rightly).
    if (m_quietfor == 0)
        m_quietlate = 0;
    m_quietlate = qMax(m_quietlate, late(p));
    m_quietfor += dt;
    // The polls wait for a link step's end by the driver's rule.
    if (m_stepuntil < 0 || t > m_stepuntil)
        m_pollfor += dt;
    const qint64 loaded = faultnear({Kind::Load}, t - 1000, t) ? 1000 : 0;
    // A pace drawn anew leaves what the one before let pile up: its backlog still counts.
    m_backlog = qMax(m_backlog, m_profiles[size_t(p)].backlog());
    const qint64 quiet = QuietMs + m_quietlate + ReplyTimeoutMs + m_o.slackMs + loaded + m_backlog / 4;
    const auto lastsent = [this] {
        return QStringList(m_sent.begin(), m_sent.end()).join(QStringLiteral(", "));
    };
    if (m_quietfor > quiet) {
        violate(QStringLiteral("pump %1 answers, yet nothing went out to it for %2 s of the driver's running time (sent last: %3)")
                    .arg(p)
                    .arg(m_quietfor / 1000.0, 0, 'f', 2)
                    .arg(lastsent()));
        m_quietfor = 0;
    }
    const qint64 share = PollShareMs + m_o.slackMs + loaded + m_backlog;
    if (m_pollfor > share) {
        violate(QStringLiteral("pump %1 answers, yet no poll went out to it for %2 s of the driver's running time (sent last: %3)")
                    .arg(p)
                    .arg(m_pollfor / 1000.0, 0, 'f', 2)
                    .arg(lastsent()));
        m_pollfor = 0;
    }
}

} // namespace

QString partname(Part part)
{
    switch (part) {
    case Part::Whole: return QStringLiteral("Whole");
    case Part::Losses: return QStringLiteral("Losses");
    case Part::Links: return QStringLiteral("Links");
    case Part::Paces: return QStringLiteral("Paces");
    case Part::Bursts: return QStringLiteral("Bursts");
    case Part::Blanks: return QStringLiteral("Blanks");
    }
    return QStringLiteral("?");
}

Result run(const Options &options)
{
    Rig rig(options);
    if (rig.setup())
        rig.runfor(options.seconds);
    return rig.result;
}

QString countsline(const Counts &c)
{
    const QList<std::pair<const char *, int>> fields = {
        {"writesfor", c.writesfor},     {"writesstale", c.writesstale},   {"writeslinkless", c.writeslinkless},
        {"writesplain", c.writesplain}, {"reads", c.reads},               {"copiescarried", c.copiescarried},
        {"copiesnamed", c.copiesnamed}, {"readsanswered", c.readsanswered}, {"readsnamed", c.readsnamed},
        {"moves", c.moves},             {"breaklessmoves", c.breaklessmoves}, {"cuts", c.cuts},
        {"spoiled", c.spoiled},         {"noise", c.noise},               {"losses", c.losses},
        {"doublelosses", c.doublelosses}, {"stops", c.stops},             {"starvations", c.starvations},
        {"loads", c.loads},             {"resets", c.resets},             {"switches", c.switches},
        {"leaves", c.leaves},           {"restarts", c.restarts},         {"bursts", c.bursts},
        {"aliases", c.aliases},
        {"pumpchanged", c.pumpchanged}, {"pumpunknown", c.pumpunknown},   {"polls", c.polls},
        {"idreads", c.idreads},         {"idunknown", c.idunknown},       {"splitcopies", c.splitcopies},
        {"checks", c.checks},           {"mixesdealt", c.mixesdealt},     {"mixesplayed", c.mixesplayed}};
    QStringList parts;
    for (const auto &[name, value] : fields)
        parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(name)).arg(value);
    return parts.join(u' ');
}

} // namespace linechaos
