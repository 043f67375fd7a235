#pragma once
// The pump command layer: the two send helpers every window uses, the blocking EEPROM read, the
// wait for the driver's queue and the waits that pace the monitor. Every wait that passes events
// is a nested event loop with a deadline on the clock service; elapsed time is monotonic, so no
// wait ends early at midnight.

#include "coreerror.h"

#include <QString>

namespace core {

// Sends a command line (no CR) through the driver unless blockpumpcommands is set. True when
// the driver took it. Without a link, or with the driver gone, nothing is sent (logged once per
// link). A refusal by the driver shows "error in sending pump command" followed by the command
// once, until a send succeeds again; later refusals are logged.
bool sendpumpcommand(const QString &text);
// The same, also while blockpumpcommands is set.
bool sendpumpcommandnow(const QString &text);

// Reads count EEPROM bytes from address ("re <addr> <count>" in lower-case hexadecimal): sends
// the command, re-sends it after each second without an answer and gives up after 5 s. Returns
// the first byte read, or -1 (readreplybytes(0) = -1 too) on a time-out.
qint16 readeeprom(qint32 address, qint16 count);
// The reply decoder's step for readeeprom: when command is the pending read, parses its data
// into readreplybytes and marks it answered. A bad pair in the data is returned as an error and
// the read stays unanswered.
Status takereadreply(const QString &command, const QString &buffer);

// Waits, with normal commands blocked, until the driver has sent every queued client command
// (asking every 20 ms), at most about 5 s; then a box and the caller goes on. The block flag is
// back as it was on every exit.
void waitdriverqueue();

void waitbusy(float seconds);          // passes no events
void waitseconds(float seconds);       // passes events
void waitsecondsfast(float seconds);   // passes events
void waittenth();                      // until the next tenth of a second (at once in the factory setup)

// Lets pending events run once.
void passevents();

// Raises blockpumpcommands for its lifetime. On every way out (a failure included) the flag is
// put back as it was (Restore), lowered (Lower: the work that lowers it at its end), or, for a
// sequence whose own end steps lower it, lowered only when a failure unwinds it
// (LowerOnFailure). A raised flag left behind would keep every later command from the pump.
class CommandsBlocked {
public:
    enum class Then { Restore, Lower, LowerOnFailure };
    explicit CommandsBlocked(Then then);
    ~CommandsBlocked();
    CommandsBlocked(const CommandsBlocked &) = delete;
    CommandsBlocked &operator=(const CommandsBlocked &) = delete;

private:
    Then m_then;
    bool m_saved;
    int m_failures;
};

} // namespace core
