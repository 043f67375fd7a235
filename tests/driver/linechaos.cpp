#include "linechaos.h"

#include "hadrelclient.h"
#include "linerelay.h"
#include "memorymap.h"
#include "nowhereports.h"
#include "privatebus.h"
#include "pumpidentity.h"
#include "pumpsim.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace linechaos {

namespace {

constexpr int BoundMs = 3000;          // a write held longer is dropped and told
constexpr int ReplyTimeoutMs = 500;
constexpr int QuietMs = 1000;          // something goes out at least this often
constexpr int PollShareMs = 5000;      // and a poll at least this often
constexpr int CalmMs = 3000;           // after the last fault, before the run's last checks

struct Profile {
    int delay = 2;    // ms before a reply begins
    int jitter = 0;   // and up to this much more
    int chunks = 0;   // replies handed over every so many ms (0: as they come)
    QString text() const
    {
        QString t = QStringLiteral("late %1 ms").arg(delay);
        if (jitter > 0)
            t += QStringLiteral(", jitter %1 ms").arg(jitter);
        if (chunks > 0)
            t += QStringLiteral(", chunks every %1 ms").arg(chunks);
        return t;
    }
};

// Something the rig did to the line or the driver: what may explain a break, and what keeps the
// line from answering for a while.
struct Fault {
    qint64 start = 0;
    qint64 end = -1;   // -1 while it lasts
    bool breaks = false;
    QString what;
};

struct Write {
    bool forpump = false;     // given with PumpWriteFor
    QString command;
    QByteArray identity;      // the identity it was given for
    int seenpump = -1;        // the pump its client read that identity from, when the rig knows it
    qint64 given = 0;
    qint64 stoppedatgiving = 0;
    int reached[3] = {0, 0, 0};
    int named = 0;
};

struct Read {
    QString command;
    qint64 given = 0;
    qint64 stoppedatgiving = 0;
    bool answered = false;
    int named = 0;
};

struct LineSeen {
    int pump;
    QString line;
    qint64 at;
};

class Rig : public QObject {
public:
    explicit Rig(const Options &o) : m_o(o), m_random(o.seed) { m_clock.start(); }
    ~Rig() override { teardown(); }

    Result result;

    bool setup();
    void runfor(int seconds);

private:
    qint64 now() const { return m_clock.elapsed(); }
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
    void violate(const QString &what)
    {
        const QString line = QStringLiteral("at %1 s: ").arg(now() / 1000.0, 0, 'f', 3) + what;
        if (result.violations.size() < 50)
            result.violations << line;
        say(QStringLiteral("VIOLATION ") + what);
    }
    void teardown();

    Profile drawprofile();
    void applyprofile(int pump, const Profile &p);
    void nextevent();
    void drawfault();
    void stopdriver(int ms);
    void continuedriver();
    qint64 stoppednow() const { return m_stoppedtotal + (m_stoppedsince >= 0 ? now() - m_stoppedsince : 0); }
    void writefor();
    void writeplain();
    void read();
    void check(bool last = false);
    void takelines();
    bool explained(qint64 at) const;
    qint64 lastdisturbance() const;
    QString identitytext(int pump) const { return QString::fromLatin1(m_identity[size_t(pump)].toHex(' ')); }
    // Two pumps the line cannot tell apart by what they answer.
    bool lookalike(int a, int b) const;
    void readidentities();
    void produce();
    Write forwrite(const QString &command) const;

    Options m_o;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<sim::PumpSim>> m_pumps;
    std::vector<QByteArray> m_identity;           // each pump's identity as last read from it
    std::vector<QList<QByteArray>> m_history;     // and every identity it has had
    std::vector<Profile> m_profiles;
    sim::LineRelay m_relay;
    PrivateBus m_bus;
    QDBusConnection m_observer{QString()};
    std::vector<std::unique_ptr<hadrel::Connector>> m_connectors;
    hadrel::Kaliver *m_writerfor = nullptr;
    hadrel::Kaliver *m_writerplain = nullptr;
    hadrel::Kaliver *m_reader = nullptr;
    uint m_driverpid = 0;

