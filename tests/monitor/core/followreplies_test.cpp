// A window follows the decoded replies only while it is shown, and is brought up to date from
// its state as soon as it is shown again.
#include "corefixture.h"
#include "followreplies.h"
#include "sharedstate.h"

#include "framepacer.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

class FollowReplies : public CoreTest {
protected:
    FollowReplies()
    {
        label = new QLabel(&window);
        core::followreplies(&window, [this] {
            ++shows;
            label->setText(value);
        });
    }
    void reply(const QString &v)
    {
        value = v;   // the decoder's state
        emit state().events.replydecoded();
    }

    QWidget window;
    QLabel *label;
    QString value;
    int shows = 0;
};

TEST_F(FollowReplies, HiddenCostsNothingAndShowsTheCurrentValueWhenShown)
{
    reply(QStringLiteral("1"));
    reply(QStringLiteral("2"));
    EXPECT_EQ(shows, 0);
    window.show();
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(label->text(), QStringLiteral("2"));
    // Shown: every reply.
    reply(QStringLiteral("3"));
    reply(QStringLiteral("4"));
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(label->text(), QStringLiteral("4"));
    // Hidden again, and shown without a reply in between: nothing to bring up to date.
    window.hide();
    window.show();
    EXPECT_EQ(shows, 3);
    window.hide();
    reply(QStringLiteral("5"));
    window.show();
    EXPECT_EQ(label->text(), QStringLiteral("5"));
    EXPECT_EQ(shows, 4);
}

TEST_F(FollowReplies, APacedWindowTakesTheRepliesOfAFrameOnceBeforeItPaints)
{
    // Long enough that a loaded machine does not end a frame between two lines of the test.
    constexpr int FrameMs = 500;
    window.resize(100, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::paceframes(&window, FrameMs);
    reply(QStringLiteral("1"));   // no frame yet: at once
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(label->text(), QStringLiteral("1"));
    QCoreApplication::sendPostedEvents();   // its paint starts a frame
    reply(QStringLiteral("2"));
    reply(QStringLiteral("3"));
    EXPECT_EQ(shows, 1) << "replies within a frame wait for its end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("3"); }, 5000));
    EXPECT_EQ(shows, 2) << "once for the whole frame";
    // Hidden before the frame ends: shown from the state when it is shown again.
    QCoreApplication::sendPostedEvents();
    reply(QStringLiteral("4"));
    window.hide();
    EXPECT_EQ(shows, 2);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("4"); }, 5000));
    EXPECT_EQ(shows, 3);
}

} // namespace
