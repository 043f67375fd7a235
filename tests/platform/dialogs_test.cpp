#include "dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(QueuedDialogs, AnswersInOrderThenTheFirstButtonAndRecordsWhatWasShown)
{
    platform::QueuedDialogs q;
    platform::setDialogs(&q);
    q.queueAnswer(platform::Answer::Cancel);
    q.queueInput(QString("1234"));

    auto &d = platform::dialogs();
    EXPECT_EQ(d.message("first", "Kaliver", platform::Buttons::OkCancel), platform::Answer::Cancel);
    // Nothing is left queued, so the message returns its first button, Yes for YesNo.
    EXPECT_EQ(d.message("second", "Kaliver", platform::Buttons::YesNo), platform::Answer::Yes);
    EXPECT_EQ(d.input("password", "Kaliver"), std::optional<QString>("1234"));
    EXPECT_EQ(d.input("again"), std::nullopt);  // nothing queued: the user cancelled

    // All four calls are recorded, those answered from the queue and those that were not.
    ASSERT_EQ(q.shown().size(), 4);
    EXPECT_EQ(q.shownTexts(), QStringList({"first", "second", "password", "again"}));
    EXPECT_EQ(q.shown()[0].title, QString("Kaliver"));
    EXPECT_EQ(q.shown()[2].kind, platform::QueuedDialogs::Shown::Input);
    platform::setDialogs(nullptr);
}

} // namespace
