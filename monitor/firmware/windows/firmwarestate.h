#pragma once
// What the firmware windows share for the whole run of the monitor: the file set of the
// upgrade being prepared, and where the firmware files lie.

#include "fileset.h"

namespace firmware {

struct FirmwareState {
    FileSet set;
};

// The state of this run; registerFirmwareWindows() starts it afresh.
FirmwareState &firmwarestate();
void resetfirmwarestate();

// The firmware folder (avrdudedir), with its trailing '/'.
QString firmwarefolder();
// A file of the firmware folder by name (a full path stays as it is); empty for an empty name.
QString firmwarefile(const QString &name);

} // namespace firmware
