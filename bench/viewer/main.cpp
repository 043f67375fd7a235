// Viewer benchmark: makes a 24-hour main recording at the fastest rate (one record per 0.7 s,
// 123 430 records) and a 1-hour one (5 144 records) with the record encoder and drawn chart
// columns, then times what the viewer does with them. The files are removed afterwards.
//
// Usage: bench_viewer [--dir FOLDER] [--repeat N]
// Each file is measured in a process of its own (--measure FILE), so that the peak resident
// memory of one does not hide the other's.

#include "benchtargets.h"
#include "formatdetection.h"
#include "recordvalues.h"
#include "viewerpaint.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace recording;

namespace {

// The peak resident memory of this process so far, from ru_maxrss (kilobytes on Linux). A peak
// never falls, so a second file measured in the same process could hide below the first one's
// peak; that is why each file gets a child process.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A recording of n records as the live chart would make it: each record one drawn column.
QString makeRecording(const QString &folder, const QDateTime &start, qint64 n)
{
    // This record goes to the writer at its creation and becomes record 1, so the loop starts at k
    // = 2 and n records are written in all. The fields set here stay the same in every later
    // record except the column, the note and the wait minutes.
    Type4Values v;
    v.mainTempText = "-196";
    v.extraTempText = "-190";
    v.tmbTempText = "20";
    v.tempSetpointText = "-190";
    v.vesselText = "18";
    v.pressMbar = 120;
    v.lineLength = 300;
    v.pressCalLow = 100;
    v.presIntText = "600";
    v.pressureScale = 1;
    v.flowAdjustMbar = 10;
    v.supplyHex = "26A";
    v.pixels = headerPixels(4);
    auto writer = RecordWriter::create(folder, RecordingKind::Main, start, encodeType4(v).record.bytes());
    if (!writer)
        return {};
    ChartImage chart;
    int lastMain = 281, lastPress = 300;
    for (qint64 k = 2; k <= n; ++k) {
        // x cycles through the columns 1..600 (k = 599 gives 600, k = 600 gives 1). The main trace
        // steps up one pixel every 37 records over 20 steps (281 down to 262), and the pressure
        // trace every 11 records over 40 (302 down to 263).
        const int x = int(k % 600) + 1;
        const int main = 281 - int(k / 37 % 20);
        const int press = 302 - int(k / 11 % 40);
        // The column is cleared first, so when x wraps it overwrites the column drawn 600 records
        // earlier. Each line starts at x - 1 so that it joins the previous column's end point.
        chart.fillBox(x, 0, x, 400, ChartImage::background);
        chart.line(x - 1, 85, x + 1, 85, qRgb(220, 220, 220));
        chart.line(x - 1, lastMain, x, main, ChartImage::black);
        chart.line(x - 1, lastPress, x, press, qRgb(100, 100, 128));
        chart.line(x - 1, 390, x, 390, ChartImage::black);
        lastMain = main;
        lastPress = press;
        v.pixels = chart.storedColumn(x - 1, 401);
        // Only every 5000th record carries a note: 24 in the 24-hour file (k = 5000 to 120000) and
        // one in the 1-hour file.
        v.note = k % 5000 == 0 ? QStringLiteral("note %1").arg(k) : QString();
        v.waitMinutes = double(k);
        // A failed append abandons the file with an empty path, which main reports as recordings
        // that could not be written.
        if (!writer->append(encodeType4(v).record.bytes()))
            return {};
    }
    writer->close();
    return writer->path();
}

// The middle of a sorted copy. For an even count this is the upper of the two middle values, not
// their mean; with the default 5 runs it is the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double openPaint = 0, loadEnd = 0, fullScale = 0, zoom = 0, coldFullScale = 0;
    long rssKb = 0;
};

