// Test entry point: the monitor's application object (offscreen under CTest) so that timers,
// serial ports, D-Bus and windows work in every test. An exception that leaves an event handler
// is caught there as in the monitor, and fails the test that was running.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    platform::Application::setReporter([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects left to deleteLater() by the last test go now, before the leak check looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
