// The status dump RM19.dat.
#include "calibrateform.h"

#include "standinlog.h"

namespace calibration {

void calibrateform::RM19createbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.RM19createbutton_Click"));
}

} // namespace calibration
