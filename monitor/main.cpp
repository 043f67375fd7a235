// kaliver: the pump monitor.
#include "conversions.h"
#include "registration.h"
#include "sharedstate.h"
#include "startpaths.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kaliver"));
    core::ScopedSharedState state;
    core::registerCoreWindows(state.state().forms);
    core::wireCoreServices();
    core::initpaths();
    core::initdisplaytables();
    return 0;
}
