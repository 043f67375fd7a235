#pragma once
// Stand-in of the PID window until it is built: the interval options select the data viewer's
// matching option, set the main tick's interval and note the change in a running PID
// recording; the record button stops a recording flagged in the shared state; the note button
// sets the PID recording's next note. Every call is recorded.

#include "graphicsform2base.h"
#include "pidformbase.h"

namespace mainwindow::standin {

class PIDform : public PIDformBase {
    Q_OBJECT
public:
    explicit PIDform(QWidget *parent = nullptr);
    void Mainloop() override;
    void Option07sec_Click() override;
    void Option1sec_Click() override;
    void Option2sec_Click() override;
    void recordbutton_Click() override;
    void savetextbutton_Click() override;

private:
    void interval(QRadioButton *GraphicsForm2Base::*vieweroption, float seconds, const QString &note);
};

} // namespace mainwindow::standin
