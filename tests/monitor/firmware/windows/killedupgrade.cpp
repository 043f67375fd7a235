// killedupgrade PROGRAMDIR: the monitor started from PROGRAMDIR on the session bus, every box
// answered with its first button, an upgrade through the bootloader started from the
// calibration window, every pass with all its steps. The tests kill it in mid-flash.
#include "upgraderig.h"

#include "firmwarewindows.h"

#include "calibrateformbase.h"
#include "mainwindowregistration.h"
#include "calibrationstandin.h"
#include "pidstandin.h"

#include "recordingwindows.h"
#include "registration.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    core::ScopedSharedState state;
    core::WindowRegistry &forms = state.state().forms;
    core::registerCoreWindows(forms);
    mainwindow::registerMainWindows(forms);
    mainwindow::registerStandIns(forms);
    mwtest::registerPidStandIn(forms);
    mwtest::registerCalibrationStandIn(forms);
    recording::registerRecordingWindows(forms);
    firmware::registerFirmwareWindows(forms);
    replydecoder::installReplyDecoder();
    fwtest::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    state.state().paths.startdir = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(state.state().paths.startdir);
    fwtest::PassScript passes(firmware::bootloadwindow());
    forms.touch(QStringLiteral("frmPump"));
    forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
    firmware::bootloadwindow()->startbutton_Click();
    return 0;
}
