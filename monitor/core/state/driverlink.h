#pragma once
// The driver link as the core keeps it: the driver object (frmPump.gDrv), a generation that
// changes with every link made or dropped, and the send helper's once-only reports.

#include <QMetaObject>
#include <QString>
#include <QList>
#include <QPair>
#include <QtGlobal>

namespace core {

class PumpDriver;

struct DriverLinkState {
    PumpDriver *gDrv = nullptr;       // not owned; set through attachDriver/detachDriver
    quint32 generation = 0;
    bool nolinklogged = false;        // "no driver" logged for this link
    bool refusedboxshown = false;     // the refused-send box is up until a send succeeds again
    int bracketdepth = 0;             // driver bracket (blokdriverevents) held
    QList<QPair<QString, QString>> heldboxes;   // title and text of boxes held by the bracket
    QMetaObject::Connection readyconnection;
    QMetaObject::Connection goneconnection;
};

} // namespace core
