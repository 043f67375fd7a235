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

} // namespace pumpformat
