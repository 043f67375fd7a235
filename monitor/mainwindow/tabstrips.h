#pragma once
// The monitor's tab strips: the page follows the strip's current tab however the tab was chosen
// (mouse, arrow keys, Ctrl+Tab, Ctrl+PgDown, the accessibility interface), and a strip never
// stays on a tab whose page its window did not lay out.

#include <functional>

class QKeyEvent;
class QTabBar;
class QWidget;

namespace mainwindow {

// Runs click once for each change of the strip's current tab, and for a click on the current
// tab while another page is shown (a page laid out without moving the strip). shown tells the
// tab (index from 0) whose page the window shows, -1 for none; when click leaves the page of
// another tab shown, the strip goes back to that tab.
void followcurrenttab(QTabBar *strip, std::function<int()> shown, std::function<void()> click);

// Ctrl+Tab makes the strip's next enabled tab current, Ctrl+Shift+Tab the previous, round the
// ends, as in a tabbed window; true (the event accepted) when the key was one of them.
bool ctrltab(QTabBar *strip, QKeyEvent *event);

// The page keys of a tabbed window on the strip of window: Ctrl+PgDown the next tab,
// Ctrl+PgUp the previous, from whichever control of the window has the focus (a slider's own
// PgDown included). A strip whose tabs stand one above the other also takes Up and Down, as
// it takes Left and Right.
void stripkeys(QTabBar *strip, QWidget *window);

} // namespace mainwindow