    QTimer m_scheduler;
    QTimer m_forticker;
    QTimer m_plainticker;
    QTimer m_readticker;
    QTimer m_producer;
    QTimer m_checker;
    int m_writeforms = 200;
    int m_writeplainms = 700;

    std::mutex m_lineslock;
    std::vector<LineSeen> m_lines;   // from the pumps' threads

    QHash<QString, Write> m_writes;   // unresolved, by their unique command
    QHash<QString, Read> m_reads;
    int m_writecounter = 0;
    int m_plaincounter = 0;
    int m_produced = 0;
    int m_readcounter = 0;
    QByteArray m_seenidentity;        // what the PumpWriteFor client last read
    int m_seenpump = -1;              // from which pump, when the line stood still a while
    quint32 m_seenlink = 0;           // and the driver's link it read it in

    std::vector<Fault> m_faults;
    int m_movefault = -1;             // the move under way
    qint64 m_lastmoveend = 0;         // when the line last moved
    int m_lossfault = -1;             // the loss under way
    qint64 m_stoppedsince = -1;
    qint64 m_stoppedtotal = 0;
    qint64 m_stopend = -1;            // when the last stop ended
    std::vector<qint64> m_lastline;   // per pump: the last line it received
    std::vector<qint64> m_lastpoll;   // and the last poll
    int m_maxdelay = 0;               // the latest any pump answered in the run
    bool m_faulting = true;
};

Profile Rig::drawprofile()
{
    Profile p;
    switch (m_random.bounded(4)) {
    case 0: break;   // prompt
    case 1: p.delay = int(m_random.bounded(451)); break;
    case 2:
        p.delay = int(m_random.bounded(101));
        p.jitter = int(m_random.bounded(151));
        break;
    case 3: p.chunks = 1 + int(m_random.bounded(16)); break;
    }
    // A late pump may hand over in chunks as well.
    if (p.chunks == 0 && m_random.bounded(4) == 0)
        p.chunks = 1 + int(m_random.bounded(16));
    return p;
}

void Rig::applyprofile(int pump, const Profile &p)
{
    m_profiles[size_t(pump)] = p;
    m_pumps[size_t(pump)]->setReplyDelay(p.delay);
    m_pumps[size_t(pump)]->setReplyJitter(p.jitter, m_random.generate());
    m_relay.setChunks(pump, p.chunks);
    m_maxdelay = qMax(m_maxdelay, p.delay + p.jitter);
    event(QStringLiteral("pump %1: %2").arg(pump).arg(p.text()));
}

bool Rig::setup()
{
    if (!m_root.isValid()) {
        result.error = QStringLiteral("no temporary folder");
        return false;
    }
    qputenv("BREVOK_ROOT", m_root.path().toUtf8());
    if (!testsupport::pointComPortsNowhere(16)) {
        result.error = QStringLiteral("the COM entries cannot be written");
        return false;
    }
    const int pumps = 2 + int(m_random.bounded(2));
    const char *versions[] = {"8.63", "7.50", "8.52"};
    m_profiles.resize(size_t(pumps));
    m_lastline.assign(size_t(pumps), 0);
    m_lastpoll.assign(size_t(pumps), 0);
    QStringList devices;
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
        // blank (a production run cut after its first byte).
        pump->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x42 + 0x0f * i)));
        const char *kinds[] = {"distinct", "equal", "erased", "nearly blank"};
        const int kind = i == 0 ? (m_random.bounded(3) == 0 ? 2 : 0) : int(m_random.bounded(4));
        if (kind == 1)
            pump->setEeprom(sim::mem::EeIdentity, m_identity[0]);
        else if (kind == 2)
            pump->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
        else if (kind == 3)
            pump->setEeprom(sim::mem::EeIdentity, QByteArray::fromHex("43ffffffffffffff"));
        m_identity.push_back(pump->eeprom(sim::mem::EeIdentity, 8));
        m_history.push_back({m_identity.back()});
        event(QStringLiteral("pump %1: %2 identity").arg(i).arg(QString::fromLatin1(kinds[kind])));
        QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [this, i](const QString &line) {
            const std::lock_guard<std::mutex> hold(m_lineslock);
            m_lines.push_back({i, line, now()});
        }, Qt::DirectConnection);
        devices << pump->devicePath();
        m_pumps.push_back(std::move(pump));
    }
    QString error;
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
    const QStringList names = {QStringLiteral("chaos-writerfor"), QStringLiteral("chaos-writerplain"),
                               QStringLiteral("chaos-reader")};
    for (const QString &name : names) {
        m_connectors.push_back(std::make_unique<hadrel::Connector>(m_bus.connect(name)));
        const hadrel::Status s = m_connectors.back()->tryCreate();
        if (!s.ok()) {
            result.error = QStringLiteral("connector: ") + s.text;
            return false;
        }
    }
    m_writerfor = m_connectors[0]->kaliver();
    m_writerplain = m_connectors[1]->kaliver();
    m_reader = m_connectors[2]->kaliver();
    const auto pid = m_observer.interface()->servicePid(QString::fromLatin1(hadrel::ServiceName));
    if (!pid.isValid()) {
        result.error = QStringLiteral("no driver on the bus");
        return false;
    }
    m_driverpid = pid.value();

    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpReady, this,
                     [this](qint32, const QString &command, const QString &buffer) {
                         if (command == QLatin1String("re 80 8")) {
                             const QByteArray identity = QByteArray::fromHex(buffer.toLatin1());
                             if (identity.size() == 8) {
                                 m_seenidentity = identity;
                                 m_seenlink = m_writerfor->link();
                                 // Which pump sent it is known while the line stood still.
                                 const bool still = m_relay.moved() && !m_relay.lost() && m_movefault < 0
                                                 && now() - m_lastmoveend > 1500 && m_stoppedsince < 0;
                                 m_seenpump = still ? m_relay.current() : -1;
                             }
                         }
                         const auto r = m_reads.find(command);
                         if (r != m_reads.end() && !r->answered) {
                             r->answered = true;
                             ++result.counts.readsanswered;
                         }
                     });
    QObject::connect(m_writerfor, &hadrel::Kaliver::CommandsDropped, this, [this](const QStringList &commands) {
        for (const QString &c : commands) {
            if (const auto w = m_writes.find(c); w != m_writes.end()) {
                ++w->named;
                ++result.counts.copiesnamed;
                if (w->named > 2)
                    violate(QStringLiteral("%1 named dropped %2 times").arg(c).arg(w->named));
            } else if (const auto r = m_reads.find(c); r != m_reads.end()) {
                ++r->named;
                ++result.counts.readsnamed;
            }
        }
        event(QStringLiteral("dropped: ") + commands.join(QStringLiteral(", ")));
    });
    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpChanged, this, [this](qint16, const QString &why) {
        ++result.counts.pumpchanged;
        event(QStringLiteral("PumpChanged: ") + why);
        if (!explained(now()))
            violate(QStringLiteral("PumpChanged (%1) with no fault that breaks the line before it").arg(why));
    });
    QObject::connect(m_writerfor, &hadrel::Kaliver::PumpUnknown, this, [this](qint16, const QString &why) {
        ++result.counts.pumpunknown;
        event(QStringLiteral("PumpUnknown: ") + why);
    });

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

