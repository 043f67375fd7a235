// Factory setup benchmark: for each model with a recipe, the monitor as the program runs it
// against hadrel on a private bus and pumpsim at 19200 baud; the time from the click on the
// setup button until the monitor has reloaded after the pump's reset (button enabled again).
// Then, on an M24, the dewar and nozzle write of the factory window from the click until the
// read-back shows the pump's value.
//
// Usage: bench_factory_setup [--models M24,M26]

#include "benchtargets.h"
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "facsetform.h"
#include "factorysetup.h"
#include "factorywindows.h"
#include "pidregistration.h"
#include "servicewindows.h"

#include "monitoronpump.h"

#include "sharedstate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

struct Model {
    QString name;
    char code;
    int mode;
};

const QList<Model> Models = {
    {QStringLiteral("M20"), '1', 2}, {QStringLiteral("M21"), '2', 2}, {QStringLiteral("M22"), '3', 2},
    {QStringLiteral("M23"), '4', 2}, {QStringLiteral("M24"), '5', 2}, {QStringLiteral("M25"), '6', 2},
    {QStringLiteral("M26"), 'G', 22}, {QStringLiteral("L30"), 'H', 2}, {QStringLiteral("L31"), 'J', 2},
};

std::unique_ptr<decodertest::MonitorOnPump> startmonitor(const Model &m)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.liveValues = false;
    options.changes.model = m.code;
    options.changes.mode = m.mode;
    options.changes.firmware = QStringLiteral("8.63");
    auto run = std::make_unique<decodertest::MonitorOnPump>(options);
    run->windows = [](core::WindowRegistry &forms) {
        factory::registerFactoryWindows(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        calibration::registerServiceWindows(forms);
    };
    QString error;
    const bool started = run->start(&error, [](sim::PumpSim &p) {
        p.setRam(0x88, QByteArray("\x1e\x00", 2));   // a pressure count the zero takes
        p.setRam(0x11f, QByteArray(1, char(2)));
        p.setRam(0x295, QByteArray(1, char(15)));
    });
    if (!started || !run->state().link.pumpinitialised) {
        std::fprintf(stderr, "bench_factory_setup: %s: %s\n", qPrintable(m.name), qPrintable(error));
        return nullptr;
    }
    return run;
}

// Seconds from the click until the reload after the reset, or -1.
double setup(const Model &m, qsizetype *lines)
{
    auto run = startmonitor(m);
    if (!run)
        return -1;
    auto *c = run->state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    const qsizetype first = run->pump().receivedLines().size();
    QElapsedTimer t;
    t.start();
    c->CalM00button->click();
    const bool reset = run->waitfor([&] { return run->pump().receivedLines().mid(first).contains(QStringLiteral("wm 6c 0")); }, 120000);
    const bool done = reset && run->waitfor([&] {
        const core::SharedState &s = run->state();
        return s.link.deferredaction == 0 && s.link.pumpinitialised && c->CalM00button->isEnabled();
    }, 120000);
    *lines = run->pump().receivedLines().size() - first;
    return done ? double(t.elapsed()) / 1000 : -1;
}

// Milliseconds from the dewar write's click until its read-back is shown, or -1.
double dewarwrite()
{
    auto run = startmonitor(Models.at(4));
    if (!run)
        return -1;
    core::SharedState &s = run->state();
    auto *w = s.forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {w->dewaremptyboxR, "10"}, {w->dewaremptyboxS, "11"}, {w->NozzEmptybox, "12"}, {w->dewarmidboxR, "100"},
        {w->dewarmidboxS, "-3"}, {w->Nozzmidbox, "7"}, {w->dewarfullboxR, "200"}, {w->dewarfullboxS, "201"},
        {w->NozzFullbox, "202"}, {w->feedingheihtCorrbox, "-3cm"}, {w->nozzCalbox, "1000"},
    };
    for (const auto &[box, text] : boxes) {
        box->setText(QLatin1String(text));
        emit box->textEdited(box->text());
    }
    QElapsedTimer t;
    t.start();
    w->writeemptycalbutton->click();
    const bool shown = run->waitfor([&] { return s.facsetform.nozzCalbox == QLatin1String("998"); }, 60000);
    return shown ? double(t.elapsed()) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("models"), QStringLiteral("models to set up"), QStringLiteral("LIST"),
                      QStringLiteral("M20,M21,M22,M23,M24,M25,M26,L30,L31")});
    parser.process(app);
    const QStringList wanted = parser.value(QStringLiteral("models")).split(QLatin1Char(','));

    // No figure is given for the setup: the targets are what a user at the factory bench
    // should find. The click to reload is mostly fixed pauses (the recipe's waits, 1 s before
    // the reset, the reset and 4 s before the reload, the start-up's own pauses: 12 to 20 s);
    // 30 s leaves room for the line and a loaded machine. The dewar write's 44 queued writes
    // and its read-back take about 1.4 s of the line's 28 ms ticks; 3 s leaves room likewise.
    bench::Targets targets;
    targets.source(QStringLiteral("the setup's fixed pauses (12 to 20 s) with room for the line: 30 s; the dewar "
                                  "write's 44 queued writes and read-back at 28 ms a tick (1.4 s) with room: 3 s"));
    QStringList figures;
    double m24 = -1, m26 = -1;
    for (const Model &m : Models) {
        if (!wanted.contains(m.name))
            continue;
        qsizetype lines = 0;
        const double s = setup(m, &lines);
        out(QStringLiteral("%1: click to reload %2 s, %3 lines at the pump").arg(m.name).arg(s, 0, 'f', 1).arg(lines));
        targets.below(m.name + QStringLiteral(" setup_s"), s < 0 ? qInf() : s, 30, QStringLiteral("s"));
        if (m.name == QLatin1String("M24"))
            m24 = s;
        if (m.name == QLatin1String("M26"))
            m26 = s;
    }
    const double dewar = dewarwrite();
    out(QStringLiteral("dewar write: click to read-back %1 ms").arg(dewar, 0, 'f', 0));
    out(QStringLiteral("setup_M24_s=%1 setup_M26_s=%2 dewar_write_ms=%3")
            .arg(m24, 0, 'f', 1)
            .arg(m26, 0, 'f', 1)
            .arg(dewar, 0, 'f', 0));
    targets.below(QStringLiteral("dewar_write_ms"), dewar < 0 ? qInf() : dewar, 3000, QStringLiteral("ms"), 0);
    targets.print();
    return 0;
}
