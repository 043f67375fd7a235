// The PID window's parameter edits and writes: the sliders' and boxes' edit holds (the reply
// decoder leaves a held item alone), the writes of the PID set, the injector parameters, the
// sensor levels, the prime volume and the dosing time-out, and the forcing buttons. Every
// command goes out through sendpumpcommand, so nothing is sent while commands are blocked.

#include "pidform.h"
#include "pidloop.h"
#include "pidwrites.h"

#include "commands.h"
#include "handlerhelpers.h"
#include "refreshscheduler.h"
#include "panelmodel.h"
#include "replydecoder.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QCheckBox>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace pid {

namespace {

// Turns the PID window's slider and box events into edit holds, and its write buttons into pump
// commands. Each edit handler calls holdrefresh for the item its control belongs to: 8 for the PID
// set, 9 for the injector sliders, 11 for the prime volume and 12 for the sensor levels. It then
// updates the shared PIDformState labels before showstate redraws them. The write handlers build
// their values from that same shared state, send them, and then call releaserefresh for the item.
// The PID set write also needs the pumping mode and the firmware version to build its command
// list.
core::PIDformState &pidstate()
{
    return core::shared().PIDform;
}

void send(const QStringList &commands)
{
    // Each command is passed to sendpumpcommand on its own, in list order; an empty list sends
    // nothing.
    for (QString c : commands)
        core::sendpumpcommand(c);
}

void read(qint16 item)
{
    core::readpumpitem(item);
}

// The value a vertical slider shows: Max - Value.
QString fromtop(const core::SliderState &s, int plus = 0)
{
    // Example: a slider with max 24 and value 16 gives "8". The plus argument shifts the shown
    // number, as the +5 of inflsingledoseslider does.
    return QString::number(s.max - s.value + plus);
}

} // namespace

// --- Edit holds ---

void PIDform::TB_Bslider_Click()
{
    core::PIDformState &st = pidstate();
    // The hold on item 8 lasts until writeTDbutton_Click releases it after its write.
    core::holdrefresh(8);
    // At least 1 s during boost, and Td steady always above it.
    st.TB_Bslider.value = std::clamp(st.TB_Bslider.value, 1, 252);
    // The fixed 1..252 range is applied first and the slider's own range second. With this
    // slider's 0..30 range, a value of 0 ends as 1.
    st.TB_Bslider.value = std::clamp(st.TB_Bslider.value, st.TB_Bslider.min, st.TB_Bslider.max);
    // Example: boost 30 with steady 20 pushes steady to min(31, 50) = 31, and TB_S_Lslider_Click
    // then checks and relabels it.
    if (st.TB_Bslider.value >= st.TB_S_Lslider.value) {
        st.TB_S_Lslider.value = std::min(st.TB_Bslider.value + 1, st.TB_S_Lslider.max);
        TB_S_Lslider_Click();
    }
    st.TB_Bsliderlabel = QString::number(st.TB_Bslider.value);
    showstate();
}

void PIDform::TB_S_Lslider_Click()
{
    core::PIDformState &st = pidstate();
    core::holdrefresh(8);
    // The steady value is raised to one above the boost value, even past the fixed 2..253 range,
    // before the slider's own 4..50 range is applied last.
    int v = std::clamp(st.TB_S_Lslider.value, 2, 253);
    if (st.TB_Bslider.value >= v)
        v = st.TB_Bslider.value + 1;
    st.TB_S_Lslider.value = std::clamp(v, st.TB_S_Lslider.min, st.TB_S_Lslider.max);
    st.TB_S_LsliderLabel = QString::number(st.TB_S_Lslider.value);
    showstate();
}

void PIDform::TB_Burstslider_Click()
{
    core::PIDformState &st = pidstate();
    core::holdrefresh(8);
    // The floor of 3 lies below this slider's 10..30 range, so here the slider's range decides.
    st.TB_Burstslider.value = std::clamp(std::max(st.TB_Burstslider.value, 3), st.TB_Burstslider.min, st.TB_Burstslider.max);
    st.TB_BurstsliderLabel = QString::number(st.TB_Burstslider.value);
    showstate();
}

