#pragma once
// The pump's line language: command lines and the layout of read replies.
// A read of n bytes answers two hex digits per byte, one blank after every byte but the
// last, and CR LF after the blank that follows every 16th byte that is not the last.

#include <QByteArray>
#include <QString>

namespace pumpformat {

inline constexpr char CR = '\r';
inline constexpr char LF = '\n';
inline constexpr const char *Prompt = "Ready";

// Characters in the dump of n bytes: 3n - 1 + 2 * ((n - 1) div 16), with division truncating
// toward zero (n = 0 gives -1, which no text can match).
int hexDumpLength(int n);

// The dump of bytes in the pump's layout, lower-case digits.
QByteArray formatHexDump(const QByteArray &bytes);

// Where byte k of a dump begins (from 0): three characters a byte, CR LF after every 16th.
inline int dumpBytePosition(int k)
{
    return 3 * k + 2 * (k / 16);
}
// Byte k of a dump (digits in either case); -1 when the dump is shorter or the pair is not
// hexadecimal.
int dumpByte(const QString &dump, int k);

} // namespace pumpformat
