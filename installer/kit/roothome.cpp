#include "roothome.h"

#include "displaycheck.h"
#include "fileowner.h"
#include "paths.h"
#include "sessionbus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace installer {

QString shownBytes(const QByteArray &bytes)
{
    return platform::shownbytes(bytes);
}

QString undecodableEnvironmentPath()
{
    for (const char *name : {"HOME", "BREVOK_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const QByteArray raw = qgetenv(name);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            return QStringLiteral("the path %1 in %2 is no valid UTF-8, so it would name another folder")
                .arg(shownBytes(raw), QLatin1String(name));
        // A relative path names another folder wherever the program or its helpers stand.
        if (!raw.isEmpty() && !raw.startsWith('/'))
            return QStringLiteral("the path %1 in %2 is not absolute, so it would name another folder")
                .arg(shownBytes(raw), QLatin1String(name));
    }
    return QString();
}

namespace {

// How long the user who runs the X server has to let the cookie file be read.
constexpr int CookieReadMs = 5000;

// The system's own programs only: a folder of the caller's early in PATH would have its programs
// run as root (libdbus, for one, starts dbus-launch through PATH).
constexpr char SystemPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";

bool undecodable(const QByteArray &path)
{
    return QFile::encodeName(QFile::decodeName(path)) != path;
}

// A platform named plainly (also a list of them): an option after a colon can name a file or a
// device to open.
bool plainPlatform(const QByteArray &value)
{
    if (value.isEmpty())
        return false;
    for (const QByteArray &name : value.split(';'))
        if (name != "xcb" && name != "wayland" && name != "offscreen" && name != "minimal")
            return false;
    return true;
}

bool rootsFolder(const QByteArray &path)
{
    return path.startsWith('/') && !undecodable(path) && platform::onlyRootMayChange(QFile::decodeName(path));
}

// A runtime folder of root's own: root's, 0700, in folders no other user may change, and not "/"
// (where a relative name would reach any socket of the computer).
bool rootsRuntimeFolder(const QByteArray &path)
{
    struct stat st {};
    return rootsFolder(path) && QDir::cleanPath(QFile::decodeName(path)) != QLatin1String("/")
           && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0
           && (st.st_mode & 07777) == 0700;
}

// A socket of root's, in a folder that no other user may change.
bool rootsSocket(const QByteArray &path)
{
    struct stat st {};
    return path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == 0
           && rootsFolder(QFile::encodeName(QFileInfo(QFile::decodeName(path)).path()));
}

// Why the caller's display is not used, for the line said when there is none.
QString &displayNote()
{
    static QString note;
    return note;
}

// The number of a display of this computer, ":N" or ":N.S", the whole value; -1 for any other
// form (a host or "unix:" before the colon, a path, a line end after it), which names a place
// anywhere or is read otherwise by the display library.
int localDisplay(const QByteArray &display)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral(":([0-9]{1,6})(\\.[0-9]{1,6})?")));
    const auto m = form.match(QString::fromLatin1(display));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The hold on the abstract name of the display's socket (displayServer), -1 when none is kept.
int &displayHold()
{
    static int fd = -1;
    return fd;
}

sockaddr_un unixAddress(const QByteArray &name, bool abstract, socklen_t *size)
{
    sockaddr_un at {};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
    *size = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size() + (abstract ? 0 : 1));
    return at;
}

// Who listens at at, as the connection tells (SO_PEERCRED): nothing when no one does, -1 when
// it cannot be told (a listener that is there but busy, or bound without taking connections,
// could be anyone's at the next moment).
std::optional<ucred> listenerAt(const sockaddr_un &at, socklen_t size, int *code)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    *code = 0;
    if (fd < 0) {
        *code = errno;
        return std::nullopt;
    }
    std::optional<ucred> who;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&at), size) == 0) {
        ucred peer {};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
            peer.uid = uid_t(-1);
        who = peer;
    } else {
        *code = errno;
    }
    ::close(fd);
    return who;
}

