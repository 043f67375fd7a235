/*
 * Places the panel's pressure, level and marker shapes from readings. Preset is the entry point:
 * it rounds the value, writes it back, and picks a target from the sensor row and the cold/warm
 * column. A target is a marker beside a bar, the stored offset OmbarOffset, or one of prepressure,
 * feedingheight and dewarlevel. prepressure and feedingheight both finish in placeprepressure,
 * which lifts BarPA6 above BarPA4 and aligns three level lines with it. prepressure and dewarlevel
 * subtract the OmbarOffset that row 6 cold stores, so their results depend on that offset having
 * been set earlier.
 */
#include "levels.h"

#include "numbers.h"
#include "scales.h"
#include "statusdisplay.h"
#include "vbnumbers.h"

#include "sharedstate.h"

#include <cmath>
#include <optional>

namespace panel {

namespace {

constexpr double MbarPerCount = 0.542888;
constexpr double CountsPerBarHeight = 525;

struct Marker {
    double *top;          // where the marker's Top is kept
    double labelheight;
};

// Where a marker lands beside a bar for a value.
core::Expected<double> markertop(double value, const core::BarState &bar, double labelheight, double inrangeraise)
{
    if (value < bar.min)
        return bar.top + bar.height - labelheight / 2;
    if (value > bar.max)
        return bar.top - labelheight / 2;
    if (bar.max == bar.min)
        return core::Error::divisionByZero();
    return bar.top + bar.height - (value - bar.min) * bar.height / (bar.max - bar.min) - labelheight / 2 - inrangeraise;
}

// Copies the named control's value, range and geometry into a BarState.
core::BarState barof(const PanelModel &m, const QString &name)
{
    const Control &c = m.at(name);
    return core::BarState{c.value, c.min, c.max, c.top, c.height};
}

// Panel markers are raised 40 units further than service markers when the value is in range.
core::Status panelmarker(PanelModel &m, const char *label, const char *bar, double value)
{
    const QString l = QLatin1String(label);
    const core::Expected<double> top = markertop(value, barof(m, QLatin1String(bar)), m.height(l), 40);
    if (!top.ok())
        return top.error();
    m.setTop(l, *top);
    return {};
}

// Writes through the reference into the service state; on error the field keeps its old value.
core::Status servicemarker(double &top, const core::BarState &bar, double labelheight, double value)
{
    const core::Expected<double> t = markertop(value, bar, labelheight, 0);
    if (!t.ok())
        return t.error();
    top = *t;
    return {};
}

core::Status prepressure(PanelModel &m, double value)
{
    core::SharedState &st = core::shared();
    core::FrmPumpState &f = st.frmPump;
    const core::Expected<qint16> voordruk = core::roundtoint16(value - f.OmbarOffset);
    if (!voordruk.ok())
        return voordruk.error();
    f.VoorDruk = *voordruk;
    const QString label = QStringLiteral("prepressurelabel");
    if (f.VoorDruk >= 2) {
        const core::Expected<qint16> p = core::roundtoint16(schaalbarplus(f.VoorDruk * MbarPerCount));
        if (!p.ok())
            return p.error();
        st.live.prepressure = *p;
        m.setText(label, QString::number(*p) + QStringLiteral(" mBar"));
    } else {
        m.setText(label, (f.GASPUMP ? QStringLiteral("0") : QStringLiteral("??")) + QStringLiteral(" mBar"));
        st.live.prepressure = 0;
    }
    // vdrukmbar is computed before the clamp below, so a negative VoorDruk still gives a negative
    // vdrukmbar.
    f.vdrukmbar = f.VoorDruk * MbarPerCount;
    if (f.VoorDruk < 1)
        f.VoorDruk = 0;
    return placeprepressure(m);
}

} // namespace

core::Status placeprepressure(PanelModel &m)
{
    core::SharedState &st = core::shared();
    const core::FrmPumpState &f = st.frmPump;
    const double scale = st.live.pressurescale.toDouble();
    const double pa4top = m.top(QStringLiteral("BarPA4"));
    const double pa6height = m.height(QStringLiteral("BarPA6"));
    const double perCount = scale * pa6height / CountsPerBarHeight;
    // Below BarPA6's minimum, BarPA6 is aligned with BarPA4 instead.
    if (m.min(QStringLiteral("BarPA6")) > f.VoorDruk) {
        m.setTop(QStringLiteral("BarPA6"), pa4top);
    } else {
        const core::Expected<qint32> n = clng(f.OpvoerhoogteOffset + f.VoorDruk);
        if (!n.ok())
            return n.error();
        m.setTop(QStringLiteral("BarPA6"), pa4top - perCount * *n);
    }
    const double y0 = pa6height + pa4top - 20;
    auto level = [&](const char *line, double y) {
        const QString l = QLatin1String(line);
        m.setY1(l, y);
        m.setY2(l, y);
    };
    level("nulline", y0);
    level("voordrukline", y0 - perCount * f.VoorDruk);
    level("opvoerline", y0 - perCount * (f.OpvoerhoogteOffset + f.VoorDruk));
    return {};
}

namespace {

// Does nothing while refreshcounters[4] is nonzero. Otherwise it stores the offset, marks the
// feeding height as read and re-places the bars before working out the height h.
core::Status feedingheight(PanelModel &m, double value)
{
    core::SharedState &st = core::shared();
    core::FrmPumpState &f = st.frmPump;
    if (st.refresh.refreshcounters[4] != 0)
        return {};
    f.OpvoerhoogteOffset = value;
    f.feedingheightread = true;
    if (const core::Status placed = placeprepressure(m); !placed.ok())
        return placed;
    const core::Expected<qint32> p = clng(schaalbarplus(MbarPerCount * f.OpvoerhoogteOffset));
    if (!p.ok())
        return p.error();

    const QString unknownlabel = QStringLiteral("H=") + QStringLiteral("??") + QStringLiteral(" cm.");
    qint32 h = 0;
    // For M26, h starts at −200, which the code below treats as unknown. It is computed only when
    // ram293value is nonzero.
    if (f.ISM26) {
        h = -200;
        const core::LiveValues &live = st.live;
        double k = 0;
        // The length correction applies only from feedinglength 5 on; feedinglength 8 with
        // lengthfactor 2 gives k = 3 × 2 / 3 = 2.
        if (live.feedinglength >= 5) {
            const core::Expected<qint32> kk = clng((live.feedinglength - 5) * double(live.lengthfactor) / 3);
            if (!kk.ok())
                return kk.error();
            k = *kk;
        }
        if (live.ram293value != 0) {
            const core::Expected<qint32> hh =
                clng((schaalbarplus(f.OpvoerhoogteOffset) + live.feedingheightcorr / 3.0 - 11 - k) * 3);
            if (!hh.ok())
                return hh.error();
            h = *hh;
        } else {
            st.opvoerform.opvoerhoogtebox = QStringLiteral("??");
            m.setText(QStringLiteral("feedingheightlabel"), unknownlabel);
        }
        m.setText(indexed("pumplabel", 0), QStringLiteral("Injector"));
    } else {
        // For other models, a converted feeding height of 50 gives h = 50 / 1.25 × 5 = 200 cm.
        const core::Expected<qint32> hh = clng(schaalbarplus(MbarPerCount * f.OpvoerhoogteOffset) / 1.25 * 5);
        if (!hh.ok())
            return hh.error();
        h = *hh;
        m.setText(indexed("pumplabel", 0), QStringLiteral("Extra Sensor  *"));
    }
    st.opvoerform.opvoerhoogtelabel3 = QStringLiteral("= + ") + QString::number(*p);
    m.setText(QStringLiteral("opvoerhoogtelabel2"), QStringLiteral("Height   +") + QString::number(*p) + QStringLiteral("\r\n")
                                                    + QStringLiteral("Prepress+") + QString::number(st.live.prepressure));
    if (h == -200) {
        st.opvoerform.opvoerhoogtebox = QStringLiteral("??");
        m.setText(QStringLiteral("feedingheightlabel"), unknownlabel);
        return {};
    }
    m.setText(QStringLiteral("feedingheightlabel"), QStringLiteral("H=") + QString::number(h) + QStringLiteral(" cm."));
    core::ToolState &tools = st.tools;
    // While either hold is positive, each positive hold counts down by one, and the box keeps its
    // text for that call; the label is still updated.
    if (tools.heightboxhold > 0 || tools.lengthboxhold > 0) {
        if (tools.heightboxhold > 0)
            --tools.heightboxhold;
        if (tools.lengthboxhold > 0)
            --tools.lengthboxhold;
        return {};
    }
    st.opvoerform.opvoerhoogtebox = QString::number(h);
    // Latches true here and is never reset in this code.
    if (h < 0 && !tools.negativeheightseen)
        tools.negativeheightseen = true;
    return {};
}

// The level counts are the reading minus OmbarOffset, never below 0. The code then takes one of
// four cases: gas pump, M26 flushing, level not yet known, or level known.
core::Status dewarlevel(PanelModel &m, double value)
{
    core::SharedState &st = core::shared();
    core::FrmPumpState &f = st.frmPump;
    core::LiveValues &live = st.live;
    f.levelcounts = std::max(0.0, value - f.OmbarOffset);
    const core::Expected<qint16> base = core::roundtoint16(GaugeZero - live.dewarscale * 0.5 / 52.6 * 3840);
    if (!base.ok())
        return base.error();
    live.levelbasey = *base;

    const QString label = QStringLiteral("levelnotyetdeterlabel");
    const QString levellabel = QStringLiteral("levellabel");
    const QString filling = QStringLiteral("ln2levelok");
    const QString warning = indexed("txtWarning", 1);
    // Each call first restores the label's default geometry; the unknown-level case below enlarges
    // it when neither sleeping nor alarmed.
    m.setHeight(label, 795);
    m.setWidth(label, 1095);
    m.setLeft(label, 3120);

    const bool argon = st.pump.mediumtype == 1;
    // The column's place while the level is known; otherwise the analog replies keep it at the
    // pressure's height (putting it at full height here made it flicker between the two).
    std::optional<double> target;
    if (f.GASPUMP) {
        const QString text = QStringLiteral("LN2level for gaspump not available");
        m.setText(levellabel, text);
        m.setText(label, text);
        m.setVisible(QStringLiteral("undeflevelshape"), false);
        m.setVisible(warning, false);
        m.setVisible(label, true);
        m.setTop(filling, live.levelbasey - 500);
    } else {
        double r = 1;
        // The height ratio r is only used from firmware 860 on with a nonzero calibration;
        // otherwise it is 1.
        if (st.calibrateform.pressensHcalibration != 0 && st.pump.firmwareversioncopy >= 860)
            r = double(live.pressensheightcal) / st.calibrateform.pressensHcalibration;
        // While an M26 flushes, only the label changes, so the filling shape keeps its previous
        // top and the column is not moved.
        if (f.ISM26 && live.sleepingflag == 1 && f.FlushMinutes >= 9) {
            m.setText(label, QStringLiteral("Flushing         injector           ") + QString::number(132 - f.FlushMinutes)
                                 + QStringLiteral(" minutes"));
            m.setVisible(label, true);
        } else if (f.levelcounts < 1) {
            const QString medium = argon ? QStringLiteral("LAr") : QStringLiteral("LN2");
            m.setText(levellabel, medium + QStringLiteral(" level   ??cm"));
            m.setText(label, medium + QStringLiteral(" level  not yet determined, please wait 30 seconds"));
            if (live.sleepingflag == 0 && f.alarmm == 0) {
                m.setLeft(label, 1280);
                m.setHeight(label, 2400);
                m.setWidth(label, 3000);
            }
            m.setVisible(QStringLiteral("undeflevelshape"), true);
            m.setVisible(label, true);
            m.setTop(filling, live.levelbasey);
            live.dewarlevel = 0;
            m.setVisible(warning, false);
        } else {
            m.setVisible(QStringLiteral("undeflevelshape"), false);
            // LN2: mbar 8.08 gives clng(100 + 10) = 110 and a level of 11.0 cm. Argon: mbar 1.4
            // gives clng(10 + 5) = 15 and 1.5 cm.
            const double mbar = f.levelcounts * MbarPerCount;
            double column = 0;
            if (argon) {
                const core::Expected<qint32> tenths = clng(mbar / 1.4 * 10 + 5);
                if (!tenths.ok())
                    return tenths.error();
                live.dewarlevel = float(*tenths) / 10;
                m.setText(levellabel, QStringLiteral("LAr level   ") + plainsingle(live.dewarlevel) + QStringLiteral("cm"));
                if (live.dewarlevel < 4.5f) {
                    m.setText(warning, QStringLiteral("AR level   low"));
                    m.setVisible(warning, true);
                } else {
                    m.setVisible(warning, false);
                }
                m.setTop(filling, live.levelbasey - live.dewarscale * 90 * 0.808 * mbar / 1.4);
                column = f.tussendruk / 1.4 * 0.808 * 90;
            } else {
                const core::Expected<qint32> tenths = clng(mbar / 0.808 * 10 + 10);
                if (!tenths.ok())
                    return tenths.error();
                live.dewarlevel = float(*tenths) / 10;
                m.setText(levellabel, QStringLiteral("LN2 level   ") + plainsingle(live.dewarlevel) + QStringLiteral("cm"));
                m.setVisible(warning, live.dewarlevel < 4.5f);
                m.setTop(filling, live.levelbasey - live.dewarscale * 90 * mbar);
                column = f.tussendruk * 90.0;
            }
            target = live.levelbasey - r * live.dewarscale * column;
            // A filling top above FillingTopLimit is pinned there, with OverRuleAlarm set and
            // alarm text 32 shown; otherwise OverRuleAlarm is cleared.
            if (m.top(filling) < FillingTopLimit) {
                m.setTop(filling, FillingTopLimit);
                f.OverRuleAlarm = 1;
                const core::Status alarm = AlarmTxt(m, 32);
                if (!alarm.ok())
                    return alarm;
            } else {
                f.OverRuleAlarm = 0;
            }
            if (live.pumpingflag == 1) {
                m.setText(label, f.ISM26 ? QStringLiteral("LN2 level during pumping theoretically updated")
                                 : argon ? QStringLiteral("LAr level not updated during pumping")
                                         : QStringLiteral("LN2 level not updated during pumping"));
                m.setVisible(label, true);
            } else {
                m.setVisible(label, false);
            }
        }
    }

    // In every case the filling shape ends no lower than LowestTop and is stretched down to
    // DewarBottom.
    if (m.top(filling) >= LowestTop)
        m.setTop(filling, LowestTop);
    m.setHeight(filling, DewarBottom - m.top(filling));
    const QString columnshape = QStringLiteral("kolomshape");
    // The column moves only when the level is known and its top differs by more than 5 units. Its
    // top is kept at ColumnTopLimit or lower on the screen.
    if (target) {
        const double top = std::max(*target, double(ColumnTopLimit));
        if (std::fabs(m.top(columnshape) - top) > 5) {
            m.setTop(columnshape, top >= LowestTop ? LowestTop : top);
            m.setHeight(columnshape, DewarBottom - m.top(columnshape));
        }
    }
    m.touch(indexed("Line4", 0));
    m.touch(indexed("Line4", 1));
    return {};
}

} // namespace

// The value is rounded by clng and written back to the caller's value. A column other than 0
// (cold) or 1 (warm), or a sensor row that is not a whole number, does nothing.
core::Status Preset(PanelModel &m, QVariant &value, const QVariant &sensor, const QVariant &coldwarm)
{
    const core::Expected<qint32> whole = clng(numberof(value));
    if (!whole.ok())
        return whole.error();
    value = *whole;
    const double v = *whole;
    const double row = numberof(sensor);
    const double column = numberof(coldwarm);
    if (column != 0 && column != 1)
        return {};
    const bool cold = column == 0;
    core::ServiceState &service = core::shared().service;
    const double lh = service.markerheight;

    switch (int(row == std::trunc(row) ? row : -1)) {
    case 0:
        return servicemarker(cold ? service.lblVessPresC : service.lblVessPresW, service.BarPA0, lh, v);
    case 1:
        (cold ? service.lblTMBhotC : service.lblTMBhotW) = service.BarPA1.top + service.BarPA1.height - 20;
        return {};
    case 2:
        return panelmarker(m, cold ? "lblSens1PresC" : "lblSens1PresW", "BarExtra", v);
    case 3:
        return panelmarker(m, cold ? "lblSens2PresC" : "lblSens2PresW", "BarMain", v);
    case 4:
        return servicemarker(cold ? service.lblVessPresHotC : service.lblVessPresHotW, service.BarPA0, lh, v);
    case 5:
        return servicemarker(cold ? service.lblTMBcoldC : service.lblTMBcoldW, service.BarPA1, lh, v);
    case 6:
        // Row 6 cold only stores OmbarOffset, which later prepressure and dewarlevel calls
        // subtract.
        if (cold) {
            core::shared().frmPump.OmbarOffset = v;
            return {};
        }
        return prepressure(m, v);
    case 7:
        // Row 7 cold sets the feeding height; row 7 warm sets the dewar level.
        return cold ? feedingheight(m, v) : dewarlevel(m, v);
    default:
        return {};
    }
}

} // namespace panel
