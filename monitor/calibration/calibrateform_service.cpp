// The mode page's views, the remote-control page, the workstation boxes and the password page.
#include "calibrateform.h"

#include "standinlog.h"

#include <QCheckBox>

namespace calibration {

// ---- Mode page views

void calibrateform::viewmodesbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.viewmodesbutton_Click"));
}

void calibrateform::Dconnectorbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.Dconnectorbutton_Click"));
}

void calibrateform::showprintbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.showprintbutton_Click"));
}

void calibrateform::DCbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.DCbutton_Click"));
}

void calibrateform::modetabstrip_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.modetabstrip_Click"));
}

// ---- Remote-control page

void calibrateform::SetTemp_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.SetTemp_Click"));
}

void calibrateform::SetFlow_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.SetFlow_Click"));
}

void calibrateform::SetContr_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.SetContr_Click"));
}

void calibrateform::ponbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.ponbutton_Click"));
}

void calibrateform::pofbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.pofbutton_Click"));
}

// ---- Workstation boxes

void calibrateform::orvekcomputercheck_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.orvekcomputercheck_Click %1").arg(orvekcomputercheck->isChecked()));
}

void calibrateform::braskocomputercheck_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.braskocomputercheck_Click %1").arg(braskocomputercheck->isChecked()));
}

// ---- Password page

void calibrateform::pswenterbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.pswenterbutton_Click"));
}

void calibrateform::clrpswbutton_Click()
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.clrpswbutton_Click"));
}

void calibrateform::pswbox_KeyPress(int keyascii)
{
    mainwindow::recordstandincall(QStringLiteral("calibrateform.pswbox_KeyPress %1").arg(keyascii));
}

} // namespace calibration
