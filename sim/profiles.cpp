#include "pumpsim.h"

namespace sim {

namespace {

PumpProfile makeProfile(const char *name, const char (&identity)[9], const char *version,
                        int mode, bool bootloader)
{
    PumpProfile p;
    p.name = QString::fromLatin1(name);
    p.identity = QByteArray(identity, 8);
    p.firmwareVersion = QString::fromLatin1(version);
    p.workingMode = mode;
    p.bootloader = bootloader;
    return p;
}

// Identity: model letter, year, month, serial high, serial low, day, pressure sensor, dewar.
const QList<PumpProfile> &profiles()
{
    static const QList<PumpProfile> all = {
        // R62 LN2 pump in fill control; takes remote set points.
        makeProfile("R62", "C\x19\x06\x00\x42\x21\x01\x02", "8.63", 2, false),
        // P42 N2 gas pump in the RS232-driven mode.
        makeProfile("P42", "F\x20\x03\x01\x07\x14\x01\x03", "8.63", 13, false),
        // An older R60 in straight pumping; refuses remote set points.
        makeProfile("R60", "A\x12\x11\x00\x15\x09\x00\x01", "7.40", 1, false),
        // Waits in its bootloader, as after an interrupted firmware upload.
        makeProfile("boot", "C\x19\x06\x00\x43\x21\x01\x02", "8.63", 2, true),
    };
    return all;
}

} // namespace

QStringList profileNames()
{
    QStringList names;
    for (const PumpProfile &p : profiles())
        names << p.name;
    return names;
}

bool findProfile(const QString &name, PumpProfile *out)
{
    for (const PumpProfile &p : profiles()) {
        if (p.name == name) {
            if (out)
                *out = p;
            return true;
        }
    }
    return false;
}

} // namespace sim
