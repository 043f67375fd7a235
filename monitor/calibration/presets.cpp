/*
 * Builds the command strings for each preset write from a value and, where it matters, the
 * firmware version, returning nothing for values that cannot be sent. Every write pairs a "we"
 * command with a "wm" command, the "we" one first.
 */
#include "presets.h"

#include "handlerhelpers.h"
#include "vbnumbers.h"

#include <cmath>

namespace calibration {

using core::hexlower;

std::optional<QStringList> flowpresetwrite(qint32 count, qint16 firmware)
{
    if (count < 0 || count > 511)
        return std::nullopt;
    // Example: 300 gives flag 1 and low byte 44, while 200 gives flag 0 and stays 200. Firmware
    // 716 and below get only the low-byte pair.
    const QString flag = count > 255 ? QStringLiteral("1") : QStringLiteral("0");
    const qint32 low = count > 255 ? count - 256 : count;
    QStringList c;
    if (firmware > 716)
        c << QStringLiteral("we 1c6 ") + flag << QStringLiteral("wm 13d ") + flag;
    c << QStringLiteral("we 1c7 ") + hexlower(low) << QStringLiteral("wm 13e ") + hexlower(low);
    return c;
}

QStringList l31flowpresetwrite(qint32 count, bool linear)
{
    const QString f = core::bit(linear);
    return {QStringLiteral("we 7b ") + hexlower(count), QStringLiteral("wm 7a ") + hexlower(count),
            QStringLiteral("we 55 ") + f, QStringLiteral("wm 7c ") + f};
}

qint32 scaledflowcount(qint32 nominal, const std::function<float(double)> &inverse)
{
    // 72 is added before the inverse and taken off after rounding, so an identity inverse returns
    // the nominal count: 100 becomes 172, then 100 again.
    return qint32(std::nearbyint(inverse(nominal + 72))) - 72;
}

std::optional<QStringList> temppresetwrite(qint32 value, qint16 firmware)
{
    if (firmware <= 860) {
        if (value < 0 || value > 255)
            return std::nullopt;
        return QStringList{QStringLiteral("we 1c8 ") + hexlower(value), QStringLiteral("wm 13f ") + hexlower(value)};
    }
    if (value < 0 || value > 511)
        return std::nullopt;
    // From firmware 861 the ninth bit is sent before the low byte, e.g. 300 gives 1, then 44.
    const QString ninth = value > 255 ? QStringLiteral("1") : QStringLiteral("0");
    const qint32 low = value > 255 ? value - 256 : value;
    return QStringList{QStringLiteral("we 1c9 ") + ninth, QStringLiteral("wm 136 ") + ninth,
                       QStringLiteral("we 1c8 ") + hexlower(low), QStringLiteral("wm 13f ") + hexlower(low)};
}

std::optional<QStringList> cooldownwrite(const QString &label)
{
    if (!hasleadingnumber(label))
        return std::nullopt;
    // A label whose number is 54.3 gives 54.3 / 0.542888, about 100.02, rounded to count 100;
    // results past 255 are refused.
    const double c = std::nearbyint(core::valoftext(label) / 0.542888);
    if (c < 0 || c > 255)
        return std::nullopt;
    const QString hex = hexlower(qint64(c));
    return QStringList{QStringLiteral("we c4 ") + hex, QStringLiteral("wm 274 ") + hex};
}

std::optional<QStringList> thumbwheelwrite(int index)
{
    if (index < 0 || index > 4)
        return std::nullopt;
    // List index 0 to 4 is sent as range 1 to 5.
    const QString n = QString::number(index + 1);
    return QStringList{QStringLiteral("we 7a ") + n, QStringLiteral("wm 74 ") + n};
}

QStringList standbywrite(bool zerombar)
{
    const QString f = core::bit(zerombar);
    return {QStringLiteral("we 1c4 ") + f, QStringLiteral("wm 13b ") + f};
}

bool hasleadingnumber(const QString &text)
{
    // Allows one optional sign, then one optional decimal point, and requires a digit after them:
    // " -.5" and "12 mbar" pass, while "...", "-" and "+-5" do not.
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    if (i < t.size() && t.at(i) == QLatin1Char('.'))
        ++i;
    return i < t.size() && t.at(i).isDigit();
}

} // namespace calibration
