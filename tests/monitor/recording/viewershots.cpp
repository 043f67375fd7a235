// viewershots OUTDIR: the data viewer with a recording painted into it, saved as PNGs (the
// normal view and the full scale). Not a test: a program to look at the window (under Xvfb,
// or offscreen). The recording is made here with drawn columns and notes, as a live chart
// would have left them.
#include "graphicsform2.h"
#include "recordingwindows.h"

#include "sharedstate.h"

#include "chartimage.h"
#include "recordingfile.h"
#include "recordvalues.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace recording;

// A cooling and pumping run drawn column by column: grid, temperature, pressure, heater.
QString makeRecording(const QString &folder)
{
    ChartImage chart;
    const QDateTime start({2024, 3, 7}, {9, 5});
    QByteArray header = Record(type4Layout()).bytes();
    Record h(type4Layout());
    const std::vector<qint32> text = headerPixels(4);
    for (int y = 0; y < 401; ++y)
        h.setPixel(y, text[y]);
    h.setValue(Field::setpoint, -185);
    auto writer = RecordWriter::create(folder, RecordingKind::Main, start, h.bytes());
    if (!writer)
        return {};
    int lastTemp = 85 - 20, lastPress = 382, lastHeat = 382;
    const char *notes[] = {"pump ON", "ALARM", "empty", "pump OFF"};
    for (int k = 0; k < 900; ++k) {
        const int x = k % 600 + 1;
        if (x == 1)
            chart.clear();
        for (int row : {35, 85, 135, 185, 235, 281})
            chart.setPixel(x, row, qRgb(220, 220, 220));
        for (int row : {302, 342, 382})
            chart.setPixel(x, row, qRgb(190, 220, 190));
        const double t = 20 - 206 * (1 - std::exp(-k / 120.0)) + 3 * std::sin(k / 9.0);
        const int temp = int(std::lround(85 - t));
        chart.line(x - 1, lastTemp, x, temp, qRgb(0, 0, 0));
        const int press = int(std::lround(382 - 0.8 * (60 + 25 * std::sin(k / 40.0))));
        chart.line(x - 1, lastPress, x, press, qRgb(100, 100, 128));
        const int heat = int(std::lround(382 - 0.4 * (k % 200 < 100 ? 80 : 20)));
        chart.line(x - 1, lastHeat, x, heat, k % 200 < 100 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
        lastTemp = temp;
        lastPress = press;
        lastHeat = heat;
        chart.line(x - 1, 388, x, 388, qRgb(0, 0, 0));
        chart.line(x - 1, 390, x, 390, qRgb(0, 0, 0));
        Record r(type4Layout());
        const std::vector<qint32> column = chart.storedColumn(x - 1, 401);
        for (int y = 0; y < 401; ++y)
            r.setPixel(y, column[y]);
        if (k % 150 == 60)
            r.setNote(QLatin1String(notes[(k / 150) % 4]));
        r.setValue(Field::maintemp, qint32(std::lround(t)));
        r.setValue(Field::setpoint, -185);
        writer->append(r.bytes());
    }
    writer->close();
    return writer->fileName();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    core::ScopedSharedState state;
    registerRecordingWindows(state.state().forms);
    QDir().mkpath(recordingFolder());
    const QString name = makeRecording(recordingFolder());
    if (name.isEmpty())
        return 1;

    auto *w = state.state().forms.touchAs<GraphicsForm2>(QStringLiteral("GraphicsForm2"));
    core::RecordingState &r = state.state().recording;
    r.selectedfilename = name;
    r.viewfirstrecord = 150;
    w->show();
    w->chart.clear();   // as a load clears the chart before it paints
    w->loadenvulscherm();
    app.processEvents();
    w->grab().save(QDir(out).filePath(QStringLiteral("viewer-normal.png")));

    w->columnstep = 1000;
    w->chart.clear();
    w->loadenvulscherm();
    app.processEvents();
    w->grab().save(QDir(out).filePath(QStringLiteral("viewer-fullscale.png")));
    return 0;
}
