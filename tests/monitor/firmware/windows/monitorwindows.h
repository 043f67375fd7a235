#pragma once
// The monitor as the firmware tests on the real driver run it, in this process or in a program
// of its own: every window registered (the PID and calibration windows as stand-ins), the
// reply decoder installed, the program folder current.

#include <QString>

namespace core {
struct SharedState;
}

namespace fwtest {

void setupmonitor(core::SharedState &state, const QString &startdir);

} // namespace fwtest
