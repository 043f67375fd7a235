// kaliver: the pump monitor.
#include "calibrationwindows.h"
#include "endtestform.h"
#include "factorywindows.h"
#include "firmwarewindows.h"
#include "mainwindowregistration.h"
#include "pidregistration.h"
#include "recordingwindows.h"
#include "servicewindows.h"
#include "registration.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include "application.h"
#include "displaycheck.h"
#include "windowplace.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // A file that reaches the user's file-size limit is refused with an error (EFBIG) that the
    // recording writers handle, instead of the signal ending the monitor in the middle of a
    // record.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a display (a console, plain ssh), or with one that cannot be reached (a forwarded
    // display that is gone, another user's after su), Qt would abort on its first window: the
    // monitor says what it needs and ends. A platform the environment names (offscreen, say) is
    // Qt's to judge.
    const char *const todo = "start it in a desktop session, over ssh -X, or on a virtual screen (the README's "
                             "\"Against a real pump\")";
    if (!platform::namesdisplay(argc, argv)) {
        std::fprintf(stderr, "kaliver: no display to show its windows on (DISPLAY is not set): %s\n", todo);
        return 1;
    }
    platform::endwithoutdisplay(QStringLiteral("kaliver: the display %1 cannot be reached (gone, or not this user's): "
                                               "check DISPLAY, or %2")
                                    .arg(platform::nameddisplay(), QString::fromLatin1(todo))
                                    .toLocal8Bit());
    // A handler that fails with an exception ends its own work; the monitor goes on.
    platform::Application app(argc, argv);
    platform::displayreached();
    QApplication::setApplicationName(QStringLiteral("Kaliver"));
    // Every window shown stays on the screen, wherever its place puts it.
    platform::keepwindowsonscreen();
    core::ScopedSharedState state;
    core::WindowRegistry &forms = state.state().forms;
    core::registerCoreWindows(forms);
    core::wireCoreServices();
    mainwindow::registerMainWindows(forms);
    mainwindow::registerStandIns(forms);
    pid::registerPidWindows(forms);
    calibration::registerCalibrationWindows(forms);
    recording::registerRecordingWindows(forms);
    factory::registerFactoryWindows(forms);
    calibration::registerServiceWindows(forms);
    replydecoder::installReplyDecoder();
    firmware::registerFirmwareWindows(forms);
    pid::registerEndtestWindow(forms);
    // The driver is started and reached through the session bus: without one (a console, ssh)
    // the monitor can only run without a pump, which says nothing of why.
    if (const QDBusConnection bus = QDBusConnection::sessionBus(); !bus.isConnected()) {
        const QString why = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                                ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set")
                                : bus.lastError().message();
        qWarning("kaliver: no D-Bus session bus (%s): the pump driver is started and reached through it, so "
                 "the monitor runs without a pump. Start it in a desktop session, or with a session bus of "
                 "its own: dbus-run-session -- ./kaliver",
                 qPrintable(why));
    }
    // The main window's load is the whole start-up; it ends with the window shown. It runs from
    // the event loop, where a failure in it is caught as in every other handler.
    QTimer::singleShot(0, &app, [&forms] { forms.touch(QStringLiteral("frmPump")); });
    return app.exec();
}