// Whether no user but root may put another socket at path: it is root's, and each folder above
// it is root's and either written by no one else or sticky (so that others remove only their
// own entries), as /tmp/.X11-unix is.
bool onlyRootReplaces(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != 0)
        return false;
    for (QString folder = QFileInfo(QFile::decodeName(path)).path();; folder = QFileInfo(folder).path()) {
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0
            || ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)))
            return false;
        if (folder == QLatin1String("/"))
            return true;
    }
}

// Who runs the X server that libxcb reaches for display n, and with which group: nothing when
// none answers (libxcb would then try the network, 127.0.0.1 at port 6000 + n, where any user
// may listen), or when what answers is not taken (refused says why); uid -1 when it cannot be
// told. libxcb tries the abstract socket name first and the path in /tmp/.X11-unix when no one
// listens there, and connects anew after this look. A free abstract name is bound here (without
// listening, which sends libxcb on to the path) and held until the display library has connected
// (releaseDisplayHold), and a server of root's counts only at a path no other user can put another
// socket at meanwhile. A name someone holds is taken only while it is the server's own: its
// listener run by the user who runs the server at the path. Any user may bind it while no one
// does (also once a window has connected and let go of it), and whoever listens there gets every
// window that comes next.
std::optional<ucred> displayServer(int n, QString *refused)
{
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
    socklen_t size = 0;
    const sockaddr_un abstract = unixAddress(name, true, &size);
    const int hold = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (hold < 0)
        return std::nullopt;
    int code = 0;
    socklen_t pathSize = 0;
    const sockaddr_un path = unixAddress(name, false, &pathSize);
    if (::bind(hold, reinterpret_cast<const sockaddr *>(&abstract), size) != 0) {
        code = errno;
        ::close(hold);
        if (code != EADDRINUSE)
            return std::nullopt;
        const std::optional<ucred> atName = listenerAt(abstract, size, &code);
        const std::optional<ucred> atPath = listenerAt(path, pathSize, &code);
        const QString display = QStringLiteral(":%1").arg(n);
        if (!atName)
            *refused = QStringLiteral("the abstract socket name of DISPLAY=%1 is held by a program that does not say "
                                      "who runs it")
                           .arg(display);
        else if (!atPath)
            *refused = QStringLiteral("a program listens at the abstract socket name of DISPLAY=%1, but no X server "
                                      "at %2, so who runs the display cannot be told")
                           .arg(display, QFile::decodeName(name));
        else if (atName->uid != atPath->uid)
            *refused = QStringLiteral("another user than the one who runs the X server at %1 listens at the abstract "
                                      "socket name of DISPLAY=%2")
                           .arg(QFile::decodeName(name), display);
        return refused->isEmpty() ? atName : std::nullopt;
    }
    std::optional<ucred> who = listenerAt(path, pathSize, &code);
    if (!who && code == EAGAIN)
        who = ucred{0, uid_t(-1), gid_t(-1)};
    if (!who) {
        ::close(hold);
        return std::nullopt;
    }
    if (who->uid == 0 && !onlyRootReplaces(name))
        who->uid = uid_t(-1);
    displayHold() = hold;
    return who;
}

