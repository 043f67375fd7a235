// Entries of the parameter chain for pump-wide settings: medium, option bits and detail alarms
// with the sensor delay, the set-point offsets and the mode-6 sensor, the long-pump label, the
// M26 feeding-height formula, the heater and valve readings, and the two height calibrations.

#include "chainentries.h"
#include "decoding.h"

#include "modes.h"
#include "panelmodel.h"

#include "commands.h"
#include "sharedstate.h"

namespace replydecoder {

void decodeHeaterValve(Context &c)
{
    core::FacsetformState &fac = core::shared().facsetform;
    fac.heatlabel = QStringLiteral("Heater ") + QString::number(byte(1));
    fac.valvelabel = QStringLiteral("Valve ") + QString::number(byte(2));
    Q_UNUSED(c);
}

void decodePressureHeight(Context &c)
{
    core::SharedState &s = core::shared();
    s.live.pressensheightcal = byte(1);
    s.frmPump.pressensheightcalread = true;
    Q_UNUSED(c);
}

void decodeMedium(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    const qint16 fw = s.pump.firmwareversion;
    if (fw <= 0)
        return;
    qint16 &medium = s.pump.mediumtype;
    if (fw < 860) {
        medium = 0;
        return;
    }
    const qint16 b = byte(1);
    if (b <= 5) {
        medium = b;
    } else {
        // A code above 5 is written back as its lowest bit.
        medium = qint16(b & 1);
        core::setARofLNteksten();
        core::sendpumpcommandnow(QStringLiteral("wm 129 ") + QString::number(medium));
    }
    if (medium == 1) {
        s.facsetform.setargonpumpcheck(true);
    } else {
        medium = 0;
        s.facsetform.setargonpumpcheck(false);
    }
}

void decodeSpecialDewarHeight(Context &c)
{
    Q_UNUSED(c);
    if (!held(14))
        core::shared().live.pumpdewarcal = byte(1);
}

void decodeOptionBits(Context &c)
{
    core::SharedState &s = core::shared();
    core::LiveValues &live = s.live;
    if (s.pump.firmwareversion < 860) {
        live.pumpoptionbits = 0;
        live.autoflowoffset = 0;
    } else {
        live.pumpoptionbits = byte(1);
        live.autoflowoffset = byte(3);
    }
    // Bit 0x200: the cool-down boost is shown.
    if (s.pump.firmwareabove762) {
        const bool sensorlabel = c.main.visible(QStringLiteral("MainSensTypelabel")) || c.main.visible(QStringLiteral("ExtraSensTypelabel"));
        if ((live.pumpoptionbits & 0x18) != 0 || (live.pumpoptionbits == 0 && sensorlabel))
            live.pumpoptionbits = qint16(live.pumpoptionbits + 512);
    }
    s.frmPump.tijdkleinerdan192 = byte(2);

    // The sensor delay window. A byte its slider cannot take leaves the slider as it is.
    if (!held(3)) {
        core::SensordelayformState &d = s.sensordelayform;
        const qint16 delay = byte(4);
        if (delay > 0) {
            d.tijd192label = QString::number(delay);
            if (d.tijd192slider.accepts(delay))
                need(d.settijd192slider(delay));
        }
        const qint16 rate = byte(5);
        if (rate >= 1) {
            d.decrateLabel = QString::number(rate);
            if (d.DecRateSlider.accepts(rate))
                need(d.setDecRateSlider(rate));
        }
        d.decrateLabelvisible = rate >= 1;
        d.DecRateSlidervisible = rate >= 1;
        d.Label3visible = rate >= 1;
    }

    s.frmPump.alarmreg2 = byte(6);
    live.alarmdetailread = true;
}

void decodeModeOffsets(Context &c)
{
    Q_UNUSED(c);
    core::FacsetformState &fac = core::shared().facsetform;
    fac.mode6offset = byte(1);
    fac.mode22offset = byte(2);
}

void decodeMode6Sensor(Context &c)
{
    core::FrmPumpState &f = core::shared().frmPump;
    const qint16 sensor = byte(1);
    const bool changed = sensor != f.mode6sensor;
    f.mode6sensor = sensor;
    // A new sensor lays the window out again for the mode it shows (no other mode is passed
    // through for it: the calibration window is not built again for a mode the pump is not in).
    if (changed)
        need(panel::relayoutmode(c.main));
}

void decodeLongPumpLabel(Context &c)
{
    c.main.setText(QStringLiteral("longpumplabel"), QString::number(byte(1)));
}

void decodeFeedingFormula(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::LiveValues &live = s.live;
    if (s.pump.firmwareversion < 860) {
        live.ram293value = 23;
        live.lengthfactor = 15;
        return;
    }
    live.ram293value = byte(1);
    live.lengthfactor = byte(3);
    if (live.ram293value > 200 || live.lengthfactor > 200) {
        live.ram293value = 23;
        live.lengthfactor = 15;
    }
}

} // namespace replydecoder
