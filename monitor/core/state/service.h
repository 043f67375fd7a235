#pragma once
// The small service window's bars: ranges set at start-up, values by the bar display.

namespace core {

struct ServiceState {
    double BarPA0min = 0, BarPA0max = 100, BarPA0value = 0;   // vessel sensor counts
    double BarPA1min = 0, BarPA1max = 100, BarPA1value = 0;   // TMB sensor counts
};

} // namespace core
