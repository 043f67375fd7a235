// The analog inputs ("rm 80 10"): sensor bars and temperatures on the main window, the flow
// set pressure and the external-flow sum, the temperature set point, the smoothed pressure with
// the liquid column, the drips' period, and the service and calibration windows' temperature,
// count and voltage fields. Everything is read back from the driver's image.

#include "branches.h"
#include "decoding.h"

#include "bars.h"
#include "panelmodel.h"
#include "scales.h"

#include "sharedstate.h"

#include "driverenums.h"

#include <algorithm>
#include <cmath>

namespace replydecoder {

namespace {

constexpr double ColumnBottom = 6735;   // twips: the liquid column's bottom edge stays here
constexpr double ColumnHighest = 2650;
constexpr double ColumnLowest = 6600;

// The extra sensor's temperature on an M20: it moves one degree a reply towards the reading and
// jumps when the reading is more than 20 degrees away.
double slewed(double &shown, double reading)
{
    if (std::fabs(reading - shown) > 20)
        shown = reading;
    if (reading > shown)
        shown += 1;
    else if (reading != shown)
        shown -= 1;
    return shown;
}

void columnlevel(Context &c)
{
    core::SharedState &s = core::shared();
    const double hcal = s.calibrateform.pressensHcalibration;
    double k = 1;
    if (hcal != 0 && s.pump.firmwareversioncopy >= 860)
        k = s.live.pressensheightcal / hcal;
    const double pressure = s.frmPump.tussendruk;
    double y;
    if (s.pump.mediumtype == 1)
        y = s.live.levelbasey - k * s.live.dewarscale * (pressure / 1.4 * 0.808 * 90);
    else
        y = s.live.levelbasey - k * s.live.dewarscale * pressure * 90;
    if (y < ColumnHighest)
        y = ColumnHighest;
    const QString column = QStringLiteral("kolomshape");
    if (std::fabs(y - c.main.top(column)) <= 5)
        return;
    c.main.setTop(column, std::min(y, ColumnLowest));
    c.main.setHeight(column, ColumnBottom - c.main.top(column));
}

} // namespace

void decodeAnalogValues(Context &c)
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    core::CalibrateformState &cal = s.calibrateform;
    panel::PanelModel &m = c.main;
    const QString deg = s.display.degreesign;
    const bool fahrenheit = s.display.fahrenheit;

    need(panel::Esetbarvalues(m, 0, toint32(c.ADC(snVessel, rsInt))));
    need(panel::Esetbarvalues(m, 1, toint32(c.ADC(snTMB, rsInt))));
    need(panel::Esetbarvalues(m, 2, toint32(c.ADC(snextra, rsInt))));

    if (fahrenheit) {
        m.setText(QStringLiteral("txtSens1"), totext(c.ADC(snextra, rsTempratureF)) + deg + QLatin1Char('F'));
        m.setText(QStringLiteral("txtSens2"), totext(c.ADC(snMain, rsTempratureF)) + deg + QLatin1Char('F'));
    } else {
        const QString extra = totext(c.ADC(snextra, rsTemprature));
        if (!f.ISM20 || extra.contains(QLatin1Char('>')))
            m.setText(QStringLiteral("txtSens1"), extra + deg + QLatin1Char('C'));
        else
            m.setText(QStringLiteral("txtSens1"), numbertext(slewed(f.lastextrsensval, leadingnumber(extra))) + deg + QLatin1Char('C'));
        m.setText(QStringLiteral("txtSens2"), totext(c.ADC(snMain, rsTemprature)) + deg + QLatin1Char('C'));
    }

    need(panel::Esetbarvalues(m, 3, toint32(c.ADC(snMain, rsInt))));

    cal.presschoonbox = numbertext(todouble(c.ADC(snPresINT, rsInt)) - todouble(c.Preset(rePressure, prcold)));

    f.druktussengetal = float((double(f.druktussengetal) * 3 + todouble(c.ADC(snPressure, rsInt))) / 4);
    need(panel::Esetbarvalues(m, 4, toint32(double(f.druktussengetal))));

