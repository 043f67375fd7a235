#pragma once
// The refresh scheduler and edit holds: a round robin that re-reads one group of the pump's
// parameters (a refresh item) per port-B or current-timer reply, and per-item counters that
// keep the reply decoder off a field the user is editing and re-read it a few main ticks after
// the edit. Also the two follow-up polls the decoder triggers.

#include <QString>
#include <QStringList>

namespace core {

// The read commands of a refresh item, in the order they are sent (none for 2, 7, 11, 104 and
// any number without a table row).
QStringList refreshitemcommands(int item);

void holdrefresh(qint16 item);     // counter 5 (while refreshenabled)
void refreshsoon(qint16 item);     // counter 2 (while refreshenabled)
void releaserefresh(qint16 item);  // counter 0 (while refreshenabled, items below 50)
void releaseallrefresh();          // every counter 0
void holdallrefresh();             // every counter 5

// One countdown step and the diagnosis text; once per main tick.
void refreshtick();
// Sends the read commands of item; item 0 (while refreshenabled) lets the round robin choose
// the next item that is not held and writes it back.
void readpumpitem(qint16 &item);
// Reads items 1 to 14 and 100 to 106, events between items; the round robin then goes on
// from item 1.
void readallpumpitems();

// After each on-time reply: "rm 214 6", the remote command files, "rm 310 8" on an M24;
// nothing while a ping is pending or commands are blocked.
void afterontimepoll();
// After each RAM timer-preset reply: two factory polls while facsetform is visible.
void facsetpoll();

} // namespace core
