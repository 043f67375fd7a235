#pragma once
// Time for the whole system. Durations and waits run on a monotonic clock; the time of day
// (seconds since midnight, which the pump software uses as its timer) only where a caller
// shows or needs it. Tests install a VirtualClock and advance it instead of sleeping.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTime>

namespace platform {

class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clock() override = default;

    virtual qint64 monotonicMs() const = 0;        // never goes back
    virtual double secondsSinceMidnight() const = 0;
    virtual QTime timeOfDay() const = 0;
    // The calendar date; it turns at midnight together with timeOfDay().
    virtual QDate date() const { return QDate::currentDate(); }
    // Date and time of day read together, so that the two never straddle midnight.
    virtual QDateTime dateTime() const { return QDateTime(date(), timeOfDay()); }

    // Waits ms milliseconds. With processEvents the caller's events run meanwhile in a nested
    // event loop; without, the thread blocks (only for short pauses).
    virtual void wait(int ms, bool processEvents) = 0;
};

class SystemClock : public Clock {
    Q_OBJECT
public:
    using Clock::Clock;
    qint64 monotonicMs() const override;
    double secondsSinceMidnight() const override;
    QTime timeOfDay() const override;
    QDate date() const override;
    QDateTime dateTime() const override;
    void wait(int ms, bool processEvents) override;
};

// A clock that moves only when told. A wait with events runs a nested event loop until a
// call to advance() (from a timer, another event or another thread) carries the clock past
// the wait's end; a wait without events advances the clock itself.
class VirtualClock : public Clock {
    Q_OBJECT
public:
    explicit VirtualClock(QObject *parent = nullptr);
    qint64 monotonicMs() const override;
    double secondsSinceMidnight() const override;
    QTime timeOfDay() const override;
    QDate date() const override;
    QDateTime dateTime() const override;
    void wait(int ms, bool processEvents) override;

    void advance(qint64 ms);
    void setTimeOfDay(const QTime &t);      // keeps the date
    void setDate(const QDate &d);           // keeps the time of day; 2024-01-01 until set

signals:
    void advanced(qint64 nowMs);

private:
    qint64 m_now = 0;
    qint64 m_midnightOffsetMs = 0;   // time of day at m_now == 0, in ms since midnight
    QDate m_firstDate{2024, 1, 1};   // the date at m_now == 0
    qint64 msSinceFirstMidnight() const { return m_midnightOffsetMs + m_now; }
};

Clock &clock();                 // the installed clock (a SystemClock unless replaced)
void setClock(Clock *c);        // nullptr restores the system clock; the caller keeps ownership

} // namespace platform
