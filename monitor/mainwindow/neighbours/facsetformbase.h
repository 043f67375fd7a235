#pragma once
// What the main window uses of the factory settings window facsetform (its shared values,
// among them the timing labels, are in core::shared().facsetform). The window derives from
// this class, registered as "facsetform".

#include "forms.h"

namespace mainwindow {

class FacsetformBase : public core::Form {
    Q_OBJECT
public:
    using core::Form::Form;

    // Loads the window without showing it; the start-up fetch runs it again between its stages.
    void Form_Load() override = 0;
    // "driver debugmode": inverts driverdebugmode and passes it to the driver's SetDebug.
    virtual void debugbutton_Click() = 0;
    // The page refresh (factory tick, inside the bracket).
    virtual void Timer6_Timer() = 0;
    // One step of the strip chart (master scheduler).
    virtual void Timer8_Timer() = 0;
    // Switches the LN2 or LAr texts by mediumtype.
    virtual void setARofLNteksten() = 0;
    // The ping's send, run by the PID main loop while pingpending: PingTime := now, "rm 64",
    // pingpending := False.
    virtual void doeping() = 0;
};

} // namespace mainwindow
