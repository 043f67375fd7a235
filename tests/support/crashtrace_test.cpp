// A test program that crashes says where (the test entry point's handler): each frame of the
// crashed thread with its function, file and line, on the error output the test command shows,
// also when it crashed inside the allocator; within its time limit, or with what it has by then.
// Its dying copy makes no home of its own, which would stay behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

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

// A freed block's size broken: the next larger request meets it and aborts inside malloc
// ("malloc(): invalid size (unsorted)", or an assertion where the block went back to the top of
// the heap), holding the allocator's lock. In a program that has run threads, as every one with
// D-Bus has: fork then takes that lock too.
[[gnu::noinline]] void abortinsidemalloc()
{
    std::thread([] {}).join();
    void *(*volatile allocate)(std::size_t) = std::malloc;
    void (*volatile release)(void *) = std::free;
    auto *block = static_cast<std::size_t *>(allocate(4000));
    void *fence = allocate(64);
    release(block);
    block[-1] = 0x10;
    allocate(8000);
    release(fence);
}

// Sets an environment variable for the scope.
auto setenvfor(const char *name, const QByteArray &value)
{
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
    return qScopeGuard([name, before] {
        if (before)
            qputenv(name, *before);
        else
            qunsetenv(name);
    });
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
        int signal;
        std::string where;
    };
    const Case cases[] = {
        {"a bad pointer", [] { writethrough(nullptr); }, SIGSEGV,
         "writethrough.* at .*crashtrace_test\\.cpp:" + std::to_string(crashline) + ".*ACrashPrintsTheStack"},
        {"a stack overflow in the main thread", [] { recurse(nullptr, 0); }, SIGSEGV, "recurse.* at .*crashtrace_test\\.cpp:"},
        {"a stack overflow in another thread", overflowinathread, SIGSEGV, "recurse.* at .*crashtrace_test\\.cpp:"},
        // The handler may not wait for the lock the crashed thread holds.
        {"an abort inside malloc", abortinsidemalloc, SIGABRT, "abortinsidemalloc.* at .*crashtrace_test\\.cpp:.*ACrashPrintsTheStack"},
    };
    // The dying copy runs in this program's home: a home of its own would stay behind.
    const std::string home = qgetenv("HOME").toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer took;
        took.start();
        EXPECT_DEATH(
            {
                std::fprintf(stderr, "home %s\n", qgetenv("HOME").constData());
                // A handler that hangs ends here, without its stack.
                ::alarm(90);
                c.crash();
            },
            "home " + home + "\n.*crashed: signal " + std::to_string(c.signal) + " .*" + c.where + ".*\\*\\*\\*\n");
        EXPECT_LT(took.elapsed(), 60000);
    }
}

// addr2line that never answers: at the handler's time limit the frames come as file and offset,
// addr2line is stopped, and the program ends by the signal that crashed it.
TEST(CrashTrace, AtItsTimeLimitTheHandlerSaysWhatItHasAndEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports crashes itself";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString pidfile = bin.filePath(QStringLiteral("addr2line.pid"));
    QFile fake(bin.filePath(QStringLiteral("addr2line")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho $$ >\"" + QFile::encodeName(pidfile) + "\"\nexec sleep 600\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto path = setenvfor("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    const auto limit = setenvfor("BREVOK_CRASH_TRACE_SECONDS", "2");
    QElapsedTimer took;
    took.start();
    EXPECT_DEATH(
        {
            ::alarm(90);
            writethrough(nullptr);
        },
        "crashed: signal 11 .*\n\\*\\*\\* the stack was not read out within 2 s; its frames as far as they were read:\n"
        "#0  .*screencheck_tests \\+ 0x[0-9a-f]+ \\(not read out\\)\n.*\\*\\*\\*\n");
    EXPECT_LT(took.elapsed(), 60000);
    // The stand-in was started, and was stopped with the program.
    QFile started(pidfile);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QByteArray pid = started.readAll().trimmed();
    const auto ended = [&pid] {
        QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(QTest::qWaitFor(ended, 10000)) << "addr2line " << pid.constData() << " still runs";
}

} // namespace
