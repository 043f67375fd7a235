// Screenshots of the main window following the simulated pump through the real driver:
// liveshots FOLDER. One picture per pump (R62, P42, M20, M26, and the M26 in working mode 22
// pumping with its fog alarm, the PID window's reads sent by a second client), taken a few
// seconds after the start-up. Run it under a display (xvfb-run) and look at every picture. Each
// picture's screen check is printed; the exit status is 1 when any found something.

#include "monitoronpump.h"
#include "screencheck.h"
#include "windowplace.h"

#include "frmpump.h"

#include "hadrelclient.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    struct Shot {
        const char *name;
        const char *profile;
        char model;
        int mode;
    };
    int failures = 0;
    for (const Shot &shot : {Shot{"mainwindow-r62", "R62", 0, -1}, Shot{"mainwindow-p42", "P42", 0, -1}, Shot{"mainwindow-m20", "R62", '1', -1},
                            Shot{"mainwindow-m26", "R62", 'G', -1}, Shot{"mainwindow-m26-mode22", "R62", 'G', 22}}) {
        sim::PumpSim::Options options;
        options.profile = QLatin1String(shot.profile);
        options.changes.model = shot.model;
        options.changes.mode = shot.mode;
        decodertest::MonitorOnPump run(options);
        QString error;
        if (!run.start(&error)) {
            std::fprintf(stderr, "%s: %s\n", shot.name, qPrintable(error));
            ++failures;
            continue;
        }
        run.window()->show();
        hadrel::Connector other(run.bus().connect(QStringLiteral("pidpoll")));
        if (shot.mode == 22 && other.tryCreate().ok()) {
            run.pump().setPumpOn(true);
            run.pump().setRam(0x708, QByteArray(1, 0x01));
            run.waitticks(2);
            for (const char *read : {"rm 280 7", "rm 0e2 3", "rm 22a 6", "rm 220 7", "rm 700 b", "rm 2c3 10", "rm 2e0 10", "rm 360 9"})
                other.kaliver()->tryPumpWrite(QLatin1String(read));
        }
        run.waitticks(4);
        std::printf("%s\n", qPrintable(QDir(folder).filePath(QLatin1String(shot.name) + QStringLiteral(".png"))));
        failures += screencheck::shot(run.window(), folder, QLatin1String(shot.name));
    }
    return failures == 0 ? 0 : 1;
}
