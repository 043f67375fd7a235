#pragma once
// Identity of the connected pump: firmware version, model code and the values the start-up
// reads once.

#include <QHash>
#include <QString>

namespace core {

// A control the firmware gate hid, and what it showed before: a later pump whose known version
// does not hide it gets it back.
struct GateHide {
    bool shownbefore = true;
    qint16 version = 0;   // the version that hid it; 0 while the version was not known
    int link = 0;         // PumpIdentity::gatelink when it was hidden
    int loads = 0;        // its window's load count then: a window loaded since shows its design
};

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
    int gatelink = 0;                 // counts the pumps linked anew (each may be another)
    QHash<QString, GateHide> gatehidden;   // by "window.control"
};

} // namespace core
