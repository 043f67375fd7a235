#pragma once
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
};

// The same pump in the same working mode: the same letter and mode, and the same identity
// where both are known (the letter and the mode come before it at a start-up).
inline bool sameshown(const ShownPump &shown, const ShownPump &now)
{
    return shown.letter == now.letter && shown.mode == now.mode
           && (shown.identity.isEmpty() || now.identity.isEmpty() || shown.identity == now.identity);
}

} // namespace core
