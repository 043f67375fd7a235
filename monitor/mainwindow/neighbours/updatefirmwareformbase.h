#pragma once
// What the calibration window's firmware frame uses of the AVR programmer window
// updatefirmwareform. The window derives from this class, registered as "updatefirmwareform".

#include "forms.h"

namespace mainwindow {

class UpdatefirmwareformBase : public core::Form {
    Q_OBJECT
public:
    using core::Form::Form;

    // Replaces the text of the log box.
    virtual void setlog(const QString &text) = 0;
    // "skip calibr.": the upgrade programs the package's EEPROM image without the pump's
    // calibration.
    virtual void setskipcalibration(bool on) = 0;
};

} // namespace mainwindow
