// Screenshots of the main window following the simulated pump through the real driver:
// liveshots FOLDER. One picture per pump (R62, P42, M20, M26), taken a few seconds after the
// start-up. Run it under a display (xvfb-run) and look at every picture.

#include "monitoronpump.h"

#include "frmpump.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    struct Shot {
        const char *name;
        const char *profile;
        char model;
    };
    int failures = 0;
    for (const Shot &shot : {Shot{"mainwindow-r62", "R62", 0}, Shot{"mainwindow-p42", "P42", 0}, Shot{"mainwindow-m20", "R62", '1'}, Shot{"mainwindow-m26", "R62", 'G'}}) {
        sim::PumpSim::Options options;
        options.profile = QLatin1String(shot.profile);
        options.changes.model = shot.model;
        decodertest::MonitorOnPump run(options);
        QString error;
        if (!run.start(&error)) {
            std::fprintf(stderr, "%s: %s\n", shot.name, qPrintable(error));
            ++failures;
            continue;
        }
        run.window()->show();
        run.waitfor([] { return false; }, 4000);
        const QString path = QDir(folder).filePath(QLatin1String(shot.name) + QStringLiteral(".png"));
        run.window()->grab().save(path);
        std::printf("%s\n", qPrintable(path));
    }
    return failures;
}
