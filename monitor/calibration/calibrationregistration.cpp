/*
 * Registers a calibrateform factory that prepares the service pages of each new window, and wires
 * the remote page once when registering.
 */
#include "calibrationwindows.h"

#include "calibrateform.h"
#include "remotepage.h"
#include "servicepages.h"

#include "forms.h"

namespace calibration {

void registerCalibrationWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("calibrateform"), [] {
        auto *w = new calibrateform;
        prepareservicepages(w);
        return w;
    });
    wireremotepage();
}

} // namespace calibration
