// frmPump's panel: the display procedures the reply decoder calls, the user's settings and
// buttons, and the picture's animations. The work is done by the panel's functions on the
// window's model (panel/); the view shows every change at once.
#include "frmpump.h"

#include "bars.h"
#include "descriptions.h"
#include "levels.h"
#include "modes.h"
#include "paneldesign.h"
#include "panelview.h"
#include "picture.h"
#include "scales.h"
#include "statusdisplay.h"
#include "timers.h"

#include "neighbours.h"
#include "pswform.h"
#include "sharedstate.h"
#include "userpassword.h"

#include "dialogs.h"
#include "paths.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>

namespace mainwindow {

namespace {

// Function codes of the password gate for the main window's settings.
constexpr qint32 GateRefill = 5;
constexpr qint32 GateLongPump = 6;
constexpr qint32 GateRepeat = 7;

} // namespace

// Connects the view's and the model's callbacks to this window, adds the Ctrl+Alt+P chord and
// registers the setting writers with the password gate; the callbacks capture this, so they are
// tied to this window's lifetime.
void frmPump::wirepanel()
{
    // A text change from the model always reaches editevent as a Change event, while the view can
    // also report other kinds of edit event for a box.
    m_panel.textchanged = [this](const QString &box) { editevent(box, panel::EditEvent::Change); };
    m_view->editevent = [this](const QString &box, panel::EditEvent event) { editevent(box, event); };
    m_view->frame3move = [this](double x, double y) { Frame3_MouseMove(x, y); };
    // The left column moves down under a grown alarm frame: the window grows with it.
    m_view->alarmgrown = [this](int pixels) {
        // The height is the base height plus the alarm frame's growth: with 40 extra pixels the
        // window becomes WindowHeight + 40 high at the fixed WindowWidth.
        setFixedSize(panel::WindowWidth, panel::WindowHeight + pixels);
        // A hidden window is only resized; only a visible one is pulled back onto the screen after
        // growing.
        if (isVisible())
            platform::keeponscreen(this);
    };
    m_view->clicked = [this](const QString &name) {
        // The table is built once, on the first click, and maps each button's object name to the
        // member function that handles it.
        static const QHash<QString, void (frmPump::*)()> handlers = {
            {QStringLiteral("refilltimebutton"), &frmPump::refilltimebutton_Click},
            {QStringLiteral("setrepeattimebutton"), &frmPump::setrepeattimebutton_Click},
            {QStringLiteral("setlongpumpbutton"), &frmPump::setlongpumpbutton_Click},
            {QStringLiteral("setopvoerhoogte"), &frmPump::setopvoerhoogte_Click},
            {QStringLiteral("Servicebutton"), &frmPump::Servicebutton_Click},
            {QStringLiteral("delaysetbutton"), &frmPump::delaysetbutton_Click},
            {QStringLiteral("editTDbutton"), &frmPump::editTDbutton_Click},
            {QStringLiteral("showdatabutton"), &frmPump::showdatabutton_Click},
            {QStringLiteral("fahrenheitbutton"), &frmPump::fahrenheitbutton_Click},
        };
        // Names not in the table, such as clicks on other controls, are ignored.
        if (const auto it = handlers.constFind(name); it != handlers.constEnd())
            (this->**it)();
    };
    // The window sees Ctrl+Alt+P before its controls do.
    auto *chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), this);
    // With the window context the chord fires while any control inside this window has focus.
    chord->setContext(Qt::WindowShortcut);
    // Passes the key and the shift value that Form_KeyDown accepts, so the chord is the only way
    // shown here into the clearing path.
    connect(chord, &QShortcut::activated, this, [this] { Form_KeyDown(Qt::Key_P, 6); });

    // The gate runs the writers of the settings it lets through.
    const QPointer<frmPump> self(this);
    // The gate keeps these functions and may call them after this window is gone; the QPointer
    // turns such a late call into a no-op instead of a call on a destroyed object.
    const auto writer = [self](void (frmPump::*w)()) {
        return [self, w] {
            if (self)
                (self->*w)();
        };
    };
    // These codes are the same ones the buttons pass to paswordcall, so a granted request for a
    // code runs the writer registered for it.
    core::setgatefunction(GateRefill, writer(&frmPump::doeschrijfrefilltime));
    core::setgatefunction(GateLongPump, writer(&frmPump::doelongpump));
    core::setgatefunction(GateRepeat, writer(&frmPump::doeschrijfrepeattime));
    // Clearing the user password is gated like a setting, under its own code.
    core::setgatefunction(core::GateClearUserPassword, writer(&frmPump::clearuserpassword));
}

