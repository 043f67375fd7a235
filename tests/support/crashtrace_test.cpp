// A test program that crashes says where (the test entry point's handler): each frame of the
// crashed thread with its function, file and line, on the error output the test command shows.
// Its dying copy makes no home of its own, which would stay behind.
#include <gtest/gtest.h>

#include <QThread>

#include <cstdio>
#include <functional>
#include <string>

namespace {

const int crashline = __LINE__ + 1;
[[gnu::noinline]] void writethrough(volatile int *p) { *p = 1; }

// Deeper and deeper until the stack runs out; the sum after the call keeps it a real call.
[[gnu::noinline]] int recurse(volatile const char *previous, int depth)
{
    volatile char frame[1024];
    frame[0] = char(previous ? previous[0] + 1 : 0);
    if (depth < 0)
        return frame[0];
    return recurse(frame, depth + 1) + frame[0];
}

void overflowinathread()
{
    QThread *thread = QThread::create([] { recurse(nullptr, 0); });
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
}

TEST(CrashTrace, ACrashPrintsTheStackWithFunctionsFilesAndLines)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports crashes itself";
#endif
    // The program runs threads (Qt's): the dying copy is started anew rather than forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        std::function<void()> crash;
        std::string where;
    };
    const Case cases[] = {
        {"a bad pointer", [] { writethrough(nullptr); },
         "writethrough.* at .*crashtrace_test\\.cpp:" + std::to_string(crashline) + ".*ACrashPrintsTheStack"},
        {"a stack overflow in the main thread", [] { recurse(nullptr, 0); }, "recurse.* at .*crashtrace_test\\.cpp:"},
        {"a stack overflow in another thread", overflowinathread, "recurse.* at .*crashtrace_test\\.cpp:"},
    };
    // The dying copy runs in this program's home: a home of its own would stay behind.
    const std::string home = qgetenv("HOME").toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                std::fprintf(stderr, "home %s\n", qgetenv("HOME").constData());
                c.crash();
            },
            "home " + home + "\n.*crashed: signal 11.*" + c.where);
    }
}

} // namespace
