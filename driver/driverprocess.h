#pragma once
// The driver process: hadrel's windows, its bus services and its event loop, from the start
// until the last client has gone. Also the registration switches.

#include <functional>

class DriverCore;
class loadedform;

// The driver's windows show what the core reports; their buttons act on the core ("+1"/"-1"
// through its client bookkeeping, "abort" closing it).
void connectwindows(DriverCore &core, loadedform &status);

// Runs hadrel with its command line (no argument: serve the pump; /regserver, /unregserver).
// prepare, when given, sees the driver's core before it serves its first client.
int runhadrel(int argc, char **argv, const std::function<void(DriverCore &)> &prepare = {});
