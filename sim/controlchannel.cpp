/*
 * Turns SIGINT and SIGTERM into an event-loop quit through a pipe: the handler writes one byte,
 * and a notifier on the read end calls quit. ControlChannel reads standard input whenever it is
 * readable, splits it into lines and hands each trimmed line to its callback.
 */
#include "controlchannel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

bool quitOnSignals(QCoreApplication &app)
{
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes calls that the signal interrupts resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    auto *watch = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(watch, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return true;
}

ControlChannel::ControlChannel(std::function<void(const QString &)> onLine, QObject *parent)
    : QObject(parent), m_onLine(std::move(onLine)), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readable(); });
}

void ControlChannel::readable()
{
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // Disabling stops a notifier that would otherwise keep firing at end of file.
        m_notifier->setEnabled(false);   // no control channel (closed or not readable)
        return;
    }
    m_pending.append(buf, int(n));
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        // trimmed() also drops the CR of a CRLF line end.
        m_onLine(QString::fromLocal8Bit(m_pending.left(nl)).trimmed());
        m_pending.remove(0, nl + 1);
    }
    // A partial line over 1024 bytes is discarded.
    if (m_pending.size() > 1024)
        m_pending.clear();
}

void say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Flushing makes each answer visible at once when stdout is a pipe.
    std::fflush(stdout);
}

void complain(const QString &program, const QString &text)
{
    std::fputs(qPrintable(program + QStringLiteral(": ") + text + QLatin1Char('\n')), stderr);
}

} // namespace sim
