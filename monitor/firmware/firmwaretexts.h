#pragma once
// Texts the firmware code and its windows share: the line end of its logs and boxes, the title
// of its boxes, and those of the upgrade's runs.

#include <QString>

namespace firmware {

inline const QString CrLf = QStringLiteral("\r\n");
inline const QString Title = QStringLiteral("Kaliver");
// The calibration backup an upgrade writes before it reprograms the pump.
inline const QString Backup = QStringLiteral("thispumpcalibr.sys");
inline const QString NotAllFiles = QStringLiteral("not all 7 files present, aborting");

// The line a refusal's box adds below the text the users know: what to do next.
// Another program keeps the pump driver, and with it the pump's port.
inline const QString DriverHeldNextStep =
    QStringLiteral("to go on: close the other programs that use the pump driver (another Kaliver, a program of your own), "
                   "then start again");
// A step of a programming pass through the bootloader gave up; the upgrade's own box follows.
inline const QString PassStepNextStep =
    QStringLiteral("to go on: check the pump's serial cable and power; the next box says how the upgrade goes on, and the "
                   "pump stays in its bootloader until flash and EEPROM are programmed and verified");

} // namespace firmware
