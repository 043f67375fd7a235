#pragma once
// A listening socket in a process of its own, standing in for a display server or a session bus:
// it takes every connection, keeps what each one sends, and then closes it, answers it with fixed
// bytes and says nothing more, or holds it open without a word (a bus that never answers). Run as
// root it can listen as another user, as a user's program would. What it took comes back through
// a pipe. It can tell of each connection it takes through a pipe, and wait with its binding for a
// byte on another, so that one stand-in can take a name at the moment another is connected to.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// The pipes a stand-in binds after (a byte to read first) and tells of each connection on (-1:
// none).
struct StandInPipes {
    int bindAfter = -1;
    int onConnection = -1;
};

class SocketStandIn {
public:
    enum class Then { Close, Hold, Answer };

    // At a path, or with '@' first an abstract name.
    static sockaddr_storage unixAddress(const QByteArray &name, socklen_t *size)
    {
        sockaddr_storage at {};
        auto *un = reinterpret_cast<sockaddr_un *>(&at);
        un->sun_family = AF_UNIX;
        const bool abstract = name.startsWith('@');
        std::memcpy(un->sun_path + (abstract ? 1 : 0), name.constData() + (abstract ? 1 : 0),
                    size_t(name.size() - (abstract ? 1 : 0)));
        *size = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
        return at;
    }
    static sockaddr_storage tcpAddress(quint16 port, socklen_t *size)
    {
        sockaddr_storage at {};
        auto *in = reinterpret_cast<sockaddr_in *>(&at);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        *size = sizeof(sockaddr_in);
        return at;
    }

    // A free port of the loopback interface (0 when none was found).
    static quint16 freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&at), size) == 0
                           && ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) == 0;
        ::close(fd);
        return bound ? ntohs(at.sin_port) : 0;
    }

    SocketStandIn(const sockaddr_storage &at, socklen_t size, Then then, const QByteArray &answer = {}, uid_t user = 0,
                  StandInPipes pipes = {})
        : m_answer(answer)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(m_taken, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_taken[0]);
            serve(at, size, then, user, ready[1], pipes);
        }
        ::close(ready[1]);
        ::close(m_taken[1]);
        m_taken[1] = -1;
        m_ready = ready[0];
        ::fcntl(m_taken[0], F_SETFL, O_NONBLOCK);
        if (pipes.bindAfter < 0)
            bound(10000);
    }
    // Whether it listens, waiting up to ms for it to have tried.
    bool bound(int ms)
    {
        if (m_ready >= 0) {
            char ok = 0;
            pollfd p{m_ready, POLLIN, 0};
            listening = m_pid > 0 && ::poll(&p, 1, ms) == 1 && ::read(m_ready, &ok, 1) == 1 && ok == '1';
            if (p.revents)
                m_ready = (::close(m_ready), -1);
        }
        return listening;
    }
    ~SocketStandIn()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_taken[0], m_taken[1], m_ready})
            if (fd >= 0)
                ::close(fd);
    }
    SocketStandIn(const SocketStandIn &) = delete;
    SocketStandIn &operator=(const SocketStandIn &) = delete;

    // Everything the clients sent so far, each connection's bytes after a line "<connection>".
    QByteArray taken()
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_taken[0], buffer, sizeof buffer)) > 0)
            m_seen.append(buffer, n);
        return m_seen;
    }
    int connections() { return int(taken().count(Mark)); }
    // Waits until n connections came, or the deadline passed.
    bool waitForConnections(int n, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (connections() < n) {
            if (deadline.hasExpired())
                return false;
            pollfd p{m_taken[0], POLLIN, 0};
            ::poll(&p, 1, int(qMin<qint64>(100, deadline.remainingTime())));
        }
        return true;
    }

    bool listening = false;
    static constexpr const char *Mark = "<connection>\n";

private:
    // In the child: only calls that are safe after a fork.
    [[noreturn]] void serve(const sockaddr_storage &at, socklen_t size, Then then, uid_t user, int ready, StandInPipes pipes)
    {
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(1);
        char go = 0;
        if (pipes.bindAfter >= 0 && ::read(pipes.bindAfter, &go, 1) != 1)
            ::_exit(1);
        const int listener = ::socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (at.ss_family == AF_INET)
            ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const bool up = listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr *>(&at), size) == 0
                        && ::listen(listener, 16) == 0;
        [[maybe_unused]] ssize_t n = ::write(ready, up ? "1" : "0", 1);
        if (!up)
            ::_exit(1);
        [[maybe_unused]] int held[64];
        int holding = 0;
        for (;;) {
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            n = ::write(m_taken[1], Mark, std::strlen(Mark));
            if (pipes.onConnection >= 0)
                n = ::write(pipes.onConnection, "c", 1);
            char buffer[512];
            pollfd p{peer, POLLIN, 0};
            // What the client says first (a display's or a bus's greeting comes at once).
            for (int rounds = 0; rounds < 10 && ::poll(&p, 1, 100) == 1; ++rounds) {
                const ssize_t got = ::read(peer, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                n = ::write(m_taken[1], buffer, size_t(got));
                if (then == Then::Answer)
                    break;
            }
            if (then == Then::Answer)
                n = ::write(peer, m_answer.constData(), size_t(m_answer.size()));
            if (then != Then::Close && holding < 64)
                held[holding++] = peer;
            else
                ::close(peer);
        }
    }

    QByteArray m_answer, m_seen;
    pid_t m_pid = -1;
    int m_taken[2] = {-1, -1};
    int m_ready = -1;
};
