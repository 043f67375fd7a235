#pragma once
// Scales of the main window's pressure and level displays: the pressure-sensor height scaling
// of pressures read from and written to the pump, the dewar type with its picture and ruler,
// and the display factor of the pressure bars.

#include "coreerror.h"
#include "panelmodel.h"

#include <QtGlobal>

namespace panel {

// Millibar per count of the pump's pressure readings.
inline constexpr double MbarPerCount = 0.542888;

// A pressure from the pump as shown, recorded and compared: scaled by the pressure-sensor
// height calibration from firmware 8.60 on.
float schaalbarplus(double p);
// The inverse, for a pressure written to the pump.
float schaalbarmin(double p);

// Applies the shared dewar type: caption, level scale, neck, shoulders and ruler. Types
// without a dewar of their own (5, 12 to 14) leave the picture as it is.
core::Status setdewartype(PanelModel &m);

// Chooses the pressure display factor from the flow preset in mbar (raised to at least 10,
// written back), the prepressure, the feeding height and the cool-down boost.
core::Status setpressurescale(PanelModel &m, qint16 &flow);

// Stores a new pressure scale (times 10) in the hidden slider and runs its click handling.
core::Status Slider1_Click2(PanelModel &m, qint32 newslidervalue);

} // namespace panel
