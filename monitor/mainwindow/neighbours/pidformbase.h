#pragma once
// What the main window uses of the PID window PIDform (its shared values are in
// core::shared().PIDform). The window derives from this class, registered as "PIDform".

#include "forms.h"

class QRadioButton;

namespace mainwindow {

class PIDformBase : public core::Form {
    Q_OBJECT
public:
    explicit PIDformBase(QWidget *parent = nullptr);
    ~PIDformBase() override;

    // The per-tick task (one-second event, inside the bracket, also while hidden).
    virtual void Mainloop() = 0;
    // The interval options: maintickinterval 0.7, 1 or 2 s.
    virtual void Option07sec_Click() = 0;
    virtual void Option1sec_Click() = 0;
    virtual void Option2sec_Click() = 0;
    // "Record"/"Stop": while pidrecording a call stops the recording.
    virtual void recordbutton_Click() = 0;
    // Writes textinfilebox as the note of the next record.
    virtual void savetextbutton_Click() = 0;

    // The interval options "0.7s", "1sec" (selected at creation), "2sec": selecting one runs
    // its Click, which selects the data viewer's matching option.
    QRadioButton *Option07sec;
    QRadioButton *Option1sec;
    QRadioButton *Option2sec;
};

} // namespace mainwindow
