// pumpsim: a simulated pump on a pseudo-terminal. Prints the device to open as its first line
// of output and answers there until SIGINT or SIGTERM. Control lines on standard input steer
// it while it runs (see "help").

#include "commandline.h"
#include "comentry.h"
#include "pumpsim.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // The byte's value and the write's result are ignored: any byte in the pipe wakes the event
    // loop, and write is one of the few calls a signal handler may make.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void say(const QString &text)
{
    // Flushed after every line so that a program reading pumpsim through a pipe gets the device
    // path, the first line, at once rather than when the buffer fills.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void complain(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("pumpsim: ") + text + QLatin1Char('\n')), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pumpsim"));

    sim::CommandLine cl;
    QString error;
    // Exit codes: 2 for a command line that cannot be parsed, 1 for a refused COM entry or a pump
    // that cannot start or save.
    if (!sim::parseCommandLine(app.arguments(), &cl, &error)) {
        complain(error);
        return 2;
    }
    if (cl.help) {
        std::fputs(qPrintable(sim::commandLineHelp()), stdout);
        return 0;
    }
    if (cl.listProfiles) {
        for (const QString &line : sim::profileLines())
            say(line);
        return 0;
    }

    if (const QString refusal = sim::comEntryRefusal(cl.options.comNumber); !refusal.isEmpty()) {
        complain(refusal);
        return 1;
    }
    sim::PumpSim pump(cl.options);
    if (!pump.start()) {
        complain(pump.errorString());
        return 1;
    }
    pump.setFault(cl.fault, cl.faultCount);
    say(pump.devicePath());

    // Self-pipe: onSignal only writes a byte, and the notifier on the read end makes the event
    // loop call quit, so the shutdown work runs outside the handler.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) {
        complain(QStringLiteral("cannot watch for signals"));
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier signalWatch(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QObject::connect(&pump, &sim::PumpSim::deviceBack, &app,
                     [](const QString &path) { say(QStringLiteral("back on %1").arg(path)); });

    QByteArray pendingInput;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Input may come in pieces. For example, "help\nst" runs "help" and keeps "st" until its
    // newline arrives.
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);   // no control channel (closed or not readable)
            return;
        }
        pendingInput.append(buf, int(n));
        int nl;
        while ((nl = int(pendingInput.indexOf('\n'))) >= 0) {
            const QString line = QString::fromLocal8Bit(pendingInput.left(nl));
            const sim::ControlAnswer answer = sim::runControlLine(pump, line);
            for (const QString &l : answer.lines)
                say(l);
            if (!answer.understood && !answer.error.isEmpty())
                complain(answer.error);
            else if (!answer.understood)
                complain(QStringLiteral("not understood: %1 (try help)").arg(line.trimmed()));
            pendingInput.remove(0, nl + 1);
        }
        // A line longer than 1024 bytes with no newline is dropped whole, so the buffer stays
        // bounded.
        if (pendingInput.size() > 1024)
            pendingInput.clear();
    });

    const int rc = app.exec();
    int exitCode = rc;
    // Saving happens after the loop ends. A failed save turns the exit code to 1 even after a
    // clean quit.
    if (cl.saveOnExit) {
        if (pump.saveImages(cl.ramFile, cl.eepromFile)) {
            // Sent to stderr, so stdout carries only the device path, reconnect notices and
            // control answers.
            complain(QStringLiteral("images saved"));
        } else {
            complain(pump.errorString());
            exitCode = 1;
        }
    }
    pump.stop();
    return exitCode;
}
