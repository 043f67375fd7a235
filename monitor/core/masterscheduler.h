#pragma once
// The master scheduler: every periodic task of the monitor runs from one timer. Each pass moves
// a time base forward in steps of 1/64 s; each task keeps the time base value after which it is
// next due. The timer wakes for the step at which the next task comes due (15 ms after a pass
// that left a task due, at least once a second), so a pass always has work and the monitor
// does not wake 66 times a second for nothing; the tasks run at the steps they ran at when the
// timer fired every 15 ms, only without that timer's lateness. The main tick (every 0.7, 1 or 2 s, kept in phase with the pump's cycle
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
    // Milliseconds from now to the next pass that has something to do (see above). It also
    // moves the pass-gap statistic's reference to 15 ms before that pass, so that the largest
    // gap still tells how much later than the old 15 ms cadence a pass came.
    static int msuntilnextpass();
    // Asks for a pass soon: a task was switched on or its due time set outside a pass.
    static void wake();
    // "zero": the largest gaps back to 0.
    static void zero();
};

} // namespace core
