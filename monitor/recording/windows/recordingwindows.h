#pragma once
// The recording subsystem's windows.

namespace core {
class WindowRegistry;
}

namespace recording {

// Registers the data viewer GraphicsForm2.
void registerRecordingWindows(core::WindowRegistry &forms);

} // namespace recording
