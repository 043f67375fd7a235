/*
 * Stands in for the factory window. Each override records its call by name through
 * recordstandincall. Only setARofLNteksten and doeping then go on to the core routines of the same
 * names, so their effects on the shared state still happen. The window's loading, debug button and
 * timers do nothing else.
 */
#include "factorystandin.h"

#include "standinlog.h"

#include "facsetformreads.h"
#include "sharedstate.h"


namespace mwtest {

using mainwindow::recordstandincall;

FactoryStandIn::FactoryStandIn(QWidget *parent) : FacsetformBase(parent)
{
    setWindowTitle(QStringLiteral("factory settings"));
    // "autoflow on", which the calibration window's autoflow page reads through the state:
    // unticked, as the window starts.
    core::shared().facsetform.autoflowcheck = false;
}

void FactoryStandIn::Form_Load()
{
    recordstandincall(QStringLiteral("facsetform.Form_Load"));
}

void FactoryStandIn::debugbutton_Click()
{
    recordstandincall(QStringLiteral("facsetform.debugbutton_Click"));
}

void FactoryStandIn::Timer6_Timer()
{
    recordstandincall(QStringLiteral("facsetform.Timer6_Timer"));
}

void FactoryStandIn::Timer8_Timer()
{
    recordstandincall(QStringLiteral("facsetform.Timer8_Timer"));
}

// The call is recorded first and then the core routine runs, so a test can both see the request
// and rely on its effect.
void FactoryStandIn::setARofLNteksten()
{
    recordstandincall(QStringLiteral("facsetform.setARofLNteksten"));
    core::setARofLNteksten();
}

void FactoryStandIn::doeping()
{
    recordstandincall(QStringLiteral("facsetform.doeping"));
    core::doeping();
}

void registerFactoryStandIn(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("facsetform"), [] { return new FactoryStandIn; });
}

} // namespace mwtest
