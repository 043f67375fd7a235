#pragma once
// What the decoder's branches share: the failure that abandons a reply, the conversions of the
// driver's values and of numbers into the texts the windows show, and the reply's bytes.
//
// A branch runs its steps in order and throws Failure at the first one that fails; GetData
// catches it, so no failure leaves the decoder. Guards raised inside a branch are scope guards,
// so a failure lowers them too.

#include "replydecoder.h"

#include "coreerror.h"

#include <QString>
#include <QVariant>

namespace replydecoder {

struct Failure {
    core::Error error;
};

[[noreturn]] void fail(const core::Error &error);

template <class T>
T need(const core::Expected<T> &result)
{
    if (!result.ok())
        fail(result.error());
    return result.value();
}

inline void need(const core::Status &status)
{
    if (!status.ok())
        fail(status.error());
}

// Runs a branch, turning its failure into the error that ended it.
template <class F>
core::Status guarded(F &&branch)
{
    try {
        branch();
    } catch (const Failure &f) {
        return f.error;
    }
    return {};
}

// --- Values of the driver, converted as the pump software converts them ---

// A whole number (halves to the even neighbour); a text must read as a number as a whole. An
// empty value is 0. Overflow outside the type, type mismatch for a text that is no number.
qint16 toint16(const QVariant &v);
qint32 toint32(const QVariant &v);
qint16 toint16(double v);
qint32 toint32(double v);
// A number; an empty value is 0, a text must read as a number as a whole.
double todouble(const QVariant &v);
// The text of a value: a number in its plain form, a text as it is, empty for none.
QString totext(const QVariant &v);

// --- Numbers as texts ---

// Shortest form (at most 15 significant digits), the PC's decimal separator, no grouping.
QString numbertext(double v);
// The same, for a value kept in single precision (at most 7 significant digits).
QString singletext(float v);
// The Str form: a leading blank for 0 and above; a point as the decimal sign and no zero before
// it between -1 and 1 (" .25", "-.5").
QString strtext(double v);
// A value with two or three decimals as the windows show it: the PC's number format, digit
// grouping included.
QString twodecimaltext(double v);
QString threedecimaltext(double v);
// A value kept "with two decimals": rounded numerically to the number its two-decimal text
// shows, so it does not depend on how the PC writes numbers.
float twodecimals(double v);
// The number at the start of a text: blanks skipped, sign, digits, point, exponent; "&H"
// hexadecimal; nothing readable gives 0.
double leadingnumber(const QString &text);

// --- The reply's bytes ---

// Byte n of the parsed reply (replybytes(n), from 1).
qint16 byte(int n);
// Byte n taken from the reply text itself (the two digits at position 3n - 2); 0 when the text
// has none there.
qint16 textbyte(const QString &buffer, int n);
// The number of bytes a well-formed hex dump holds.
int dumpbytecount(const QString &buffer);
// A refresh item is held: its fields are left alone.
bool held(int item);

} // namespace replydecoder
