// Entries of the parameter chain for the dewar and nozzle calibration of injector pumps, shown
// on the factory window and copied to the end-test window.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "refreshscheduler.h"
#include "replybytes.h"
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


// "rm 36c 9": the empty and full calibration points, into the factory window's boxes (whose
// change holds item 13) and the end-test copies; item 13 is released at the end.
void decodeDewarEmptyFull(Context &c)
{
    Q_UNUSED(c);
    if (held(13))
        return;
    core::SharedState &s = core::shared();
    core::FacsetformState &fac = s.facsetform;
    core::EndtestformState &end = s.endtestform;
    QString t[6];
    for (int k = 0; k < 6; ++k)
        t[k] = QString::number(byte(k + 1));
    fac.setdewaremptyboxR(t[0]);
    fac.setdewaremptyboxS(t[1]);
    fac.setNozzEmptybox(t[2]);
    fac.setdewarfullboxR(t[3]);
    fac.setdewarfullboxS(t[4]);
    fac.setNozzFullbox(t[5]);
    end.dewaremptyboxR = t[0];
    end.dewaremptyboxS = t[1];
    end.NozzEmptybox = t[2];
    end.dewarfullboxR = t[3];
    end.dewarfullboxS = t[4];
    end.NozzFullbox = t[5];
    core::releaserefresh(13);
}

// "rm 31a 5": the single correction (signed 8.8, shown in its Str form on red when not 0) and
// the three "now" values; item 13 is released at the end.
void decodeSingleCorrection(Context &c)
{
    Q_UNUSED(c);
    if (held(13))
        return;
    core::SharedState &s = core::shared();
    core::FacsetformState &fac = s.facsetform;
    const float correction = need(core::replyfixedsigned(0, 1, -1));
    fac.singlcorrbox = strtext(correction);
    fac.singlcorrboxcolour = correction != 0 ? core::rgb(255, 100, 100) : core::rgb(255, 255, 255);
    fac.singlcalnow = QString::number(byte(3));
    fac.autocalnow = QString::number(byte(4));
    fac.nozzfactornow = QString::number(byte(5));
    s.endtestform.singlcalnow = fac.singlcalnow;
    s.endtestform.autocalnow = fac.autocalnow;
    s.endtestform.nowlabel = fac.nozzfactornow;
    core::releaserefresh(13);
}

// "rm 445 1": the feeding-height correction in cm (a signed byte) from firmware 8.62; item 13,
// which a changed box holds and this entry does not release.
void decodeFeedingHeightCorrection(Context &c)
{
    Q_UNUSED(c);
    if (held(13))
        return;
    core::SharedState &s = core::shared();
    if (s.pump.firmwareversion < 862) {
        s.facsetform.setfeedingheihtCorrbox(QStringLiteral("--"));
        return;
    }
    const qint16 b = byte(1);
    s.live.feedingheightcorr = b > 127 ? qint16(b - 256) : b;
    s.facsetform.setfeedingheihtCorrbox(QString::number(s.live.feedingheightcorr) + QStringLiteral("cm"));
}

// "rm 760 2": the nozzle calibration (shown in ms per gram) with the PID window's prime
// controls, which a byte of 30 or less switches off, and the multi-head setting; from firmware
// 8.63, whatever item 13 holds.
void decodeNozzleCalibration(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    const auto showprime = [&p](bool shown) {
        p.primecheckvisible = shown;
        p.primevollabelvisible = shown;
        p.primevolboxvisible = shown;
        p.writeprimevolbuttonvisible = shown;
    };
    if (s.pump.firmwareversion < 863) {
        showprime(true);
        return;
    }
    const qint16 b = byte(1);
    if (b == 0) {
        s.facsetform.setnozzCalbox(QStringLiteral("--"));
    } else {
        s.facsetform.setnozzCalbox(QString::number(toint32(1000.0 / b / 0.808 * 25)));
        if (b <= 30) {
            p.setprimecheck(false);
            showprime(false);
        } else {
            showprime(true);
        }
    }
    s.facsetform.setmultiheadbox(strtext(byte(2)));
}

// "rm 341 1": the special dewar's volume in litres; item 14.
void decodeSpecialDewarVolume(Context &c)
{
    Q_UNUSED(c);
    if (!held(14))
        core::shared().live.pumpdewarliters = byte(1);
}

} // namespace replydecoder
