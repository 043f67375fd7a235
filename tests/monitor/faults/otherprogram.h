#pragma once
// What other programs do to the lines and files of the fault rig's monitor: the driver's port
// file naming a port, a line's modes set up as a terminal sets them, and another program's
// terminal on the number a pseudo-terminal had.

#include "paths.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <ostream>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace faulttest {

// The driver's port file naming a port, as a driver that last linked it leaves it.
inline bool portfilenames(int port)
{
    const QString path = platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\Breport.sys"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray record(12, '\0');
    qToLittleEndian<qint16>(qint16(port - 1), record.data());
    return f.write(record) == record.size();
}

// A line's modes as a terminal keeps them: whether it reads lines (cooked) and its speed.
struct LineModes {
    bool cooked = false;
    speed_t speed = B0;
    bool operator==(const LineModes &) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const LineModes &m)
{
    return out << (m.cooked ? "cooked" : "raw") << " at speed code " << m.speed;
}
inline LineModes linemodes(int fd)
{
    termios t {};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return {};
    return {(t.c_lflag & ICANON) != 0, ::cfgetospeed(&t)};
}
// As a terminal sets its line up: cooked, with echo, at 38400 baud.
inline bool setcooked(int fd)
{
    termios t {};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO;
    ::cfsetispeed(&t, B38400);
    ::cfsetospeed(&t, B38400);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}
// A line opened beside whoever holds it (as another program may), neither as its controlling
// terminal nor waiting.
inline int openline(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}
inline LineModes linemodesof(const QString &path)
{
    const int fd = openline(path);
    const LineModes m = linemodes(fd);
    if (fd >= 0)
        ::close(fd);
    return m;
}
inline bool setcookedat(const QString &path)
{
    const int fd = openline(path);
    const bool set = setcooked(fd);
    if (fd >= 0)
        ::close(fd);
    return set;
}

// Another program's terminal on a pseudo-terminal: its own end (master) and the line a shell in
// it holds (the far end, which a COM entry may name), cooked at 38400.
struct Terminal {
    int master = -1;
    int line = -1;
    Terminal() = default;
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    ~Terminal() { close(); }
    // Opened under the number of path, freed by the program that had it, as the next program to
    // open one gets it; false when another program took the number first.
    bool open(const QString &path)
    {
        std::vector<int> others;
        for (int i = 0; i < 16 && master < 0; ++i) {
            const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            char name[64] = {};
            if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
                if (m >= 0)
                    ::close(m);
                break;
            }
            if (QString::fromLocal8Bit(name) == path)
                master = m;
            else
                others.push_back(m);
        }
        for (int m : others)
            ::close(m);
        if (master < 0)
            return false;
        line = openline(path);
        return setcooked(line);
    }
    // The same, tried until ms have passed (the number is freed once its last holder let go).
    bool openwithin(const QString &path, int ms)
    {
        QElapsedTimer since;
        since.start();
        while (!open(path)) {
            if (since.elapsed() > ms)
                return false;
            QTest::qWait(100);
        }
        return true;
    }
    void close()
    {
        for (int *fd : {&line, &master}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    // What was written to its line since the last look: empty when nothing.
    QByteArray received()
    {
        QByteArray got(4096, '\0');
        const ssize_t n = master >= 0 ? ::read(master, got.data(), got.size()) : -1;
        return got.left(n > 0 ? int(n) : 0);
    }
};

} // namespace faulttest