// Ends the cookie reader, a child process of the X server's user: that user may have stopped it,
// or its open may hang, so it is not waited for beyond ms once killed (one that has not ended by
// then stays a zombie until this program ends).
void endChild(pid_t child, int ms)
{
    ::kill(child, SIGKILL);
    const int fd = int(::syscall(SYS_pidfd_open, child, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
        }
        ::close(fd);
        ::waitpid(child, nullptr, WNOHANG);
        return;
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The caller's cookie file, opened with the rights of the user whose X server answers (user and
// group alone, in a child process of that identity): only what that user could read goes to that
// server. The name could be turned into a link to root's own file the moment after, so the
// display library reads the very file opened, through the descriptor (kept open for the programs
// started, which look at it in the same way). -1 when that user cannot read it, or it is no
// regular file. That user may stop the child, or the file may hang its open: after CookieReadMs
// the child is ended, no cookie goes, and a line says so.
int cookiesFor(const QByteArray &path, const ucred &server, const QByteArray &display)
{
    if (path.isEmpty() || server.uid == uid_t(-1))
        return -1;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    // One byte, and the descriptor beside it when there is one.
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    int fd = -1;
    if (child == 0) {
        ::close(pair[0]);
        if (::setgroups(0, nullptr) == 0 && ::setgid(server.gid) == 0 && ::setuid(server.uid) == 0)
            fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        if (fd < 0)
            message.msg_controllen = 0;
        ::_exit(::sendmsg(pair[1], &message, MSG_NOSIGNAL) == 1 ? 0 : 1);
    }
    ::close(pair[1]);
    const QDeadlineTimer deadline(CookieReadMs);
    pollfd answer{pair[0], POLLIN, 0};
    int ready;
    while ((ready = ::poll(&answer, 1, int(qMax<qint64>(0, deadline.remainingTime())))) < 0 && errno == EINTR) {
    }
    ssize_t got = -1;
    if (ready > 0)
        while ((got = ::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT)) < 0 && errno == EINTR) {
        }
    if (got == 1)
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    ::close(pair[0]);
    endChild(child, 1000);
    if (ready == 0) {
        std::fprintf(stderr, "%s: the cookie file %s was not read within %g s as the user who runs the X server at "
                             "DISPLAY=%s, so no cookie goes to it\n",
                     program_invocation_short_name, qPrintable(shownBytes(path)), CookieReadMs / 1000.0,
                     qPrintable(shownBytes(display)));
        std::fflush(stderr);
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFD, 0) != 0)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return -1;
    // What a program of ours that started this one held open for it is not needed twice.
    static const QRegularExpression held(QRegularExpression::anchoredPattern(QStringLiteral("/proc/self/fd/([0-9]+)")));
    if (const auto m = held.match(QString::fromLatin1(path)); m.hasMatch() && m.captured(1).toInt() > STDERR_FILENO
                                                                 && m.captured(1).toInt() != fd)
        ::close(m.captured(1).toInt());
    return fd;
}

// The user who called this program as root, as far as it can be told: SUDO_UID, which sudo sets
// (and these programs pass on to those they start), else the login uid of the session when it is
// set (su keeps it). from says which of them told.
std::optional<uid_t> callerUid(QString *from)
{
    // A user id in decimal; the login uid's "unset" is (uid_t)-1.
    const auto uid = [](const QByteArray &text) -> std::optional<uid_t> {
        static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,10}")));
        const qulonglong n = text.toULongLong();
        if (!number.match(QString::fromLatin1(text)).hasMatch() || n >= qulonglong(uid_t(-1)))
            return std::nullopt;
        return uid_t(n);
    };
    if (const auto sudo = uid(qgetenv("SUDO_UID"))) {
        *from = QStringLiteral("SUDO_UID");
        return sudo;
    }
    QFile file(QStringLiteral("/proc/self/loginuid"));
    if (const auto login = uid(file.open(QIODevice::ReadOnly) ? file.read(32).trimmed() : QByteArray())) {
        *from = QStringLiteral("the login uid");
        return login;
    }
    return std::nullopt;
}

// Why root does not show its windows on the X server at display, which user runs; empty when it
// may: root's own server, or the caller's. Another user's server shows root's windows to that user
// and gives that user's input to root's buttons (a DISPLAY left from an earlier session, a number
// typed wrong).
QString notCallersServer(const QByteArray &display, uid_t user)
{
    if (user == 0)
        return QString();
    if (user == uid_t(-1))
        return QStringLiteral("who runs the X server at DISPLAY=%1 cannot be told, so run as root, it does not show "
                              "windows there: only on root's own X server or the caller's")
            .arg(shownBytes(display));
    QString from;
    const std::optional<uid_t> caller = callerUid(&from);
    if (caller && *caller == user)
        return QString();
    const QString server = QStringLiteral("the X server at DISPLAY=%1 is run by user %2")
                               .arg(shownBytes(display), QString::number(user));
    return caller ? QStringLiteral("%1, not by the user who called this program as root (user %2, by %3), so it does "
                                   "not show windows there")
                        .arg(server, QString::number(*caller), from)
                  : QStringLiteral("%1, and run as root, it shows windows only on root's own X server or the caller's, "
                                   "who cannot be told (neither SUDO_UID nor a login uid is set)")
                        .arg(server);
}

