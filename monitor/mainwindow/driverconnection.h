#pragma once
// The main window's connector to the driver (frmPump.gConn) and the pump object it hands out
// (frmPump.gDrv, the core's driver interface). The program uses the driver on the session
// bus; tests install a factory for a private bus or a fake.

#include "coreerror.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>

namespace core {
class PumpDriver;
}

namespace mainwindow {

class DriverConnection {
public:
    virtual ~DriverConnection() = default;

    // Creates the connector; starts the driver when none runs and returns after its port
    // search (events run meanwhile).
    virtual core::Status create() = 0;
    // The shared pump object (Connector.Kaliver); nullptr when it cannot be had.
    virtual core::PumpDriver *kaliver() = 0;
    // Releases the connector and the pump object; a driver without other clients ends.
    virtual void release() = 0;
    // Waits, events running, until no driver owns the bus name (the serial port is free),
    // at most ms. True when none does.
    virtual bool waitDriverGone(int ms) = 0;
    // A driver has not answered the release of an earlier connector yet (it was stopped or
    // stuck): no connector can be created at it until it has taken that release.
    virtual bool driverUnsettled() { return false; }
    // settled runs (in context) each time such a driver took its release or left the bus.
    virtual QMetaObject::Connection whenSettled(QObject *context, std::function<void()> settled)
    {
        (void)context;
        (void)settled;
        return {};
    }
};

using DriverConnectionFactory = std::function<std::unique_ptr<DriverConnection>()>;

// A connection to the driver on bus.
std::unique_ptr<DriverConnection> makeHadrelConnection(const QDBusConnection &bus);

// The factory frmPump uses (the session bus unless replaced); an empty function restores it.
void setDriverConnectionFactory(DriverConnectionFactory factory);
std::unique_ptr<DriverConnection> makeDriverConnection();

} // namespace mainwindow
