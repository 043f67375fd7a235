#pragma once
// A stand-in of the calibration window for tests of the main window and of the whole monitor:
// records the calls it gets (mainwindow::standincalls); "program new pump" opens the production
// window afresh.

#include "calibrateformbase.h"

namespace core {
class WindowRegistry;
}

namespace mwtest {

class CalibrationStandIn : public mainwindow::CalibrateformBase {
    Q_OBJECT
public:
    explicit CalibrationStandIn(QWidget *parent = nullptr);
    void orvekcomputercheck_Click() override;
    void braskocomputercheck_Click() override;
    void CalM00button_Click() override;
    void doeM00factsetup() override;
    void restartbutton_Click() override;
    // "program new pump".
    QPushButton *newpumpbutton;
    void newpumpbutton_Click();

protected:
    // The window's load takes its copy of the firmware version, which the pressure scaling reads.
    void Form_Load() override;
};

// Registers the stand-in as "calibrateform" (in place of the real window, before it is made).
void registerCalibrationStandIn(core::WindowRegistry &forms);

} // namespace mwtest
