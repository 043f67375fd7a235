#pragma once
// COM port numbers as the pump software knows them, mapped to Linux devices.
// An entry COMn in <root>/BrevokLN2pump/ports/ wins: a symbolic link to the device, or a
// text file whose first line is the device path. Otherwise COMn is the n-th serial device
// that the system reports, sorted by path.

#include <QString>
#include <QStringList>

namespace platform {

QString portsFolder();                  // <root>/BrevokLN2pump/ports
QString comPortDevice(int comNumber);   // empty when COMn maps to nothing
QStringList systemSerialDevices();      // sorted device paths

// Makes (or replaces) the entry COMn as a symbolic link to devicePath. For tests and the demo.
bool registerComPort(int comNumber, const QString &devicePath);
bool unregisterComPort(int comNumber);

} // namespace platform
