#pragma once
// What the main window uses of the calibration window calibrateform (its shared values are in
// core::shared().calibrateform), and the window's frame "Firmware update", the way into a
// firmware upgrade. The window derives from this class, registered as "calibrateform".

#include "forms.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace mainwindow {

class CalibrateformBase : public core::Form {
    Q_OBJECT
public:
    explicit CalibrateformBase(QWidget *parent = nullptr);
    ~CalibrateformBase() override;

    // Workstation boxes; a change of value by the code runs its Click handler (the caller
    // calls it, as the value setter does not).
    QCheckBox *orvekcomputercheck;
    QCheckBox *braskocomputercheck;
    virtual void orvekcomputercheck_Click() = 0;
    virtual void braskocomputercheck_Click() = 0;

    // The factory setup and the pump reset, finished by the main window's deferred actions.
    QPushButton *CalM00button;
    QPushButton *restartbutton;
    virtual void CalM00button_Click() = 0;
    virtual void doeM00factsetup() = 0;
    virtual void restartbutton_Click() = 0;

    // Frame "Firmware update": "upgrade firmware" and "AVR" (ticked: every upgrade goes through
    // the external AVR programmer). The firmware windows enable the button again when they end,
    // through the window's state (core::CalibrateformState::enableupgradebutton).
    QGroupBox *firmwareframe;
    QPushButton *upgradefirmwarebutton;
    QCheckBox *AVRCheck;
    // With the pump switched off: the password gate for function 88, then the window of the
    // method chosen.
    void upgradefirmwarebutton_Click();
    // Run by the gate for function 88: stops the recordings, prepares both upgrade windows,
    // chooses the method (core::shared().production.upgrademethod and the programmer's texts)
    // and tests the line.
    void startupgradefirmware();
};

} // namespace mainwindow
