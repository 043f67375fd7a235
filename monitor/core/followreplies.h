#pragma once
// Keeps a window's widgets in step with its state after every decoded reply, but only while
// the window is shown. The reply decoder keeps every window's state current whether it is
// shown or not; a hidden window does no widget work per reply, and is brought up to date from
// its state when it is shown. A window whose paints are paced (platform::paceframes) takes the
// state once a frame, right before it paints: every reply's values within the frame are in it.

#include <functional>

class QAbstractButton;
class QWidget;

namespace core {

// show brings window's widgets up to date from its state; it runs after each decoded reply
// while window is shown (once per frame for a paced window), and when window is shown after
// replies came while it was hidden.
void followreplies(QWidget *window, std::function<void()> show);

// Shows a check box or option button ticked or not, without its signals. A button the user
// holds down is left as it is: its release ticks or unticks what the user saw when pressing,
// and the state is shown the next time after it. Changed under the press (a press paints the
// window, and a paced window takes the replies' state as it paints; a reply may come while the
// button is held), the release would turn back what the program had just set.
void setchecked(QAbstractButton *b, bool ticked);

} // namespace core
