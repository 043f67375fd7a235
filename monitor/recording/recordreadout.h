#pragma once
// The record readout of the data viewer: which record a chart column stands for, and the
// values of that record as the viewer shows them. Type-4 records become the text beside the
// chart; type-2 and type-3 records become lines printed into the band below their 170-row
// chart, with the sensor-busy mark and the valve bars. Everything here is a plain function of
// the record's bytes (and the user's locale); the window draws what it returns.

#include "chartimage.h"
#include "recordlayout.h"
#include "viewerpaint.h"

#include <QLocale>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace recording {

// --- Number texts -------------------------------------------------------------------------

// Digits, a minus sign before a negative value, no blank; a fraction with the locale's decimal
// separator and a zero before it below one; up to 15 significant digits.
QString plainNumber(double v, const QLocale &locale);
// The same for a single-precision value: up to 7 significant digits.
QString plainNumber(float v, const QLocale &locale);
// A blank before a value of zero or more, a minus sign before a negative one; always a point,
// no zero before it below one, no trailing zeros: " 3", "-2", " .5".
QString signedNumber(double v);
// Rounded to two decimals (halves away from zero), then as a signed number: " 1.56", " .13".
QString twoDecimalNumber(double v);
// Rounded to two decimals (halves away from zero), exactly two decimals in the locale's format
// (its separator and digit grouping).
QString regionalTwoDecimal(double v, const QLocale &locale);

// The clock time of minute m of a file started at filestartminutes after midnight: one day
// taken off once past 1440 (1440 itself stays), "9hr05", "24hr00".
QString clockText(qint64 m, qint32 filestartminutes);

// --- Record selection ---------------------------------------------------------------------

struct RecordChoice {
    qint64 record = 0;   // the record read (from 1); 0: the file holds no whole record
    int column = 0;      // the cursor's column, moved to just past the data when it lay beyond
    bool moved = false;  // the column was moved
};

// The record behind chart column `column`. `offset` is -1 for the 868-byte PID recordings
// (their readout takes the record one column to the left) and 0 otherwise. A column right of
// the data moves to the column just past the last record, and the last whole record is read
// (there is none after it). In the full-scale view (window.columnstep above 1) the record is
// the one painted in that column.
RecordChoice selectRecord(int column, const ViewWindow &window, qint64 fileBytes, int recordLength, int offset);

// --- Type 4: the text beside the chart ----------------------------------------------------

struct ReadoutContext {
    qint64 record = 1;               // the record read: the time lines count from it
    qint32 filestartminutes = 0;     // the file's start, minutes after midnight
    bool ism26 = false;              // the connected pump is an M26 (PID recordings' line length)
    QString degreesign = QString(QChar(0xB0));
    QLocale locale;
    int lineHeight = 12;             // the chart font's text line (ChartImage::lineHeight())
};

struct Type4Readout {
    QString note;                        // the record's note without its blanks
    std::optional<qint16> graphsetpoint; // the record's set point (0 becomes -190)
    std::optional<QString> text;         // the lines, CR LF between them
    // False when a value did not fit 16 bits (alarm, set point, heater): the readout ended
    // there, and what is unset above stays as it was on screen.
    bool complete = false;
};

Type4Readout type4Readout(const Record &record, const ReadoutContext &context);

// --- Types 2 and 3: the band below the chart ----------------------------------------------

inline constexpr QRgb bandColour = 0xffc8c8c8;       // RGB(200, 200, 200)
inline constexpr QRgb cursorTickColour = 0xff6464ff; // RGB(100, 100, 255)
inline constexpr int bandTop = 170;
inline constexpr int bandRight = 601;
inline constexpr int bandBottom = 407;
inline constexpr int bandFirstLine = 171;

struct PrintedLine {
    int x = 0;
    int y = 0;
    QString text;
    bool operator==(const PrintedLine &) const = default;
};

struct BandReadout {
    int x = 0;                           // the cursor column the band is drawn at
    std::optional<QString> note;         // for savetextveld (type 3 only)
    std::optional<qint16> graphsetpoint;
    bool band = false;                   // the band was cleared and the column's tick drawn
    std::vector<PrintedLine> lines;      // in the order printed
    std::optional<QRgb> sensbusy;        // sensbusyshape moved to x + sensbusyLeft, shown in this colour
    int sensbusyLeft = 0;
    std::optional<QRect> openbar, closebar;   // the valve bars (868-byte PID recordings)
    bool complete = false;               // false: ended at a value that did not fit 16 bits
};

// The sensor-busy mark's colour for a sens1busy value and the blockdosing byte.
QRgb sensbusyColour(qint32 sens1busy, qint32 blockdosing);

// A type-2 record (1604 bytes) at column x.
BandReadout type2Readout(const Record &record, int x, const ReadoutContext &context);
// A type-3 record (868 bytes, or the older 860) at column x.
BandReadout type3Readout(const Record &record, int x, const ReadoutContext &context);

// The band as the readout draws it: cleared, the column's tick, then the lines in the chart's
// font, one text line (ChartImage::lineHeight()) each.
void paintBand(ChartImage &chart, const BandReadout &readout);

} // namespace recording
