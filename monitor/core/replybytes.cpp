/*
 * Turns a reply's hexadecimal dump into the shared byte tables and decodes pump values from them.
 * parsereplybytes and parsereadreply fill shared().replies.replybytes and readreplybytes through
 * parseDump. The readers go through byteAt, which checks the byte number and adds one to it, so
 * they see only replybytes. They then combine bytes as fixed-point or integer values, and the text
 * helpers format them for the windows.
 */
#include "replybytes.h"

#include "sharedstate.h"

#include "pumpformat.h"

#include <QLocale>

namespace core {

namespace {

// The bytes of a dump, at most max of them, into table[first + k]; stops at the first pair that
// is not hexadecimal.
template <std::size_t N>
Status parseDump(const QString &buffer, std::array<qint16, N> &table, int first, int max)
{
    // Stops quietly when the dump runs out before max bytes. The table elements past that point
    // keep their old values.
    for (int k = 0; k < max; ++k) {
        if (pumpformat::dumpBytePosition(k) + 2 > buffer.size())
            break;
        const int byte = pumpformat::dumpByte(buffer, k);
        if (byte < 0)
            return Error::typeMismatch();
        table[std::size_t(first + k)] = qint16(byte);
    }
    return {};
}

// Byte k sits at element k + 1 because parsereplybytes starts writing at element 1. Element 0 is
// never read here.
Expected<float> byteAt(int k)
{
    if (k < 0 || k > 20)
        return Error::subscriptOutOfRange();
    return float(shared().replies.replybytes[std::size_t(k + 1)]);
}

Expected<float> eightEight(int f, int i)
{
    const Expected<float> bi = byteAt(i);
    if (!bi.ok())
        return bi;
    const Expected<float> bf = byteAt(f);
    if (!bf.ok())
        return bf;
    // For example, byte i = 3 and byte f = 128 give 3 + 128/256 = 3.5.
    return *bi + *bf / 256.0f;
}

QString twoDecimals(float value)
{
    // The default QLocale decides the decimal separator, so the same value may show as 3.50 or
    // 3,50.
    return QLocale().toString(double(value), 'f', 2);
}

QString lastTwo(int n)
{
    // Prefixing "00" pads short numbers, so 5 gives "005" and then "05"; 123 gives "23".
    return (QStringLiteral("00") + QString::number(n)).right(2);
}

} // namespace

Status parsereplybytes(const QString &buffer)
{
    if (buffer == QLatin1String("write") || buffer == QLatin1String("pon") || buffer == QLatin1String("pof"))
        return {};
    // Starting at element 1 with 21 bytes fills elements 1 to 21, which matches byteAt's range of
    // 0 to 20.
    return parseDump(buffer, shared().replies.replybytes, 1, 21);
}

Status parsereadreply(const QString &buffer)
{
    auto &table = shared().replies.readreplybytes;
    if (buffer == QLatin1String("write")) {
        // A write reply carries no bytes, so -1 in element 0 marks it and every other element
        // stays as it was.
        table[0] = -1;
        return {};
    }
    return parseDump(buffer, table, 0, int(table.size()));
}

Expected<float> replyfixed(int f, int i, int h)
{
    Expected<float> v = eightEight(f, i);
    if (!v.ok() || h < 0)
        return v;
    const Expected<float> bh = byteAt(h);
    if (!bh.ok())
        return bh;
    return *v + 256.0f * *bh;
}

Expected<float> replyfixedsigned(int f, int i, int h)
{
    Expected<float> v = eightEight(f, i);
    if (!v.ok())
        return v;
    if (h < 0)
        return *v >= 128.0f ? *v - 256.0f : *v;
    const Expected<float> bh = byteAt(h);
    if (!bh.ok())
        return bh;
    const float w = *v + 256.0f * *bh;
    return w >= 32768.0f ? w - 65536.0f : w;
}

Expected<float> replytemperature(int f, int i)
{
    const Expected<float> v = eightEight(f, i);
    if (!v.ok())
        return v;
    // A reading of 250.0 becomes -6.0; 245.0 itself stays positive.
    return *v > 245.0f ? *v - 256.0f : *v;
}

Expected<float> replyfixed3(int f, int i, int g)
{
    const Expected<float> v = eightEight(f, i);
    if (!v.ok())
        return v;
    const Expected<float> bg = byteAt(g);
    if (!bg.ok())
        return bg;
    const float w = *v + *bg / 65536.0f;
    // With i = 1, f = 128 and g = 0 the value is 1.5; with i = 200 it becomes 200 - 256 = -56.
    return w > 128.0f ? w - 256.0f : w;
}

Expected<qint32> replyinteger(int lo, int hi)
{
    const Expected<float> bl = byteAt(lo);
    if (!bl.ok())
        return bl.error();
    const Expected<float> bh = byteAt(hi);
    if (!bh.ok())
        return bh.error();
    const qint32 v = 256 * qint32(*bh) + qint32(*bl);
    // With hi = 255 and lo = 254 the sum is 65534, which becomes -2.
    return v >= 32768 ? v - 65536 : v;
}

Expected<QString> replyfixedtext(int f, int i)
{
    const Expected<float> v = eightEight(f, i);
    if (!v.ok())
        return v.error();
    return twoDecimals(*v);
}

Expected<QString> replyfixedsignedtext(int f, int i)
{
    const Expected<float> v = replyfixedsigned(f, i, -1);
    if (!v.ok())
        return v.error();
    return twoDecimals(*v);
}

QString formatminutes(qint16 minutes)
{
    const int hours = minutes / 60;
    const int rest = minutes - 60 * hours;
    // 125 minutes gives 2 hours and 5 minutes, shown as "02 - 05".
    return lastTwo(hours) + QStringLiteral(" - ") + lastTwo(rest);
}

QString formatseconds(qint16 seconds)
{
    const int s = seconds - 60 * (seconds / 60);
    const int m = seconds / 60;
    const int h = m / 60;
    const int rest = m - 60 * h;
    // 3725 seconds gives s = 5, m = 62, h = 1 and rest = 2, shown as "01 - 02:05".
    return lastTwo(h) + QStringLiteral(" - ") + lastTwo(rest) + QLatin1Char(':') + lastTwo(s);
}

QString bytetobits(qint32 value)
{
    QString bits;
    for (int bit = 7; bit >= 0; --bit) {
        // 0xA5 gives "1010.0101". Bits above 7 are ignored.
        bits += (value & (1 << bit)) > 0 ? QLatin1Char('1') : QLatin1Char('0');
        if (bit == 4)
            bits += QLatin1Char('.');
    }
    return bits;
}

} // namespace core
