#include "linerelay.h"

#include "comports.h"
#include "ptyline.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <utility>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes all of data to fd, waiting while the other side's buffer is full (a bounded while).
void writeAll(int fd, const char *data, ssize_t size)
{
    const qint64 giveup = nowMs() + 1000;
    while (size > 0 && nowMs() < giveup) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n > 0) {
            data += n;
            size -= n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}

} // namespace

struct LineRelay::Ends {
    LineEnds line;                 // the driver's side
    std::vector<LineEnds> pumps;   // each pump's device
};

LineRelay::LineRelay() = default;

LineRelay::~LineRelay()
{
    stop();
}

bool LineRelay::start(const QStringList &pumpDevices, int comNumber, QString *error)
{
    auto ends = std::make_unique<Ends>();
    for (const QString &device : pumpDevices) {
        LineEnds e;
        if (!openLineEnds(device, &e, error)) {
            for (LineEnds &p : ends->pumps)
                closeLineEnds(p);
            return false;
        }
        ::fcntl(e.fd, F_SETFL, ::fcntl(e.fd, F_GETFL) | O_NONBLOCK);
        ends->pumps.push_back(e);
    }
    if (!openLineEnds(QString(), &ends->line, error)) {
        for (LineEnds &p : ends->pumps)
            closeLineEnds(p);
        return false;
    }
    if (comNumber > 0 && !platform::registerComPort(comNumber, ends->line.path)) {
        *error = QStringLiteral("COM%1 cannot be registered").arg(comNumber);
        closeLineEnds(ends->line);
        for (LineEnds &p : ends->pumps)
            closeLineEnds(p);
        return false;
    }
    m_comNumber = comNumber;
    m_path = ends->line.path;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_chunkms.assign(size_t(pumpDevices.size()), 0);
    }
    m_ends = std::move(ends);
    m_current = 0;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void LineRelay::stop()
{
    if (!m_ends)
        return;
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_comNumber > 0)
        platform::unregisterComPort(m_comNumber);
    if (m_ends->line.fd >= 0)
        closeLineEnds(m_ends->line);
    for (LineEnds &p : m_ends->pumps)
        closeLineEnds(p);
    m_ends.reset();
}

QString LineRelay::devicePath() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_path;
}

void LineRelay::setChunks(int pump, int everyMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (pump >= 0 && size_t(pump) < m_chunkms.size())
        m_chunkms[size_t(pump)] = qMax(0, everyMs);
}

void LineRelay::injectNoise(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_noise += bytes;
}

void LineRelay::keepTraffic(bool on)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_keeptraffic = on;
    if (!on)
        m_traffic.clear();
}

std::vector<LineRelay::Traffic> LineRelay::takeTraffic()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::exchange(m_traffic, {});
}

void LineRelay::loseLine(int backAfterMs)
{
    // Lost from now on, for whoever asks, though the thread closes it a moment later.
    m_lost = true;
    m_loseafter = qMax(0, backAfterMs);
}

void LineRelay::moveTo(int pump, int gapMs, Moment moment, const QByteArray &writePrefix)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_target = pump;
    m_gapms = gapMs;
    m_moment = moment;
    m_writeprefix = writePrefix;
    m_pending = true;
}

