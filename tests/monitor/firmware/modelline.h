#pragma once
// A bootloader line straight into a simulated pump, on a clock that moves only when the code
// under test waits: replies come after the delay the pump gives them, a reply that never comes
// costs exactly the time-out, and fixed waits take no real time. So the timing rules of the
// requests (time test before length test, shared budgets, repairs) run deterministically.

#include "bootline.h"
#include "clock.h"
#include "pumpmodel.h"

#include <QCoreApplication>
#include <deque>
#include <functional>

namespace testsupport {

class SteppingClock : public platform::VirtualClock {
public:
    void wait(int ms, bool processEvents) override
    {
        advance(ms);
        if (processEvents && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
};

class ModelLine : public firmware::BootLine {
public:
    ModelLine(sim::PumpModel &pump, platform::VirtualClock &clock) : m_pump(pump), m_clock(clock) {}

    bool openable = true;     // false: open() fails (an unplugged converter)
    int opens = 0;
    QByteArray written;       // everything sent, in order
    // Changes a reply on its way (the request it answers, the reply); none: as the pump sent it.
    std::function<QByteArray(const QByteArray &, const QByteArray &)> alterReply;

    void setComPort(int comNumber) override { m_com = comNumber; }
    int comPort() const override { return m_com; }
    bool open() override
    {
        ++opens;
        m_open = openable;
        return m_open;
    }
    void close() override
    {
        m_open = false;
        m_pending.clear();   // what was on its way is lost with the port
    }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override
    {
        if (!m_open)
            return false;
        written += bytes;
        for (const sim::Reply &r : m_pump.feed(bytes)) {
            const QByteArray reply = alterReply ? alterReply(r.command, r.bytes) : r.bytes;
            m_pending.push_back({m_clock.monotonicMs() + qMax(0, r.delayMs), reply});
        }
        return true;
    }
    QByteArray readAll() override
    {
        QByteArray out;
        while (!m_pending.empty() && m_pending.front().at <= m_clock.monotonicMs()) {
            out += m_pending.front().bytes;
            m_pending.pop_front();
        }
        return out;
    }
    bool waitForReadyRead(int ms) override
    {
        const qint64 now = m_clock.monotonicMs();
        if (!m_pending.empty() && m_pending.front().at <= now + ms) {
            m_clock.advance(qMax<qint64>(0, m_pending.front().at - now));
            return true;
        }
        m_clock.advance(ms);
        return false;
    }

private:
    struct Pending {
        qint64 at;
        QByteArray bytes;
    };
    sim::PumpModel &m_pump;
    platform::VirtualClock &m_clock;
    std::deque<Pending> m_pending;
    int m_com = 1;
    bool m_open = false;
};

} // namespace testsupport
