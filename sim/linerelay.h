#pragma once
// A line that leads to one of several simulated pumps and is moved between them, as a cable
// on a service bench or a switch box: a pseudo-terminal of its own (registered as COMn) whose
// bytes reach the pump it leads to now, and whose replies come only from that pump. A move may
// wait for a moment of the traffic (inside a reply, or while the line is quiet between two)
// and leave the line dead for a gap first: what is sent meanwhile reaches no pump, and the rest
// of a reply it cut never comes.
//
// The pumps are opened as a driver opens a line (their pumpsim runs without a COM entry).
// Runs in a thread of its own, so that its moments do not depend on the test's event loop.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class LineRelay {
public:
    enum class Moment {
        // At once; with no gap, not between an identity reply and the driver's next line: a
        // write may follow that reply, and no program can tell a pump swapped right before it.
        Now,
        InsideReply,     // after part of a reply has passed, before its prompt
        // After a reply, just before the next read ("rm", "re") reaches a pump. Not before a
        // write: no program can tell a pump moved between the reply that showed it and the
        // write sent right after.
        BetweenReplies,
        // Right after a write ("we", "wm") has reached a pump, before its reply.
        AfterWrite,
        // Between a write's two copies: after the first, when the second did not come with it
        // in the same write to the line (a driver that writes them one by one). Never, when it
        // always does.
        BetweenCopies,
        // Right after the reply to a write's last copy, before the reply to anything sent since
        // has begun; with no gap, what was sent since goes to the pump moved to, which answers
        // it: no request goes unanswered, so no break shows the swap, only the next identity read.
        AfterWriteAnswered,
    };

    LineRelay();
    ~LineRelay();
    LineRelay(const LineRelay &) = delete;
    LineRelay &operator=(const LineRelay &) = delete;

    // Opens the pumps' devices and a pseudo-terminal registered as COMn; the line leads to pump 0.
    bool start(const QStringList &pumpDevices, int comNumber, QString *error);
    void stop();
    QString devicePath() const;

    // Moves the line to pump (an index, -1: nowhere) at the next moment of its kind, the line
    // dead for gapMs first (AfterWrite, BetweenCopies, AfterWriteAnswered: of a write that begins with
    // writePrefix, when one is given). Returns at once; moved() tells when the move has been
    // made, and current() the pump the line leads to. A move asked for while one waits for its
    // moment takes its place.
    void moveTo(int pump, int gapMs, Moment moment, const QByteArray &writePrefix = QByteArray());
    bool moved() const { return !m_pending.load(); }
    int current() const { return m_current.load(); }
    // Bytes that reached no end: sent into a gap, or from a pump the line does not lead to.
    qint64 droppedBytes() const { return m_dropped.load(); }
    // Writes whose second copy came right behind the first but in a later read of the line: a
    // move at that moment would take the copies to two pumps.
    qint64 splitCopies() const { return m_splitcopies.load(); }

    // A pump's replies handed over in chunks, as a USB-serial converter does: what it sent is
    // held and passed on every everyMs (0: at once). Ended, what the last chunk holds goes before
    // anything sent after, so a reply passing keeps its order.
    void setChunks(int pump, int everyMs);
    // The bytes held for the next chunk now, of every pump.
    qint64 heldBytes() const { return m_held.load(); }
    // The line is lost as an unplugged converter's is: its pseudo-terminal closes, and after
    // backAfterMs a new one comes up under the same COM entry (a lost pseudo-terminal is never
    // taken back by its path). lost() tells while it is gone.
    void loseLine(int backAfterMs);
    bool lost() const { return m_lost.load(); }
    // When the line's pseudo-terminal last closed in a loss, on the steady clock (-1: never).
    // Stamped once it is closed: whoever read the line before then found it there.
    qint64 lostAtMs() const { return m_lostat.load(); }

    // Bytes that are no reply (line noise) reach the driver at the next moment no reply passes
    // and none is awaited, or within 300 ms whatever passes.
    void injectNoise(const QByteArray &bytes);

    // What passed the line, in the line's own order, each with the pump it reached or came
    // from: kept from keepTraffic(true) on, handed over (and forgotten) by takeTraffic().
    struct Traffic {
        bool reply = false;   // false: a line the driver sent; true: a pump's reply
        int pump = -1;        // the pump it reached (-1: none, a gap) or came from
        QByteArray text;      // the line without its CR; the reply up to its prompt
        qint64 atMs = 0;      // steady clock (std::chrono::steady_clock), milliseconds
        qint64 firstMs = -1;  // a reply: when its first byte (past line ends) passed, on that clock
    };
    void keepTraffic(bool on);
    std::vector<Traffic> takeTraffic();

private:
    void run();

    struct Ends;
    std::unique_ptr<Ends> m_ends;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_current{0};
    std::atomic<qint64> m_dropped{0};
    std::atomic<qint64> m_splitcopies{0};
    std::atomic<qint64> m_held{0};
    std::atomic<bool> m_lost{false};
    std::atomic<qint64> m_lostat{-1};
    std::atomic<int> m_loseafter{-1};   // a loss asked for: the line comes back after this
    mutable std::mutex m_lock;
    int m_target = 0;
    int m_gapms = 0;
    Moment m_moment = Moment::Now;
    QByteArray m_writeprefix;
    std::vector<int> m_chunkms;   // per pump, under m_lock
    QByteArray m_noise;           // under m_lock
    bool m_keeptraffic = false;   // under m_lock
    std::vector<Traffic> m_traffic;   // under m_lock
    int m_comNumber = 0;
    QString m_path;
};

} // namespace sim
