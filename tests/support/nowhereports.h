#pragma once
// Every COM port a search may try, COM1 up to last, registered in the data folder as a device
// that does not exist: no port leads anywhere, the machine's own serial ports play no part, and
// a test points only the ports it needs at its pumps.

#include "comports.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

// False when an entry could not be written.
inline bool pointComPortsNowhere(int last = 21)
{
    QDir().mkpath(platform::portsFolder());
    for (int n = 1; n <= last; ++n) {
        QFile f(platform::portsFolder() + QStringLiteral("/COM%1").arg(n));
        if (!f.open(QIODevice::WriteOnly) || f.write(QStringLiteral("/nonexistent/tty%1\n").arg(n).toUtf8()) < 0)
            return false;
    }
    return true;
}

} // namespace testsupport
