#pragma once
// What the service pages of the calibration window (mode views, remote control, workstation
// boxes, password) need beyond their handlers: set up once when the window is made.

namespace calibration {

class calibrateform;

// The password box hides what is typed.
void prepareservicepages(calibrateform *w);

} // namespace calibration
