#include "sessionbus.h"

#include "errorline.h"

#include <QDeadlineTimer>
#include <QList>
#include <QScopeGuard>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <netdb.h>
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
    // A bus on the network (tcp:): its host and port, looked up as it is tried.
    bool tcp = false;
    QByteArray host, port;
    int family = AF_UNSPEC;
};

// The places of address; false when a place is none that can be tried: no socket of this
// computer, nor, where tcp is set, a host and port.
bool socketsOf(const QByteArray &address, QList<Place> *places, bool tcp)
{
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        Place p;
        if (tcp && entry.startsWith("tcp:")) {
            p.tcp = true;
            p.host = "localhost";
            for (const QByteArray &key : entry.mid(4).split(',')) {
                const QByteArray value = QByteArray::fromPercentEncoding(key.mid(key.indexOf('=') + 1));
                if (key.startsWith("host="))
                    p.host = value;
                else if (key.startsWith("port="))
                    p.port = value;
                else if (key == "family=ipv4")
                    p.family = AF_INET;
                else if (key == "family=ipv6")
                    p.family = AF_INET6;
                else if (!key.startsWith("guid=") && !key.startsWith("bind="))
                    return false;
            }
            if (p.host.isEmpty() || p.port.isEmpty())
                return false;
            p.name = "tcp:host=" + p.host + ",port=" + p.port;
            places->append(p);
            continue;
        }
        if (!entry.startsWith("unix:"))
            return false;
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

void align(QByteArray &bytes, int to)
{
    while (bytes.size() % to)
        bytes.append('\0');
}

void appendU32(QByteArray &bytes, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), 4);
}

