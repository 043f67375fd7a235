/*
 * Implements the pump's line protocol. commandline and expectedreplylength prepare a send.
 * framereply cuts one reply from the receive buffer at the prompt. splitreply separates that reply
 * into echo and data, checkreply verifies the data's hex-dump layout against the count in the
 * echo, and route maps the echo to a decoder and selector. The remaining helpers turn text into a
 * printable form, trim control characters, and check or pad the information line.
 */
#include "pumpreply.h"

#include "pumpformat.h"

#include <QRegularExpression>
#include <QStringList>
#include <iterator>

namespace pumpreply {

namespace {

constexpr QChar Cr(u'\r');
constexpr QChar Lf(u'\n');
constexpr QChar Blank(u' ');

// Only codes below 30 count as control here, so 30 and 31 are kept; leesbaar, by contrast, masks
// everything below 32.
bool isControl(QChar c) { return c.unicode() < 30; }

// A 16-bit reading of hex digits, as the pump's counts are: "ffff" is -1. False when the
// text is empty, not hex or longer than four digits.
bool hex16(const QString &text, int *out)
{
    if (text.isEmpty() || text.size() > 4 || !ishex(text))
        return false;
    *out = static_cast<qint16>(static_cast<quint16>(text.toUInt(nullptr, 16)));
    return true;
}

// The selector's meaning depends on the decoder. For ports it is port + 5 × direction, so "rm 32"
// is 2 + 5 = 7, split back by portOf and directionOf. An echo without a count, such as "rm 36",
// reads one byte. The three RS232 entries share prcRS232.
const Route routeTable[] = {
    {"rm 36", Decoder::Port, ppB + 5 * pdIn, prcPinB},
    {"rm 38", Decoder::Port, ppB + 5 * pdOut, prcPoutB},
    {"rm 30", Decoder::Port, ppD + 5 * pdIn, prcPinD},
    {"rm 32", Decoder::Port, ppD + 5 * pdOut, prcPoutD},
    {"rm 115 b", Decoder::Registers, regREADregstL, prcREADregstL},
    {"rm 1f0 e", Decoder::Registers, regREADregstH, prcREADregstH},
    {"rm b0 10", Decoder::Presets, 0, prcPresetMem1},
    {"rm c0 10", Decoder::Presets, 1, prcPresetMem2},
    {"re 10 10", Decoder::Presets, 2, prcPresetEELN2},
    {"re 20 8", Decoder::Presets, 3, prcPresetEESaftyOffset},
    {"re 30 8", Decoder::Presets, 4, prcPresetEEHysteresis},
    {"re 90 8", Decoder::Presets, 5, prcPresetEEcalSensorWarm},
    {"rm 80 10", Decoder::Analog, 0, prcAnalogValues},
    {"rm 95 4", Decoder::Timer, trOnTime, prcTimePumpOnTime},
    {"rm 9b 2", Decoder::Timer, trTimerCurrent, prcTimeTimerCurrent},
    {"rm 9d 2", Decoder::Timer, trTimerPreset, prcTimeTimerPresetMem},
    {"re 50 2", Decoder::Timer, trEETimerPreset, prcTimeTimerPresetEE},
    {"rm 110 2", Decoder::RS232, 0, prcRS232},
    {"rm 112 2", Decoder::RS232, 1, prcRS232},
    {"rm 114", Decoder::RS232, 2, prcRS232},
    {"re 80 8", Decoder::Identity, 0, prcPumpSerial},
    {"i", Decoder::Information, 0, prcPumpInfo},
};

} // namespace

QString commandline(const QString &command)
{
    // Only CR ends a command; no LF is sent.
    return command + Cr;
}

bool iswritecommand(const QString &command)
{
    return command.startsWith(QLatin1String("we")) || command.startsWith(QLatin1String("wm"));
}

int expectedreplylength(const QString &command)
{
    // The framing is CR LF after the echo, CR LF after the data, and the prompt. For example, "rm
    // 80 10" expects 8 + 4 + prompt length + 47 characters.
    const int framing = 2 + 2 + int(Prompt.size());   // CR LF after the echo and the data
    if (command == QLatin1String("i"))
        return 1 + framing + InfoTextLength;
    // The expected length for pon and pof is the 3-character echo, the framing, and 3 characters
    // of data.
    if (command == QLatin1String("pon") || command == QLatin1String("pof"))
        return 3 + framing + 3;
    // A write is answered by its echo, CR LF and the prompt, with no data line.
    if (iswritecommand(command))
        return int(command.size()) + 2 + int(Prompt.size());
    if (!command.startsWith(QLatin1String("rm ")) && !command.startsWith(QLatin1String("re ")))
        return 0;
    const QStringList fields = command.split(Blank);
    int n = 1;
    if (fields.size() == 3) {
        bool ok = false;
        // The count is hex: "rm b0 10" reads 16 bytes. A zero, negative or unreadable count gives
        // 0, the length for an unknown command.
        n = fields[2].toInt(&ok, 16);
        if (!ok || n < 1)
            return 0;
    } else if (fields.size() != 2) {
        return 0;
    }
    return int(command.size()) + framing + pumpformat::hexDumpLength(n);
}

bool ishex(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QString leesbaar(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // CR and LF become '-', other controls '.', and codes of 128 or more '*', so a buffer
        // prints on one line.
        if (u == '\r' || u == '\n')
            c = u'-';
        else if (u < 32)
            c = u'.';
        else if (u >= 128)
            c = u'*';
    }
    return out;
}

QString trimleadingcontrol(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isControl(text.at(i)))
        ++i;
    return text.mid(i);
}

