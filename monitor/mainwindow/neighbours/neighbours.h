#pragma once
// The main window's neighbours by their form names: loaded when they are not (as a reference
// to a window loads it), nullptr when nothing is registered under the name.

#include "bootloadformbase.h"
#include "calibrateformbase.h"
#include "facsetformbase.h"
#include "firmwareupdateformbase.h"
#include "graphicsform2base.h"
#include "pidformbase.h"
#include "updatefirmwareformbase.h"
#include "sharedstate.h"

namespace mainwindow {

inline GraphicsForm2Base *GraphicsForm2() { return core::shared().forms.touchAs<GraphicsForm2Base>(QStringLiteral("GraphicsForm2")); }
inline PIDformBase *PIDform() { return core::shared().forms.touchAs<PIDformBase>(QStringLiteral("PIDform")); }
inline FacsetformBase *facsetform() { return core::shared().forms.touchAs<FacsetformBase>(QStringLiteral("facsetform")); }
inline CalibrateformBase *calibrateform() { return core::shared().forms.touchAs<CalibrateformBase>(QStringLiteral("calibrateform")); }
inline FirmwareupdateformBase *firmwareupdateform() { return core::shared().forms.touchAs<FirmwareupdateformBase>(QStringLiteral("firmwareupdateform")); }
inline BootloadformBase *bootloadform() { return core::shared().forms.touchAs<BootloadformBase>(QStringLiteral("bootloadform")); }
inline UpdatefirmwareformBase *updatefirmwareform() { return core::shared().forms.touchAs<UpdatefirmwareformBase>(QStringLiteral("updatefirmwareform")); }

// Runs a window's load handler: loading it when it is not loaded, else running the handler again.
template <class T>
void runFormLoad(const QString &name)
{
    core::WindowRegistry &forms = core::shared().forms;
    const bool wasloaded = forms.isLoaded(name);
    T *w = forms.touchAs<T>(name);
    if (w && wasloaded)
        w->Form_Load();
}

} // namespace mainwindow
