#pragma once
// Registers the core's own windows (Mastertimerform).

namespace core {

class WindowRegistry;

void registerCoreWindows(WindowRegistry &forms);

} // namespace core
