#pragma once
// What the main window uses of the data viewer GraphicsForm2. The viewer derives from this
// class and is registered as "GraphicsForm2".

#include "forms.h"
#include "state/recording.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace mainwindow {

class GraphicsForm2Base : public core::Form {
    Q_OBJECT
public:
    explicit GraphicsForm2Base(QWidget *parent = nullptr);
    ~GraphicsForm2Base() override;

    // (Re)initialises the viewer; the start-up runs it again while the window is loaded.
    void Form_Load() override = 0;
    // The live graph's and the main recording's step (recording tick, inside the bracket).
    virtual void Mainloop() = 0;
    // The set-point legend's step (factory tick, inside the bracket).
    virtual void Timer4_Timer() = 0;

    // Model filters of the file list ("Mxx-Rxx models", "M26").
    QCheckBox *filesM00R00lCheck;
    QCheckBox *isM26check;
    // "Run-record" and "STOP-save": checking one selects it, and the viewer acts on the
    // selection (toggled(true)); unchecking one does nothing by itself. They are one group
    // (recordoption->group()), which the viewer's "Pause" joins.
    QRadioButton *recordoption;
    QRadioButton *stopoption;
    // The sample interval: "0.7 sec", "1 sec" (selected at creation), "2 sec" in their frame;
    // they mirror the PID window's interval options.
    QGroupBox *sampletimeframe;
    QRadioButton *timer07sec;
    QRadioButton *timer1sec;
    QRadioButton *timer2sec;

protected:
    // A recording option selected from elsewhere (core::RecordingState::select), as a click on
    // it selects it. The viewer adds its "Pause".
    virtual void selectoption(core::RecordingState::Option o);
    // The in-house buttons shown or hidden (core::GraphicsForm2State::showinhousebuttons).
    virtual void showinhousebuttons(bool shown);
};

} // namespace mainwindow
