#pragma once
// The strip chart Pic1 of the PID window, one pixel column per main tick: the rows of the
// traces with the automatic scale, the column with its shift, the clear under the notes, and
// the notes. Internal to the main loop; the steps read and write core::shared().PIDform.

#include <QRgb>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace pid {

// A driver call that failed: the loop's step ends, the loop goes on.
struct StepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The rows of one tick; a trace the mode does not compute stays 0.
struct TraceRows {
    qint32 temp = 0, flow = 0, press = 0, tmb = 0, copy = 0, presww = 0, zero = 0, heater = 0;
    QRgb heatercolour = 0xff0000ff;
};

// Whole number nearest to v, halves to the even one.
qint32 cint(double v);

// The driver's values as numbers; StepFailure when the driver cannot answer. Temperatures:
// a text beginning with "<" or ">" counts as 0.
double adcvalue(qint32 sensor, qint32 kind);
double presetvalue(qint32 row, qint32 column);
double registervalue(qint32 reg);

// Cleared, at column 0, zero line locked at the present zero flow (scroll offset kept).
void restartchart();
// Rows of the flow, pressure, TMB, copy, pressure-wanted and zero traces with the automatic
// scale, the pressure labels, then the heater row and colour.
void moderows(TraceRows &rows, bool mode22);
void heaterrow(TraceRows &rows);
// The temperature row (and the steps label in steps mode).
void temperaturerow(TraceRows &rows, bool mode6);
// The hourly reset of the scale from the running pressure (mode 22 with "auto scale").
void hourlyscalereset();
// Advance (with the shift at the right edge), clear under notes, set point and traces.
void drawcolumn(const TraceRows &rows, bool mode22);
void storerows(const TraceRows &rows);
// Every note that still reaches into the chart, at its scrolled place.
void printnotes();

// Writes a note: textinfilebox := text, then savetextbutton_Click.
void writenote(const QString &text);

} // namespace pid
