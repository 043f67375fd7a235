#pragma once
// Programming and verifying flash and EEPROM through the pump's bootloader, from images the
// strict reader accepted. Flash goes page by page through the bootloader's page buffer: an
// 'A' with the word offset inside the page where a record does not follow on, a 'c'/'C' pair
// per word, and an 'A' with the page's first word plus 'm' when a record of another page comes
// or the page is full, and for the last loaded page at the end of the image. Pages from
// writablepages on are neither written nor verified. A failed request is repaired (the port
// closed and opened again) and resumed where it failed, at most five times in a row.
//
// Before anything is written the images are checked: a flash image must hold data from address
// 0 (the reset vector) on, an EEPROM image must hold data, and the flash image's data must lie
// below the pump's writable page limit (data in the boot section alone, as a whole-chip image
// has them, is left out). Each pass counts what it wrote, so that the caller can tell a pass
// that wrote every data page or record of its image from one that stopped short.

#include "firmwarelog.h"
#include "intelhex.h"

#include <functional>

namespace firmware {

class BootloaderCommands;

// The pumps' boot section: the bootloader's 2048 words from byte 0x7000 (page 224) on, which
// self-programming never writes.
inline constexpr int BootSectionPage = 224;

// The pages programming may write: from 0 up to the pump's writable limit, and never into the
// boot section, whatever limit the pump reports (its bootloader refuses those pages).
inline constexpr int programmablepages(int writablepages)
{
    return writablepages < BootSectionPage ? writablepages : BootSectionPage;
}

// Why an image may not go into the pump through its bootloader: a flash image without data or
// whose data do not begin at address 0, an EEPROM image without data. Empty when it may.
QString imagefault(const HexImage &image, HexMemory memory);

// Where a flash image's data stand against the pages the bootloader may write.
struct PageFit {
    int highestpage = -1;       // the highest data page below the boot section; -1: none
    bool beyond = false;        // that page lies at or above the limit: the image does not fit
    bool bootsection = false;   // data in the boot section (left out)
};
PageFit pagefit(const HexImage &flash, int writablepages);

// What a whole programming pass writes: the flash image's data pages below the limit, the
// EEPROM image's data records.
int flashpages(const HexImage &flash, int writablepages);
int eepromrecords(const HexImage &eeprom);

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

    // What the last putinflash and putineeprom wrote: pages, and data records.
    int pagesWritten() const { return m_pageswritten; }
    int recordsWritten() const { return m_recordswritten; }

private:
    bool repaired(int code, const std::function<bool()> &again, const QString &progress);
    void giveUp(int &FailedProg);
    LogSink &log();

    BootloaderCommands &m_cmd;
    int m_writablepages = 0;
    int m_pageswritten = 0;
    int m_recordswritten = 0;
};

} // namespace firmware
