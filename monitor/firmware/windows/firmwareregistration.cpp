#include "firmwarewindows.h"

#include "bootloadform.h"
#include "firmwarestate.h"
#include "firmwareupdateform.h"
#include "updatefirmwareform.h"

#include "neighbours.h"

#include "pswform.h"
#include "sharedstate.h"

namespace firmware {

void registerFirmwareWindows(core::WindowRegistry &forms)
{
    resetfirmwarestate();
    forms.registerWindow(QStringLiteral("bootloadform"), [] { return new bootloadform; });
    forms.registerWindow(QStringLiteral("updatefirmwareform"), [] { return new updatefirmwareform; });
    forms.registerWindow(QStringLiteral("firmwareupdateform"), [] { return new firmwareupdateform; });
    core::setgatefunction(88, [] {
        if (mainwindow::CalibrateformBase *c = mainwindow::calibrateform())
            c->startupgradefirmware();
    });
}

firmwareupdateform *developerwindow()
{
    return core::shared().forms.touchAs<firmwareupdateform>(QStringLiteral("firmwareupdateform"));
}

} // namespace firmware
