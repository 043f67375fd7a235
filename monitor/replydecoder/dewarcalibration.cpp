// Entries of the parameter chain for the dewar and nozzle calibration of injector pumps, shown
// on the factory window and copied to the end-test window.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "refreshscheduler.h"
#include "sharedstate.h"

namespace replydecoder {

// "rm 303 6": the middle calibration point, the pressure-sensor height calibration and the
// block on the automatic height. Item 13 held: nothing; at the end item 13 is released, which
// undoes the hold the boxes' own handling took.
void decodeDewarMidpoint(Context &c)
{
    if (held(13))
        return;
    core::SharedState &s = core::shared();
    core::FacsetformState &fac = s.facsetform;
    const QString r = QString::number(byte(1)), sv = QString::number(byte(2)), nozzle = QString::number(byte(3));
    fac.setdewarmidboxR(r);
    fac.setdewarmidboxS(sv);
    fac.setNozzmidbox(nozzle);
    s.endtestform.dewarmidboxR = r;
    s.endtestform.dewarmidboxS = sv;
    s.endtestform.Nozzmidbox = nozzle;

    core::CalibrateformState &cal = s.calibrateform;
    cal.pressensHcalibration = s.pump.firmwareversion >= 860 ? byte(4) : s.live.pressensheightcal;
    s.frmPump.pressensHcalibrationread = true;
    cal.pressenscalbox = QString::number(cal.pressensHcalibration);
    cal.pressensLabel2 = c.main.text(QStringLiteral("dewarlabel")) + QStringLiteral("  =") + QString::number(s.live.pressensheightcal);

    {
        const core::ScopedGuard quiet(fac.BlockHoogverzetClick);
        fac.setblockhoogverzetCheck(byte(6) == 1);
    }
    core::releaserefresh(13);
}

} // namespace replydecoder