QString trimcontrol(const QString &text)
{
    QString t = trimleadingcontrol(text);
    qsizetype n = t.size();
    while (n > 0 && isControl(t.at(n - 1)))
        --n;
    t.truncate(n);
    return t;
}

Framing framereply(QString &receivebuffer, const QString &lastsend)
{
    Framing f;
    QString reply;
    // A reply is complete only once the prompt is in the buffer. Otherwise the bootloader mark is
    // tried, and failing both, nothing is framed and the buffer is kept for more input.
    if (receivebuffer.contains(Prompt)) {
        receivebuffer = trimleadingcontrol(receivebuffer);
        // The first five characters of the echo are compared with the last command, and an "i"
        // reply is exempt. A mismatch is reported, but the reply is still framed.
        if (receivebuffer.left(5) != lastsend.left(5) && !receivebuffer.startsWith(u'i')) {
            f.echomismatch = true;
            f.mismatchbuffer = receivebuffer;
        }
        const qsizetype at = receivebuffer.indexOf(Prompt);
        reply = receivebuffer.left(at);
        // Everything after the prompt stays in the buffer for the next reply.
        receivebuffer = receivebuffer.mid(at + Prompt.size());
    } else if (receivebuffer.contains(BootloaderMark)) {
        // A reply to "i" is built here so that the bootloader's text takes the same path as an
        // information reply.
        reply = QStringLiteral("i\r\n") + BootloaderInfo;
        receivebuffer.clear();
    } else {
        return f;
    }
    f.framed = true;
    f.replytext = trimcontrol(reply);
    return f;
}

ReplyParts splitreply(QString &replytext)
{
    ReplyParts parts;
    // Fewer than 4 characters cannot hold an echo, CR LF and data.
    if (replytext.size() < 4)
        return parts;
    const QChar first = replytext.at(0);
    const QChar second = replytext.at(1);
    if (first == u'r') {
        if (second != u'm' && second != u'e')
            return parts;
    } else if (first == u'w') {
        if (second != u'm' && second != u'e')
            return parts;
        // A write reply carries only its echo, so "write" is appended as its data; checkreply
        // accepts that text for write echoes.
        replytext += QStringLiteral("\r\nwrite");
    } else if (first == u'p') {
        // A pon or pof reply must be exactly 8 characters: a 3-character echo, CR LF and 3
        // characters of data.
        if (second != u'o' || replytext.size() != 8)
            return parts;
    } else if (first != u'i') {
        return parts;
    }
    const qsizetype cr = replytext.indexOf(Cr);
    // Rejects both a missing CR (-1) and an empty echo (0).
    if (cr < 1)
        return parts;
    parts.echo = replytext.left(cr);
    // At least two characters after CR LF.
    if (replytext.size() <= cr + 3)
        return parts;
    parts.data = replytext.mid(cr + 2);
    parts.ok = true;
    return parts;
}

