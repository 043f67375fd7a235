#pragma once
// The driver's own settings: hadrel.ini in the data folder (QSettings INI format). Values that
// act as keys are read from here and are never shown or logged.

#include <QString>

namespace driversettings {

// Used when the file or the key is missing, or the key holds no usable value.
inline constexpr int DefaultShutdownCode = 7319;

QString settingsFile();   // <data folder>/hadrel.ini

// The value that, written to remote register 5, closes the driver. A key that is not a whole
// number in the 16-bit range gives a warning (without the value) and the default.
int shutdowncode();

} // namespace driversettings
