/*
 * Runs one timeout either on a QTimer or, under a VirtualClock, on the clock's advanced signal.
 * Every start and stop bumps a generation, so a firing queued before them is dropped in fire.
 */
#include "clocktimer.h"

#include "clock.h"

namespace platform {

ClockTimer::ClockTimer(QObject *parent) : QObject(parent)
{
    m_real.setSingleShot(true);
    connect(&m_real, &QTimer::timeout, this, [this] { fire(m_generation); });
}

void ClockTimer::start()
{
    // Stopping first cancels any firing still due from an earlier start.
    stop();
    m_active = true;
    const quint64 generation = m_generation;
    Clock &c = clock();
    if (auto *virtualclock = qobject_cast<VirtualClock *>(&c)) {
        m_due = c.monotonicMs() + m_interval;
        m_virtual = connect(virtualclock, &VirtualClock::advanced, this, [this, generation](qint64 now) {
            if (now < m_due)
                return;
            disconnect(m_virtual);
            // Queued so that timeout comes from the event loop, not from inside advance().
            QMetaObject::invokeMethod(this, [this, generation] { fire(generation); }, Qt::QueuedConnection);
        });
        return;
    }
    m_real.start(m_interval);
}

void ClockTimer::stop()
{
    ++m_generation;
    m_active = false;
    m_real.stop();
    disconnect(m_virtual);
}

void ClockTimer::fire(quint64 generation)
{
    // A stop or a new start since it came due cancels it.
    if (!m_active || generation != m_generation)
        return;
    m_active = false;
    emit timeout();
}

} // namespace platform
