#pragma once
// COM port numbers as the pump software knows them, mapped to Linux devices.
// An entry COMn in <root>/BrevokLN2pump/ports/ wins: a symbolic link to the device, or a
// text file whose first line is the device path. Otherwise COMn is the n-th serial device
// that the system reports, sorted by path.
// With BREVOK_COM_ONLY=n in the environment (the demo sets it for its programs) only COMn leads
// anywhere, and only through its entry: every other COM number, and COMn without an entry, lead
// to no device, so that nothing of the session reaches a port it was not given.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// A serial device as the system reports it, with the USB identity of a converter (all 0 and
// empty for a built-in port or a pseudo-terminal).
struct SerialDeviceInfo {
    QString path;
    quint16 vendor = 0;
    quint16 product = 0;
    QString serialNumber;
    bool hasUsbIdentity() const { return vendor != 0 || product != 0; }
    bool sameUsbIdentity(const SerialDeviceInfo &other) const
    {
        return hasUsbIdentity() && vendor == other.vendor && product == other.product
            && serialNumber == other.serialNumber;
    }
};

QString portsFolder();                  // <root>/BrevokLN2pump/ports
QString comPortDevice(int comNumber);   // empty when COMn maps to nothing
QString comPortEntry(int comNumber);    // the device the ports folder names; empty without entry
// The one COM number BREVOK_COM_ONLY gives: 0 when it is not set (or empty), -1 when it holds
// no COM number (then no COM number leads anywhere).
int comPortOnly();
// Whether BREVOK_COM_ONLY keeps COMn from every device.
bool comPortLeftOut(int comNumber);
QStringList systemSerialDevices();      // sorted device paths
QList<SerialDeviceInfo> serialDevices();   // the same, with their identities

// What the system reports for path (followed through symbolic links); only the path when the
// system does not know it.
SerialDeviceInfo serialDeviceInfo(const QString &path);
// The one device now present with the USB identity of wanted; empty when there is none, or
// when several share it (two converters of a make without serial numbers).
QString findUsbDevice(const SerialDeviceInfo &wanted);

// Replaces the system's device list (tests stand in their own converters); an empty function
// restores it.
void setSerialDeviceLister(std::function<QList<SerialDeviceInfo>()> lister);

// The entry COMn as it stands now (its inode and change time): an entry written anew since
// stamps otherwise. Empty when there is no entry.
QString comPortEntryStamp(int comNumber);
// A pseudo-terminal's far end: its number goes to whichever terminal opens one next.
bool isPseudoTerminal(const QString &path);
// Whether the entry COMn records the device (an open descriptor, or a path looked at now) as the
// one it was written for: registerComPort gives the entry the device's change time, which a
// terminal gets when it is made. A terminal that took the number of the one the entry was written
// for does not match, nor does any device of an entry written otherwise (by hand).
bool comPortEntryRecords(int comNumber, int deviceFd);
bool comPortEntryRecords(int comNumber, const QString &device);

// Makes (or replaces) the entry COMn as a symbolic link to devicePath, recording the device's
// change time in it (comPortEntryRecords). For tests and the demo.
bool registerComPort(int comNumber, const QString &devicePath);
bool unregisterComPort(int comNumber);

} // namespace platform
