#include "displaycheck.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previous = nullptr;
QByteArray endline;                    // said in place of Qt's abort
QList<Held> held;                      // Qt's messages on its platform while it starts
// The error output while the display is tried: the X library writes a server's refusal
// ("Authorization required, ...") there itself. It is held in a file in memory and handed on once
// the display is reached.
int errorout = -1;
int heldout = -1;

void writeall(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void endwithline()
{
    writeall(errorout >= 0 ? errorout : STDERR_FILENO, endline.constData(), size_t(endline.size()));
    writeall(errorout >= 0 ? errorout : STDERR_FILENO, "\n", 1);
    ::_exit(1);
}

// The platform Qt tries first: a -platform argument's, else QT_QPA_PLATFORM's first entry.
QByteArray firstplatform()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    QFile commandline(QStringLiteral("/proc/self/cmdline"));
    if (commandline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> args = commandline.readAll().split('\0');
        for (qsizetype i = 1; i + 1 < args.size(); ++i)
            if (args.at(i) == "-platform")
                platforms = args.at(i + 1);
    }
    const QByteArray first = platforms.split(';').constFirst();
    const qsizetype colon = first.indexOf(':');
    return colon < 0 ? first : first.left(colon);
}

// Whether the X server that DISPLAY names answers a connection of its own within ms (an answer
// that refuses counts: Qt then says so itself). libxcb, which Qt's X platform loads anyway, is
// loaded here only for this; without it Qt's platform cannot start either, and says so.
bool xanswers(std::chrono::milliseconds ms)
{
    void *xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;
    using Connect = void *(*)(const char *, int *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    if (!connect || !disconnect)
        return true;
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
    };
    const auto probe = std::make_shared<Probe>();
    // A server that says nothing keeps the thread waiting; the program ends without it.
    std::thread([probe, connect, disconnect] {
        disconnect(connect(nullptr, nullptr));
        const std::lock_guard lock(probe->mutex);
        probe->answered = true;
        probe->done.notify_all();
    }).detach();
    std::unique_lock lock(probe->mutex);
    return probe->done.wait_for(lock, ms, [&probe] { return probe->answered; });
}

void whilestarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg)
        endwithline();
    const QByteArrayView category(context.category ? context.category : "");
    if (category.startsWith("qt.qpa")) {
        held.append({type, category.toByteArray(), text});
        return;
    }
    if (previous) {
        previous(type, context, text);
    } else {
        const QByteArray line = text.toLocal8Bit() + '\n';
        writeall(STDERR_FILENO, line.constData(), size_t(line.size()));
    }
}

} // namespace

bool namesdisplay(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0)
            return true;
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x || wayland;
    for (const QByteArray &entry : platforms.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = colon < 0 ? entry : entry.left(colon);
        if (name == "xcb" ? x : name.startsWith("wayland") ? wayland : !name.isEmpty())
            return true;
    }
    return false;
}

QString shownbytes(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString nameddisplay()
{
    const QByteArray x = qgetenv("DISPLAY");
    return shownbytes(!x.isEmpty() ? x : qgetenv("WAYLAND_DISPLAY"));
}

void endwithoutdisplay(const QByteArray &line)
{
    endline = line;
    std::fflush(stderr);
    heldout = ::memfd_create("held error output", MFD_CLOEXEC);
    errorout = heldout < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (errorout < 0 || ::dup2(heldout, STDERR_FILENO) < 0) {
        if (errorout >= 0)
            ::close(errorout);
        if (heldout >= 0)
            ::close(heldout);
        errorout = heldout = -1;
    }
    previous = qInstallMessageHandler(whilestarting);
    // A display that takes the connection and then says nothing (an X server that is stopped, a
    // forwarded display whose far end is gone) would hold Qt's connection, and the program, for
    // ever: it gets DisplayAnswerMs to answer one of its own first.
    const QByteArray platform = firstplatform();
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && (platform.isEmpty() || platform == "xcb")
        && !xanswers(std::chrono::milliseconds(DisplayAnswerMs)))
        endwithline();
}

void leaveoutsilentdisplay()
{
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    const qsizetype semicolon = platforms.indexOf(';');
    if (semicolon < 0 || platforms.left(semicolon) != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    if (!xanswers(std::chrono::milliseconds(DisplayAnswerMs)))
        qputenv("QT_QPA_PLATFORM", platforms.mid(semicolon + 1));
}

void displayreached()
{
    qInstallMessageHandler(previous);
    if (errorout >= 0) {
        std::fflush(stderr);
        ::dup2(errorout, STDERR_FILENO);
        ::close(errorout);
        errorout = -1;
        char buffer[4096];
        ssize_t n = 0;
        ::lseek(heldout, 0, SEEK_SET);
        while ((n = ::read(heldout, buffer, sizeof buffer)) > 0)
            writeall(STDERR_FILENO, buffer, size_t(n));
        ::close(heldout);
        heldout = -1;
    }
    const QList<Held> messages = std::exchange(held, {});
    for (const Held &m : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

} // namespace platform
