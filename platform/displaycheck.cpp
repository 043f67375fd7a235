#include "displaycheck.h"

#include <QByteArrayView>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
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

void whilestarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        writeall(errorout >= 0 ? errorout : STDERR_FILENO, endline.constData(), size_t(endline.size()));
        writeall(errorout >= 0 ? errorout : STDERR_FILENO, "\n", 1);
        ::_exit(1);
    }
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
