#pragma once
// Another program that holds a serial line by its exclusive mark alone (TIOCEXCL, no lock), as
// a terminal program does: a child process opens the device, marks it and keeps it open until
// the holder is destroyed. Its mark stays on the line after it has ended for as long as anybody
// else keeps the line open (a pseudo-terminal's test fixture).

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class ExclusiveMarkHolder {
public:
    explicit ExclusiveMarkHolder(const QString &device)
    {
        int ready[2];
        int done[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(done) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const QByteArray path = QFile::encodeName(device);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe in the child of a threaded process.
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            char end;
            while (::read(done[0], &end, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        m_done = done[1];
        char ok = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~ExclusiveMarkHolder()
    {
        if (m_done >= 0)
            ::close(m_done);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ExclusiveMarkHolder(const ExclusiveMarkHolder &) = delete;
    ExclusiveMarkHolder &operator=(const ExclusiveMarkHolder &) = delete;

    // The child opened the line and marked it.
    bool holding() const { return m_holding; }

    // Whether fd's line carries an exclusive mark.
    static bool marked(int fd)
    {
        int mark = 0;
        return ::ioctl(fd, TIOCGEXCL, &mark) == 0 && mark != 0;
    }

private:
    pid_t m_pid = -1;
    int m_done = -1;
    bool m_holding = false;
};

} // namespace testsupport
