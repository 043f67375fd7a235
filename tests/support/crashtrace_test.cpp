// A test program that crashes says where (the test entry point's handler): each frame of the
// crashed thread with its function, file and line, on the error output the test command shows.
#include <gtest/gtest.h>

#include <string>

namespace {

const int crashline = __LINE__ + 1;
[[gnu::noinline]] void writethrough(volatile int *p) { *p = 1; }

TEST(CrashTrace, ACrashPrintsTheStackWithFunctionsFilesAndLines)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports crashes itself";
#endif
    // The program runs threads (Qt's): the dying copy is started anew rather than forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string where = "writethrough.* at .*crashtrace_test\\.cpp:" + std::to_string(crashline);
    EXPECT_DEATH(writethrough(nullptr), "crashed: signal 11.*" + where + ".*ACrashPrintsTheStack");
}

} // namespace
