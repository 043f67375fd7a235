#pragma once
// What the main window uses of the firmware window firmwareupdateform. The window derives from
// this class, registered as "firmwareupdateform".

#include "forms.h"

namespace mainwindow {

class FirmwareupdateformBase : public core::Form {
    Q_OBJECT
public:
    using core::Form::Form;

    // The daily calibration backup, run at every start-up (also without a pump); progress goes
    // to the port test window's log.
    virtual void maakcalbrsysfile() = 0;
};

} // namespace mainwindow
