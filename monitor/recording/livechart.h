#pragma once
// The live chart of the data viewer: one pixel column per sample in graphbox1, which the main
// recording stores column by column. Rows, colours, grid, state bars, minute marks and the order
// of drawing are therefore the look of every recording; they are plain functions and one class
// on the chart image, so that they are checked without a window.
//
// Samples take columns 1 to 600. Each trace segment runs from (plotcolumn - 1, the trace's last
// row) to (plotcolumn, its new row) and leaves out its end point, so a sample completes column
// plotcolumn - 1, which is the column the recording stores.

#include "chartimage.h"
#include "viewerpaint.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace recording {

// --- Rows ---------------------------------------------------------------------------------

namespace liverows {
inline constexpr int temperatureZero = 85;   // 0 degrees C; one row per degree, warmer higher
inline constexpr int pressureZero = 382;     // 0 mbar and 0 % heater
inline constexpr int flowZero = 84;          // 0 % flow allowed
inline constexpr int stateBase = 390;        // the pump state's bars: 390, 388, 386
inline constexpr int firstSampleColumn = 1;
inline constexpr int lastSampleColumn = 600;
inline constexpr int shiftColumns = 30;      // the chart moves left by this much past column 600
inline constexpr int setpointLineEnd = 620;  // set-point lines run on past the box's edge
} // namespace liverows

// A number rounded to the nearest whole, halves to the even neighbour; none outside 16 bits.
std::optional<qint16> nearest16(double v);

std::optional<qint16> temperatureRow(double degrees);   // nearest(85 - v)
std::optional<qint16> pressureRow(double mbar);         // nearest(382 - 0.8 v)
std::optional<qint16> heaterRow(double percent);        // nearest(382 - 0.4 v)
std::optional<qint16> flowRow(double percent);          // 84 - nearest(0.3 v)
std::optional<qint16> setpointRow(qint16 degrees);      // 85 - v

// --- Colours ------------------------------------------------------------------------------

namespace livecolours {
inline constexpr QRgb black = 0xff000000;
inline constexpr QRgb extra = 0xff00b600;       // RGB(0, 182, 0)
inline constexpr QRgb pressure = 0xff646480;    // RGB(100, 100, 128)
inline constexpr QRgb fineheat = 0xff00ff00;    // heater while the regulation is fine (101)
inline constexpr QRgb blue = 0xff0000ff;        // heater otherwise, and the flow
inline constexpr QRgb setpoint = 0xffffffff;
inline constexpr QRgb temperatureGrid = 0xffdcdcdc;   // RGB(220, 220, 220)
inline constexpr QRgb pressureGrid = 0xffbedcbe;      // RGB(190, 220, 190)
} // namespace livecolours

// --- Set points ---------------------------------------------------------------------------

enum class SetpointSource { None, MainPreset, ExtraPreset, PumpSetpoint };

// What a working mode plots and where its set point comes from.
struct SetpointMode {
    bool plotmain = false;
    bool plotextra = false;
    SetpointSource source = SetpointSource::None;
};
SetpointMode setpointmode(qint16 workingmode);

// The boost set point in counts: 25 beyond the set point and a further 1/5.35 of the distance
// left to count 444. None when a step leaves 16 bits.
std::optional<qint16> berekenboostsetpoint(qint16 stips);
// The autoflow set point in counts: the set point plus the pump's offset.
std::optional<qint16> berekenautoflowsetpoint(qint16 stips, qint16 autoflowoffset);

// The boost line from firmware 7.63 with option bit 0x200; the autoflow line from 8.60 with the
// calibration window's box ticked and option bit 0x40.
bool boostlineshown(qint16 firmwareversion, qint16 pumpoptionbits);
bool autoflowlineshown(qint16 firmwareversion, bool autoflowcheck, qint16 pumpoptionbits);

// Legends: caption and top (10 rows above the line, so that the caption's underscore lies on it).
struct Legend {
    QString caption;
    int top = 0;
};
Legend setpointlegend(qint16 setpoint);
Legend boostlegend(qint16 boostsetpoint, const QString &degreesign);
Legend autoflowlegend(qint16 autoflowsetpoint, const QString &degreesign);
// The pump state's legend beside its bars.
Legend statuslegend(qint16 sleepingflag, qint16 pumpingflag);

// --- The chart ----------------------------------------------------------------------------

// One sample's values as the chart plots them.
struct LiveSample {
    bool recording = false;                 // a main recording is open: the column's note band is cleared
    qint16 sleepingflag = 0;
    qint16 pumpingflag = 0;
    qint16 graphsetpoint = -500;
    qint16 boostsetpoint = -500;
    qint16 AutoFlsetpoint = -500;
    bool boostline = false;                 // boostlineshown
    bool autoflowline = false;              // autoflowlineshown
    std::optional<double> maintemp;         // degrees; none: not plotted
    std::optional<double> extratemp;
    double pressure = 0;                    // mbar as shown
    double heaterpercent = 0;
    bool fineheat = false;                  // heatregulation 101
    double flowpercent = 0;
};

class LiveChart {
public:
    explicit LiveChart(ChartImage &chart) : m_chart(chart) {}

    ChartImage &chart() { return m_chart; }

    // The column drawn last: 0 after a full clear, then 1 to 600 (570 after a shift).
    qint16 plotcolumn = 0;
    // Each trace's last row: its next segment starts there.
    qint16 lastmainy = 0, lastextray = 0, lastpressurey = 0, lastheatery = 0, lastflowy = 0;
    qint16 lastsetpointy = 0, lastboosty = 0, lastautoflowy = 0;

    // Column 0 and the chart all background.
    void reset();
    // The grid lines from startcolumn on.
    void grid(int startcolumn);
    // The next sample's column. Past column 600 the chart moves 30 columns to the left (its
    // last 30 columns background) and the sample goes to column 570: true then, and the caller
    // draws the grid from 570 on.
    bool advance();
    // Steps of one sample after its column is chosen, in their order: the note band cleared
    // while recording, the state bars, the set-point lines with their lines ahead, then the
    // temperatures, pressure, heater and flow.
    void draw(const LiveSample &s);
    // A minute mark under the newest column.
    void minutemark();
    // The notes placed within the last 160 columns, printed again over the traces.
    void printnotes(const ChartNotes &notes, qint32 viewfirstrecord);

private:
    // A segment from the previous column's last row to this column's row, which is kept; a row
    // that could not be had draws nothing and keeps the last.
    void segment(qint16 &last, std::optional<qint16> row, QRgb colour);
    void setpointline(qint16 setpoint, qint16 &last);

    ChartImage &m_chart;
};

} // namespace recording
