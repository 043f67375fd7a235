/*
 * Turns a sensor's raw count into volts, then into divider ohms from the calibration counts held
 * in the shared state, then into Pt100 degrees or text. Each step builds on the one before, so a
 * count that fails as a resistance fails the same way as a temperature. A MemberError thrown by
 * the resistance helpers comes back as an Error. The file also sets the lamp colours and decides
 * whether the fill-line length register counts metres or quarter metres, from the pump's model
 * flag and firmware version.
 */
#include "conversions.h"

#include "sharedstate.h"

#include "membererror.h"
#include "pt100.h"
#include "sensorconversion.h"

namespace core {

namespace {

// The LN2 count from which a sensor uses the 5 V divider.
constexpr int ExtraVariantAFrom = 111;
constexpr int MainVariantAFrom = 121;

// Uses calibration row 0. When the warm and LN2 counts are equal, the gain falls back to 1 so
// there is no division by their zero difference; for example, LN2 100 and warm 435 give a gain of
// 335/335 = 1.
double vesselOhms(double volts, const SensorCalibration &c)
{
    const int ln2 = c.ln2[0];
    const int warm = c.warm[0];
    const double gain = warm != ln2 ? 335.0 / (warm - ln2) : 1.0;
    return sensorconversion::dividerresistance(volts, 5, 131.2, 135, gain, ln2);
}

// Reads the sensor's own calibration row. Sensor 3 passes 121 as the count from which the 5 V
// divider applies, and sensor 2 passes 111.
double sensorOhms(double volts, const SensorCalibration &c, int sensor)
{
    const int ln2 = c.ln2[std::size_t(sensor)];
    const auto cc = sensorconversion::dividerconstants(ln2, c.warm[std::size_t(sensor)],
                                                       sensor == 3 ? MainVariantAFrom : ExtraVariantAFrom);
    // Supply and series resistance are single-precision values.
    return sensorconversion::dividerresistance(volts, static_cast<float>(cc.U), static_cast<float>(cc.Rd), cc.e,
                                               cc.ratio, ln2);
}

} // namespace

double adctovolt(qint32, qint16 adc)
{
    // The count is scaled by VoltsPerCount and rounded half-even to 3 decimals.
    return sensorconversion::roundHalfEven(adc * sensorconversion::VoltsPerCount, 3);
}

Expected<double> adctoresistance(qint32 sensor, qint16 adc)
{
    // Rejected before the shared state is touched or anything is emitted.
    if (sensor != 0 && sensor != 2 && sensor != 3)
        return Error::invalidArgument();
    SharedState &s = shared();
    const double volts = adctovolt(sensor, adc);
    try {
        double ohms = 0;
        if (sensor == 0) {
            ohms = vesselOhms(volts, s.calibration);
        } else {
            // The signal is only a side effect: the conversion still goes on with the low count.
            if (s.calibration.ln2[std::size_t(sensor)] <= 20)
                emit s.events.temppresetsliderToZero();
            ohms = sensorOhms(volts, s.calibration, sensor);
        }
        return sensorconversion::roundHalfEven(ohms, 2);
    } catch (const MemberError &e) {
        return Error{e.code(), e.description()};
    }
}

Expected<QString> adctotemperature(qint32 sensor, qint16 adc)
{
    const Expected<double> ohms = adctoresistance(sensor, adc);
    if (!ohms.ok())
        return ohms.error();
    return pt100::temperatureText(*ohms);
}

Expected<std::optional<double>> adctodegrees(qint16 adc, qint16 selector)
{
    int sensor = 0;
    // Selector 10 means the vessel sensor, row 0. Any other unlisted selector returns an empty
    // value, not an Error.
    switch (selector) {
    case 2: sensor = 2; break;
    case 3: sensor = 3; break;
    case 10: sensor = 0; break;
    default: return std::optional<double>();
    }
    const Expected<double> ohms = adctoresistance(sensor, adc);
    if (!ohms.ok())
        return ohms.error();
    const std::optional<int> degrees = pt100::degreesForResistance(*ohms);
    // A resistance outside the Pt100 table gives no value rather than an error.
    if (!degrees)
        return std::optional<double>();
    return std::optional<double>(*degrees);
}

void initdisplaytables()
{
    DisplayState &d = shared().display;
    // Red sits in the low byte (0xFF) and green in the next (0xFF00), so yellow is their sum,
    // 0xFFFF.
    d.colourgrey = 0xC0C0C0;
    d.colourred = 0xFF;
    d.colourgreen = 0xFF00;
    d.colouryellow = 0xFFFF;
}

bool lengthinquarters()
{
    const SharedState &s = shared();
    // Both conditions are needed. For example, an ISM26 pump with firmware 853 reads a register
    // value of 40 as 10 metres, while firmware 852 reads it as 40 metres.
    return s.frmPump.ISM26 && s.pump.firmwareversion > 852;
}

double feedinglengthmetres(double reg)
{
    return lengthinquarters() ? reg / 4 : reg;
}

} // namespace core
