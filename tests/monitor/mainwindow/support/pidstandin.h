#pragma once
// A stand-in of the PID window for tests of the main window and of the whole monitor whose
// traffic must not include the PID window's per-tick reads: the interval options select the
// data viewer's matching option, set the main tick's interval and note the change in a running
// PID recording; the record button stops a recording flagged in the shared state; the note
// button sets the PID recording's next note. Every call is recorded (mainwindow::standincalls).

#include "graphicsform2base.h"
#include "pidformbase.h"

namespace core {
class WindowRegistry;
}

namespace mwtest {

class PidStandIn : public mainwindow::PIDformBase {
    Q_OBJECT
public:
    explicit PidStandIn(QWidget *parent = nullptr);
    void Mainloop() override;
    void Option07sec_Click() override;
    void Option1sec_Click() override;
    void Option2sec_Click() override;
    void recordbutton_Click() override;
    void savetextbutton_Click() override;

private:
    void interval(QRadioButton *mainwindow::GraphicsForm2Base::*vieweroption, float seconds, const QString &note);
};

// Registers the stand-in as "PIDform".
void registerPidStandIn(core::WindowRegistry &forms);

} // namespace mwtest
