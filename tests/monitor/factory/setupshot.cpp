// factorysetupshot OUTDIR: the calibration window's factory page during the factory setup of an
// M24, the whole monitor against the real driver and the simulated pump; saved as
// OUTDIR/calibrate-factory-setup.png once the setup button shows its bars.
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "factorywindows.h"
#include "pidregistration.h"
#include "servicewindows.h"

#include "monitoronpump.h"

#include "sharedstate.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.lineTiming = false;
    options.liveValues = false;
    options.changes.model = '5';
    options.changes.mode = 2;
    options.changes.firmware = QStringLiteral("8.63");
    decodertest::MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) {
        factory::registerFactoryWindows(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        calibration::registerServiceWindows(forms);
    };
    QString error;
    if (!run.start(&error, [](sim::PumpSim &p) { p.setRam(0x88, QByteArray("\x1e\x00", 2)); })) {
        std::fprintf(stderr, "factorysetupshot: %s\n", qPrintable(error));
        return 1;
    }
    auto *c = run.state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    c->show();
    // The factory tab, as a click on it selects it.
    c->TabStrip->setCurrentIndex(9);
    c->TabStrip_Click();
    c->showstate();
    run.waitfor([] { return false; }, 500);

    // The first look at the button while a recipe runs is the picture.
    bool saved = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (saved || !c->CalM00button->text().startsWith(QLatin1String("||")))
            return;
        saved = c->grab().save(QDir(out).filePath(QStringLiteral("calibrate-factory-setup.png")));
    });
    look.start();
    c->CalM00button->click();
    run.waitfor([&] { return saved; }, 60000);
    // Let the setup end before the monitor goes.
    run.waitfor([&] { return run.state().link.deferredaction == 0 && c->CalM00button->isEnabled(); }, 60000);
    if (!saved) {
        std::fprintf(stderr, "factorysetupshot: no picture taken\n");
        return 1;
    }
    return 0;
}
