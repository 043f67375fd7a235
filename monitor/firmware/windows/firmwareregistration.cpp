#include "firmwarewindows.h"

#include "bootloadform.h"
#include "braskoform.h"
#include "firmwarestate.h"
#include "firmwareupdateform.h"
#include "updatefirmwareform.h"
#include "updatelogform.h"

#include "neighbours.h"

#include "busyform.h"
#include "pswform.h"
#include "dialogs.h"
#include "sharedstate.h"
#include "windowplace.h"

namespace firmware {

namespace {

// Function 89 of the password gate, asked for by the factory window's "view upgrade files":
// the developer window loaded (back in the program folder), the package chosen and unpacked
// under the busy box, then the window shown. Unpacking writes the firmware folder's shared
// files: while another firmware sequence holds them (here or in another monitor) the window
// opens without unpacking, and a box says why.
void opendeveloperwindow()
{
    mainwindow::runFormLoad<firmwareupdateform>(QStringLiteral("firmwareupdateform"));
    SequenceGuard guard;
    if (guard.held()) {
        if (core::busyform *busy = core::busyformshow()) {
            if (const core::Form *factory = core::shared().forms.loaded(QStringLiteral("facsetform")))
                busy->setLeftTop(factory->x() * 15 + 6000, factory->y() * 15 + 3500);
        }
        if (updatefirmwareform *programmer = programmerwindow())
            programmer->haalfilenamenenextract(0, QString());
        guard.release();
    } else {
        platform::dialogs().message(guard.refusal() + QStringLiteral("\r\n\r\nno package unpacked: the window shows the files "
                                                                     "as they are"),
                                    QStringLiteral("Kaliver"));
        // The folder and the names chosen before (when any were), to look at; nothing is written.
        const FileSetSelector::Hooks hooks = filesethooks();
        hooks.showFolder(firmwarefolder());
        if (!firmwarestate().set.eepfilename.isEmpty())
            hooks.showNames(firmwarestate().set);
    }
    if (firmwareupdateform *developer = developerwindow()) {
        developer->show();
        platform::bringtofront(developer);
    }
}

} // namespace

void registerFirmwareWindows(core::WindowRegistry &forms)
{
    resetfirmwarestate();
    forms.registerWindow(QStringLiteral("bootloadform"), [] { return new bootloadform; });
    forms.registerWindow(QStringLiteral("updatefirmwareform"), [] { return new updatefirmwareform; });
    forms.registerWindow(QStringLiteral("firmwareupdateform"), [] { return new firmwareupdateform; });
    forms.registerWindow(QStringLiteral("updatelogform"), [] { return new updatelogform; });
    forms.registerWindow(QStringLiteral("braskoform"), [] {
        auto *w = new braskoform;
        w->setProductionRun([] {
            if (updatefirmwareform *programmer = programmerwindow())
                programmer->braskostartprogram();
        });
        return w;
    });
    core::setgatefunction(88, [] {
        if (mainwindow::CalibrateformBase *c = mainwindow::calibrateform())
            c->startupgradefirmware();
    });
    core::setgatefunction(89, opendeveloperwindow);
}

firmwareupdateform *developerwindow()
{
    return core::shared().forms.touchAs<firmwareupdateform>(QStringLiteral("firmwareupdateform"));
}

} // namespace firmware
