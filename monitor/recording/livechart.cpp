/*
 * Maps sample values to rows and draws them on the live ChartImage. Free functions turn degrees,
 * mbar and percentages into rows, choose set points and lines from the working mode and pump
 * options, and build legend captions. LiveChart keeps the current column and each trace's last
 * row. For each sample, advance picks the column (after a shift the caller redraws the grid from
 * 570), then draw adds the bars, set-point lines and traces, with minutemark and printnotes as
 * needed.
 */
#include "livechart.h"

#include "recordvalues.h"

namespace recording {

namespace {

std::optional<qint16> fits16(qint32 v)
{
    if (v < -32768 || v > 32767)
        return std::nullopt;
    return qint16(v);
}

// The legend's top: 10 rows above its line at 85 - v.
int legendtop(qint16 v)
{
    // For example, a set point of 20 lies on row 65, so its legend's top is row 55.
    return 75 - int(v);
}

} // namespace

std::optional<qint16> nearest16(double v)
{
    return toInteger(v);
}

std::optional<qint16> temperatureRow(double degrees)
{
    // For example, 20.4 degrees gives 64.6, which rounds to row 65.
    return nearest16(liverows::temperatureZero - degrees);
}

std::optional<qint16> pressureRow(double mbar)
{
    // For example, 50 mbar lands on row 342 and 100 mbar on row 302, the pressure grid rows; a
    // heater at 100 % also lands on 342.
    return nearest16(liverows::pressureZero - 0.8 * mbar);
}

std::optional<qint16> heaterRow(double percent)
{
    return nearest16(liverows::pressureZero - 0.4 * percent);
}

std::optional<qint16> flowRow(double percent)
{
    // The scaled percentage is rounded before it is subtracted, so 100 % gives 30 and row 54.
    const auto r = nearest16(0.3 * percent);
    return r ? fits16(liverows::flowZero - *r) : std::nullopt;
}

std::optional<qint16> setpointRow(qint16 degrees)
{
    return fits16(liverows::temperatureZero - qint32(degrees));
}

SetpointMode setpointmode(qint16 workingmode)
{
    switch (workingmode) {
    case 2: case 4: case 11: case 19:
        return {true, false, SetpointSource::MainPreset};
    case 3:
        return {false, true, SetpointSource::ExtraPreset};
    case 5: case 15: case 16: case 21:
        return {true, true, SetpointSource::MainPreset};
    case 6: case 8: case 10: case 17:
        return {true, false, SetpointSource::PumpSetpoint};
    case 12: case 14: case 18: case 22:
        return {true, true, SetpointSource::PumpSetpoint};
    // Modes not listed plot no temperature and have no set-point source.
    default:
        return {};
    }
}

std::optional<qint16> berekenboostsetpoint(qint16 stips)
{
    // For example, stips 200 gives staps 225 and left 219, so 219 / 5.35 + 225 = 265.93, which
    // rounds to 266. From stips 419 on, left is at most 0 and the result is stips + 25.
    const auto staps = fits16(qint32(stips) + 25);
    if (!staps)
        return std::nullopt;
    const auto left = fits16(444 - qint32(*staps));
    if (!left)
        return std::nullopt;
    if (*left <= 0)
        return staps;
    return nearest16(*left / 5.35 + *staps);
}

std::optional<qint16> berekenautoflowsetpoint(qint16 stips, qint16 autoflowoffset)
{
    return fits16(qint32(stips) + autoflowoffset);
}

bool boostlineshown(qint16 firmwareversion, qint16 pumpoptionbits)
{
    return firmwareversion >= 763 && (pumpoptionbits & 0x200) != 0;
}

bool autoflowlineshown(qint16 firmwareversion, bool autoflowcheck, qint16 pumpoptionbits)
{
    return firmwareversion >= 860 && autoflowcheck && (pumpoptionbits & 0x40) != 0;
}

Legend setpointlegend(qint16 setpoint)
{
    return {QStringLiteral("_ ") + QString::number(setpoint) + QStringLiteral(" setpoint"), legendtop(setpoint)};
}

Legend boostlegend(qint16 boostsetpoint, const QString &degreesign)
{
    return {QStringLiteral("_  boost setpoint ") + QString::number(boostsetpoint) + degreesign + QLatin1Char('C'),
            legendtop(boostsetpoint)};
}

Legend autoflowlegend(qint16 autoflowsetpoint, const QString &degreesign)
{
    return {QStringLiteral("_  autoflow setpoint ") + QString::number(autoflowsetpoint) + degreesign + QLatin1Char('C'),
            legendtop(autoflowsetpoint)};
}

Legend statuslegend(qint16 sleepingflag, qint16 pumpingflag)
{
    // Sleeping takes precedence over pumping.
    if (sleepingflag == 1)
        return {QStringLiteral("sleep       -- "), 385};
    if (pumpingflag == 1)
        return {QStringLiteral("pumping  -- "), 381};
    return {QStringLiteral("standby   -- "), 383};
}

void LiveChart::reset()
{
    // The last rows are kept, so the first segments after a reset start from the old rows.
    plotcolumn = 0;
    m_chart.clear();
}

void LiveChart::grid(int startcolumn)
{
    using namespace livecolours;
    // The lines leave out their end point, so the grid stops at column 599. Rows 382, 342 and 302
    // are 0, 50 and 100 mbar.
    for (int row : {35, 85, 135, 185, 235, 281})
        m_chart.line(startcolumn, row, liverows::lastSampleColumn, row, temperatureGrid);
    for (int row : {382, 342, 302})
        m_chart.line(startcolumn, row, liverows::lastSampleColumn, row, pressureGrid);
}

bool LiveChart::advance()
{
    ++plotcolumn;
    if (plotcolumn <= liverows::lastSampleColumn)
        return false;
    m_chart.moveLeft(liverows::shiftColumns);
    // Column 599 has moved to 569, so the next segment starts on the last completed sample.
    plotcolumn = liverows::lastSampleColumn - liverows::shiftColumns;
    return true;
}

void LiveChart::segment(qint16 &last, std::optional<qint16> row, QRgb colour)
{
    if (!row)
        return;
    m_chart.line(plotcolumn - 1, last, plotcolumn, *row, colour);
    // The row is kept even if the segment showed nothing, so the trace stays joined.
    last = *row;
}

void LiveChart::setpointline(qint16 setpoint, qint16 &last)
{
    const auto r = setpointRow(setpoint);
    if (!r)
        return;
    const qint16 old = last;
    segment(last, r, livecolours::setpoint);
    // The line ahead moves to the new row.
    m_chart.line(plotcolumn + 2, old, liverows::setpointLineEnd, old, m_chart.backgroundColour());
    m_chart.line(plotcolumn + 2, *r, liverows::setpointLineEnd, *r, livecolours::setpoint);
}

void LiveChart::draw(const LiveSample &s)
{
    using namespace livecolours;
    const int c = plotcolumn - 1;
    if (s.recording) {
        // The notes' band of the column being completed, around the +50 degrees grid row.
        m_chart.fillBox(c, 5, c, 34, m_chart.backgroundColour());
        m_chart.fillBox(c, 36, c, 53, m_chart.backgroundColour());
    }

    // One bar asleep, two in standby, three pumping.
    m_chart.line(c, liverows::stateBase, plotcolumn, liverows::stateBase, black);
    if (s.sleepingflag != 1) {
        if (s.pumpingflag == 1)
            m_chart.line(c, liverows::stateBase - 4, plotcolumn, liverows::stateBase - 4, black);
        m_chart.line(c, liverows::stateBase - 2, plotcolumn, liverows::stateBase - 2, black);
    }

    // Set-point lines come before the traces so that the traces lie over them.
    setpointline(s.graphsetpoint, lastsetpointy);
    if (s.boostline)
        setpointline(s.boostsetpoint, lastboosty);
    if (s.autoflowline)
        setpointline(s.AutoFlsetpoint, lastautoflowy);

    if (s.maintemp)
        segment(lastmainy, temperatureRow(*s.maintemp), black);
    if (s.extratemp)
        segment(lastextray, temperatureRow(*s.extratemp), extra);
    segment(lastpressurey, pressureRow(s.pressure), pressure);
    segment(lastheatery, heaterRow(s.heaterpercent), s.fineheat ? fineheat : blue);
    segment(lastflowy, flowRow(s.flowpercent), blue);
}

void LiveChart::minutemark()
{
    // The end point is left out, so rows 384 to 382 are marked.
    m_chart.line(plotcolumn, 384, plotcolumn, 381, livecolours::black);
}

void LiveChart::printnotes(const ChartNotes &notes, qint32 viewfirstrecord)
{
    // Notes hold record numbers. For example, with viewfirstrecord 1000 and plotcolumn 300, from
    // is 1140, and a note at 1200 is printed at column 200.
    const qint32 from = plotcolumn + viewfirstrecord - 160;
    for (const ChartNote &n : notes.entries) {
        // A free entry is no note, whatever the columns.
        if (n.x == -200 || n.xend == -200)
            continue;
        if (n.x > from)
            m_chart.text(n.x - viewfirstrecord, n.y, trimBlanks(n.text), livecolours::black);
    }
}

} // namespace recording
