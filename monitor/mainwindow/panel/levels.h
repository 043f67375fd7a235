#pragma once
// The pump's preset table on the main window: threshold markers beside the sensor bars (rows 0
// to 5), the pressure zero and prepressure with their marks (row 6), the feeding height (row 7
// cold) and the liquid level in the dewar picture (row 7 warm).

#include "coreerror.h"
#include "panelmodel.h"

#include <QVariant>

namespace panel {

// Twips of the dewar picture in the right-hand frame.
inline constexpr double DewarBottom = 6735;     // bottom edge of the filling and the column
inline constexpr double LowestTop = 6600;       // lowest Top either may take
inline constexpr double FillingTopLimit = 2950; // highest Top of the filling
inline constexpr double ColumnTopLimit = 2650;  // highest Top of the column
inline constexpr double GaugeZero = 6720;

// One value of the preset table: row (sensor) 0 to 7, column 0 cold or 1 warm. value is
// replaced by its whole number. Other rows and columns do nothing.
core::Status Preset(PanelModel &m, QVariant &value, const QVariant &sensor, const QVariant &coldwarm);
// Places the prepressure bar and the zero, prepressure and feeding-height marks from the values
// known (the prepressure, the feeding height, the pressure scale), after any of them changed.
core::Status placeprepressure(PanelModel &m);

} // namespace panel