void LineRelay::run()
{
    Ends &e = *m_ends;
    const int pumps = int(e.pumps.size());
    bool inreply = false;           // part of a reply has passed, its prompt not yet
    QByteArray tail;                // the last bytes of the reply passing, for its prompt
    bool sentsince = false;         // the driver sent something since the last reply's prompt
    // The last whole reply was an identity reply and the driver has sent nothing since: a write
    // may follow it. A pump swapped at once then is one no program can tell (the write goes
    // right behind the answer that showed the pump), so an instant move waits for the next line.
    bool identityanswered = false;
    QByteArray outline;             // the driver's line being sent, up to its CR
    QByteArray lastline;            // the line before it, and the read that completed it
    qint64 lastlineread = -1;
    qint64 reads = 0;
    int awaited = 0;                // lines sent to the pump the line leads to, not yet answered
    // Since the last write a move waits for: the lines sent (its copies first) whose replies
    // have not come; empty at its reply, nothing else is awaited.
    QList<QByteArray> sincewrite;
    bool watching = false;
    QByteArray reply;               // the reply passing, from the line's last prompt or move
    qint64 replyfirst = -1;         // when its first byte past line ends passed
    qint64 noisesince = -1;         // noise waits for a quiet moment since then
    qint64 gapend = -1;             // the line is dead until then, in a move
    qint64 backat = -1;             // a lost line comes back then
    int target = 0;
    std::vector<char> buf(4096);
    std::vector<QByteArray> held(static_cast<size_t>(pumps));   // a pump's bytes held for its next chunk
    std::vector<qint64> flushat(static_cast<size_t>(pumps), -1);
    m_held = 0;

    const auto beginmove = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        target = m_target;
        inreply = false;
        tail.clear();
        reply.clear();
        replyfirst = -1;
        awaited = 0;
        sincewrite.clear();
        watching = false;
        if (m_gapms > 0) {
            m_current = -1;
            gapend = nowMs() + m_gapms;
            return;
        }
        // No gap: what comes next already goes to the pump moved to (a write's second copy that
        // left in a write of its own, the read the move waited for).
        m_current = target;
        gapend = -1;
        m_pending = false;
    };
    const auto keep = [&](bool isreply, int pump, const QByteArray &text, qint64 first = -1) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_keeptraffic)
            m_traffic.push_back({isreply, pump, text, nowMs(), first});
    };
    const auto nonblank = [](const char *data, qsizetype n) { return std::any_of(data, data + n, [](char ch) { return quint8(ch) > ' '; }); };
    const auto gapless = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_gapms <= 0;
    };
    const auto moment = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_moment;
    };
    // A write the moment waits for.
    const auto awaitedwrite = [&](const QByteArray &line) {
        std::lock_guard<std::mutex> hold(m_lock);
        return line.startsWith(m_writeprefix);
    };
    const auto chunkms = [&](int pump) {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_chunkms[size_t(pump)];
    };
    // What the pump the line leads to sent reaches the driver's side.
    const auto deliver = [&](int pump, const char *data, qsizetype n) {
        if (e.line.fd < 0) {
            m_dropped += n;
            return;
        }
        // Noted before it goes: the driver may act on a reply the moment it has it.
        tail.append(data, n);
        if (replyfirst < 0 && nonblank(data, n))
            replyfirst = nowMs();
        reply.append(data, n);
        bool writeanswered = false;
        QList<QByteArray> handover;   // sent since the write, not yet answered: the next pump's
        const bool prompt = tail.contains("Ready");
        if (prompt) {
            inreply = false;
            sentsince = false;
            tail.clear();
        } else if (std::any_of(data, data + n, [](char ch) { return quint8(ch) > ' '; })) {
            // The line end after a prompt begins no reply.
            inreply = true;
            tail = tail.right(8);
        }
        // Each reply as the pump gave it, up to its prompt; what follows begins the next.
        for (qsizetype end; !writeanswered && (end = reply.indexOf("Ready")) >= 0;) {
            const QByteArray whole = reply.left(end + 5);
            reply.remove(0, end + 5);
            // What follows its prompt begins the next (a line end after it does not).
            keep(true, pump, whole, std::exchange(replyfirst, nonblank(reply.constData(), reply.size()) ? nowMs() : -1));
            if (awaited > 0)
                --awaited;
            const QByteArray echo = whole.trimmed().split('\r').value(0).trimmed();
            identityanswered = echo == "re 80 8";
            if (watching) {
                sincewrite.removeOne(echo);
                // Its last copy answered: what follows it comes from the pump moved to.
                writeanswered = (echo.startsWith("we ") || echo.startsWith("wm ")) && awaitedwrite(echo)
                                && !sincewrite.contains(echo) && m_pending && gapend < 0
                                && moment() == Moment::AfterWriteAnswered;
                if (writeanswered)
                    handover = sincewrite;
            }
        }
        if (writeanswered) {
            // Up to its prompt: what this pump sent after it (a reply to what was sent since)
            // is the pump moved to's to give.
            const qsizetype after = reply.size();
            writeAll(e.line.fd, data, n - after);
            m_dropped += after;
        } else {
            writeAll(e.line.fd, data, n);
        }
        if (m_pending && gapend < 0 && moment() == Moment::InsideReply && inreply)
            beginmove();
        else if (writeanswered) {
            beginmove();
            // The pump moved to answers what was on its way: no request goes unanswered.
            const int to = m_current;
            for (const QByteArray &line : std::as_const(handover)) {
                if (to >= 0 && to < pumps) {
                    writeAll(e.pumps[size_t(to)].fd, (line + '\r').constData(), line.size() + 1);
                    keep(false, to, line);
                    ++awaited;
                }
            }
        }
    };

    while (!m_stop) {
        std::vector<pollfd> fds;
        if (e.line.fd >= 0)
            fds.push_back({e.line.fd, POLLIN, 0});
        for (const LineEnds &p : e.pumps)
            fds.push_back({p.fd, POLLIN, 0});
        if (e.line.watchFd >= 0)
            fds.push_back({e.line.watchFd, POLLIN, 0});
        int waitms = m_pending || m_loseafter.load() >= 0 || backat >= 0 || noisesince >= 0 ? 1 : 20;
        for (const qint64 at : flushat) {
            if (at >= 0)
                waitms = int(qBound<qint64>(0, at - nowMs(), qint64(waitms)));
        }
        ::poll(fds.data(), nfds_t(fds.size()), waitms);

        // The line lost: its pseudo-terminal goes; a new one comes up later under the COM entry.
        if (const int after = m_loseafter.exchange(-1); after >= 0 && e.line.fd >= 0) {
            closeLineEnds(e.line);
            e.line = LineEnds{};
            m_lostat = nowMs();
            m_lost = true;
            backat = nowMs() + after;
            outline.clear();
            inreply = false;
            tail.clear();
            reply.clear();
            replyfirst = -1;
            awaited = 0;
        }
        if (backat >= 0 && nowMs() >= backat) {
            LineEnds fresh;
            QString error;
            if (openLineEnds(QString(), &fresh, &error)) {
                e.line = fresh;
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_path = fresh.path;
                }
                if (m_comNumber > 0)
                    platform::registerComPort(m_comNumber, fresh.path);
                m_lost = false;
            }
            backat = e.line.fd >= 0 ? -1 : nowMs() + 100;
        }

        // The driver's bytes: to the pump the line leads to, or nowhere.
        for (;;) {
            if (e.line.fd < 0)
                break;
            const ssize_t n = ::read(e.line.fd, buf.data(), buf.size());
            if (n <= 0)
                break;
            const bool read = n >= 2 && buf[0] == 'r' && (buf[1] == 'm' || buf[1] == 'e');
            if (m_pending && gapend < 0 && moment() == Moment::BetweenReplies && !inreply && !sentsince && read)
                beginmove();
            sentsince = true;
            identityanswered = false;
            const int to = m_current;
            if (to >= 0 && to < pumps)
                writeAll(e.pumps[size_t(to)].fd, buf.data(), n);
            else
                m_dropped += n;
            // A write that has reached its pump whole: the line may move right after it.
            ++reads;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[size_t(i)] != '\r') {
                    outline.append(buf[size_t(i)]);
                    continue;
                }
                const bool write = outline.startsWith("we ") || outline.startsWith("wm ");
                if (write && outline == lastline && lastlineread != reads)
                    ++m_splitcopies;
                const bool firstcopy = write && outline != lastline;
                keep(false, to, outline);
                if (to >= 0)
                    ++awaited;
                if (write && to >= 0 && m_pending && moment() == Moment::AfterWriteAnswered && awaitedwrite(outline)
                    && !(watching && sincewrite.size() == 1 && sincewrite.first() == outline)) {
                    // The write the move waits for (its first copy): what follows is counted.
                    sincewrite = {outline};
                    watching = true;
                } else if (watching) {
                    sincewrite.append(outline);
                }
                lastline = outline;
                lastlineread = reads;
                outline.clear();
                if (write && to >= 0 && m_pending && gapend < 0 && moment() == Moment::AfterWrite && awaitedwrite(lastline))
                    beginmove();
                // A write's first copy whose second did not come with it, in the same read.
                if (firstcopy && to >= 0 && m_pending && gapend < 0 && moment() == Moment::BetweenCopies
                    && awaitedwrite(lastline)
                    && !QByteArray::fromRawData(buf.data() + i + 1, n - i - 1).startsWith(lastline + '\r'))
                    beginmove();
            }
        }
        // The pumps' bytes: only the one the line leads to is heard, at once or chunk by chunk.
        for (int i = 0; i < pumps; ++i) {
            for (;;) {
                const ssize_t n = ::read(e.pumps[size_t(i)].fd, buf.data(), buf.size());
                if (n <= 0)
                    break;
                if (i != m_current) {
                    m_dropped += n;
                    continue;
                }
                const int every = chunkms(i);
                if (every <= 0) {
                    // Its chunks ended (a pace drawn anew): what the last one still holds goes
                    // first, or the reply would reach the driver torn and out of order.
                    if (!held[size_t(i)].isEmpty()) {
                        const QByteArray chunk = std::exchange(held[size_t(i)], QByteArray());
                        m_held -= chunk.size();
                        flushat[size_t(i)] = -1;
                        deliver(i, chunk.constData(), chunk.size());
                    }
                    deliver(i, buf.data(), n);
                    continue;
                }
                held[size_t(i)].append(buf.data(), n);
                m_held += n;
                if (flushat[size_t(i)] < 0)
                    flushat[size_t(i)] = nowMs() + every;
            }
            if (flushat[size_t(i)] >= 0 && nowMs() >= flushat[size_t(i)]) {
                const QByteArray chunk = std::exchange(held[size_t(i)], QByteArray());
                m_held -= chunk.size();
                flushat[size_t(i)] = -1;
                // Held from a pump the line has left since: it reaches no end.
                if (i == m_current)
                    deliver(i, chunk.constData(), chunk.size());
                else
                    m_dropped += chunk.size();
            }
        }
        if (e.line.watchFd >= 0)
            takeClientChanges(e.line);

        // Noise between replies: when none passes and none is awaited, or after 300 ms.
        QByteArray noise;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_noise.isEmpty() && e.line.fd >= 0) {
                if (noisesince < 0)
                    noisesince = nowMs();
                if ((!inreply && awaited == 0) || nowMs() - noisesince >= 300)
                    noise = std::exchange(m_noise, QByteArray());
            }
        }
        if (!noise.isEmpty()) {
            noisesince = -1;
            writeAll(e.line.fd, noise.constData(), noise.size());
            keep(true, -1, noise);
        }

        if (!m_pending)
            continue;
        if (gapend < 0 && moment() == Moment::Now && !(identityanswered && gapless()))
            beginmove();
        if (gapend >= 0 && nowMs() >= gapend) {
            m_current = target;
            gapend = -1;
            m_pending = false;
        }
    }
}

} // namespace sim
