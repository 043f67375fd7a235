// servicewindowshots OUTDIR: the fill-line window of an R62, an M26 and a P42 (gas pump), the
// sensor-delay window in working modes 1, 3 and 5, and the service display beside the main window,
// as PNGs. Run as a test with its screen check, and a program to look at them (under Xvfb and a
// D-Bus session). The whole monitor runs against the real driver and the simulated pump. Each
// picture's screen check is printed; the exit status counts the findings and the pictures not
// saved.
#include "opvoerform.h"
#include "sensordelayform.h"
#include "servicewindow.h"
#include "servicewindows.h"

#include "monitoronpump.h"
#include "screencheck.h"
#include "windowplace.h"

#include "frmpump.h"
#include "sharedstate.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace {

std::unique_ptr<decodertest::MonitorOnPump> monitor(char model, qint16 mode)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.lineTiming = false;
    options.changes.model = model;
    options.changes.mode = mode;
    options.changes.firmware = QStringLiteral("8.63");
    auto run = std::make_unique<decodertest::MonitorOnPump>(options);
    run->windows = [](core::WindowRegistry &forms) { calibration::registerServiceWindows(forms); };
    QString error;
    if (!run->start(&error)) {
        std::fprintf(stderr, "%c: %s\n", model, qPrintable(error));
        return nullptr;
    }
    // A few main ticks: the boxes are filled from the pump's replies.
    run->waitticks(3);
    return run;
}

// The picture and its screen check: the number of findings.
int save(QWidget *w, const QDir &out, const char *name)
{
    std::printf("%s\n", qPrintable(out.filePath(QLatin1String(name) + QStringLiteral(".png"))));
    return screencheck::shot(w, out.path(), QLatin1String(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    int failures = 0;

    const struct {
        char model;
        const char *name;
    } fills[] = {{'C', "opvoerform-R62"}, {'G', "opvoerform-M26"}, {'F', "opvoerform-P42"}};
    for (const auto &f : fills) {
        const auto run = monitor(f.model, 2);
        if (!run) {
            ++failures;
            continue;
        }
        auto *w = run->state().forms.touchAs<calibration::opvoerform>(QStringLiteral("opvoerform"));
        w->show();
        run->waitticks(1);
        failures += save(w, out, f.name);
    }

    {
        const auto run = monitor('C', 3);
        if (!run)
            return failures + 1;
        core::SharedState &s = run->state();
        auto *w = s.forms.touchAs<calibration::sensordelayform>(QStringLiteral("sensordelayform"));
        w->show();
        for (const auto &[mode, name] : {std::pair{1, "sensordelayform-mode1"}, std::pair{3, "sensordelayform-mode3"},
                                         std::pair{5, "sensordelayform-mode5"}}) {
            s.frmPump.PUMPINGMOODE = qint16(mode);
            w->Form_Activate();
            w->showstate();
            failures += save(w, out, name);
        }

        // The service display beside the main window, as "service settings" places it: both
        // windows drawn where they stand.
        mainwindow::frmPump *main = run->window();
        main->move(0, 0);
        auto *service = s.forms.touchAs<calibration::service>(QStringLiteral("service"));
        service->move(main->frameGeometry().right() + 1 + mainwindow::twips(100), main->y());
        service->show();
        run->waitticks(2);
        const QPixmap left = main->grab();
        const QPixmap right = service->grab();
        const int gap = service->x() - main->x() - main->width();
        QPixmap both(left.width() + gap + right.width(), std::max(left.height(), right.height()));
        both.fill(Qt::darkGray);
        QPainter p(&both);
        p.drawPixmap(0, 0, left);
        p.drawPixmap(left.width() + gap, 0, right);
        p.end();
        const QString path = out.filePath(QStringLiteral("service-beside-main.png"));
        std::printf("%s\n", qPrintable(path));
        failures += both.save(path) ? 0 : 1;
        failures += screencheck::check(main, QStringLiteral("service-beside-main"));
        failures += save(service, out, "service");
    }
    return failures == 0 ? 0 : 1;
}
