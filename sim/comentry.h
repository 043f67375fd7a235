#pragma once
// The COMn entries of simulated devices in the ports folder. A simulated device removes only the
// entry it made, and follows a line that comes back only where the entry is still its own; the
// pumpsim program takes no entry that is not free. Simulated devices' entries name
// pseudo-terminals: an entry that names anything else maps a real serial port (a converter's
// /dev/serial/by-id/... link made by hand) and is the user's, whether its device is there or not.
// (Test fixtures map every COM number to a missing device first, so that no search reaches the
// machine's ports, and start their simulated pumps over those entries.)

#include <QString>

namespace sim {

enum class ComEntry {
    Free,            // no entry, or a pseudo-terminal's that is gone (its simulated pump ended)
    SimulatedDevice, // a pseudo-terminal that is there: a simulated device runs on it
    RealPort,        // anything else
};

// What the entry COMn is; *device gets the path it names (empty for none).
ComEntry comEntryKind(int comNumber, QString *device = nullptr);

// Why a simulated pump may not take COMn, with the next number it may take; empty when it may.
QString comEntryRefusal(int comNumber);

// The simulated device moved from oldDevice to newDevice: COMn follows when it is still the
// device's own (it names oldDevice, or it is gone); an entry made meanwhile by someone else stays.
bool moveSimulatedComPort(int comNumber, const QString &oldDevice, const QString &newDevice);

// Removes COMn when it still names device.
void unregisterSimulatedComPort(int comNumber, const QString &device);

} // namespace sim
