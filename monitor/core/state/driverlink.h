#pragma once
// The driver link as the core keeps it: the driver object (frmPump.gDrv), a generation that
// changes with every link made or dropped, and the send helper's once-only reports.

#include <QMetaObject>
#include <QString>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <functional>

namespace core {

class PumpDriver;

// A command sent to the driver whose reply has not come yet.
struct SentCommand {
    QString command;
    qint64 at = 0;       // ms, monotonic
    quint32 click = 0;   // the user's action that sent it (0: none)
    QString pump = {};   // a change: the identity of the pump it was given for (empty: none known)
    quint32 link = 0;    // and the driver's link that identity was read in
};

// A box held for later.
struct HeldBox {
    QString title, text;
    bool afterrelink = false;   // it waits while the link is being made again
    bool afteraction = false;   // it waits while a user's action runs (a click and its waits)
    std::function<void()> closed;   // runs once it has been answered
};

struct DriverLinkState {
    PumpDriver *gDrv = nullptr;       // not owned; set through attachDriver/detachDriver
    quint32 generation = 0;
    bool nolinklogged = false;        // "no driver" logged for this link
    bool refusedboxshown = false;     // the refused-send box is up until a send succeeds again
    // The user's actions (a click, a key) that sent changes, numbered; those told in a box (one
    // box each), the latest last.
    quint32 click = 0;
    bool clickopen = false;           // changes sent now belong to click (outside a user action)
    QList<QPair<quint64, quint32>> actionclicks;   // the click of each user action (platform::useraction)
    bool resending = false;           // a kept change is being sent again:
    quint32 resendclick = 0;          // it belongs to the action that sent it first
    QString resendpump;               // and goes only to the pump it was given for
    quint32 resendlink = 0;           // as seen in that link
    QList<quint32> toldclicks;
    int bracketdepth = 0;             // driver bracket (blokdriverevents) held
    int decodingdepth = 0;            // a pump reply being decoded (DecodingReply)
    int startupdepth = 0;             // start-ups running (StartupHold)
    bool relinking = false;           // the link is being made again after a fault
    // Held until the scheduler's pass and the bracket have returned (afterpass.h).
    QList<HeldBox> heldboxes;
    QList<std::function<void()>> afterpassjobs;
    bool flushscheduled = false;      // the zero-timer that runs them is armed
    bool boxshowing = false;          // a held box is open
    bool refusedsince = false;        // refusalstart holds the first refusal of a run of them
    qint64 refusalstart = 0;          // ms, monotonic
    // A user's changes the driver did not confirm, until their replies come (else sent again
    // once it answers again), and a user's reads that could not go out (the driver did not
    // answer, or held its queue): sent again once the pump's replies come again.
    QList<SentCommand> unconfirmed;
    QStringList readbacks;
    qint64 answeredat = -1;           // ms, monotonic: the driver answered again (-1: not since)
    qint64 lastfollowup = -1;         // ms, monotonic: the last time they were sent (-1: never)
    bool followupscheduled = false;
    // This monitor's commands in the driver's queue, oldest first (writes twice, as queued).
    QList<SentCommand> outstanding;
    // The user's commands (changes and reads) the driver took, until their replies come.
    QList<SentCommand> usersent;
    // The user's changes whose first copy's reply came: the driver may still drop the other copy,
    // which leaves the change carried out all the same.
    QStringList carriedout;
    // The user's changes the driver dropped (its queue emptied, a line lost before the pump
    // answered) or refused while it reopens its lost line, oldest first: sent again once a
    // reply of the pump has come after them.
    QList<SentCommand> lostwrites;
    bool replysincelost = false;
    // The user's actions whose changes are kept so, each with its first change: each gets one
    // box when they are not sent after all (another pump, the link down, no pump confirmed),
    // none when they go out.
    QList<SentCommand> outcomeawaited;
    // The pump's identity reply as last seen on this link (the pump on the line; the pump shown
    // is SharedState::shown). Each kept change goes only to the pump it was given for; a pump
    // linked anew holds them until its identity is read.
    QString identity;
    quint32 identitylink = 0;         // the driver's link it was read in
    // A pump linked anew has not answered its identity yet: nothing of it is shown meanwhile.
    bool identityawaited = false;
    QMetaObject::Connection droppedconnection;
    QMetaObject::Connection unknownconnection;
    qint64 lastreplyat = -1;          // ms, monotonic: the pump's last reply (-1: none on this link)
    bool readspaused = false;         // the timed work's reads wait for a long queue (logged once)
    QMetaObject::Connection readyconnection;
    QMetaObject::Connection goneconnection;
    QMetaObject::Connection answeringconnection;
};

} // namespace core
