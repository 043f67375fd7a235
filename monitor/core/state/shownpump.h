#pragma once
// The pump the windows show, as one record: what they are laid out for (its model letter and
// working mode), the identity a change is given for, and the driver's link that identity was
// read in. A change goes only to the pump whose rows and values the user clicked on: the record
// is taken whole, from the pump answering, when a pump's working mode is laid out or its
// firmware version is taken (the gate's rows offered), and the version is taken only once the
// identity of the pump linked anew has been read. Until then the record stays the last pump's
// (its layout and values are on the screen), and a change given meanwhile is for it: it goes
// out only when that pump answers again, and is told otherwise.
//
// The one test of "the same pump" for what the windows show: a window laid out for a pump is
// laid out again only for another one, judged by what the pump itself answered: its identity
// reply (model letter, date, serial, sensor and dewar codes), its model letter and its working
// mode. A pump linked anew that answers the same (a USB hiccup, a driver restarted, its
// information text taken again) is the pump shown: nothing is laid out again for it.

#include <QString>
#include <QtGlobal>

namespace core {

struct ShownPump {
    QString identity;   // the identity reply as read; empty while it is not known
    QString letter;     // the model letter
    qint32 mode = -1;   // the working mode; -1 none laid out
    quint32 link = 0;   // the driver's link the identity was read in (the pump seen in; 0: none)
};

// The same pump in the same working mode: the same letter and mode, and the same identity
// where both are known (the letter and the mode come before it at a start-up).
inline bool sameshown(const ShownPump &shown, const ShownPump &now)
{
    return shown.letter == now.letter && shown.mode == now.mode
           && (shown.identity.isEmpty() || now.identity.isEmpty() || shown.identity == now.identity);
}

} // namespace core
