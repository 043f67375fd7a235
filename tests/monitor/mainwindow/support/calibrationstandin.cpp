#include "calibrationstandin.h"

#include "standinlog.h"

#include "firmwareframe.h"

#include "forms.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace mwtest {

using mainwindow::recordstandincall;

CalibrationStandIn::CalibrationStandIn(QWidget *parent)
    : CalibrateformBase(parent), newpumpbutton(new QPushButton(QStringLiteral("program new pump"), this))
{
    newpumpbutton->setObjectName(QStringLiteral("newpumpbutton"));
    // The lambda forwards the click so that the button runs this class's handler.
    connect(newpumpbutton, &QPushButton::clicked, this, [this] { newpumpbutton_Click(); });
    setWindowTitle(QStringLiteral("service settings"));
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(orvekcomputercheck), static_cast<QWidget *>(braskocomputercheck),
                       static_cast<QWidget *>(CalM00button), static_cast<QWidget *>(restartbutton),
                       static_cast<QWidget *>(firmwareframe), static_cast<QWidget *>(newpumpbutton)})
        layout->addWidget(w);
}

void CalibrationStandIn::Form_Load()
{
    core::SharedState &s = core::shared();
    // Each load refreshes the copy from the current firmware version.
    s.pump.firmwareversioncopy = s.pump.firmwareversion;
}

void CalibrationStandIn::orvekcomputercheck_Click()
{
    // The bool converts to int in arg, so a ticked box records "... 1" and a clear one "... 0".
    recordstandincall(QStringLiteral("calibrateform.orvekcomputercheck_Click %1").arg(orvekcomputercheck->isChecked()));
}

void CalibrationStandIn::braskocomputercheck_Click()
{
    recordstandincall(QStringLiteral("calibrateform.braskocomputercheck_Click %1").arg(braskocomputercheck->isChecked()));
}

void CalibrationStandIn::CalM00button_Click()
{
    recordstandincall(QStringLiteral("calibrateform.CalM00button_Click"));
}

void CalibrationStandIn::doeM00factsetup()
{
    recordstandincall(QStringLiteral("calibrateform.doeM00factsetup"));
}

void CalibrationStandIn::newpumpbutton_Click()
{
    // This click is not recorded; it opens the firmware frame's new-pump window instead.
    mainwindow::firmwareframe::opennewpumpwindow();
}

void CalibrationStandIn::restartbutton_Click()
{
    recordstandincall(QStringLiteral("calibrateform.restartbutton_Click"));
}

void registerCalibrationStandIn(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("calibrateform"), [] { return new CalibrationStandIn; });
}

} // namespace mwtest