    // The flow set pressure: the remote set point in working mode 15, else the pump's wanted
    // pressure as the display shows pressures.
    const float flow = f.PUMPINGMOODE == 15 ? float(todouble(c.RS232Get(rscFlow)))
                                            : panel::schaalbarplus(todouble(c.ADC(snFlowgewenst, rsMbar)));
    const QString flowtext = QString::number(toint16(double(flow)));
    m.setText(QStringLiteral("txtFlowP"), flowtext);
    if (f.pressurescaleawaited && flow > 0) {
        // The scale of another model on the line, from its own flow.
        f.pressurescaleawaited = false;
        qint16 scaleflow = toint16(double(flow));
        need(panel::setpressurescale(m, scaleflow));
    }
    cal.currflowsetlabel = flowtext + QStringLiteral(" mBar");
    if (!f.ISL31)
        cal.flowpresetlabel = flowtext;

    s.scheduler.dripsinterval = flow <= 20 ? 0.1f : float(0.1 - (std::min(double(flow), 160.0) - 20) * 0.0006);

    // External flow input: a share of the flow set pressure on top of the prepressure and the
    // feeding height.
    if (f.PUMPINGMOODE == 9 || f.PUMPINGMOODE == 10 || f.PUMPINGMOODE == 11) {
        need(panel::Esetbarvalues(m, 5, toint32(c.ADC(snExternAnalog, rsInt))));
        const double percent = todouble(c.ADC(snExternAnalog, rsPercent));
        const qint16 base = toint16(double(s.live.prepressure) + toint16(double(panel::schaalbarplus(0.542888 * f.OpvoerhoogteOffset))));
        const qint16 part = toint16(percent * flow * 0.01);
        const qint16 total = toint16(double(part) + base);
        m.setText(QStringLiteral("txtFlowE"), numbertext(percent) + QStringLiteral("%=") + strtext(part) + QStringLiteral("mBar\r\n +")
                                                  + strtext(base) + QStringLiteral(" = \r\n") + strtext(total) + QStringLiteral(" mBar"));
    }

    need(panel::Esetbarvalues(m, 6, toint32(c.ADC(snFlowgewenst, rsInt))));

    if (f.PUMPINGMOODE != 14) {
        if (fahrenheit) {
            m.setText(QStringLiteral("txtTemp"), totext(c.ADC(snTempSetpoint, rsTempratureF)) + deg + QLatin1Char('F'));
        } else {
            const int sensor = s.pump.firmwareversion >= 860 && f.PUMPINGMOODE == 22 ? snTEMcomp : snTempSetpoint;
            m.setText(QStringLiteral("txtTemp"), totext(c.ADC(sensor, rsTemprature)) + deg + QLatin1Char('C'));
        }
    }

    const QChar unit = fahrenheit ? QLatin1Char('F') : QLatin1Char('C');
    const int temperature = fahrenheit ? rsTempratureF : rsTemprature;
    s.service.txtVessel = totext(c.ADC(snVessel, temperature)) + deg + unit;
    cal.vesseltempboxcal = s.service.txtVessel;
    s.service.txtTMB = totext(c.ADC(snTMB, temperature)) + deg + unit;
    const QString maintemp = totext(c.ADC(snMain, temperature));
    const QString extratemp = totext(c.ADC(snextra, temperature));
    cal.maintempboxcal = maintemp + deg + unit;
    cal.extratempboxcal = extratemp + deg + unit;
    if (!fahrenheit) {
        cal.maintempboxcal2 = maintemp + deg + QStringLiteral(" C");
        cal.extratempboxcal2 = extratemp + deg + QStringLiteral(" C");
    }
    cal.pressureombarboxcal = totext(c.ADC(snPressure, rsMbar)) + QStringLiteral(" mBar");

    cal.Mainsensval = totext(c.ADC(snMain, rsInt));
    s.PIDform.sensormainlabel = cal.Mainsensval;
    cal.MainsensU = totext(c.ADC(snMain, rsVolt));
    const QVariant extracount = c.ADC(snextra, rsInt);
    cal.extrasensval = totext(extracount);
    const QVariant extravolt = c.ADC(snextra, rsVolt);
    cal.extrasensU = totext(extravolt);
    cal.extrasensval16 = numbertext(todouble(extracount) / 16);
    cal.extrasensU16 = numbertext(todouble(extravolt) / 16);

    f.tussendruk = float((double(f.tussendruk) * 3 + todouble(c.ADC(snPressure, rsMbar))) / 4);
    m.setText(QStringLiteral("txtPress"), QString::number(toint16(double(panel::schaalbarplus(f.tussendruk)))));
    m.setText(QStringLiteral("txtPress2"), m.text(QStringLiteral("txtPress")));

    columnlevel(c);
}

} // namespace replydecoder
