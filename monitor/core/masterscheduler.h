#pragma once
// The master scheduler: every periodic task of the monitor runs from one 15 ms timer. Each pass
// moves a time base forward in steps of 1/64 s; each task keeps the time base value after
// which it is next due. The main tick (every 0.7, 1 or 2 s, kept in phase with the pump's cycle
// counter), the recording and factory ticks 0.5 s and 0.75 s after it, the two animations, the
// factory strip chart and a keep-awake nudge every 300 s. The tasks are hooks (core::Hooks).
//
// Passes nest: a task that waits lets the timer fire, and the nested passes run every other
// task that is due, never the waiting task itself. Missed due times are made up by the next
// passes (main ticks one per pass after a stall under 5 s); after a longer stall, or a task
// that ran longer than that, the scheduler resynchronises. No box opens inside a pass: boxes
// raised there are held until it has returned (afterpass.h).

namespace core {

class MasterScheduler {
public:
    // Seconds on the scheduler's clock: the time of day when it was first initialised plus the
    // monotonic time since (it does not fall back at midnight).
    static double clock();
    // The window's initialisation: intervals back to their defaults, the time base and the
    // statistics back to 0 (so the next pass resynchronises), the drips hidden.
    static void init();
    // One pass.
    static void pass();
    // "zero": the largest gaps back to 0.
    static void zero();
};

} // namespace core
