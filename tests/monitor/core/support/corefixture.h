#pragma once
// The usual fixture of a core test: a fresh shared state, queued dialogs, virtual time and a
// recording fake driver linked to the core.

#include "driverlink.h"
#include "fakedriver.h"
#include "sharedstate.h"
#include "virtualtime.h"

#include "dialogs.h"

#include <gtest/gtest.h>

namespace coretest {

class CoreTest : public ::testing::Test {
protected:
    CoreTest() { platform::setDialogs(&dialogs); }
    ~CoreTest() override
    {
        core::detachDriver();
        platform::setDialogs(nullptr);
    }

    // Links the fake driver (the usual case; some tests start without a link).
    void link() { core::attachDriver(&driver); }
    core::SharedState &state() { return scope.state(); }

    core::ScopedSharedState scope;
    platform::QueuedDialogs dialogs;
    VirtualTime time;
    FakeDriver driver;
};

} // namespace coretest
