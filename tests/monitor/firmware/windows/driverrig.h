#pragma once
// The whole monitor against the real driver: hadrel started by a private bus, polling pumpsim
// on COM1, the monitor's windows in this process on the real clock (offscreen). A "start" is
// the monitor's load in a fresh shared state, as a new run of the program has.

#include "firmwarefiles.h"

#include "bootloadform.h"
#include "pumpsim.h"
#include "sharedstate.h"
#include "stk500.h"

#include "privatebus.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace firmware {
class braskoform;
}

namespace fwtest {

class PassScript;

class DriverRig : public ::testing::Test {
protected:
    DriverRig();
    ~DriverRig() override;

    // Starts pumpsim on COM1 (or com) with the profile (memory standing still, no line timing).
    void startpump(const QString &profile = QStringLiteral("R62"), const sim::ProfileChanges &changes = {}, int com = 1);
    // The port the driver's search begins at, as its port file tells it.
    void searchfrom(int com);
    // A new run of the monitor: fresh state, windows registered, the main window loaded.
    void startmonitor();
    // Ends the run of the monitor (its windows with it); the driver ends with its last client.
    void stopmonitor();
    // A new run of the monitor that links the pump and reads its parameters, waited for as
    // monitorstart.h does (on a loaded machine the monitor may load again by itself first); a
    // start that does not get there ends the case.
    void startlinked();

    QString folder() const;            // the firmware folder, with '/'
    QString datafile(const QString &name) const;
    QString programdir() const;
    // The package BrevokPump8_64.pak made from the simulated pump's EEPROM.
    void putpackage(int pages);
    firmware::bootloadform *loader() const;
    // "upgrade firmware" clicked in the calibration window, then Start.
    void upgrade();
    QByteArray flash() const;
    QString porttestlog() const;   // the start-up's log, as its box shows it
    QByteArray eeprom() const;

    // A production computer's files: SerialNr.inc ending in the open line lastused, and the
    // version folder version8_63 with its six files (prodflash, prodeeprom).
    void putproduction(const QString &lastused);
    // stk500sim on COMn (the real avrdude speaks to it): on the chip of the pump (held in reset
    // meanwhile, started afresh from its new EEPROM) or on a chip of its own.
    void startprogrammer(int com = 2, bool pumpschip = true);
    // "program new pump" in the calibration window, the last used identity, "+1", the
    // programmer on COMn, no pauses.
    firmware::braskoform *openproduction(int com = 2);

    QTemporaryDir root;
    PrivateBus bus;
    std::unique_ptr<sim::PumpSim> pump;
    std::unique_ptr<core::ScopedSharedState> scope;
    ScriptedDialogs script;
    std::unique_ptr<PassScript> passes;
    QList<int> exits;
    QByteArray flashbytes;
    QByteArray imagebytes;
    QByteArray pumpeeprom;   // the pump's EEPROM when the package was made
    std::unique_ptr<sim::Stk500Sim> stk;
    QByteArray prodflash;    // the production version's flash image (0x800 bytes written)
    QByteArray prodeeprom;   // and its EEPROM image
};

} // namespace fwtest
