#pragma once
// Connections to the recording fake driver, for the main window's tests where the real driver
// cannot show what is tested (failing calls, a driver that never finishes a request).

#include "driverconnection.h"
#include "fakedriver.h"

#include <functional>

namespace mwtest {

struct FakeConnections {
    explicit FakeConnections(coretest::FakeDriver &d) : driver(d) {}
    // Installs the factory; the destructor removes it.
    void install();
    ~FakeConnections();

    coretest::FakeDriver &driver;
    core::Status createanswer;       // what create() answers
    int failingcreates = 0;          // so many creates fail first (a driver still leaving the bus)
    bool handsoutobject = true;      // kaliver() gives the driver
    bool portfree = true;            // what waitDriverGone answers
    int created = 0;                 // connections made (create() called)
    std::function<void()> oncreate;  // runs as each create() is called
    int released = 0;
    int waits = 0;
    int held = 0;                    // connectors held now
};

} // namespace mwtest
