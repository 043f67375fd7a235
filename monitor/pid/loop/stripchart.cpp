/*
 * Computes, once per tick, the pixel row of each strip-chart trace from driver readings and the
 * PIDform state, then draws one column and prints the notes. drawcolumn joins each previous row,
 * held in the last* fields, to the new row in TraceRows, so storerows must run after it to set the
 * next tick's starting points. Every driver read goes through take, which throws StepFailure when
 * the driver is missing or a call fails, so a step stops midway with only part of its rows
 * computed. The automatic scale only raises dezeschaal, except for the hourly reset, and it writes
 * a "scale:" note while recording.
 */
#include "stripchart.h"

#include "pidloop.h"

#include "decoding.h"
#include "driverenums.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace pid {

namespace {

constexpr QRgb White = 0xffffffff;
constexpr QRgb Black = 0xff000000;
constexpr QRgb Orange = 0xffff8000;
constexpr QRgb Grey140 = 0xff8c8c8c;
constexpr QRgb Green = 0xff00ff00;
constexpr QRgb Blue = 0xff0000ff;

double variantnumber(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.startsWith(QLatin1Char('<')) || t.startsWith(QLatin1Char('>')))
            return 0;
        return core::valoftext(t);
    }
    return v.toDouble();
}

core::PumpDriver &pumpdriver()
{
    core::PumpDriver *d = core::driver();
    // Throwing instead of returning null means any read ends the whole step at once.
    if (!d)
        throw StepFailure("no driver");
    return *d;
}

template <class T>
double take(const core::Expected<T> &x)
{
    // A failed Expected becomes a StepFailure that carries the error's description.
    if (!x.ok())
        throw StepFailure(x.error().description.toStdString());
    return variantnumber(x.value());
}

void notescale(core::PIDformState &p)
{
    const QString text = QStringLiteral("scale:") + replydecoder::singletext(p.dezeschaal);
    // The scale text always goes into the note box, but it becomes a chart and file note only
    // while recording.
    settextinfilebox(text);
    if (p.pidrecording)
        savetextbutton_Click();
}

// Mode 22, while "auto scale": the scale grows with the running pressure of a run.
void autoscale22(core::PIDformState &p)
{
    const double b = core::valoftext(p.sens1busylabel);
    const double c = core::valoftext(core::shared().facsetform.onseclabel);
    const double run = p.RunnPress;
    bool apply = false;
    // When sens1busylabel is above 100, a single tick with running pressure above 32 per scale
    // unit applies the scale. When it is exactly 100 and onseclabel is above 100, two such ticks
    // in a row are needed, counted in scalewastelaag.
    if (b > 100 && run > 32 * double(p.dezeschaal)) {
        apply = true;
    } else if (b == 100 && c > 100) {
        if (run > 32 * double(p.dezeschaal)) {
            p.scalewastelaag = qint16(p.scalewastelaag + 1);
            apply = p.scalewastelaag > 1;
        } else {
            p.scalewastelaag = 0;
        }
    }
    if (!apply)
        return;
    // The candidate is run / 2.8 rounded, in tenths. For example, at scale 2 a run of 70 exceeds
    // 64, and 70 / 2.8 = 25 gives 2.5, which is larger than 2, so it replaces the scale.
    const float candidate = float(cint(run / 2.8)) / 10;
    if (candidate > p.dezeschaal) {
        p.dezeschaal = candidate;
        notescale(p);
    }
    // The counter is reset after applying, even when the candidate was not larger.
    p.scalewastelaag = 0;
}

// Other modes, every tick: the scale grows with the flow-wanted pressure, at the second tick
// in a row that asks for it.
void autoscaleother(core::PIDformState &p)
{
    // The reading is divided by 1.9, rounded and taken in tenths, with a floor of 1.0. For
    // example, 38 mbar gives 20, which is 2.0.
    const float candidate = std::max(1.0f, float(cint(adcvalue(snFlowgewenst, rsMbar) / 1.9)) / 10);
    if (candidate > p.dezeschaal) {
        p.scalewastelaag = qint16(p.scalewastelaag + 1);
        if (p.scalewastelaag > 1) {
            p.dezeschaal = candidate;
            notescale(p);
            p.scalewastelaag = 0;
        }
    } else {
        p.scalewastelaag = 0;
    }
}

} // namespace

qint32 cint(double v)
{
    // In the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return qint32(std::nearbyint(v));
}

double adcvalue(qint32 sensor, qint32 kind)
{
    return take(pumpdriver().ADC(sensor, kind));
}

double presetvalue(qint32 row, qint32 column)
{
    return take(pumpdriver().Preset(row, column));
}

