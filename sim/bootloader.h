#pragma once
// The pump's serial bootloader: single command letters with binary arguments (no CR), as the
// AVR109 boot loaders take them, plus the pump's own identification, EEPROM address and
// unlocking. The running firmware enters it when the agreed entry value is written to RAM
// 0x6c ("wm 6c <entry>"). It starts locked: until the unlock text arrives only "i" and "L"
// are honoured and every other byte is answered with '?'.
//
// Unlocked it answers 'A' (word address), 'c'/'C' (low/high byte into the page buffer at the
// address modulo 64; 'C' advances), 'm' (ANDs the buffer into the address's page), 'e'
// (erases the application), 'R' (flash word, high byte first), 'E' (EEPROM address), 'd'
// and 'D' (read/write an EEPROM byte), 'a' ("Y"), 's' (signature), 'i', and 'L', which
// leaves unless flash word 0 is erased (no application to start) or the loader is stuck.
// Only one address register serves flash and EEPROM; 'C', 'R', 'd' and 'D' advance it.
//
// AVR109 mode (the benchmark's peer for avrdude's avr109 programmer) starts unlocked and adds
// S, V, v, p, b, t, T, P, B, g, x, y and the fuse reads; there 'E' is the exit, 'L' leaves
// programming mode only, and 's' sends the signature last byte first.
//
// Faults hit chosen requests, counted from the first byte of each request. The bootloader
// keeps its address and page buffer across a line loss; only a reset loses them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

class AvrChip;

enum class BootFaultKind {
    ReplyLost,   // carried out, but nothing comes back
    ByteLost,    // the request's first byte never arrives (what follows is taken afresh)
    Latency,     // the reply comes ms later
    SlowErase,   // an 'e' takes ms before its reply
    Reset,       // the loader restarts: request, address, page buffer and unlock lost
    Signature,   // 's' answers these bytes (in the pump's order)
};

struct BootFault {
    BootFaultKind kind = BootFaultKind::ReplyLost;
    int nth = 1;           // from the n-th request (among those of `letter` when set)
    char letter = 0;       // 0: requests of every letter
    int count = 1;         // on this many requests from there on; -1: on every one
    int ms = 0;            // Latency, SlowErase
    QByteArray signature;  // Signature
};

// Reads a fault from control words, e.g. {"latency", "20", "at", "3", "letter", "m"}:
// KIND [MS | HEXBYTES] [at N] [letter X] [count C|all].
bool parseBootFault(const QStringList &words, BootFault *out, QString *error);

class Bootloader {
public:
    explicit Bootloader(AvrChip &chip);

    // The identification: 24 characters ending in CR.
    static QByteArray identification();

    // Set up by the pump's options.
    int entryValue() const { return m_entry; }
    void setEntryValue(int value) { m_entry = value & 0xff; }
    QByteArray unlockText() const { return m_unlockText; }
    void setUnlockText(const QByteArray &text) { m_unlockText = text; }
    bool avr109() const { return m_avr109; }
    void setAvr109(bool on);
    bool stuck() const { return m_stuck; }
    void setStuck(bool on) { m_stuck = on; }

    // Entered from the firmware (or at power-up in the bootloader): locked, address 0, empty
    // page buffer; AVR109 mode is unlocked from the start.
    void start();
    bool unlocked() const { return m_unlocked; }
    // As after the unlock text (a fixture: a monitor that died after it unlocked the loader).
    void unlock()
    {
        m_unlocked = true;
        m_unlockMatched = 0;
    }

    struct Answer {
        QByteArray request;   // the complete request (empty while one is still arriving)
        QByteArray reply;     // what goes back on the line (may be empty)
        int delayMs = 0;      // before the reply starts
        bool leave = false;   // back to the application once the reply is out
    };
    // One byte received while the bootloader runs.
    Answer take(char byte);

    void addFault(const BootFault &fault) { m_faults << ActiveFault{fault, 0}; }
    void clearFaults() { m_faults.clear(); }

    // Inspection: every request as it arrived (a lost byte marked so), with its time.
    struct Received {
        QByteArray bytes;
        qint64 atUs = 0;      // since the bootloader object was made
        bool lost = false;
    };
    QList<Received> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    struct ActiveFault {
        BootFault fault;
        int seen = 0;          // matching requests counted so far
    };
    int argumentsOf(char letter) const;
    Answer finish();
    QByteArray execute(const QByteArray &request, bool *leave);
    QByteArray executeAvr109(const QByteArray &request, bool *handled);
    QByteArray lockedByte(char byte, bool *leave);
    bool writePageOf(int wordAddress);
    void log(const QByteArray &bytes, bool lost);

    AvrChip &m_chip;
    int m_entry;
    QByteArray m_unlockText;
    bool m_avr109 = false;
    bool m_stuck = false;
    bool m_unlocked = false;
    int m_unlockMatched = 0;
    int m_address = 0;              // word address for flash, byte address for EEPROM
    QByteArray m_buffer;            // the page buffer
    bool m_bufferDirty = false;
    QByteArray m_request;           // the request being received
    int m_needed = 0;               // argument bytes still to come
    QList<BootFaultKind> m_requestFaults;   // those the request being received meets
    int m_requestDelayMs = 0;
    BootFault m_signatureFault;
    QList<ActiveFault> m_faults;
    QList<Received> m_requests;
    QElapsedTimer m_clock;
};

} // namespace sim
