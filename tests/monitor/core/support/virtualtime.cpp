/*
 * Drives the virtual clock for tests. The constructor installs it as the platform clock and routes
 * each advance to fireDue; the destructor stops the ticker and uninstalls the clock. The ticker
 * reposts its own event so that every event-loop turn moves time by m_step.
 */
#include "virtualtime.h"

#include <QCoreApplication>
#include <QEvent>

namespace coretest {

VirtualTime::VirtualTime(const QTime &timeOfDay)
{
    m_clock.setTimeOfDay(timeOfDay);
    platform::setClock(&m_clock);
    // Every advance, whether from advance() or from the ticker, reaches fireDue with the new time.
    QObject::connect(&m_clock, &platform::VirtualClock::advanced, &m_clock, [this](qint64 now) { fireDue(now); });
}

namespace {
const QEvent::Type TickEvent = QEvent::Type(QEvent::User + 731);
}

void VirtualTime::Ticker::start()
{
    m_running = true;
    // m_posted keeps at most one tick event queued, so calling start while one is pending does not
    // speed up time.
    if (!m_posted) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(TickEvent));
    }
}

bool VirtualTime::Ticker::event(QEvent *e)
{
    if (e->type() != TickEvent)
        return QObject::event(e);
    m_posted = false;
    if (!m_running)
        return true;
    // The next step is posted before this one runs, so that a wait inside it goes on.
    start();
    m_owner.m_clock.advance(m_owner.m_step);
    return true;
}

VirtualTime::~VirtualTime()
{
    m_ticker.stop();
    platform::setClock(nullptr);
}

void VirtualTime::advance(qint64 ms)
{
    // One millisecond at a time, so advance(5) emits five advances and a callback due at now + 3
    // fires at exactly that time.
    for (qint64 i = 0; i < ms; ++i)
        m_clock.advance(1);
}

void VirtualTime::run(int stepMs)
{
    m_step = stepMs;
    m_ticker.start();
}

void VirtualTime::stop()
{
    m_ticker.stop();
}

void VirtualTime::at(qint64 ms, std::function<void()> fn)
{
    m_callbacks.push_back({now() + ms, 0, std::move(fn)});
}

void VirtualTime::every(qint64 ms, std::function<void()> fn)
{
    m_callbacks.push_back({now() + ms, ms, std::move(fn)});
}

void VirtualTime::fireDue(qint64 now)
{
    // Collected first: a callback may wait, letting time run on and this run again inside it.
    std::vector<std::function<void()>> due;
    for (auto it = m_callbacks.begin(); it != m_callbacks.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        due.push_back(it->fn);
        if (it->period > 0) {
            it->due += it->period;
            ++it;
        } else {
            // A one-shot leaves the list before it runs, so a nested fireDue cannot call it a
            // second time.
            it = m_callbacks.erase(it);
        }
    }
    for (const auto &fn : due)
        fn();
}

} // namespace coretest
