#pragma once
// The steps of the reply decoder that the core itself relies on, for tests and benchmarks that
// run the core against a driver before the decoder exists: the reply of a pending EEPROM read,
// the round robin after each port-B and current-timer reply, and the on-time poll.

#include "pumpdriver.h"

namespace coretest {

// Connects them to driver's replies (for as long as context lives).
void routeRepliesToCore(core::PumpDriver &driver, QObject *context);

} // namespace coretest
