#pragma once
// Sensor counts of the pump (10-bit, 0..1023 for 0..5 V) turned into volts, percentages,
// ohms, degrees and pressures. Pure arithmetic on a copy of what the driver decoded; nothing
// here talks to the pump.
//
// The figures must agree to the last digit with what the pump's own tools show, so the
// arithmetic keeps their quirks: some intermediate values are held in single precision and
// every rounding takes a half to the even neighbour.

#include "membererror.h"

#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace sensorconversion {

// What the conversions read of the pump image.
struct Readings {
    std::array<qint16, 23> analogcounts{};   // by sensor number
    qint16 temPreset = 0;                   // the temperature set-point register
    qint16 temComp = 0;                     // the compensation register
    std::array<qint16, 4> ln2{};            // calibration count in LN2, sensor rows 0..3
    std::array<qint16, 4> warm{};           // calibration count at the warm reference
};

// Divider of a sensor row, chosen by the row's LN2 calibration count.
struct CircuitConstants {
    double U = 0;       // supply, volts
    double Rd = 0;      // divider resistor, ohms
    int e = 0;          // nominal count in LN2
    int f = 0;          // nominal count warm
    double ratio = 1;   // (f - e) / (warm - ln2), 1 when the two counts are equal
};

inline constexpr double VoltsPerCount = 5.0 / 1023.0;

// Rounds to the given number of decimals, a half going to the even neighbour.
double roundHalfEven(double value, int decimals);
// Rounds to a 16-bit integer, a half to the even neighbour; MemberError::overflow() outside
// the range.
qint16 toInt16(double value);

// Divider constants of a sensor chosen by its LN2 calibration count: the 5 V divider from
// variantAFrom on, then the 52.73 V and 10.6566 V dividers, the 131 ohm one at 20 and below.
// The driver takes the 5 V divider from 111 for every row; the monitor from 121 for the main
// sensor. The ratio is 1 when the two calibration counts are equal.
CircuitConstants dividerconstants(int ln2, int warm, int variantAFrom);
// The driver's constants of a sensor row (variant A from 111).
CircuitConstants circuitconstants(const Readings &r, int row);

// Ohms of a sensor in a calibrated divider: the measured voltage is moved by the calibration
// (the LN2 count maps onto the anchor count) and solved for the sensor's resistance. supply and
// resistor are taken as given (the callers decide their precision); MemberError on a zero
// denominator.
double dividerresistance(double volts, double supply, double resistor, int anchor, double ratio, int ln2);

double sensorvolt(const Readings &r, int sensor);
// Ohms rounded to 2 decimals; the TMB sensor above 2 V reads the fixed 150 (an integer).
QVariant sensorresistance(const Readings &r, int sensor);
// Whole degrees Celsius as text, or "< -200" / "> 125" outside the table.
QString sensortemperature(const Readings &r, int sensor);
QVariant sensorpressure(const Readings &r, int sensor, int desired);

// The pump object's ADC member: sensor (0..12) and unit (the Result numbers). Nothing when the
// unit does not apply to the sensor; MemberError::wrongSensor() for a sensor outside 0..12.
std::optional<QVariant> ADC(const Readings &r, int sensor, int desired);

// The main sensor's count for a temperature (inverse of its resistance conversion).
// celsius must lie in the table (-200..126), else MemberError::invalidArgument().
// Division by zero and overflow raise MemberError as the other conversions do.
qint16 temperaturetocount(const Readings &r, int celsius);

} // namespace sensorconversion
