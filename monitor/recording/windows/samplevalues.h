#pragma once
// The values of one sample as the record writers take them at the call: the driver's pump image
// (through the core's driver link), the shared state, the values the main window's panel shows
// and the PID, factory, calibration and viewer state objects. A driver read that fails is left
// empty; the encoders turn that into the record's rule (a failing step, or 0 / -200).

#include "recordvalues.h"

#include <QString>

#include <array>
#include <vector>

namespace recording {

Type4Values type4values(std::vector<qint32> pixels, QString note);
Type3Values type3values(std::vector<qint32> pixels, QString note);

// A caption read as a number in the regional format (the PID window's dose and pressure
// labels); 0 for a caption that is no number.
double regionalNumber(const QString &caption);

} // namespace recording
