#pragma once
// Stand-in of the firmware developer window firmwareupdateform until that window is built: the
// members the start-up and the upgrades call, the daily calibration backup and the patch of
// the calibration into the EEPROM image.

#include "firmwareupdateformbase.h"

namespace firmware {

class firmwareupdateform : public mainwindow::FirmwareupdateformBase {
    Q_OBJECT
public:
    explicit firmwareupdateform(QWidget *parent = nullptr);

    void maakcalbrsysfile() override;
    void putPumpCalibrSysInThiseepromfile(int scherm);
};

} // namespace firmware
