#pragma once
// What a process has used so far: CPU time and peak memory. For benchmarks and for tests that
// bound memory. Linux only, as the rest of the tests.
//
// CPU times come from the scheduler's own count (the process CPU-time clocks), not from the
// tick-sampled figures of getrusage and /proc, which charge a process that wakes on a timer
// many times a second for whole ticks it did not use.

#include <QtGlobal>

#include <ctime>
#include <sys/resource.h>
#include <sys/types.h>

namespace procstats {

// CPU time (user and system) of this process, in seconds.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of another process of this user, in seconds; negative when it cannot be read.
inline double cpuSeconds(qint64 pid)
{
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1.0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Peak resident memory of this process, in kilobytes.
inline long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace procstats
