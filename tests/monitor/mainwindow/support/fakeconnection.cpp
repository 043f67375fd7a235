#include "fakeconnection.h"

namespace mwtest {

namespace {

class FakeConnection : public mainwindow::DriverConnection {
public:
    explicit FakeConnection(FakeConnections &c) : m_c(c) {}
    core::Status create() override
    {
        ++m_c.created;
        if (m_c.createanswer.ok())
            m_c.held = true;
        return m_c.createanswer;
    }
    core::PumpDriver *kaliver() override { return m_c.held && m_c.handsoutobject ? &m_c.driver : nullptr; }
    void release() override
    {
        if (m_c.held)
            ++m_c.released;
        m_c.held = false;
    }
    bool waitDriverGone(int) override
    {
        ++m_c.waits;
        return m_c.portfree;
    }

private:
    FakeConnections &m_c;
};

} // namespace

void FakeConnections::install()
{
    mainwindow::setDriverConnectionFactory([this] { return std::make_unique<FakeConnection>(*this); });
}

FakeConnections::~FakeConnections()
{
    mainwindow::setDriverConnectionFactory({});
}

} // namespace mwtest
