// Test entry point: the monitor's application object (offscreen under CTest) so that timers,
// serial ports, D-Bus and windows work in every test. An exception that leaves an event handler
// is caught there as in the monitor, and fails the test that was running. Every test program
// runs on a home and data root of its own, so that a test (or a timer that outlives its test's
// root) never writes into the user's real home or data folder.
#include "application.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a private home folder: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    // The data folder's root is the home unless a test sets BREVOK_ROOT; the driver's bus
    // service file goes below XDG_DATA_HOME.
    const QByteArray path = home.path().toLocal8Bit();
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qunsetenv("BREVOK_ROOT");
    platform::Application app(argc, argv);
    platform::Application::setReporter([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects left to deleteLater() by the last test go now, before the leak check looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