void Rig::runfor(int seconds)
{
    QObject::connect(&m_scheduler, &QTimer::timeout, this, [this] { nextevent(); });
    m_scheduler.setSingleShot(true);
    m_scheduler.start(500);
    QObject::connect(&m_forticker, &QTimer::timeout, this, [this] { writefor(); });
    m_forticker.start(m_writeforms);
    QObject::connect(&m_plainticker, &QTimer::timeout, this, [this] { writeplain(); });
    m_plainticker.start(m_writeplainms);
    QObject::connect(&m_readticker, &QTimer::timeout, this, [this] { read(); });
    m_readticker.start(250);
    QObject::connect(&m_checker, &QTimer::timeout, this, [this] { check(); });
    m_checker.start(50);
    QObject::connect(&m_producer, &QTimer::timeout, this, [this] { produce(); });
    m_producer.start(2500);

    const qint64 end = now() + qint64(seconds) * 1000;
    (void)QTest::qWaitFor([&] { return now() >= end; }, seconds * 1000 + 60000);

    // The last faults end; the clients go on a while; then every write must have been told.
    m_faulting = false;
    m_scheduler.stop();
    if (m_stoppedsince >= 0)
        continuedriver();
    const qint64 calm = now() + CalmMs;
    (void)QTest::qWaitFor([&] { return now() >= calm && m_relay.moved() && !m_relay.lost(); }, 30000);
    m_forticker.stop();
    m_plainticker.stop();
    m_readticker.stop();
    m_producer.stop();
    const qint64 settle = now() + BoundMs + ReplyTimeoutMs + m_o.slackMs;
    (void)QTest::qWaitFor([&] { return now() >= settle || (m_writes.isEmpty() && m_reads.isEmpty()); }, 60000);
    m_checker.stop();
    check(true);
}

