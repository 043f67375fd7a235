// liveshots OUTDIR: the data viewer's live chart while "datalog" records, the monitor running
// against the real driver and the simulated pump, saved as PNGs. Not a test: a program to look
// at the window (under Xvfb, or offscreen).
//
// The monitor runs as for a user; to fill the chart in a minute the recording tick is also run
// every 50 ms on top of the scheduler's. On the way the pump is switched off and on and raises
// an alarm, so the chart shows its notes, state bars and set-point lines.
#include "graphicsform2.h"
#include "recordingwindows.h"

#include "monitoronpump.h"

#include "frmpump.h"

#include "driverlink.h"
#include "sharedstate.h"

#include "screencheck.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    decodertest::MonitorOnPump monitor(options);
    monitor.windows = &recording::registerRecordingWindows;
    QString error;
    if (!monitor.start(&error)) {
        std::fprintf(stderr, "the monitor did not start: %s\n", qPrintable(error));
        return 1;
    }
    core::SharedState &s = monitor.state();
    if (!monitor.waitfor([&] { return s.link.startupdone && s.link.pumpinitialised; }, 30000)) {
        std::fprintf(stderr, "the start-up did not finish: %s\n", qPrintable(monitor.dialogs.shownTexts().join('|')));
        return 1;
    }
    mainwindow::frmPump *main = monitor.window();
    auto *viewer = s.forms.touchAs<recording::GraphicsForm2>(QStringLiteral("GraphicsForm2"));
    if (!main->autorecordcheck->isChecked())
        main->autorecordcheck->click();
    main->showdatabutton_Click();

    // The pump's story along the samples.
    const std::pair<int, std::function<void(sim::PumpSim &)>> story[] = {
        {120, [](sim::PumpSim &p) { p.setPumpOn(false); }},
        {200, [](sim::PumpSim &p) { p.setPumpOn(true); }},
        {320, [](sim::PumpSim &p) { p.setRam(0x119, QByteArray(1, '\x20')); }},
        {420, [](sim::PumpSim &p) { p.setRam(0x119, QByteArray(1, '\x00')); }},
    };
    int findings = 0;
    const int samples = 660;
    int n = 0;
    QTimer fast;
    QObject::connect(&fast, &QTimer::timeout, [&] {
        {
            core::DriverBracket tick;
            viewer->Mainloop();
        }
        ++n;
        for (const auto &[at, step] : story)
            if (n == at)
                step(monitor.pump());
        if (n == 300)
            findings += screencheck::shot(viewer, out, QStringLiteral("livechart-recording"));
        if (n == samples)
            fast.stop();
    });
    fast.start(50);
    monitor.waitfor([&] { return n >= samples; }, 120000);
    findings += screencheck::shot(viewer, out, QStringLiteral("livechart-shifted"));

    viewer->stopoption->setChecked(true);
    findings += screencheck::shot(viewer, out, QStringLiteral("livechart-stopped"));
    std::printf("%d samples; recording file %s; boxes: %s\n", n, qPrintable(s.recording.mainrecordingpath),
                qPrintable(monitor.dialogs.shownTexts().join('|')));
    return findings;
}
