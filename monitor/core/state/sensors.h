#pragma once
// The core's copy of the sensors' calibration counts from the driver's preset image
// (Preset(s, prEELN2) and Preset(s, prEEsensW), rows 0 to 3). Read when the link is made and
// on every reply that changes them, so that a conversion needs no call to the driver.

#include <array>
#include <QtGlobal>

namespace core {

struct SensorCalibration {
    std::array<qint16, 4> ln2{};      // count in liquid nitrogen
    std::array<qint16, 4> warm{};     // count at the warm reference
};

} // namespace core
