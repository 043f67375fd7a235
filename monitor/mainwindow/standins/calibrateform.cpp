#include "calibrateform.h"

#include "standinlog.h"

#include "firmwareframe.h"

#include "sharedstate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace mainwindow::standin {

// The button is created with this window as its parent, so Qt deletes it together with the window.
calibrateform::calibrateform(QWidget *parent)
    : CalibrateformBase(parent), newpumpbutton(new QPushButton(QStringLiteral("program new pump"), this))
{
    newpumpbutton->setObjectName(QStringLiteral("newpumpbutton"));
    connect(newpumpbutton, &QPushButton::clicked, this, [this] { newpumpbutton_Click(); });
    setWindowTitle(QStringLiteral("service settings"));
    auto *layout = new QVBoxLayout(this);
    // The casts give the initializer list a single element type, QWidget pointer, so one loop adds
    // all six widgets, top to bottom in this order.
    for (QWidget *w : {static_cast<QWidget *>(orvekcomputercheck), static_cast<QWidget *>(braskocomputercheck),
                       static_cast<QWidget *>(CalM00button), static_cast<QWidget *>(restartbutton),
                       static_cast<QWidget *>(firmwareframe), static_cast<QWidget *>(newpumpbutton)})
        layout->addWidget(w);
}

void calibrateform::Form_Load()
{
    core::SharedState &s = core::shared();
    // Runs on every load, so the copy always matches the version the shared state holds at that
    // moment.
    s.pump.firmwareversioncopy = s.pump.firmwareversion;
}

void calibrateform::orvekcomputercheck_Click()
{
    recordstandincall(QStringLiteral("calibrateform.orvekcomputercheck_Click %1").arg(orvekcomputercheck->isChecked()));
}

void calibrateform::braskocomputercheck_Click()
{
    recordstandincall(QStringLiteral("calibrateform.braskocomputercheck_Click %1").arg(braskocomputercheck->isChecked()));
}

void calibrateform::CalM00button_Click()
{
    recordstandincall(QStringLiteral("calibrateform.CalM00button_Click"));
}

void calibrateform::doeM00factsetup()
{
    recordstandincall(QStringLiteral("calibrateform.doeM00factsetup"));
}

void calibrateform::newpumpbutton_Click()
{
    mainwindow::firmwareframe::opennewpumpwindow();
}

void calibrateform::restartbutton_Click()
{
    recordstandincall(QStringLiteral("calibrateform.restartbutton_Click"));
}

} // namespace mainwindow::standin
