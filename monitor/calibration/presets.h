#pragma once
// The preset writes of the calibration window as plain functions: the pump commands each write
// sends for its value, or nothing when the value is not one the pump can take (the caller then
// beeps and sends nothing).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace calibration {

// The flow preset is nine bits: a ninth bit (from firmware 7.17 on) and the low byte, each to
// EEPROM first and then to RAM. Counts outside 0 to 511 are refused.
std::optional<QStringList> flowpresetwrite(qint32 count, qint16 firmware);
// The L31's flow preset byte and its scale flag ("linear" ticked is 1).
QStringList l31flowpresetwrite(qint32 count, bool linear);
// The count written for a nominal flow preset count, scaled back through the pressure-sensor
// height calibration (inverse is the main window's schaalbarmin).
qint32 scaledflowcount(qint32 nominal, const std::function<float(double)> &inverse);
// The temperature preset: the low byte, and from firmware 8.61 on a ninth bit before it.
// Values outside one byte (nine bits from 8.61) are refused.
std::optional<QStringList> temppresetwrite(qint32 value, qint16 firmware);
// The cool-down boost from the page's value label in mbar; nothing when the label holds no
// number yet (the boost was never read nor moved).
std::optional<QStringList> cooldownwrite(const QString &label);
// The thumbwheel range of list entry index 0 to 4; nothing when no entry is chosen.
std::optional<QStringList> thumbwheelwrite(int index);
// The standby pressure option: " 0 mBar" selected is 1, the prepressure 0.
QStringList standbywrite(bool zerombar);

// True when text starts (after blanks) with a number, as a value shown by the pump does.
bool hasleadingnumber(const QString &text);

} // namespace calibration
