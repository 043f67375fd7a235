#pragma once
// A pump's identity record: the eight EEPROM bytes at 0x80 (model code, year, month, serial high,
// serial low, day, pressure-sensor type, dewar code). It is what tells one pump from another
// wherever the monitor has to know whose calibration, marker line or serial number it holds:
// the chip on the programmer, the pump in its bootloader, a backup's identity line. An erased
// record (every byte 0xFF) or a cleared one (every byte 0x00) is shared by every pump in that
// state, so it tells none of them apart: such a record names no pump, and the operator, shown
// what was read, decides where the monitor cannot.

#include <QByteArray>
#include <QString>

namespace firmware {

inline constexpr int IdentityAddress = 0x80;
inline constexpr int IdentitySize = 8;

// The eight bytes name one pump: the one rule every firmware path asks.
bool namespump(const QByteArray &identity);

// The identity as boxes and logs show it: the model letter, then a blank and two upper-case
// digits for each of the other seven bytes ("C 19 06 00 42 21 01 02"); a model byte that is no
// printable character shows as two digits too ("FF FF FF FF FF FF FF FF").
QString identityText(const QByteArray &identity);

// "C 19 06 00 42 21 01 02", followed, for a record that names no pump, by what it is.
QString identityTold(const QByteArray &identity);

} // namespace firmware
