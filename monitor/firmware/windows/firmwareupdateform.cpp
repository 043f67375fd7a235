#include "firmwareupdateform.h"

#include "firmwarewindows.h"

namespace firmware {

firmwareupdateform::firmwareupdateform(QWidget *parent) : FirmwareupdateformBase(parent)
{
    setWindowTitle(QStringLiteral("firmware update"));
}

void firmwareupdateform::maakcalbrsysfile()
{
    dailycalibrationbackup();
}

void firmwareupdateform::putPumpCalibrSysInThiseepromfile(int scherm)
{
    patchpumpcalibration(scherm);
}

} // namespace firmware
