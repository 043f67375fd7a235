#pragma once
// Whether a pump's identity record names one pump: the one rule the driver and the monitor
// both ask before they take eight EEPROM bytes from 0x80 (model code, year, month, serial high,
// serial low, day, pressure-sensor type, dewar code) for one pump and not another.
//
// An erased record (0xFF cells), a cleared one (0x00) or one that an EEPROM write cut off part
// way (the first bytes written, the rest still erased) is shared by every pump in that state,
// so it tells none of them apart. A record names a pump only when every field that production
// writes is well formed:
//   model code    an ASCII letter or digit
//   year          not an erased cell
//   month         0x01 to 0x12
//   serial high   not an erased cell
//   serial low    not an erased cell
//   day           0x01 to 0x31
//   dewar code    0x00 to 0x0F (the index into the dewar table)
// The pressure-sensor type is taken as production staff enter it; a record cut off before it is
// caught by the dewar code written after it.

#include <QByteArray>

namespace pumpidentity {

inline constexpr int Address = 0x80;
inline constexpr int Size = 8;
inline constexpr char Erased = '\xff';

bool namespump(const QByteArray &identity);

} // namespace pumpidentity