void Rig::teardown()
{
    m_scheduler.stop();
    m_forticker.stop();
    m_plainticker.stop();
    m_readticker.stop();
    m_producer.stop();
    m_checker.stop();
    if (m_stoppedsince >= 0 && m_driverpid != 0)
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

void Rig::nextevent()
{
    if (!m_faulting)
        return;
    drawfault();
    m_scheduler.start(300 + int(m_random.bounded(3700)));
}

void Rig::drawfault()
{
    const int pumps = int(m_pumps.size());
    const int current = m_relay.current();
    const quint32 kind = m_random.bounded(100);
    Fault f;
    f.start = now();
    if (kind < 40) {
        if (!m_relay.moved() || m_relay.lost())
            return;
        using Moment = sim::LineRelay::Moment;
        const Moment moments[] = {Moment::Now, Moment::InsideReply, Moment::BetweenReplies, Moment::AfterWrite};
        const int to = int(m_random.bounded(pumps));
        int gap = m_random.bounded(3) == 0 ? 0 : int(m_random.bounded(801));
        const Moment moment = moments[m_random.bounded(4)];
        // Pumps that look alike are told apart only by the break a move makes: a move between
        // them leaves the line dead long enough for a request to go unanswered, and not while the
        // driver stands still (it would see no gap).
        if (current >= 0 && to != current && lookalike(current, to)) {
            if (m_stoppedsince >= 0)
                return;
            gap = qMax(gap, 150);
        }
        const char *names[] = {"now", "inside a reply", "between replies", "right after a write"};
        m_relay.moveTo(to, gap, moment);
        f.breaks = true;
        f.what = QStringLiteral("move to pump %1, gap %2 ms, %3").arg(to).arg(gap).arg(QString::fromLatin1(names[int(moment)]));
        m_movefault = int(m_faults.size());
        ++result.counts.moves;
    } else if (kind < 55) {
        if (current < 0)
            return;
        m_pumps[size_t(current)]->setFault(sim::Fault::CutShort, 1);
        f.breaks = true;
        f.end = f.start + 2 * m_maxdelay + 1500;
        f.what = QStringLiteral("the next reply of pump %1 cut short").arg(current);
        ++result.counts.cuts;
    } else if (kind < 70) {
        if (current < 0)
            return;
        const sim::Fault spoils[] = {sim::Fault::CorruptHex, sim::Fault::WrongEcho, sim::Fault::NoiseBeforeEcho};
        m_pumps[size_t(current)]->setFault(spoils[m_random.bounded(3)], 1);
        f.end = f.start + 2 * m_maxdelay + 500;
        f.what = QStringLiteral("the next reply of pump %1 spoiled").arg(current);
        ++result.counts.spoiled;
    } else if (kind < 76) {
        if (m_relay.lost() || !m_relay.moved())
            return;
        const int back = 300 + int(m_random.bounded(2700));
        m_relay.loseLine(back);
        f.breaks = true;
        f.what = QStringLiteral("the line lost for %1 ms").arg(back);
        m_lossfault = int(m_faults.size());
        ++result.counts.losses;
    } else if (kind < 88) {
        if (m_stoppedsince >= 0 || m_movefault >= 0)
            return;
        const int ms = 500 + int(m_random.bounded(4501));
        stopdriver(ms);
        f.end = f.start + ms;
        f.what = QStringLiteral("the driver stopped for %1 ms").arg(ms);
        ++result.counts.stops;
    } else if (kind < 96) {
        const int pump = int(m_random.bounded(pumps));
        applyprofile(pump, drawprofile());
        return;
    } else {
        // A quiet while: nothing but the clients.
        m_scheduler.start(3000 + int(m_random.bounded(5000)));
        event(QStringLiteral("quiet"));
        return;
    }
    event(f.what);
    m_faults.push_back(f);
}

void Rig::stopdriver(int ms)
{
    if (::kill(pid_t(m_driverpid), SIGSTOP) != 0)
        return;
    m_stoppedsince = now();
    QTimer::singleShot(ms, this, [this] { continuedriver(); });
}

void Rig::continuedriver()
{
    if (m_stoppedsince < 0)
        return;
    ::kill(pid_t(m_driverpid), SIGCONT);
    m_stoppedtotal += now() - m_stoppedsince;
    m_stoppedsince = -1;
    m_stopend = now();
}

// ---------------------------------------------------------------- the clients

void Rig::writefor()
{
    if (m_seenidentity.isEmpty())
        return;
    const int n = m_writecounter++ % 0x10000;
    const Write w = forwrite(QStringLiteral("wm %1 %2").arg(0x500 + n / 256, 0, 16).arg(n % 256, 0, 16));
    m_writes.insert(w.command, w);
    ++result.counts.writesfor;
    m_writerfor->postPumpWriteFor(w.command, QString::fromLatin1(w.identity.toHex(' ')), m_seenlink, true);
}

Write Rig::forwrite(const QString &command) const
{
    Write w;
    w.forpump = true;
    w.command = command;
    w.identity = m_seenidentity;
    w.seenpump = m_seenpump;
    w.given = now();
    w.stoppedatgiving = stoppednow();
    return w;
}

// Production on the bench: a pump whose identity names none is given one through the driver,
// its eight bytes one after another, each for the identity the client read and its link; and
// now and then a pump taken off the line comes back blank (a new one put on the cable).
void Rig::produce()
{
    if (m_random.bounded(4) == 0) {
        const int p = int(m_random.bounded(int(m_pumps.size())));
        if (p != m_relay.current() && m_movefault < 0) {
            m_pumps[size_t(p)]->setEeprom(sim::mem::EeIdentity, QByteArray(8, '\xff'));
            event(QStringLiteral("pump %1 erased off the line").arg(p));
        }
    }
    if (m_seenidentity.isEmpty() || pumpidentity::namespump(m_seenidentity) || m_random.bounded(2) == 0)
        return;
    // One run at a time: its writes' texts come again in the next.
    for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("we 8")))
            return;
    }
    QByteArray identity = QByteArray::fromHex("4c22120100000002");
    ++m_produced;
    identity[4] = char(0x10 + m_produced / 100 % 10 * 0x10 + m_produced / 10 % 10);
    identity[5] = char((m_produced % 10) * 0x10 + 1);
    event(QStringLiteral("production: identity %1 for pump %2 as seen").arg(QString::fromLatin1(identity.toHex(' '))).arg(m_seenpump));
    for (int byte = 0; byte < 8; ++byte) {
        const Write w = forwrite(QStringLiteral("we %1 %2").arg(0x80 + byte, 0, 16).arg(quint8(identity[byte]), 0, 16));
        m_writes.insert(w.command, w);
        ++result.counts.writesfor;
        m_writerfor->postPumpWriteFor(w.command, QString::fromLatin1(w.identity.toHex(' ')), m_seenlink, true);
    }
}

