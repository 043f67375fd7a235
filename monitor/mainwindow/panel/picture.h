#pragma once
// The pump picture in the main window's right-hand frame: one step of each animation (drops
// running down the feeding line while the pump pumps, a cloud rising over the open exhaust
// valve), the valve and low-level-sensor symbols, and the element groups that each working
// mode shows or hides, with the re-stacking of the left-hand frames around the timer frame.

#include "panelmodel.h"

#include <QStringList>
#include <QtGlobal>

namespace panel {

// What a pump model lays out in the picture and around it (the cup and lines of the M00
// models' rules, the feeding line of a gas pump, the external inputs' frame, the L31's texts,
// the "datalog" box the recording models tick) back to the design, for another model on the
// line to lay out its own.
void resetmodelcontrols(PanelModel &m);

// One step of the pumping animation.
void animatedrips(PanelModel &m);
// Hides all 19 drops.
void hidedrips(PanelModel &m);
// One step of the valve-cloud animation.
void animaterisingln2(PanelModel &m);
// Flips the valve symbol.
void togglevalve(PanelModel &m);
void showlowlevelgreen(PanelModel &m);
void showlowlevelred(PanelModel &m);

// What a layout sets on the panel: the controls whose visibility, enabled state, place (left,
// top, width, height and line ends) or text it sets.
struct LayoutSettings {
    QStringList visible, enabled, placed, texts;
};
// What the layout groups below set, whichever of them runs.
const LayoutSettings &grouplayoutsettings();

// Layout groups.
void showextrasensor(PanelModel &m);
void hideextrasensor(PanelModel &m);
void showmainsensor(PanelModel &m, qint16 wide);
void hidemainsensor(PanelModel &m);
void showextflowinput(PanelModel &m);
void hideextflowinput(PanelModel &m);
void showreqflowline(PanelModel &m);
void hidereqflowline(PanelModel &m);
void showexttempinput(PanelModel &m);
void hideexttempinput(PanelModel &m);
void showextheater(PanelModel &m);
void hideextheater(PanelModel &m);
void showflowallowed(PanelModel &m);
void hideflowallowed(PanelModel &m);
void showextraflowallowed(PanelModel &m);
void hideextraflowallowed(PanelModel &m);
void hidetime192(PanelModel &m);
void showmaxflowlabel(PanelModel &m);
void hidemaxflowlabel(PanelModel &m);
void showfeedinggroup(PanelModel &m);
void hidefeedinggroup(PanelModel &m);
void showtemppreset(PanelModel &m, qint16 mode);
void hidetemppreset(PanelModel &m);
void showtimerframe(PanelModel &m);
void hidetimerframe(PanelModel &m);

} // namespace panel
