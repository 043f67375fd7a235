// Presets and sensor calibration: the thresholds of "rm b0 10" and "rm c0 10" on the main
// window's markers, level and pressure displays, and the calibration counts of "re 10 10" with
// the sensor types they reveal and the sensor bars' ranges. The driver has decoded the replies
// into its preset table; the branches read it back.

#include "branches.h"
#include "decoding.h"

#include "levels.h"
#include "panelmodel.h"

#include "sharedstate.h"

#include "driverenums.h"

namespace replydecoder {

namespace {

// The eight threshold calls of one preset block, row by row, cold before warm.
void presetcalls(Context &c, int firstrow)
{
    for (int row = firstrow; row < firstrow + 4; ++row) {
        for (int column : {prcold, prWarm}) {
            QVariant value = c.Preset(row, column);
            need(panel::Preset(c.main, value, row, column));
        }
    }
}

struct SensorType {
    const char *type;        // the main window's label, 25 characters
    const char *defaults;    // the calibration window's default pair
};

// The hardware type of a sensor from its LN2 calibration count.
SensorType sensortype(qint16 n, bool mainsensor)
{
    if (n > 176)
        return {"type=DualLevelSensor 33mA", "default 250,650"};
    if (n >= 121) {
        const bool dosing = mainsensor && core::shared().frmPump.PUMPINGMOODE == 22;
        return {"type=LevelSensor     33mA", dosing ? "default 150,470" : "default 145,470"};
    }
    if (n >= 63)
        return {"type=TempSensor       1mA", "default 98,480"};
    if (n >= 21)
        return {"type=TempSensor       5mA", ""};
    return {"type=TempSensor       1mA", "default 98,480"};
}

// A bar's range from the sensor's calibration counts: 20 below LN2 to 40 above warm, the
// minimum kept 20 below a maximum that came out lower.
void barrange(qint16 ln2, qint16 warm, qint16 &max, qint16 &min)
{
    min = toint16(double(ln2) - 20);
    max = toint16(double(warm) + 40);
    if (max < min)
        min = toint16(double(max) - 20);
}

void setbar(panel::PanelModel &m, const char *bar, qint16 max, qint16 min)
{
    const QString name = QLatin1String(bar);
    m.setMax(name, max);
    m.setMin(name, min);
}

} // namespace

void decodePresetMem1(Context &c)
{
    presetcalls(c, reVesselWarning);
    core::FrmPumpState &f = core::shared().frmPump;
    f.maincold = c.Preset(reMain, prEELN2);
    f.extracold = c.Preset(reextra, prEELN2);
    f.MAINsetpoint = c.Preset(reMain, prcold);
    f.EXTRAsetpoint = c.Preset(reextra, prcold);
    f.mainoffset = c.Preset(reMain, prEESAF);
    f.extraoffset = c.Preset(reextra, prEESAF);
    f.mainhyster = c.Preset(reMain, prEEHYS);
    f.extrahyster = c.Preset(reextra, prEEHYS);
}

void decodePresetMem2(Context &c)
{
    presetcalls(c, reVesselAlarm);
}

void decodePresetEELN2(Context &c)
{
    // The LN2 calibration shows only once the warm calibration is known.
    for (int row : {reVesselWarning, reextra, reMain}) {
        if (toint32(c.Preset(row, prEEsensW)) == 0)
            return;
    }
    core::SharedState &s = core::shared();
    core::CalibrateformState &cal = s.calibrateform;
    cal.vesseloffsetLN2box = QString::number(toint16(c.Preset(reVesselWarning, prEELN2)));
    cal.pressureoffset0mbarbox = QString::number(toint16(c.Preset(rePressure, prEELN2)));

    const qint16 mainln2 = toint16(c.Preset(reMain, prEELN2));
    cal.mainoffsetLN2box = QString::number(mainln2);
    s.facsetform.cal_196box = QString::number(mainln2);
    s.facsetform.main_196text = QString::number(mainln2);
    const SensorType main = sensortype(mainln2, true);
    c.main.setText(QStringLiteral("MainSensTypelabel"), QLatin1String(main.type));
    cal.maindefaultlabel = QLatin1String(main.defaults);

    core::DisplayState &d = s.display;
    barrange(toint16(c.Preset(reMain, prEELN2)), toint16(c.Preset(reMain, prEEsensW)), d.mainbarmax, d.mainbarmin);

    const qint16 extraln2 = toint16(c.Preset(reextra, prEELN2));
    cal.extraoffsetLN2box = QString::number(extraln2);
    const SensorType extra = sensortype(extraln2, false);
    c.main.setText(QStringLiteral("ExtraSensTypelabel"), QLatin1String(extra.type));
    cal.extradefaultlabel = QLatin1String(extra.defaults);

    barrange(toint16(c.Preset(reextra, prEELN2)), toint16(c.Preset(reextra, prEEsensW)), d.extrabarmax, d.extrabarmin);

    setbar(c.main, "BarMain", d.mainbarmax, d.mainbarmin);
    setbar(c.main, "BarExtra", d.extrabarmax, d.extrabarmin);
    setbar(c.main, "BarPOTm", d.mainbarmax, d.mainbarmin);
    setbar(c.main, "BarPA8", d.mainbarmax, d.mainbarmin);

    cal.vesseloffset30box = QString::number(toint16(c.Preset(reVesselWarning, prEEsensW)));
    cal.mainoffset30box = QString::number(toint16(c.Preset(reMain, prEEsensW)));
    cal.extraoffset30box = QString::number(toint16(c.Preset(reextra, prEEsensW)));
}

} // namespace replydecoder
