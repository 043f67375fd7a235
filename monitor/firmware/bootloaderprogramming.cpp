/*
 * Drives the bootloader requests of BootloaderCommands to write and check flash and EEPROM images,
 * and checks the images before that. putinflash walks the image's data records in order. It tracks
 * the page held in the bootloader's buffer and the word offset the buffer stands at, so an address
 * request goes out only where a record does not follow on, and a page is written when another page
 * begins, the buffer is full, or the image ends. Failed writes go through repaired, which mends
 * the port and reruns the step. The verify passes read back without repairs, and every pass
 * rebuilds its progress line from a saved base text.
 */
#include "bootloaderprogramming.h"

#include "bootloadercommands.h"
#include "clock.h"
#include "dialogs.h"
#include "firmwaretexts.h"
#include "intelhex.h"

#include <QCoreApplication>

namespace firmware {

namespace {

constexpr int PageBytes = 128;
constexpr int PageWords = 64;

// Events run only when an application object exists, so the passes can also run without one.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Upper-case hexadecimal without padding, for error lines: 0x1A0 gives "1A0".
QString hexAddress(int address)
{
    return QString::number(address, 16).toUpper();
}

// Two upper-case digits of the low byte only: 0x105 gives "05".
QString hex2(int v)
{
    return QString::number(v & 0xff, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

void abortBox()
{
    platform::dialogs().message(QStringLiteral("error in bootloader") + CrLf + QStringLiteral("abort") + CrLf + PassStepNextStep,
                                Title);
}

// Half-open range: from is tested, to is not, and from >= to gives false.
bool anywritten(const HexImage &image, int from, int to)
{
    for (int a = from; a < to; ++a) {
        if (image.isWritten(a))
            return true;
    }
    return false;
}

} // namespace

QString imagefault(const HexImage &image, HexMemory memory)
{
    // Every address of the memory is scanned, so a single written byte anywhere passes this test.
    if (!anywritten(image, 0, memorySize(memory)))
        return QStringLiteral("holds no data");
    // The application starts at its reset vector: an image without it leaves the pump nothing
    // to run.
    if (memory == HexMemory::Flash && !image.isWritten(0))
        return QStringLiteral("its data do not begin at address 0 (the reset vector)");
    return QString();
}

// Pages are scanned in ascending order, so highestpage ends as the last data page below
// BootSectionPage; boot-section pages only set the flag and never move highestpage.
PageFit pagefit(const HexImage &flash, int writablepages)
{
    PageFit fit;
    const int pages = memorySize(HexMemory::Flash) / PageBytes;
    for (int page = 0; page < pages; ++page) {
        if (!anywritten(flash, page * PageBytes, (page + 1) * PageBytes))
            continue;
        if (page >= BootSectionPage)
            fit.bootsection = true;
        else
            fit.highestpage = page;
    }
    // Example: writablepages 200 with data on page 210 gives beyond true; with no data below the
    // boot section, highestpage stays -1 and beyond is false for any limit of 0 or more.
    fit.beyond = fit.highestpage >= writablepages;
    return fit;
}

int flashpages(const HexImage &flash, int writablepages)
{
    int count = 0;
    // The count is capped by the programmable limit: with writablepages 300 it stops at page 224,
    // so boot-section data pages are not counted.
    const int pages = qMin(programmablepages(writablepages), memorySize(HexMemory::Flash) / PageBytes);
    for (int page = 0; page < pages; ++page)
        count += anywritten(flash, page * PageBytes, (page + 1) * PageBytes) ? 1 : 0;
    return count;
}

int eepromrecords(const HexImage &eeprom)
{
    int count = 0;
    // Records with empty data send nothing and are not counted, matching how putineeprom counts
    // m_recordswritten.
    for (const HexRecord &r : eeprom.dataRecords())
        count += r.data.isEmpty() ? 0 : 1;
    return count;
}

LogSink &BootloaderProgrammer::log()
{
    return m_cmd.log();
}

// After a failed request: repair the port and run `again` (the failed request, or what
// resumes it), up to MaxRepairsInARow times. The code names the place that failed.
bool BootloaderProgrammer::repaired(int code, const std::function<bool()> &again, const QString &progress)
{
    // Each round repairs the port once and reruns again, and the first success ends the loop, so
    // at most MaxRepairsInARow repairs follow one failure.
    for (int repairs = 1; repairs <= MaxRepairsInARow; ++repairs) {
        // A bootloader that refused the request lost its unlock: no repair of the port helps.
        if (m_cmd.refused())
            return false;
        // The code is set for the repair and cleared before the rerun, so any fault left
        // afterwards comes from the rerun itself.
        m_cmd.bootloaderfault = code;
        int portisok = 0;
        m_cmd.repairport(portisok);
        if (portisok != 1)
            return false;
        log().setText(progress);
        m_cmd.bootloaderfault = 0;
        if (again())
            return true;
    }
    return false;
}

void BootloaderProgrammer::giveUp(int &FailedProg)
{
    // FailedProg is set only here, so a pass that merely stops at the page limit leaves it
    // untouched.
    FailedProg = -1;
    log().textadd(QStringLiteral("error in bootloader") + CrLf);
    abortBox();
}

void BootloaderProgrammer::putinflash(const HexImage &flash, int &FailedProg)
{
    platform::Clock &clock = platform::clock();
    clock.wait(1000, true);
    LogSink &l = log();
    const QString saved = l.text();
    l.textadd(QStringLiteral("programming FLASH... "));
    const qint64 start = clock.monotonicMs();
    // Example: a textSize of 35200 gives 35200 / 128 = 275, and 275 / 2.75 = 100 is shown as the
    // end of the range; it only labels the progress line.
    const int estimate = qRound(flash.textSize / 128.0 / 2.75);
    l.setText(saved + QStringLiteral("programming FLASH (0-") + QString::number(estimate) + QStringLiteral(")....."));
    // Each progress update rebuilds the line from this base plus the current page number, rather
    // than appending to it.
    const QString base = l.text();
    m_cmd.bootloaderfault = 0;
    m_pageswritten = 0;
    const int limit = programmablepages(m_writablepages);

    int currentPage = -1;
    int loaded = -1;            // word offset the bootloader's buffer position stands at
    bool pageLoaded = false;    // words are in the buffer that no page write took yet
    bool stopped = false;
    bool failed = false;
    auto progress = [&] { return base + QString::number(currentPage); };
    // A failing step is repaired and rerun as it is; when the repairs run out, failed is set,
    // which ends every loop and leads to giveUp.
    auto request = [&](int code, const std::function<bool()> &step) {
        if (step() || repaired(code, step, progress()))
            return true;
        failed = true;
        return false;
    };
    auto writeCurrent = [&](int code) {
        // The page write is addressed by its first word: page 3 gives word 192.
        const int first = currentPage * PageWords;
        const bool written = request(code, [&] { return m_cmd.writepage(first); });
        m_pageswritten += written ? 1 : 0;
        return written;
    };

    for (const HexRecord &r : flash.dataRecords()) {
        if (r.data.isEmpty())
            continue;
        // Pages are 128 bytes: a record at byte 0x90 lies on page 1.
        const int page = r.address / PageBytes;
        if (page != currentPage) {
            processEvents();
            l.setText(progress());
            if (m_cmd.fulltext)
                l.textadd(CrLf);
            // A record of another page first writes the page held in the buffer, and a failed
            // write ends the pass.
            if (currentPage >= 0 && !writeCurrent(bootfault::PageWrite))
                break;
            currentPage = page;
            // loaded -1 matches no offset, so the first record of a new page always sends an
            // address.
            loaded = -1;
            pageLoaded = false;
        }
        const int firstWord = r.address / 2;
        const int lastWord = (r.address + int(r.data.size()) - 1) / 2;
        // Example: byte 0x90 is word 72 and page 1 starts at word 64, giving offset 8; a record
        // that begins where the previous one ended has offset equal to loaded and sends no
        // address.
        const int offset = firstWord - page * PageWords;
        if (offset != loaded) {
            if (!request(bootfault::FlashAddress, [&] { return m_cmd.setFadres(offset); }))
                break;
            loaded = offset;
        }
        // The limit is checked after the address is set but before any word is loaded, so no word
        // of a page at or above the limit reaches the buffer; the page before it was already
        // written on the page change.
        if (page >= limit) {
            stopped = true;
            break;
        }
        for (int w = firstWord; w <= lastWord && !failed && !stopped; ++w) {
            // loaded 64 means the buffer holds a full page. A record at offset 60 with 8 words
            // loads words 60 to 63, then the fifth word writes the page and carries on at offset 0
            // of the next page.
            if (loaded > PageWords - 1) {
                if (!writeCurrent(bootfault::FullPageWrite))
                    break;
                l.setText(progress());
                if (m_cmd.fulltext)
                    l.textadd(CrLf);
                processEvents();
                ++currentPage;
                pageLoaded = false;
                if (currentPage >= limit) {
                    stopped = true;   // the rest of the record lies beyond what may be written
                    break;
                }
                if (!request(bootfault::NextPageAddress, [&] { return m_cmd.setFadres(0); }))
                    break;
                loaded = 0;
            }
            // Each word takes its low byte from the even address and its high byte from the odd
            // one, and putFdata gets the high byte first.
            const int lo = quint8(flash.bytes.at(2 * w));
            const int hi = quint8(flash.bytes.at(2 * w + 1));
            const auto load = [&] { return m_cmd.putFdata(hi, lo); };
            if (!load()) {
                // Put the buffer position back where the bootloader lost it, then the word.
                const auto resume = [&] { return m_cmd.setFadres(loaded) && load(); };
                // resume sets the address to loaded, which does not yet count the failed word, so
                // that word lands where it would have gone.
                if (!repaired(bootfault::LoadWord, resume, progress())) {
                    failed = true;
                    break;
                }
            }
            ++loaded;
            pageLoaded = true;
        }
        if (failed || stopped)
            break;
        if (m_cmd.fulltext)
            l.textadd(CrLf);
    }
    // The last loaded page, when the image ends below the limit.
    if (!failed && !stopped && currentPage >= 0 && pageLoaded)
        writeCurrent(bootfault::PageWrite);
    // Only a failure gives up; stopping at the limit is not a failure, and pagesWritten shows the
    // shortfall.
    if (failed)
        giveUp(FailedProg);
    // The elapsed time is logged in whole seconds for every outcome.
    l.textadd(QStringLiteral("    ") + QString::number((clock.monotonicMs() - start) / 1000) + QStringLiteral(" sec") + CrLf);
}

bool BootloaderProgrammer::verifyflash(const HexImage &flash)
{
    platform::Clock &clock = platform::clock();
    LogSink &l = log();
    m_cmd.bootloaderfault = 0;
    const qint64 start = clock.monotonicMs();
    l.textadd(QStringLiteral("verify FLASH... "));
    QString base = l.text();
    bool result = true;
    int errors = 0;
    int currentPage = -1;
    // wordPos advances with each word read, so a record that continues the last one is read
    // without a new address.
    int wordPos = -1;
    const int limit = programmablepages(m_writablepages);

    enum class End { Done, TooMany, PortFault } end = End::Done;
    for (const HexRecord &r : flash.dataRecords()) {
        if (r.data.isEmpty())
            continue;
        const int page = r.address / PageBytes;
        // The first record on a page at or above the limit ends the verify, and its words are not
        // compared.
        if (page >= limit)
            break;
        if (page != currentPage) {
            processEvents();
            l.setText(base + QString::number(page));
            if (m_cmd.fulltext)
                l.textadd(CrLf);
            currentPage = page;
        }
        const int firstWord = r.address / 2;
        const int lastWord = (r.address + int(r.data.size()) - 1) / 2;
        if (firstWord != wordPos) {
            wordPos = firstWord;
            if (!m_cmd.setFadres(wordPos)) {
                end = End::PortFault;
                break;
            }
        }
        // i numbers the words of the record from 1 for the error lines.
        for (int w = firstWord, i = 1; w <= lastWord; ++w, ++i) {
            const QByteArray reply = m_cmd.haalflashdata();
            if (m_cmd.portFault()) {
                end = End::PortFault;
                break;
            }
            if (reply.isEmpty()) {
                base += QString::number(page) + CrLf + QStringLiteral("ERROR: data") + QString::number(i - 1)
                      + QStringLiteral(" is empty in ") + hexAddress(r.address) + CrLf + QStringLiteral("verify FLASH... ");
                l.setText(base);
                result = false;
                // An empty reply is treated as a lost port: unless it is the sixth error, the
                // verify ends at once on the port-fault path, which shows no abort box.
                end = ++errors > 5 ? End::TooMany : End::PortFault;
                break;
            }
            const int lo = quint8(flash.bytes.at(2 * w));
            const int hi = quint8(flash.bytes.at(2 * w + 1));
            // Only the bytes the image holds are compared (a record may begin or end inside a word).
            const bool differs = reply.size() != 2
                              || (flash.isWritten(2 * w + 1) && quint8(reply.at(0)) != hi)
                              || (flash.isWritten(2 * w) && quint8(reply.at(1)) != lo);
            // A reply of other than two bytes also counts as a difference. Up to five differences
            // are logged while the compare goes on, and the sixth ends it.
            if (differs) {
                base += QString::number(page) + CrLf + QStringLiteral("ERROR: data = NOT equal in ")
                      + hexAddress(r.address) + QStringLiteral(",pag") + QString::number(page)
                      + QStringLiteral("  nr ") + QString::number(i) + CrLf + QStringLiteral("         ")
                      + hex2(quint8(reply.at(0))) + hex2(reply.size() > 1 ? quint8(reply.at(1)) : 0)
                      + QStringLiteral(" in stead of ") + hex2(lo) + hex2(hi) + CrLf
                      + QStringLiteral("verify FLASH... ");
                l.setText(base);
                result = false;
                if (++errors > 5) {
                    end = End::TooMany;
                    break;
                }
            }
            ++wordPos;
        }
        if (end != End::Done)
            break;
        if (m_cmd.fulltext)
            l.textadd(CrLf);
    }
    if (end == End::PortFault) {
        // The code logged is the one left by the failed request; bootloaderfault is then set to
        // FlashRead for the caller.
        l.textadd(QStringLiteral(" port error in bootloader  ") + QString::number(m_cmd.bootloaderfault) + CrLf);
        m_cmd.bootloaderfault = bootfault::FlashRead;
        return false;
    }
    if (end == End::Done) {
        l.textadd(QStringLiteral("  ") + QString::number((clock.monotonicMs() - start) / 1000) + QStringLiteral(" sec.") + CrLf);
        // Reaching the end with one to five differences still fails, through the error line and
        // the abort box below.
        if (result) {
            l.textadd(CrLf + QStringLiteral("    OK ") + CrLf);
            return true;
        }
    } else {
        l.textadd(CrLf + QStringLiteral("too many errors, abort ") + CrLf);
    }
    l.textadd(QStringLiteral("error in bootloader") + CrLf);
    abortBox();
    return false;
}

void BootloaderProgrammer::putineeprom(const HexImage &eeprom, int &FailedProg)
{
    LogSink &l = log();
    m_cmd.bootloaderfault = 0;
    m_recordswritten = 0;
    l.textadd(QStringLiteral("programming EEprom... "));
    const QString base = l.text();
    int count = 0;
    // Every record, data or not, advances the counter, so the number shown is the record's place
    // in the file.
    for (const HexRecord &r : eeprom.records) {
        processEvents();
        l.setText(base + QString::number(++count));
        if (m_cmd.fulltext)
            l.textadd(CrLf);
        if (r.type != hexrecord::Data)
            continue;   // only data goes into the EEPROM
        const auto writeRecord = [&] {
            if (!m_cmd.setEadres(r.address))
                return false;
            for (char b : r.data) {
                if (!m_cmd.putEdata(quint8(b)))
                    return false;
            }
            return true;
        };
        // A record that failed is written again from its 'E', after a repair.
        if (!writeRecord()) {
            // Only a fault from the address or write request is repaired; any other code gives up
            // at once.
            const int code = m_cmd.bootloaderfault;
            const bool known = code == bootfault::EepromAddress || code == bootfault::EepromWrite;
            if (!known || !repaired(code, writeRecord, base + QString::number(count))) {
                giveUp(FailedProg);
                break;
            }
        }
        // Records with no data only set the address and are not counted.
        m_recordswritten += r.data.isEmpty() ? 0 : 1;
        if (m_cmd.fulltext)
            l.textadd(CrLf);
    }
    l.textadd(CrLf + CrLf);
}

bool BootloaderProgrammer::verifyeeprom(const HexImage &eeprom)
{
    LogSink &l = log();
    l.textadd(QStringLiteral("verify EEprom... "));
    const QString base = l.text();
    int count = 0;
    for (const HexRecord &r : eeprom.records) {
        processEvents();
        l.setText(base + QString::number(++count));
        if (m_cmd.fulltext)
            l.textadd(CrLf);
        if (r.type != hexrecord::Data)
            continue;
        // The result is not tested: a failed address shows up as a wrong or empty reply below.
        m_cmd.setEadres(r.address);
        for (int j = 0; j < r.data.size(); ++j) {
            const QByteArray reply = m_cmd.haalEEpromdata();
            // What the pump holds is what the image holds where a later record did not
            // write the byte again.
            const quint8 expected = quint8(eeprom.bytes.at(r.address + j));
            // The first mismatch, or a reply of other than one byte, ends the verify with the
            // abort box; no repair is tried here.
            if (reply.size() != 1 || quint8(reply.at(0)) != expected) {
                l.textadd(CrLf);
                l.textadd(QStringLiteral("ERROR: data = NOT equal in ") + hexAddress(r.address) + CrLf);
                l.textadd(QStringLiteral("error in bootloader") + CrLf);
                abortBox();
                return false;
            }
        }
        if (m_cmd.fulltext)
            l.textadd(CrLf);
    }
    // An image with no data records passes.
    return true;
}

} // namespace firmware
