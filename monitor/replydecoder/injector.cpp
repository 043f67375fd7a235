// Entries of the parameter chain for the injector of working mode 22: the sensor's counts and
// times with the sensor-busy colour, the dose volumes and pressures, and the injector's timing
// with the present pressure.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "recordlayout.h"

#include "driverenums.h"
#include "replybytes.h"
#include "sharedstate.h"

namespace replydecoder {

namespace {

constexpr quint32 White = core::rgb(255, 255, 255);
constexpr quint32 LightGreen = core::rgb(100, 255, 100);

qint32 word(int lo)
{
    return need(core::replyinteger(lo, lo + 1));
}

// The colour of the sensor-busy dots for the sensor byte in working mode 22.
quint32 busycolour(qint16 b)
{
    const core::SharedState &s = core::shared();
    if (b == 115)
        return leadingnumber(s.PIDform.BlockDosinglabel) > 0 ? core::rgb(0, 255, 255) : core::rgb(255, 100, 255);
    if (b > 100)
        return core::rgb(255, 255, 255);
    if (b == 100)
        return core::rgb(0, 200, 0);
    return core::rgb(0, 0, 0);
}

} // namespace

// "rm 2c3 10": open and closed counts with their times, the sensor's other counts, the
// sensor-busy byte and colour, the boost minimum time, the dose counter, the dosing speed and
// the pipe-warm value. The times in ms are 32-bit: open counts of 17906 and more do not fit 16.
void decodeInjectorSensor(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    core::FacsetformState &fac = s.facsetform;
    p.opencounts = word(0);
    p.closedcounts = word(2);
    p.sens1hoogenlaagcountlabel = strtext(p.opencounts) + QStringLiteral("  ") + strtext(p.closedcounts);
    const qint32 openms = toint32(p.opencounts * 1.83);
    const qint32 closedms = toint32(p.closedcounts * 1.83);
    const double cycle = double(toint32((p.closedcounts + p.opencounts) * 18.1)) / 10;
    p.sens1mshoogenlaagcountlabel = strtext(openms) + QLatin1Char(' ') + strtext(closedms) + QStringLiteral("ms=") + numbertext(cycle);
    fac.mslabel = strtext(openms) + QStringLiteral("ms");
    p.sens1hoogenlaagtellabel = strtext(word(4)) + QStringLiteral("  ") + strtext(word(6));
    p.adcpin2resultlabel = strtext(word(8));

    const qint16 busy = byte(11);
    const quint32 chart = quint32(recording::toStoredColour(p.Pic1.backgroundColour()));
    p.sens1busylabel = QString::number(busy);
    p.sens1busylabel2 = p.sens1busylabel;
    p.busylabel33 = p.sens1busylabel;
    if (s.frmPump.PUMPINGMOODE != 22) {
        s.live.sensorbusycolour = chart;
        p.sensbusyshape1visible = false;
        p.sensbusyshape2visible = false;
    } else if (busy == 0) {
        // Resting: the chart's background for the chart, the window's for the dots.
        s.live.sensorbusycolour = chart;
        p.sensbusyshape1colour = s.display.formbackcolour;
        p.sensbusyshape2colour = s.display.formbackcolour;
    } else {
        s.live.sensorbusycolour = busycolour(busy);
        p.sensbusyshape1colour = s.live.sensorbusycolour;
        p.sensbusyshape2colour = s.live.sensorbusycolour;
    }

    p.BoostminTallabel = QString::number(byte(12));
    fac.boostminseclabel = QString::number(byte(12)) + QStringLiteral("sec");
    p.DosenTellerlabel = QString::number(byte(13));
    p.updatespeedlabel(float(p.closedcounts));
    fac.pipewarmlabel = QString::number(byte(16));
}

// "rm 2e0 10": dose volumes in eighths, the volume to dose and the volume counted (signed
// 16.8), start pressure, boost-minimum countdown, volume after stop and running pressure.
void decodeDoseVolumes(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    core::FacsetformState &fac = s.facsetform;
    p.erbijlabel = numbertext(byte(1) / 8.0);
    p.daalerbijlabel = numbertext(byte(3) / 8.0);
    p.volumeMoetlabel = twodecimaltext(need(core::replyfixedsigned(3, 4, 5)));
    fac.rawvolumelabel = p.volumeMoetlabel;
    p.volumeCountlabel = twodecimaltext(need(core::replyfixedsigned(1, 6, 7)));
    p.volcountdisplaylabel = leadingnumber(p.sens1busylabel) > 90 ? QStringLiteral("volumecount") : QStringLiteral("volLEFT");
    p.Begindruk = float(byte(9)) / 256 + float(byte(10));
    p.Begindruklabel = twodecimaltext(p.Begindruk);
    p.BoostMinAftellabel = twodecimaltext(need(core::replyfixed(10, 11, -1)));
    p.VolumeNaStoplabel = twodecimaltext(need(core::replytemperature(12, 13)));
    fac.VolumeNaStoplabel = p.VolumeNaStoplabel;
    p.RunnPress = float(byte(15)) / 256 + float(byte(16));
    p.RunPressNiveaulabel = twodecimaltext(p.RunnPress);
    fac.runpresslabel = p.RunPressNiveaulabel;
}

// "rm 360 9": the injector's ON and OFF seconds and minutes, the pressure difference, the
// pressure a second ago and the present pressure.
void decodeInjectorTiming(Context &c)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    core::FacsetformState &fac = s.facsetform;

    const qint16 onsec = byte(1);
    fac.onseclabel = onsec >= 125 ? QStringLiteral(">125") : QString::number(onsec);
    fac.onseclabelcolour = onsec <= 100 ? White : LightGreen;
    p.InjONsecondlabel = fac.onseclabel;
    fac.offminlabel = byte(2) >= 200 ? QStringLiteral(">200") : QString::number(byte(2));
    const qint16 difference = byte(3);
    fac.bverschillabel2 = QString::number(difference > 128 ? difference - 256 : difference);
    fac.Offseclabel = byte(4) <= 199 ? QString::number(byte(4)) : QStringLiteral(">200");
    p.DrukNU_1label = need(core::replyfixedsignedtext(4, 5));

    const qint16 fw = s.pump.firmwareversion;
    if (s.frmPump.PUMPINGMOODE == 22) {
        if (fw >= 860)
            p.DeezeDruk = twodecimals(need(core::replyfixedsigned(6, 7, -1)));
        else
            p.DeezeDruk = float(todouble(c.ADC(snPresINT, rsInt)) - p.Begindruk);
    } else {
        const core::FrmPumpState &f = s.frmPump;
        p.DeezeDruk = float(todouble(c.ADC(snPresINT, rsInt)) - (f.OmbarOffset + f.VoorDruk + f.OpvoerhoogteOffset));
    }
    p.DezeDrukbox = twodecimaltext(p.DeezeDruk);

    const qint16 onmin = byte(9);
    fac.OnMinlabel = onmin >= 240 ? QStringLiteral(">240") : QString::number(onmin);
    fac.OnMinlabelcolour = onmin >= 240 ? LightGreen : White;
}

} // namespace replydecoder
