#pragma once
// The pump command layer: the two send helpers every window uses, the blocking EEPROM read, the
// wait for the driver's queue and the waits that pace the monitor. Every wait that passes events
// is a nested event loop with a deadline on the clock service; elapsed time is monotonic, so no
// wait ends early at midnight.

#include "coreerror.h"
#include "userinput.h"

#include <QString>

namespace core {

// Sends a command line (no CR) through the driver unless blockpumpcommands is set. True when
// the driver took it. Without a link, or with the driver gone, nothing is sent (logged once per
// link).
// - The timed work's reads go out without waiting for the driver's answer while the pump's
//   replies come, and wait while the driver's queue is long; every other command waits for
//   the driver's answer, so that a refusal is seen.
// - A user's change of the pump (a write, "pon", "pof" outside the timed work) that the driver
//   refuses, or did not confirm in time, is told in a box after the caller, once until a send
//   succeeds again. One it did not confirm may still be carried out: the user's later changes
//   go out all the same while the driver does not answer, so that it takes them in order.
// - The timed work's refusals are logged; their box comes when they last (or at once when the
//   driver is not holding its writes).
// - A user's change the driver drops after it took it (its queue emptied, the line lost before
//   the pump answered), or refuses while it reopens its lost line, is sent again once the pump
//   answers again: the action's other writes with it, so that a pair stays whole. Only when it
//   is not sent after all (another pump answers, the link goes down, no pump is confirmed) is
//   the action told, in one box with that outcome.
// - A user's change with no driver linked is told.
// - A user's read that could not go out is sent again once the pump's replies come again.
bool sendpumpcommand(const QString &text);
// The same, also while blockpumpcommands is set.
bool sendpumpcommandnow(const QString &text);
// A user's change that cannot go out for want of a driver link: told as sendpumpcommand tells
// it (the command, or the start of it when the setting has no value to write).
void tellnolink(const QString &command);
// A user's timer preset (minutes), feeding height and fill-line length (the pump's register
// values): the writes the driver's SetTimer, Setpumpheightcalibrate and Setafvoerlengtecalibrate
// queue, sent by the monitor as the user's changes, for the pump shown at the click only (also
// while commands are blocked, as those members are). Told as the user's writes are when there
// is no link or they are refused or dropped. False when a write did not reach the driver.
bool settimer(qint16 minutes);
bool setfeedingheight(qint16 value);
bool setfeedinglength(qint16 value);

// True while the monitor's own timed work runs: a pass of the master scheduler, a driver
// bracket, or the decoding of a pump reply. Its commands come again by themselves. A key or a
// click handled inside it (in a box it opened) is the user's: what that sends is not timed work.
bool timedwork();

// Raised while a reply of the pump is decoded. The user's input waits for its end, as it does
// for the other timed work.
class DecodingReply {
public:
    DecodingReply();
    ~DecodingReply();
    DecodingReply(const DecodingReply &) = delete;
    DecodingReply &operator=(const DecodingReply &) = delete;

private:
    platform::UserInputHold m_hold;
};

// The driver raised the pump's reply to command: for the count of this monitor's commands in
// its queue, and the reads to send again.
void replyarrived(const QString &command);
// The pump's identity reply ("re 80 8"): the user's kept changes go only to the pump they were
// meant for.
void identityarrived(const QString &buffer);
// The driver linked a pump anew (another port, its line back, another pump): the user's kept
// changes wait for its identity.
void pumplinkedanew();
// No pump could be confirmed on the line within the driver's bound: the user's kept changes
// are not sent, and each action is told.
void pumpunknown();
// The monitor stopped making its link again by itself without a link: the changes kept for it
// are not sent, and each action is told.
void relinkgivenup();
// The driver answers again after a call timed out.
void driveranswers();
// The driver will not send these commands (any client's): the user's are told and kept.
void commandsdropped(const QStringList &commands);
// Many of this monitor's commands wait in the driver's queue, the oldest for long, while the
// pump's replies come (it answers slowly): the timed work's reads wait meanwhile, so that a
// user's write never queues behind a minute of them.
bool driverqueuelong();
// A new link: nothing of the old one is waiting.
void forgetsentcommands();
// The driver has gone (killed, ended): the user's changes it took and never answered went with
// its queue, of which it names nothing. Kept as the ones it drops, for the pump they were given
// for (sent again once that pump answers a new link, told otherwise).
void keepunanswered();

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
