#include "firmwareupdateform.h"

#include "standinlog.h"

namespace mainwindow::standin {

firmwareupdateform::firmwareupdateform(QWidget *parent) : FirmwareupdateformBase(parent)
{
    setWindowTitle(QStringLiteral("firmware update"));
}

void firmwareupdateform::maakcalbrsysfile()
{
    recordstandincall(QStringLiteral("firmwareupdateform.maakcalbrsysfile"));
}

} // namespace mainwindow::standin