// A call of member of the bus itself, without arguments, in little-endian marshalling.
QByteArray busCall(quint32 serial, const QByteArray &member)
{
    QByteArray fields;
    const auto field = [&fields](char code, char type, const QByteArray &value) {
        align(fields, 8);   // the array begins at offset 16, so its own offsets align alike
        fields.append(code).append('\1').append(type).append('\0');
        appendU32(fields, quint32(value.size()));
        fields.append(value).append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");   // path
    field(2, 's', "org.freedesktop.DBus");    // interface
    field(3, 's', member);                    // member
    field(6, 's', "org.freedesktop.DBus");    // destination
    QByteArray message("l\1\0\1", 4);         // little end, method call, no flags, version 1
    appendU32(message, 0);                    // no body
    appendU32(message, serial);
    appendU32(message, quint32(fields.size()));
    message += fields;
    align(message, 8);
    return message;
}

// One message the bus sent: its type, the serial it replies to (0: none) and an error's name.
struct Received {
    int type = 0;
    quint32 replyTo = 0;
    QByteArray errorName;
};

// Takes the first whole message off buffer; false while it is not whole yet. bad is set when
// the bytes are no message.
bool takeMessage(QByteArray *buffer, Received *m, bool *bad)
{
    const QByteArray &b = *buffer;
    if (b.size() < 16)
        return false;
    const bool little = b.at(0) == 'l';
    if (!little && b.at(0) != 'B') {
        *bad = true;
        return false;
    }
    const auto u32 = [&b, little](qsizetype at) {
        quint32 v = 0;
        std::memcpy(&v, b.constData() + at, 4);
        return little ? qFromLittleEndian(v) : qFromBigEndian(v);
    };
    const quint32 body = u32(4), fieldsSize = u32(12);
    if (body > (1u << 24) || fieldsSize > (1u << 24)) {
        *bad = true;
        return false;
    }
    const qsizetype fieldsEnd = 16 + qsizetype(fieldsSize);
    const qsizetype whole = ((fieldsEnd + 7) & ~qsizetype(7)) + qsizetype(body);
    if (b.size() < whole)
        return false;
    m->type = b.at(1);
    // The header fields, as far as they are of the kinds wanted here.
    qsizetype at = 16;
    while (at < fieldsEnd) {
        at = (at + 7) & ~qsizetype(7);
        if (at + 3 > fieldsEnd)
            break;
        const char code = b.at(at);
        const int signatureSize = static_cast<unsigned char>(b.at(at + 1));
        if (signatureSize != 1)
            break;
        const char type = b.at(at + 2);
        at += 4;
        if (type == 'u') {
            at = (at + 3) & ~qsizetype(3);
            if (at + 4 > fieldsEnd)
                break;
            if (code == 5)
                m->replyTo = u32(at);
            at += 4;
        } else if (type == 's' || type == 'o') {
            at = (at + 3) & ~qsizetype(3);
            if (at + 4 > fieldsEnd)
                break;
            const qsizetype size = u32(at);
            if (at + 4 + size + 1 > fieldsEnd)
                break;
            if (code == 4)
                m->errorName = b.mid(at + 4, size);
            at += 4 + size + 1;
        } else if (type == 'g') {
            at += 1 + static_cast<unsigned char>(b.at(at)) + 1;
        } else {
            break;   // a kind none of these fields has
        }
    }
    buffer->remove(0, whole);
    return true;
}

// One connection to a place of a bus, every step within the one deadline.
class BusLink {
public:
    BusLink(const Place &place, const QDeadlineTimer &deadline, int ms)
        : m_name(QString::fromLocal8Bit(place.name)), m_deadline(deadline), m_ms(ms), m_tcp(place.tcp)
    {
        if (!(place.tcp ? connectTcp(place) : connectUnix(place)))
            return;
        authenticate() && call(1, "Hello");
    }
    ~BusLink()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BusLink(const BusLink &) = delete;
    BusLink &operator=(const BusLink &) = delete;

    // Empty while every step so far was answered.
    QString said() const { return m_said; }

    // Calls member of the bus and waits for its reply; false, with said(), when none came.
    bool call(quint32 serial, const QByteArray &member)
    {
        if (!m_said.isEmpty() || !send(serial == 1 ? "BEGIN\r\n" + busCall(serial, member) : busCall(serial, member)))
            return false;
        for (;;) {
            Received m;
            bool bad = false;
            while (!takeMessage(&m_buffer, &m, &bad)) {
                if (bad) {
                    m_said = QStringLiteral("the session bus at %1 answered %2 with bytes that are no message")
                                 .arg(m_name, QString::fromLatin1(member));
                    return false;
                }
                if (!receive())
                    return false;
            }
            if (m.replyTo != serial || (m.type != 2 && m.type != 3))
                continue;   // a signal, such as the name the bus gives this connection
            if (m.type == 3)
                m_said = QStringLiteral("the session bus at %1 refused %2 (%3)")
                             .arg(m_name, QString::fromLatin1(member), QString::fromLatin1(m.errorName.left(120)));
            return m.type == 2;
        }
    }

private:
    bool connectUnix(const Place &place)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_said = QStringLiteral("no socket to reach %1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // A full listening queue refuses at once; a blocking connect would wait there.
        while (::connect(m_fd, reinterpret_cast<const sockaddr *>(&place.at), place.size) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                m_said = QStringLiteral("cannot connect to the session bus at %1: %2")
                             .arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (m_deadline.hasExpired()) {
                m_said = silent();
                return false;
            }
            ::poll(nullptr, 0, int(qMin<qint64>(50, m_deadline.remainingTime())));
        }
        return true;
    }

    // The host is looked up (a name server may take its time) and each of its addresses tried in
    // turn, as libdbus does, all within the deadline.
    bool connectTcp(const Place &place)
    {
        // What a lookup still running when the time is up writes into stays allocated.
        struct Lookup {
            QByteArray host, port;
            addrinfo hints{};
            gaicb request{};
        };
        auto *lookup = new Lookup{place.host, place.port, {}, {}};
        lookup->hints.ai_family = place.family;
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->request.ar_name = lookup->host.constData();
        lookup->request.ar_service = lookup->port.constData();
        lookup->request.ar_request = &lookup->hints;
        gaicb *list[] = {&lookup->request};
        int state = ::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
        if (state == 0)
            while ((state = ::gai_error(&lookup->request)) == EAI_INPROGRESS && !m_deadline.hasExpired()) {
                const qint64 left = qMax<qint64>(0, m_deadline.remainingTime());
                const timespec wait{time_t(left / 1000), long(left % 1000) * 1000000};
                ::gai_suspend(list, 1, &wait);
            }
        if (state == EAI_INPROGRESS) {
            if (::gai_cancel(&lookup->request) == EAI_CANCELED)
                delete lookup;
            m_said = silent();
            return false;
        }
        addrinfo *found = state == 0 ? lookup->request.ar_result : nullptr;
        const auto release = qScopeGuard([&] {
            if (found)
                ::freeaddrinfo(found);
            delete lookup;
        });
        if (state != 0) {
            m_said = QStringLiteral("cannot find the session bus at %1: %2")
                         .arg(m_name, QString::fromLocal8Bit(::gai_strerror(state)));
            return false;
        }
        int code = 0;
        for (const addrinfo *a = found; a; a = a->ai_next) {
            m_fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (m_fd < 0) {
                code = errno;
                continue;
            }
            code = ::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
            if (code == EINPROGRESS || code == EINTR) {
                if (!waitFor(m_fd, POLLOUT, m_deadline)) {
                    m_said = silent();
                    return false;
                }
                socklen_t size = sizeof code;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0)
                    code = errno;
            }
            if (code == 0)
                return true;
            ::close(m_fd);
            m_fd = -1;
        }
        m_said = QStringLiteral("cannot connect to the session bus at %1: %2")
                     .arg(m_name, QString::fromLocal8Bit(std::strerror(code ? code : ECONNREFUSED)));
        return false;
    }

    QString silent() const
    {
        return QStringLiteral("the session bus at %1 did not answer within %2 s").arg(m_name).arg(m_ms / 1000.0);
    }

    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                if (!waitFor(m_fd, POLLOUT, m_deadline)) {
                    m_said = silent();
                    return false;
                }
                continue;
            }
            m_said = QStringLiteral("cannot talk to the session bus at %1: %2")
                         .arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

    // Adds what the bus sent to the buffer; false, with said(), when nothing came in time.
    bool receive()
    {
        for (;;) {
            if (!waitFor(m_fd, POLLIN, m_deadline)) {
                m_said = silent();
                return false;
            }
            char bytes[4096];
            const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                m_said = QStringLiteral("the session bus at %1 closed the connection without an answer").arg(m_name);
                return false;
            }
            m_buffer.append(bytes, n);
            return true;
        }
    }

    bool authenticate()
    {
        const QByteArray uid = QByteArray::number(::geteuid()).toHex();
        if (!send(QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n"))
            return false;
        while (!m_buffer.contains("\r\n")) {
            if (m_buffer.size() >= 512) {
                m_said = QStringLiteral("the session bus at %1 answered the authentication with no line").arg(m_name);
                return false;
            }
            if (!receive())
                return false;
        }
        const qsizetype end = m_buffer.indexOf("\r\n");
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        // Over the network the bus cannot tell who connects and refuses EXTERNAL, naming the
        // mechanisms it takes (a cookie in the home folder); libdbus goes on with those. The bus
        // has answered: that is as far as this look goes there.
        if (m_tcp && line.startsWith("REJECTED"))
            return false;
        if (!line.startsWith("OK ")) {
            m_said = QStringLiteral("the session bus at %1 refused the authentication (%2)")
                         .arg(m_name, QString::fromLatin1(line.left(80)));
            return false;
        }
        return true;
    }

    int m_fd = -1;
    QString m_name;
    QDeadlineTimer m_deadline;
    int m_ms;
    bool m_tcp;
    QString m_said;
    QByteArray m_buffer;
};

// Why the session bus was left at the start, for the lines said when it is wanted later.
QString &leftBus()
{
    static QString why;
    return why;
}

} // namespace

