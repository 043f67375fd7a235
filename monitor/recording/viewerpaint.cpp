/*
 * Paints a recording into the viewer's chart, one record per column. resolveWindow turns the
 * request held in PaintState into a window, and recordOfColumn maps each column to a record.
 * loadenvulscherm reads that record, copies its pixel rows and queues its note in ChartNotes, then
 * prints each label 90 columns later or at the end. The resolved window is written back into
 * PaintState, and the slider and time labels come from that same window.
 */
#include "viewerpaint.h"

#include "recordvalues.h"

#include <cmath>

namespace recording {

// prev and y keep their values, but with every xend at -200 the next add starts at row 5.
void ChartNotes::clear()
{
    for (ChartNote &n : entries) {
        n.x = -200;
        n.xend = -200;
    }
    index = 0;
}

int ChartNotes::add(const QString &text, int x, int xend)
{
    // The previous entry's xend decides the stacking: a note reaching column 140 followed by one
    // at column 120 goes 11 rows lower.
    y = entries[prev].xend > x ? y + rowStep : firstRow;
    if (y > lastRow)
        y = firstRow;
    const int i = index;
    entries[i] = ChartNote{text, x, y, xend};
    prev = i;
    index = (i + 1) % size;
    return i;
}

namespace {

// The fallback stands in for a result toLong cannot give, such as a value beyond qint32 or NaN.
qint32 roundLong(double v, qint32 fallback)
{
    return toLong(v).value_or(fallback);
}

} // namespace

// Only U+0020 is stripped; tabs stay, and a text of blanks alone gives an empty string.
QString trimBlanks(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == u' ')
        ++a;
    while (b > a && s.at(b - 1) == u' ')
        --b;
    return s.mid(a, b - a);
}

ViewWindow resolveWindow(float columnstep, qint32 viewfirstrecord, qint64 records)
{
    ViewWindow w{columnstep, viewfirstrecord};
    if (w.columnstep > 1)
        w.columnstep = fullScaleRequest;   // a repainted full-scale view is recomputed
    // With 11600 records perColumn is 20, so 580 columns span the file; files of at most 580
    // records get 1, making their full scale the normal view.
    const float perColumn = qMax(1.0f, float(records) / 580.0f);
    if (w.columnstep == fullScaleRequest) {
        w.columnstep = perColumn;
        w.viewfirstrecord = 1;
    } else if (w.columnstep < 0) {
        // A columnstep of -700 is a click at column 300; with perColumn 20 the view starts at
        // record 5900, 100 records before the clicked one.
        const qint32 clicked = roundLong(double(w.columnstep) + 1000, 0);
        w.viewfirstrecord = roundLong(double(perColumn) * clicked - 100, 1);
        w.columnstep = 1;
    }
    w.viewfirstrecord = qMax<qint32>(w.viewfirstrecord, 1);
    // The first record stays at least 250 records before the end: 11600 records allow at most
    // 11350, and files of 250 or fewer start at 1.
    if (double(records) - 250 < w.viewfirstrecord)
        w.viewfirstrecord = qMax<qint32>(roundLong(double(records) - 250, 1), 1);
    return w;
}

qint64 recordOfColumn(int column, const ViewWindow &w)
{
    // In full scale, column 0 shows record round(columnstep), not 1. With step 20, column 600 asks
    // for record 12020, which lies beyond an 11600-record file and ends the painting loop.
    if (w.columnstep > 1)
        return qint64(std::nearbyint(float(column + 1) * w.columnstep));
    return qint64(w.viewfirstrecord) + column;
}

SliderSetting sliderSetting(qint32 viewfirstrecord, qint64 records)
{
    // With 11600 records Max is 1135, and first record 5900 gives Value 590; nearbyint rounds
    // halves to even under the default rounding mode.
    const double m = qBound(600.0, double(records) - 250, 327670.0);
    return {int(std::nearbyint(viewfirstrecord / 10.0)), int(std::nearbyint(m / 10))};
}

