/*
 * Builds the main window's link to the driver. HadrelConnection wraps a hadrel::Connector on one
 * bus and presents the pump object it hands out as a core::PumpDriver, making a new adapter
 * whenever that object changes. makeDriverConnection uses the installed factory if there is one
 * and otherwise falls back to a connection on the session bus.
 */
#include "driverconnection.h"

#include "hadreldriver.h"

#include "hadrelclient.h"
#include "userinput.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace mainwindow {

namespace {

class HadrelConnection : public DriverConnection {
public:
    explicit HadrelConnection(const QDBusConnection &bus) : m_connector(bus), m_bus(bus)
    {
        m_connector.setCallTimeout(core::HadrelDriver::calltimeoutms());
        // The calls that wait run the monitor's events as its own waits do.
        hadrel::setWaitEventFlags(&platform::eventflags);
    }

    core::Status create() override
    {
        const hadrel::Status s = m_connector.tryCreate();
        if (s.ok())
            return {};
        return core::Error{s.code, s.text};
    }

    core::PumpDriver *kaliver() override
    {
        hadrel::Kaliver *k = m_connector.kaliver();
        // No adapter is made while the connector is not created, even if it still holds a pump
        // object.
        if (!k || !m_connector.isCreated())
            return nullptr;
        // A fresh pump object after each create: a fresh adapter.
        if (!m_driver || m_object != k) {
            m_driver = std::make_unique<core::HadrelDriver>(k);
            m_object = k;
        }
        return m_driver.get();
    }

    void release() override { m_connector.release(); }

    bool waitDriverGone(int ms) override { return m_connector.waitDriverGone(QDeadlineTimer(ms)); }

    bool driverUnsettled() override { return hadrel::ReleaseWatch::instance().pending(m_bus); }

    QMetaObject::Connection whenSettled(QObject *context, std::function<void()> settled) override
    {
        return QObject::connect(&hadrel::ReleaseWatch::instance(), &hadrel::ReleaseWatch::settled, context,
                                std::move(settled));
    }

private:
    hadrel::Connector m_connector;
    QDBusConnection m_bus;
    QPointer<hadrel::Kaliver> m_object;
    std::unique_ptr<core::HadrelDriver> m_driver;
};

DriverConnectionFactory &factory()
{
    // A function-local static, so the factory exists before the first caller replaces or reads it.
    static DriverConnectionFactory f;
    return f;
}

} // namespace

std::unique_ptr<DriverConnection> makeHadrelConnection(const QDBusConnection &bus)
{
    return std::make_unique<HadrelConnection>(bus);
}

void setDriverConnectionFactory(DriverConnectionFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<DriverConnection> makeDriverConnection()
{
    // An empty std::function tests false, so installing an empty factory brings back the
    // session-bus default.
    if (factory())
        return factory()();
    return makeHadrelConnection(QDBusConnection::sessionBus());
}

} // namespace mainwindow