void frmPump::editevent(const QString &box, panel::EditEvent event)
{
    // Every edit event, whatever its source, goes through edithold on the model.
    panel::edithold(m_panel, box, event);
}

// ---- Status, alarms, ports, heater, timers --------------------------------------------------

core::Status frmPump::PStatTxt(QString &text)
{
    return panel::PStatTxt(m_panel, text);
}

core::Status frmPump::PortC(const QString &text)
{
    return panel::PortC(m_panel, text);
}

void frmPump::PortB(const QString &text)
{
    // The port B text is accepted and ignored.
    Q_UNUSED(text);
}

core::Status frmPump::AlarmTxt(qint16 value)
{
    return panel::AlarmTxt(m_panel, value);
}

void frmPump::Heater(const QVariant &value)
{
    panel::Heater(m_panel, value);
}

void frmPump::PumpOnTime(const QString &text)
{
    panel::PumpOnTime(m_panel, text);
}

void frmPump::TimCur(const QString &text)
{
    panel::TimCur(m_panel, text);
}

void frmPump::TimPre(const QString &text)
{
    panel::TimPre(m_panel, text);
}

core::Status frmPump::ADGemText(const QString &text, const QString &bar)
{
    return panel::ADGemText(m_panel, text, bar);
}

core::Status frmPump::PumpModeTxt(QString &text)
{
    return panel::PumpModeTxt(m_panel, text);
}

void frmPump::showmodedescription(const QString &mode)
{
    panel::showmodedescription(m_panel, mode);
}

// ---- Bars, levels, scales --------------------------------------------------------------------

core::Status frmPump::Esetbarvalues(qint16 bar, qint32 value)
{
    return panel::Esetbarvalues(m_panel, bar, value);
}

core::Status frmPump::Preset(QVariant &value, const QVariant &Sensor, const QVariant &ColdWarm)
{
    return panel::Preset(m_panel, value, Sensor, ColdWarm);
}

float frmPump::schaalbarplus(double tussendruk)
{
    // The scale is computed from the pressure alone; the panel's state is not used.
    return panel::schaalbarplus(tussendruk);
}

float frmPump::schaalbarmin(double tussendruk)
{
    return panel::schaalbarmin(tussendruk);
}

core::Status frmPump::setdewartype()
{
    return panel::setdewartype(m_panel);
}

core::Status frmPump::setpressurescale(qint16 &flow)
{
    return panel::setpressurescale(m_panel, flow);
}

core::Status frmPump::Slider1_Click2(qint32 newslidervalue)
{
    return panel::Slider1_Click2(m_panel, newslidervalue);
}

// ---- The user's settings ---------------------------------------------------------------------

QString frmPump::Calc_Minutes()
{
    const core::FrmPumpState &f = core::shared().frmPump;
    // The minutes come from the panel's current txtTimPre text together with the two shared ISM23
    // and ISM24 values.
    return panel::Calc_Minutes(m_panel.text(QStringLiteral("txtTimPre")), f.ISM23, f.ISM24);
}

qint32 frmPump::getminuten(const QString &tijddd)
{
    return panel::getminuten(tijddd);
}

void frmPump::doeschrijfrefilltime()
{
    panel::doeschrijfrefilltime(m_panel);
}

