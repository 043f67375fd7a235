#pragma once
// Working mode 22: the pump regulates its main sensor onto the set point by itself and doses
// through its injector. After waking it settles (PID busy), adjusts its zero flow, marks the
// zero flow as set, and from then on runs the injector cycle: idle, starting, a run, a short
// after-run, idle again. The values live in the pump's RAM, where the monitor reads them;
// parameters are read back from RAM every second, so written bytes take effect.

#include <random>

namespace sim {

class PumpModel;

struct InjectorCycle {
    int runSeconds = 130;
    int idleSeconds = 90;
    bool on = true;
};

class InjectorRegulation {
public:
    static constexpr int SettleSeconds = 20;     // PID state 2 after waking
    static constexpr int AdjustSeconds = 30;     // PID state 1, the zero flow moves
    static constexpr int StartingSeconds = 5;    // busy byte 1..99 before a run
    static constexpr int AfterSeconds = 2;       // busy byte 115 after a run

    enum class Step { Idle, Starting, Run, After };

    // The pump woke up (switched on, or started): settle again.
    void wake();
    // One second of the pump's life; only called in working mode 22.
    void secondPassed(PumpModel &pump);

    InjectorCycle cycle() const { return m_cycle; }
    void setCycle(const InjectorCycle &cycle);

    bool ready() const { return m_awakeSeconds > SettleSeconds + AdjustSeconds + 1; }
    Step step() const { return m_step; }

private:
    void runCycle(PumpModel &pump);
    void beginRun(PumpModel &pump);
    void followSetPoint(PumpModel &pump, bool asleep);
    void followPressure(PumpModel &pump);
    int random(int span) { return int(m_random() % unsigned(span)); }

    InjectorCycle m_cycle;
    bool m_asleep = false;
    int m_awakeSeconds = 0;
    Step m_step = Step::Idle;
    int m_stepSeconds = 0;
    int m_runSecondsTotal = 0;
    int m_sinceRun = 0;
    int m_integral = 0;
    int m_lastError = 0;
    std::minstd_rand m_random{20240611u};
};

} // namespace sim
