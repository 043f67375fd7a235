#pragma once
// Virtual time for the monitor's tests: installs a VirtualClock for its lifetime. Time moves
// only by advance(), or, once run() was called, by a step each time the event loop turns (so
// that a wait that passes events ends after its virtual duration at once in real time).
// Callbacks can be set at virtual times (at, every): a scripted reply, the scheduler's passes.

#include "clock.h"

#include <QObject>
#include <QTime>
#include <functional>
#include <vector>

namespace coretest {

class VirtualTime {
public:
    explicit VirtualTime(const QTime &timeOfDay = QTime(10, 0));
    ~VirtualTime();
    VirtualTime(const VirtualTime &) = delete;
    VirtualTime &operator=(const VirtualTime &) = delete;

    platform::VirtualClock &clock() { return m_clock; }
    qint64 now() const { return m_clock.monotonicMs(); }
    // Moves time on by ms in steps of 1 ms, running the callbacks that come due.
    void advance(qint64 ms);

    // From now on each turn of the event loop moves time on by stepMs.
    void run(int stepMs = 1);
    void stop();

    // fn once, when time reaches now + ms.
    void at(qint64 ms, std::function<void()> fn);
    // fn every ms from now on (first at now + ms).
    void every(qint64 ms, std::function<void()> fn);
    void clearCallbacks() { m_callbacks.clear(); }

private:
    struct Callback {
        qint64 due;
        qint64 period;   // 0: once
        std::function<void()> fn;
    };
    void fireDue(qint64 now);

    // Moves the clock on a step each time the event loop turns, also inside a nested loop that
    // one of its own steps started (a timer would not fire again there).
    class Ticker : public QObject {
    public:
        explicit Ticker(VirtualTime &owner) : m_owner(owner) {}
        void start();
        void stop() { m_running = false; }

    protected:
        bool event(QEvent *e) override;

    private:
        VirtualTime &m_owner;
        bool m_running = false;
        bool m_posted = false;
    };

    platform::VirtualClock m_clock;
    Ticker m_ticker{*this};
    int m_step = 1;
    std::vector<Callback> m_callbacks;
};

} // namespace coretest
