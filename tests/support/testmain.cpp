// Test entry point: the monitor's application object (offscreen under CTest) so that timers,
// serial ports, D-Bus and windows work in every test. An exception that leaves an event handler
// is caught there as in the monitor, and fails the test that was running. Every test program
// runs on a home and data root of its own, so that a test (or a timer that outlives its test's
// root) never writes into the user's real home or data folder. A test that crashes says where.
#include "application.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <optional>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A crash (a bad pointer, an abort, a stack overflow) prints the stack of the thread that
// crashed, each frame with its function, file and line, on the error output that the test
// command shows; then the program ends by the same signal, as it would have. The addresses are
// read out by addr2line (binutils, which comes with the compiler) in a child process, from the
// line tables the build keeps. The handler only writes, forks and waits.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char programpath[4096];
// A stack overflow's handler runs on a stack of its own: the main thread's here, every other
// thread's one it gets when it starts (below).
constexpr std::size_t AlternateStackSize = 64 * 1024;
char alternatestack[AlternateStackSize];

void say(const char *text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Function, file and line of the code at address, by addr2line; false when it could not run.
// returned: the address is where a call returns to (every frame but the crashed one).
bool readout(void *address, bool returned)
{
    Dl_info info{};
    link_map *map = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) || !map)
        return false;
    // The main program has no name of its own in the link map.
    const char *file = map->l_name && *map->l_name ? map->l_name : programpath;
    // A return address lies after its call: the call's line is the byte before. Programs and
    // libraries are loaded at a bias that addr2line does not know.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address) - (returned ? 1 : 0) - map->l_addr;
    char offset[32];
    std::snprintf(offset, sizeof offset, "0x%jx", std::uintmax_t(at));
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execlp("addr2line", "addr2line", "-C", "-f", "-i", "-p", "-e", file, offset, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void oncrash(int signal)
{
    // A second crash inside ends the program at once.
    std::signal(signal, SIG_DFL);
    char line[128];
    std::snprintf(line, sizeof line, "\n*** the test program crashed: signal %d (%s); the stack of its thread:\n", signal,
                  strsignal(signal));
    say(line);
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    // The first two frames are this handler and the signal's return path; the third is the
    // instruction that crashed. A frame that repeats the one before it (a recursion that
    // overflowed the stack) is said once, with how often it came.
    for (int i = 2; i < count; ++i) {
        int same = 0;
        while (i > 2 && i + same + 1 < count && frames[i + same + 1] == frames[i])
            ++same;
        std::snprintf(line, sizeof line, "#%-2d ", i - 2);
        say(line);
        if (!readout(frames[i], i > 2)) {
            std::snprintf(line, sizeof line, "%p (not read out)\n", frames[i]);
            say(line);
        }
        if (same > 0) {
            std::snprintf(line, sizeof line, "    (the same frame %d times more)\n", same);
            say(line);
            i += same;
        }
    }
    say("***\n");
    ::raise(signal);
}

void tracecrashes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reports a crash itself, with more than this would.
    return;
#endif
    const ssize_t n = ::readlink("/proc/self/exe", programpath, sizeof programpath - 1);
    programpath[n > 0 ? n : 0] = '\0';
    // Loads the unwinder now, not in the handler.
    void *frame = nullptr;
    ::backtrace(&frame, 1);
    stack_t stack{};
    stack.ss_sp = alternatestack;
    stack.ss_size = AlternateStackSize;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = oncrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : CrashSignals)
        ::sigaction(signal, &action, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// Every thread's own alternate stack, set when it starts and let go when it ends.
struct ThreadStart {
    void *(*start)(void *);
    void *argument;
};

struct ThreadAlternateStack {
    void *memory = nullptr;
    ~ThreadAlternateStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

void *withalternatestack(void *start)
{
    const ThreadStart job = *static_cast<ThreadStart *>(start);
    delete static_cast<ThreadStart *>(start);
    thread_local ThreadAlternateStack own;
    own.memory = std::malloc(AlternateStackSize);
    if (own.memory) {
        stack_t stack{};
        stack.ss_sp = own.memory;
        stack.ss_size = AlternateStackSize;
        ::sigaltstack(&stack, nullptr);
    }
    return job.start(job.argument);
}
#endif

// The dying copy of a death test, which the test program starts anew, runs in the home its
// program made: a home of its own would stay behind when it dies.
bool deathtestcopy(int argc, char **argv)
{
    constexpr char flag[] = "--gtest_internal_run_death_test";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0)
            return true;
    return false;
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The threads a test program starts (Qt's and the standard library's too) are made here before
// the C library's function, which the program's own definition comes before: each gets its
// alternate stack, so that a stack overflow in any thread prints that thread's stack. (The
// address sanitizer has its own in this place, and reports crashes itself.)
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!create)
        return EAGAIN;
    auto *job = new (std::nothrow) ThreadStart{start, argument};
    if (!job)
        return EAGAIN;
    const int result = create(thread, attributes, withalternatestack, job);
    if (result != 0)
        delete job;
    return result;
}
#endif

int main(int argc, char **argv)
{
    tracecrashes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::optional<QTemporaryDir> home;
    if (!deathtestcopy(argc, argv)) {
        home.emplace();
        if (!home->isValid()) {
            std::fprintf(stderr, "cannot make a private home folder: %s\n", qPrintable(home->errorString()));
            return 1;
        }
        // The data folder's root is the home unless a test sets BREVOK_ROOT; the driver's bus
        // service file goes below XDG_DATA_HOME.
        const QByteArray path = home->path().toLocal8Bit();
        qputenv("HOME", path);
        qputenv("XDG_DATA_HOME", path + "/.local/share");
        qputenv("XDG_CONFIG_HOME", path + "/.config");
        qunsetenv("BREVOK_ROOT");
    }
    platform::Application app(argc, argv);
    platform::Application::setReporter([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects left to deleteLater() by the last test go now, before the leak check looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
