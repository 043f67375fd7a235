#include "pressure.h"

#include "conversions.h"
#include "handlerhelpers.h"
#include "numbers.h"
#include "vbnumbers.h"

#include <cmath>

namespace calibration {

PressureZero pressurezero(std::optional<qint32> reading)
{
    PressureZero z;
    const qint32 v = reading ? std::max(*reading - 1, 0) : 0;
    if (!reading || v < 6 || v >= 100) {
        z.refusal = QStringLiteral("wrong value");
        return z;
    }
    const QString hex = core::hexlower(v);
    // The EEPROM read between the writes refreshes the driver's preset image and the zero box.
    z.commands = {QStringLiteral("we 1c ") + hex, QStringLiteral("re 10 10"), QStringLiteral("we 1d 0"),
                  QStringLiteral("wm c9 0"), QStringLiteral("wm c8 ") + hex};
    return z;
}

HeightCalibration heightcalibration(const QString &box, qint32 last)
{
    HeightCalibration h;
    const double t = core::valoftext(box);
    if (t == 0) {
        h.nothing = true;
        return h;
    }
    // "Within 10 of the last value" means nothing while no value was read: 0 is no calibration.
    if (last == 0) {
        h.unknown = true;
        return h;
    }
    h.reread = {QStringLiteral("rm 303 6")};
    const double rounded = std::nearbyint(t);
    // A value near the last one is still no byte when it leaves 1 to 255.
    if (std::abs(t - last) > 10 || rounded < 1 || rounded > 255) {
        h.refusal = QStringLiteral("wrong value, must be +/-10 close to last value");
        return h;
    }
    const QString hex = core::hexlower(qint64(rounded));
    h.commands = {QStringLiteral("we 116 ") + hex, QStringLiteral("wm 306 ") + hex};
    return h;
}

QString hexdifference(qint32 difference)
{
    if (difference < 0)
        return QStringLiteral("%1").arg(quint16(difference), 4, 16, QLatin1Char('0')).toUpper();
    return QString::number(difference, 16).toUpper();
}

SetpointRow setpointrow(qint32 value, qint32 below, const std::optional<double> &degrees, const QString &degreesign)
{
    SetpointRow r;
    r.difference = hexdifference(value - below);
    r.volts = panel::plain(core::adctovolt(0, qint16(value)));
    r.degrees = (degrees ? panel::plain(*degrees) : QString()) + degreesign + QLatin1Char('C');
    r.count = QString::number(value);
    return r;
}

} // namespace calibration
