/*
 * Drives the panel's animations and show/hide groups by writing visibility, positions, lines and
 * fill colours into a PanelModel. The state that animations and modes read and step (drip
 * position, valve state, cloud phase, pumping flags and modes) lives in core::shared(), so each
 * call continues from the state the previous one left. The element groups in the anonymous
 * namespace are the single list of names both for the show/hide pairs and for grouplayoutsettings.
 */
#include "picture.h"

#include "paneldesign.h"

#include "sharedstate.h"

#include <array>
#include <initializer_list>

namespace panel {

namespace {

// The drops' and the cloud's names, made once: the animations step up to 60 times a second.
template <std::size_t N>
std::array<QString, N> indexednames(const char *name)
{
    // Index i of the array holds indexed(name, i) for i in 0..N-1, built in a single pass.
    std::array<QString, N> names;
    for (std::size_t i = 0; i < N; ++i)
        names[i] = indexed(name, int(i));
    return names;
}

// Positions 0..18 come from the kept array; any other index builds its name at each call instead
// of failing.
QString drop(int i)
{
    static const auto names = indexednames<19>("Shape7");
    return i >= 0 && i < int(names.size()) ? names[std::size_t(i)] : indexed("Shape7", i);
}

// Takes i only in 0..4, the size of the kept array; the returned reference stays valid because the
// array is static.
const QString &risingln2(int i)
{
    static const auto names = indexednames<5>("risingln2");
    return names[std::size_t(i)];
}

} // namespace

// Each C string is wrapped as a QLatin1String, so the group lists here must be plain ASCII names.
void setvisible(PanelModel &m, std::initializer_list<const char *> names, bool visible)
{
    for (const char *n : names)
        m.setVisible(QLatin1String(n), visible);
}

// Called at each animation step: while pumping it moves the falling drops on by one, otherwise it
// hides the drops and the rising lines.
void animatedrips(PanelModel &m)
{
    core::SharedState &st = core::shared();
    core::LiveValues &live = st.live;
    const QString &line = risingln2(0);
    // After each pumping step the drops at dripposition and dripposition + 1 are visible, a pair
    // that walks down the 19 drops.
    if (live.pumpingflag == 1) {
        m.setVisible(line, true);
        m.setVisible(QStringLiteral("risingln3"), true);
        m.setVisible(QStringLiteral("bakjelevel"), true);
        // Hides the older drop of the pair, then moves on; at 17 the position wraps to 0 and drops
        // 0 and 1 are shown (drop 18, shown at position 17, is not hidden by the wrap).
        m.setVisible(drop(live.dripposition), false);
        ++live.dripposition;
        if (live.dripposition > 17) {
            live.dripposition = 0;
            m.setVisible(drop(0), true);
        }
        m.setVisible(drop(live.dripposition + 1), true);
        return;
    }
    // dripposition is not reset, so pumping resumes where it stopped; drop 18 is hidden by name
    // because the wrap never hides it.
    m.setVisible(drop(18), false);
    m.setVisible(drop(live.dripposition), false);
    m.setVisible(drop(live.dripposition + 1), false);
    m.setVisible(line, false);
    m.setVisible(QStringLiteral("risingln3"), false);
    // The level cup stays visible in working modes 20, 21 and 3; otherwise it is hidden only while
    // sleepingflag is 1.
    const bool keepcup = st.frmPump.ISM20 || st.frmPump.ISM21 || st.frmPump.PUMPINGMOODE == 3;
    if (!keepcup && live.sleepingflag == 1)
        m.setVisible(QStringLiteral("bakjelevel"), false);
}

void hidedrips(PanelModel &m)
{
    for (int i = 0; i <= 18; ++i)
        m.setVisible(drop(i), false);
}

// While the valve is open, each call steps a 12-call cycle: phases 1-2 show cloud 4, 3-5 cloud 3,
// 6-8 cloud 2, and 9-11 show none.
void animaterisingln2(PanelModel &m)
{
    core::LiveValues &live = core::shared().live;
    const QString &cloud2 = risingln2(2), &cloud3 = risingln2(3), &cloud4 = risingln2(4);
    if (live.valvestate != 1) {
        m.setVisible(cloud2, false);
        m.setVisible(cloud3, false);
        m.setVisible(cloud4, false);
        return;
    }
    // valvecloudphase is kept while the valve is closed, so reopening continues the cycle instead
    // of restarting it.
    ++live.valvecloudphase;
    switch (live.valvecloudphase) {
    case 1:
    case 2:
        m.setVisible(cloud4, true);
        break;
    case 3:
    case 4:
    case 5:
        m.setVisible(cloud4, false);
        m.setVisible(cloud3, true);
        break;
    case 6:
    case 7:
    case 8:
        m.setVisible(cloud3, false);
        m.setVisible(cloud2, true);
        break;
    case 9:
    case 10:
    case 11:
        m.setVisible(cloud2, false);
        break;
    // Phase 12 (or any value above 11) sets the phase back to 0 and changes nothing this call; the
    // next call starts again at 1.
    default:
        live.valvecloudphase = 0;
        break;
    }
}

// Hides all three valve pictures first, so exactly one state is shown afterwards: open (openklep
// and kleppijl) or blocked (blokklep).
void togglevalve(PanelModel &m)
{
    core::LiveValues &live = core::shared().live;
    setvisible(m, {"blokklep", "openklep", "kleppijl"}, false);
    // Flips 0 to 1 and 1 to 0.
    live.valvestate = qint16((live.valvestate + 1) % 2);
    if (live.valvestate == 1)
        setvisible(m, {"openklep", "kleppijl"}, true);
    else
        m.setVisible(QStringLiteral("blokklep"), true);
}

void showlowlevelgreen(PanelModel &m)
{
    m.setFillColour(QStringLiteral("lowlevelsensorshape"), core::rgb(0, 255, 0));
}

void showlowlevelred(PanelModel &m)
{
    m.setFillColour(QStringLiteral("lowlevelsensorshape"), core::rgb(255, 0, 0));
}

namespace {

// The element groups, as the show and hide operations set them.
const QStringList ExtraSensor = {"BarExtra", "txtSens1", "lblSens1PresC", "lblSens1PresW", "line30(0)", "line30(1)",
                                 "line30(5)", "Shape8", "ExtraSensTypelabel"};
const QStringList MainSensor = {"BarMain", "txtSens2", "lblSens2PresC", "lblSens2PresW", "line30(2)", "line30(3)",
                                "line30(4)", "Shape9", "MainSensTypelabel"};
const QStringList ExtFlowInput = {"extflowinpframe", "BarPA5", "lblExtFlow", "txtFlowE"};
const QStringList ExtFlowInputX = {"extflw2frame", "PA5extra", "extralabel"};
const QStringList ExtTempInput = {"BarPA8", "lblExtTemp", "txtTempE"};
const QStringList ExtHeater = {"BarExtheater", "lblExtHeater", "TxtExtHeater"};
const QStringList FlowAllowed = {"PIDframe", "barFlpercent", "flpercentlabel", "Label39"};
const QStringList ExtraFlowAllowed = {"FLpercent2bar", "flp2label", "line30(9)", "line30(10)"};
const QStringList Time192 = {"time192frame", "line30(6)", "line30(7)", "line30(8)"};
const QStringList MaxFlowLabel = {"maxflowlabel", "feedingheightlabel", "setopvoerhoogte"};
// feedingheightlabel and setopvoerhoogte also belong to MaxFlowLabel, so hiding either group hides
// them.
const QStringList FeedingGroup = {"feedingtxtlabel", "feedingheightlabel", "setopvoerhoogte", "opvoerhoogtelabel2",
                                  "prepressuretxtlabel", "prepressurelabel"};
const QStringList TempPresetGroup = {"temppotmframe", "mainsenssqueezeline", "BarPOTm", "pa7Line1", "pa7line2",
                                     "lblTempPreset", "txtTemp"};
const QStringList LongPump = {"pumptoolonglabel", "longpumpbox", "setlongpumpbutton", "longpumplabel"};

// Overload for the name lists above; names already held as QString need no conversion.
void setvisible(PanelModel &m, const QStringList &names, bool visible)
{
    for (const QString &n : names)
        m.setVisible(n, visible);
}

void extrasensor(PanelModel &m, bool v)
{
    setvisible(m, ExtraSensor, v);
}

void mainsensor(PanelModel &m, bool v)
{
    setvisible(m, MainSensor, v);
}

void temppresetgroup(PanelModel &m, bool v)
{
    setvisible(m, TempPresetGroup, v);
}

} // namespace

// Built once: visible holds every name these operations show or hide, placed those whose position
// they set.
const LayoutSettings &grouplayoutsettings()
{
    static const LayoutSettings set = [] {
        LayoutSettings l;
        for (const QStringList *group : {&ExtraSensor, &MainSensor, &ExtFlowInput, &ExtFlowInputX, &ExtTempInput, &ExtHeater,
                                         &FlowAllowed, &ExtraFlowAllowed, &Time192, &MaxFlowLabel, &FeedingGroup,
                                         &TempPresetGroup, &LongPump})
            l.visible << *group;
        l.visible << QStringLiteral("reqflowline") << QStringLiteral("editTDbutton") << QStringLiteral("tempfloatlabel")
                  << QStringLiteral("Timerframe");
        // Placed by showmainsensor, showtemppreset and the timer frame's re-stacking.
        l.placed = {QStringLiteral("lblSens2PresC"), QStringLiteral("lblSens2PresW"), QStringLiteral("BarPOTm"),
                    QStringLiteral("pa7Line1"),      QStringLiteral("pa7line2"),      QStringLiteral("Timerframe"),
                    QStringLiteral("Frame5"),        QStringLiteral("Alarmframe")};
        // The groups share names (see FeedingGroup), so duplicates are dropped from the visible
        // list.
        l.visible.removeDuplicates();
        return l;
    }();
    return set;
}

void showextrasensor(PanelModel &m)
{
    extrasensor(m, true);
}

void hideextrasensor(PanelModel &m)
{
    extrasensor(m, false);
}

void showmainsensor(PanelModel &m, qint16 wide)
{
    mainsensor(m, true);
    const double left = m.left(QStringLiteral("BarMain"));
    // The pressure labels follow the bar's left edge: with BarMain at 5000, wide gives 4760 and
    // 5180, narrow 4880 and 5060.
    m.setLeft(QStringLiteral("lblSens2PresC"), left + (wide != 0 ? -240 : -120));
    m.setLeft(QStringLiteral("lblSens2PresW"), left + (wide != 0 ? 180 : 60));
}

void hidemainsensor(PanelModel &m)
{
    mainsensor(m, false);
}

void showextflowinput(PanelModel &m)
{
    setvisible(m, ExtFlowInput, true);
    // The extra flow input is visible only for serial letter "X"; otherwise it is hidden, even if
    // shown before.
    setvisible(m, ExtFlowInputX, core::shared().pump.serialletter == QLatin1String("X"));
}

// Sets only the frame's visibility; the group's other names keep theirs.
void hideextflowinput(PanelModel &m)
{
    m.setVisible(QStringLiteral("extflowinpframe"), false);
}

void showreqflowline(PanelModel &m)
{
    m.setVisible(QStringLiteral("reqflowline"), true);
}

void hidereqflowline(PanelModel &m)
{
    m.setVisible(QStringLiteral("reqflowline"), false);
}

void showexttempinput(PanelModel &m)
{
    setvisible(m, ExtTempInput, true);
}

void hideexttempinput(PanelModel &m)
{
    setvisible(m, ExtTempInput, false);
}

void showextheater(PanelModel &m)
{
    setvisible(m, ExtHeater, true);
}

void hideextheater(PanelModel &m)
{
    setvisible(m, ExtHeater, false);
}

void showflowallowed(PanelModel &m)
{
    setvisible(m, FlowAllowed, true);
    // Showing also shows reqflowline, which hideflowallowed leaves as it is.
    showreqflowline(m);
}

void hideflowallowed(PanelModel &m)
{
    setvisible(m, FlowAllowed, false);
}

void showextraflowallowed(PanelModel &m)
{
    setvisible(m, ExtraFlowAllowed, true);
}

void hideextraflowallowed(PanelModel &m)
{
    setvisible(m, ExtraFlowAllowed, false);
}

void hidetime192(PanelModel &m)
{
    setvisible(m, Time192, false);
    // Clears the shared tijdkleinerdan192 flag together with hiding the group.
    core::shared().frmPump.tijdkleinerdan192 = 0;
}

// Shows only the label, while hiding also hides feedingheightlabel and setopvoerhoogte.
void showmaxflowlabel(PanelModel &m)
{
    m.setVisible(QStringLiteral("maxflowlabel"), true);
}

void hidemaxflowlabel(PanelModel &m)
{
    setvisible(m, MaxFlowLabel, false);
}

void showfeedinggroup(PanelModel &m)
{
    setvisible(m, FeedingGroup, true);
    // Must follow the group's show: it overrides the group's visibility for this one label, hiding
    // it for a gas pump.
    m.setVisible(QStringLiteral("feedingheightlabel"), !core::shared().frmPump.GASPUMP);
}

void hidefeedinggroup(PanelModel &m)
{
    setvisible(m, FeedingGroup, false);
}

// In working mode 23 only the flow-allowed group is shown and the temperature preset group is left
// as it was.
void showtemppreset(PanelModel &m, qint16 mode)
{
    const core::FrmPumpState &f = core::shared().frmPump;
    if (f.ISM22)
        setvisible(m, {"FLpercent2bar", "flp2label"}, true);
    showflowallowed(m);
    setvisible(m, {"editTDbutton", "tempfloatlabel"}, !f.ISM23);
    if (f.ISM23)
        return;
    const QString bar = QStringLiteral("BarPOTm");
    // Places the bar and its two lines from one top: place(2580, 6360, 6490) runs pa7Line1 from
    // (6490, 5040) up to (6490, 2580) and pa7line2 from (6900, 5055) to (6480, 5055).
    auto place = [&](double top, double left, double x) {
        m.setTop(bar, top);
        m.setLeft(bar, left);
        m.setLine(QStringLiteral("pa7Line1"), x, top + 2460, x, top);
        m.setLine(QStringLiteral("pa7line2"), x + 410, top + 2475, x - 10, top + 2475);
    };
    // Outside mode 6, both main sensor pressure labels are hidden, and PIDframe, shown by
    // showflowallowed, stays only in mode 1.
    if (mode != 6) {
        place(2580, 6360, 6490);
        temppresetgroup(m, true);
        setvisible(m, {"lblSens2PresC", "lblSens2PresW"}, false);
        m.setVisible(QStringLiteral("PIDframe"), mode == 1);
        return;
    }
    temppresetgroup(m, true);
    m.setVisible(QStringLiteral("PIDframe"), true);
    // Mode 6 keeps lblSens2PresC and hides only lblSens2PresW, which is why PIDframe is set
    // explicitly here.
    m.setVisible(QStringLiteral("lblSens2PresW"), false);
    if (f.ISM22)
        setvisible(m, {"FLpercent2bar", "flp2label"}, true);
    // With mode6sensor 1 the bar moves 900 up and 600 to the left of its usual place.
    if (f.mode6sensor == 1)
        place(1680, 5760, 5890);
    else
        place(2580, 6360, 6490);
}

// Hides PIDframe but no other names of FlowAllowed; the flow bar and its label stay as they were.
void hidetemppreset(PanelModel &m)
{
    temppresetgroup(m, false);
    setvisible(m, {"PIDframe", "FLpercent2bar", "flp2label"}, false);
}

// Stacks Frame5, the alarm frame and the timer frame; the order matters because each top follows
// the height of the one above.
void showtimerframe(PanelModel &m)
{
    const core::SharedState &st = core::shared();
    const QString frame5 = QStringLiteral("Frame5"), alarm = QStringLiteral("Alarmframe"),
                  timer = QStringLiteral("Timerframe");
    m.setVisible(timer, true);
    m.setHeight(frame5, 257);
    // With Frame5 at 257 the alarm frame starts at 254 and ends one unit below extinputframe's top
    // (254 + top - 257 + 4).
    m.setTop(alarm, m.height(frame5) - 3);
    m.setHeight(alarm, m.top(QStringLiteral("extinputframe")) - m.height(frame5) + 4);
    // Here the alarm frame's height is not taken again; it keeps the height computed for a top of
    // 254.
    if (st.frmPump.PUMPINGMOODE == 3 || st.frmPump.ISM23) {
        m.setHeight(frame5, 268);
        m.setTop(alarm, 264);
        m.setHeight(timer, 816);
    }
    // Checked after mode 3/ISM23, so in mode 20 these heights and top win; the long-pump group is
    // hidden too.
    if (st.frmPump.PUMPINGMOODE == 20) {
        m.setHeight(frame5, 293);
        m.setHeight(timer, 1275);
        m.setTop(alarm, 296);
        setvisible(m, LongPump, false);
    }
}

void hidetimerframe(PanelModel &m)
{
    const QString alarm = QStringLiteral("Alarmframe");
    m.setVisible(QStringLiteral("Timerframe"), false);
    m.setHeight(QStringLiteral("Frame5"), 213);
    m.setTop(alarm, 213 - 5);
    // The alarm frame then starts at 208 and ends one unit above extinputframe's top (208 + top -
    // 213 + 4).
    m.setHeight(alarm, m.top(QStringLiteral("extinputframe")) - 213 + 4);
}

// designpanel() runs only at the first call; every later reset reuses the same design, with the
// listed names passed along.
void resetmodelcontrols(PanelModel &m)
{
    static const PanelModel design = designpanel();
    m.reset(design, {QStringLiteral("Shape9"), QStringLiteral("Shape21"), QStringLiteral("Shape22"), indexed("line30", 4),
                     QStringLiteral("Line24"), QStringLiteral("Line39"), QStringLiteral("Line40"), QStringLiteral("Line41"),
                     QStringLiteral("bakjelevel"), QStringLiteral("levelcalclabel"), QStringLiteral("vorigetijdlabel"),
                     QStringLiteral("injlevellabel"), QStringLiteral("autoheightlabel"), indexed("Line1", 0),
                     indexed("Line1", 1), QStringLiteral("Line14"), indexed("Line54", 8), indexed("Line54", 9),
                     QStringLiteral("feedingheightlabel"), QStringLiteral("extinputframe"), QStringLiteral("extralabel"),
                     QStringLiteral("txtFlowE"), QStringLiteral("autorecordcheck")});
}

} // namespace panel