bool Rig::lookalike(int a, int b) const
{
    const QByteArray &x = m_identity[size_t(a)];
    const QByteArray &y = m_identity[size_t(b)];
    return x == y || (!pumpidentity::namespump(x) && !pumpidentity::namespump(y));
}

void Rig::readidentities()
{
    for (size_t i = 0; i < m_pumps.size(); ++i) {
        const QByteArray now = m_pumps[i]->eeprom(sim::mem::EeIdentity, 8);
        m_identity[i] = now;
        if (!m_history[i].contains(now))
            m_history[i].append(now);
    }
}

void Rig::writeplain()
{
    const int n = m_plaincounter++ % 0x10000;
    Write w;
    w.command = QStringLiteral("wm %1 %2").arg(0x600 + n / 256, 0, 16).arg(n % 256, 0, 16);
    w.given = now();
    w.stoppedatgiving = stoppednow();
    m_writes.insert(w.command, w);
    ++result.counts.writesplain;
    m_writerplain->postPumpWrite(w.command, true);
}

void Rig::read()
{
    const int n = m_readcounter++ % (256 * 15);
    Read r;
    r.command = QStringLiteral("rm %1 %2").arg(0x500 + n % 256, 0, 16).arg(1 + n / 256, 0, 16);
    r.given = now();
    r.stoppedatgiving = stoppednow();
    m_reads.insert(r.command, r);
    ++result.counts.reads;
    m_reader->postPumpWrite(r.command, true);
}

