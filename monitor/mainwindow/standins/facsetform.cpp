#include "facsetform.h"

#include "frmpump.h"
#include "standinlog.h"

#include "pswform.h"
#include "sharedstate.h"

#include <QPushButton>

namespace mainwindow::standin {

facsetform::facsetform(QWidget *parent)
    : FacsetformBase(parent), viewupdatefilesbutton(new QPushButton(QStringLiteral("view upgrade files"), this))
{
    setWindowTitle(QStringLiteral("factory settings"));
    viewupdatefilesbutton->setObjectName(QStringLiteral("viewupdatefilesbutton"));
    viewupdatefilesbutton->setGeometry(8, 8, 160, 30);
    connect(viewupdatefilesbutton, &QPushButton::clicked, this, [this] { viewupdatefilesbutton_Click(); });
}

void facsetform::viewupdatefilesbutton_Click()
{
    // The code is passed by reference and is local here, so anything the password call leaves in
    // it is dropped; both branches end in the core password call.
    qint32 code = 89;
    if (frmPump *main = frmPump::instance())
        main->paswordcall(code);
    else
        core::paswordcall(code);
}

void facsetform::Form_Load()
{
    recordstandincall(QStringLiteral("facsetform.Form_Load"));
}

void facsetform::debugbutton_Click()
{
    recordstandincall(QStringLiteral("facsetform.debugbutton_Click"));
}

void facsetform::Timer6_Timer()
{
    recordstandincall(QStringLiteral("facsetform.Timer6_Timer"));
}

void facsetform::Timer8_Timer()
{
    recordstandincall(QStringLiteral("facsetform.Timer8_Timer"));
}

void facsetform::setARofLNteksten()
{
    recordstandincall(QStringLiteral("facsetform.setARofLNteksten"));
    // The call is recorded first, so the test log shows it before any effect of the core routine.
    core::setARofLNteksten();
}

} // namespace mainwindow::standin
