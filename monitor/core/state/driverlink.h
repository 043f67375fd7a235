#pragma once
// The driver link as the core keeps it: the driver object (frmPump.gDrv), a generation that
// changes with every link made or dropped, and the send helper's once-only reports.

#include <QMetaObject>
#include <QString>
#include <QList>
#include <QtGlobal>

#include <functional>

namespace core {

class PumpDriver;

// A box held for later.
struct HeldBox {
    QString title, text;
    bool afterrelink = false;   // it waits while the link is being made again
};

struct DriverLinkState {
    PumpDriver *gDrv = nullptr;       // not owned; set through attachDriver/detachDriver
    quint32 generation = 0;
    bool nolinklogged = false;        // "no driver" logged for this link
    bool refusedboxshown = false;     // the refused-send box is up until a send succeeds again
    int bracketdepth = 0;             // driver bracket (blokdriverevents) held
    int startupdepth = 0;             // start-ups running (StartupHold)
    bool relinking = false;           // the link is being made again after a fault
    // Held until the scheduler's pass and the bracket have returned (afterpass.h).
    QList<HeldBox> heldboxes;
    QList<std::function<void()>> afterpassjobs;
    bool flushscheduled = false;      // the zero-timer that runs them is armed
    bool boxshowing = false;          // a held box is open
    bool refusedsince = false;        // refusalstart holds the first refusal of a run of them
    qint64 refusalstart = 0;          // ms, monotonic
    QMetaObject::Connection readyconnection;
    QMetaObject::Connection goneconnection;
};

} // namespace core
