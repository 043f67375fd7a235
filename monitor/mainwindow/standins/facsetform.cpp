#include "facsetform.h"

#include "standinlog.h"

#include "sharedstate.h"

namespace mainwindow::standin {

facsetform::facsetform(QWidget *parent) : FacsetformBase(parent)
{
    setWindowTitle(QStringLiteral("factory settings"));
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
    core::setARofLNteksten();
}

} // namespace mainwindow::standin
