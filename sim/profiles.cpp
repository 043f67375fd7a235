#include "pumpsim.h"

#include <QRegularExpression>

namespace sim {

namespace {

PumpProfile makeProfile(const char *name, const QByteArray &identity, const char *version,
                        int mode, bool bootloader)
{
    PumpProfile p;
    p.name = QString::fromLatin1(name);
    p.identity = identity;
    p.firmwareVersion = QString::fromLatin1(version);
    p.workingMode = mode;
    p.bootloader = bootloader;
    return p;
}

QByteArray id(const char (&bytes)[9])
{
    return QByteArray(bytes, 8);
}

// Identity: model letter, year, month, serial high, serial low, day, pressure sensor, dewar.
// Date and serial bytes hold decimal digits (0x19 is the year 19).
const QList<PumpProfile> &profiles()
{
    static const QList<PumpProfile> all = {
        // R62 LN2 pump in fill control; takes remote set points.
        makeProfile("R62", id("C\x19\x06\x00\x42\x21\x01\x02"), "8.63", 2, false),
        // P42 N2 gas pump in the RS232-driven mode.
        makeProfile("P42", id("F\x20\x03\x01\x07\x14\x01\x03"), "8.63", 13, false),
        // An older R60 in straight pumping; refuses remote set points.
        makeProfile("R60", id("A\x12\x11\x00\x15\x09\x00\x01"), "7.40", 1, false),
        // Waits in its bootloader, as after an interrupted firmware upload.
        makeProfile("boot", id("C\x19\x06\x00\x43\x21\x01\x02"), "8.63", 2, true),
        // Fresh from the factory line: no identity yet (erased cells), factory settings.
        makeProfile("new", QByteArray(8, char(0xff)), "8.63", 2, false),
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

const QList<PumpModelInfo> &pumpModels()
{
    static const QList<PumpModelInfo> all = {
        {'1', "M20", false}, {'2', "M21", false}, {'3', "M22", false}, {'4', "M23", false},
        {'5', "M24", false}, {'6', "M25", false}, {'7', "P50", true},  {'8', "P51", true},
        {'9', "P52", true},  {'A', "R60", false}, {'B', "R61", false}, {'C', "R62", false},
        {'D', "P40", true},  {'E', "P41", true},  {'F', "P42", true},  {'G', "M26", false},
        {'H', "L30", false}, {'I', "M27", false}, {'J', "L31", false},
    };
    return all;
}

const PumpModelInfo *findPumpModel(char code)
{
    for (const PumpModelInfo &m : pumpModels()) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

bool makeProfile(const QString &name, const ProfileChanges &changes, PumpProfile *out,
                 QString *error)
{
    PumpProfile p;
    if (!findProfile(name, &p)) {
        *error = QStringLiteral("unknown profile %1 (known: %2)")
                     .arg(name, profileNames().join(QStringLiteral(", ")));
        return false;
    }
    if (changes.model != 0) {
        if (!findPumpModel(changes.model)) {
            *error = QStringLiteral("unknown model code %1").arg(QLatin1Char(changes.model));
            return false;
        }
        p.identity[0] = changes.model;
    }
    if (changes.mode >= 0) {
        if (changes.mode > 25) {
            *error = QStringLiteral("working mode %1 is not 0 to 25").arg(changes.mode);
            return false;
        }
        p.workingMode = changes.mode;
    }
    if (changes.dewar >= 0) {
        if (changes.dewar > 15) {
            *error = QStringLiteral("dewar code %1 is not 0 to 15").arg(changes.dewar);
            return false;
        }
        p.identity[7] = char(changes.dewar);
    }
    if (!changes.firmware.isEmpty()) {
        static const QRegularExpression version(QStringLiteral("^\\d\\.\\d\\d$"));
        if (!version.match(changes.firmware).hasMatch()) {
            *error = QStringLiteral("firmware %1 is not of the form X.YY").arg(changes.firmware);
            return false;
        }
        p.firmwareVersion = changes.firmware;
    }
    p.bulkRead = p.bulkRead || changes.bulkRead;
    *out = p;
    return true;
}

} // namespace sim
