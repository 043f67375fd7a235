// The PID window's procedures and change handlings that work on its state: putting the pump's
// parameter set on the sliders, the dosing speed, and the dosing controls the reply decoder
// writes. They run whether the window exists, is loaded or is shown.

#include "commands.h"
#include "handlerhelpers.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Modes 6, 17 and 22 take the values ending in 6; every other mode takes those ending in 8.
bool setsix(qint16 mode)
{
    return mode == 6 || mode == 17 || mode == 22;
}

// A slider set from code: no handling runs. A pump value beyond the slider's range puts the
// slider at its nearest end, so that one odd value (an erased set reads 255) leaves the rest of
// the display following the pump.
void place(SliderState &slider, qint32 v)
{
    // For example, a slider with range 0 to 100 given 255 sits at 100, and its label still shows
    // 255.
    slider.value = std::clamp(v, slider.min, slider.max);
}

// Shared by both checkbox clicks after their writes: item 10 is read back from the pump, then
// refresh 10 is held.
void readandhold10()
{
    qint16 item = 10;
    readpumpitem(item);
    holdrefresh(10);
}

bool textboxtakes(QString &box, const QString &text)
{
    // An unchanged text returns false, so callers hold their refresh only on a real edit.
    if (box == text)
        return false;
    box = text;
    return true;
}

} // namespace

void PIDformState::setshowvalues(bool ticked)
{
    // The state is stored before the hook runs, so the hook reads the new value. Without a hook,
    // the change stays only in the state.
    showvaluesbutton = ticked;
    if (onshowvalues)
        onshowvalues();
}

void PIDformState::setextend(bool ticked)
{
    extend = ticked;
    if (onextend)
        onextend();
}

void PIDformState::showintervaloptions()
{
    intervaloptionsvisible = true;
    if (onrefresh)
        onrefresh();
}

void PIDformState::selectinterval(int index)
{
    (void)shared().forms.touch(QStringLiteral("PIDform"));
    if (onselectinterval)
        onselectinterval(index);
}

void PIDformState::showset()
{
    // All seven values are taken from one set, chosen once, so the labels and sliders never mix
    // the two sets.
    const bool six = setsix(shared().frmPump.PUMPINGMOODE);
    const qint16 tdboost = six ? PID6_1 : PID_TD1;
    const qint16 tdsteady = six ? PID6_2L : PID_TD2L;
    const qint16 burst = six ? PID_burst6 : PID_burst8;
    const qint16 d = six ? PID_D_fac6 : PID_D_fac8;
    const qint16 afterboost = six ? Afterboostcorr6 : Afterboostcorr8;
    const qint16 p = six ? PID_P_fac6 : PID_P_fac8;
    const qint16 i = six ? PID_I_fac6 : PID_I_fac8;

    TD_Binpumplabel = QString::number(tdboost);
    TD_S_Linpumplabel = QString::number(tdsteady);
    TD_Burstinpumplabel = QString::number(burst);
    ColdcapInPumpLabel = QString::number(d);
    AfterboostInPumpLabel = QString::number(afterboost);
    PfacInPumpLabel = QString::number(p);
    IfacInPumpLabel = QString::number(i);

    place(TB_Bslider, tdboost);
    place(TB_S_Lslider, tdsteady);
    place(TB_Burstslider, burst);
    // P, I, D and afterboost run reversed: with max 100, a pump value of 30 puts the slider at 70.
    place(Pfacslider, Pfacslider.max - p);
    place(Ifacslider, Ifacslider.max - i);
    place(Coldcapslider, Coldcapslider.max - d);
    place(afterboostslider, afterboostslider.max - afterboost);
    // The grey labels hold what a write sends: the pump's own values, also where a slider
    // could not show them.
    TB_Bsliderlabel = TD_Binpumplabel;
    TB_S_LsliderLabel = TD_S_Linpumplabel;
    TB_BurstsliderLabel = TD_Burstinpumplabel;
    Pfaclabel = PfacInPumpLabel;
    Ifaclabel = IfacInPumpLabel;
    ColdcapLabel = ColdcapInPumpLabel;
    afterboostlabel = AfterboostInPumpLabel;
}

Status PIDformState::setsliders(bool keepheld)
{
    // With keepheld and refresh counter 8 non-zero, the set already on screen is kept. Otherwise
    // showset rewrites it from the pump's values.
    if (!(keepheld && shared().refresh.refreshcounters[8] != 0))
        showset();

    // Reversed and shifted by 5: with max 30 and a value of 10, the slider goes to 25, and a value
    // of 2 gives 33, clamped to 30.
    place(injInfluenceSlider, injInfluenceSlider.max - injInfluenceval + 5);
    InjecInfluencelabel = QString::number(injInfluenceval);
    place(Sens1boostminslider, Sens1boostminslider.max - PIDsens1minboostval + 5);
    sens1boostminlabel = QString::number(PIDsens1minboostval);

    if (AutoDoseMode != 0) {
        singlelabel = QStringLiteral("Auto mode");
        singlelabelcolour = rgb(180, 180, 180);
    } else {
        singlelabel = QStringLiteral("Single mode");
        singlelabelcolour = rgb(0, 250, 0);
    }
    // The speed frame is only ever switched on here, with show values ticked and mode 22;
    // otherwise it is left as it was.
    if (showvaluesbutton && shared().frmPump.PUMPINGMOODE == 22)
        speedframe = true;
    injectorslidersvisible = true;
    return {};
}

