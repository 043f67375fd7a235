#pragma once
// Stand-in of the PID window until it is built: the interval options set the main tick's
// interval, the record button stops a recording flagged in the shared state; every call is
// recorded.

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
};

} // namespace mainwindow::standin
