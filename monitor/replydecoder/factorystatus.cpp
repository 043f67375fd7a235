// Entries of the parameter chain for the factory window's status readings, the gas pump's
// heater and valve, the calibration window's autoflow switch and the nozzle time tables.

#include "chainentries.h"
#include "decoding.h"

#include "replybytes.h"
#include "sharedstate.h"

namespace replydecoder {

// "rm 318 1": the autoflow switch, set under its guard so that only its read-back goes out;
// always off below firmware 8.60.
void decodeAutoflow(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::CalibrateformState &cal = s.calibrateform;
    const core::ScopedGuard quiet(cal.blockautoflowcheck);
    cal.setautoflowcheck(s.pump.firmwareversion >= 860 && byte(1) == 1);
}

// "rm 38b 2": the zero flow at start, signed 8.8 with two decimals.
void decodeZeroFlowStart(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.ZflowStartlabel = need(core::replyfixedsignedtext(0, 1));
}

// "rm 420 2": the valve's two counts.
void decodeValveCounts(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.valvelabel = QStringLiteral("Valve ") + QString::number(byte(1)) + QLatin1Char('/') + QString::number(byte(2));
}

// "rm 433 4": the strip chart's fine-heat counter, pressure fraction, pressure wanted and raw
// pressure.
void decodeStripChartValues(Context &c)
{
    Q_UNUSED(c);
    core::FacsetformState &fac = core::shared().facsetform;
    fac.fineheatcounter = byte(1);
    fac.PressFraction = byte(2);
    fac.PresWWnu = byte(3);
    fac.rawpress = byte(4);
}

// "rm 43d 1": the frozen test's seconds.
void decodeFrozenTest(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.frozenseclabel = QStringLiteral("frozentest= ") + QString::number(byte(1)) + QStringLiteral("sec");
}

// "rm 473 2": the gas heater value and the valve supply, 125 or 140 (0x8c, what the box writes)
// for 12 V and 253 for 24 V; any other byte hides the setting. The box follows the pump under its guard: only a user's click
// writes the valve.
void decodeGasPump(Context &c)
{
    Q_UNUSED(c);
    core::FacsetformState &fac = core::shared().facsetform;
    fac.gasheaterbox = QString::number(byte(1));
    const qint16 valve = byte(2);
    const bool known = valve == core::FacsetformState::Valve12V || valve == core::FacsetformState::Valve12Vold
                       || valve == core::FacsetformState::Valve24V;
    if (known) {
        const core::ScopedGuard quiet(fac.blockvalve12vcheck);
        fac.setvalve12vcheck(valve == core::FacsetformState::Valve24V);
    }
    fac.valve12vcheckvisible = known;
    fac.valve12vlabelvisible = known;
}

// "rm 720 10", "rm 730 10", "rm 740 8": the nozzle time tables' "in" and "out" times and the
// present times, through the factory window's own decoders.
void decodeInTimes(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.readintijden();
}

void decodeOutTimes(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.readouttijden();
}

void decodePresentTimes(Context &c)
{
    Q_UNUSED(c);
    core::shared().facsetform.readtijden();
}

} // namespace replydecoder
