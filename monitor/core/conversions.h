#pragma once
// Sensor counts (0 to 1023 for 0 to 5 V) turned into volts, ohms and degrees for the monitor's
// displays, from the core's copy of the driver's calibration counts (no driver call per
// conversion), and the display tables the status lamps use.
//
// The monitor's conversion is the driver's with one difference: the main sensor takes the 5 V
// divider only above an LN2 count of 120 (the driver from 111; the extra sensor agrees).

#include "coreerror.h"

#include <QString>
#include <optional>

namespace core {

// Volts, rounded half-even to 3 decimals; the sensor is not used.
double adctovolt(qint32 sensor, qint16 adc);
// Ohms, rounded half-even to 2 decimals, for sensor 0 (vessel), 2 (extra) or 3 (main); another
// sensor is an invalid argument, a divider at its supply a division by zero. A main or extra
// sensor with an LN2 count of 20 or less sets calibrateform.temppresetslider to 0.
Expected<double> adctoresistance(qint32 sensor, qint16 adc);
// Whole degrees as text, or "< -200" / "> 125" outside the table.
Expected<QString> adctotemperature(qint32 sensor, qint16 adc);
// Degrees for selector 3 (main), 2 (extra) or 10 (vessel); no value for another selector and
// for a count outside the table.
Expected<std::optional<double>> adctodegrees(qint16 adc, qint16 selector);

// The fill-line length register counts quarter metres on model M26 above firmware 8.52 and
// metres on every other pump; the display, the status dump and the length write all go by this.
bool lengthinquarters();
// The register's value in metres.
double feedinglengthmetres(double reg);

// Sets the lamp colours (the Pt100 table is the one shared with the driver).
void initdisplaytables();

} // namespace core
