// The two register blocks the driver polls fast: "rm 115 b" (status, alarm, mode, heater, flow
// limits, Td, external heater, thumbwheel range) and "rm 1f0 e" (set point, fill-line length,
// wanted and maximum pressure), read back from the driver's register table.

#include "branches.h"
#include "decoding.h"

#include "modes.h"
#include "panelmodel.h"
#include "scales.h"
#include "statusdisplay.h"

#include "conversions.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <algorithm>
#include <cmath>

namespace replydecoder {

namespace {

constexpr double MbarPerCount = 0.542888;

// A value kept within a control's range: its minimum below it, its maximum above it.
double within(double v, double min, double max)
{
    if (v < min)
        return min;
    if (v > max)
        return max;
    return v;
}

// The length with a point before its fraction digits, whatever the PC's setting.
QString pointtext(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

void decodeRegistersLow(Context &c)
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    panel::PanelModel &m = c.main;

    QString status = totext(c.PumpRegister(regPumpStatus));
    need(panel::PStatTxt(m, status));
    need(panel::PortC(m, totext(c.PumpPort(ppC, pdOut))));
    s.live.alarmregister = toint16(c.PumpRegister(regAlarm));
    need(panel::AlarmTxt(m, 0));
    QString mode = totext(c.PumpRegister(regPumpMode));
    need(panel::PumpModeTxt(m, mode));
    // The mode display reloads the calibration window, whose load takes the version copy that
    // the pressure scaling reads, before it reads the version itself: at start-up the copy
    // would stay 0, and the pressures unscaled, until that window lays out a page.
    if (s.pump.firmwareversioncopy == 0)
        s.pump.firmwareversioncopy = s.pump.firmwareversion;
    panel::Heater(m, c.PumpRegister(regHeaterValue));

    // Flow limit by the extra sensor: 0 is 100 per cent, 16 none.
    const QVariant f2 = c.PumpRegister(regFlpercent2);
    if (f.ISM22 || f.PUMPINGMOODE == 12) {
        f.FLpercent2val = f2;
        const double limit = todouble(f2);
        m.setValue(QStringLiteral("FLpercent2bar"), 16 - limit);
        m.setText(QStringLiteral("flp2label"), QString::number(toint32(100 - 6.25 * limit)) + QLatin1Char('%'));
    }

    // Flow limit by the main sensor: 31 is 100 per cent.
    const double flow = std::min(todouble(c.PumpRegister(regFlpercent)), 31.0);
    m.setValue(QStringLiteral("barFlpercent"), flow);
    m.setText(QStringLiteral("flpercentlabel"), QString::number(toint32(flow * 3.225)) + QLatin1Char('%'));

    const double td = todouble(c.PumpRegister(regTEMfloat));
    m.setText(QStringLiteral("tempfloatlabel"), QStringLiteral("Td=") + strtext(td));
    s.PIDform.TDlabel = strtext(td);

    const double heater = todouble(c.PumpRegister(regEXTheatValue));
    m.setValue(QStringLiteral("BarExtheater"), heater);
    m.setText(QStringLiteral("TxtExtHeater"), strtext(toint32(heater * 3.125)) + QLatin1Char('%'));

    // Thumbwheel range 1 to 4: a hidden list follows the pump, a shown one until the user chose.
    const double range = todouble(c.PumpRegister(regThumbwheel));
    if (range < 1 || range > 4)
        return;
    core::CalibrateformState &cal = s.calibrateform;
    const qint16 index = toint16(range - 1);
    if (!cal.thumbwheelcombovisible)
        cal.thumbwheelcombo = index;
    if (cal.thumbwheelcombo == -1)
        cal.thumbwheelcombo = index;
}

void decodeRegistersHigh(Context &c)
{
    core::SharedState &s = core::shared();
    panel::PanelModel &m = c.main;
    const qint16 fw = s.pump.firmwareversion;
    core::CalibrateformState &cal = s.calibrateform;

    const bool compensated = fw >= 860 && s.frmPump.PUMPINGMOODE == 22;
    const qint16 setpoint = toint16(c.PumpRegister(compensated ? regTEMcomp : regTEMpreset));
    s.PIDform.setpointinsteps = setpoint;
    cal.hextemplabel = QString::number(quint16(setpoint), 16).toUpper();
    cal.hextemplabelvisible = false;

    // The temperature-preset page, unless the user is moving its slider.
    if (!held(2)) {
        const qint16 ln2 = toint16(c.Preset(reMain, prEELN2));
        if (ln2 <= 0) {
            need(cal.settemppresetslider(cal.temppresetslider.min));
            cal.readtempbutton = QStringLiteral("busy");
        } else {
            const qint16 position = toint16(double(setpoint) - 5 - ln2);
            qint16 &countdown = s.tools.temppresetcountdown;
            if (countdown > 0) {
                --countdown;
                if (position == cal.temppresetslider.value) {
                    countdown = 0;
                } else {
                    cal.readtempbutton = QStringLiteral("busy");
                    cal.temppresetlabel = QStringLiteral("busy");
                }
            }
            if (countdown == 0) {
                cal.readtempbutton = QStringLiteral("read");
                cal.temppresetlabel = totext(c.ADC(snExttempsetvalue, rsTemprature));
                const core::SliderState &slider = cal.temppresetslider;
                need(cal.settemppresetslider(qint32(within(position, slider.min, slider.max))));
            }
        }
    }

    m.setValue(QStringLiteral("BarPOTm"), within(setpoint, m.min(QStringLiteral("BarPOTm")), m.max(QStringLiteral("BarPOTm"))));

    // The wanted pressure as a mark over the pressure bar.
    const qint16 zero = toint16(c.Preset(rePressure, prcold));
    const qint16 wanted = toint16(todouble(c.PumpRegister(regFLgewenst)) - zero);
    const qint16 p = toint16(s.live.pressurescale.toDouble() * wanted);
    const QString bar = QStringLiteral("BarPA4");
    const double y = m.top(bar) + m.height(bar) - p * 2160.0 / 512;
    m.setY1(QStringLiteral("reqflowline"), y);
    m.setY2(QStringLiteral("reqflowline"), y);

    const double wantedmbar = todouble(c.ADC(snFlowgewenst, rsMbar));
    const qint16 extramax = toint16(wantedmbar);
    m.setMax(QStringLiteral("PA5extra"), extramax > 0 ? extramax : 1);

    // Fill-line length; the fill-line window's box only while neither of its boxes is edited.
    const QVariant length = c.PumpRegister(regTMBdiff);
    s.live.feedinglength = toint16(length);
    if (!held(5)) {
        const double metres = core::feedinglengthmetres(todouble(length));
        m.setText(QStringLiteral("afvoerlengtelabel"), QStringLiteral("L=") + pointtext(metres) + QStringLiteral(" meter"));
        core::ToolState &t = s.tools;
        if (t.heightboxhold > 0 || t.lengthboxhold > 0) {
            if (t.heightboxhold > 0)
                --t.heightboxhold;
            if (t.lengthboxhold > 0)
                --t.lengthboxhold;
        } else {
            s.opvoerform.afvoerlengtebox = numbertext(metres);
        }
    }

    const double maxpressure = (todouble(c.PumpRegister(regQpresMax)) - zero) * MbarPerCount;
    s.opvoerform.afvoerlengtelabel3 = QLatin1Char('=') + QString::number(toint16(panel::schaalbarplus(maxpressure)));
}

} // namespace replydecoder
