/*
 * Turns the decoded analog and calibration counts into volts, ohms, degrees and pressures for the
 * pump object's ADC member. ADC picks the unit, sensorvolt gives a sensor's rounded voltage,
 * sensorresistance solves that voltage through the row's calibrated divider from dividerconstants,
 * and sensortemperature and sensorpressure build on those. temperaturetocount runs the main
 * sensor's path backwards. Roundings go through roundHalfEven, and the divider divisions go
 * through divide, which raises MemberError on a zero denominator.
 */
#include "sensorconversion.h"

#include "driverenums.h"
#include "pt100.h"

#include <cfenv>
#include <cmath>

namespace sensorconversion {

namespace {

// The count-to-volt factor as the single-precision value the divider formulas use.
const float SingleVoltsPerCount = static_cast<float>(VoltsPerCount);

// A product of the single-precision factor and a count, kept in single precision.
double singleVolts(double count)
{
    // Both operands and the product are float, so the result carries single-precision error before
    // it is widened back to double.
    return static_cast<float>(SingleVoltsPerCount * static_cast<float>(count));
}

// Only an exact zero is refused; a tiny denominator still divides and can give a huge quotient.
double divide(double numerator, double denominator)
{
    if (denominator == 0.0)
        throw MemberError::divisionByZero();
    return numerator / denominator;
}

qint16 count(const Readings &r, int sensor)
{
    // at() rather than [], so a sensor number outside the 23 slots throws std::out_of_range
    // instead of reading past the array.
    return r.analogcounts.at(static_cast<std::size_t>(sensor));
}

// The set-point and compensation entries count as temperature sensors because sensorresistance
// converts them through the main sensor's divider.
bool isTemperatureSensor(int sensor)
{
    switch (sensor) {
    case snVessel: case snTMB: case snextra: case snMain:
    case snTempSetpoint: case snExttempsetvalue: case snTEMcomp:
        return true;
    default:
        return false;
    }
}

bool isPressureSensor(int sensor)
{
    return sensor == snPressure || sensor == snFlowSetpoint || sensor == snFlowgewenst;
}

// The divider of a sensor row with its supply and resistor held in single precision.
double rowResistance(double volts, const CircuitConstants &cc, int anchor, int ln2)
{
    return dividerresistance(volts, static_cast<float>(cc.U), static_cast<float>(cc.Rd), anchor, cc.ratio, ln2);
}

} // namespace

// nearbyint follows the current floating-point rounding mode, so the mode is forced to nearest for
// the call and the caller's mode is restored afterwards; 0.125 at 2 decimals gives 12.5, which
// goes to the even 12, so 0.12.
double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value * scale) / scale;
    std::fesetround(mode);
    return rounded;
}

qint16 toInt16(double value)
{
    // The negated test also catches NaN, which fails every comparison; 32767.5 rounds to the even
    // 32768 and so overflows.
    const double rounded = roundHalfEven(value, 0);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw MemberError::overflow();
    return static_cast<qint16>(rounded);
}

CircuitConstants dividerconstants(int ln2, int warm, int variantAFrom)
{
    CircuitConstants cc;
    // Thresholds are tested from the highest down and the first match wins: ln2 = 30 with
    // variantAFrom 111 skips the first two and takes the 10.6566 V row with e = 39, f = 204.
    if (ln2 >= variantAFrom)
        cc = {5, 133, 135, 466, 1};
    else if (ln2 >= 61)
        cc = {52.73, 2403.557, 90, 479, 1};
    else if (ln2 >= 21)
        cc = {10.6566, 1081.86, 39, 204, 1};
    else
        cc = {5, 131, 39, 204, 1};
    // With warm = 200 and ln2 = 30 the ratio is (204 - 39) / 170, about 0.97; equal counts keep 1
    // and so avoid a division by zero.
    if (warm != ln2)
        cc.ratio = static_cast<double>(cc.f - cc.e) / (warm - ln2);
    return cc;
}

CircuitConstants circuitconstants(const Readings &r, int row)
{
    return dividerconstants(r.ln2.at(static_cast<std::size_t>(row)), r.warm.at(static_cast<std::size_t>(row)), 111);
}

double dividerresistance(double volts, double supply, double resistor, int anchor, double ratio, int ln2)
{
    // vc is the calibrated voltage: the LN2 count's voltage maps onto the anchor's, and the
    // distance from it is scaled by ratio; the divider then gives R = vc / ((supply - vc) /
    // resistor).
    const double vc = singleVolts(anchor) + ratio * (volts - singleVolts(ln2));
    return divide(vc, divide(supply - vc, resistor));
}

double sensorvolt(const Readings &r, int sensor)
{
    const double c = VoltsPerCount;
    switch (sensor) {
    case snTMB:
        // The TMB reading is doubled and shifted down by 0.73 V before rounding; sensorresistance
        // adds the 0.73 back.
        return roundHalfEven(2 * c * count(r, sensor) - 0.73, 3);
    case snTempSetpoint:
    case snExttempsetvalue:
        // Set-point entries read the set-point register instead of an analog count.
        return roundHalfEven(c * r.temPreset, 3);
    case snPower: {
        // The supply is measured through a divider against the 5 V rail, plus the two diode drops.
        const double v = c * count(r, sensor);
        return roundHalfEven(v + 6800 * (v / 1000 - (5 - v) / 1135) + 1.3 + 0.775, 2);
    }
    case snTEMcomp:
        return roundHalfEven(c * r.temComp, 3);
    default:
        return roundHalfEven(c * count(r, sensor), 3);
    }
}

