/*
 * Puts a reading on one numbered bar and clamps it to that bar's range. Bars 0 and 1 live in the
 * shared service state; the others are PanelModel controls looked up by name. Esetbarvalues picks
 * the work by bar number. Bar 2 keeps a slewed value in frmPump.lastextrasenswaarde from one call
 * to the next. Bar 6 goes through requiredpressure, which also rebuilds the total-required
 * caption. Any clng failure is returned as the Status at once, and whatever was already set stays
 * as it is.
 */
#include "bars.h"

#include "numbers.h"
#include "scales.h"

#include "sharedstate.h"

namespace panel {

namespace {

// Checks min first, so when min exceeds max the result is min for values below min and max for all
// others; for example limited(5, 0, 3) gives 3.
double limited(double value, double min, double max)
{
    if (min > value)
        return min;
    if (value <= max)
        return value;
    return max;
}

// Clamps to the named control's own min and max.
void limit(PanelModel &m, const QString &bar, double value)
{
    m.setValue(bar, limited(value, m.min(bar), m.max(bar)));
}

// In mode 15, BarPA6 is taken from BarPA5's current value, so it reflects whatever bar 5 last set.
// In other modes it is the scaled bar-6 value. On a clng failure BarPA6 may already be changed
// while the caption is left unwritten.
core::Status requiredpressure(PanelModel &m, qint32 value)
{
    core::SharedState &st = core::shared();
    const core::FrmPumpState &f = st.frmPump;
    const QString pa5 = QStringLiteral("BarPA5"), pa6 = QStringLiteral("BarPA6");
    const QString total = QStringLiteral("totalflowlabel");
    const double scale = st.live.pressurescale.toDouble();

    // b is the feeding-height part that both captions add to the prepressure.
    const core::Expected<qint32> b = clng(schaalbarplus(MbarPerCount * f.OpvoerhoogteOffset));
    if (!b.ok())
        return b.error();
    QString caption;
    if (f.PUMPINGMOODE == 15) {
        core::Expected<qint32> v = clng(m.value(pa5) * 0.93);
        if (!v.ok())
            return v.error();
        v = clng(schaalbarmin(*v));
        if (!v.ok())
            return v.error();
        // Only the upper bound is applied here; no minimum check.
        m.setValue(pa6, std::min(scale * *v, m.max(pa6)));
        const core::Expected<qint32> d = clng(m.value(pa5) * 0.915 / 2 * MbarPerCount);
        if (!d.ok())
            return d.error();
        // The sum is taken in qint64, so adding the three int parts cannot overflow.
        caption = QStringLiteral("total    required ") + QString::number(qint64(*b) + st.live.prepressure + *d)
                + QStringLiteral(" mBar.");
    } else {
        if (f.ISL31) {
            // ram7bvalue 0 gives c = 1024 and 100 %; ram7bvalue 128 gives c = 512 and 50 %.
            const double c = 1024 - 4.0 * st.live.ram7bvalue;
            const core::Expected<qint32> percent = clng(c * 100 / 1024);
            if (!percent.ok())
                return percent.error();
            const QString extra = QStringLiteral("extralabel");
            m.setVisible(extra, true);
            m.setText(extra, QString::number(*percent) + QStringLiteral(" %  =") + QStringLiteral("\r\n")
                                 + m.text(QStringLiteral("txtFlowP")) + QStringLiteral("mBar"));
            // For L31 this is the only writer of BarPA5, because case 5 skips it.
            limit(m, pa5, c);
        }
        limit(m, pa6, scale * value);
        const core::Expected<qint32> d = clng(schaalbarplus(value / 2.0 * MbarPerCount));
        if (!d.ok())
            return d.error();
        caption = QStringLiteral("total    required    ") + QString::number(qint64(*b) + st.live.prepressure + *d)
                + QStringLiteral(" mBar.");
    }
    // Above 511 a boost suffix is added. From firmware 860 on it is the converted boostcounts;
    // earlier firmware shows the calibration window's cooldownlabel text.
    if (st.live.pumpoptionbits > 511) {
        if (st.pump.firmwareversion >= 860) {
            const core::Expected<qint32> boost = clng(schaalbarplus(MbarPerCount * st.live.boostcounts.toDouble()));
            if (!boost.ok())
                return boost.error();
            caption += QStringLiteral("   +") + QString::number(*boost) + QStringLiteral(" boost");
        } else {
            caption += QStringLiteral("   + max") + st.calibrateform.cooldownlabel + QStringLiteral(" boost");
        }
    }
    m.setVisible(total, true);
    m.setText(total, caption);
    return {};
}

} // namespace

core::Status Esetbarvalues(PanelModel &m, qint16 bar, qint32 value)
{
    core::SharedState &st = core::shared();
    switch (bar) {
    case 0:
        st.service.BarPA0.value = limited(value, st.service.BarPA0.min, st.service.BarPA0.max);
        return {};
    case 1:
        st.service.BarPA1.value = limited(value, st.service.BarPA1.min, st.service.BarPA1.max);
        return {};
    case 2: {
        const QString extra = QStringLiteral("BarExtra");
        // A reference, so the slewed value persists in frmPump between calls.
        double &last = st.frmPump.lastextrasenswaarde;
        double shown = value;
        // M20 slew: a jump of more than 20 is taken at once, while a smaller difference moves the
        // kept value by 1 per call. With last 100, a value of 110 shows 101, and a value of 130
        // shows 130.
        if (st.frmPump.ISM20) {
            if (std::fabs(value - last) > 20)
                last = value;
            else if (value > last)
                last += 1;
            else if (value < last)
                last -= 1;
            shown = last;
        }
        // Below the bar's minimum the kept value restarts from that minimum, so later slewing
        // starts there.
        if (shown < m.min(extra))
            last = m.min(extra);
        limit(m, extra, shown);
        return {};
    }
    case 3:
        limit(m, QStringLiteral("BarMain"), value);
        return {};
    case 4: {
        const QString pa4 = QStringLiteral("BarPA4");
        // The minimum is tested on the raw value, the maximum on the scaled one.
        if (value < m.min(pa4)) {
            m.setValue(pa4, m.min(pa4));
        } else {
            const double p = st.live.pressurescale.toDouble() * value;
            m.setValue(pa4, p > m.max(pa4) ? m.max(pa4) : p);
        }
        return {};
    }
    case 5: {
        const bool rs232 = st.frmPump.PUMPINGMOODE == 15;
        // Mode 15 labels the scale 0 to 250; other modes label it in percent.
        m.setText(QStringLiteral("maxextflowlabel"), rs232 ? QStringLiteral("250") : QStringLiteral("100%"));
        m.setText(QStringLiteral("minextflowlabel"), rs232 ? QStringLiteral("0") : QStringLiteral("0%"));
        if (!st.frmPump.ISL31)
            limit(m, QStringLiteral("BarPA5"), value);
        return {};
    }
    case 6:
        return requiredpressure(m, value);
    case 8:
        limit(m, QStringLiteral("BarPA8"), value);
        return {};
    default:
        return {};
    }
}

} // namespace panel