// WAYLAND_DISPLAY as a plain name, which lies in the runtime folder: a path, or a name with a
// folder in it (relative to the runtime folder, also upwards), names a socket anywhere.
bool plainName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

} // namespace

QString droppedDisplay()
{
    return displayNote();
}

void releaseDisplayHold()
{
    if (displayHold() >= 0)
        ::close(std::exchange(displayHold(), -1));
}

void useRootsOwnEnvironment()
{
    if (::geteuid() != 0)
        return;
    QList<QPair<QByteArray, QByteArray>> kept;
    const auto keep = [&kept](const char *name) {
        if (qEnvironmentVariableIsSet(name))
            kept.append({name, qgetenv(name)});
    };
    // Checked where they are used: a relative or undecodable one is refused there.
    for (const char *name : {"HOME", "BREVOK_ROOT", "XDG_DATA_HOME", "BREVOK_SETUP_UNATTENDED"})
        keep(name);
    // Who called, as sudo tells it: the programs started judge the display by it as well.
    keep("SUDO_UID");
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        const QByteArray name = entry.left(eq);
        if (eq > 0 && (name == "LANG" || name.startsWith("LC_")))
            kept.append({name, entry.mid(eq + 1)});
    }
    if (plainPlatform(qgetenv("QT_QPA_PLATFORM")))
        keep("QT_QPA_PLATFORM");

    // The display: only one of this computer's, where an X server answers now (else libxcb goes
    // on to the network). A cookie file goes to the server only as far as the user who runs it
    // could read it; root's own cookies (~/.Xauthority, read when XAUTHORITY is unset) serve only
    // a server that root runs. A program started by one of these shows only on a server of the
    // user whose server its starter checked (CheckedServerUser): the name may have gone to
    // another user's listener since, or the server to another user.
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        const int number = localDisplay(display);
        QString refused;
        const std::optional<ucred> server = number >= 0 ? displayServer(number, &refused) : std::nullopt;
        const QByteArray checked = qgetenv(CheckedServerUser);
        if (number < 0) {
            displayNote() = QStringLiteral("run as root, it shows windows only on a display of this computer, :N, not "
                                           "on DISPLAY=%1")
                                .arg(shownBytes(display));
        } else if (!refused.isEmpty()) {
            displayNote() = refused;
        } else if (!server) {
            displayNote() = QStringLiteral("no X server of this computer answers at DISPLAY=%1").arg(shownBytes(display));
        } else if (!checked.isEmpty()
                   && (server->uid == uid_t(-1) || checked != QByteArray::number(qulonglong(server->uid)))) {
            releaseDisplayHold();
            displayNote() = QStringLiteral("the X server at DISPLAY=%1 is not run by the user whose server the program "
                                           "that started this one checked (user %2)")
                                .arg(shownBytes(display), shownBytes(checked));
        } else if (const QString notCallers = notCallersServer(display, server->uid); !notCallers.isEmpty()) {
            releaseDisplayHold();
            displayNote() = notCallers;
        } else {
            kept.append({QByteArray("DISPLAY"), display});
            if (server->uid != uid_t(-1))
                kept.append({QByteArray(CheckedServerUser), QByteArray::number(qulonglong(server->uid))});
            if (const int cookies = cookiesFor(qgetenv("XAUTHORITY"), *server, display); cookies >= 0)
                kept.append({QByteArray("XAUTHORITY"), "/proc/self/fd/" + QByteArray::number(cookies)});
            else if (server->uid != 0 || !rootsFolder(qgetenv("HOME")) || qEnvironmentVariableIsSet("XAUTHORITY"))
                kept.append({QByteArray("XAUTHORITY"), QByteArray("/dev/null")});
        }
    }

    // Qt makes its runtime folder in the temporary one, and the setup its private folders: only
    // where no other user may change them. A path that is not absolute, or no valid UTF-8, stays
    // to be refused.
    const QByteArray temp = qgetenv("TMPDIR");
    if (!temp.isEmpty() && (!temp.startsWith('/') || undecodable(temp) || rootsFolder(temp)))
        keep("TMPDIR");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool ownRuntime = rootsRuntimeFolder(runtime);
    if (ownRuntime)
        keep("XDG_RUNTIME_DIR");
    // The Wayland compositor's socket: a plain name in that runtime folder.
    if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); ownRuntime && plainName(wayland))
        keep("WAYLAND_DISPLAY");
    else if (!wayland.isEmpty() && display.isEmpty())
        displayNote() = QStringLiteral("run as root, it takes WAYLAND_DISPLAY only as a plain name in a runtime "
                                       "folder of root's, not %1")
                            .arg(shownBytes(wayland));
    // The session bus: root's own in its runtime folder (tried as the program starts,
    // leaveSilentSessionBus). Whatever address the caller's environment names goes: the system
    // bus's socket is root's as well.
    const QByteArray bus = ownRuntime && rootsSocket(runtime + "/bus")
                               ? "unix:path=" + (runtime + "/bus").toPercentEncoding("/\\*", "~")
                               : QByteArray(NoBus);

    const passwd *pw = ::getpwuid(::geteuid());
    const QByteArray user = pw && pw->pw_name ? QByteArray(pw->pw_name) : QByteArray("root");
    ::clearenv();
    ::setenv("PATH", SystemPath, 1);
    ::setenv("USER", user.constData(), 1);
    ::setenv("LOGNAME", user.constData(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.constData(), 1);
    for (const auto &[name, value] : std::as_const(kept))
        ::setenv(name.constData(), value.constData(), 1);
}

