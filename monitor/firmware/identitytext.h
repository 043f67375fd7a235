#pragma once
// A pump's identity record as the firmware paths read and show it: the eight EEPROM bytes at
// 0x80 (model code, year, month, serial high, serial low, day, pressure-sensor type, dewar code)
// that tell one pump from another wherever the monitor has to know whose calibration, marker
// line or serial number it holds: the chip on the programmer, the pump in its bootloader, a
// backup's identity line. Whether a record names a pump is the one rule the driver asks too
// (pumpidentity::namespump); a record that names none (erased, cleared, or cut off part way by
// an EEPROM write) is shared by every pump in that state, and the operator, shown what was read,
// decides where the monitor cannot.

#include "pumpidentity.h"

#include <QByteArray>
#include <QString>

namespace firmware {

inline constexpr int IdentityAddress = pumpidentity::Address;
inline constexpr int IdentitySize = pumpidentity::Size;

using pumpidentity::namespump;

// Every byte read is the pump's or an erased cell (0xFF): the record may be that pump's, cut by
// an erase or a write that stopped part way. A record that is all erased cells may be any pump's.
bool maybeof(const QByteArray &read, const QByteArray &pump);
// Every byte an erased cell.
bool blank(const QByteArray &identity);

// The identity as boxes and logs show it: the model letter, then a blank and two upper-case
// digits for each of the other seven bytes ("C 19 06 00 42 21 01 02"); a model byte that is no
// printable character shows as two digits too ("FF FF FF FF FF FF FF FF").
QString identityText(const QByteArray &identity);

// "C 19 06 00 42 21 01 02", followed, for a record that names no pump, by what it is.
QString identityTold(const QByteArray &identity);

} // namespace firmware