double registervalue(qint32 reg)
{
    return take(pumpdriver().PumpRegister(reg));
}

void restartchart()
{
    core::PIDformState &p = core::shared().PIDform;
    p.Pic1.clear();
    p.xcoord = 0;
    p.PIXsaveplek = 0;
    p.lockwitbij = p.ZeroFlow;
    // The same lock offset as setlockwitcheck. With xcoord at 0, the next drawcolumn draws at
    // column 1.
    p.lockwhiteoffset = qint16(cint(24.0 - double(p.ZeroFlow)));
}

void moderows(TraceRows &rows, bool mode22)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    // Clamped to ±500, so one extreme flow cannot throw the row far off.
    const double f = std::clamp(double(p.TOTAALflowgewenst), -500.0, 500.0);
    if (mode22) {
        if (p.autoscalecheck)
            autoscale22(p);
        double shift = 0;
        if (p.lockwitcheck)
            shift = 3 * (double(p.ZeroFlow) - double(p.lockwitbij));
        else
            p.lockwhiteoffset = 0;
        const double scale = p.dezeschaal;
        const double zero = p.ZeroFlow;
        // For example, with flowwantposition 0, no shift, f - zero = 20 and scale 1, the row is
        // 120 - 60 = 60.
        rows.flow = cint(p.flowwantposition + 120 - shift - 3 * (f - zero) / scale);
        rows.presww = cint(p.flowwantposition + 120 - shift
                           - 3 * (s.facsetform.PresWWnu - zero) / scale - (scale == 0.5 ? 80 : 40));
        rows.copy = rows.flow - (scale == 0.5 ? 70 : 30);
        rows.press = cint(p.pressposition + 120 - shift - 3 * double(p.DeezeDruk) / scale);
        p.pressintlabel = replydecoder::numbertext(adcvalue(snPresINT, rsInt) - presetvalue(rePressure, prEELN2))
                          + QStringLiteral("=P");
        p.pressmbarlabel = replydecoder::numbertext(adcvalue(snPressure, rsMbar)) + QStringLiteral("mBar");
        rows.tmb = cint(165 - adcvalue(snTMB, rsInt));
        // With no lock the offset is 0, so ZeroFlow 10 gives row 198 - 20 = 178.
        rows.zero = cint(198 - 2 * (p.lockwhiteoffset + zero));
    } else {
        autoscaleother(p);
        const double scale = p.dezeschaal;
        rows.flow = cint(p.flowwantposition + 120 - 3 * f / scale);
        const core::FrmPumpState &m = s.frmPump;
        // Outside mode 22, DeezeDruk is computed here from the pump's offsets. Mode 22 uses the
        // value already held in the state.
        p.DeezeDruk = float(adcvalue(snPresINT, rsInt) - (m.OmbarOffset + m.VoorDruk + m.OpvoerhoogteOffset));
        rows.press = cint(p.pressposition + 120 - 3 * double(p.DeezeDruk) / scale);
        p.pressintlabel = replydecoder::singletext(p.DeezeDruk) + QStringLiteral("=P");
        p.pressmbarlabel = replydecoder::numbertext(adcvalue(snPressure, rsMbar)) + QStringLiteral("mBar");
        p.lockwhiteoffset = 0;
    }
}

void heaterrow(TraceRows &rows)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    if (p.heatershowcheck) {
        // For example, a register value of 40 with heatposition 0 gives row 168 - 30 = 138.
        rows.heater = cint(p.heatposition + 168 - 0.75 * registervalue(regHeaterValue));
        rows.heatercolour = s.live.heatregulation == 101 ? Green : Blue;
    } else {
        // Without the heater display, this row plots FLPIDgewTOTAAL on the zero trace's scale and
        // offset.
        rows.heater = cint(198 - 2 * (p.lockwhiteoffset + double(p.FLPIDgewTOTAAL)));
        rows.heatercolour = Blue;
    }
}

void temperaturerow(TraceRows &rows, bool mode6)
{
    core::PIDformState &p = core::shared().PIDform;
    if (mode6 && core::shared().frmPump.mode6sensor == 1) {
        // The temperature minus its setpoint is drawn around row 132, the row of the white line
        // that drawcolumn draws each tick.
        rows.temp = cint(132 - (adcvalue(snextra, rsTemprature) - adcvalue(snTempSetpoint, rsTemprature)));
    } else if (p.degreescheck) {
        rows.temp = cint(132 - (adcvalue(snMain, rsTemprature) - adcvalue(snTempSetpoint, rsTemprature)));
    } else {
        const double steps = adcvalue(snMain, rsInt) - p.setpointinsteps;
        rows.temp = cint(132 - steps);
        p.verschilstepslabel = replydecoder::numbertext(steps);
    }
}

