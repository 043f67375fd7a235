// hadrel: the pump driver. Started by the session bus when the first client asks for it
// (or by hand); ends when the last client has gone.
//
//   hadrel               serve the pump
//   hadrel /regserver    install the bus service file, so that clients can start the driver
//   hadrel /unregserver  remove it again

#include "connectorservice.h"
#include "errform.h"
#include "loadedform.h"
#include "drivercore.h"
#include "hadrelbus.h"
#include "kaliveradaptor.h"
#include "connectoradaptor.h"
#include "kaliverservice.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

bool isSwitch(const QString &arg, const char *name)
{
    QString a = arg.toLower();
    while (a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-')))
        a.remove(0, 1);
    return a == QLatin1String(name);
}

} // namespace

int main(int argc, char **argv)
{
    // Registration needs no windows: it runs where no display is, as during an installation.
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        const QString arg = app.arguments().at(1);
        QString error;
        bool ok = false;
        if (isSwitch(arg, "regserver")) {
            ok = hadrelbus::registerServer(QCoreApplication::applicationFilePath(), &error);
        } else if (isSwitch(arg, "unregserver")) {
            ok = hadrelbus::unregisterServer(&error);
        } else {
            std::fprintf(stderr, "usage: hadrel [/regserver | /unregserver]\n");
            return 2;
        }
        if (!ok)
            std::fprintf(stderr, "hadrel: %s\n", qPrintable(error));
        return ok ? 0 : 1;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Hadrel"));
    app.setQuitOnLastWindowClosed(false);

    DriverCore core;
    loadedform status(&core.engine, core.driverclosing);
    core.setreport(status.report());
    if (errform *diagnostics = status.diagnostics()) {
        diagnostics->conuserschange = [&core, &status](int delta) {
            core.engine.conusers += delta;
            status.setusers(core.engine.conusers, core.monusers);
        };
    }
    core.abort = [&status] { status.abortbutton_Click(); };
    KaliverService kaliver(core);
    new KaliverAdaptor(&kaliver);
    ConnectorService connector(core);
    new ConnectorAdaptor(&connector);

    // End from the event loop, so that the reply to the last client's release goes out first.
    core.endprocess = [] { QTimer::singleShot(0, qApp, [] { qApp->exit(0); }); };
    status.endprocess = core.endprocess;

    QString error;
    if (!hadrelbus::publish(hadrelbus::driverBus(), &connector, &kaliver, &error)) {
        std::fprintf(stderr, "hadrel: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
