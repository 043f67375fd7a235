/*
 * Prepares the shared state the way one run of the monitor sets itself up, by registering its
 * windows and selecting its program folder.
 */
#include "monitorwindows.h"

#include "firmwarewindows.h"

#include "calibrationstandin.h"
#include "mainwindowregistration.h"
#include "pidstandin.h"

#include "recordingwindows.h"
#include "registration.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include <QDir>

namespace fwtest {

void setupmonitor(core::SharedState &state, const QString &startdir)
{
    core::WindowRegistry &forms = state.forms;
    core::registerCoreWindows(forms);
    mainwindow::registerMainWindows(forms);
    mainwindow::registerStandIns(forms);
    mwtest::registerPidStandIn(forms);
    mwtest::registerCalibrationStandIn(forms);
    recording::registerRecordingWindows(forms);
    firmware::registerFirmwareWindows(forms);
    replydecoder::installReplyDecoder();
    // Runs last, after every registration, so relative file paths resolve against the program
    // folder.
    state.paths.startdir = startdir;
    QDir::setCurrent(startdir);
}

} // namespace fwtest
