/*
 * Keeps the firmware state for the whole run and the guard that allows one firmware sequence at a
 * time. The state sits behind a function-local pointer that is made on first use and replaced
 * whole by resetfirmwarestate. SequenceGuard checks an in-process flag first, then tries the
 * firmware folder's lock. Only when both pass does it keep the lock, set the flag and signal the
 * start; release undoes this and signals the end.
 */
#include "firmwarestate.h"

#include "sharedstate.h"

#include "paths.h"

#include <QDir>
#include <memory>

namespace firmware {

namespace {

std::unique_ptr<FirmwareState> &state()
{
    static std::unique_ptr<FirmwareState> s;
    return s;
}

} // namespace

FirmwareState &firmwarestate()
{
    if (!state())
        state() = std::make_unique<FirmwareState>();
    return *state();
}

void resetfirmwarestate()
{
    state() = std::make_unique<FirmwareState>();
}

QString firmwarefolder()
{
    QString folder = core::shared().paths.avrdudedir;
    // avrdudedir when it is set, else the data folder's "avrdude" subfolder.
    if (folder.isEmpty())
        folder = QDir(platform::dataFolder()).filePath(QStringLiteral("avrdude"));
    // The trailing '/' lets callers append a name directly: "/data/avrdude" becomes
    // "/data/avrdude/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString firmwarefile(const QString &name)
{
    // QDir::filePath keeps an absolute name as it is, so a full path is not joined to the folder.
    return name.isEmpty() ? QString() : QDir(firmwarefolder()).filePath(name);
}

namespace {

bool &running()
{
    static bool r = false;
    return r;
}

} // namespace

SequenceGuard::SequenceGuard()
{
    // Checked before the lock, so a nested sequence in this monitor gets its own refusal and never
    // touches the folder lock.
    if (running()) {
        m_busyhere = true;
        m_refusal = QStringLiteral("another firmware sequence is running: wait for its end");
        return;
    }
    auto lock = std::make_unique<FolderLock>(firmwarefolder());
    // On failure the lock object is dropped at return; busy() tells a lock held elsewhere apart
    // from an error such as an unwritable folder.
    if (!lock->tryLock()) {
        m_othermonitor = lock->busy();
        m_refusal = lock->busy() ? QStringLiteral("another monitor is programming a pump on this computer") + QStringLiteral("\r\n")
                                       + QStringLiteral("to go on: let that monitor finish its upgrade or production run, "
                                                        "or close it, then start again; nothing was changed here")
                                 : QStringLiteral("the firmware folder cannot be locked: ") + lock->error() + QStringLiteral("\r\n")
                                       + QStringLiteral("to go on: make ") + QDir::toNativeSeparators(firmwarefolder())
                                       + QStringLiteral(" writable for this account, then start again; nothing was changed here");
        return;
    }
    // The lock, the flag and the signal are set only after tryLock succeeds, so a refused guard
    // leaves all three as they were.
    m_lock = std::move(lock);
    running() = true;
    m_held = true;
    emit sequencesignal().changed(true);
}

SequenceGuard::~SequenceGuard()
{
    release();
}

void SequenceGuard::release()
{
    // A refused guard, or one already released and then destroyed, never clears the flag that the
    // holding guard set.
    if (!m_held)
        return;
    m_held = false;
    m_lock.reset();
    running() = false;
    emit sequencesignal().changed(false);
}

bool sequencerunning()
{
    return running();
}

SequenceSignal &sequencesignal()
{
    static SequenceSignal s;
    return s;
}

} // namespace firmware
