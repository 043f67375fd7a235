#pragma once
// What the firmware windows share for the whole run of the monitor: the file set the windows
// show (each sequence works on its own copy of it), where the firmware files lie, and the guard
// that lets one firmware sequence run at a time.

#include "fileset.h"
#include "folderlock.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <memory>

namespace firmware {

struct FirmwareState {
    FileSet set;
    // The pumps the start-up told a marker line stands for, once in a run of the monitor.
    QSet<QByteArray> toldmarked;
};

// The state of this run; registerFirmwareWindows() starts it afresh.
FirmwareState &firmwarestate();
void resetfirmwarestate();

// The firmware folder (avrdudedir), with its trailing '/'.
QString firmwarefolder();
// A file of the firmware folder by name (a full path stays as it is); empty for an empty name.
QString firmwarefile(const QString &name);

// One firmware sequence at a time: the bootloader upgrade, the programmer upgrade, the
// production run, the developer window's read-backs and the daily calibration backup each hold
// this guard from their start until they give the line back. While one holds it, no other
// starts (its events pass in every wait, so a click would otherwise nest a second sequence
// inside the first), the upgrade windows' Start buttons are disabled and their close boxes do
// nothing. The guard also holds the firmware folder's lock, so that another monitor on this
// computer starts none either: its files (the images, the backup, the markers) are shared.
class SequenceGuard {
public:
    SequenceGuard();   // held unless another sequence, here or in another monitor, holds it
    ~SequenceGuard();
    SequenceGuard(const SequenceGuard &) = delete;
    SequenceGuard &operator=(const SequenceGuard &) = delete;

    bool held() const { return m_held; }
    // Not held: another sequence of this monitor runs (busyhere), another monitor's does
    // (othermonitor), or the folder cannot be locked. The text says which. Only while another
    // sequence of this monitor runs may a refused one not put back what that one holds (the
    // command block, the disabled windows, the driver link).
    bool busyhere() const { return m_busyhere; }
    bool othermonitor() const { return m_othermonitor; }
    QString refusal() const { return m_refusal; }
    // Given up before the driver link is made again: the start-up that follows may find the
    // pump in its bootloader and begin the next sequence.
    void release();

private:
    bool m_held = false;
    bool m_busyhere = false;
    bool m_othermonitor = false;
    QString m_refusal;
    std::unique_ptr<FolderLock> m_lock;
};

bool sequencerunning();

// Tells the windows when a sequence begins and ends.
class SequenceSignal : public QObject {
    Q_OBJECT
signals:
    void changed(bool running);
};
SequenceSignal &sequencesignal();

} // namespace firmware
