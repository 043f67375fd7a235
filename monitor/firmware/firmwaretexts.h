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

} // namespace firmware