// ---------------------------------------------------------------- the invariants

void Rig::takelines()
{
    std::vector<LineSeen> lines;
    {
        const std::lock_guard<std::mutex> hold(m_lineslock);
        lines.swap(m_lines);
    }
    for (const LineSeen &l : lines) {
        m_lastline[size_t(l.pump)] = l.at;
        // An identity write changes what the pump shows from now on.
        if (l.line.startsWith(QLatin1String("we 8")))
            readidentities();
        if (l.line == QLatin1String("rm 80 10") || l.line == QLatin1String("rm 115 b") || l.line == QLatin1String("rm 1f0 e")) {
            m_lastpoll[size_t(l.pump)] = l.at;
            ++result.counts.polls;
            continue;
        }
        const auto w = m_writes.find(l.line);
        if (w == m_writes.end())
            continue;
        ++w->reached[l.pump];
        ++result.counts.copiescarried;
        if (w->forpump && w->seenpump >= 0 && w->seenpump != l.pump) {
            violate(QStringLiteral("%1, given for pump %2 (identity %3), reached pump %4")
                        .arg(w->command)
                        .arg(w->seenpump)
                        .arg(QString::fromLatin1(w->identity.toHex(' ')))
                        .arg(l.pump));
        } else if (w->forpump && !m_history[size_t(l.pump)].contains(w->identity)) {
            violate(QStringLiteral("%1, given for identity %2, reached pump %3 (identity %4)")
                        .arg(w->command, QString::fromLatin1(w->identity.toHex(' ')))
                        .arg(l.pump)
                        .arg(identitytext(l.pump)));
        }
        int pumps = 0;
        for (const int r : w->reached)
            pumps += r > 0;
        if (pumps > 1)
            violate(QStringLiteral("the copies of %1 reached two pumps").arg(w->command));
    }
}

// A PumpChanged is explained by a fault that breaks the line, within the time the driver may
// take to see the break (an identity read comes round with the slow polls), the driver's own
// stops not counted.
bool Rig::explained(qint64 at) const
{
    const qint64 window = 8000 + 4 * m_maxdelay + m_o.slackMs;
    for (const Fault &f : m_faults) {
        if (!f.breaks || f.start > at)
            continue;
        const qint64 end = f.end < 0 ? at : f.end;
        if (at <= end + window + m_stoppedtotal + (m_stoppedsince >= 0 ? at - m_stoppedsince : 0))
            return true;
    }
    return false;
}

qint64 Rig::lastdisturbance() const
{
    qint64 last = m_stopend;
    for (const Fault &f : m_faults)
        last = qMax(last, f.end < 0 ? now() : f.end);
    return last;
}

