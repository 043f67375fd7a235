#pragma once
// Stand-in of the factory settings window until it is built: records the calls it gets, and
// has its "view upgrade files" (the password gate for the firmware developer window).

#include "facsetformbase.h"

class QPushButton;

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

    QPushButton *viewupdatefilesbutton;
    // The password gate with function code 89, which opens the developer window.
    void viewupdatefilesbutton_Click();
};

} // namespace mainwindow::standin
