// Whose work runs: a user's action (a key or a click) or held work (a scheduler's pass, a reply
// being decoded), whichever began last. A click handled in a box that held work opened is the
// user's; held work that runs inside a click's wait is not.
#include "userinput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Raises the nesting spelled by frames ('H' a hold, 'A' a user's action), outermost first, and
// checks the answer at every depth, on the way in and again on the way out.
void nest(const std::string &frames, std::size_t at = 0)
{
    const auto innermostaction = [&] {
        // The last action with no hold after it; with nothing raised, none.
        const std::size_t lasthold = frames.find_last_of('H', at == 0 ? std::string::npos : at - 1);
        const std::size_t lastaction = frames.find_last_of('A', at == 0 ? std::string::npos : at - 1);
        if (at == 0 || lastaction == std::string::npos)
            return false;
        return lasthold == std::string::npos || lastaction > lasthold;
    };
    const bool expected = innermostaction();
    EXPECT_EQ(platform::useractioninnermost(), expected) << frames << " at depth " << at;
    if (at == frames.size())
        return;
    if (frames[at] == 'H') {
        const platform::UserInputHold hold;
        nest(frames, at + 1);
    } else {
        const platform::UserAction action;
        nest(frames, at + 1);
    }
    EXPECT_EQ(platform::useractioninnermost(), expected) << frames << " back at depth " << at;
}

TEST(UserInput, TheInnermostOfHoldsAndActionsTellsWhoseWorkRuns)
{
    for (const char *frames : {"", "A", "H", "HA", "AH", "AHA", "HAH", "HHA", "AAH", "HAHA", "AHAH"})
        nest(frames);
    EXPECT_FALSE(platform::userinputheld());
    EXPECT_FALSE(platform::useractionrunning());
}

} // namespace