void frmPump::doeschrijfrepeattime()
{
    panel::doeschrijfrepeattime(m_panel);
}

void frmPump::doelongpump()
{
    panel::doelongpump(m_panel);
}

void frmPump::refilltimebutton_Click()
{
    // The gate runs doeschrijfrefilltime for this code if it lets the request through.
    qint32 code = GateRefill;
    paswordcall(code);
}

void frmPump::setrepeattimebutton_Click()
{
    qint32 code = GateRepeat;
    paswordcall(code);
}

void frmPump::setlongpumpbutton_Click()
{
    qint32 code = GateLongPump;
    paswordcall(code);
}

void frmPump::setopvoerhoogte_Click()
{
    if (QWidget *w = core::shared().forms.touch(QStringLiteral("opvoerform")))
        w->move(twips(7200), twips(750));
    qint32 code = 1;
    paswordcall(code);
}

void frmPump::Servicebutton_Click()
{
    core::SharedState &s = core::shared();
    if (QWidget *service = s.forms.touch(QStringLiteral("service"))) {
        // The service window's left edge sits 100 twips past the main window's right frame edge,
        // at the same top.
        service->move(frameGeometry().right() + 1 + twips(100), y());
        service->show();
    }
    qint32 code = 2;
    paswordcall(code);
    // The calibration window's corner at the main window's centre, opened or not.
    const QRect g = frameGeometry();
    // The position is stored in twips, 15 per pixel: a frame at x 100 and 800 wide has its centre
    // at 500, giving Left 7500.
    s.calibrateform.Left = (g.x() + g.width() / 2) * 15;
    s.calibrateform.Top = (g.y() + g.height() / 2) * 15;
    if (QWidget *c = s.forms.loaded(QStringLiteral("calibrateform"))) {
        // A calibration window that is already loaded is moved to the same centre at once, in
        // pixels, and kept on the screen.
        c->move(g.x() + g.width() / 2, g.y() + g.height() / 2);
        platform::keeponscreen(c);
    }
}

void frmPump::delaysetbutton_Click()
{
    qint32 code = 3;
    paswordcall(code);
}

void frmPump::editTDbutton_Click()
{
    qint32 code = 4;
    paswordcall(code);
}

void frmPump::showdatabutton_Click()
{
    if (QWidget *viewer = GraphicsForm2()) {
        const QRect g = frameGeometry();
        // The viewer's corner is placed 80 percent across and halfway down the main window: for a
        // frame at x 0 and 1000 wide, x becomes 800.
        viewer->move(g.x() + int(0.8 * g.width()), g.y() + g.height() / 2);
        viewer->show();
        platform::keeponscreen(viewer);   // shown already, it is moved without a new show
    }
}

void frmPump::fahrenheitbutton_Click()
{
    // A nonzero value of the button means Fahrenheit; the same flag is written to the display
    // state and to the calibration form's state.
    const bool on = m_panel.value(QStringLiteral("fahrenheitbutton")) != 0;
    core::shared().display.fahrenheit = on;
    core::shared().calibrateform.fahrenheitbutton = on;
}

void frmPump::Frame3_MouseMove(double x, double y)
{
    // The password prompt opens near the mouse (twips on the screen).
    core::PasswordState &p = core::shared().password;
    // The window position is turned into twips and the mouse offset added: a window at x 200 and
    // the mouse at 500 give 3000 + 500 + 1000 = 4500, so the prompt opens right of and above the
    // mouse.
    p.pswformleft = qint32(std::lround(this->x() * 15.0 + x + 1000));
    p.pswformtop = qint32(std::lround(this->y() * 15.0 + y - 1000));
}