bool checkreply(const QString &data, const QString &echo)
{
    // The echoes "i" and any containing "Model" or "Wrong" pass without a layout check.
    if (echo == QLatin1String("i") || echo.contains(QLatin1String("Model"))
        || echo.contains(QLatin1String("Wrong")))
        return true;

    const QString form = echo.left(2);
    if (form != QLatin1String("re") && form != QLatin1String("rm") && form != QLatin1String("wm")
        && form != QLatin1String("we"))
        return echo == QLatin1String("pon") || echo == QLatin1String("pof");

    if (echo.size() < 5 || echo.at(2) != Blank)
        return false;

    // a: the address, then optionally a blank and the count (or the written value).
    const QString a = echo.mid(3);
    int n = 1;
    // An echo of 5 or 6 characters, such as "rm 36" or "rm 115", holds only an address and reads
    // one byte.
    if (echo.size() == 5 || echo.size() == 6) {
        if (!ishex(a))
            return false;
    } else {
        const qsizetype blank = a.indexOf(Blank);
        // The address has 2 or 3 hex digits. For example "rm 115 b" gives a = "115 b", blank at 3
        // and n = 11.
        if (blank != 2 && blank != 3)
            return false;
        if (!ishex(a.left(blank)) || !hex16(a.mid(blank + 1), &n))
            return false;
    }

    if (echo.startsWith(u'w') && data == QLatin1String("write"))
        return true;

    const qsizetype length = data.size();
    // For example n = 2 requires exactly 5 characters, "xx xx".
    if (length != pumpformat::hexDumpLength(n))
        return false;

    // Positions counted from 1, as the line ends of a full dump line are (49/50, 99/100, ...).
    auto at = [&data](qsizetype pos) { return data.at(pos - 1); };
    qsizetype pos = 1;
    // 16 bytes fill positions 1..48, so CR and LF sit at 49 and 50 and the next line starts at 51;
    // each full line adds 50.
    qsizetype lineEnd = 49;
    while (pos < length) {
        if (pos == lineEnd) {
            if (pos + 1 > length || at(pos) != Cr || at(pos + 1) != Lf)
                return false;
            pos += 2;
            lineEnd += 50;
        }
        if (pos + 1 > length || !ishex(data.mid(pos - 1, 2)))
            return false;
        // A blank must follow every pair except the last.
        if (pos + 2 <= length && at(pos + 2) != Blank)
            return false;
        pos += 3;
    }
    return true;
}

Route route(const QString &echo)
{
    for (const Route &r : routeTable) {
        if (echo == QLatin1String(r.echo))
            return r;
    }
    // An unmatched echo gives an empty route with Decoder::None and prcOther.
    return {"", Decoder::None, 0, prcOther};
}

const Route *routes(int *count)
{
    *count = int(std::size(routeTable));
    return routeTable;
}

prPort portOf(const Route &r)
{
    // Inverse of port + 5 × direction: for example 7 gives port 2 and direction 1.
    return static_cast<prPort>(r.selector % 5);
}

prDirection directionOf(const Route &r)
{
    return static_cast<prDirection>(r.selector / 5);
}

QString identityfromdump(const QString &data)
{
    if (data.size() != IdentityDumpLength)
        return {};
    bool ok = false;
    const uint code = data.left(2).toUInt(&ok, 16);
    // Both the conversion and the hex test must pass for the two leading characters.
    if (!ok || !ishex(data.left(2)))
        return {};
    // The first byte becomes one character (for example "41" becomes U+0041), and the rest of the
    // dump text is kept unchanged.
    return QChar(char16_t(code)) + data.mid(2);
}

bool informationlinevalid(const QString &text)
{
    const QString line = trimcontrol(text);
    if (line.size() != InfoTextLength || !line.contains(QLatin1String("pump")))
        return false;
    const qsizetype p = line.indexOf(QLatin1String("Version"));
    if (p < 0)
        return false;
    // The extracted text starts 9 characters after the start of "Version".
    const QString t = line.mid(p + 9);
    const qsizetype cr = t.indexOf(u'\r');
    if (cr < 8)
        return false;
    // Drops the last 8 characters before the CR and the first 3, trims blanks, and then requires
    // digits, a dot and digits.
    const QString v = t.left(cr - 8).mid(3).trimmed();
    static const QRegularExpression form(QStringLiteral("^[0-9]+\\.[0-9]+$"));
    return form.match(v).hasMatch();
}

QString padinfotext(const QString &data)
{
    // Pads on the left with blanks up to InfoTextLength; longer text is returned whole, not cut.
    return data.rightJustified(InfoTextLength, Blank);
}

} // namespace pumpreply
