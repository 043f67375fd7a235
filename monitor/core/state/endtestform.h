#pragma once
// The end-test window's copies of the dewar and nozzle calibration (endtestform): boxes and
// labels without handlers that the reply decoder fills.

#include <QString>

namespace core {

struct EndtestformState {
    QString dewarmidboxR, dewarmidboxS, Nozzmidbox;
    QString dewaremptyboxR, dewaremptyboxS, NozzEmptybox;
    QString dewarfullboxR, dewarfullboxS, NozzFullbox;
    QString singlcalnow, autocalnow, nowlabel;
};

} // namespace core
