#pragma once
// Boxes and work held until the master scheduler's pass has returned. A modal box opened inside
// a pass stops every periodic task until somebody answers it (inside a driver bracket it holds
// the driver's sending for every client too), and a restart of the link run inside a tick does
// the same with the boxes it may raise. Both are held and run by a zero-timer once the
// outermost pass and driver bracket (and a start-up) have returned; the passes go on while
// such a box is open.

#include <QString>
#include <functional>

namespace core {

// An informational OK box (empty title: the program's own). Shown at once outside a pass, a
// bracket and a start-up, else held; held boxes are shown one at a time, in order, and a box
// asked for while a held one is open waits for it.
void corebox(const QString &text, const QString &title = QString());
// The same box, never shown inside the caller: it opens from the event loop once the caller
// (and any pass or bracket around it) has returned, and once no start-up runs. For boxes of work
// that must go on to its end without anybody there: a start-up, a relink, a user's action that
// has more to do.
void queuebox(const QString &text, const QString &title = QString());
// A box about the user's own write: as queuebox, and besides it waits until the user's action
// that raised it (the click with its button's bars and the read-back) has returned, so that
// the action runs to its end. closed runs once it has been answered.
void queueuserbox(const QString &text, const QString &title, std::function<void()> closed = {});
// A box about the link or the pump (a recording that cannot start without a pump, a fetch that
// gave up): while the link is being made again after a fault it waits for that to end, for it
// may no longer hold then; otherwise as corebox.
void boxafterrelink(const QString &text, const QString &title = QString());
// Held boxes with this text that have not opened yet are dropped: what they said no longer holds.
void dropheldboxes(const QString &text);
// The same, and such a box open now is closed (as by its OK).
void withdrawbox(const QString &text);

// Runs job once no pass, no driver bracket and no start-up is running: at once when none is,
// else from the zero-timer after them. Jobs do not wait for an open box to be answered.
void afterpass(std::function<void()> job);

// True inside a pass of the master scheduler or a driver bracket.
bool ontimedpath();

// Raised while a start-up of the monitor runs (it waits, and passes and timers run inside it):
// held boxes and jobs wait for its end, so that neither a box nor a second start-up runs in
// the middle of it.
class StartupHold {
public:
    StartupHold();
    ~StartupHold();
    StartupHold(const StartupHold &) = delete;
    StartupHold &operator=(const StartupHold &) = delete;
};
bool startuprunning();

// The link is being made again after a fault (boxafterrelink boxes wait), or no longer.
void setrelinking(bool relinking);

// The outermost pass or bracket has ended: held boxes and jobs are due.
void releaseheld();

} // namespace core
