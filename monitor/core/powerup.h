#pragma once
// The power-up flag (the state the pump comes up in when its supply is switched on): the
// calibration window's "Powerup = ON" and "Powerup = OFF" on the M20 and M24.

#include <QStringList>

class QAbstractButton;

namespace core {

// The writes: EEPROM 0x61 and RAM 0x9f; on the M24 also EEPROM 0x62 and RAM 0x231.
QStringList powerupcommands(bool on, bool ism24);

// A click of either button (button: the one clicked, may be nullptr): the writes, the button's
// bars, both indicator boxes unticked, then "rm 9f 1" at once, whose reply ticks one again.
void powerupbutton_Click(bool on, QAbstractButton *button);

} // namespace core
