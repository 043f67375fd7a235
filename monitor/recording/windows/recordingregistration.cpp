/*
 * Registers with the window registry a factory that creates a new GraphicsForm2 on each call.
 */
#include "recordingwindows.h"

#include "graphicsform2.h"

#include "forms.h"

namespace recording {

void registerRecordingWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("GraphicsForm2"), [] { return new GraphicsForm2; });
}

} // namespace recording
