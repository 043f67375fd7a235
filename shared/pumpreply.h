#pragma once
// The pump's replies as the driver sees them: command lines, framing at the prompt, the
// acceptance check, the split into echo and data, and the routing of an echo to the part of
// the pump image it feeds. Plain functions on texts; the driver, the monitor and the
// simulated pump share them.
//
// Texts hold one character per line byte (Latin-1), so a character's code is the byte value.

#include "driverenums.h"

#include <QString>

namespace pumpreply {

inline constexpr int InfoTextLength = 82;          // data of the reply to "i"
inline constexpr int IdentityDumpLength = 23;      // data of the reply to "re 80 8"
inline const QString Prompt = QStringLiteral("Ready");
inline const QString BootloaderMark = QStringLiteral("Bootloader");
inline const QString BootloaderInfo = QStringLiteral("Brevok Mode Bootloader");

// ---- command lines ----

// What goes on the line for a queued text: the text unchanged, then CR.
QString commandline(const QString &command);
// RAM and EEPROM writes ("wm ...", "we ..."): the driver queues them twice.
bool iswritecommand(const QString &command);

// The characters of a well-formed reply to command on the line, from the first character of
// its echo up to and including the prompt: echo, CR LF, data, CR LF, "Ready". 0 when the
// command is none of the pump's forms. A reader that knows how much is still to come can wait
// for it in one piece.
int expectedreplylength(const QString &command);

// ---- character rules ----

// Every character is 0-9, a-f or A-F; the empty text passes.
bool ishex(const QString &text);
// A printable copy for log lines: CR and LF become "-", other codes below 32 ".", codes from
// 128 on "*".
QString leesbaar(const QString &text);
// Removes leading and trailing characters whose code is below 30.
QString trimcontrol(const QString &text);
QString trimleadingcontrol(const QString &text);

// ---- framing ----

struct Framing {
    bool framed = false;        // a reply text was cut out of the buffer
    QString replytext;          // trimmed; empty when not framed
    bool echomismatch = false;  // the buffer did not start with the last command sent
    QString mismatchbuffer;     // the whole buffer at the echo test, for the log
};

// Cuts one reply out of receivebuffer. With a prompt: leading control characters of the
// buffer go, the echo is tested against lastsend, the reply is what stands before the prompt
// and the buffer keeps what follows it. Without a prompt, a bootloader text becomes the
// reply "i" CR LF "Brevok Mode Bootloader" and the buffer is emptied. Otherwise nothing.
Framing framereply(QString &receivebuffer, const QString &lastsend);

// ---- the dispatcher's split ----

struct ReplyParts {
    bool ok = false;   // false: a wrong command (too short, unknown form, no echo or no data)
    QString echo;      // the text before the first CR, as far as it was cut
    QString data;      // the text after CR LF
};

// Splits a framed reply text into echo and data. Write replies get CR LF "write" appended to
// replytext first, so their data is "write".
ReplyParts splitreply(QString &replytext);

// ---- acceptance ----

// True when the reply's data fits its echo: the length of a read's dump, its separators and
// line ends, hex digits throughout; writes answer "write"; "i", "pon", "pof" and the pump's
// "Model" / "Wrong" notes pass as they are.
bool checkreply(const QString &data, const QString &echo);

// ---- routing ----

enum class Decoder {
    None,        // no decoder: the event kind is prcOther
    Port,        // selector: port + 5 * direction
    Registers,
    Presets,
    Analog,
    Timer,
    RS232,
    Identity,    // handled by the dispatcher itself
    Information, // handled by the dispatcher itself
};

struct Route {
    const char *echo;
    Decoder decoder;
    int selector;       // block, table row or timer; for Port see portOf / directionOf
    prCommand kind;
};

// The row whose echo equals echo exactly (case-sensitive); a Decoder::None / prcOther row
// for any other echo.
Route route(const QString &echo);
// All rows with a decoder, in table order.
const Route *routes(int *count);

prPort portOf(const Route &r);
prDirection directionOf(const Route &r);

// The identity text from the data of an accepted "re 80 8" reply: the character whose code is
// the first hex pair, then the data from its 3rd character on. Empty unless the data has the
// identity dump's length.
QString identityfromdump(const QString &data);

// The pump's information line as both the driver and the monitor take it: the 82 characters of
// its reply to "i" (control characters around them aside, as a line end after them) with "pump"
// in them and the firmware version well formed where the monitor reads it: after "Version" and
// 9 characters of its own, the first line without its last 8 characters, from its 4th character
// on, is digits, a point and digits. A line spoiled in either is not this pump's: it is asked
// again.
bool informationlinevalid(const QString &text);

// The information text stored for a pump in bootloader mode: the bootloader reply's data
// left-padded with blanks to the information text's length.
QString padinfotext(const QString &data);

} // namespace pumpreply
