#include "modes.h"

#include "descriptions.h"
#include "numbers.h"
#include "paneldesign.h"
#include "picture.h"
#include "vbnumbers.h"

#include "afterpass.h"
#include "driverlink.h"
#include "forms.h"
#include "gating.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QHash>
#include <QScopeGuard>

#include <utility>

namespace panel {

namespace {

using Ops = std::vector<LayoutOp>;
using enum LayoutOp;

Ops join(std::initializer_list<Ops> parts)
{
    Ops all;
    for (const Ops &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The recurring sequences of the mode table.
const Ops Soff = {hidemaxflowlabel, hideexttempinput, hideextraflowallowed, hidetemppreset, hideextheater};
const Ops Sfeed = {hideextoutputframe, hideRS232inputframe, showfeedinggroup};
const Ops Spid = {showflowallowed, hideeditTDbutton, hidetempfloatlabel, hidetime192};
const Ops Smain0 = {showmainsensor0, hideextflowinput, hidereqflowline};
const Ops Smain1 = {showmainsensor1, hideextflowinput, showreqflowline, hidemaxflowlabel, hideexttempinput};
const Ops Sext = {showmainsensor1, showextflowinput, showreqflowline};

const QHash<int, ModeRow> &modetable()
{
    static const QHash<int, ModeRow> table = [] {
        QHash<int, ModeRow> t;
        auto row = [&](std::initializer_list<int> modes, const char *text, Ops ops) {
            for (int mode : modes)
                t.insert(mode, ModeRow{QString::fromLatin1(text), ops});
        };
        row({0}, "(0) Calibration",
            {showmainsensor0, showextrasensor, showextflowinput, showreqflowline, hidemaxflowlabel, showexttempinput,
             showtemppreset0, hideextraflowallowed, hideextheater, showextoutputframe, hideRS232inputframe,
             hidefeedinggroup, hidetimerframe, hidetime192});
        row({1, 23, 25}, "(1) straight pumping",
            join({{hideextrasensor, hidemainsensor, L31flowinput, hidereqflowline}, Soff, Sfeed,
                  {hidetimerframe, hideflowallowed, hidetime192}}));
        row({2}, "(2) fill control", join({{hideextrasensor}, Smain0, Soff, Sfeed, {hidetimerframe}, Spid}));
        row({3}, "(3) timer control",
            join({{showextrasensor, hidemainsensor, hideextflowinput, hidereqflowline}, Soff, Sfeed,
                  {lblTimerRepeat, showtimerframe}, Spid}));
        row({4}, "(4) 1-point level", join({{hideextrasensor}, Smain0, Soff, Sfeed, {hidetimerframe}, Spid}));
        row({5}, "(5) 2-point level", join({{showextrasensor}, Smain0, Soff, Sfeed, {hidetimerframe}, Spid}));
        row({6}, "(6) 1-point level flow control",
            join({{mode6sensors, hideextflowinput, showreqflowline, hidemaxflowlabel, hideexttempinput,
                   hideextraflowallowed, showtemppreset6, hideextheater},
                  Sfeed, {hidetimerframe, hidetime192}}));
        row({7}, "(7) straight pumping",
            join({{hideextrasensor, hidemainsensor, hideextflowinput, hidereqflowline}, Soff, Sfeed,
                  {hidetimerframe, hideflowallowed, hidetime192}}));
        row({8}, "(8) local temp. control",
            join({{hideextrasensor}, Smain1, {hideextraflowallowed, showtemppreset1, showextheater}, Sfeed,
                  {hidetimerframe, hidetime192}}));
        row({9, 24}, "(9) ext. flow control",
            join({{hideextrasensor, hidemainsensor, showextflowinput, showreqflowline, showmaxflowlabel,
                   hideexttempinput, hideextraflowallowed, hidetemppreset, hideextheater},
                  Sfeed, {hidetimerframe, hidetime192}}));
        row({10}, "(A) ext. temp. control",
            join({{hideextrasensor}, Sext,
                  {showmaxflowlabel, hideexttempinput, hideextraflowallowed, showtemppreset1, showextheater}, Sfeed,
                  {hidetimerframe, hidetime192}}));
        row({11}, "(B) ext. flow control (1 sensor)",
            join({{hideextrasensor}, Sext, Soff, Sfeed, {hidetimerframe, hidetime192}}));
        row({12}, "(C)local temp. control 2 sens.",
            join({{showextrasensor}, Smain1, {showtemppreset1, showextraflowallowed, showextheater}, Sfeed,
                  {hidetimerframe, hidetime192}}));
        row({13}, "(D) for future use",
            {hideextrasensor, showmainsensor1, hideextflowinput, showreqflowline, showmaxflowlabel, hideexttempinput,
             hideextraflowallowed, showtemppreset0, hideextheater, hideextoutputframe, showRS232inputframe,
             hidefeedinggroup, hidetimerframe, hidetime192});
        row({14}, "(E) RS232 temp. control",
            join({{showextrasensor}, Sext,
                  {showmaxflowlabel, showexttempinput, showtemppreset1, hideextraflowallowed, showextheater,
                   showextoutputframe, hideRS232inputframe, showoutptempsetp, showfeedinggroup, hidetimerframe,
                   hidetime192}}));
        row({15}, "(F) RS232 control",
            join({{showextrasensor}, Sext, Soff,
                  {showextoutputframe, showRS232inputframe, hideoutptempsetp, showfeedinggroup, hidetimerframe,
                   hidetime192}}));
        row({16}, "(16) 2-point level, alarm at -140",
            join({{showextrasensor}, Smain0, Soff, Sfeed,
                  {lblTimerRefil, lblTimer1LastFilling, disabletxtTimPre, hiderefilltimebutton, showtimerframe,
                   hidetime192}}));
        row({17}, "(17) 1-point level flow control",
            join({{hideextrasensor}, Smain1, {hideextraflowallowed, showtemppreset6, hideextheater}, Sfeed,
                  {hidetimerframe, hidetime192}}));
        row({18}, "(18)local temp. control 2 sens.",
            join({{showextrasensor}, Smain1, {showextraflowallowed, showtemppreset1, showextheater}, Sfeed,
                  {hidetimerframe, hidetime192}}));
        row({19}, "(19) timer control",
            join({{hideextrasensor, showmainsensor1, hideextflowinput, showreqflowline}, Soff, Sfeed,
                  {lblTimerRepeat, showtemppreset0, showtimerframe}, Spid}));
        row({20}, "(20) timer controlled injector",
            join({{hideextrasensor, hidemainsensor, hideextflowinput, hidereqflowline}, Soff, Sfeed,
                  {lblTimerPumpOn, mode20frames, lblTimer1Mode20, enabletxtTimPre, showrefilltimebutton,
                   showtimerframe, hidetime192}}));
        row({21}, "(21) 2-point level", join({{showextrasensor}, Smain0, Soff, Sfeed, {hidetimerframe}, Spid}));
        row({22}, "(22) 1-point level flow control",
            join({{hideextrasensor}, Smain1, {hideextraflowallowed, showtemppreset6, hideextheater}, Sfeed,
                  {hidelongpump, hidetimerframe, hidetime192}}));
        return t;
    }();
    return table;
}

// What the mode layouts set: the element groups, and the mode table's own steps.
const LayoutSettings &modelayoutsettings()
{
    static const LayoutSettings set = [] {
        LayoutSettings l = grouplayoutsettings();
        l.visible << QStringLiteral("Frame6") << QStringLiteral("delaysetbutton") << QStringLiteral("extoutputframe")
                  << QStringLiteral("RS232inputframe") << QStringLiteral("outptempsetplabel")
                  << QStringLiteral("outptempsetpvalue") << QStringLiteral("refilltimebutton") << QStringLiteral("txtFlowE");
        l.enabled << QStringLiteral("txtTimPre");
        l.texts << QStringLiteral("lblTimer") << QStringLiteral("lblTimer1") << QStringLiteral("txtFlowE");
        l.visible.removeDuplicates();
        return l;
    }();
    return set;
}

// Everything the mode layouts set back to the design.
void restoremodedesign(PanelModel &m)
{
    static const PanelModel design = designpanel();
    const LayoutSettings &l = modelayoutsettings();
    for (const QString &n : l.visible)
        m.setVisible(n, design.visible(n));
    for (const QString &n : l.enabled)
        m.setEnabled(n, design.at(n).enabled);
    for (const QString &n : l.placed) {
        const Control &d = design.at(n);
        m.setLeft(n, d.left);
        m.setTop(n, d.top);
        m.setWidth(n, d.width);
        m.setHeight(n, d.height);
        m.setLine(n, d.x1, d.y1, d.x2, d.y2);
    }
    for (const QString &n : l.texts)
        m.setText(n, design.text(n));
}

// The steps every mode takes, also one above 25.
void commonsteps(PanelModel &m, qint16 mode)
{
    setvisible(m, {"Frame6", "RS232inputframe", "extoutputframe"}, false);
    static const QList<int> delaymodes = {2, 3, 4, 5, 19, 21};
    m.setVisible(QStringLiteral("delaysetbutton"), delaymodes.contains(mode) && core::shared().pump.firmwareversion > 740);
}

} // namespace

const ModeRow *moderow(int mode)
{
    const auto &t = modetable();
    const auto it = t.constFind(mode);
    return it == t.constEnd() ? nullptr : &*it;
}

void applylayoutop(PanelModel &m, LayoutOp op)
{
    const core::SharedState &st = core::shared();
    switch (op) {
    case LayoutOp::showextrasensor: panel::showextrasensor(m); break;
    case LayoutOp::hideextrasensor: panel::hideextrasensor(m); break;
    case LayoutOp::showmainsensor0: panel::showmainsensor(m, 0); break;
    case LayoutOp::showmainsensor1: panel::showmainsensor(m, 1); break;
    case LayoutOp::hidemainsensor: panel::hidemainsensor(m); break;
    case LayoutOp::showextflowinput: panel::showextflowinput(m); break;
    case LayoutOp::hideextflowinput: panel::hideextflowinput(m); break;
    case LayoutOp::showreqflowline: panel::showreqflowline(m); break;
    case LayoutOp::hidereqflowline: panel::hidereqflowline(m); break;
    case LayoutOp::showmaxflowlabel: panel::showmaxflowlabel(m); break;
    case LayoutOp::hidemaxflowlabel: panel::hidemaxflowlabel(m); break;
    case LayoutOp::showexttempinput: panel::showexttempinput(m); break;
    case LayoutOp::hideexttempinput: panel::hideexttempinput(m); break;
    case LayoutOp::showextraflowallowed: panel::showextraflowallowed(m); break;
    case LayoutOp::hideextraflowallowed: panel::hideextraflowallowed(m); break;
    case LayoutOp::showtemppreset0: panel::showtemppreset(m, 0); break;
    case LayoutOp::showtemppreset1: panel::showtemppreset(m, 1); break;
    case LayoutOp::showtemppreset6: panel::showtemppreset(m, 6); break;
    case LayoutOp::hidetemppreset: panel::hidetemppreset(m); break;
    case LayoutOp::showextheater: panel::showextheater(m); break;
    case LayoutOp::hideextheater: panel::hideextheater(m); break;
    case LayoutOp::showflowallowed: panel::showflowallowed(m); break;
    case LayoutOp::hideflowallowed: panel::hideflowallowed(m); break;
    case LayoutOp::showfeedinggroup: panel::showfeedinggroup(m); break;
    case LayoutOp::hidefeedinggroup: panel::hidefeedinggroup(m); break;
    case LayoutOp::showtimerframe: panel::showtimerframe(m); break;
    case LayoutOp::hidetimerframe: panel::hidetimerframe(m); break;
    case LayoutOp::hidetime192: panel::hidetime192(m); break;
    case LayoutOp::showextoutputframe: m.setVisible(QStringLiteral("extoutputframe"), true); break;
    case LayoutOp::hideextoutputframe: m.setVisible(QStringLiteral("extoutputframe"), false); break;
    case LayoutOp::showRS232inputframe: m.setVisible(QStringLiteral("RS232inputframe"), true); break;
    case LayoutOp::hideRS232inputframe: m.setVisible(QStringLiteral("RS232inputframe"), false); break;
    case LayoutOp::showoutptempsetp: setvisible(m, {"outptempsetplabel", "outptempsetpvalue"}, true); break;
    case LayoutOp::hideoutptempsetp: setvisible(m, {"outptempsetplabel", "outptempsetpvalue"}, false); break;
    case LayoutOp::hideeditTDbutton: m.setVisible(QStringLiteral("editTDbutton"), false); break;
    case LayoutOp::hidetempfloatlabel: m.setVisible(QStringLiteral("tempfloatlabel"), false); break;
    case LayoutOp::hidelongpump:
        setvisible(m, {"pumptoolonglabel", "longpumpbox", "setlongpumpbutton", "longpumplabel"}, false);
        break;
    case LayoutOp::lblTimerRepeat: m.setText(QStringLiteral("lblTimer"), QStringLiteral("Repeat time (d - hh : mm)")); break;
    case LayoutOp::lblTimerRefil: m.setText(QStringLiteral("lblTimer"), QStringLiteral("Refil ON time(d - hh : mm)")); break;
    case LayoutOp::lblTimerPumpOn: m.setText(QStringLiteral("lblTimer"), QStringLiteral("Pump ON time(mm : ss)")); break;
    case LayoutOp::lblTimer1LastFilling: m.setText(QStringLiteral("lblTimer1"), QStringLiteral("time since last filling")); break;
    case LayoutOp::lblTimer1Mode20:
        m.setText(QStringLiteral("lblTimer1"), st.live.pumpingflag == 1 ? QStringLiteral("Time remaining")
                                                                        : QStringLiteral("Time since last filling(h,m,s)"));
        break;
    case LayoutOp::disabletxtTimPre: m.setEnabled(QStringLiteral("txtTimPre"), false); break;
    case LayoutOp::enabletxtTimPre: m.setEnabled(QStringLiteral("txtTimPre"), true); break;
    case LayoutOp::hiderefilltimebutton: m.setVisible(QStringLiteral("refilltimebutton"), false); break;
    case LayoutOp::showrefilltimebutton: m.setVisible(QStringLiteral("refilltimebutton"), true); break;
    case LayoutOp::mode20frames:
        m.setHeight(QStringLiteral("Frame5"), 293);
        m.setHeight(QStringLiteral("Timerframe"), 831);
        m.setTop(QStringLiteral("Alarmframe"), 292);
        break;
    case LayoutOp::L31flowinput:
        if (st.frmPump.ISL31) {
            panel::showextflowinput(m);
            m.setVisible(QStringLiteral("txtFlowE"), true);
            m.setText(QStringLiteral("txtFlowE"), QStringLiteral("PWM steering"));
        } else {
            panel::hideextflowinput(m);
        }
        break;
    case LayoutOp::mode6sensors:
        if (st.frmPump.mode6sensor == 1) {
            panel::showextrasensor(m);
            setvisible(m, {"lblSens1PresC", "lblSens1PresW"}, false);
            panel::hidemainsensor(m);
        } else {
            panel::hideextrasensor(m);
            panel::showmainsensor(m, 1);
            setvisible(m, {"lblSens2PresC", "lblSens2PresW"}, false);
        }
        break;
    }
}

core::Expected<VersionRead> parseversion(const QString &info, qint16 subversion)
{
    VersionRead r;
    QString t = info;
    const qsizetype p = t.indexOf(QLatin1String("Version"));   // 0-based: position p + 1
    if (p >= 0 && p + 1 + 9 < t.size())
        t = t.mid(p + 9);
    const qsizetype c = t.indexOf(QLatin1Char('\r'));
    if (c < 0)
        return r;
    r.linefound = true;
    // The first line without its last 8 characters; a shorter line leaves no caption.
    r.caption = c >= 8 ? t.left(c - 8) : QString();
    const QString rest = t.mid(c + 2);
    if (rest.size() <= 15)
        return r;
    QString v = r.caption.mid(3);
    while (v.startsWith(QLatin1Char(' ')))
        v.remove(0, 1);
    r.caption += rest.mid(6);
    const qsizetype vpoint = v.indexOf(QLatin1Char('.'));
    if (vpoint < 0)
        return r;
    // The digits before and after the point joined; blanks are skipped and any other
    // character ends the number.
    double digits = 0;
    for (QChar ch : v.left(vpoint) + v.mid(vpoint + 1)) {
        if (ch == QLatin1Char(' '))
            continue;
        if (!ch.isDigit())
            break;
        digits = digits * 10 + ch.digitValue();
    }
    const core::Expected<qint16> version = core::roundtoint16(digits);
    if (!version.ok())
        return version.error();
    r.version = *version;
    // A build not read yet (255, as the start-up's fetch marks it) is left out.
    if (subversion != 255) {
        const qsizetype point = r.caption.indexOf(QLatin1Char('.'));
        r.caption = r.caption.left(point + 3) + QLatin1Char('.') + QString::number(subversion) + r.caption.mid(point + 3);
    }
    return r;
}

core::Status takeversion(PanelModel &m)
{
    core::SharedState &st = core::shared();
    // The version and the rows it offers are shown only for the pump shown, a change of which
    // is given for it: another pump's come with its layout (PumpModeTxt), and a pump linked
    // anew shows none before its identity is read.
    if (!core::showsanswering())
        return {};
    const core::Expected<VersionRead> version = parseversion(st.pump.pumpinfostring, st.pump.firmwaresubversion);
    if (!version.ok())
        return version.error();
    if (version->linefound) {
        m.setText(QStringLiteral("sfversielabel"), version->caption);
        if (version->version)
            st.pump.firmwareversion = *version->version;
        core::applyfirmwarefeatures();
    }
    return {};
}

bool modechanged(const QString &text)
{
    const core::SharedState &st = core::shared();
    const core::FrmPumpState &f = st.frmPump;
    if (st.pump.serialletter.isEmpty() || !st.link.pumpinitialised)
        return false;
    // A pump linked anew may be another: it is laid out from what it says, once its identity
    // is read, not from the last pump's letter.
    if (core::identitypending())
        return false;
    if (f.PUMPINGMOODE == 255)
        return true;
    return !core::sameshown(st.shown, core::answeringpump(core::valoftext(text)));
}

void rebuildcalibrateform(bool keeptyping)
{
    core::SharedState &st = core::shared();
    if (!st.forms.isRegistered(QStringLiteral("calibrateform")))
        return;
    const core::CalibrateformState kept = st.calibrateform;
    const qint16 keep = st.tools.keepcalibrateform;
    // A box the user is typing into keeps its text and the keys, on the page the user has open
    // (the same pump in another mode; for another pump what was typed is not its).
    std::optional<core::KeptTyping> typing;
    if (keeptyping)
        typing.emplace();
    st.calibrateform.pageatload = kept.pageshown;
    // Laid out anew where it stands: a window open on the screen stays open, in its place and
    // with the keys, and a hidden one stays hidden.
    st.tools.keepcalibrateform = 0;
    const auto restore = qScopeGuard([&st, keep] { st.tools.keepcalibrateform = keep; });
    core::Form *rebuilt = st.forms.reload(QStringLiteral("calibrateform"));
    st.calibrateform.braskocomputercheck = kept.braskocomputercheck;
    st.calibrateform.orvekcomputercheck = kept.orvekcomputercheck;
    if (rebuilt) {
        // A workstation box restored ticked runs its handler, as a click does.
        using Workstation = core::CalibrateformState::Workstation;
        for (const auto &[box, ticked] : {std::pair{Workstation::Orvek, kept.orvekcomputercheck},
                                          std::pair{Workstation::Brasko, kept.braskocomputercheck}}) {
            if (ticked)
                st.calibrateform.setworkstation(box, true);
        }
    }
}

core::Status PumpModeTxt(PanelModel &m, QString &text)
{
    if (!modechanged(text))
        return {};
    const std::optional<double> value = numeric(text);
    if (!value)
        return {};
    core::SharedState &st = core::shared();
    core::FrmPumpState &f = st.frmPump;
    const core::Expected<qint16> parsed = core::roundtoint16(*value);
    if (!parsed.ok())
        return parsed.error();
    const qint16 mode = *parsed;
    const core::ShownPump now = core::answeringpump(mode);
    // The mode forgotten with a pump that may be another (255): the pump shown before is judged
    // by the mode it was laid out in.
    core::ShownPump before = st.shown;
    if (f.PUMPINGMOODE != 255)
        before.mode = f.PUMPINGMOODE;
    // Laid out for this pump from here on: a change is given for it.
    core::showanswering(now);
    text = QString::number(mode);

    // The mode is stored first: the rebuilt calibration window lays its pages out for it.
    f.PUMPINGMOODE = mode;
    if (!core::sameshown(before, now)) {
        // Another mode or another pump (a COM port change, another pump on the line): its
        // description and calibration pages; nothing of the last one's stays. Not for the pump
        // the calibration window shows (linked anew after a fault): the user's page, and what is
        // typed on it, stay.
        showmodedescription(m, text);
        // Another pump (not the same one in another mode): nothing typed for the last one is
        // left ready to write to it, and its settings are read at once.
        const bool otherpump = before.letter != now.letter
                            || (!before.identity.isEmpty() && !now.identity.isEmpty() && before.identity != now.identity);
        // The monitor's own switch to the chosen port names that port, for the pump of its link
        // only: a later change is not that switch's.
        const qint16 ownport = std::exchange(f.ownportchange, qint16(0));
        const quint32 ownlink = std::exchange(f.ownportlink, 0u);
        if (otherpump && !before.letter.isEmpty()) {
            const QStringList cleared = core::droptyping();
            // Whatever brought this pump (another one behind the line, a driver linked anew, a
            // port picked or asked for), the user did not ask for the typing to go: it is not
            // lost without a word.
            if (!cleared.isEmpty()) {
                const QString why = ownport > 0 && ownlink == now.link
                                        ? QStringLiteral("COM: ") + QString::number(ownport)
                                              + QStringLiteral(" answers again: its pump is shown.")
                                    : f.comportbox > 0 ? QStringLiteral("Another pump answers on COM: ") + QString::number(f.comportbox)
                                                             + QStringLiteral(" and is shown.")
                                                       : QStringLiteral("Another pump answers and is shown.");
                core::queuebox(why + QStringLiteral(" What was typed for the last pump is cleared, not written:\r\n")
                                   + cleared.join(QStringLiteral("\r\n")),
                               QStringLiteral("Kaliver"));
            }
            for (qint16 item = 1; item <= 14; ++item)
                core::refreshsoon(item);
        }
        if (!core::sameshown(st.calibrateform.builtfor, now))
            rebuildcalibrateform(!otherpump);
    }

    st.facsetform.modelabel = QStringLiteral("mode = ") + QString::number(mode) + QStringLiteral(" hex:")
                            + QString::number(mode, 16).toUpper();
    if (mode > 15)
        st.facsetform.modelistbox = -1;
    else if (st.tools.modeoverruleused)
        st.facsetform.modelistbox = mode;

    return layoutmode(m, mode);
}

core::Status relayoutmode(PanelModel &m)
{
    const core::SharedState &st = core::shared();
    if (!st.link.pumpinitialised)
        return {};
    if (st.pump.serialletter.isEmpty() || st.frmPump.PUMPINGMOODE == 255)
        return takeversion(m);
    return layoutmode(m, st.frmPump.PUMPINGMOODE);
}

core::Status layoutmode(PanelModel &m, qint16 mode)
{
    core::SharedState &st = core::shared();
    if (const core::Status taken = takeversion(m); !taken.ok())
        return taken;

    const ModeRow *row = moderow(mode);
    if (!row) {
        // Above 25: the common steps alone, the window keeps its layout.
        commonsteps(m, mode);
        return {};
    }
    // Each mode's layout starts from the design's state of everything the layouts set: what
    // an earlier mode hid or moved (the long-pumping alarm's row under mode 22 or 20, the timer
    // frame's size, its "Set" and captions) is not left so for a mode that does not name it. It
    // is laid out on a copy and taken over where it ends up different, so that nothing on the
    // screen goes away and comes back on the way. The firmware gate hides its rows in their
    // frames, which no layout sets: what it hid stays hidden.
    PanelModel laid = m;
    laid.changed = nullptr;
    laid.textchanged = nullptr;
    restoremodedesign(laid);
    commonsteps(laid, mode);
    laid.setText(QStringLiteral("PumpMode"), QStringLiteral("Pump mode: ") + row->text);
    for (LayoutOp op : row->ops)
        applylayoutop(laid, op);
    m.takelayout(laid);

    // The PID window's dosing controls are working mode 22's: as designed for any other.
    core::PIDformState &pid = st.PIDform;
    const core::PIDformState design;
    for (bool core::PIDformState::*control : DosingControls)
        pid.*control = design.*control;
    if (mode == 22) {
        pid.injectorframe = pid.speedframe = pid.extendcheck = true;
        const qint16 fw = st.pump.firmwareversion;
        if (fw >= 860) {
            pid.flowwantposslider = pid.Line23 = pid.Label22 = true;
        } else if (fw != 0) {
            // Said once per pump, through the box queue, and not again when the feature gating
            // has just warned this pump; the program goes on, so that the user can still reach
            // the firmware upgrade.
            const QString pump = core::incompatiblekey();
            if (st.pump.incompatiblewarnedfor != pump) {
                st.pump.incompatiblewarnedfor = pump;
                core::queuebox(QStringLiteral("this software is NOT compatible with this pump, abort"),
                               QStringLiteral("Kaliver"));
            }
        }
    }
    return {};
}

} // namespace panel
