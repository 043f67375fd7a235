/*
 * Runs working mode 22 one second at a time by reading and writing the pump's RAM through
 * PumpModel. Each secondPassed call advances the wake phases (settle, zero-flow adjustment,
 * zero-set mark) and then the injector cycle, then moves the main sensor, the PID terms and the
 * injector pressure one step toward their targets. Set point, Td, PID factors, zero flow, lock
 * byte and boost time are read back from RAM on every step and each result is written there.
 * Across seconds the object keeps only the phase, step timing, integral, last error and run
 * totals. Run counts come from a fixed-seed generator, so each instance draws the same sequence.
 */
#include "regulation.h"

#include "memorymap.h"
#include "pumpmodel.h"

#include <algorithm>
#include <cmath>

namespace sim {

using namespace mem;

namespace {

constexpr int ZeroSetMark = 120;     // busy byte while the zero flow is taken over
// The busy byte through a run; AfterMark is the busy byte of the two after-run seconds.
constexpr int RunMark = 100;
constexpr int AfterMark = 115;
constexpr double IdlePressure = 6.0; // mbar
constexpr double RunPressureLevel = 26.0;
constexpr int RunDip = 6;            // counts the main sensor runs below its set point
constexpr int SleepWarming = 40;     // counts a sleeping pump's sensor warms up

int byteOf(const PumpModel &pump, int address)
{
    return quint8(pump.ram(address, 1).at(0));
}

// Words are little-endian: bytes 0x34, 0x12 read as 0x1234.
int wordOf(const PumpModel &pump, int address)
{
    const QByteArray b = pump.ram(address, 2);
    return quint8(b[0]) | quint8(b[1]) << 8;
}

void putByte(PumpModel &pump, int address, int value)
{
    pump.setRam(address, QByteArray(1, char(value)));
}

void putWord(PumpModel &pump, int address, int value)
{
    QByteArray b(2, '\0');
    b[0] = char(value & 0xff);
    b[1] = char((value >> 8) & 0xff);
    pump.setRam(address, b);
}

// 8.8 with the fraction first; 16.8 adds a high byte of the whole part.
double fixedOf(const PumpModel &pump, int address)
{
    // Only the fraction byte and the low whole byte are read: bytes 0x80, 0x06 give 6 + 128/256 =
    // 6.5.
    return byteOf(pump, address + 1) + byteOf(pump, address) / 256.0;
}

void putFixed(PumpModel &pump, int address, double value, int bytes)
{
    // Rounds to the nearest 1/256. A negative value leaves its two's complement in the bytes: -1.5
    // scales to -384 and writes 0x80, 0xfe.
    const int scaled = int(std::lround(value * 256.0));
    QByteArray b;
    b += char(scaled & 0xff);
    b += char((scaled >> 8) & 0xff);
    if (bytes == 3)
        b += char((scaled >> 16) & 0xff);
    pump.setRam(address, b);
}

} // namespace

// Clears the phase and step timing only; the count since the last run, the integral and the run
// totals carry over.
void InjectorRegulation::wake()
{
    m_asleep = false;
    m_awakeSeconds = 0;
    m_step = Step::Idle;
    m_stepSeconds = 0;
}

void InjectorRegulation::setCycle(const InjectorCycle &cycle)
{
    m_cycle = cycle;
    // Run time is held at 1 second or more and idle time at 0 or more. An idle time of 0 still
    // leaves one idle second after each after-run, because the step change into Idle counts as its
    // first second.
    m_cycle.runSeconds = std::max(1, cycle.runSeconds);
    m_cycle.idleSeconds = std::max(0, cycle.idleSeconds);
}

void InjectorRegulation::secondPassed(PumpModel &pump)
{
    // A switched-off pump counts as asleep and drops back to idle, so the next second with the
    // pump on restarts the settling through wake.
    if (!pump.pumpOn()) {
        m_asleep = true;
        m_step = Step::Idle;
        putByte(pump, PidState, 2);
        putByte(pump, SensorBusy, 0);
        ++m_sinceRun;
    } else {
        if (m_asleep)
            wake();
        ++m_awakeSeconds;
        // With the constants as they stand, t 1..20 settles, 21..50 adjusts, 51 marks the zero
        // flow as set, and from 52 on the cycle runs, which is when ready() turns true.
        const int t = m_awakeSeconds;
        if (t <= SettleSeconds) {
            putByte(pump, PidState, 2);
            ++m_sinceRun;
        } else if (t <= SettleSeconds + AdjustSeconds) {
            putByte(pump, PidState, 1);
            // A nonzero lock byte keeps the zero flow where it stands.
            if (byteOf(pump, ZeroFlowLock) == 0) {
                // The zero flow wanders up and back while the pump adjusts it.
                const double step = (t - SettleSeconds - 1) % 30 < 15 ? 1 / 16.0 : -1 / 16.0;
                // It climbs 1/16 a second for t 21..35 and falls for t 36..50, so it ends where it
                // began unless the 0..255 clamp cut a step.
                putFixed(pump, ZeroFlow, std::clamp(fixedOf(pump, ZeroFlow) + step, 0.0, 255.0), 2);
            }
            ++m_sinceRun;
        } else if (t == SettleSeconds + AdjustSeconds + 1) {
            putByte(pump, PidState, 0);
            putByte(pump, SensorBusy, ZeroSetMark);
            ++m_sinceRun;
        } else {
            putByte(pump, PidState, 0);
            runCycle(pump);
        }
    }
    // During a run the off counters hold their last values; otherwise they show seconds and
    // minutes since the last run ended, capped at 255.
    if (m_step != Step::Run) {
        putByte(pump, OffSeconds, std::min(m_sinceRun, 255));
        putByte(pump, OffMinutes, std::min(m_sinceRun / 60, 255));
    }
    followSetPoint(pump, m_asleep);
    followPressure(pump);
}

void InjectorRegulation::runCycle(PumpModel &pump)
{
    // With the cycle off the pump stays idle, and the step timing starts from zero when the cycle
    // is turned on again.
    if (!m_cycle.on) {
        m_step = Step::Idle;
        m_stepSeconds = 0;
        putByte(pump, SensorBusy, 0);
        ++m_sinceRun;
        return;
    }
    // At most one step change happens each second: a step ends once its seconds pass its length,
    // and the new step counts that second as its first. With idleSeconds 90, idle lasts 90 seconds
    // and the 91st is Starting's first.
    ++m_stepSeconds;
    const auto next = [this](Step s) {
        m_step = s;
        m_stepSeconds = 1;
    };
    if (m_step == Step::Idle && m_stepSeconds > m_cycle.idleSeconds)
        next(Step::Starting);
    else if (m_step == Step::Starting && m_stepSeconds > StartingSeconds) {
        next(Step::Run);
        beginRun(pump);
    } else if (m_step == Step::Run && m_stepSeconds > m_cycle.runSeconds) {
        next(Step::After);
        // The off count restarts as the after-run begins, and the After case below makes it 1 in
        // that same second.
        m_sinceRun = 0;
    } else if (m_step == Step::After && m_stepSeconds > AfterSeconds)
        next(Step::Idle);

    switch (m_step) {
    case Step::Idle:
        putByte(pump, SensorBusy, 0);
        ++m_sinceRun;
        break;
    case Step::Starting:
        // Over the five starting seconds the busy byte reads 1, 25, 50, 74, 99.
        putByte(pump, SensorBusy, 1 + 98 * (m_stepSeconds - 1) / (StartingSeconds - 1));
        ++m_sinceRun;
        break;
    case Step::Run: {
        putByte(pump, SensorBusy, RunMark);
        ++m_runSecondsTotal;
        putByte(pump, OnSeconds, std::min(m_stepSeconds, 255));
        putByte(pump, OnMinutes, std::min(m_runSecondsTotal / 60, 255));
        putWord(pump, OpenCounts, 140 + random(30));
        putWord(pump, ClosedCounts, 260 + random(40));
        putWord(pump, SensorHighCount, 590 + random(20));
        putWord(pump, SensorLowCount, 115 + random(10));
        putWord(pump, AdcPin2, 295 + random(10));
        if (m_stepSeconds % 10 == 0)
            putByte(pump, DoseCounter, (byteOf(pump, DoseCounter) + 1) & 0xff);
        // The volume count is a 16.8 number that grows by 0.5 a second: 3 and 128/256 becomes 4
        // and 0.
        const double volume = wordOf(pump, VolumeCount) + byteOf(pump, VolumeCountFraction) / 256.0 + 0.5;
        putByte(pump, VolumeCountFraction, int(std::lround((volume - std::floor(volume)) * 256)) & 0xff);
        putWord(pump, VolumeCount, int(std::floor(volume)));
        putFixed(pump, BoostMinCountdown, std::max(0.0, fixedOf(pump, BoostMinCountdown) - 1.0), 2);
        break;
    }
    case Step::After:
        putByte(pump, SensorBusy, AfterMark);
        ++m_sinceRun;
        break;
    }
}

void InjectorRegulation::beginRun(PumpModel &pump)
{
    // The pressure at run start is the reference for PressureNow and PressureDifference.
    putFixed(pump, StartPressure, fixedOf(pump, PresentPressure), 2);
    putByte(pump, OnSeconds, 0);
    putByte(pump, VolumeCountFraction, 0);
    putWord(pump, VolumeCount, 0);
    putFixed(pump, BoostMinCountdown, byteOf(pump, BoostMinTime), 2);
}

// The main sensor follows the compensated set point with the lag of the Td in use, and the
// PID's terms, flow wanted, boosts and heat regulation follow the sensor.
void InjectorRegulation::followSetPoint(PumpModel &pump, bool asleep)
{
    const int setPoint = wordOf(pump, TemComp);
    // A sleeping pump's sensor drifts 40 counts above the set point, and a running injector pulls
    // it 6 below.
    const int target = asleep ? setPoint + SleepWarming : setPoint - (m_step == Step::Run ? RunDip : 0);
    int main = wordOf(pump, AnalogMain);
    const int td = std::max(1, byteOf(pump, TdInUse));
    // The sensor moves 1/Td of the way each second, and at least one count. With set point 500,
    // main 520 and Td 4 it reads 515; a gap of 3 with Td 4 still moves by 1.
    int move = (target - main) / td;
    if (move == 0 && target != main)
        move = target > main ? 1 : -1;
    main = std::clamp(main + move, 0, 1023);
    putWord(pump, AnalogMain, main);

    const int error = main - setPoint;                  // warmer than wanted: more flow
    const int p = std::clamp(byteOf(pump, PFactor6) * error, -32767, 32767);
    if (!asleep)
        m_integral = std::clamp(m_integral + byteOf(pump, IFactor6) * error / 4, -4000, 4000);
    const int d = std::clamp(byteOf(pump, DFactor6) * (error - m_lastError), -32767, 32767);
    m_lastError = error;
    putWord(pump, PidTermP, p);
    putWord(pump, PidTermI, m_integral);
    putWord(pump, PidTermD, d);
    const int total = std::clamp(p + m_integral / 8 + d, -32767, 32767);
    putWord(pump, PidTotal, total);

    const double zero = fixedOf(pump, ZeroFlow);
    // Each 32 counts of the total add one to the flow, within -8 to +14: a total of 64 adds 2.0.
    const double add = std::clamp(total / 32.0, -8.0, 14.0);
    const double flow = zero + add;
    // Flow wanted: whole part first, fraction last.
    const int scaled = int(std::lround(flow * 256.0));
    // A flow of 10.25 scales to 0x000a40 and is stored as 0x0a, 0x00, 0x40.
    QByteArray wanted(3, '\0');
    wanted[0] = char((scaled >> 8) & 0xff);
    wanted[1] = char((scaled >> 16) & 0xff);
    wanted[2] = char(scaled & 0xff);
    pump.setRam(FlowWanted, wanted);
    putFixed(pump, PidFlowAdd, add, 3);
    putFixed(pump, PidIncrease, std::clamp(error * 0.25, -3.0, 5.0), 3);
    putFixed(pump, InjectorBoost, m_step == Step::Run ? 2.5 : 0.0, 3);
    // Heat regulation shows 0 while the sensor is within 4 counts of the set point.
    putByte(pump, HeatRegulation, std::abs(error) <= 4 ? 0 : 1);
    putByte(pump, PidCounter, (byteOf(pump, PidCounter) + 1) & 0xff);
}

// The pressure in front of the injector builds up in a run and falls back after it.
void InjectorRegulation::followPressure(PumpModel &pump)
{
    const bool run = m_step == Step::Run && !m_asleep;
    const double target = run ? RunPressureLevel : IdlePressure;
    // The present pressure is signed 8.8: a whole byte of 128 or more stands for a negative value.
    double present = byteOf(pump, PresentPressure + 1) + byteOf(pump, PresentPressure) / 256.0;
    if (present >= 128)
        present -= 256;
    // The pressure closes a quarter of the gap each second: from 6 toward 26 it reads 11, then
    // 14.75.
    present += (target - present) / 4.0;
    putFixed(pump, PresentPressure, present, 2);
    const double start = fixedOf(pump, StartPressure);
    putFixed(pump, PressureNow, present - start, 2);
    const int difference = int(std::lround(present - start));
    putByte(pump, PressureDifference, difference & 0xff);
    if (run)
        putFixed(pump, RunPressure, present, 2);
}

} // namespace sim