QString hoursMinutes(qint32 minutes)
{
    return QString::number(minutes / 60) + QStringLiteral("hr")
           + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TimeLabels timeLabels(const ViewWindow &w, qint32 filestartminutes)
{
    const auto clock = [filestartminutes](qint64 t) {
        // A day is subtracted only above 1440 and only once, so exactly 1440 shows as 24hr00.
        qint64 c = t + filestartminutes;
        if (c > 1440)
            c -= 1440;
        return hoursMinutes(qint32(c));
    };
    // Seconds are divided down to whole minutes: first record 3601 in the normal view gives 60
    // (1hr00), and the last column gives 4201 / 60 = 70 (1hr10).
    const qint64 first = qint64(std::nearbyint(double(w.columnstep) * w.viewfirstrecord)) / 60;
    const qint64 last =
        qint64(std::nearbyint(double(w.columnstep) * lastColumn + w.viewfirstrecord)) / 60;
    return {hoursMinutes(qint32(first)), clock(first), hoursMinutes(qint32(last)), clock(last)};
}

PaintResult loadenvulscherm(ChartImage &chart, const DisplayedFile &file,
                            const RecordSource &source, PaintState &state, bool skipTexts,
                            const std::function<void(int column)> &columnPainted)
{
    PaintResult result;
    const Layout *layout = file.layout();
    // A file whose record length differs from its layout's is neither painted nor changes state.
    if (!layout || file.recordLength != layout->length)
        return result;
    result.painted = true;

    const RecordingReader reader(source, file.recordLength);
    const ViewWindow w = resolveWindow(state.columnstep, state.viewfirstrecord, reader.recordCount());
    // Writing the window back turns a full-scale or zoom request into the plain window that the
    // next scroll starts from.
    state.columnstep = w.columnstep;
    state.viewfirstrecord = w.viewfirstrecord;
    result.fullScale = w.columnstep > 1;
    result.slider = sliderSetting(w.viewfirstrecord, reader.recordCount());

    ChartNotes &notes = state.notes;
    notes.clear();
    notes.y = ChartNotes::firstRow;
    int printIndex = 0;
    const QByteArray blankNote(noteLength, ' ');

    int i = 0;
    for (; i <= lastColumn; ++i) {
        const auto bytes = reader.record(recordOfColumn(i, w));
        // A record that cannot be read ends the painting at this column.
        if (!bytes)
            break;
        const Record rec(*layout, *bytes);
        for (int y = 0; y < layout->paintedRows; ++y)
            chart.setPixel(i, y, fromStoredColour(rec.pixel(y)));

        const QByteArray note = rec.noteBytes();
        // Column 0's note is never shown; a note of blanks only, or one starting with a NUL byte,
        // counts as none.
        if (i > 0 && note != blankNote && note.at(0) != '\0') {
            if (state.skipnexttext) {
                state.skipnexttext = false;
            } else if (skipTexts) {
                state.skipnexttext = true;
            } else {
                const QString text = trimBlanks(decodeAnsi(note));
                notes.add(text, i, i + ChartImage::noteExtent(text));
            }
        }
        // A label is printed 90 columns after its own, once the columns it covers are painted.
        ChartNote &due = notes.entries[printIndex];
        // One entry is checked per column, in the order notes were stored; each column stores at
        // most one note.
        if (due.x == i - 90) {
            chart.text(due.x, due.y, trimBlanks(due.text));
            due.x = -200;
            printIndex = (printIndex + 1) % ChartNotes::size;
        }
        if (columnPainted)
            columnPainted(i);
    }
    result.columns = i;

    // The line is drawn only when the data end before column 600; after a complete loop i is 601.
    if (i < lastColumn) {
        result.endLineX = i + 1;
        chart.line(i + 1, 0, i + 1, 400, endLineColour);
    }
    // Notes from the last 90 painted columns are printed here; entries already printed carry x
    // -200 and are skipped.
    for (int j = printIndex; j != notes.index; j = (j + 1) % ChartNotes::size) {
        ChartNote &n = notes.entries[j];
        if (n.x > 0) {
            chart.text(n.x, n.y, trimBlanks(n.text));
            n.x = -200;
        }
    }
    result.labels = timeLabels(w, file.startMinutes);
    // One text line of the chart's font below the other, each on the chart's background: the
    // traces of the pump state and the minute marks run through the rows of the second line.
    const int nextLine = timeLabelRow + ChartImage::lineHeight();
    const auto label = [&chart](int x, int y, const QString &text) {
        chart.fillBox(x, y, x + ChartImage::textWidth(text), y + ChartImage::lineHeight() - 1, chart.backgroundColour());
        chart.text(x, y, text);
    };
    label(5, timeLabelRow, result.labels.firstElapsed);
    label(5, nextLine, result.labels.firstClock);
    label(550, timeLabelRow, result.labels.lastElapsed);
    label(550, nextLine, result.labels.lastClock);
    if (result.fullScale)
        chart.text(250, 200, QStringLiteral("FULL scale, click to zoom"));
    return result;
}

} // namespace recording
