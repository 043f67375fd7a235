#pragma once
// User input held back while timed work runs. A wait or an event pass inside that work lets
// timers, replies and the bus run, but not the user's keys and clicks: those stay queued and
// run from the main loop (or a box's own loop) once the work has returned, a few milliseconds
// later. A key that opened a box inside a scheduler pass would otherwise stop every periodic
// task until somebody answered it. Holds nest.

#include <QEventLoop>

namespace platform {

class UserInputHold {
public:
    UserInputHold();
    ~UserInputHold();
    UserInputHold(const UserInputHold &) = delete;
    UserInputHold &operator=(const UserInputHold &) = delete;
};

bool userinputheld();

// The flags for an event pass or a nested event loop here: user input excluded while held.
QEventLoop::ProcessEventsFlags eventflags();

} // namespace platform
