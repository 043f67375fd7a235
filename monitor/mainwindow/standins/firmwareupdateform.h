#pragma once
// Stand-in of the firmware window until it is built: records the calls it gets.

#include "firmwareupdateformbase.h"

namespace mainwindow::standin {

class firmwareupdateform : public FirmwareupdateformBase {
    Q_OBJECT
public:
    explicit firmwareupdateform(QWidget *parent = nullptr);
    void maakcalbrsysfile() override;
};

} // namespace mainwindow::standin