BusAnswer tryBus(const QByteArray &address, int ms, QString *why)
{
    QList<Place> places;
    if (!socketsOf(address, &places, true))
        return BusAnswer::CannotTell;
    const QDeadlineTimer deadline(ms);
    QString said;
    for (const Place &p : std::as_const(places)) {
        said = BusLink(p, deadline, ms).said();
        if (said.isEmpty())
            return BusAnswer::Answered;
    }
    if (why)
        *why = said;
    return BusAnswer::Silent;
}

QString callBus(const QByteArray &address, const QByteArray &member, int ms)
{
    QList<Place> places;
    if (!socketsOf(address, &places, false))
        return QStringLiteral("the session bus address %1 names no socket of this computer")
            .arg(QString::fromLocal8Bit(address));
    const QDeadlineTimer deadline(ms);
    QString said;
    for (const Place &p : std::as_const(places)) {
        BusLink link(p, deadline, ms);
        if (!link.said().isEmpty()) {
            said = link.said();
            continue;   // the next place of the address, as libdbus goes on to it
        }
        link.call(2, member);
        return link.said();
    }
    return said;
}

void leaveSilentSessionBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == NoBus)
        return;
    QString why;
    if (tryBus(address, BusAnswerMs, &why) != BusAnswer::Silent)
        return;
    sayOnStderr(QString::fromLocal8Bit(program_invocation_short_name),
                {why + QStringLiteral(", so this run goes on without a session bus")});
    leftBus() = why;
    qputenv("DBUS_SESSION_BUS_ADDRESS", NoBus);
}

QString reloadSessionBus(const QString &done)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QString why;
    if (address == NoBus)
        why = leftBus();
    else if (!address.isEmpty())
        why = callBus(address, "ReloadConfig", BusAnswerMs);
    if (why.isEmpty())
        return QString();
    const QString line = QStringLiteral("%1, so it was not asked to read its configuration again. %2").arg(why, done);
    sayOnStderr(QString::fromLocal8Bit(program_invocation_short_name), {line});
    return line.left(1).toUpper() + line.mid(1);
}

} // namespace installer
