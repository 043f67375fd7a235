#pragma once
// Numbers read from texts the way the pump software reads them: the lenient reading of a
// settings script's value, the strict conversion of a text box to a 16-bit integer, and the
// rounding of a fraction to 16 bits (halves to the even neighbour).

#include "coreerror.h"

#include <QString>

namespace core {

// Reads the number at the start of text: blanks anywhere are ignored, a sign and a decimal
// point are allowed, reading stops at the first character that cannot belong to the number;
// "&H" reads hexadecimal (up to four digits as a 16-bit value, so "&HFFFF" is -1, up to eight
// as a 32-bit value). No number reads as 0.
double valoftext(const QString &text);

// Rounds to the nearest 16-bit integer, halves to the even one; Overflow outside -32768 to 32767.
Expected<qint16> roundtoint16(double value);

// A whole text as a 16-bit integer: blanks around it allowed, a decimal number with an optional
// sign, point and exponent, or "&H" and hexadecimal digits. TypeMismatch when it is no number
// (an empty text included), Overflow when it does not fit.
Expected<qint16> cintoftext(const QString &text);

} // namespace core