QVariant sensorresistance(const Readings &r, int sensor)
{
    const double v = sensorvolt(r, sensor);
    double ohms = 0;
    switch (sensor) {
    case snVessel: {
        // The vessel sensor has one fixed divider whatever its calibration counts.
        const int ln2 = r.ln2[0];
        const int warm = r.warm[0];
        // 335 stands where dividerconstants would use f - e; equal counts fall back to a ratio of
        // 1.
        const double ratio = warm != ln2 ? 335.0 / (warm - ln2) : 1.0;
        ohms = dividerresistance(v, 5, 131.2, 135, ratio, ln2);
        break;
    }
    case snTMB: {
        // Uncalibrated; above 2 V the sensor is out of its range and reads a fixed warm value.
        if (v > 2)
            return QVariant::fromValue<qint16>(150);
        const double vn = v + 0.73;
        // The denominator is built from the restored voltage vn; a zero denominator raises
        // MemberError through divide.
        ohms = divide(v, (5 - vn) / 135 - vn / 2000);
        break;
    }
    case snextra: {
        const CircuitConstants cc = circuitconstants(r, snextra);
        // The constants come from the sensor's own calibration row, but the ln2 passed on is row
        // 2's count.
        ohms = rowResistance(v, cc, cc.e, r.ln2[2]);
        break;
    }
    case snMain:
    case snTempSetpoint:
    case snExttempsetvalue: {
        const CircuitConstants cc = circuitconstants(r, snMain);
        // The two set-point entries share the main sensor's row 3 constants, so they convert
        // exactly like a main reading.
        ohms = rowResistance(v, cc, cc.e, r.ln2[3]);
        break;
    }
    case snTEMcomp:
        // The compensation count always refers to the 135-count anchor.
        ohms = rowResistance(v, circuitconstants(r, snMain), 135, r.ln2[3]);
        break;
    default:
        return QVariant();
    }
    // The result is wrapped as a double QVariant; only the TMB cutoff returns an integer.
    return roundHalfEven(ohms, 2);
}

QString sensortemperature(const Readings &r, int sensor)
{
    return pt100::temperatureText(sensorresistance(r, sensor).toDouble());
}

QVariant sensorpressure(const Readings &r, int sensor, int desired)
{
    // 4.5 V maps to 25 kPa; kPa is returned unrounded while mbar and psi are rounded to 2
    // decimals.
    const double kPa = sensorvolt(r, sensor) * 25 / 4.5;
    switch (desired) {
    case rskPa:
        return kPa;
    case rsMbar:
        // kPa * 0.01 * 1000 equals kPa * 10, so 2.5 kPa gives 25 mbar.
        return roundHalfEven(kPa * 0.01 * 1000, 2);
    case rsPsi:
        return roundHalfEven(kPa * 0.1450377, 2);
    default:
        return QVariant();
    }
}

std::optional<QVariant> ADC(const Readings &r, int sensor, int desired)
{
    // Only sensors 0..12 are accepted here, although analogcounts holds 23 slots.
    if (sensor < 0 || sensor > 12)
        throw MemberError::wrongSensor();
    const qint16 n = count(r, sensor);
    switch (desired) {
    case rsHex:
        // A negative count shows as its 16-bit two's complement.
        return QString::number(static_cast<quint16>(n), 16).toUpper();
    case rsInt:
        return QVariant::fromValue<qint16>(n);
    case rsVolt:
        return sensorvolt(r, sensor);
    case rsPercent:
        // Divides by 1024 rather than 1023, so count 512 gives exactly 50.0.
        return roundHalfEven(n / 1024.0 * 100, 1);
    case rsResistance:
        // Sensors numbered above snMain have no resistance conversion.
        if (sensor > snMain)
            return std::nullopt;
        return sensorresistance(r, sensor);
    case rsTemprature:
        if (!isTemperatureSensor(sensor))
            return std::nullopt;
        return sensortemperature(r, sensor);
    case rsTempratureF: {
        if (!isTemperatureSensor(sensor))
            return std::nullopt;
        const QString celsius = sensortemperature(r, sensor);
        // sensortemperature marks readings outside the table with '<' or '>'; those map to fixed
        // Fahrenheit texts instead of being parsed.
        if (celsius.contains(QLatin1Char('<')))
            return QStringLiteral("< -330");
        if (celsius.contains(QLatin1Char('>')))
            return QStringLiteral("> 250");
        // The Celsius text is parsed as a whole number: 100 gives 9/5 * 100 + 32 = 212.
        return QVariant::fromValue<qint16>(toInt16(9.0 / 5 * celsius.toInt() + 32));
    }
    case rsMbar:
    case rskPa:
    case rsPsi:
        if (!isPressureSensor(sensor))
            return std::nullopt;
        return sensorpressure(r, sensor, desired);
    default:
        return std::nullopt;
    }
}

qint16 temperaturetocount(const Readings &r, int celsius)
{
    if (celsius < pt100::LowestDegree || celsius > pt100::HighestDegree)
        throw MemberError::invalidArgument();
    // Full precision here, unlike the forward conversion: the count is what the pump compares.
    const CircuitConstants cc = circuitconstants(r, snMain);
    const double ohms = pt100::pt100table(celsius);
    // The forward divider law gives the sensor's share of the supply U across Rd + ohms.
    const double volts = ohms / (cc.Rd + ohms) * cc.U;
    const double x = volts / static_cast<double>(SingleVoltsPerCount);
    // Inverts the calibration of dividerresistance with anchor e: x = e + ratio * (n - ln2) solved
    // for n; a count past 16 bits raises MemberError.
    return toInt16(r.ln2[3] + (x - cc.e) / cc.ratio);
}

} // namespace sensorconversion
