// The factory setup: a pump of a known model back to its factory defaults in one click.
#include "calibrateform.h"

#include "standinlog.h"

namespace calibration {

void calibrateform::CalM00button_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.CalM00button_Click"));
}

void calibrateform::doeM00factsetup()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.doeM00factsetup"));
}

} // namespace calibration
