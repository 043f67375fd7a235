#pragma once
// The bootload window in the monitor with the recording fake driver in virtual time, its line
// straight into a simulated pump: the upgrade's sequences run deterministically and fast. The
// driver's replies to the calibration reads come from the simulated pump's EEPROM.

#include "firmwarefiles.h"
#include "mainwindowfixture.h"
#include "modelline.h"

#include "bootloadform.h"
#include "pumpmodel.h"

#include <QObject>
#include <functional>
#include <memory>

namespace fwtest {

// Runs the programming passes: pass n ticks the boxes of steps[n] (erase, flash, verify flash,
// EEPROM, verify EEPROM; every box once the list is used up) and clicks "select and START".
// After maxpasses the window is unloaded, which ends the upgrade.
class PassScript : public QObject {
public:
    explicit PassScript(firmware::bootloadform *window);
    QList<QList<bool>> steps;
    int maxpasses = 4;
    int ran = 0;

private:
    void next();
    firmware::bootloadform *m_window;
};

class UpgradeRig : public mwtest::MainWindowTest {
public:
    UpgradeRig();
    ~UpgradeRig() override;

    firmware::bootloadform *loader() const;
    QString folder() const;   // the firmware folder, with '/'
    // Puts the package BrevokPump8_64.pak of a `pages`-page flash image into the firmware
    // folder; changes, when given, alter the files before they are packed.
    void putpackage(int pages = 6, const std::function<void(QByteArray &flash, QByteArray &eeprom, QByteArray &list)>
                                       &changes = {});
    // The monitor started, "upgrade firmware" clicked (the bootloader chosen), then Start.
    void upgrade();
    // The programmer's read-back of a chip holding eeprom, as avrdude writes it (eepromread.hex).
    void chipreadback(const QByteArray &eeprom) const;
    // The bootload window's log as it stood when the last box holding key was shown.
    QString logat(const QString &key) const;

    // The log as each box showed: the box's text and the log.
    QList<std::pair<QString, QString>> boxlogs;

    ScriptedDialogs script;
    std::unique_ptr<sim::PumpModel> model;
    std::unique_ptr<testsupport::ModelLine> line;
    std::unique_ptr<PassScript> passes;
    QByteArray flashbytes;     // the flash image's memory
    QByteArray imagebytes;     // the EEPROM image's memory
    QByteArray pumpeeprom;     // the pump's EEPROM before the upgrade
};

} // namespace fwtest
