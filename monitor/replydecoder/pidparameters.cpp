// Entries of the parameter chain for the PID window's parameter sets and dosing settings. After
// a parameter reply the window shows the set of the current working mode (setsliders).

#include "chainentries.h"
#include "decoding.h"

#include "sharedstate.h"

#include <algorithm>
#include <cmath>

namespace replydecoder {

namespace {

core::PIDformState &pid()
{
    return core::shared().PIDform;
}

} // namespace

// "rm f8 6": Td during boost, Td steady and burst of set "8", then of set "6"; item 8.
void decodeTdSets(Context &c)
{
    Q_UNUSED(c);
    if (held(8))
        return;
    core::PIDformState &p = pid();
    p.PID_TD1 = byte(1);
    p.PID_TD2L = byte(2);
    p.PID_burst8 = byte(3);
    p.PID6_1 = byte(4);
    p.PID6_2L = byte(5);
    p.PID_burst6 = byte(6);
    need(p.setsliders(true));
}

// "rm 137 4": after-boost corrections and D factors of sets "6" and "8"; item 8.
void decodeAfterBoostD(Context &c)
{
    Q_UNUSED(c);
    if (held(8))
        return;
    core::PIDformState &p = pid();
    p.Afterboostcorr6 = byte(1);
    p.Afterboostcorr8 = byte(2);
    p.PID_D_fac6 = byte(3);
    p.PID_D_fac8 = byte(4);
    need(p.setsliders(true));
}

// "rm 2a0 5": P and I factors of both sets (item 8), and the influence of a single dose on its
// inverted slider (item 9), each under its own hold.
void decodePIFactors(Context &c)
{
    Q_UNUSED(c);
    core::PIDformState &p = pid();
    if (!held(8)) {
        p.PID_P_fac6 = byte(1);
        p.PID_I_fac6 = byte(2);
        p.PID_P_fac8 = byte(3);
        p.PID_I_fac8 = byte(4);
        need(p.setsliders(true));
    }
    if (!held(9)) {
        // A value the slider cannot show puts it at its end; the label shows the pump's value.
        core::SliderState &slider = p.inflsingledoseslider;
        slider.value = std::clamp(slider.max + 5 - byte(5), slider.min, slider.max);
        p.inflsingledoselabel = QString::number(byte(5));
    }
}

// "rm 292 3": injection influence and sensor-1 minimum boost; item 9. Byte 2 belongs to
// "rm 293 3".
void decodeInjectionInfluence(Context &c)
{
    Q_UNUSED(c);
    if (held(9))
        return;
    core::PIDformState &p = pid();
    p.injInfluenceval = byte(1);
    p.PIDsens1minboostval = byte(3);
    need(p.setsliders(true));
}

// "rm 298 2": the injector sensor's base and block level; item 12.
void decodeSensorLevels(Context &c)
{
    Q_UNUSED(c);
    if (held(12))
        return;
    core::PIDformState &p = pid();
    p.setbaselevelSbox(QString::number(byte(1)));
    p.setblocklevelbox(QString::number(byte(2)));
}

// "rm 2a5 1": auto (not 0) or single dosing; the label follows at the next setsliders.
void decodeDosingMode(Context &c)
{
    Q_UNUSED(c);
    pid().AutoDoseMode = byte(1);
}

// "rm 2a6 6": dosing time-out, prime function and dose blocking; item 10. The list is set with
// its write-back suppressed; the two check boxes write a changed state back to the pump. A
// speed code that names no entry of the list leaves the list as it is and fails the reply.
void decodeDosingSettings(Context &c)
{
    Q_UNUSED(c);
    if (held(10))
        return;
    core::PIDformState &p = pid();
    qint16 position = toint16((byte(2) - 6) / 4.0);
    if (position < 0)
        position = 0;
    if (p.dosingspeedcombox != position) {
        const core::ScopedGuard quiet(core::shared().paths.dosingeventsblocked);
        need(p.setdosingspeedcombox(position));
    }
    p.setprimecheck(byte(3) == 1);
    p.setextBlockingenabledCheck(byte(6) == 1);
}

} // namespace replydecoder
