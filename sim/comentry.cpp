/*
 * Classifies the COMn entries of the ports folder and guards the changes that simulated pumps make
 * to them. comEntryKind() reads an entry through the platform layer and tells a live
 * pseudo-terminal apart from a real port or a free number. comEntryRefusal() turns that result
 * into a message that also suggests the next free number. The move and unregister functions touch
 * an entry only while it still names the device they expect.
 */
#include "comentry.h"

#include "comports.h"

#include <QDir>
#include <QFileInfo>

namespace sim {

namespace {

constexpr int LastCom = 16;   // the driver's port search goes no further

QString entryPath(int comNumber)
{
    return QDir(platform::portsFolder()).filePath(QStringLiteral("COM%1").arg(comNumber));
}

bool entryExists(int comNumber)
{
    const QFileInfo entry(entryPath(comNumber));
    // isSymLink catches a link whose target is gone; exists() follows the link, so it is false for
    // such a link.
    return entry.isSymLink() || entry.exists();
}

bool pseudoTerminal(const QString &device)
{
    // The path is cleaned first, so a path such as /dev//pts/3 still counts as a pseudo-terminal.
    return !device.isEmpty() && QDir::cleanPath(device).startsWith(QLatin1String("/dev/pts/"));
}

// The next number after comNumber (going round) that a simulated pump may take; 0 for none.
int nextFree(int comNumber)
{
    for (int step = 1; step < LastCom; ++step) {
        // Tries the other numbers in turn from comNumber+1, wrapping after LastCom; e.g. from 15
        // it tries 16, then 1, 2 and so on, and never 15 itself.
        const int n = (comNumber - 1 + step) % LastCom + 1;
        if (comEntryKind(n) == ComEntry::Free)
            return n;
    }
    return 0;
}

} // namespace

ComEntry comEntryKind(int comNumber, QString *device)
{
    const QString named = platform::comPortEntry(comNumber);
    // device is filled in even for numbers below 1 and for numbers with no entry.
    if (device)
        *device = named;
    if (comNumber < 1 || !entryExists(comNumber))
        return ComEntry::Free;
    if (!pseudoTerminal(named))
        return ComEntry::RealPort;
    // A pseudo-terminal entry whose device is gone is stale and counts as free.
    return QFileInfo::exists(named) ? ComEntry::SimulatedDevice : ComEntry::Free;
}

QString comEntryRefusal(int comNumber)
{
    QString device;
    const ComEntry kind = comEntryKind(comNumber, &device);
    if (kind == ComEntry::Free)
        return QString();
    const int next = nextFree(comNumber);
    if (kind == ComEntry::SimulatedDevice) {
        QString text = QStringLiteral("COM%1 is taken: its entry in %2 names %3, which is in use (another "
                                      "simulated pump running?). ")
                           .arg(comNumber)
                           .arg(platform::portsFolder(), device);
        if (next > 0)
            text += QStringLiteral("Start this one with --com %1 (free), or stop the other first.").arg(next);
        else
            text += QStringLiteral("Stop the other first.");
        return text + QStringLiteral(" If nothing runs there, remove the entry.");
    }
    QString text = QStringLiteral("COM%1 is taken: its entry in %2 ").arg(comNumber).arg(platform::portsFolder());
    if (device.isEmpty())
        text += QStringLiteral("names no device");
    else if (QFileInfo::exists(device))
        text += QStringLiteral("names %1").arg(device);
    else
        text += QStringLiteral("names %1 (not there now: unplugged?)").arg(device);
    text += QStringLiteral(", a real serial port's COM number, which a simulated pump never takes over or removes. ");
    if (next > 0)
        text += QStringLiteral("Start it on a free one: --com %1 (the demo: BREVOK_DEMO_COM=%1 scripts/demo.sh).")
                    .arg(next);
    else
        text += QStringLiteral("No COM number up to %1 is free for it (the demo's: BREVOK_DEMO_COM).").arg(LastCom);
    return text;
}

bool moveSimulatedComPort(int comNumber, const QString &oldDevice, const QString &newDevice)
{
    // Refuses only when an entry exists and names some other device; a missing entry may be made
    // afresh.
    if (entryExists(comNumber) && platform::comPortEntry(comNumber) != oldDevice)
        return false;
    return platform::registerComPort(comNumber, newDevice);
}

void unregisterSimulatedComPort(int comNumber, const QString &device)
{
    // An entry that now names another device is left in place.
    if (!device.isEmpty() && entryExists(comNumber) && platform::comPortEntry(comNumber) == device)
        platform::unregisterComPort(comNumber);
}

} // namespace sim
