#pragma once
// The factory window and what it hangs on the monitor: registered under its form name.

namespace core {
class WindowRegistry;
}

namespace factory {

// Registers facsetform and the master scheduler's strip-chart task.
void registerFactoryWindows(core::WindowRegistry &forms);

} // namespace factory
