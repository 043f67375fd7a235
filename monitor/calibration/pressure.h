#pragma once
// The pressure sensor's calibration and the readout of the sensors' switching points as plain
// functions.

#include <QString>
#include <QStringList>
#include <optional>

namespace calibration {

// Zero of the internal pressure sensor from its present count (none: it could not be read):
// the commands, or a refusal text when the pump is not at 0 mbar (a count of 6 to 99 is).
struct PressureZero {
    QStringList commands;
    QString refusal;
};
PressureZero pressurezero(std::optional<qint32> reading);

// The height calibration typed in the box against the last value read from the pump.
struct HeightCalibration {
    bool nothing = false;             // no number (or 0) in the box: nothing at all happens
    bool unknown = false;             // no value read from the pump yet: a beep, nothing sent
    QStringList commands;             // the EEPROM and RAM writes; empty when refused
    QString refusal;                  // the box shown instead
    QStringList reread;               // the read that brings the pump's value back
};
HeightCalibration heightcalibration(const QString &box, qint32 last);

// One row of the switching points: the value against the one below it (upper-case
// hexadecimal, four digits when negative), its voltage, its temperature and the count.
struct SetpointRow {
    QString difference, volts, degrees, count;
};
// degrees is the sensor conversion of value (whole number text or empty), unit the degree
// sign and "C".
SetpointRow setpointrow(qint32 value, qint32 below, const std::optional<double> &degrees, const QString &degreesign);
QString hexdifference(qint32 difference);

} // namespace calibration
