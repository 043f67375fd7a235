#pragma once
// Stand-in of the calibration window until it is built: records the calls it gets.

#include "calibrateformbase.h"

namespace mainwindow::standin {

class calibrateform : public CalibrateformBase {
    Q_OBJECT
public:
    explicit calibrateform(QWidget *parent = nullptr);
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

} // namespace mainwindow::standin
