/*
 * Holds the programmer's serial device for an avrdude run by taking its device lock. The lock is
 * retried every 200 ms until waitMs runs out, and on running out a refusal text records why the
 * run may not start. Only a character device is locked; for anything else the hold stays empty and
 * ok.
 */
#include "programmerport.h"

#include "avrdude.h"
#include "clock.h"

#include <QFile>

#include <sys/stat.h>

namespace firmware {

namespace {

constexpr int RetryMs = 200;

bool isCharacterDevice(const QString &path)
{
    struct stat st {};
    // Only a path that stat reports as a character device is locked.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

ProgrammerPortHold::ProgrammerPortHold(const QString &avrport, int waitMs)
{
    const QString device = avrdudePort(avrport);
    if (!isCharacterDevice(device))
        return;   // "usb", or a port avrdude will not find either
    platform::Clock &clock = platform::clock();
    const qint64 end = clock.monotonicMs() + waitMs;
    while (!m_lock.tryLock(device)) {
        const qint64 left = end - clock.monotonicMs();
        if (left <= 0) {
            // The message names the chosen port and, when it differs, the device it maps to.
            const QString name = avrport == device ? device : QStringLiteral("%1 (%2)").arg(avrport, device);
            m_refusal = QStringLiteral("%1 %2: avrdude not started").arg(name, m_lock.errorString());
            return;
        }
        // Each sleep is at most the time left, so the wait ends within one lock attempt of waitMs.
        clock.wait(int(qMin<qint64>(left, RetryMs)), true);
    }
}

} // namespace firmware
