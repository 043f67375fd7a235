#pragma once
// Calibration of the pump's temperature sensors as plain functions.
//
// Rough calibration writes the fixed factory values of a sensor's hardware variant (the
// jumpers): a table of button and pump condition to the EEPROM bytes. Fine calibration turns a
// sensor's present count, read with the sensor held at -196 (-186 in argon), +20 or +30
// degrees, into the stored count, or refuses a reading that cannot be right.

#include <QString>
#include <QStringList>
#include <optional>

namespace calibration {

enum class RoughButton { main33, main1, maindouble, extra33, extra1, extradouble };

// What the rough table's conditions look at.
struct RoughPump {
    bool ISM00 = false, ISM20 = false, ISM22 = false, ISM23 = false;
    qint16 mode = 255;
};

// The bytes of a rough calibration, as two lower-case hexadecimal digits each.
struct RoughValues {
    QString ln2low, ln2high, warmlow, warmhigh, safety, hysteresis;
    std::optional<std::pair<QString, QString>> constants;   // EEPROM 0x76, 0x77 (main sensor)
};
RoughValues roughvalues(RoughButton button, const RoughPump &pump);
// The commands of the button, in the order the window's write procedures send them.
QStringList roughcommands(RoughButton button, const RoughPump &pump);
bool ismainsensor(RoughButton button);

// The write procedures (each argument two lower-case hexadecimal digits).
QStringList writemaincounts(const QString &ln2low, const QString &ln2high, const QString &warmlow, const QString &warmhigh);
QStringList writemainsafetyhysteresis(const QString &safety, const QString &hysteresis);
QStringList writemainconstants(const QString &byte76, const QString &byte77);
QStringList writeextracounts(const QString &ln2low, const QString &warmlow, const QString &warmhigh);
QStringList writeextrasafetyhysteresis(const QString &safety, const QString &hysteresis);

enum class FineButton { vessel196, vessel30, main196, main20, main30, extra196, extra20, extra30 };

// The driver's sensor of a button: snVessel 0, snextra 2, snMain 3.
qint32 finesensor(FineButton button);

struct FineInputs {
    std::optional<qint32> reading;    // the sensor's present count; none when it could not be read
    qint16 mode = 255;                // working mode
    qint16 mediumtype = 255;          // 1 argon, 0 nitrogen, 255 not known
    qint32 extracold = 0;             // the extra sensor's stored LN2 count
    qint32 slider = 0;                // the +30 correction of the button's sensor
};

struct FineResult {
    QStringList commands;             // the writes, empty when refused
    QStringList reread;               // sent after the write animation
    QString message, title;           // the refusal box, empty when accepted
    bool paraminit = true;            // param_init runs after the handler
};
FineResult finecalibration(FineButton button, const FineInputs &in);

} // namespace calibration