// Runs repeat rounds on one file. Each round times the opening with its first paint, then three
// repaints at different column steps and first records. The file and paint state left by the last
// round are reused for the cold measure at the end.
Figures measure(const QString &path, int repeat)
{
    const long before = peakRssKb();
    Figures f;
    ChartImage chart;
    std::vector<double> open, end, full, zoom;
    DisplayedFile file;
    PaintState state;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        t.start();
        auto source = FileSource::open(path);
        ViewerFormat format;
        bepaalformaat(source.get(), path, QDir(path).absolutePath(), format);
        file = displayedFile(path, format);
        // The state is reset each round, so the first paint of a round starts fresh and not from
        // the previous round's last view.
        state = PaintState();
        loadenvulscherm(chart, file, *source, state, false);
        open.push_back(t.nsecsElapsed() / 1e6);

        // Each repaint changes only the step and first record and paints again from the open
        // source. Its time therefore leaves out opening and format detection.
        const auto timed = [&](float columnstep, qint32 first) {
            QElapsedTimer p;
            p.start();
            state.columnstep = columnstep;
            state.viewfirstrecord = first;
            loadenvulscherm(chart, file, *source, state, false);
            return p.nsecsElapsed() / 1e6;
        };
        end.push_back(timed(1, 327670));
        full.push_back(timed(fullScaleRequest, 1));
        zoom.push_back(timed(300 - 1000, 1));
    }
    f.openPaint = median(open);
    f.loadEnd = median(end);
    f.fullScale = median(full);
    f.zoom = median(zoom);

    // Cold: the file's pages dropped from the cache (they are clean after the writer's flush).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    // With the pages dropped, the file is opened anew and painted at full scale, so this time
    // includes reading from the disk.
    QElapsedTimer t;
    t.start();
    auto source = FileSource::open(path);
    state.columnstep = fullScaleRequest;
    loadenvulscherm(chart, file, *source, state, false);
    f.coldFullScale = t.nsecsElapsed() / 1e6;
    // How far the peak rose during the measure: 0 if it never went above what the process already
    // held when the measure began.
    f.rssKb = peakRssKb() - before;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set before QGuiApplication exists, so the benchmark needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addOption({"dir", "folder for the recordings (default: beside the program)", "folder"});
    cli.addOption({"repeat", "runs of each warm measurement (median)", "n", "5"});
    cli.addOption({"measure", "measure one recording and print its figures", "file"});
    cli.addHelpOption();
    cli.process(app);
    // The child's branch. It prints six numbers on one line, in the order inChild reads them back
    // into Figures.
    if (cli.isSet("measure")) {
        // The font is loaded before measure starts, so its loading falls in no timing.
        ChartImage::font();
        const Figures f = measure(cli.value("measure"), qMax(1, cli.value("repeat").toInt()));
        std::printf("%.3f %.3f %.3f %.3f %.3f %ld\n", f.openPaint, f.loadEnd, f.fullScale, f.zoom,
                    f.coldFullScale, f.rssKb);
        return 0;
    }
    const QString base = cli.isSet("dir") ? cli.value("dir") : QCoreApplication::applicationDirPath();
    // QTemporaryDir removes the folder, and the recordings in it, when dir goes out of scope at
    // any return.
    QTemporaryDir dir(base + "/viewer-bench-XXXXXX");
    if (!dir.isValid()) {
        out("bench_viewer: no folder for the recordings in " + base);
        return 1;
    }
    const int repeat = qMax(1, cli.value("repeat").toInt());

    ChartImage::font();   // loaded once, outside the measurements
    QElapsedTimer make;
    make.start();
    // At 0.7 s a record, 123430 records span 86401 s (24 hours) and 5144 span 3600.8 s (one hour).
    const QString day = makeRecording(dir.path(), QDateTime({2024, 5, 6}, {0, 0}), 123430);
    const QString hour = makeRecording(dir.path(), QDateTime({2024, 5, 7}, {9, 0}), 5144);
    if (day.isEmpty() || hour.isEmpty()) {
        out("bench_viewer: the recordings could not be written");
        return 1;
    }
    out(QStringLiteral("made %1 bytes and %2 bytes in %3 s")
            .arg(QFileInfo(day).size()).arg(QFileInfo(hour).size())
            .arg(make.elapsed() / 1000.0, 0, 'f', 1));

    // Reruns this program with --measure. A child that runs past 300 s, exits non-zero or prints
    // other than six fields counts as a failed measurement.
    const auto inChild = [&](const QString &path, Figures &f) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--measure", path, "--repeat", QString::number(repeat)});
        if (!child.waitForFinished(300'000) || child.exitCode() != 0)
            return false;
        const QStringList v = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
        if (v.size() != 6)
            return false;
        f = {v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
             v[5].toLong()};
        return true;
    };
    Figures h, d;
    // The hour file is measured first. If it fails, the day file is not measured at all.
    if (!inChild(hour, h) || !inChild(day, d)) {
        out("bench_viewer: a measurement failed");
        return 1;
    }
    const auto row = [](const char *name, const Figures &f) {
        return QStringLiteral("%1: open_paint_ms=%2 load_end_ms=%3 fullscale_ms=%4 zoom_ms=%5 "
                              "cold_fullscale_ms=%6 rss_mb=%7")
            .arg(QLatin1String(name)).arg(f.openPaint, 0, 'f', 1).arg(f.loadEnd, 0, 'f', 1)
            .arg(f.fullScale, 0, 'f', 1).arg(f.zoom, 0, 'f', 1).arg(f.coldFullScale, 0, 'f', 1)
            .arg(f.rssKb / 1024.0, 0, 'f', 1);
    };
    out(row("1h", h));
    out(row("24h", d));
    out(QStringLiteral("file_mb=%1 open_paint_ms=%2 load_end_ms=%3 fullscale_ms=%4 zoom_ms=%5 "
                       "cold_fullscale_ms=%6 rss_24h_mb=%7 rss_1h_mb=%8")
            .arg(QFileInfo(day).size() / 1e6, 0, 'f', 0).arg(d.openPaint, 0, 'f', 1)
            .arg(d.loadEnd, 0, 'f', 1).arg(d.fullScale, 0, 'f', 1).arg(d.zoom, 0, 'f', 1)
            .arg(d.coldFullScale, 0, 'f', 1).arg(d.rssKb / 1024.0, 0, 'f', 1)
            .arg(h.rssKb / 1024.0, 0, 'f', 1));
    bench::Targets targets;
    // All four warm times must stay under 500 ms for both files. The cold full-scale time is
    // printed but has no target.
    for (const auto &[name, f] : {std::pair{"1h", h}, std::pair{"24h", d}}) {
        const QString n = QLatin1String(name) + QLatin1Char(' ');
        targets.below(n + QStringLiteral("open_paint_ms"), f.openPaint, 500, QStringLiteral("ms"));
        targets.below(n + QStringLiteral("load_end_ms"), f.loadEnd, 500, QStringLiteral("ms"));
        targets.below(n + QStringLiteral("fullscale_ms"), f.fullScale, 500, QStringLiteral("ms"));
        targets.below(n + QStringLiteral("zoom_ms"), f.zoom, 500, QStringLiteral("ms"));
    }
    // Memory may grow by at most 8 MB from the 1-hour file to the 24-hour one, which has 24 times
    // the records.
    targets.atMost(QStringLiteral("rss_24h_mb - rss_1h_mb"), (d.rssKb - h.rssKb) / 1024.0, 8, QStringLiteral("MB"));
    targets.print();
    return 0;
}