void PIDformState::updatespeedlabel(float tal2)
{
    // The threshold follows the entries at 512 per second: index 0 gives 2048 (4 × 512), and index
    // 6 gives 8192 (16 × 512).
    const double timeout = 1024.0 * dosingspeedcombox + 2048;
    if (tal2 >= timeout) {
        // At or past the threshold, e.g. tal2 4100 with index 2, the value shows as 8++ in grey.
        speedlabelbox = QString::number(qint64(std::nearbyint(tal2 / 512.0))) + QStringLiteral("++");
        speedlabelboxcolour = rgb(192, 192, 192);
    } else {
        // Below it, the value gets two decimals: tal2 1000 gives 1000 / 5.12 = 195.3, rounded to
        // 195, shown as 1.95.
        speedlabelbox = QLocale().toString(std::nearbyint(tal2 / 5.12) / 100, 'g', QLocale::FloatingPointShortest);
        speedlabelboxcolour = rgb(255, 255, 255);
    }
}

QStringList PIDformState::dosingspeedentries()
{
    return {QStringLiteral("<4.0 sec."), QStringLiteral("<6.0 sec."), QStringLiteral("<8.0 sec."), QStringLiteral("<10.0 sec."),
            QStringLiteral("<12.0 sec."), QStringLiteral("<14.0 sec."), QStringLiteral("<16.0 sec.")};
}

Status PIDformState::setdosingspeedcombox(qint16 index)
{
    // -1 (no selection) is allowed, and any index from the list's size on is refused. Setting the
    // index it already has sends nothing.
    if (index < -1 || index >= dosingspeedentries().size())
        return invalidPropertyValue();
    if (dosingspeedcombox == index)
        return {};
    dosingspeedcombox = index;
    // While dosing events are blocked, only the index is stored and no command goes out.
    if (!shared().paths.dosingeventsblocked)
        writedosingspeed();
    return {};
}

void PIDformState::writedosingspeed()
{
    // Without a selection the first entry is taken; that choice is no change of its own.
    if (dosingspeedcombox < 0)
        dosingspeedcombox = 0;
    // Index 0 gives 6 and index 6 gives 30. RAM and EEPROM get v, and the three further addresses
    // get v + 2.
    const int v = 4 * dosingspeedcombox + 6;
    sendpumpcommand(QStringLiteral("wm 2a7 ") + hexlower(v));
    sendpumpcommand(QStringLiteral("we e7 ") + hexlower(v));
    for (const char *copy : {"wm 29e ", "wm 29f ", "wm 390 "})
        sendpumpcommand(QLatin1String(copy) + hexlower(v + 2));
    // Item 10 is read back after the writes, so the display follows what the pump now holds.
    qint16 item = 10;
    readpumpitem(item);
}

void PIDformState::setprimevolbox(const QString &text)
{
    // Each box holds its own refresh only on a real change; the two level boxes share refresh 12.
    if (textboxtakes(primevolbox, text))
        holdrefresh(11);
}

void PIDformState::setbaselevelSbox(const QString &text)
{
    if (textboxtakes(baselevelSbox, text))
        holdrefresh(12);
}

void PIDformState::setblocklevelbox(const QString &text)
{
    if (textboxtakes(blocklevelbox, text))
        holdrefresh(12);
}

void PIDformState::setprimecheck(bool ticked)
{
    // An unchanged tick returns, so the writes go out only when the state really flips.
    if (primecheck == ticked)
        return;
    primecheck = ticked;
    primecheck_Click();
}

void PIDformState::primecheck_Click()
{
    // Ticking also shows the check itself, while unticking leaves its visibility as it was; the
    // other three controls follow the tick.
    if (primecheck)
        primecheckvisible = true;
    primevollabelvisible = primecheck;
    primevolboxvisible = primecheck;
    writeprimevolbuttonvisible = primecheck;
    // RAM first, then EEPROM, both with the same bit, then item 10 is read back.
    sendpumpcommand(QStringLiteral("wm 2a8 ") + bit(primecheck));
    sendpumpcommand(QStringLiteral("we e8 ") + bit(primecheck));
    readandhold10();
}

void PIDformState::setextBlockingenabledCheck(bool ticked)
{
    if (extBlockingenabledCheck == ticked)
        return;
    extBlockingenabledCheck = ticked;
    extBlockingenabledCheck_Click();
}

void PIDformState::extBlockingenabledCheck_Click()
{
    // The same order as the prime check: a RAM write, an EEPROM write, then item 10 read back.
    sendpumpcommand(QStringLiteral("wm 2ab ") + bit(extBlockingenabledCheck));
    sendpumpcommand(QStringLiteral("we eb ") + bit(extBlockingenabledCheck));
    readandhold10();
}

} // namespace core
