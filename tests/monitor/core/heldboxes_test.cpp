// Boxes and jobs held for later: a start-up goes to its end without waiting on either, a box
// queued by work that goes on opens after it, and a box about the pump waits while the link is
// made again and goes when it no longer holds.
#include "afterpass.h"
#include "corefixture.h"

#include "userinput.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

class HeldBoxes : public CoreTest {
protected:
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(HeldBoxes, AQueuedBoxOpensAfterItsCaller)
{
    core::queuebox(QStringLiteral("COM: 5 is NO pump"), QStringLiteral("Kaliver"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    settle();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("COM: 5 is NO pump")});
}

// The box of a user's write opens once the click that wrote has returned, not inside one of
// its waits (the button's bars, the read-back after them); answered, it says so.
TEST_F(HeldBoxes, AUsersBoxWaitsForTheClickToReturn)
{
    bool answered = false;
    {
        const platform::UserAction click;
        core::queueuserbox(QStringLiteral("error in sending pump command we 1c5 1e"), QStringLiteral("Kaliver"),
                           [&] { answered = true; });
        core::queuebox(QStringLiteral("COM: 5 is NO pump"));
        // The click waits, events running: other boxes may open meanwhile, this one not.
        settle();
        EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("COM: 5 is NO pump")});
        EXPECT_FALSE(answered);
    }
    settle();
    EXPECT_EQ(dialogs.shownTexts().value(1), QStringLiteral("error in sending pump command we 1c5 1e"));
    EXPECT_TRUE(answered);
}

TEST_F(HeldBoxes, AStartUpRunsToItsEndTheJobsThenTheBoxesFollow)
{
    QStringList order;
    {
        const core::StartupHold running;
        core::corebox(QStringLiteral("first"));
        core::afterpass([&] { order << QStringLiteral("job"); });
        {
            // A start-up inside another: held until the outer one ends.
            const core::StartupHold nested;
            core::queuebox(QStringLiteral("second"));
        }
        settle();
        EXPECT_TRUE(order.isEmpty());
        EXPECT_EQ(dialogs.shownTexts(), QStringList());
    }
    settle();
    EXPECT_EQ(order, QStringList{QStringLiteral("job")});
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(HeldBoxes, ABoxAboutThePumpWaitsForTheRelinkAndGoesWhenItNoLongerHolds)
{
    const QString nopump = QStringLiteral("no pump, can not recording");
    const struct {
        const char *name;
        bool recordingagain;   // the recording runs again before the relink ends
        QStringList shown;     // after the relink's end
    } cases[] = {
        {"the recording runs again", true, {}},
        {"the relink gives up", false, {nopump}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        core::setrelinking(true);
        core::boxafterrelink(nopump, QStringLiteral("Kaliver"));
        // Other boxes are not held by it.
        core::corebox(QStringLiteral("password NOT saved"));
        settle();
        EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("password NOT saved")});
        dialogs.clear();
        if (c.recordingagain)
            core::dropheldboxes(nopump);
        core::setrelinking(false);
        settle();
        EXPECT_EQ(dialogs.shownTexts(), c.shown);
    }
    // Without a relink it is an ordinary box.
    dialogs.clear();
    core::boxafterrelink(nopump, QStringLiteral("Kaliver"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{nopump});
}

} // namespace
