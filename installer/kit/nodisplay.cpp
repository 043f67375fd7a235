#include "nodisplay.h"

#include "roothome.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace installer {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previous = nullptr;
QByteArray line;                       // said in place of Qt's abort
QList<Held> held;                      // Qt's messages on its platform while it starts

void say(const QByteArray &text)
{
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

void whileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        say(line);
        ::_exit(1);
    }
    const QByteArrayView category(context.category ? context.category : "");
    if (category.startsWith("qt.qpa")) {
        held.append({type, category.toByteArray(), text});
        return;
    }
    if (previous)
        previous(type, context, text);
    else
        say(text.toLocal8Bit());
}

// Whether the environment (or a -platform argument) names a display, or a platform that needs
// none: the platform is then left to try, and a display it cannot reach ends the program.
bool namesDisplay(int argc, char **argv)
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

// As paths are shown: a control character of the environment's value does not reach the terminal.
QString shownDisplay()
{
    const QByteArray x = qgetenv("DISPLAY");
    return shownBytes(!x.isEmpty() ? x : qgetenv("WAYLAND_DISPLAY"));
}

} // namespace

QString unattendedCommand(const QString &program, const QStringList &args)
{
    return QStringLiteral("BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen \"%1\"%2")
        .arg(program, args.isEmpty() ? QString() : QLatin1Char(' ') + args.join(QLatin1Char(' ')));
}

QString runningProgram()
{
    const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return file.isEmpty() ? QString::fromLocal8Bit(program_invocation_name) : file;
}

int &needDisplay(int &argc, char **argv, const QString &what, const QString &todo)
{
    const QString start = QStringLiteral("%1: there is no display to show %2 on (%3). %4")
                              .arg(QString::fromLocal8Bit(program_invocation_short_name), what);
    if (!namesDisplay(argc, argv)) {
        const QString why = droppedDisplay();
        say(start.arg(why.isEmpty() ? QStringLiteral("DISPLAY is not set") : why, todo).toLocal8Bit());
        ::_exit(1);
    }
    line = start.arg(QStringLiteral("the display %1 cannot be reached").arg(shownDisplay()), todo).toLocal8Bit();
    previous = qInstallMessageHandler(whileStarting);
    return argc;
}

void displayReached()
{
    releaseDisplayHold();
    qInstallMessageHandler(previous);
    const QList<Held> messages = std::exchange(held, {});
    for (const Held &m : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

} // namespace installer
