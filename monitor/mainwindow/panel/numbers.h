#pragma once
// Numbers as the main window's displays compute and show them: whole numbers with halves to
// the even neighbour, the 32-bit conversion that overflows, and numbers written in captions
// as plain decimals in the PC's number format.

#include "coreerror.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace panel {

// Nearest whole number, halves to the even neighbour.
double wholenumber(double v);
// The same as a 32-bit integer; Overflow outside its range.
core::Expected<qint32> clng(double v);
// A number in its shortest form (at most 15 significant digits), the PC's decimal separator,
// no group separators, a minus sign when negative: 50.2, 12, -3.
QString plain(double v);
// A single-precision number as the PC writes one: at most 7 significant digits (4.4, not
// 4.40000009536743).
QString plainsingle(float v);
// A variant's number: a number as it is, a text by its leading number (none reads as 0).
double numberof(const QVariant &v);
// The value of a text that is a number as a whole (blanks around it allowed, the PC's or a
// point as decimal separator); nothing for any other text.
std::optional<double> numeric(const QString &text);

} // namespace panel
