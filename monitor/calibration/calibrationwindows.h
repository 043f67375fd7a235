#pragma once
// Registration of the calibration window.

namespace core {
class WindowRegistry;
}

namespace calibration {

// Registers "calibrateform" (in place of a stand-in registered before).
void registerCalibrationWindows(core::WindowRegistry &forms);

} // namespace calibration
