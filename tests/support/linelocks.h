#pragma once
// After a test that kills a program of ours: a lock file of the old scheme that the program may
// have left for the test's line (LCK..<device> in the lock folder) goes with the test, once no
// live program holds the line. None is made any more; should one ever be again, it would refuse
// the line's device name to every other user until the computer starts again.

#include "devicelock.h"

#include <QFile>
#include <QString>

namespace testsupport {

inline void removeDeadLineLocks(const QString &line)
{
    if (line.isEmpty() || platform::deviceHolder(line) != 0)
        return;
    for (const QString &file : platform::oldLockFiles(line))
        QFile::remove(file);
}

} // namespace testsupport