QString rootRefusal(const QString &path)
{
    QString why;
    if (::geteuid() != 0 || platform::onlyRootMayChange(path, &why, true))
        return QString();
    return why;
}

QString rootFileRefusal(int fd, const QString &path)
{
    struct stat st {};
    if (::geteuid() != 0)
        return QString();
    if (::fstat(fd, &st) != 0)
        return QStringLiteral("%1 cannot be looked at: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return platform::othersMayChange(st) ? QStringLiteral("%1 may be changed by users other than root").arg(path)
                                         : QString();
}

QStringList whyNotHereLines()
{
    if (const QString odd = undecodableEnvironmentPath(); !odd.isEmpty())
        return {odd.left(1).toUpper() + odd.mid(1) + QLatin1Char('.'), QStringLiteral("Nothing was changed.")};
    // The home too: the libraries read their settings and write their caches below it.
    QStringList folders{platform::rootFolder(), platform::userDataFolder(), platform::startMenuFolder(),
                        platform::desktopFolder()};
    if (!qEnvironmentVariableIsEmpty("HOME"))
        folders << qEnvironmentVariable("HOME");
    for (const QString &folder : std::as_const(folders)) {
        if (const QString why = rootRefusal(folder); !why.isEmpty())
            return {QStringLiteral("This program runs as root, but %1.").arg(why),
                    QStringLiteral("Nothing was changed. Please run it as the user whose folder that is, or as root "
                                   "in root's own home: from a root login on its own display, with sudo (the window then "
                                   "shows on your display), or after \"su -\" without a display, unattended (%1 before "
                                   "the command of the setup or of the removal).")
                        .arg(QStringLiteral("BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen"))};
    }
    return {};
}

QString whyNotHere()
{
    return whyNotHereLines().join(QLatin1Char('\n'));
}

} // namespace installer
