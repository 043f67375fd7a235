#pragma once
// A bootload window for the main window's tests of a pump found in its bootloader: it records
// its start and acts as a failed upload (a box, the port closed, the driver link made again).

namespace core {
class WindowRegistry;
}

namespace mwtest {

void registerBootloadDouble(core::WindowRegistry &forms);

} // namespace mwtest
