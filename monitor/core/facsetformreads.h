#pragma once
// The factory window's reads that other windows run: the read-back of the dewar and nozzle
// calibration ("read", also the PID main loop's 30th tick and the end test's nozzle write) and
// the ping's send. They work on the factory state, loaded window or not.

namespace core {

// Releases refresh item 13, shows "--" in the three "now" labels and sends "rm 36c 9",
// "rm 303 6", "rm 31a 5", "rm 445 1" and "rm 760 2".
void reademptycalbutton_Click();

// The pending ping: PingTime := now (seconds since midnight), "rm 64" sent, pingpending False.
void doeping();

} // namespace core
