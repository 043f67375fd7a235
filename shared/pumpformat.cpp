#include "pumpformat.h"

namespace pumpformat {

int hexDumpLength(int n)
{
    return 3 * n - 1 + 2 * ((n - 1) / 16);
}

QByteArray formatHexDump(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(qMax(0, hexDumpLength(int(bytes.size()))));
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.append(digits[b >> 4]);
        out.append(digits[b & 0xf]);
        if (i + 1 < bytes.size()) {
            out.append(' ');
            if ((i + 1) % 16 == 0) {
                out.append(CR);
                out.append(LF);
            }
        }
    }
    return out;
}

} // namespace pumpformat
