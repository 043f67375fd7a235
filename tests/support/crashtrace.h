#pragma once
// A test program that crashes (a bad pointer, an abort, a stack overflow) prints the stack of the
// thread that crashed, each frame with its function, file and line, on the error output that the
// test command shows; then it ends by the same signal, as it would have. The handler makes only
// calls that are safe in a signal handler, so that a crash inside the allocator, whose lock the
// crashed thread holds, still prints; and it has a time limit, after which it prints what it has
// (a frame not read out as its file and offset) and ends the program.

namespace testsupport {

// Installs the handler, with an alternate signal stack for the calling thread. Takes the time
// limit in seconds from BREVOK_CRASH_TRACE_SECONDS (default 30) and finds addr2line on the PATH
// now, not in the handler.
void tracecrashes();

} // namespace testsupport
