#pragma once
// A serial device taken so that the kernel lets it go with the process, however that ends: an
// flock on the open device and, for a line we talk on, its exclusive mark (TIOCEXCL). No lock
// file is made, so a killed program leaves nothing that refuses the device to another user.
// A lock file of the old scheme (LCK..<name> in the lock folder) still refuses the device while
// the process it names lives; one whose process is gone counts for nothing.

#include <QString>
#include <QStringList>

namespace platform {

enum class DeviceHold {
    Exclusive,   // flock and the exclusive mark: a line this program talks on itself
    LockOnly,    // flock alone: a program we start (avrdude) can still open the device
};

struct DeviceOpen {
    int fd = -1;           // non-blocking, close-on-exec; nothing of its line changed
    bool marked = false;   // the exclusive mark on it is this open's own (DeviceHold::Exclusive)
    int error = 0;         // errno of the failure; EBUSY when another program holds the device
    qint64 holder = 0;     // that program's PID, 0 when the system does not tell it
    QString errorString;
    QStringList notices;   // for the log, each said once per process: old lock files ignored
};

// Opens device read-write, neither as our controlling terminal nor waiting for its carrier, and
// takes it before anything of its line is touched: a device another program holds is closed
// again as it was found. A program holds it by a lock (flock, a live lock file of the old
// scheme) or by the exclusive mark alone, which root's open passes over: a marked device is
// refused as a held one, and its mark left standing.
DeviceOpen openHeldDevice(const QString &device, DeviceHold hold);

// The live process that holds device by a lock of the kernel's or a lock file of the old
// scheme; 0 when none is known.
qint64 deviceHolder(const QString &device);

// The lock files of the old scheme that may stand for device (whether they exist or not).
QStringList oldLockFiles(const QString &device);
// The folders looked in for them; tests set their own (empty: the system's lock folder).
void setOldLockFolders(const QStringList &folders);

// "held by another program (PID n)", or without the PID when it is not known.
QString heldText(qint64 holder);

// An flock on a device for the whole of an outside program's run: no program of ours opens the
// device meanwhile, while the outside program itself still can. Let go when destroyed.
class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // False when the device cannot be had: errorString() and holder() say why.
    bool tryLock(const QString &device);
    void release();
    bool locked() const { return m_fd >= 0; }
    QString device() const { return m_device; }
    QString errorString() const { return m_error; }
    qint64 holder() const { return m_holder; }

private:
    int m_fd = -1;
    QString m_device;
    QString m_error;
    qint64 m_holder = 0;
};

} // namespace platform