void frmPump::Form_KeyDown(int keycode, int shift)
{
    // Any other key or shift combination does nothing.
    if (keycode != Qt::Key_P || shift != 6)
        return;
    // A password is cleared only by who knows it, or has the factory code for a forgotten one:
    // the one in force, or the one the file still holds after an earlier "No". Without either
    // there is nothing to guard.
    if (core::clearingguarded()) {
        // The gate decides whether to run clearuserpassword for this code.
        qint32 code = core::GateClearUserPassword;
        paswordcall(code);
    } else {
        // Without a password to guard, clearing runs at once without a prompt.
        clearuserpassword();
    }
}

void frmPump::clearuserpassword()
{
    bool deletefile = false;
    // exists() is false for a link whose target is gone, so isSymLink is checked too and such a
    // link still leads to the question.
    if (QFileInfo(core::userpasswordpath()).exists() || QFileInfo(core::userpasswordpath()).isSymLink()) {
        // Only a Yes answer deletes the file; with no file present there is no question and
        // deletefile stays false.
        deletefile = platform::dialogs().message(QStringLiteral("delete password ??"), QStringLiteral("Kaliver"),
                                                 platform::Buttons::YesNo)
                     == platform::Answer::Yes;
    }
    core::clearuserpassword(deletefile);
    // The calibration form's password box is emptied whatever the answer.
    core::shared().calibrateform.pswbox.clear();
}

// ---- The picture -----------------------------------------------------------------------------

void frmPump::animatedrips() { panel::animatedrips(m_panel); }
// The picture's procedures each forward to the panel function of the same name on this window's
// model.
void frmPump::animaterisingln2() { panel::animaterisingln2(m_panel); }
void frmPump::hidedrips() { panel::hidedrips(m_panel); }
void frmPump::togglevalve() { panel::togglevalve(m_panel); }
void frmPump::showlowlevelgreen() { panel::showlowlevelgreen(m_panel); }
void frmPump::showlowlevelred() { panel::showlowlevelred(m_panel); }
void frmPump::showextrasensor() { panel::showextrasensor(m_panel); }
void frmPump::hideextrasensor() { panel::hideextrasensor(m_panel); }
void frmPump::showmainsensor(qint16 wide) { panel::showmainsensor(m_panel, wide); }
void frmPump::hidemainsensor() { panel::hidemainsensor(m_panel); }
void frmPump::showextflowinput() { panel::showextflowinput(m_panel); }
void frmPump::hideextflowinput() { panel::hideextflowinput(m_panel); }
void frmPump::showreqflowline() { panel::showreqflowline(m_panel); }
void frmPump::hidereqflowline() { panel::hidereqflowline(m_panel); }
void frmPump::showexttempinput() { panel::showexttempinput(m_panel); }
void frmPump::hideexttempinput() { panel::hideexttempinput(m_panel); }
void frmPump::showextheater() { panel::showextheater(m_panel); }
void frmPump::hideextheater() { panel::hideextheater(m_panel); }
void frmPump::showflowallowed() { panel::showflowallowed(m_panel); }
void frmPump::hideflowallowed() { panel::hideflowallowed(m_panel); }
void frmPump::showextraflowallowed() { panel::showextraflowallowed(m_panel); }
void frmPump::hideextraflowallowed() { panel::hideextraflowallowed(m_panel); }
void frmPump::hidetime192() { panel::hidetime192(m_panel); }
void frmPump::showmaxflowlabel() { panel::showmaxflowlabel(m_panel); }
void frmPump::hidemaxflowlabel() { panel::hidemaxflowlabel(m_panel); }
void frmPump::showfeedinggroup() { panel::showfeedinggroup(m_panel); }
void frmPump::hidefeedinggroup() { panel::hidefeedinggroup(m_panel); }
void frmPump::showtemppreset(qint16 mode) { panel::showtemppreset(m_panel, mode); }
void frmPump::hidetemppreset() { panel::hidetemppreset(m_panel); }
void frmPump::showtimerframe() { panel::showtimerframe(m_panel); }
void frmPump::hidetimerframe() { panel::hidetimerframe(m_panel); }

} // namespace mainwindow
