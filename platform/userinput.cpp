/*
 * Counts with function-local statics how deeply UserInputHold scopes nest and how many UserAction
 * scopes run. From these counts, callers learn whether user input must be excluded and whether the
 * current work is a user's. Each hold records the action count when it is raised and puts back the
 * enclosing hold's count when it ends, so holds must end in the reverse order of their creation.
 * Jobs queued with afteruseraction run as the outermost action ends.
 */
#include "userinput.h"

#include <vector>

namespace platform {

namespace {

int &depth()
{
    static int d = 0;
    return d;
}

int &actions()
{
    static int d = 0;
    return d;
}

// The count of user actions running as the innermost hold was raised.
int &actionsatinnermosthold()
{
    static int d = 0;
    return d;
}

} // namespace

UserInputHold::UserInputHold() : m_actionsbefore(actionsatinnermosthold())
{
    ++depth();
    actionsatinnermosthold() = actions();
}

UserInputHold::~UserInputHold()
{
    --depth();
    actionsatinnermosthold() = m_actionsbefore;
}

bool userinputheld()
{
    return depth() > 0;
}

QEventLoop::ProcessEventsFlags eventflags()
{
    return userinputheld() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

namespace {

std::vector<std::function<void()>> &afteractions()
{
    static std::vector<std::function<void()>> jobs;
    return jobs;
}

// The user actions running, innermost last, each by its number.
std::vector<quint64> &actionnumbers()
{
    static std::vector<quint64> running;
    return running;
}

} // namespace

UserAction::UserAction()
{
    // Never reset and starting at 1, so 0 can mean that no action runs.
    static quint64 given = 0;
    ++actions();
    actionnumbers().push_back(++given);
}

UserAction::~UserAction()
{
    actionnumbers().pop_back();
    if (--actions() > 0)
        return;
    // Swapped out first, and actions() is 0 by now, so a job that queues another runs it at once.
    std::vector<std::function<void()>> jobs;
    jobs.swap(afteractions());
    for (const std::function<void()> &job : jobs)
        job();
}

bool useractionrunning()
{
    return actions() > 0;
}

quint64 useraction()
{
    return actionnumbers().empty() ? 0 : actionnumbers().back();
}

bool useractioninnermost()
{
    // Example: one action running when a hold is raised stores 1. A click inside that hold makes
    // 2, so 2 > 1 is true; with only the outer action, 1 > 1 is false.
    return actions() > (depth() > 0 ? actionsatinnermosthold() : 0);
}

void afteruseraction(std::function<void()> fn)
{
    if (actions() == 0)
        fn();
    else
        afteractions().push_back(std::move(fn));
}

} // namespace platform
