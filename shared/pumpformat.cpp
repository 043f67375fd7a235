/*
 * Writes and reads the pump's hex-dump layout. formatHexDump, hexDumpLength and dumpBytePosition
 * all follow the same rule: three characters per byte, plus CR LF after every 16th byte.
 */
#include "pumpformat.h"

namespace pumpformat {

int hexDumpLength(int n)
{
    // Worked example, n = 17: 51 - 1 + 2 = 52. That is 16 bytes of "xx " (48 characters), then CR
    // LF, then the final "xx".
    return 3 * n - 1 + 2 * ((n - 1) / 16);
}

QByteArray formatHexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    // qMax keeps n = 0 from reserving -1.
    out.reserve(qMax(0, hexDumpLength(int(bytes.size()))));
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.append(digits[b >> 4]);
        out.append(digits[b & 0xf]);
        if (i + 1 < bytes.size()) {
            out.append(' ');
            // The line break follows the blank, so a full line ends in "xx \r\n".
            if ((i + 1) % 16 == 0) {
                out.append(CR);
                out.append(LF);
            }
        }
    }
    return out;
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

int dumpByte(const QString &dump, int k)
{
    const int at = dumpBytePosition(k);
    // Both digits must lie inside the dump; for example k = 16 starts at 50, just past the first
    // CR LF.
    if (k < 0 || at + 1 >= dump.size())
        return -1;
    const int high = hexDigit(dump[at]);
    const int low = hexDigit(dump[at + 1]);
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

} // namespace pumpformat
