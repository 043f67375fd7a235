#include "calibrationwindows.h"

#include "calibrateform.h"

#include "forms.h"

namespace calibration {

void registerCalibrationWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("calibrateform"), [] { return new calibrateform; });
}

} // namespace calibration
