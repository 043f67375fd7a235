#pragma once
// Registration of the fill-line, sensor-delay and service windows, and the status dump's writer
// as the request-file watcher's hook.

namespace core {
class WindowRegistry;
}

namespace calibration {

// Registers "opvoerform", "sensordelayform" and "service" (in place of stand-ins registered
// before) and hooks the status dump into the watcher; the watcher's messages go to the main
// window's warning box unless something else takes them.
void registerServiceWindows(core::WindowRegistry &forms);

} // namespace calibration