void PIDform::Pfacslider_Click()
{
    core::holdrefresh(8);
    pidstate().Pfaclabel = fromtop(pidstate().Pfacslider);
    // The tooltip carries the same Max - Value number as the grey label.
    Pfacslider->setToolTip(pidstate().Pfaclabel);
    showstate();
}

void PIDform::Ifacslider_Click()
{
    core::holdrefresh(8);
    pidstate().Ifaclabel = fromtop(pidstate().Ifacslider);
    Ifacslider->setToolTip(pidstate().Ifaclabel);
    showstate();
}

void PIDform::Coldcapslider_Click()
{
    core::holdrefresh(8);
    pidstate().ColdcapLabel = fromtop(pidstate().Coldcapslider);
    Coldcapslider->setToolTip(pidstate().ColdcapLabel);
    showstate();
}

void PIDform::afterboostslider_Click()
{
    core::holdrefresh(8);
    pidstate().afterboostlabel = fromtop(pidstate().afterboostslider);
    afterboostslider->setToolTip(pidstate().afterboostlabel);
    showstate();
}

void PIDform::PIDsliderframe_MouseMove()
{
    // Calls holdrefresh again on every move, so item 8 stays held while the pointer moves over the
    // frame.
    core::holdrefresh(8);
}

void PIDform::injInfluenceSlider_Click()
{
    core::PIDformState &st = pidstate();
    core::holdrefresh(9);
    // Example: with max 20, value 20 gives 5 and value 0 gives 25. The stored number is the one
    // writemultibutton_Click sends.
    st.injInfluenceval = qint16(st.injInfluenceSlider.max - st.injInfluenceSlider.value + 5);
    st.InjecInfluencelabel = QString::number(st.injInfluenceval);
    showstate();
}

void PIDform::Sens1boostminslider_Click()
{
    core::PIDformState &st = pidstate();
    core::holdrefresh(9);
    st.PIDsens1minboostval = qint16(st.Sens1boostminslider.max - st.Sens1boostminslider.value + 5);
    st.sens1boostminlabel = QString::number(st.PIDsens1minboostval);
    showstate();
}

void PIDform::inflsingledoseslider_Click()
{
    core::holdrefresh(9);
    // Unlike the other two injector sliders, only the label is stored here; writemultibutton_Click
    // works the number out again from the slider.
    pidstate().inflsingledoselabel = fromtop(pidstate().inflsingledoseslider, 5);
    showstate();
}

// The sensor-level and prime-volume boxes hold their item while typed in or focused. Leaving a box
// calls refreshsoon, not releaserefresh.
void PIDform::baselevelSbox_Change() { core::holdrefresh(12); }
void PIDform::baselevelSbox_GotFocus() { core::holdrefresh(12); }
void PIDform::baselevelSbox_LostFocus() { core::refreshsoon(12); }
void PIDform::blocklevelbox_Change() { core::holdrefresh(12); }
void PIDform::blocklevelbox_GotFocus() { core::holdrefresh(12); }
void PIDform::blocklevelbox_LostFocus() { core::refreshsoon(12); }
void PIDform::primevolbox_Change() { core::holdrefresh(11); }
void PIDform::primevolbox_Click() { core::holdrefresh(11); }
void PIDform::primevolbox_GotFocus() { core::holdrefresh(11); }
void PIDform::primevolbox_LostFocus() { core::refreshsoon(11); }

void PIDform::forceLfwantslider_Click()
{
    // The slider is inverted: value 0 at the top shows 80, and the starting value 80 shows 0.
    forceflwantlabel->setText(QString::number(forceLfwantslider->maximum() - forceLfwantslider->value()));
}

void PIDform::forceLfwantslider_Change()
{
    forceLfwantslider_Click();
}

// --- Writes ---

void PIDform::writeanimation(QPushButton *button)
{
    // Runs inside the handler. Nine waittenth calls grow the caption one bar at a time up to ten
    // bars, and then the saved caption is put back.
    const QString saved = button->text();
    button->setText(QStringLiteral("|"));
    while (button->text().size() < 10) {
        core::waittenth();
        button->setText(QStringLiteral("|") + button->text());
    }
    button->setText(saved);
}

