// The remote-control registers ("rm 110 2", "rm 112 2", "rm 114"): the box that tells how long
// a sensor has been below its cold set point (working modes 2 to 5 and 21, M23 pumps), and the
// remote set points of working modes 14 (temperature) and 15 (flow). Every such reply runs the
// same blocks with the driver's current values.

#include "branches.h"
#include "decoding.h"

#include "bars.h"
#include "panelmodel.h"

#include "conversions.h"
#include "sharedstate.h"

#include "driverenums.h"

namespace replydecoder {

namespace {

QString line30(int i)
{
    return panel::indexed("line30", i);
}

// Whether a sensor's count is below its cold set point.
bool below(Context &c, qint32 sensor, qint32 row)
{
    return todouble(c.ADC(sensor, rsInt)) < todouble(c.Preset(row, prcold));
}

// The temperature text of a sensor's cold set point (sensor 3 main, 2 extra).
QString setpointtext(Context &c, qint32 sensor, qint32 row)
{
    return need(core::adctotemperature(sensor, toint16(c.Preset(row, prcold))));
}

void countbelow()
{
    qint16 &n = core::shared().frmPump.DelayDisplTijd;
    n = qint16(qMin(n + 1, 5));
}

void showbox(Context &c, const QString &setpoint)
{
    const core::FrmPumpState &f = core::shared().frmPump;
    c.main.setVisible(QStringLiteral("time192frame"), true);
    QString caption = QLatin1Char('<') + setpoint;
    if (f.tijdkleinerdan192 > 0 || f.DelayDisplTijd < 4)
        caption += QStringLiteral(" for ") + QString::number(f.tijdkleinerdan192) + QStringLiteral(" sec");
    else
        caption += QStringLiteral("   pumping = off");
    c.main.setText(QStringLiteral("time192label"), caption);
}

void clearbox(Context &c)
{
    core::FrmPumpState &f = core::shared().frmPump;
    f.DelayDisplTijd = 0;
    f.tijdkleinerdan192 = 0;
    c.main.setVisible(QStringLiteral("time192frame"), false);
}

void showlines(Context &c, bool main, bool extra)
{
    c.main.setVisible(line30(7), main);
    c.main.setVisible(line30(8), main);
    c.main.setVisible(line30(6), extra);
}

// The number at the start of a remote register's text.
double remote(Context &c, qint32 reg)
{
    return leadingnumber(totext(c.RS232Get(reg)));
}

} // namespace

void decodeRS232(Context &c)
{
    core::SharedState &s = core::shared();
    const qint16 mode = s.frmPump.PUMPINGMOODE;
    core::CalibrateformState &cal = s.calibrateform;

    // A: the main sensor.
    if (mode == 2 || mode == 4 || s.frmPump.ISM23) {
        if (below(c, snMain, reMain)) {
            countbelow();
            showbox(c, setpointtext(c, snMain, reMain));
            c.main.setVisible(line30(7), true);
            c.main.setVisible(line30(8), true);
        } else {
            clearbox(c);
            c.main.setVisible(line30(7), false);
            c.main.setVisible(line30(8), false);
        }
    }

    // B: the extra sensor.
    if (mode == 3) {
        if (below(c, snextra, reextra)) {
            countbelow();
            showbox(c, setpointtext(c, snextra, reextra));
            c.main.setVisible(line30(6), true);
        } else {
            clearbox(c);
            c.main.setVisible(line30(6), false);
        }
    }

    // C: both sensors; the warmer one's set point is shown.
    if (mode == 5 || mode == 21) {
        if (below(c, snMain, reMain) && below(c, snextra, reextra)) {
            countbelow();
            QString setpoint;
            if (todouble(c.ADC(snextra, rsInt)) > todouble(c.ADC(snMain, rsInt))) {
                setpoint = setpointtext(c, snextra, reextra);
                showlines(c, false, true);
            } else {
                setpoint = setpointtext(c, snMain, reMain);
                showlines(c, true, false);
            }
            showbox(c, setpoint);
        } else {
            clearbox(c);
            showlines(c, false, false);
        }
    }

    // D: remote temperature.
    if (mode == 14) {
        const QString degrees = s.display.fahrenheit
            ? totext(c.ADC(snExttempsetvalue, rsTempratureF)) + s.display.degreesign + QLatin1Char('F')
            : totext(c.ADC(snExttempsetvalue, rsTemprature)) + s.display.degreesign + QLatin1Char('C');
        c.main.setText(QStringLiteral("txtTempE"), degrees);
        c.main.setText(QStringLiteral("txtTemp"), degrees);
        const qint32 raw = toint32(remote(c, 3));
        need(panel::Esetbarvalues(c.main, 8, raw));
        need(panel::Esetbarvalues(c.main, 7, raw));
        cal.rsTemprbox = numbertext(remote(c, 0));
        cal.rsFlowbox = numbertext(remote(c, 1));
        cal.rsControlbox = totext(c.RS232Get(2));
        const float wanted = float(todouble(c.ADC(snFlowgewenst, rsMbar)));
        const double percent = remote(c, 1);
        c.main.setText(QStringLiteral("txtFlowE"), numbertext(percent) + QStringLiteral("%  =")
                                                       + strtext(toint16(percent * wanted * 0.01)) + QStringLiteral("mBar"));
        need(panel::Esetbarvalues(c.main, 5, toint32(percent * 10.2)));
    }

    // E: remote flow.
    if (mode == 15) {
        const qint32 flow = toint32(remote(c, 1));
        c.main.setText(QStringLiteral("txtFlowE"), QString::number(flow) + QStringLiteral(" mBar."));
        need(panel::Esetbarvalues(c.main, 5, toint32(double(flow) * 4)));
        cal.rsFlowbox = numbertext(remote(c, 1));
        cal.rsControlbox = totext(c.RS232Get(2));
    }
}

} // namespace replydecoder
