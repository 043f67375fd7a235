#pragma once
// The core's side of the driver link: which driver object the core talks to, the copy of the
// sensors' calibration counts it keeps from the driver, and the bracket that holds the driver's
// sending during a scheduler tick (boxes asked for inside it are held: afterpass.h).

#include "afterpass.h"
#include "pumpdriver.h"

#include "userinput.h"

#include <QString>

namespace core {

// Makes the link to d (not owned; it must outlive the link or be detached first): a new link
// generation, the calibration copy read at once and kept up to date from the replies that
// change it. Drops an earlier link first.
void attachDriver(PumpDriver *d);
// Drops the link; the core then sends nothing.
void detachDriver();
// The linked driver, or nullptr when there is none or it has gone away.
PumpDriver *driver();

// Reads the sensors' calibration counts (rows 0 to 3, LN2 and warm) from the driver's preset
// image into the shared state. A member that fails leaves its old value.
void readcalibrationcopy();

// Holds the driver's sending (blokdriverevents True) for its lifetime and releases it
// (blokdriverevents False) on every exit, unless the link changed meanwhile. Brackets nest;
// only the outermost one talks to the driver. Boxes asked for inside are shown once it and the
// scheduler's pass have returned; the user's input waits until then too.
class DriverBracket {
public:
    DriverBracket();
    ~DriverBracket();
    DriverBracket(const DriverBracket &) = delete;
    DriverBracket &operator=(const DriverBracket &) = delete;

private:
    quint32 m_generation;
    bool m_outermost;
    platform::UserInputHold m_hold;
};

} // namespace core
