// Calibration window benchmark: the monitor as the program runs it against hadrel on a private
// bus and pumpsim at 19200 baud. The window's first load (construction and load, with the pump
// connected), the slowest of the ten tab changes over several rounds (layout and paint), and the flow preset's
// "write in pump" until the pump's EEPROM holds both bytes (median of the writes).
//
// Usage: bench_calibration [--writes N]

#include "benchtargets.h"
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "monitoronpump.h"

#include "sharedstate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString ms(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("writes"), QStringLiteral("flow preset writes"), QStringLiteral("N"), QStringLiteral("5")});
    parser.process(app);
    const int writes = qMax(1, parser.value(QStringLiteral("writes")).toInt());

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.changes.model = '4';   // M23: the flow preset page
    options.liveValues = false;
    decodertest::MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); };
    QString error;
    if (!run.start(&error)) {
        std::fprintf(stderr, "bench_calibration: %s\n", qPrintable(error));
        return 1;
    }
    core::SharedState &s = run.state();
    const QString name = QStringLiteral("calibrateform");

    // The first load: a new window object, built and loaded for the connected pump.
    delete s.forms.loaded(name);
    QElapsedTimer t;
    t.start();
    auto *w = s.forms.touchAs<calibration::calibrateform>(name);
    const double loadms = double(t.nsecsElapsed()) / 1e6;
    w->show();
    out(QStringLiteral("first load: %1 ms").arg(ms(loadms)));

    // Tab changes: every tab, five rounds; the slowest.
    double tabmax = 0;
    int slowest = 0;
    for (int round = 0; round < 5; ++round) {
        for (int tab = 1; tab <= 10; ++tab) {
            t.restart();
            w->TabStrip->setCurrentIndex(tab - 1);
            w->TabStrip_Click();
            w->showstate();
            w->repaint();
            const double d = double(t.nsecsElapsed()) / 1e6;
            if (d > tabmax) {
                tabmax = d;
                slowest = tab;
            }
        }
    }
    out(QStringLiteral("slowest tab change: %1 ms (tab %2)").arg(ms(tabmax)).arg(slowest));

    // "write in pump" of the flow preset until both bytes are in the EEPROM.
    w->TabStrip->setCurrentIndex(1);
    w->TabStrip_Click();
    QList<double> flow;
    for (int i = 0; i < writes; ++i) {
        const int value = 300 + i;   // ninth bit 1, low byte 300 + i - 256
        w->flowpresetslider->setValue(value);
        // Looked at every 2 ms, also while the click's bar animation lets events run.
        double arrived = -1;
        QTimer look;
        look.setInterval(2);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QByteArray ee = run.pump().eeprom(0x1c6, 2);
            if (arrived < 0 && ee.size() == 2 && quint8(ee.at(0)) == 1 && quint8(ee.at(1)) == value - 256)
                arrived = double(t.nsecsElapsed()) / 1e6;
        });
        look.start();
        t.restart();
        w->writeflowpresetbutton->click();
        const bool done = run.waitfor([&] { return arrived >= 0; }, 30000);
        look.stop();
        if (!done) {
            std::fprintf(stderr, "bench_calibration: the flow preset %d did not reach the pump\n", value);
            return 1;
        }
        flow << arrived;
        out(QStringLiteral("flow preset %1 in the EEPROM after %2 ms").arg(value).arg(ms(flow.last())));
    }
    out(QStringLiteral("load_ms=%1 tab_max_ms=%2 flow_write_ms=%3").arg(ms(loadms), ms(tabmax), ms(median(flow))));

    // A load or a tab change inside the 100 ms a tick's work may take before the system marks it
    // red; the flow preset in the pump by the time the button's bars (nine tenths) have run.
    bench::Targets targets;
    targets.source(QStringLiteral("100 ms, the longest a tick's work may take before it shows red, for a load and a "
                                  "tab change; the write button's 0.9 s of bars for the write"));
    targets.below(QStringLiteral("load_ms"), loadms, 100, QStringLiteral("ms"));
    targets.below(QStringLiteral("tab_max_ms"), tabmax, 100, QStringLiteral("ms"));
    targets.below(QStringLiteral("flow_write_ms"), median(flow), 900, QStringLiteral("ms"));
    targets.print();
    return 0;
}
