#pragma once
// The programmer's serial device held for the whole of an avrdude run. avrdude takes no lock
// of its own, so without this a driver's port search could open the device under it and put
// its "i" into the programmer's stream. The hold is an flock only, without the exclusive mark:
// avrdude, started by a normal user, must still open the device. A port search of ours takes
// the device's lock before it touches the line, so it is refused and leaves the line as it was.

#include "devicelock.h"

#include <QString>

namespace firmware {

class ProgrammerPortHold {
public:
    // How long a run waits for a device that another program has (a driver's port test holds
    // a port for up to 2 s).
    static constexpr int WaitMs = 5000;

    // avrport as the run's -P takes it ("usb", "com3", a device path): only a serial device is
    // held. While another program has it, waits up to waitMs with events running.
    explicit ProgrammerPortHold(const QString &avrport, int waitMs = WaitMs);

    // True when the device is held, or when there is no serial device to hold.
    bool ok() const { return m_refusal.isEmpty(); }
    // Why the run may not start: "COM3 (/dev/ttyUSB0) held by another program (PID 1234)".
    QString refusal() const { return m_refusal; }
    bool held() const { return m_lock.locked(); }

private:
    platform::DeviceLock m_lock;
    QString m_refusal;
};

} // namespace firmware
