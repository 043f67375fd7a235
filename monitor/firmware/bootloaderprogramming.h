#pragma once
// Programming and verifying flash and EEPROM through the pump's bootloader, from images the
// strict reader accepted. Flash goes page by page through the bootloader's page buffer: an
// 'A' with the word offset inside the page where a record does not follow on, a 'c'/'C' pair
// per word, and an 'A' with the page's first word plus 'm' when a record of another page comes
// or the page is full, and for the last loaded page at the end of the image. Pages from
// writablepages on are neither written nor verified. A failed request is repaired (the port
// closed and opened again) and resumed where it failed, at most five times in a row.

#include "firmwarelog.h"

#include <functional>

namespace firmware {

class BootloaderCommands;
struct HexImage;

class BootloaderProgrammer {
public:
    static constexpr int MaxRepairsInARow = 5;

    BootloaderProgrammer(BootloaderCommands &commands) : m_cmd(commands) {}

    void setWritablePages(int pages) { m_writablepages = pages; }
    int writablePages() const { return m_writablepages; }

    // FailedProg is set to -1 when the routine gives up.
    void putinflash(const HexImage &flash, int &FailedProg);
    bool verifyflash(const HexImage &flash);
    void putineeprom(const HexImage &eeprom, int &FailedProg);
    bool verifyeeprom(const HexImage &eeprom);

private:
    bool repaired(int code, const std::function<bool()> &again, const QString &progress);
    void giveUp(int &FailedProg);
    LogSink &log();

    BootloaderCommands &m_cmd;
    int m_writablepages = 0;
};

} // namespace firmware
