/*
 * Implements the clock service. SystemClock reads Qt's wall clock and a process-wide
 * QElapsedTimer. VirtualClock keeps a millisecond counter that only advance() moves, and derives
 * the date and time of day from that counter plus a midnight offset. clock() returns whichever
 * clock setClock installed, or else a static SystemClock. Waits with events run nested event loops
 * that end on a single-shot timer, or for the virtual clock on the advanced signal reaching the
 * wait's end.
 */
#include "clock.h"

#include "userinput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace platform {

namespace {

QElapsedTimer &monotonic()
{
    // Started on first use, so monotonicMs counts from the first call that reaches it, not from
    // program start.
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t;
}

Clock *installed = nullptr;

} // namespace

qint64 SystemClock::monotonicMs() const
{
    return monotonic().elapsed();
}

double SystemClock::secondsSinceMidnight() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QTime SystemClock::timeOfDay() const
{
    return QTime::currentTime();
}

QDate SystemClock::date() const
{
    return QDate::currentDate();
}

QDateTime SystemClock::dateTime() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::wait(int ms, bool processEvents)
{
    // A zero or negative wait still lets pending events run once when asked, and otherwise returns
    // at once.
    if (ms <= 0) {
        if (processEvents && QCoreApplication::instance())
            QCoreApplication::processEvents(eventflags());
        return;
    }
    if (!processEvents || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(eventflags());
}

VirtualClock::VirtualClock(QObject *parent) : Clock(parent) {}

qint64 VirtualClock::monotonicMs() const
{
    return m_now;
}

double VirtualClock::secondsSinceMidnight() const
{
    return timeOfDay().msecsSinceStartOfDay() / 1000.0;
}

namespace {
constexpr qint64 dayMs = 24LL * 3600 * 1000;
}

QTime VirtualClock::timeOfDay() const
{
    // The double modulo keeps the result within one day even when setTimeOfDay made the offset
    // negative; e.g. -1000 gives 86399000, which is 23:59:59.
    const qint64 ms = (msSinceFirstMidnight() % dayMs + dayMs) % dayMs;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDate VirtualClock::date() const
{
    const qint64 ms = msSinceFirstMidnight();
    // Rounds toward minus infinity, so -1 ms is day -1 (the day before m_firstDate) rather than
    // day 0.
    const qint64 days = ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
    return m_firstDate.addDays(days);
}

QDateTime VirtualClock::dateTime() const
{
    return QDateTime(date(), timeOfDay());
}

void VirtualClock::wait(int ms, bool processEvents)
{
    const qint64 end = m_now + qMax(0, ms);
    // Without an event loop nothing else could advance the clock, so the wait moves it itself.
    if (!processEvents || !QCoreApplication::instance()) {
        advance(end - m_now);
        return;
    }
    if (m_now >= end) {
        QCoreApplication::processEvents(eventflags());
        return;
    }
    QEventLoop loop;
    auto c = connect(this, &VirtualClock::advanced, &loop, [&loop, end](qint64 now) {
        if (now >= end)
            loop.quit();
    });
    loop.exec(eventflags());
    disconnect(c);
}

void VirtualClock::advance(qint64 ms)
{
    if (ms <= 0)
        return;
    m_now += ms;
    emit advanced(m_now);
}

void VirtualClock::setTimeOfDay(const QTime &t)
{
    const QDate today = date();
    m_midnightOffsetMs = t.msecsSinceStartOfDay() - m_now;
    m_firstDate = today;
}

void VirtualClock::setDate(const QDate &d)
{
    m_firstDate = m_firstDate.addDays(d.toJulianDay() - date().toJulianDay());
}

Clock &clock()
{
    if (installed)
        return *installed;
    static SystemClock system;
    return system;
}

void setClock(Clock *c)
{
    installed = c;
}

} // namespace platform
