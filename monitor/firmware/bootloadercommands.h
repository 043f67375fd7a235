#pragma once
// The requests the monitor sends to the pump's bootloader and the port repair after a fault.
//
// Every request follows one pattern: note the time, drop what the line holds, send the
// request, then read in a loop without letting any event run, testing the time before the
// length, until the reply is long enough or the request's time-out has passed. A request that
// fails logs " error in bootloader  <code>" and leaves the code in bootloaderfault; a port that
// cannot be written counts as a time-out and is also reported by portFault(). The erase and
// the repair let events run while they wait.

#include "firmwarelog.h"

#include <QByteArray>
#include <optional>

namespace firmware {

class BootLine;

namespace bootfault {
inline constexpr int PageWrite = 30;
inline constexpr int FullPageWrite = 35;
inline constexpr int FlashAddress = 40;
inline constexpr int NextPageAddress = 45;
inline constexpr int LoadWord = 50;
inline constexpr int EepromAddress = 80;
inline constexpr int EepromWrite = 90;
inline constexpr int FlashRead = 99;
} // namespace bootfault

class BootloaderCommands {
public:
    static constexpr int RequestTimeoutMs = 4000;
    static constexpr int PageWriteTimeoutMs = 5000;
    static constexpr int EraseTimeoutMs = 30000;
    static constexpr int RepairTries = 15;   // 2 s apart: the repair gives up after 30 s

    BootloaderCommands(BootLine &line, LogSink &log) : m_line(line), m_log(log) {}

    BootLine &line() { return m_line; }
    LogSink &log() { return m_log; }

    int bootloaderfault = 0;   // the code of the last request that failed; 0 none
    bool fulltext = false;     // the window's "full text": a detail line per request

    // False when the request failed (bootloaderfault says which).
    bool setFadres(int waarde);
    bool putFdata(int byteH, int byteL);
    bool writepage(int adres);
    void erasechip(int &FailedProg);
    QByteArray haalflashdata();     // high byte, low byte; empty after a time-out
    bool setEadres(int waarde);
    bool putEdata(int waarde);
    QByteArray haalEEpromdata();    // the byte; empty after a time-out
    void repairport(int &portisok);

    // count EEPROM bytes from address, through the bootloader; none when a request failed.
    std::optional<QByteArray> readEeprom(int address, int count);
    // The pump's identity record, EEPROM 0x80 to 0x87.
    std::optional<QByteArray> readIdentity();
    // The same, of a bootloader found waiting, locked or left unlocked: unlocked with the text
    // first, and read without a box or a fault line; none when it does not answer so.
    std::optional<QByteArray> quietIdentity(const QByteArray &unlock);

    // The last request could not be sent at all (the port closed or gone).
    bool portFault() const { return m_portFault; }
    // A request was answered '?' since clearRefused(): the bootloader did not take it. It
    // started again and is locked (a reset), so nothing more may be sent before it is unlocked:
    // a locked bootloader takes every byte as a request, and a data byte 'L' would start a
    // half-written application.
    bool refused() const { return m_refused; }
    void clearRefused() { m_refused = false; }

    // One exchange: drop the input, send the parts (each its own write), collect until at
    // least minLength characters have come or more than timeoutMs has passed.
    bool exchange(const QList<QByteArray> &parts, int minLength, int timeoutMs, QByteArray *reply);

private:
    bool request(const QList<QByteArray> &parts, int minLength, int timeoutMs, int code);
    bool acknowledged(const QByteArray &reply);
    QByteArray readRequest(char letter, int minLength);
    void faultLine(int code);

    BootLine &m_line;
    LogSink &m_log;
    bool m_portFault = false;
    bool m_refused = false;
};

// "1E 95 2": the codes in upper-case hexadecimal without leading zeros, blank-separated.
QString bytesAsShortHex(const QByteArray &bytes);

} // namespace firmware
