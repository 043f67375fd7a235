#pragma once
// Boxes and work held until the master scheduler's pass has returned. A modal box opened inside
// a pass stops every periodic task until somebody answers it (inside a driver bracket it holds
// the driver's sending for every client too), and a restart of the link run inside a tick does
// the same with the boxes it may raise. Both are held and run by a zero-timer once the
// outermost pass and driver bracket have returned; the passes go on while such a box is open.

#include <QString>
#include <functional>

namespace core {

// An informational OK box (empty title: the program's own). Shown at once outside a pass and a
// bracket, else held; held boxes are shown one at a time, in order, and a box asked for while
// a held one is open waits for it.
void corebox(const QString &text, const QString &title = QString());

// Runs job once no pass and no driver bracket is running: at once when none is, else from the
// zero-timer after them. Jobs do not wait for an open box to be answered.
void afterpass(std::function<void()> job);

// True inside a pass of the master scheduler or a driver bracket.
bool ontimedpath();

// The outermost pass or bracket has ended: held boxes and jobs are due.
void releaseheld();

} // namespace core
