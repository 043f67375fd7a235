#pragma once
// Registers the core's own windows (Mastertimerform, busyform, Energyform, pswform) and hooks
// the core's services into the shared state.

namespace core {

class WindowRegistry;

void registerCoreWindows(WindowRegistry &forms);
// The remote command files after each on-time reply (hooks.checkremotefiles).
void wireCoreServices();

} // namespace core
