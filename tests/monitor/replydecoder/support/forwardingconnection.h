#pragma once
// A connection to the driver that hands every call to the real one; rigs derive from it and
// override only the calls they watch or change.

#include "driverconnection.h"

#include <functional>
#include <memory>

namespace decodertest {

class ForwardingConnection : public mainwindow::DriverConnection {
public:
    explicit ForwardingConnection(std::unique_ptr<mainwindow::DriverConnection> real) : m_real(std::move(real)) {}
    core::Status create() override { return m_real->create(); }
    core::PumpDriver *kaliver() override { return m_real->kaliver(); }
    void release() override { m_real->release(); }
    bool waitDriverGone(int ms) override { return m_real->waitDriverGone(ms); }
    bool driverUnsettled() override { return m_real->driverUnsettled(); }
    QMetaObject::Connection whenSettled(QObject *context, std::function<void()> settled) override
    {
        return m_real->whenSettled(context, std::move(settled));
    }

private:
    std::unique_ptr<mainwindow::DriverConnection> m_real;
};

} // namespace decodertest
