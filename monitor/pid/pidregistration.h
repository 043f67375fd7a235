#pragma once
// Registration of the PID window and its help window.

namespace core {
class WindowRegistry;
}

namespace pid {

// Registers "PIDform" and "PIDinfoform" (in place of a stand-in registered before).
void registerPidWindows(core::WindowRegistry &forms);

} // namespace pid
