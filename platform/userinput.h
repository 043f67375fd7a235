#pragma once
// User input held back while timed work runs. A wait or an event pass inside that work lets
// timers, replies and the bus run, but not the user's keys and clicks: those stay queued and
// run from the main loop (or a box's own loop) once the work has returned, a few milliseconds
// later. A key that opened a box inside a scheduler pass would otherwise stop every periodic
// task until somebody answered it. Holds nest.
//
// Whose work runs is told by what is innermost: a key or a click handled inside held work (in
// the loop of a box that work opened) is the user's action, and what it sends is the user's.

#include <QEventLoop>

#include <functional>

namespace platform {

class UserInputHold {
public:
    UserInputHold();
    ~UserInputHold();
    UserInputHold(const UserInputHold &) = delete;
    UserInputHold &operator=(const UserInputHold &) = delete;

private:
    int m_actionsbefore;
};

bool userinputheld();

// The flags for an event pass or a nested event loop here: user input excluded while held.
QEventLoop::ProcessEventsFlags eventflags();

// A user's action: the handling of a key or a click, with everything it runs and waits for.
// Application raises it around each key and mouse button event it delivers. Actions nest.
class UserAction {
public:
    UserAction();
    ~UserAction();
    UserAction(const UserAction &) = delete;
    UserAction &operator=(const UserAction &) = delete;
};

bool useractionrunning();
// The innermost user action running: a number of its own, never given to another (a click
// handled while another click's work waits has one of its own); 0 when none runs.
quint64 useraction();

// True while a user's action runs that began inside the innermost hold, or with no hold raised:
// the work being done now is the user's, not the held work's under it.
bool useractioninnermost();

// Runs fn once no user action runs: at once when none does, else as the outermost one ends
// (from its handler: fn should only arm what it needs).
void afteruseraction(std::function<void()> fn);

} // namespace platform
