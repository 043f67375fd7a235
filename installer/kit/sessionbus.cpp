#include "sessionbus.h"

#include <QDeadlineTimer>
#include <QList>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace installer {

namespace {

struct Place {
    QByteArray name;   // as said in texts
    sockaddr_un at{};
    socklen_t size = 0;
};

// The sockets of address; false when a place is none of this computer's sockets.
bool socketsOf(const QByteArray &address, QList<Place> *places)
{
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        if (!entry.startsWith("unix:"))
            return false;
        Place p;
        p.at.sun_family = AF_UNIX;
        bool abstract = false;
        QByteArray name;
        for (const QByteArray &key : entry.mid(5).split(',')) {
            if (key.startsWith("path="))
                name = QByteArray::fromPercentEncoding(key.mid(5));
            else if (key.startsWith("abstract="))
                name = QByteArray::fromPercentEncoding(key.mid(9)), abstract = true;
            else if (!key.startsWith("guid="))
                return false;
        }
        const qsizetype room = qsizetype(sizeof p.at.sun_path) - (abstract ? 1 : 0);
        if (name.isEmpty() || name.size() >= room)
            return false;
        std::memcpy(p.at.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        p.size = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size() + (abstract ? 0 : 1));
        p.name = abstract ? "@" + name : name;
        places->append(p);
    }
    return !places->isEmpty();
}

// Waits for events on fd until the deadline; false when it passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Connects to place and authenticates as libdbus begins to; empty when the bus said "OK",
// else what happened.
QString tryPlace(const Place &place, const QDeadlineTimer &deadline, int ms)
{
    const QString name = QString::fromLocal8Bit(place.name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("no socket to reach %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    const auto silent = [&] {
        return QStringLiteral("the session bus at %1 did not answer within %2 s").arg(name).arg(ms / 1000.0);
    };
    QString said;
    // A full listening queue refuses at once; a blocking connect would wait there.
    while (::connect(fd, reinterpret_cast<const sockaddr *>(&place.at), place.size) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            said = QStringLiteral("cannot connect to the session bus at %1: %2")
                       .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (deadline.hasExpired()) {
            said = silent();
            break;
        }
        ::poll(nullptr, 0, int(qMin<qint64>(50, deadline.remainingTime())));
    }
    if (said.isEmpty()) {
        const QByteArray uid = QByteArray::number(::geteuid()).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size()) {
            said = QStringLiteral("cannot talk to the session bus at %1: %2")
                       .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            QByteArray answer;
            while (!answer.contains("\r\n") && answer.size() < 512) {
                if (!waitFor(fd, POLLIN, deadline)) {
                    said = silent();
                    break;
                }
                char buffer[256];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n <= 0) {
                    said = QStringLiteral("the session bus at %1 closed the connection without an answer").arg(name);
                    break;
                }
                answer.append(buffer, n);
            }
            const QByteArray line = answer.left(answer.indexOf("\r\n"));
            if (said.isEmpty() && !line.startsWith("OK "))
                said = QStringLiteral("the session bus at %1 refused the authentication (%2)")
                           .arg(name, QString::fromLatin1(line.left(80)));
        }
    }
    ::close(fd);
    return said;
}

} // namespace

BusAnswer tryBus(const QByteArray &address, int ms, QString *why)
{
    QList<Place> places;
    if (!socketsOf(address, &places))
        return BusAnswer::CannotTell;
    const QDeadlineTimer deadline(ms);
    QString said;
    for (const Place &p : std::as_const(places)) {
        said = tryPlace(p, deadline, ms);
        if (said.isEmpty())
            return BusAnswer::Answered;
    }
    if (why)
        *why = said;
    return BusAnswer::Silent;
}

} // namespace installer