void Rig::check(bool last)
{
    ++result.counts.checks;
    const qint64 t = now();
    // The moves and losses under way end when the line has moved or is back.
    if (m_movefault >= 0 && m_relay.moved()) {
        m_faults[size_t(m_movefault)].end = t;
        m_movefault = -1;
        m_lastmoveend = t;
    }
    if (result.counts.checks % 10 == 0)
        readidentities();
    if (m_lossfault >= 0 && !m_relay.lost() && m_faults[size_t(m_lossfault)].start + 50 < t) {
        // The driver looks for a lost line every 2 s.
        m_faults[size_t(m_lossfault)].end = t + 2000;
        m_lossfault = -1;
    }
    takelines();

    const qint64 stopped = stoppednow();
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        const Write &w = *it;
        int carried = 0;
        for (const int r : w.reached)
            carried += r;
        if (carried + w.named >= 2) {
            it = m_writes.erase(it);
            continue;
        }
        // Each copy within its bound and the reply time-out; the driver's stops do not count.
        const qint64 allowed = BoundMs + ReplyTimeoutMs + m_o.slackMs + (stopped - w.stoppedatgiving);
        if (t - w.given > allowed || last) {
            violate(QStringLiteral("%1 (%2) given %3 s ago: %4 copies carried out, %5 named")
                        .arg(w.command, w.forpump ? QStringLiteral("PumpWriteFor") : QStringLiteral("PumpWrite"))
                        .arg((t - w.given) / 1000.0, 0, 'f', 2)
                        .arg(carried)
                        .arg(w.named));
            it = m_writes.erase(it);
            continue;
        }
        ++it;
    }
    for (auto it = m_reads.begin(); it != m_reads.end();) {
        const Read &r = *it;
        if (r.answered || r.named > 0) {
            it = m_reads.erase(it);
            continue;
        }
        const qint64 allowed = BoundMs + ReplyTimeoutMs + 2 * m_maxdelay + m_o.slackMs + (stopped - r.stoppedatgiving);
        if (t - r.given > allowed || last) {
            violate(QStringLiteral("read %1 given %2 s ago: neither answered nor named")
                        .arg(r.command)
                        .arg((t - r.given) / 1000.0, 0, 'f', 2));
            it = m_reads.erase(it);
            continue;
        }
        ++it;
    }

    // While a pump answers, undisturbed, something goes out at least every second and the polls
    // keep a share of the line.
    const int p = m_relay.current();
    if (p < 0 || m_relay.lost() || m_stoppedsince >= 0 || last)
        return;
    const qint64 calm = t - lastdisturbance();
    const qint64 quiet = QuietMs + m_maxdelay + m_o.slackMs;
    if (calm > quiet + 2500 && t - m_lastline[size_t(p)] > quiet) {
        violate(QStringLiteral("pump %1 answers, yet nothing went out to it for %2 s")
                    .arg(p)
                    .arg((t - m_lastline[size_t(p)]) / 1000.0, 0, 'f', 2));
        m_lastline[size_t(p)] = t;   // once per stretch
    }
    const qint64 share = PollShareMs + m_o.slackMs;
    if (calm > share && t - m_lastpoll[size_t(p)] > share) {
        violate(QStringLiteral("pump %1 answers, yet no poll went out to it for %2 s")
                    .arg(p)
                    .arg((t - m_lastpoll[size_t(p)]) / 1000.0, 0, 'f', 2));
        m_lastpoll[size_t(p)] = t;
    }
}

} // namespace

Result run(const Options &options)
{
    Rig rig(options);
    if (rig.setup())
        rig.runfor(options.seconds);
    return rig.result;
}

QString countsline(const Counts &c)
{
    return QStringLiteral("writesfor=%1 writesplain=%2 reads=%3 copiescarried=%4 copiesnamed=%5 readsanswered=%6 "
                          "readsnamed=%7 moves=%8 cuts=%9 spoiled=%10 losses=%11 stops=%12 pumpchanged=%13 "
                          "pumpunknown=%14 polls=%15 checks=%16")
        .arg(c.writesfor)
        .arg(c.writesplain)
        .arg(c.reads)
        .arg(c.copiescarried)
        .arg(c.copiesnamed)
        .arg(c.readsanswered)
        .arg(c.readsnamed)
        .arg(c.moves)
        .arg(c.cuts)
        .arg(c.spoiled)
        .arg(c.losses)
        .arg(c.stops)
        .arg(c.pumpchanged)
        .arg(c.pumpunknown)
        .arg(c.polls)
        .arg(c.checks);
}

} // namespace linechaos
