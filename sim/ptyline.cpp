#include "ptyline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

} // namespace

bool openLineEnds(const QString &devicePath, LineEnds *out, QString *error)
{
    LineEnds e;
    if (!devicePath.isEmpty()) {
        e.fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (e.fd < 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(devicePath, QString::fromLocal8Bit(std::strerror(errno)));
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
    e.path = QString::fromLocal8Bit(name);
    *out = e;
    return true;
}

void closeLineEnds(LineEnds &ends)
{
    if (ends.fd >= 0)
        ::close(ends.fd);
    if (ends.slaveFd >= 0)
        ::close(ends.slaveFd);
    ends = LineEnds();
}

} // namespace sim
