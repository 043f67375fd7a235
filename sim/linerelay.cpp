#include "linerelay.h"

#include "comports.h"
#include "ptyline.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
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
    closeLineEnds(m_ends->line);
    for (LineEnds &p : m_ends->pumps)
        closeLineEnds(p);
    m_ends.reset();
}

QString LineRelay::devicePath() const
{
    return m_path;
}

void LineRelay::moveTo(int pump, int gapMs, Moment moment)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_target = pump;
    m_gapms = gapMs;
    m_moment = moment;
    m_pending = true;
}

void LineRelay::run()
{
    Ends &e = *m_ends;
    const int pumps = int(e.pumps.size());
    bool inreply = false;           // part of a reply has passed, its prompt not yet
    QByteArray tail;                // the last bytes of the reply passing, for its prompt
    bool sentsince = false;         // the driver sent something since the last reply's prompt
    qint64 gapend = -1;             // the line is dead until then, in a move
    int target = 0;
    std::vector<char> buf(4096);

    const auto beginmove = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        target = m_target;
        m_current = -1;
        inreply = false;
        tail.clear();
        gapend = nowMs() + m_gapms;
    };
    const auto moment = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_moment;
    };

    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({e.line.fd, POLLIN, 0});
        for (const LineEnds &p : e.pumps)
            fds.push_back({p.fd, POLLIN, 0});
        if (e.line.watchFd >= 0)
            fds.push_back({e.line.watchFd, POLLIN, 0});
        ::poll(fds.data(), nfds_t(fds.size()), m_pending ? 1 : 20);

        // The driver's bytes: to the pump the line leads to, or nowhere.
        for (;;) {
            const ssize_t n = ::read(e.line.fd, buf.data(), buf.size());
            if (n <= 0)
                break;
            const bool read = n >= 2 && buf[0] == 'r' && (buf[1] == 'm' || buf[1] == 'e');
            if (m_pending && gapend < 0 && moment() == Moment::BetweenReplies && !inreply && !sentsince && read)
                beginmove();
            sentsince = true;
            const int to = m_current;
            if (to >= 0 && to < pumps)
                writeAll(e.pumps[size_t(to)].fd, buf.data(), n);
            else
                m_dropped += n;
        }
        // The pumps' bytes: only the one the line leads to is heard.
        for (int i = 0; i < pumps; ++i) {
            for (;;) {
                const ssize_t n = ::read(e.pumps[size_t(i)].fd, buf.data(), buf.size());
                if (n <= 0)
                    break;
                if (i != m_current) {
                    m_dropped += n;
                    continue;
                }
                writeAll(e.line.fd, buf.data(), n);
                tail.append(buf.data(), n);
                if (tail.contains("Ready")) {
                    inreply = false;
                    sentsince = false;
                    tail.clear();
                } else if (std::any_of(buf.data(), buf.data() + n, [](char ch) { return quint8(ch) > ' '; })) {
                    // The line end after a prompt begins no reply.
                    inreply = true;
                    tail = tail.right(8);
                }
                if (m_pending && gapend < 0 && moment() == Moment::InsideReply && inreply)
                    beginmove();
            }
        }
        if (e.line.watchFd >= 0)
            takeClientChanges(e.line);

        if (!m_pending)
            continue;
        if (gapend < 0 && moment() == Moment::Now)
            beginmove();
        if (gapend >= 0 && nowMs() >= gapend) {
            m_current = target;
            gapend = -1;
            m_pending = false;
        }
    }
}

} // namespace sim
