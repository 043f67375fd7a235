/*
 * Gives the main window fake driver connections that all share one FakeConnections record.
 * install() makes the factory build a FakeConnection over that record, and each create() counts
 * and may fail. Successful ones hold a connector until release(). The record's answers steer the
 * connections and its counters let a test check them. The factory is cleared when the record is
 * destroyed, so the record must outlive every connection.
 */
#include "fakeconnection.h"

namespace mwtest {

namespace {

class FakeConnection : public mainwindow::DriverConnection {
public:
    explicit FakeConnection(FakeConnections &c) : m_c(c) {}
    core::Status create() override
    {
        ++m_c.created;
        if (m_c.oncreate)
            m_c.oncreate();
        // Failing creates are used up first: with failingcreates at 2, the first two calls return
        // the error and the third answers createanswer, while created counts all three.
        if (m_c.failingcreates > 0) {
            --m_c.failingcreates;
            return core::Error{-1, QStringLiteral("driver not reachable")};
        }
        // m_held keeps a second successful create on the same connection from counting twice in
        // held, and a failing answer holds nothing.
        if (m_c.createanswer.ok() && !m_held) {
            m_held = true;
            ++m_c.held;
        }
        return m_c.createanswer;
    }
    core::PumpDriver *kaliver() override { return m_held && m_c.handsoutobject ? &m_c.driver : nullptr; }
    void release() override
    {
        // A release without a hold changes nothing, so held and released move only for real holds.
        if (!m_held)
            return;
        m_held = false;
        --m_c.held;
        ++m_c.released;
    }
    bool waitDriverGone(int) override
    {
        ++m_c.waits;
        return m_c.portfree;
    }

private:
    FakeConnections &m_c;
    bool m_held = false;
};

} // namespace

void FakeConnections::install()
{
    // The factory captures this, which is why the destructor must clear it again.
    mainwindow::setDriverConnectionFactory([this] { return std::make_unique<FakeConnection>(*this); });
}

FakeConnections::~FakeConnections()
{
    mainwindow::setDriverConnectionFactory({});
}

} // namespace mwtest
