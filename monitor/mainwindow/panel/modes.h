#pragma once
// The working-mode display: the test whether a status reply asks for a new layout, the
// firmware version read from the pump's information text, the table of working modes (the
// text after "Pump mode: " and the ordered layout operations of each) and the display itself.

#include "coreerror.h"
#include "panelmodel.h"
#include "state/pidform.h"

#include <QString>
#include <optional>
#include <vector>

namespace panel {

// One operation of a mode's layout.
enum class LayoutOp {
    showextrasensor,
    hideextrasensor,
    showmainsensor0,
    showmainsensor1,
    hidemainsensor,
    showextflowinput,
    hideextflowinput,
    showreqflowline,
    hidereqflowline,
    showmaxflowlabel,
    hidemaxflowlabel,
    showexttempinput,
    hideexttempinput,
    showextraflowallowed,
    hideextraflowallowed,
    showtemppreset0,
    showtemppreset1,
    showtemppreset6,
    hidetemppreset,
    showextheater,
    hideextheater,
    showflowallowed,
    hideflowallowed,
    showfeedinggroup,
    hidefeedinggroup,
    showtimerframe,
    hidetimerframe,
    hidetime192,
    showextoutputframe,
    hideextoutputframe,
    showRS232inputframe,
    hideRS232inputframe,
    showoutptempsetp,          // outptempsetplabel and outptempsetpvalue
    hideoutptempsetp,
    hideeditTDbutton,
    hidetempfloatlabel,
    hidelongpump,              // pumptoolonglabel, longpumpbox, setlongpumpbutton, longpumplabel
    lblTimerRepeat,            // "Repeat time (d - hh : mm)"
    lblTimerRefil,             // "Refil ON time(d - hh : mm)"
    lblTimerPumpOn,            // "Pump ON time(mm : ss)"
    lblTimer1LastFilling,      // "time since last filling"
    lblTimer1Mode20,           // "Time remaining" while pumping, else "Time since last filling(h,m,s)"
    disabletxtTimPre,
    enabletxtTimPre,
    hiderefilltimebutton,
    showrefilltimebutton,
    mode20frames,              // Frame5 293 pixels, Timerframe 831 twips, Alarmframe top 292
    L31flowinput,              // L31: external input shown as "PWM steering"; others: hidden
    mode6sensors,              // the sensor choice of working mode 6
};

// The PID window's controls that working mode 22 shows (its dosing), and no other mode.
inline constexpr bool core::PIDformState::*DosingControls[] = {
    &core::PIDformState::injectorframe,     &core::PIDformState::speedframe, &core::PIDformState::extendcheck,
    &core::PIDformState::flowwantposslider, &core::PIDformState::Line23,     &core::PIDformState::Label22};

struct ModeRow {
    QString text;              // after "Pump mode: "
    std::vector<LayoutOp> ops;
};

// The row of a working mode 0 to 25; nothing for any other value.
const ModeRow *moderow(int mode);
void applylayoutop(PanelModel &m, LayoutOp op);

// The firmware version read from the pump's information text.
struct VersionRead {
    bool linefound = false;    // a CR ends the version line: the caption is set, features follow
    QString caption;           // for sfversielabel
    std::optional<qint16> version;   // digits joined (8.63 gives 863), when one was read
};
core::Expected<VersionRead> parseversion(const QString &info, qint16 subversion);
// The version part of the working-mode display: the version caption and firmwareversion from
// the information text taken, then the firmware gate.
core::Status takeversion(PanelModel &m);

// Whether a status reply's mode asks for the display to act.
bool modechanged(const QString &text);

// The working-mode display, called with every status reply: acts only when the mode or the
// pump changed; lays the window out, shows the description and reads the firmware version.
core::Status PumpModeTxt(PanelModel &m, QString &text);
// Its layout part for a mode: the firmware version read from the information text taken and
// the gate, the mode's steps from the design's state of all the layouts set, the PID window's
// dosing controls.
core::Status layoutmode(PanelModel &m, qint16 mode);
// The same for the mode shown, for what changed under it without a new mode (the pump's
// information text taken again, another sensor choice of working mode 6): nothing while no
// mode is shown but the version and the gate, and nothing at all while no pump is initialised.
core::Status relayoutmode(PanelModel &m);

// Reloads the calibration window for a new working mode or another pump, keeping its place,
// its workstation boxes, the page shown and (keeptyping: the same pump) what the user is typing.
void rebuildcalibrateform(bool keeptyping = true);

} // namespace panel
