// Screenshots of the PID window and its help window on the whole monitor, against the real
// driver and a simulated pump: pidshots FOLDER. Run it under a display (xvfb-run) and look at
// every picture.

#include "monitoronpump.h"

#include "pidform.h"
#include "pidinfoform.h"
#include "pidregistration.h"

#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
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
        char model;
        int mode;
        const char *firmware;
        bool showvalues, extend, info;
    };
    const Shot shots[] = {
        {"pid-mode3", 'G', 3, "", false, false, false},
        {"pid-g22-showvalues", 'G', 22, "", true, false, false},
        {"pid-g22-extend", 'G', 22, "", true, true, false},
        {"pid-fw764", 'C', 3, "7.64", false, false, false},
        {"pidinfo-mode22", 'G', 22, "", false, false, true},
    };
    int failures = 0;
    for (const Shot &shot : shots) {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = shot.model;
        options.changes.mode = shot.mode;
        options.changes.firmware = QLatin1String(shot.firmware);
        decodertest::MonitorOnPump run(options);
        run.windows = pid::registerPidWindows;
        QString error;
        if (!run.start(&error)) {
            std::fprintf(stderr, "%s: %s\n", shot.name, qPrintable(error));
            ++failures;
            continue;
        }
        run.pump().setPumpOn(true);
        auto *pid = run.state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        pid->show();
        if (shot.showvalues) {
            pid->showvaluesbutton->click();
            // What the main loop shows while "show values" is ticked.
            core::PIDformState &st = run.state().PIDform;
            st.PIDvaluesframe = st.PIDvaluesframe3 = true;
        }
        if (shot.extend)
            pid->extendcheck->click();
        if (shot.info)
            pid->infobutton_Click();
        // Some main ticks: the per-tick reads and the parameter items come back.
        run.waitfor([] { return false; }, 6000);
        pid->showstate();
        QWidget *target = pid;
        if (shot.info)
            target = run.state().forms.loaded(QStringLiteral("PIDinfoform"));
        const QString path = QDir(folder).filePath(QLatin1String(shot.name) + QStringLiteral(".png"));
        target->grab().save(path);
        std::printf("%s width %d\n", qPrintable(path), pid->twipswidth());
    }
    return failures;
}
