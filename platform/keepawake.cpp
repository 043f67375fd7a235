/*
 * Each call checks that the screensaver service is registered on the session bus and, if it is,
 * posts it one SimulateUserActivity call; a missing service is warned about once until it is found
 * again.
 */
#include "keepawake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeepAwake, "brevok.keepawake")

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
bool missingLogged = false;

} // namespace

void keepAwake()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || !daemon->isServiceRegistered(Service).value()) {
        if (!missingLogged) {
            missingLogged = true;
            qCWarning(lcKeepAwake) << "no" << Service << "on the session bus: the PC may go to sleep";
        }
        return;
    }
    // Reset so that a service that vanishes later is reported again.
    missingLogged = false;
    // Not waited for: the nudge must not hold up the caller.
    bus.send(QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/ScreenSaver"), Service,
                                            QStringLiteral("SimulateUserActivity")));
}

} // namespace platform
