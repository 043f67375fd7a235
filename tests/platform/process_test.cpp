/*
 * Tests platform::runProcess, which runs a program with a list of arguments and returns whether it
 * started and finished, its exit code, its output and an error text. The cases cover arguments
 * passed on as plain text, a missing program, a timeout and a nonzero exit code.
 */
#include "process.h"

#include <gtest/gtest.h>

namespace {

TEST(Process, ArgumentsReachTheProgramVerbatim)
{
    // Shell syntax in an argument stays text: nothing is interpreted.
    const QStringList args = {"a b", "$(echo no)", "x;y", "*"};
    // The format "%s|%s|%s|%s" joins the four arguments with bars, so the output shows each one
    // exactly as it was received.
    const auto r = platform::runProcess("/usr/bin/printf", QStringList{"%s|%s|%s|%s"} + args);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QByteArray("a b|$(echo no)|x;y|*"));
}

TEST(Process, MissingProgramAndTimeOutAreReported)
{
    const auto missing = platform::runProcess("/nonexistent/avrdude", {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorString.isEmpty());

    // With 100 as the limit, "sleep 10" runs too long, so the process is reported as started but
    // not finished, with an error text.
    const auto slow = platform::runProcess("/bin/sleep", {"10"}, QString(), 100);
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished);
    EXPECT_FALSE(slow.errorString.isEmpty());
}

TEST(Process, ExitCodeIsPassedOn)
{
    const auto r = platform::runProcess("/bin/sh", {"-c", "exit 3"}, QString(), 5000, false);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
}

} // namespace
