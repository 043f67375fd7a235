#pragma once
// The bootloader probe: before a firmware upgrade, checks that the pump answers in its
// bootloader. Without a pump link it asks on the bootloader window's own port; with a link it
// trusts the main window's no-communication watchdog and sends nothing.

#include <QString>
#include <QtGlobal>

namespace platform {
class SerialPort;
}

namespace core {

// tries: 0 on entry. On return 0 to 2 means success (the bootloader answered at that try), 3
// failure, after the box "sorry, failed, please retry" (title "Kaliver").
// Without a pump link (nopump): up to three tries of "i" CR on port, each followed by a 1 s wait
// (events pass) and a look for "Bootloader " in what arrived. The port belongs to the caller,
// who opened it; nullptr or a closed port counts as a try without answer.
// With a pump link: 0 when the no-communication warning is hidden, else 3; port is not used.
void probebootloader(qint16 &tries, platform::SerialPort *port);

// The markers of upgrades through the bootloader that have begun to change a pump, beside the
// firmware files, one line per pump: written before the first erase or programming, a pump's
// line removed once it holds a whole verified image or was let go with nothing half written.
// While the file is there, a pump found in its bootloader may hold half-written firmware, which
// must not be started.
QString upgrademarker();

} // namespace core
