#pragma once
// Painting a recording into the viewer's chart (loadenvulscherm): one record per pixel column,
// the records' notes as labels, the end-of-data line and the time labels. The window arithmetic
// is plain functions; the window only applies the slider setting and shows the chart.

#include "chartimage.h"
#include "recordingfile.h"

#include <QString>

#include <array>
#include <functional>

namespace recording {

// --- The note labels shared by the live chart, the note button and the painter ------------

struct ChartNote {
    QString text;
    int x = -200;      // column of the note; -200 free or printed
    int y = 0;         // pixel row of the label
    int xend = -200;   // x plus the label's width; -200 free
};

// A note without its leading and trailing blanks (only blanks: notes are padded with them).
QString trimBlanks(const QString &s);

class ChartNotes {
public:
    static constexpr int size = 21;
    static constexpr int rowStep = 11;
    static constexpr int firstRow = 5;
    static constexpr int lastRow = 66;

    std::array<ChartNote, size> entries;
    int index = 0;     // chartnoteindex: the entry filled next
    int prev = 0;      // chartnoteprev: the entry filled last
    int y = firstRow;  // chartnotey: the row of the last note

    // Every entry free and the next one 0 (the row is left alone).
    void clear();
    // Stores a note at column x reaching to xend: one row below the previous note while that
    // one reaches past x (rows 5, 16, ... 60, then 5 again), else row 5. Returns its entry.
    int add(const QString &text, int x, int xend);
};

// --- Window arithmetic --------------------------------------------------------------------

inline constexpr float fullScaleRequest = 1000;   // columnstep asking for the full-scale view
inline constexpr int lastColumn = 600;

struct ViewWindow {
    float columnstep = 1;       // records per column; above 1 in the full-scale view
    qint32 viewfirstrecord = 1; // record painted in column 0 of the normal view
};

// The window painted for a file of `records` whole records, from the request the window holds:
// columnstep 1000 asks for the full scale, a negative columnstep for a zoom at column
// columnstep + 1000 of the full-scale view; the first record is then kept within the file.
ViewWindow resolveWindow(float columnstep, qint32 viewfirstrecord, qint64 records);

// The record shown in a column.
qint64 recordOfColumn(int column, const ViewWindow &w);

struct SliderSetting {
    int value = 0;
    int max = 0;
};
// Value = first record / 10; Max = (records - 250, within 600..327670) / 10.
SliderSetting sliderSetting(qint32 viewfirstrecord, qint64 records);

// "1hr05"
QString hoursMinutes(qint32 minutes);

struct TimeLabels {
    QString firstElapsed;   // time from the file's start of column 0
    QString firstClock;     // its clock time
    QString lastElapsed;    // the same for column 600
    QString lastClock;
};
// One record counts as one second, whatever the file's sample interval.
TimeLabels timeLabels(const ViewWindow &w, qint32 filestartminutes);

// --- The painter --------------------------------------------------------------------------

// What the painter keeps between paintings (window state shared with the live chart).
struct PaintState {
    float columnstep = 1;
    qint32 viewfirstrecord = 1;
    bool skipnexttext = false;   // alternation of the "skip  texts" box
    ChartNotes notes;
};

struct PaintResult {
    bool painted = false;       // false: no layout to read, nothing drawn or changed
    int columns = 0;            // columns painted
    int endLineX = -1;          // the end-of-data line, -1 when the data fill every column
    bool fullScale = false;
    SliderSetting slider;
    TimeLabels labels;
};

inline constexpr QRgb endLineColour = 0xff6464ff;   // RGB(100, 100, 255)
inline constexpr int timeLabelRow = 370;

// Paints file (read from source) into chart from the window in state, as the viewer does on a
// load, a scroll, the full scale and a zoom. skipTexts is the "skip  texts" box. columnPainted,
// when given, runs after each column (the window refreshes the chart on screen meanwhile).
PaintResult loadenvulscherm(ChartImage &chart, const DisplayedFile &file,
                            const RecordSource &source, PaintState &state, bool skipTexts,
                            const std::function<void(int column)> &columnPainted = {});

} // namespace recording
