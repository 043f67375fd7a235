/*
 * Registers the factory window under its form name and points the shared Timer8 hook at that
 * window's handler, when one exists.
 */
#include "factorywindows.h"

#include "facsetform.h"

#include "neighbours.h"

#include "sharedstate.h"

namespace factory {

void registerFactoryWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("facsetform"), [] { return new facsetform; });
    core::shared().hooks.Timer8_Timer = [] {
        if (mainwindow::FacsetformBase *f = mainwindow::facsetform())
            f->Timer8_Timer();
    };
}

} // namespace factory
