#pragma once
// Refresh items and edit holds.

#include <array>
#include <QtGlobal>

namespace core {

struct RefreshState {
    // Per item: 0 free, 1 to 49 counted down per refresh tick (read at 0), 50 and above held.
    std::array<qint16, 51> refreshcounters{};
    bool refreshenabled = false;      // set when the start-up parameter fetch succeeded
    qint16 roundrobinitem = 0;        // item last chosen by the round robin
    qint16 lastscheduleditem = 0;     // item last held, left or released (diagnosis)
};

} // namespace core
