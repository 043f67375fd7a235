#pragma once
// Values of the calibration window that other parts of the monitor read or set.

#include <QtGlobal>

namespace core {

struct CalibrateformState {
    qint16 pressensHcalibration = 0;  // pressure-sensor height calibration (byte 4 of "rm 303 6")
};

} // namespace core
