#pragma once
// The lock of the firmware folder between the monitors of one computer: while one of them runs
// a firmware sequence (an upgrade, a production run, a read-back, the calibration backup) no
// other may write the folder's images, backup or markers. It is a lock on a file in the folder
// that the system lets go of when the process ends, however it ends: a killed monitor leaves
// nothing held and no stale lock to remove by hand. Programs the monitor starts (avrdude) do
// not inherit it. Two objects in one process exclude each other as two monitors do.

#include <QString>

namespace firmware {

class FolderLock {
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock at once or not at all; false when another holder has it (busy()) or the
    // lock file cannot be made (error()).
    bool tryLock();
    void unlock();
    bool locked() const { return m_fd >= 0; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    static QString lockfilename();   // "firmware.lock"

private:
    QString m_folder;
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};

} // namespace firmware
