#include "driverprocess.h"

#include "application.h"
#include "connectoradaptor.h"
#include "connectorservice.h"
#include "drivercore.h"
#include "errform.h"
#include "hadrelbus.h"
#include "imageadaptor.h"
#include "kaliveradaptor.h"
#include "kaliverservice.h"
#include "loadedform.h"
#include "roothome.h"
#include "windowplace.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isSwitch(const QString &arg, const char *name)
{
    QString a = arg.toLower();
    while (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-')))
        a.remove(0, 1);
    return a == QLatin1String(name);
}

// The path the bus is to start the driver by: the one it was started as. A setup runs the file
// it opened and checked, and names the place it installed it at; a program found through the
// search path is named by where it lies.
QString programPath(const QStringList &arguments)
{
    const QString named = arguments.value(0);
    return QDir::isAbsolutePath(named) ? QDir::cleanPath(named) : QCoreApplication::applicationFilePath();
}

int registration(int argc, char **argv)
{
    // Registration needs no windows: it runs where no display is, as during an installation.
    QCoreApplication app(argc, argv);
    const QString arg = app.arguments().at(1);
    const bool reg = isSwitch(arg, "regserver");
    if (!reg && !isSwitch(arg, "unregserver")) {
        std::fprintf(stderr, "usage: hadrel [/regserver | /unregserver]\n");
        return 2;
    }
    if (const QString refused = installer::whyNotHere(); !refused.isEmpty()) {
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(refused));
        return 1;
    }
    QString error;
    const bool ok = reg ? hadrelbus::registerServer(programPath(app.arguments()), &error)
                        : hadrelbus::unregisterServer(&error);
    if (!ok)
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(error));
    return ok ? 0 : 1;
}

// The bus may start the driver where no display is (a session bus reached over ssh, a service
// manager): the windows then go offscreen rather than the driver failing to start. A display
// that is named but cannot be reached falls back the same way.
// True when the choice was the driver's own (the environment named no platform).
bool chooseplatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
    return true;
}

// The signals that ask a process to end (a service manager, Ctrl-C, a closed terminal): the
// driver ends as when its last client goes, the pump's port closed, instead of dying with it.
int signalpipe[2] = {-1, -1};

void onendsignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalpipe[1], &byte, 1);
    errno = saved;
}

// From the event loop: a signal that comes while the driver searches the ports or waits for a
// lost line is taken at its next event pass.
void endonsignals(DriverCore &core, QObject *parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalpipe) != 0) {
        std::fprintf(stderr, "hadrel: no clean end on signals: %s\n", std::strerror(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(signalpipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [&core, notifier] {
        char byte = 0;
        if (::read(signalpipe[0], &byte, 1) != 1 || core.driverclosing)
            return;
        notifier->setEnabled(false);
        const QString why = QStringLiteral("signal %1 (%2): the driver closes the port and ends")
                                .arg(int(byte))
                                .arg(QString::fromLocal8Bit(strsignal(byte)));
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(why));
        core.report()->addtext(why);
        core.driverclosing = true;
        core.closedriver();
    });
    struct sigaction action {};
    action.sa_handler = onendsignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void connectwindows(DriverCore &core, loadedform &status)
{
    core.setreport(status.report());
    if (errform *diagnostics = status.diagnostics())
        diagnostics->conuserschange = [&core](int delta) { core.changeusers(delta); };
    core.abort = [&status] { status.abortbutton_Click(); };
}

int runhadrel(int argc, char **argv, const std::function<void(DriverCore &)> &prepare)
{
    if (argc > 1)
        return registration(argc, argv);

    const bool chosen = chooseplatform();
    platform::usedisplaysettings();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Hadrel"));
    app.setQuitOnLastWindowClosed(false);
    platform::keepwindowsonscreen();
    // Offscreen because no display could be had (not because the environment asked for it).
    const bool nodisplay = chosen && QGuiApplication::platformName() == QLatin1String("offscreen");
    const QString note = QStringLiteral("no display to show the windows on: they stay offscreen");
    if (nodisplay)
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(note));

    DriverCore core;
    loadedform status(&core.engine, core.driverclosing);
    connectwindows(core, status);
    if (nodisplay)
        core.report()->addtext(note);
    if (prepare)
        prepare(core);
    KaliverService kaliver(core);
    new KaliverAdaptor(&kaliver);
    new ImageAdaptor(&kaliver);
    ConnectorService connector(core);
    new ConnectorAdaptor(&connector);
    kaliver.setholders([&connector](const QString &name) { return connector.holds(name); });

    // End from the event loop, so that the reply to the last client's release goes out first.
    core.endprocess = [] { QTimer::singleShot(0, qApp, [] { qApp->exit(0); }); };
    status.endprocess = core.endprocess;
    endonsignals(core, &app);

    QString error;
    const QDBusConnection bus = hadrelbus::driverBus();
    if (!hadrelbus::publish(bus, &connector, &kaliver, &error)) {
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(error));
        return 1;
    }
    // Without its bus no client is left and none can come: the driver lets go of the line and
    // ends, as when its last client leaves, instead of holding the pump's port for ever.
    hadrelbus::watchBusLoss(bus, &app, [&core] {
        const QString why = QStringLiteral("the bus is gone: the driver closes the port and ends");
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(why));
        core.report()->addtext(why);
        core.driverclosing = true;
        core.closedriver();
    });
    return app.exec();
}
