// Test entry point: the monitor's application object (offscreen under CTest) so that timers,
// serial ports, D-Bus and windows work in every test. An exception that leaves an event handler
// is caught there as in the monitor, and fails the test that was running. Every test program
// runs on a home and data root of its own, so that a test (or a timer that outlives its test's
// root) never writes into the user's real home or data folder. A test that crashes says where.
#include "application.h"
#include "crashtrace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <optional>
#include <pthread.h>

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// Every thread's own alternate stack, set when it starts and let go when it ends: a stack
// overflow's handler runs there.
constexpr std::size_t AlternateStackSize = 64 * 1024;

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
    testsupport::tracecrashes();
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
