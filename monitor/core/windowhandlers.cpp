// The change handlings of the later windows' editable controls that the reply decoder writes,
// and the factory window's procedures it calls. They work on the windows' state objects, so
// they run whether a window exists, is loaded or is shown.

#include "commands.h"
#include "conversions.h"
#include "driverlink.h"
#include "handlerhelpers.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <cmath>

namespace core {

namespace {

// A pressure as the main window shows it (frmPump.schaalbarplus).
double displayed(double p)
{
    // Without the hook the pressure is returned unchanged.
    const auto &scale = shared().hooks.schaalbarplus;
    return scale ? double(scale(p)) : p;
}

} // namespace

Status CalibrateformState::setflowpresetslider(qint32 v)
{
    const Expected<bool> changed = slidertakes(flowpresetslider, v);
    // An error from slidertakes is passed on; when it reports no change the handler returns
    // success and leaves the labels and holds untouched.
    if (!changed.ok() || !*changed)
        return changed.ok() ? Status() : changed.error();
    // With ISL31 the value is scaled to 0..270: v = 128 gives 135.53, shown as 136; v = 255 gives
    // 270.
    if (shared().frmPump.ISL31) {
        flowslidervaluelabel = QString::number(qint64(std::nearbyint(270.0 / 255 * v)));
        flowpresetlabel = flowslidervaluelabel;
    } else {
        // Otherwise v = 100 gives 172 x 0.27174 = 46.74, shown as "47mBar" when no display hook
        // changes it.
        flowslidervaluelabel = QString::number(qint64(std::nearbyint(displayed((v + 72) * 0.27174))))
                               + QStringLiteral("mBar");
        flowpresetsliderlabel = QLatin1Char('(') + hexlower(v) + QLatin1Char(')');
        flowpresetslidertip = flowslidervaluelabel;
    }
    holdrefresh(1);
    return {};
}

Status CalibrateformState::settemppresetslider(qint32 v)
{
    const Expected<bool> changed = slidertakes(temppresetslider, v);
    if (!changed.ok() || !*changed)
        return changed.ok() ? Status() : changed.error();
    temppresetsliderlabel = hexlower(v);
    PumpDriver *drv = driver();
    // The hex label is set before the driver is needed, so it is updated even when there is no
    // driver.
    if (!drv)
        return Error::noDriver();
    const Expected<QVariant> ln2 = drv->Preset(reMain, prEELN2);
    if (!ln2.ok())
        return ln2.error();
    // The sum is checked in 32 bits before it is narrowed to the 16-bit count that adctodegrees
    // takes.
    const qint32 count = ln2->toInt() + v + 5;
    if (count < -32768 || count > 32767)
        return Error::overflow();
    const Expected<std::optional<double>> degrees = adctodegrees(qint16(count), 3);
    if (!degrees.ok())
        return degrees.error();
    // When adctodegrees gives no value, the label shows only the degree sign and C.
    const QString number = degrees->has_value() ? QString::number(**degrees) : QString();
    tempslidervaluelabel = number + shared().display.degreesign + QLatin1Char('C');
    readtempbutton = v == 0 ? QStringLiteral("busy") : QStringLiteral("read");
    holdrefresh(2);
    return {};
}

void CalibrateformState::setOptionActive0(bool selected)
{
    // Only a change acts; selecting also clears OptionActivePrepress and holds item 1, while
    // deselecting only stores the flag.
    if (OptionActive0 == selected)
        return;
    OptionActive0 = selected;
    if (selected) {
        OptionActivePrepress = false;
        holdrefresh(1);
    }
}

void CalibrateformState::setlogaritmcheck(bool ticked)
{
    if (logaritmcheck == ticked)
        return;
    logaritmcheck = ticked;
    logaritmcheckcaption = ticked ? QStringLiteral("logarithmic") : QStringLiteral("linear");
    holdrefresh(1);
}

Status CalibrateformState::setcooldownslider(qint32 v)
{
    const Expected<bool> changed = slidertakes(cooldownslider, v);
    if (!changed.ok() || !*changed)
        return changed.ok() ? Status() : changed.error();
    newpresserbijllabel = QString::number(v);
    holdrefresh(6);
    return {};
}

void CalibrateformState::setautoflowcheck(bool ticked)
{
    if (autoflowcheck == ticked)
        return;
    autoflowcheck = ticked;
    // The pump is written only when blockautoflowcheck is clear and the firmware is 860 or later;
    // the read-back command is sent whenever the tick changed.
    if (!blockautoflowcheck && shared().pump.firmwareversion >= 860) {
        sendpumpcommand(QStringLiteral("wm 318 ") + bit(ticked));
        waitbusy(0.4f);
        sendpumpcommand(QStringLiteral("we 128 ") + bit(ticked));
    }
    sendpumpcommand(QStringLiteral("rm 318 1"));
}

Status SensordelayformState::settijd192slider(qint32 v)
{
    const Expected<bool> changed = slidertakes(tijd192slider, v);
    if (!changed.ok() || !*changed)
        return changed.ok() ? Status() : changed.error();
    tijd192slidervaluelabel = QString::number(v);
    holdrefresh(3);
    return {};
}

Status SensordelayformState::setDecRateSlider(qint32 v)
{
    const Expected<bool> changed = slidertakes(DecRateSlider, v);
    if (!changed.ok() || !*changed)
        return changed.ok() ? Status() : changed.error();
    decrate192slidervaluelabel = QString::number(v);
    holdrefresh(3);
    return {};
}

namespace {

void setcalibrationbox(QString &box, const QString &text)
{
    // An unchanged text neither stores nor holds item 13.
    if (box == text)
        return;
    box = text;
    holdrefresh(13);
}

} // namespace

void FacsetformState::setdewarmidboxR(const QString &text)
{
    setcalibrationbox(dewarmidboxR, text);
}

void FacsetformState::setdewarmidboxS(const QString &text)
{
    setcalibrationbox(dewarmidboxS, text);
}

void FacsetformState::setNozzmidbox(const QString &text)
{
    setcalibrationbox(Nozzmidbox, text);
}

void FacsetformState::setblockhoogverzetCheck(bool ticked)
{
    if (blockhoogverzetCheck == ticked)
        return;
    blockhoogverzetCheck = ticked;
    // With BlockHoogverzetClick set, the tick is only stored and nothing is sent to the pump.
    if (BlockHoogverzetClick)
        return;
    sendpumpcommand(QStringLiteral("wm 308 ") + bit(ticked));
    waitbusy(0.4f);
    sendpumpcommand(QStringLiteral("we 118 ") + bit(ticked));
    sendpumpcommand(QStringLiteral("rm 303 6"));
}

void FacsetformState::setargonpumpcheck(bool ticked)
{
    if (argonpumpcheck == ticked)
        return;
    argonpumpcheck = ticked;
    SharedState &s = shared();
    // The medium type changes even when the argon events are blocked and no command is sent;
    // setARofLNteksten reads it, so it must be set before that call.
    s.pump.mediumtype = ticked ? 1 : 0;
    if (!s.paths.argoneventsblocked) {
        sendpumpcommand(QStringLiteral("wm 129 ") + bit(ticked));
        waitbusy(0.4f);
        sendpumpcommand(QStringLiteral("we a1 ") + bit(ticked));
    }
    s.refresh.roundrobinitem = 100;
    setARofLNteksten();
}

// Sets the calibration window's buttons and instructions from the medium type (1 gives the -186
// texts, anything else the -196 ones), then lets the hook update texts held elsewhere.
void setARofLNteksten()
{
    SharedState &s = shared();
    const bool argon = s.pump.mediumtype == 1;
    CalibrateformState &c = s.calibrateform;
    const QString button = argon ? QStringLiteral("calibrate -186") : QStringLiteral("calibrate -196");
    c.calmain196button = button;
    c.calextra196button = button;
    c.calibratevesselbutton = button;
    const QString instruction = argon
        ? QStringLiteral("click correspondingbutton when sensor is exactly -186 or +20 or +30")
        : QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30");
    c.Label13 = instruction;
    c.Label23 = instruction;
    // The hook is optional; without it only the calibration window's texts change.
    if (s.hooks.mediumtexts)
        s.hooks.mediumtexts();
}

void setmodeoverrule()
{
    SharedState &s = shared();
    // Firmware 860 or older returns early and leaves both visibility flags as they were.
    if (s.pump.firmwareversion <= 860)
        return;
    const QChar c = s.facsetform.pumpmodelbox.isEmpty() ? QChar() : s.facsetform.pumpmodelbox.at(0);
    // An empty box gives a null character and hides both; a model starting "C" or "8" shows them,
    // one starting "5" hides them.
    const bool shown = (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || (c >= QLatin1Char('7') && c <= QLatin1Char('9'));
    s.facsetform.modelistboxvisible = shown;
    s.facsetform.overrulelabelvisible = shown;
}

} // namespace core
