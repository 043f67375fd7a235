/*
 * Reads numbers from text in two ways that share the hexadecimal helpers. valoftext takes whatever
 * number starts the text and falls back to 0. cintoftext accepts only a text that is wholly one
 * number and reports a type mismatch otherwise. Both pass hexadecimal digits to hexValue, which
 * wraps short ones to signed values, and cintoftext ends in roundtoint16.
 */
#include "vbnumbers.h"

#include <cmath>

namespace core {

namespace {

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    const QChar l = c.toLower();
    if (l >= QLatin1Char('a') && l <= QLatin1Char('f'))
        return l.unicode() - 'a' + 10;
    return -1;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool startsHex(const QString &s)
{
    return s.size() >= 2 && s[0] == QLatin1Char('&') && s[1].toUpper() == QLatin1Char('H');
}

// The value of hexadecimal digits: four or fewer as a 16-bit value, eight or fewer as a 32-bit
// value, more at their full size.
double hexValue(const QString &digits)
{
    // full keeps the exact value, and low only the last eight digits, enough for the two wrapped
    // cases. Example: "FFFF" gives -1, "8000" gives -32768, "FFFFFFFF" gives -1, and nine digits
    // give their full positive value.
    double full = 0;
    quint32 low = 0;
    for (QChar c : digits) {
        full = full * 16 + hexDigit(c);
        low = (low << 4) | quint32(hexDigit(c));
    }
    if (digits.size() <= 4)
        return qint16(quint16(low));
    if (digits.size() <= 8)
        return qint32(low);
    return full;
}

// The leading hexadecimal digits of s from position from.
QString leadingHex(const QString &s, qsizetype from)
{
    qsizetype end = from;
    // Stops at the first character that is no hexadecimal digit, so "1G" gives "1".
    while (end < s.size() && hexDigit(s[end]) >= 0)
        ++end;
    return s.mid(from, end - from);
}

} // namespace

double valoftext(const QString &text)
{
    QString s;
    s.reserve(text.size());
    // Blanks are dropped before reading, so "1 2" reads as 12.
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            s += c;
    }
    if (startsHex(s)) {
        const QString digits = leadingHex(s, 2);
        // "&H" with no digits reads 0; "&H1G" reads 1.
        return digits.isEmpty() ? 0 : hexValue(digits);
    }
    qsizetype i = 0;
    QString number;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        number += s[i++];
    bool point = false;
    bool digits = false;
    // A second point or any other character ends the number: "1.2.3" reads 1.2, and "1e3" reads 1
    // because no exponent is read here.
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            digits = true;
        } else if (s[i] == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        number += s[i];
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? v : 0;
}

Expected<qint16> roundtoint16(double value)
{
    if (!std::isfinite(value))
        return Error::overflow();
    // The default rounding mode rounds halves to the even neighbour.
    const double r = std::nearbyint(value);
    // Checked after rounding: 32767.4 gives 32767, 32767.5 rounds to 32768 and overflows; 2.5
    // gives 2 and 3.5 gives 4.
    if (r < -32768.0 || r > 32767.0)
        return Error::overflow();
    return qint16(r);
}

Expected<qint16> cintoftext(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return Error::typeMismatch();
    if (startsHex(s)) {
        const QString digits = leadingHex(s, 2);
        // The digits must run to the end of the text: "&H1G" is a mismatch, and "&H10000" reads
        // 65536 and overflows.
        if (digits.isEmpty() || digits.size() != s.size() - 2)
            return Error::typeMismatch();
        return roundtoint16(hexValue(digits));
    }
    // Only a plain decimal number: no thousands separators, no text after it.
    qsizetype i = 0;
    if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i]))
            digits = true;
        else if (s[i] == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return Error::typeMismatch();
    // An exponent needs at least one digit: "1.5e2" gives 150, "1e" is a mismatch.
    if (i < s.size() && s[i].toUpper() == QLatin1Char('E')) {
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        const qsizetype expStart = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        if (i == expStart)
            return Error::typeMismatch();
    }
    // Anything left over, such as "1,000" or "12abc", makes the whole text a mismatch.
    if (i != s.size())
        return Error::typeMismatch();
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        return Error::typeMismatch();
    return roundtoint16(v);
}

} // namespace core