void hourlyscalereset()
{
    core::PIDformState &p = core::shared().PIDform;
    // The same formula as autoscale22, but with a floor of 1 and applied even when smaller, so
    // this is the one path that can lower the scale.
    p.dezeschaal = std::max(1.0f, float(cint(double(p.RunnPress) / 2.8)) / 10);
    notescale(p);
}

void drawcolumn(const TraceRows &rows, bool mode22)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    recording::ChartImage &chart = p.Pic1;

    p.xcoord = qint16(p.xcoord + 1);
    // At column 134 the image's content shifts 30 columns left and xcoord becomes 104.
    // chartscrolloffset adds up every shift, so the note columns stay comparable.
    if (p.xcoord > 133) {
        // Shift by 30 columns: the copy shows the chart without its left 30 columns.
        p.chartscrolloffset += 30;
        const int h = chart.height();
        p.kopiepic.clear();
        for (int x = 30; x < chart.width(); ++x)
            p.kopiepic.setStoredColumn(x - 30, chart.storedColumn(x, h));
        chart.clear();
        for (int x = 0; x < chart.width() - 30; ++x)
            chart.setStoredColumn(x, p.kopiepic.storedColumn(x, h));
        p.xcoord = qint16(p.xcoord - 30);
    }
    // PIXsaveplek is the column before x, and savetextbutton_Click starts new notes there.
    p.PIXsaveplek = p.xcoord - 1;
    p.recordingpictop = 5660;
    // The recording caption's left edge is 10 twips per column.
    p.recordingpicleft = 10 * p.PIXsaveplek;
    p.cursorlinevisible = false;

    const int x = p.xcoord;
    const int col = p.PIXsaveplek;
    for (const core::PidChartNote &n : p.chartnotes) {
        // For each note whose end still lies ahead of the newest column, a 14-row band is cleared
        // in the background colour, so printnotes can write over it without traces underneath.
        if (n.endcolumn > x + p.chartscrolloffset)
            chart.line(col, n.noterow, col, n.noterow + 13, chart.backgroundColour());
    }
    // The reference row 132 is redrawn from the new column to column 138.
    chart.line(x - 1, 132, 138, 132, White);
    chart.line(x - 1, p.lastTEMP, x, rows.temp, Black);
    if (p.showvaluesbutton) {
        chart.line(x - 1, p.lastFLWANTLIN, x, rows.flow, White);
        chart.line(x - 1, p.lastPRESSLIN, x, rows.press, Orange);
    }
    if (mode22) {
        if (p.showvaluesbutton) {
            chart.line(x - 1, p.lastTMBLIN, x, rows.tmb, Black);
            if (p.copycheck)
                chart.line(x - 1, p.lastPIDcopy, x, rows.copy, Black);
            if (s.facsetform.timer8ONcheck)
                chart.line(x - 1, p.lastnuPresWWnuLIN, x, rows.presww, Black);
        }
        // In mode 22 the zero and heater traces are always drawn. Rows 3 and 4 of the column take
        // the sensor-busy colour.
        chart.line(x - 1, p.lastZEROFL, x, rows.zero, Grey140);
        chart.line(x - 1, p.lastHEATERLIN, x, rows.heater, rows.heatercolour);
        const QRgb busy = core::toQColor(s.live.sensorbusycolour).rgb();
        chart.setPixel(x, 3, busy);
        chart.setPixel(x, 4, busy);
    }
}

void storerows(const TraceRows &rows)
{
    core::PIDformState &p = core::shared().PIDform;
    // These become the starting points of the next tick's lines in drawcolumn.
    p.lastTEMP = rows.temp;
    p.lastFLWANTLIN = rows.flow;
    p.lastPRESSLIN = rows.press;
    p.lastTMBLIN = rows.tmb;
    p.lastPIDcopy = rows.copy;
    p.lastnuPresWWnuLIN = rows.presww;
    p.lastZEROFL = rows.zero;
    p.lastHEATERLIN = rows.heater;
}

void printnotes()
{
    core::PIDformState &p = core::shared().PIDform;
    for (const core::PidChartNote &n : p.chartnotes) {
        // A note is printed at its start minus the scrolled columns, plus 1. A note whose start
        // has scrolled off but whose end has not gets a negative x, so only its right part shows.
        if (n.endcolumn > p.chartscrolloffset)
            p.Pic1.text(n.startcolumn - p.chartscrolloffset + 1, n.noterow, n.notetext.trimmed());
    }
}

} // namespace pid
