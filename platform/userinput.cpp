#include "userinput.h"

namespace platform {

namespace {

int &depth()
{
    static int d = 0;
    return d;
}

} // namespace

UserInputHold::UserInputHold()
{
    ++depth();
}

UserInputHold::~UserInputHold()
{
    --depth();
}

bool userinputheld()
{
    return depth() > 0;
}

QEventLoop::ProcessEventsFlags eventflags()
{
    return userinputheld() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

} // namespace platform
