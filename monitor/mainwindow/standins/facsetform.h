#pragma once
// Stand-in of the factory settings window until it is built: records the calls it gets.

#include "facsetformbase.h"

namespace mainwindow::standin {

class facsetform : public FacsetformBase {
    Q_OBJECT
public:
    explicit facsetform(QWidget *parent = nullptr);
    void Form_Load() override;
    void debugbutton_Click() override;
    void Timer6_Timer() override;
    void Timer8_Timer() override;
    void setARofLNteksten() override;
};

} // namespace mainwindow::standin
