#pragma once
// The main window's panel as designed: every control with its kind, container, place, caption
// and design state. Left: the pump information, alarm and input frames, the information box,
// the COM port corner and the buttons (pixels). Right: the frame Frame3 with the pump picture
// (twips): dewar, pump and feeding line, cup, valve and cloud, sensor and pressure bars,
// markers and ruler.

#include "panelmodel.h"

namespace panel {

inline constexpr int WindowWidth = 990;     // pixels
inline constexpr int WindowHeight = 560;

// The panel in its design state.
PanelModel designpanel();

} // namespace panel
