#include "sharedstate.h"

namespace core {

namespace {

SharedState *installed = nullptr;

} // namespace

SharedState &shared()
{
    if (installed)
        return *installed;
    // Never destroyed: its windows must not outlive the application object at exit.
    static SharedState *own = new SharedState;
    return *own;
}

void setShared(SharedState *s)
{
    installed = s;
}

ShownPump answeringpump(qint32 mode)
{
    const SharedState &s = shared();
    return ShownPump{s.driverlink.identity, s.pump.serialletter, mode};
}

ScopedSharedState::ScopedSharedState() : m_previous(installed), m_state(new SharedState)
{
    installed = m_state;
}

ScopedSharedState::~ScopedSharedState()
{
    // The windows go while their state is still installed.
    delete m_state;
    installed = m_previous;
}

} // namespace core
