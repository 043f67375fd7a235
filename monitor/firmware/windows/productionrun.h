#pragma once
// The production programming run in the AVR programmer window: a new pump gets its firmware,
// its identity (patched into a production copy of the EEPROM image), fuses and lock bits in one
// avrdude run through the STK500, and its identity is booked in SerialNr.inc only once that
// run was judged good (avrdude verifies every memory it writes). The booking is made sure of
// before anything in the firmware folder changes: SerialNr.inc holds an open line, can be
// written, does not hold the serial number yet, and stays locked until the run ends; and the
// identity stands in SerialNr.pending from before the last chance to cancel until it is booked
// (or the run failed before avrdude began: once avrdude ran, a failed run leaves it standing and
// the production window asks what became of the pump), so that a monitor that dies in between
// leaves it counted. Right before
// avrdude writes the pump, the identity is read back from the very image it writes and must be
// the one the booking gives. Afterwards the monitor connects to the new pump at once; every
// other way out restores the driver link (only when the run took it down) and shows the
// production window again with its fields. The run holds the firmware sequence guard, and with it the firmware folder's lock
// (another monitor's run is refused), and works on its own copy of the file set.

#include "fileset.h"
#include "firmwarestate.h"
#include "upgrademarkers.h"

#include "dialogs.h"

#include <QString>
#include <memory>

namespace firmware {

class braskoform;
class updatefirmwareform;

namespace serialbook {
class Booking;
}

class ProductionRun {
public:
    ProductionRun(updatefirmwareform &window, braskoform *production);
    ~ProductionRun();

    void braskostartprogram();

private:
    bool prepare();
    bool reservebooking();
    bool imageholdsidentity();
    bool filecheck();
    bool handoff();
    bool program();
    void finish(bool booked);
    void unknownerror();
    void endsteps();
    void showproduction();
    void line(const QString &text);
    platform::Answer box(const QString &text, platform::Buttons buttons = platform::Buttons::Ok);

    updatefirmwareform &w;
    braskoform *m_brasko;
    SequenceGuard m_guard;
    FileSet m_set;
    std::unique_ptr<serialbook::Booking> m_booking;
    QString m_openline;           // the identity as it goes into SerialNr.pending and the booking
    bool m_pending = false;       // SerialNr.pending holds this run's identity
    bool m_programmed = false;    // the programming run was judged good
    bool m_written = false;       // avrdude ran, judged failed: the pump may hold the identity
    markers::UpgradeMark m_mark;  // the new pump's marker line while avrdude may leave it half written
    bool m_driverstate = false;   // nopump as it stood at the hand-off; false before it
    bool m_tookdown = false;      // this run took the driver link down
};

} // namespace firmware
