#pragma once
// Start-up paths and workstation flags, the two control-event guards and the window lists that
// are disabled, enabled, hidden and restored when the serial port changes hands or the main
// window is minimised.

#include <QStringList>

namespace core {

// Works out the folders and the workstation flags; the first call fixes the program folder as
// startdir and makes it current, later calls go back to it. Markers and the production folder
// count only when they belong to the user running the monitor (or to root).
void initpaths();

void blockcontrolevents();     // argoneventsblocked and dosingeventsblocked := true
void unblockcontrolevents();   // both := false

// Enabled := false / true on each window of the enable list, in order.
void disableforms();
void enableforms();
// Saves each hide-list window's visibility in savedformvisible, then hides it.
void hideforms();
// Shows or hides each hide-list window as saved; the main window is shown after the fifth.
void restoreforms();

// The enable list, in order.
const QStringList &enableformslist();

} // namespace core
