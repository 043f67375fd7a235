/*
 * Registers a factory for each of the four core windows under the name the registry knows it by.
 * It also points the shared on-time hook at checkremotefiles, so afterontimepoll reaches the
 * remote command files.
 */
#include "registration.h"

#include "busyform.h"
#include "energyform.h"
#include "forms.h"
#include "mastertimerform.h"
#include "pswform.h"
#include "remotefiles.h"
#include "sharedstate.h"

namespace core {

void registerCoreWindows(WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("Mastertimerform"), [] { return new Mastertimerform; });
    forms.registerWindow(QStringLiteral("busyform"), [] { return new busyform; });
    forms.registerWindow(QStringLiteral("Energyform"), [] { return new Energyform; });
    forms.registerWindow(QStringLiteral("pswform"), [] { return new pswform; });
}

void wireCoreServices()
{
    shared().hooks.checkremotefiles = &checkremotefiles;
}

} // namespace core
