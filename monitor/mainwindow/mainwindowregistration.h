#pragma once
// Registers the main window's windows (frmPump, commporttestform, Errorform) and the
// stand-ins of the windows that are not built yet.

namespace core {
class WindowRegistry;
}

namespace mainwindow {

void registerMainWindows(core::WindowRegistry &forms);
// One line per stand-in; a window's own issue removes its line and files.
void registerStandIns(core::WindowRegistry &forms);

} // namespace mainwindow
