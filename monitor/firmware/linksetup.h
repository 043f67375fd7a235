#pragma once
// Taking the line over for a bootloader upgrade: the driver lets go of the port, the window
// opens it itself, makes sure an R00-series pump answers without loss and fast enough,
// switches the running firmware into its bootloader, unlocks and tests it, gives the operator
// a last chance, and reads the chip's signature, its identification and how many flash pages
// may be written. Every step reports into the bootload window's log. A pump found waiting in
// its bootloader at start-up, with the port already open, starts at the unlocking.

#include "firmwarelog.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace firmware {

class BootLine;
class BootloaderCommands;

// The text of the box that offers to go on when the line answered only n short requests in
// the 4 s of the second speed test.
QString speedTestMessage(int answered);

// Pages of 128 bytes from the bootloader's limit word (low byte at EEPROM 0x1f0): the word
// divided by 128, rounded half to even.
int writablePagesFromWord(int word);

class LinkSetup {
public:
    static constexpr int FirstPageLimit = 100;   // fewer writable pages: not this pump
    static constexpr int ChipPages = 256;        // more: the limit cannot be right

    struct Hooks {
        std::function<void()> blockPumpCommands;
        std::function<bool()> nopump;              // no driver link
        std::function<void()> driverDisconnect;    // drops the driver link
        std::function<bool(int ms)> waitDriverGone;// true once the driver has let go of the port
    };

    struct Target {
        int comPort = 1;             // the main window's port choice
        QString devicename;          // "Brevok LN2 pump" and the like, for the log
        int entryValue = 0;          // the settings' bootloader entry value
        QByteArray unlock;           // and unlock text; neither is ever logged
    };

    LinkSetup(BootLine &line, BootloaderCommands &commands, LogSink &log, Hooks hooks)
        : m_line(line), m_cmd(commands), m_log(log), m_hooks(std::move(hooks)) {}

    // The set-up. caancel becomes 1 when the operator cancels or the set-up fails with its own
    // message; both 0 and a false bootloadermodeactive mean the port never became usable.
    void closeandopen(int &caancel, bool bootloadermode, const Target &target);

    bool bootloadermodeactive = false;   // the pump is in its bootloader on this line
    int writablepages = 0;
    QByteArray signature;                // as read; only 1E 95 02 passes

private:
    enum class Ended { Ok, TimedOut, PortFault };
    // Reads until done(reply) holds, testing the time against the mark after each read.
    Ended collect(qint64 mark, const std::function<bool(const QByteArray &)> &done, QByteArray *reply,
                  int timeoutMs = 4000);
    Ended exchange(const QByteArray &request, const std::function<bool(const QByteArray &)> &done,
                   QByteArray *reply, qint64 *mark = nullptr, int pauseBeforeReadMs = 0);
    void elapsedLine(qint64 mark);
    void connectionFailure(int &caancel);
    void errorAbort(int &caancel);
    void lengthError(const QByteArray &reply);

    BootLine &m_line;
    BootloaderCommands &m_cmd;
    LogSink &m_log;
    Hooks m_hooks;
    bool m_bootloadermode = false;   // the set-up began with the pump in its bootloader
};

} // namespace firmware
