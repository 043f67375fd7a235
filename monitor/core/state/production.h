#pragma once
// Values of the firmware and production windows that the core keeps for them.

#include <QString>

namespace core {

struct ProductionState {
    qint16 specialdewarcal = 0;       // entered in the production window
    qint16 specialdewarliters = 0;
    qint16 upgrademethod = 0;         // 0 none, 1 serial bootloader, 2 AVR programmer
    QString avrprogrammer;
    QString avrport;
    QString avrprogrammername;
    bool braskoformloading = false;
    bool specialdewarcmbusy = false;
};

} // namespace core
