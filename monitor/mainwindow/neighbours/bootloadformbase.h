#pragma once
// What the main window and the calibration window's firmware frame use of the bootloader
// window bootloadform: its own serial port, which the start-up's bootloader check opens for its
// probe, the upload, and its log. The window derives from this class, registered as
// "bootloadform".

#include "forms.h"

#include "serialport.h"

#include <QByteArray>
#include <optional>

namespace mainwindow {

class BootloadformBase : public core::Form {
    Q_OBJECT
public:
    using core::Form::Form;

    platform::SerialPort MSComm1;

    // The upload, run with the port open and bootloadermode set. After a good upload it ends
    // the program (frmPump::Form_Terminate); after a failed one it re-makes the driver link
    // (frmPump::HERdriverinit) and returns.
    virtual void startbutton_Click() = 0;
    // Replaces the text of the log box.
    virtual void setlog(const QString &text) = 0;
    // The identity record (EEPROM 0x80 to 0x87) of the pump waiting in its bootloader on
    // MSComm1, open on its port: the bootloader unlocked and read, without a box; none when it
    // does not answer so.
    virtual std::optional<QByteArray> readidentity() = 0;
};

} // namespace mainwindow
