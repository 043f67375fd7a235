#include "ptyline.h"

#include "devicelock.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool makeRaw(int fd, QString *error)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        *error = errnoText("tcgetattr");
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = errnoText("tcsetattr");
        return false;
    }
    return true;
}

// Whether a descriptor besides our own hold has the slave open, in the processes we may look
// into (a client of another user's cannot open our line anyway). The watch says only that some
// client opened or closed it: equal events that follow each other unread are merged into one, so
// they cannot be counted. A descriptor is matched by the device it reaches, not by the text of
// its link, which another mount of the terminals would spell otherwise.
bool otherClients(const LineEnds &ends)
{
    struct stat own {};
    if (::fstat(ends.slaveFd, &own) != 0)
        return true;   // unknown: the mark stays
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool found = false;
    while (!found) {
        const dirent *p = ::readdir(proc);
        if (!p)
            break;
        char *end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        char fdPath[64];
        std::snprintf(fdPath, sizeof fdPath, "/proc/%ld/fd", pid);
        DIR *fds = ::opendir(fdPath);
        if (!fds)
            continue;
        while (const dirent *f = ::readdir(fds)) {
            const long fd = std::strtol(f->d_name, &end, 10);
            if (*end != '\0' || f->d_name[0] == '.' || (pid == self && fd == ends.slaveFd))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == own.st_rdev) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

enum ClientEvent : unsigned { Opened = 1, Closed = 2 };

// Everything the watch has gathered since it was last read.
unsigned takeEvents(int watchFd)
{
    unsigned seen = 0;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(watchFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (const char *p = buf; p < buf + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (event->mask & IN_OPEN)
                seen |= Opened;
            if (event->mask & IN_CLOSE)
                seen |= Closed;
            if (event->mask & IN_Q_OVERFLOW)
                seen |= Opened | Closed;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return seen;
}

} // namespace

bool openLineEnds(const QString &devicePath, LineEnds *out, QString *error)
{
    LineEnds e;
    if (!devicePath.isEmpty()) {
        // Taken as the driver takes a line: refused while another program holds it, and free
        // again for everybody once the simulator has ended, however it ended.
        const platform::DeviceOpen opened = platform::openHeldDevice(devicePath, platform::DeviceHold::Exclusive);
        for (const QString &notice : opened.notices)
            qWarning("simulated line: %s", qPrintable(notice));
        e.fd = opened.fd;
        if (e.fd < 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(devicePath, opened.errorString);
            return false;
        }
        if (!makeRaw(e.fd, error)) {
            closeLineEnds(e);
            return false;
        }
        e.path = devicePath;
        *out = e;
        return true;
    }
    e.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (e.fd < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (::grantpt(e.fd) != 0 || ::unlockpt(e.fd) != 0 || ::ptsname_r(e.fd, name, sizeof name) != 0) {
        *error = errnoText("pseudo-terminal");
        closeLineEnds(e);
        return false;
    }
    ::fcntl(e.fd, F_SETFL, ::fcntl(e.fd, F_GETFL) | O_NONBLOCK);
    e.slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (e.slaveFd < 0) {
        *error = errnoText("open slave");
        closeLineEnds(e);
        return false;
    }
    if (!makeRaw(e.slaveFd, error)) {
        closeLineEnds(e);
        return false;
    }
    // Watched before anybody learns the path. Without the watch the line still serves; only a
    // killed client's exclusive mark would stay.
    e.watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (e.watchFd < 0 || ::inotify_add_watch(e.watchFd, name, IN_OPEN | IN_CLOSE) < 0) {
        qWarning("simulated line: cannot watch the clients of %s (%s): a client killed while it holds the line "
                 "exclusively keeps it from everybody but root",
                 name, std::strerror(errno));
        if (e.watchFd >= 0)
            ::close(e.watchFd);
        e.watchFd = -1;
    }
    e.path = QString::fromLocal8Bit(name);
    *out = e;
    return true;
}

void closeLineEnds(LineEnds &ends)
{
    // A given device: its exclusive mark lifted as the serial port lifts it when it closes.
    if (ends.fd >= 0 && ends.slaveFd < 0)
        ::ioctl(ends.fd, TIOCNXCL);
    if (ends.fd >= 0)
        ::close(ends.fd);
    if (ends.slaveFd >= 0)
        ::close(ends.slaveFd);
    if (ends.watchFd >= 0)
        ::close(ends.watchFd);
    ends = LineEnds();
}

void takeClientChanges(LineEnds &ends, const std::function<bool(const LineEnds &)> &othersOnLine)
{
    if (ends.watchFd < 0 || ends.slaveFd < 0)
        return;
    const auto others = othersOnLine ? othersOnLine : otherClients;
    // A client that opens while we look may have been passed over by the look and marked the
    // line since: its open is in the watch before it holds a descriptor, so an open seen after
    // the look means look again. A line that keeps changing is left marked until the next close.
    bool look = takeEvents(ends.watchFd) & Closed;
    for (int round = 0; look && round < 8; ++round) {
        if (others(ends))
            return;
        const unsigned during = takeEvents(ends.watchFd);
        if (!(during & Opened)) {
            ::ioctl(ends.slaveFd, TIOCNXCL);
            return;
        }
    }
}

} // namespace sim