void PIDform::writeTDbutton_Click()
{
    core::SharedState &s = core::shared();
    core::PIDformState &st = s.PIDform;
    // A label that does not parse as a number is written as 0.
    const auto number = [](const QString &label) { return qint16(core::roundtoint16(core::valoftext(label)).valueOr(0)); };
    PidSet set;
    set.tdboost = number(st.TB_Bsliderlabel);
    set.tdsteady = number(st.TB_S_LsliderLabel);
    set.burst = number(st.TB_BurstsliderLabel);
    set.d = number(st.ColdcapLabel);
    set.afterboost = number(st.afterboostlabel);
    set.p = number(st.Pfaclabel);
    set.i = number(st.Ifaclabel);
    // The one flag, taken from the pumping mode, decides both how storeset records the set and
    // which commands tdwritecommands builds.
    const bool six = setsix(s.frmPump.PUMPINGMOODE);
    storeset(st, six, set);
    send(tdwritecommands(six, set, s.pump.firmwareversion));
    writeanimation(writeTDbutton);
    // The hold is released only after the commands and the animation. Item 8 is then read back
    // from the pump.
    core::releaserefresh(8);
    read(8);
}

void PIDform::writemultibutton_Click()
{
    const core::PIDformState &st = pidstate();
    send(injectorwritecommands(st.injInfluenceval, st.PIDsens1minboostval,
                               st.inflsingledoseslider.max - st.inflsingledoseslider.value + 5));
    core::releaserefresh(9);
    read(9);
    read(8);
}

void PIDform::writesens1levelsbutton_Click()
{
    const core::PIDformState &st = pidstate();
    send(levelwritecommands(st.baselevelSbox, st.blocklevelbox));
    core::releaserefresh(12);
    read(12);
}

void PIDform::writeprimevolbutton_Click()
{
    send(primevolumecommands(pidstate().primevolbox));
    // Unlike the other item writes, no read of the prime volume follows.
    core::releaserefresh(11);
}

void PIDform::primecheck_Click()
{
    pidstate().primecheck_Click();
    showstate();
}

void PIDform::extBlockingenabledCheck_Click()
{
    pidstate().extBlockingenabledCheck_Click();
    showstate();
}

void PIDform::dosingspeedcombox_Change()
{
    // Nothing is written while dosingeventsblocked is set, so combo changes made with that flag up
    // never reach the pump.
    if (!core::shared().paths.dosingeventsblocked)
        writedosingspeed();
}

void PIDform::dosingspeedcombox_Click()
{
    if (!core::shared().paths.dosingeventsblocked)
        writedosingspeed();
}

void PIDform::writedosingspeed()
{
    pidstate().writedosingspeed();
    showstate();
    // Focus moves to the read-only speed box only while the window is shown.
    if (isVisible())
        speedlabelbox->setFocus();
}

void PIDform::updatespeedlabel(float tal2)
{
    pidstate().updatespeedlabel(tal2);
    showstate();
}

void PIDform::lockwitcheck_Click()
{
    // The lock itself, with its notes while recording, is the main loop's as well.
    pid::setlockwitcheck(lockwitcheck->isChecked());
    showstate();
}

void PIDform::flushforcetbutton_Click()
{
    const core::SharedState &s = core::shared();
    // Acts only while sleepingflag is exactly 1 and the firmware is 860 or later; otherwise the
    // click does nothing.
    if (s.live.sleepingflag != 1 || s.pump.firmwareversion < 860)
        return;
    send(flushcommands());
    panel::MainControls main = replydecoder::maincontrols();
    // Example: FlushMinutes 100 shows "32 minutes". The label belongs to the main window's
    // controls and is made visible on the next line.
    main.setText(panel::MainControl::levelnotyetdeterlabel, QStringLiteral("Flushing         injector           ") +
                                                              QString::number(132 - s.frmPump.FlushMinutes) +
                                                              QStringLiteral(" minutes"));
    main.setVisible(panel::MainControl::levelnotyetdeterlabel, true);
}

void PIDform::PIDresetbutton_Click()
{
    // Sent at once, with no hold, animation or read-back.
    send(panicresetcommands());
}

void PIDform::forceFlwantbutton_Click()
{
    // Worked out as in forceLfwantslider_Click, so the label matches the value sent.
    const int v = forceLfwantslider->maximum() - forceLfwantslider->value();
    forceflwantlabel->setText(QString::number(v));
    send(forcedflowcommands(v));
}

} // namespace pid
