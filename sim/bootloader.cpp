/*
 * Simulates the pump's serial bootloader one received byte at a time. take() gathers a command
 * letter and the argument bytes that argumentsOf() asks for, decides at the letter which
 * configured faults the request meets, and hands the complete request to finish(). finish() logs
 * the request and, unless a reset fault restarts the loader, routes it to lockedByte() while
 * locked or to execute(); in AVR109 mode execute() first offers it to executeAvr109(). All
 * commands share one address register and one page buffer, and these carry over from request to
 * request until start() clears them.
 */
#include "bootloader.h"

#include "avrchip.h"
#include "bootloaderdefaults.h"

namespace sim {

namespace {

const QByteArray Done = QByteArrayLiteral("\r");
const QByteArray Unknown = QByteArrayLiteral("?");
// The AVR109 block size that the 'b' reply reports is one flash page.
constexpr int BlockSize = AvrChip::PageSize;

struct KindName {
    BootFaultKind kind;
    const char *name;
};
// parseBootFault() matches these names regardless of case; the six names differ, so at most one
// entry matches.
const KindName kindNames[] = {
    {BootFaultKind::ReplyLost, "replylost"}, {BootFaultKind::ByteLost, "bytelost"},
    {BootFaultKind::Latency, "latency"},     {BootFaultKind::SlowErase, "erase"},
    {BootFaultKind::Reset, "reset"},         {BootFaultKind::Signature, "signature"},
};

} // namespace

bool parseBootFault(const QStringList &words, BootFault *out, QString *error)
{
    // Stores the reason only when the caller asked for one, and always yields false, so each check
    // can return it directly.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (words.isEmpty())
        return fail(QStringLiteral("no fault named"));
    BootFault f;
    bool known = false;
    for (const KindName &k : kindNames) {
        if (words[0].compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            f.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown fault %1").arg(words[0]));
    int i = 1;
    bool ok = true;
    if (f.kind == BootFaultKind::Latency || f.kind == BootFaultKind::SlowErase) {
        // A missing value becomes -1, so it fails the same check as a negative one.
        f.ms = i < words.size() ? words[i++].toInt(&ok) : -1;
        if (!ok || f.ms < 0)
            return fail(QStringLiteral("%1 needs milliseconds").arg(words[0]));
    } else if (f.kind == BootFaultKind::Signature) {
        // Exactly three bytes are needed, so the word must be six hex digits.
        f.signature = i < words.size() ? QByteArray::fromHex(words[i++].toLatin1()) : QByteArray();
        if (f.signature.size() != 3)
            return fail(QStringLiteral("signature needs three bytes in hex, e.g. 1e9502"));
    }
    // The remaining words are read as key/value pairs; e.g. {"latency","20","at","3","letter","m"}
    // gives a 20 ms Latency on the third 'm' request only, because count stays 1.
    while (i + 1 < words.size()) {
        const QString key = words[i].toLower();
        const QString value = words[i + 1];
        i += 2;
        if (key == QLatin1String("at")) {
            f.nth = value.toInt(&ok);
            if (!ok || f.nth < 1)
                return fail(QStringLiteral("at needs a request number from 1 on"));
        } else if (key == QLatin1String("letter") && value.size() == 1) {
            // Only a one-character value reaches this branch; a longer one falls to the final
            // branch and is refused.
            f.letter = value.at(0).toLatin1();
        } else if (key == QLatin1String("count")) {
            // "all" is stored as -1, which take() reads as having no end.
            f.count = value == QLatin1String("all") ? -1 : value.toInt(&ok);
            if (!ok || f.count == 0 || f.count < -1)
                return fail(QStringLiteral("count needs a number from 1 on, or all"));
        } else {
            return fail(QStringLiteral("not understood: %1 %2").arg(key, value));
        }
    }
    // A key left without a value, such as a trailing "at", ends the pair loop early and is refused
    // here; *out is written only after every check has passed.
    if (i != words.size())
        return fail(QStringLiteral("not understood: %1").arg(words[i]));
    *out = f;
    return true;
}

// The page buffer starts as one page of erased 0xff bytes; start() then resets the rest of the
// session state.
Bootloader::Bootloader(AvrChip &chip)
    : m_chip(chip),
      m_entry(bootloaderdefaults::EntryValue),
      m_unlockText(bootloaderdefaults::Unlock),
      m_buffer(AvrChip::PageSize, char(0xff))
{
    // This clock gives each logged request its arrival time in microseconds.
    m_clock.start();
    start();
}

QByteArray Bootloader::identification()
{
    return QByteArrayLiteral("Brevok Bootloader Mode \r");
}

void Bootloader::setAvr109(bool on)
{
    // Changing the mode restarts the loader, so AVR109 mode comes up unlocked and the pump's own
    // mode comes up locked.
    m_avr109 = on;
    start();
}

void Bootloader::start()
{
    // AVR109 mode needs no unlock text, so it begins unlocked.
    m_unlocked = m_avr109;
    m_unlockMatched = 0;
    m_address = 0;
    m_buffer.fill(char(0xff));
    m_bufferDirty = false;
    m_request.clear();
    m_needed = 0;
}

// Gives the number of argument bytes that follow a letter once the loader is unlocked. 'E' carries
// a two-byte EEPROM address in the pump's command set but is the bare exit in AVR109 mode. AVR109
// 'B' and 'g' first take size high, size low and memory type; for 'B', take() then adds the data
// bytes.
int Bootloader::argumentsOf(char letter) const
{
    switch (letter) {
    case 'A': return 2;
    case 'c': case 'C': case 'D': return 1;
    case 'E': return m_avr109 ? 0 : 2;
    case 'T': return m_avr109 ? 1 : 0;
    case 'B': case 'g': return m_avr109 ? 3 : 0;
    default: return 0;
    }
}

void Bootloader::log(const QByteArray &bytes, bool lost)
{
    m_requests << Received{bytes, m_clock.nsecsElapsed() / 1000, lost};
}

Bootloader::Answer Bootloader::take(char byte)
{
    // A request is already under way: the byte joins it, and the count of remaining argument bytes
    // goes down by one.
    if (!m_request.isEmpty()) {
        m_request.append(byte);
        // Once the three header bytes of an AVR109 'B' are in, its data length is added. E.g. for
        // a 'B' of 256 bytes, m_needed is 3 after the letter and 1 after the second argument; the
        // third argument raises it to 257 and the decrement leaves 256.
        if (m_avr109 && m_request.at(0) == 'B' && m_request.size() == 4)
            m_needed += (quint8(m_request[1]) << 8) | quint8(m_request[2]);
        if (--m_needed > 0)
            return {};
        return finish();
    }
    // A bare line end is neither logged nor counted toward any fault.
    if (byte == '\r' || byte == '\n')
        return {};   // a line end after a probe's "i" is no request

    // A new request: which faults does it meet?
    m_requestFaults.clear();
    m_requestDelayMs = 0;
    m_signatureFault = BootFault();
    // Each fault counts the requests whose first byte matches its letter, or all requests when its
    // letter is 0. E.g. nth 3 with count 2 hits the 3rd and 4th requests; with count -1 it hits
    // every request from the 3rd on.
    for (ActiveFault &a : m_faults) {
        if (a.fault.letter != 0 && a.fault.letter != byte)
            continue;
        ++a.seen;
        const bool hit = a.seen >= a.fault.nth && (a.fault.count < 0 || a.seen < a.fault.nth + a.fault.count);
        if (!hit)
            continue;
        // A SlowErase fault is counted on every matching request but takes effect only on an 'e'.
        if (a.fault.kind == BootFaultKind::SlowErase && byte != 'e')
            continue;
        m_requestFaults << a.fault.kind;
        // When several delay faults apply, the longest delay wins; the delays are not added.
        if (a.fault.kind == BootFaultKind::Latency || a.fault.kind == BootFaultKind::SlowErase)
            m_requestDelayMs = qMax(m_requestDelayMs, a.fault.ms);
        if (a.fault.kind == BootFaultKind::Signature)
            m_signatureFault = a.fault;
    }
    // A lost first byte is logged as lost and starts no request, so the next byte is read as a new
    // letter.
    if (m_requestFaults.contains(BootFaultKind::ByteLost)) {
        log(QByteArray(1, byte), true);
        return {};
    }
    m_request = QByteArray(1, byte);
    // While locked, no arguments are awaited, so each byte is a one-byte request for lockedByte().
    m_needed = m_unlocked ? argumentsOf(byte) : 0;
    if (m_needed > 0)
        return {};
    return finish();
}

// A complete request in m_request.
Bootloader::Answer Bootloader::finish()
{
    Answer a;
    a.request = m_request;
    a.delayMs = m_requestDelayMs;
    m_request.clear();
    m_needed = 0;
    // The request is logged before a reset fault or the command itself runs, so the log holds it
    // in either case.
    log(a.request, false);
    // A reset fault drops the request without running it: the state goes back to start() and no
    // reply is sent, although the delay still applies.
    if (m_requestFaults.contains(BootFaultKind::Reset)) {
        start();
        return a;
    }
    const QByteArray reply = m_unlocked ? execute(a.request, &a.leave)
                                        : lockedByte(a.request.at(0), &a.leave);
    // A lost reply still leaves the command carried out, and its leave flag stays set.
    if (!m_requestFaults.contains(BootFaultKind::ReplyLost))
        a.reply = reply;
    return a;
}

// Locked: the unlock text opens the loader; "i" and "L" work; anything else gets '?'.
// The bytes of the unlock text are taken in silence; the last one is answered.
QByteArray Bootloader::lockedByte(char byte, bool *leave)
{
    // Bytes of the unlock text are matched in order. E.g. with a text "abc", 'a' and 'b' are taken
    // silently, and 'c' unlocks the loader and is answered with CR.
    if (!m_unlockText.isEmpty() && byte == m_unlockText.at(m_unlockMatched)) {
        if (++m_unlockMatched < m_unlockText.size())
            return QByteArray();
        m_unlockMatched = 0;
        m_unlocked = true;
        return Done;
    }
    // A wrong byte restarts the match; if that byte is itself the text's first byte, a new match
    // begins at once.
    m_unlockMatched = 0;
    if (!m_unlockText.isEmpty() && byte == m_unlockText.at(0)) {
        m_unlockMatched = 1;
        return QByteArray();
    }
    if (byte == 'i')
        return identification();
    if (byte == 'L')
        return execute(QByteArrayLiteral("L"), leave);
    return Unknown;
}

// ANDs the page buffer into the page that holds the word address and empties the buffer.
bool Bootloader::writePageOf(int wordAddress)
{
    // The mask keeps the low 14 bits of the word address, and dividing by the words per page gives
    // the page number. The buffer is reset to 0xff whatever the chip returns.
    const bool written = m_chip.writeApplicationPage((wordAddress & 0x3fff) / AvrChip::PageWords, m_buffer);
    m_buffer.fill(char(0xff));
    m_bufferDirty = false;
    return written;
}

QByteArray Bootloader::execute(const QByteArray &request, bool *leave)
{
    // In AVR109 mode its own command set is tried first; letters it does not handle, such as 'A',
    // 'c', 'C', 'm', 'e', 'R' and 'a', fall through to the pump's command set below.
    if (m_avr109) {
        bool handled = false;
        const QByteArray reply = executeAvr109(request, &handled);
        // Of the AVR109 commands, only 'E' leaves; AVR109 'L' answers CR and stays.
        if (handled) {
            *leave = request.at(0) == 'E';
            return reply;
        }
    }
    auto arg = [&request](int i) { return quint8(request.at(i)); };
    // This is the byte position of the current word in the page buffer; e.g. with 64 words a page,
    // address 130 gives index 4.
    const int bufferIndex = (m_address % AvrChip::PageWords) * 2;
    switch (request.at(0)) {
    case 'i':
        return identification();
    case 'a':
        return QByteArrayLiteral("Y");
    case 's': {
        // A signature fault met by this request replaces the chip's three bytes.
        const QByteArray sig = m_signatureFault.signature.size() == 3 ? m_signatureFault.signature
                                                                       : m_chip.signature();
        return sig;
    }
    case 'A':
    case 'E':
        // Both 'A' and 'E' set the shared address register, high byte first; in AVR109 mode 'E'
        // never reaches this switch.
        m_address = (arg(1) << 8) | arg(2);
        return Done;
    case 'c':
        // 'c' sets the low byte and 'C' the high byte of the word at the address; only 'C'
        // advances the address, so each word is sent as 'c' then 'C'.
        m_buffer[bufferIndex] = char(arg(1));
        m_bufferDirty = true;
        return Done;
    case 'C':
        m_buffer[bufferIndex + 1] = char(arg(1));
        m_bufferDirty = true;
        ++m_address;
        return Done;
    case 'm':
        return writePageOf(m_address) ? Done : Unknown;
    case 'e':
        m_chip.eraseApplication();
        return Done;
    case 'R': {
        // Each read advances the address by one word, and the reply sends the high byte first.
        const int word = m_chip.flashWord(m_address++);
        return QByteArray(1, char(word >> 8)) + char(word & 0xff);
    }
    case 'd':
        // EEPROM addresses wrap at the EEPROM size.
        return QByteArray(1, m_chip.eeprom().at(m_address++ % AvrChip::EepromSize));
    case 'D':
        m_chip.eeprom()[m_address++ % AvrChip::EepromSize] = char(arg(1));
        return Done;
    case 'L':
        // Back to the application, if there is one to start.
        *leave = !m_stuck && m_chip.flashWord(0) != 0xffff;
        return Done;
    default:
        return Unknown;
    }
}

// What avrdude's avr109 programmer sends beyond the pump's own commands.
QByteArray Bootloader::executeAvr109(const QByteArray &request, bool *handled)
{
    *handled = true;
    auto arg = [&request](int i) { return quint8(request.at(i)); };
    switch (request.at(0)) {
    case 'S': return QByteArrayLiteral("AVRBOOT");
    case 'V': return QByteArrayLiteral("10");
    case 'p': return QByteArrayLiteral("S");
    // 'b' answers 'Y', then the block size as a zero high byte followed by its low byte.
    case 'b': return QByteArray("Y\x00", 2) + char(BlockSize);
    case 't': return QByteArray("\x72\x00", 2);
    case 'T': case 'P': case 'L': case 'x': case 'y': case 'E':
        return Done;
    case 's': {
        const QByteArray sig = m_chip.signature();
        // The chip's signature is sent reversed, last byte first, and a signature fault does not
        // apply here.
        return QByteArray(1, sig.at(2)) + sig.at(1) + sig.at(0);
    }
    case 'F': return QByteArray(1, char(m_chip.lowFuse()));
    case 'N': return QByteArray(1, char(m_chip.highFuse()));
    case 'Q': return QByteArray(1, char(0xff));
    case 'r': return QByteArray(1, char(m_chip.lockBits()));
    case 'B': {
        const int size = (arg(1) << 8) | arg(2);
        const QByteArray data = request.mid(4, size);
        // The header bytes are size high, size low and memory type; for 'E', the data is written
        // into EEPROM byte by byte from the address.
        if (arg(3) == 'E') {
            for (char b : data)
                m_chip.eeprom()[m_address++ % AvrChip::EepromSize] = b;
            return Done;
        }
        if (arg(3) != 'F')
            return Unknown;
        // Flash data arrives as low/high byte pairs. Each page is written as soon as its last word
        // is in, and any partial page is written after the loop. E.g. from address 60 with 64
        // words a page, 16 bytes fill words 60 to 63, which writes that page, and words 64 to 67
        // go out in the final call. A trailing odd byte is not stored.
        for (int i = 0; i + 1 < data.size(); i += 2) {
            const int at = (m_address % AvrChip::PageWords) * 2;
            m_buffer[at] = data[i];
            m_buffer[at + 1] = data[i + 1];
            m_bufferDirty = true;
            if (++m_address % AvrChip::PageWords == 0)
                writePageOf(m_address - 1);
        }
        if (m_bufferDirty)
            writePageOf(m_address - 1);
        return Done;
    }
    case 'g': {
        const int size = (arg(1) << 8) | arg(2);
        QByteArray out;
        if (arg(3) == 'E') {
            for (int i = 0; i < size; ++i)
                out += m_chip.eeprom().at(m_address++ % AvrChip::EepromSize);
        } else if (arg(3) == 'F') {
            // Flash reads send the low byte first, unlike 'R', and read size/2 words; a memory
            // type other than 'E' or 'F' gets an empty reply.
            for (int i = 0; i + 1 < size; i += 2) {
                const int word = m_chip.flashWord(m_address++);
                out += char(word & 0xff);
                out += char(word >> 8);
            }
        }
        return out;
    }
    // Unhandled letters go on to the pump's command set in execute().
    default:
        *handled = false;
        return QByteArray();
    }
}

} // namespace sim
