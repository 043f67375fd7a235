#pragma once
// Reply bytes and the command layer's own state.

#include <QString>
#include <array>

namespace core {

struct ReplyState {
    // Element k + 1 holds byte k of the last parsed reply (k = 0 to 20); element 0 is never
    // written. Elements past a short reply keep what an earlier reply left there.
    std::array<qint16, 22> replybytes{};
    // Byte k of the reply to pendingreadcommand; element 0 is -1 for "write" and after a
    // time-out of readeeprom.
    std::array<qint16, 101> readreplybytes{};
    QString pendingreadcommand;       // the "re" command readeeprom waits for
    QString answeredreadcommand;      // set when that command's reply was parsed
    qint32 lasttenthtick = 0;         // tenth-of-second count at which waittenth last returned
    bool factsetuprunning = false;    // the factory setup runs: waittenth returns at once
};

} // namespace core
