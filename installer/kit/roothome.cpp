#include "roothome.h"

#include "fileowner.h"
#include "paths.h"
#include "sessionbus.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

extern char **environ;

namespace installer {

namespace {

// The bytes of a path as they are: printable ASCII, every other byte as \xNN.
QString shown(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString undecodableEnvironmentPath()
{
    for (const char *name : {"HOME", "BREVOK_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const QByteArray raw = qgetenv(name);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            return QStringLiteral("the path %1 in %2 is no valid UTF-8, so it would name another folder")
                .arg(shown(raw), QLatin1String(name));
        // A relative path names another folder wherever the program or its helpers stand.
        if (!raw.isEmpty() && !raw.startsWith('/'))
            return QStringLiteral("the path %1 in %2 is not absolute, so it would name another folder")
                .arg(shown(raw), QLatin1String(name));
    }
    return QString();
}

namespace {

// The system's own programs only: a folder of the caller's early in PATH would have its programs
// run as root (libdbus, for one, starts dbus-launch through PATH).
constexpr char SystemPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";
// A session bus address that reaches no bus: libdbus refuses its kind, and so neither connects
// nor starts a bus of its own, as it would with no address at all.
constexpr char NoBus[] = "disabled:";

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

// The number of a display of this computer, ":N" or ":N.S"; -1 for any other form (a host or
// "unix:" before the colon, a path), which names a place anywhere.
int localDisplay(const QByteArray &display)
{
    static const QRegularExpression form(QStringLiteral("^:([0-9]{1,6})(\\.[0-9]{1,6})?$"));
    const auto m = form.match(QString::fromLatin1(display));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Who runs the X server of display number n, as its socket tells: the abstract one first, then
// the one in /tmp/.X11-unix, as libxcb tries them. Nothing when none answers (libxcb would then
// try the network, 127.0.0.1 at port 6000 + n, where any user may listen), or the socket does not
// say.
std::optional<uid_t> displayServer(int n)
{
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
    for (const bool abstract : {true, false}) {
        sockaddr_un at {};
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        std::optional<uid_t> user;
        int code = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&at), size) == 0) {
            ucred peer {};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
                user = peer.uid;
            else
                user = uid_t(-1);
        } else {
            code = errno;
        }
        ::close(fd);
        if (user)
            return user;
        // A server that is there but busy: not root's as far as can be told.
        if (code == EAGAIN)
            return uid_t(-1);
        if (abstract && code != ENOENT && code != ECONNREFUSED)
            return std::nullopt;
    }
    return std::nullopt;
}

// The caller's cookie file held open, when it is a regular file that is not root's: the name
// could be turned into a link to root's own file the moment after it is looked at, so the
// display library reads the very file that was looked at, through the descriptor (kept open for
// the programs started, which look at it in the same way). -1 when there is none such.
int callersCookies(const QByteArray &path)
{
    if (path.isEmpty())
        return -1;
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid == 0 || ::fcntl(fd, F_SETFD, 0) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // What a program of ours that started this one held open for it is not needed twice.
    static const QRegularExpression held(QStringLiteral("^/proc/self/fd/([0-9]+)$"));
    if (const auto m = held.match(QString::fromLatin1(path)); m.hasMatch() && m.captured(1).toInt() > STDERR_FILENO
                                                                 && m.captured(1).toInt() != fd)
        ::close(m.captured(1).toInt());
    return fd;
}

} // namespace

QString droppedDisplay()
{
    return displayNote();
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
    // on to the network). Root's own cookies (~/.Xauthority, read when XAUTHORITY is unset) serve
    // only a server that root runs; the caller's cookie file serves the caller's display; none of
    // root's goes to a server someone else runs.
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        const int number = localDisplay(display);
        const std::optional<uid_t> server = number >= 0 ? displayServer(number) : std::nullopt;
        if (number < 0) {
            displayNote() = QStringLiteral("run as root, it shows windows only on a display of this computer, :N, not "
                                           "on DISPLAY=%1")
                                .arg(QString::fromLocal8Bit(display));
        } else if (!server) {
            displayNote() = QStringLiteral("no X server of this computer answers at DISPLAY=%1")
                                .arg(QString::fromLocal8Bit(display));
        } else {
            kept.append({QByteArray("DISPLAY"), display});
            if (const int cookies = callersCookies(qgetenv("XAUTHORITY")); cookies >= 0)
                kept.append({QByteArray("XAUTHORITY"), "/proc/self/fd/" + QByteArray::number(cookies)});
            else if (*server != 0 || !rootsFolder(qgetenv("HOME")))
                kept.append({QByteArray("XAUTHORITY"), QByteArray("/dev/null")});
        }
    }
    // A relative name lies in the runtime folder, kept below only when it is root's; an absolute
    // one names a socket anywhere.
    if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty() && !wayland.startsWith('/'))
        keep("WAYLAND_DISPLAY");

    // Qt makes its runtime folder in the temporary one, and the setup its private folders: only
    // where no other user may change them. A path that is not absolute, or no valid UTF-8, stays
    // to be refused.
    const QByteArray temp = qgetenv("TMPDIR");
    if (!temp.isEmpty() && (!temp.startsWith('/') || undecodable(temp) || rootsFolder(temp)))
        keep("TMPDIR");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool ownRuntime = rootsFolder(runtime);
    if (ownRuntime)
        keep("XDG_RUNTIME_DIR");
    // The session bus: root's own in its runtime folder, and only while it answers (a bus that
    // never does would hold the program for good). Whatever address the caller's environment
    // names goes: the system bus's socket is root's as well.
    QByteArray bus = NoBus;
    if (ownRuntime && rootsSocket(runtime + "/bus")) {
        const QByteArray address = "unix:path=" + (runtime + "/bus").toPercentEncoding("/\\*", "~");
        QString why;
        if (tryBus(address, BusAnswerMs, &why) != BusAnswer::Silent)
            bus = address;
        else
            std::fprintf(stderr, "%s: %s, so this run goes on without a session bus\n", program_invocation_short_name,
                         qPrintable(why));
    }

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

QString whyNotHere()
{
    if (const QString odd = undecodableEnvironmentPath(); !odd.isEmpty())
        return odd.left(1).toUpper() + odd.mid(1) + QStringLiteral(".\nNothing was changed.");
    // The home too: the libraries read their settings and write their caches below it.
    QStringList folders{platform::rootFolder(), platform::userDataFolder(), platform::startMenuFolder(),
                        platform::desktopFolder()};
    if (!qEnvironmentVariableIsEmpty("HOME"))
        folders << qEnvironmentVariable("HOME");
    for (const QString &folder : std::as_const(folders)) {
        if (const QString why = rootRefusal(folder); !why.isEmpty())
            return QStringLiteral("This program runs as root, but %1.\n"
                                  "Nothing was changed. Please run it as the user whose folder that is, or as root "
                                  "in root's own home: from a root login on its own display, with sudo (the window then "
                                  "shows on your display), or after \"su -\" without a display, unattended (%2 before "
                                  "the command of the setup or of the removal).")
                .arg(why, QStringLiteral("BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen"));
    }
    return QString();
}

} // namespace installer
