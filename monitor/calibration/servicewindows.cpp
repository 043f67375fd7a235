/*
 * Installs the window factories and the status dump writer in the shared services, for the
 * registry and the request-file watcher.
 */
#include "servicewindows.h"

#include "opvoerform.h"
#include "sensordelayform.h"
#include "servicewindow.h"
#include "statusdump.h"

#include "panelmodel.h"
#include "replydecoder.h"

#include "sharedstate.h"

namespace calibration {

void registerServiceWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("opvoerform"), [] { return new opvoerform; });
    forms.registerWindow(QStringLiteral("sensordelayform"), [] { return new sensordelayform; });
    registerServiceDisplay(forms);
    core::ServicesState &services = core::shared().services;
    services.rm19writer = [](const QString &folder) { return RM19create(folder); };
    // A warning handler set earlier is kept. Only when none is set do messages go to the main
    // window's txtWarning0 box, which is also made visible.
    if (!services.remotewarning) {
        services.remotewarning = [](const QString &text) {
            panel::MainControls m = replydecoder::maincontrols();
            m.setText(panel::MainControl::txtWarning0, text);
            m.setVisible(panel::MainControl::txtWarning0, true);
        };
    }
}

} // namespace calibration
