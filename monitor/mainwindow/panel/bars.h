#pragma once
// The bar display: puts a value on one of the nine numbered bars of the main and service
// windows, limited to the bar's range, with the M20 slew of the extra sensor, the pressure
// display factor and the required-pressure caption.

#include "coreerror.h"
#include "panelmodel.h"

#include <QtGlobal>

namespace panel {

// Bars 0 vessel and 1 TMB (service window), 2 extra sensor, 3 main sensor, 4 pressure,
// 5 external flow input, 6 required pressure, 7 nothing, 8 external temperature set point.
// Any other number does nothing.
core::Status Esetbarvalues(PanelModel &m, qint16 bar, qint32 value);

} // namespace panel
