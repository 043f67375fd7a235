#pragma once
// Identity of the connected pump: firmware version, model code and the values the start-up
// reads once.

#include <QString>

namespace core {

struct PumpIdentity {
    qint16 firmwareversion = 0;       // digits joined (8.62 gives 862); 0 while not read
    qint16 firmwareversioncopy = 0;   // kept after the pump is gone
    bool firmwareabove762 = false;
    qint16 firmwaresubversion = 0;    // the firmware build number
    QString incompatiblewarnedfor;    // the pump (model letter and serial) told its firmware is too old
    QString serialletter;             // model code, first character of the identity text
    qint16 pumpserialnr = 0;
    qint16 dewartype = 0;             // 0 to 15
    qint16 mediumtype = 255;          // 1 liquid argon, 0 nitrogen, 255 not read
    QString pumpinfostring;           // the information text taken while connecting
};

} // namespace core
