// viewershots OUTDIR: the data viewer reading back recordings made against the real driver and
// the simulated pump, saved as PNGs. Not a test: a program to look at the window (under Xvfb,
// or offscreen).
//
// The monitor runs as for a user; "datalog" records a main recording (the recording tick is
// also run every 20 ms on top of the scheduler's, so the file fills in seconds) while the pump
// is switched off and on and raises an alarm, and the PID window's writer records a type-3
// file beside it. Then the viewer lists the files, loads the main recording, reads a record,
// shows the full scale and the enlarged file list, and reads a record of the PID recording.
#include "chartbox.h"
#include "graphicsform2.h"
#include "kv_savescreen.h"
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
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// A column of the PID window's strip chart as its sample leaves it: the pressure trace and
// the dose marks.
void drawPidColumn(recording::ChartImage &pic, int x, int n)
{
    pic.fillBox(x, 0, x, 169, recording::ChartImage::pidBackground);
    for (int row : {40, 85, 130})
        pic.setPixel(x, row, qRgb(200, 200, 200));
    const int y = int(std::lround(100 - 40 * std::sin(n / 12.0)));
    pic.fillBox(x, y, x, y + 1, qRgb(0, 0, 255));
    if (n % 15 < 3)
        pic.fillBox(x, 150, x, 165, qRgb(0, 160, 0));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    int findings = 0;
    const auto save = [&](QWidget *w, const char *name) {
        app.processEvents();
        findings += screencheck::shot(w, out, QString::fromLatin1(name).remove(QStringLiteral(".png")));
    };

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

    // The PID window's recording beside the main one.
    recording::startrecordfile();

    // The pump's story along the samples.
    const std::pair<int, std::function<void(sim::PumpSim &)>> story[] = {
        {300, [](sim::PumpSim &p) { p.setPumpOn(false); }},
        {480, [](sim::PumpSim &p) { p.setPumpOn(true); }},
        {760, [](sim::PumpSim &p) { p.setRam(0x119, QByteArray(1, '\x20')); }},
        {900, [](sim::PumpSim &p) { p.setRam(0x119, QByteArray(1, '\x00')); }},
    };
    const int samples = 1300;
    int n = 0;
    QTimer fast;
    QObject::connect(&fast, &QTimer::timeout, [&] {
        {
            core::DriverBracket tick;
            viewer->Mainloop();
            auto &pid = s.PIDform;
            pid.PIXsaveplek = n % recording::ChartImage::pidWidth;
            drawPidColumn(pid.Pic1, pid.PIXsaveplek, n);
            qint16 column = 0;
            recording::writerecordtype3(column);
        }
        ++n;
        for (const auto &[at, step] : story)
            if (n == at)
                step(monitor.pump());
        if (n == samples)
            fast.stop();
    });
    fast.start(20);
    monitor.waitfor([&] { return n >= samples; }, 180000);
    viewer->stopoption->setChecked(true);
    s.PIDform.pidrecording = false;
    s.recording.pidfile.reset();

    // Earlier recordings beside it (copies of it under the names of earlier starts).
    const QString folder = QFileInfo(s.recording.mainrecordingpath).path() + QLatin1Char('/');
    for (const char *earlier : {"2026_11_30__08_15.frc", "2026_12_01__07_50.frc", "2026_12_03__13_05.frc",
                                "2026_12_08__09_40.frc", "2026_12_10__16_20.frc"})
        QFile::copy(s.recording.mainrecordingpath, folder + QString::fromLatin1(earlier));

    // The main recording read back: the list, the file loaded, a record read out.
    viewer->Form_Load();
    viewer->loadonselectoption->setChecked(false);
    const QString mainName = QFileInfo(s.recording.mainrecordingpath).fileName();
    const QList<QListWidgetItem *> line = viewer->naamfilebox->findItems(mainName, Qt::MatchExactly);
    if (line.isEmpty()) {
        std::fprintf(stderr, "%s is not listed\n", qPrintable(mainName));
        return 1;
    }
    viewer->naamfilebox->setCurrentItem(line.first());
    viewer->loadbutton->click();
    QTest::mouseClick(viewer->graphbox1, Qt::LeftButton, {}, QPoint(420, 120));
    save(viewer, "viewer-readout.png");

    viewer->fullscalebutton->click();
    save(viewer, "viewer-fullscale.png");
    QTest::mouseClick(viewer->graphbox1, Qt::LeftButton, {}, QPoint(300, 200));   // back to the normal view

    viewer->Clearbutton->click();
    viewer->naamfileclickbutton->click();
    save(viewer, "viewer-filelist.png");
    viewer->naamfileclickbutton->click();

    // The PID recording: its band below the 170-row chart.
    viewer->isM26check->setChecked(true);
    const QString pidName = QFileInfo(s.recording.pidrecordingpath).fileName();
    const QList<QListWidgetItem *> pidLine = viewer->naamfilebox->findItems(pidName, Qt::MatchExactly);
    if (pidLine.isEmpty()) {
        std::fprintf(stderr, "%s is not listed\n", qPrintable(pidName));
        return 1;
    }
    viewer->naamfilebox->setCurrentItem(pidLine.first());
    viewer->loadbutton->click();
    QTest::mouseClick(viewer->graphbox1, Qt::LeftButton, {}, QPoint(150, 60));
    save(viewer, "viewer-pid.png");

    std::printf("%d samples; %s and %s; boxes: %s\n", n, qPrintable(mainName), qPrintable(pidName),
                qPrintable(monitor.dialogs.shownTexts().join('|')));
    return findings;
}
