/*
 * Drives the simulated pump's bootloader by feeding request bytes into PumpModel and comparing the
 * concatenated reply bytes. The Loader fixture enters the loader the way the monitor does, with an
 * entry write to 0x6c, and can then open it with the unlock text. Tests cover the locked command
 * set, page programming through the word buffer, EEPROM access, leaving the loader, injected
 * faults and their control words, and the AVR109 command set. They also cover the chip's own ISP
 * instructions and a run over a serial port through PumpSim, where address and buffer must survive
 * a dropped line.
 */
#include "avrchip.h"
#include "bootloaderdefaults.h"
#include "memorymap.h"
#include "pumpmodel.h"
#include "pumpsim.h"
#include "serialport.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using sim::AvrChip;
using sim::BootFault;
using sim::BootFaultKind;
using sim::PumpModel;

sim::PumpProfile bootprofile(const QString &name)
{
    sim::PumpProfile p;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; an unknown name leaves a default profile and a recorded failure.
    EXPECT_TRUE(sim::findProfile(name, &p)) << name.toStdString();
    return p;
}

QByteArray bytes(std::initializer_list<int> values)
{
    // Writes each int through char so zero bytes and values above 0x7f land in the array
    // unchanged, which a string literal cannot do for embedded zeros.
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

// A pump switched into its bootloader the way the monitor does it.
class Loader : public ::testing::Test {
protected:
    PumpModel pump{bootprofile("R62")};
    // pump is declared first, so it is constructed before this reference binds to its chip.
    AvrChip &chip = pump.chip();

    QByteArray send(const QByteArray &in)
    {
        // Joins every reply's bytes and drops their delays, so a test sees only what reaches the
        // line.
        QByteArray out;
        for (const sim::Reply &r : pump.feed(in))
            out += r.bytes;
        return out;
    }
    void enter()
    {
        // The entry is an ordinary memory write of the entry value, in hex, to 0x6c; its reply
        // ends with Ready.
        const QByteArray line = "wm 6c " + QByteArray::number(bootloaderdefaults::EntryValue, 16) + '\r';
        ASSERT_TRUE(send(line).endsWith("Ready\r\n"));
        ASSERT_TRUE(pump.bootloaderMode());
    }
    void enterUnlocked()
    {
        enter();
        // The unlock text is answered with a lone carriage return.
        ASSERT_EQ(send(bootloaderdefaults::Unlock), QByteArray("\r"));
    }
};

TEST_F(Loader, StartsLockedAndOpensOnlyWithTheUnlockText)
{
    // Another value at 0x6c is an ordinary write; 0 is the reset.
    EXPECT_EQ(send("wm 6c 39\r"), QByteArray("wm 6c 39\r\nReady\r\n"));
    EXPECT_FALSE(pump.bootloaderMode());
    enter();
    struct Case { QByteArray in; QByteArray out; };
    // The rows run in order against the same loader, so each one sees the state the rows above
    // left behind; "abc" shows one '?' per refused byte.
    const Case cases[] = {
        {"i", "Brevok Bootloader Mode \r"},
        {"e", "?"},                      // nothing but "i" and "L" while locked
        {"s", "?"},
        {"Kv8", "?"},                    // a wrong text: its first two bytes match, the third not
        {"abc", "???"},
        {"Kv7", "\r"},                   // unlocked
        {"a", "Y"},
        {"s", bytes({0x1e, 0x95, 0x02})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(send(c.in), c.out) << c.in.toHex().constData();
    // The "e" refused while locked erased nothing, so the application's first word is still there.
    EXPECT_EQ(chip.flashWord(0), 0x940c);   // nothing erased on the way
}

TEST_F(Loader, ProgramsPagesThroughTheBufferAndReadsThemBack)
{
    enterUnlocked();
    // Page 2 (word 128): two words at offset 5, then the page write at its first word.
    EXPECT_EQ(send("e"), QByteArray("\r"));
    // The erase clears the application area to 0xffff but leaves the boot section.
    EXPECT_EQ(chip.flashWord(0), 0xffff);
    EXPECT_NE(chip.flash().mid(AvrChip::BootSectionStart, 2), QByteArray(2, '\xff'));   // boot kept
    // 'A' sets word address 5; each 'c' and 'C' pair loads a low and high byte into the buffer and
    // moves on, so 0x940c goes to offset 5 and 0x1234 to offset 6; each of the five requests
    // answers '\r'.
    EXPECT_EQ(send(bytes({'A', 0, 5, 'c', 0x0c, 'C', 0x94, 'c', 0x34, 'C', 0x12})), QByteArray(5, '\r'));
    // 'm' writes the buffer into the page at the current address, word 128, so offsets 5 and 6
    // land at words 133 and 134.
    EXPECT_EQ(send(bytes({'A', 0, 128, 'm'})), QByteArray(2, '\r'));
    EXPECT_EQ(chip.flashWord(128 + 5), 0x940c);
    EXPECT_EQ(chip.flashWord(128 + 6), 0x1234);
    EXPECT_EQ(chip.flashWord(128 + 4), 0xffff);
    // A second write without erase ANDs into the page.
    EXPECT_EQ(send(bytes({'A', 0, 5, 'c', 0xf0, 'C', 0x0f, 'A', 0, 128, 'm'})), QByteArray(5, '\r'));
    // 0x940c AND 0x0ff0 gives 0x0400: flash bits can only be cleared without an erase.
    EXPECT_EQ(chip.flashWord(128 + 5), 0x0400);
    // 'R' sends the high byte first and advances.
    EXPECT_EQ(send(bytes({'A', 0, 128 + 6, 'R', 'R'})), QByteArray("\r\x12\x34\xff\xff", 5));
    // The boot section is never written.
    const QByteArray boot = chip.flash().mid(AvrChip::BootSectionStart, AvrChip::PageSize);
    // Word 0x3800 is in the boot section: the address and buffer loads are accepted, but the page
    // write there is refused with '?'.
    EXPECT_EQ(send(bytes({'A', 0x38, 0x00, 'c', 0, 'C', 0, 'A', 0x38, 0x00, 'm'})), QByteArray("\r\r\r\r?"));
    EXPECT_EQ(chip.flash().mid(AvrChip::BootSectionStart, AvrChip::PageSize), boot);
}

TEST_F(Loader, ReadsAndWritesTheEeprom)
{
    enterUnlocked();
    // 'E' sets the EEPROM address to 0x1f0 and each 'd' returns the byte there and moves on.
    EXPECT_EQ(send(bytes({'E', 0x01, 0xf0, 'd', 'd'})), QByteArray("\r\x00\x70", 3));   // 224 pages
    // 'D' writes a byte and moves on: 'X' at 0x80, then 0x07 at 0x81.
    EXPECT_EQ(send(bytes({'E', 0x00, 0x80, 'D', 'X', 'D', 0x07})), QByteArray(3, '\r'));
    EXPECT_EQ(pump.eeprom(0x80, 2), QByteArray("X\x07"));
    // The model and the chip show the same bytes, so the loader writes the memory the monitor
    // reads.
    EXPECT_EQ(chip.eeprom().mid(0x80, 2), QByteArray("X\x07"));   // one memory
}

TEST_F(Loader, LeavesOnlyWhenThereIsAnApplication)
{
    struct Case { bool erase; bool stuck; bool leaves; };
    // The three cases: a plain loader leaves; after an erase there is no application to run; a
    // stuck loader stays; in each case 'L' still answers one '\r'.
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        PumpModel p(bootprofile("R62"));
        p.feed("wm 6c 5b\r");
        p.feed(bootloaderdefaults::Unlock);
        p.bootloader().setStuck(c.stuck);
        if (c.erase)
            p.feed("e");
        const QList<sim::Reply> r = p.feed("L");
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].bytes, QByteArray("\r"));
        EXPECT_EQ(p.bootloaderMode(), !c.leaves) << c.erase << c.stuck;
    }
}

TEST_F(Loader, FaultsHitTheChosenRequests)
{
    enterUnlocked();
    sim::Bootloader &b = pump.bootloader();
    struct Case {
        BootFault fault;
        QByteArray in;
        QByteArray out;
    };
    // BootFault fields in order are kind, nth, letter, count, ms and signature, as the brace lists
    // below and the parser test show.
    const Case cases[] = {
        // The reply of the second 'C' is lost; the word is loaded all the same.
        {{BootFaultKind::ReplyLost, 2, 'C', 1, 0, {}}, bytes({'A', 0, 0, 'c', 1, 'C', 2, 'c', 3, 'C', 4, 'c', 5, 'C', 6}), QByteArray(6, '\r')},
        // The third request's letter is lost: its argument byte is taken as a command.
        {{BootFaultKind::ByteLost, 3, 0, 1, 0, {}}, bytes({'a', 'a', 'c', 'x', 'a'}), "YY?Y"},
        {{BootFaultKind::Signature, 1, 's', 1, 0, bytes({0x1e, 0x95, 0x03})}, "ss", bytes({0x1e, 0x95, 0x03, 0x1e, 0x95, 0x02})},
        // A reset loses the request, the unlock and the address: locked again.
        {{BootFaultKind::Reset, 1, 'a', 1, 0, {}}, "aa", "?"},
    };
    for (const Case &c : cases) {
        b.clearFaults();
        b.addFault(c.fault);
        EXPECT_EQ(send(c.in), c.out) << int(c.fault.kind);
        // Unlocking again after each case re-opens a loader that the Reset case locked.
        send(bootloaderdefaults::Unlock);
    }
    b.clearFaults();

    // Latency and a slow erase show in the reply's delay.
    b.addFault({BootFaultKind::Latency, 1, 'a', 2, 30, {}});
    // Count -1 means every erase, as the "count all" control word parses to -1.
    b.addFault({BootFaultKind::SlowErase, 1, 0, -1, 1200, {}});
    QList<sim::Reply> r = pump.feed("aaae");
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].delayMs, 30);
    EXPECT_EQ(r[1].delayMs, 30);
    EXPECT_EQ(r[2].delayMs, 0);
    EXPECT_EQ(r[3].delayMs, 1200);

    // Every request is on record, a lost one marked.
    const QList<sim::Bootloader::Received> seen = b.requests();
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen.last().bytes, QByteArray("e"));
    bool anyLost = false;
    for (const auto &s : seen)
        anyLost |= s.lost;
    EXPECT_TRUE(anyLost);
    // Timestamps run forward from the first recorded request to the last.
    EXPECT_LE(seen.first().atUs, seen.last().atUs);
}

TEST(BootFaultControl, ParsesTheControlWords)
{
    BootFault f;
    QString why;
    // Each keyword takes its value from the next word: "at" sets nth, "letter" the letter, "count
    // all" -1.
    ASSERT_TRUE(sim::parseBootFault({"latency", "20", "at", "3", "letter", "m", "count", "all"}, &f, &why));
    EXPECT_EQ(f.kind, BootFaultKind::Latency);
    EXPECT_EQ(f.ms, 20);
    EXPECT_EQ(f.nth, 3);
    EXPECT_EQ(f.letter, 'm');
    EXPECT_EQ(f.count, -1);
    ASSERT_TRUE(sim::parseBootFault({"signature", "1e9503"}, &f, &why));
    EXPECT_EQ(f.signature, bytes({0x1e, 0x95, 0x03}));
    // Refused in turn: latency without milliseconds, a one-byte signature, a zero position, an
    // unknown kind, and a letter keyword with no letter; each refusal must also fill why.
    for (const QStringList &bad : {QStringList{"latency"}, QStringList{"signature", "1e"},
                                   QStringList{"reset", "at", "0"}, QStringList{"melt"},
                                   QStringList{"reset", "letter"}}) {
        EXPECT_FALSE(sim::parseBootFault(bad, &f, &why)) << bad.join(' ').toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(Avr109, AnswersWhatAvrdudeAsks)
{
    PumpModel pump(bootprofile("R62"));
    // AVR109 mode is switched on directly and the loader put in bootloader mode without entry or
    // unlock.
    pump.bootloader().setAvr109(true);
    pump.setBootloaderMode(true);
    auto send = [&pump](const QByteArray &in) {
        QByteArray out;
        for (const sim::Reply &r : pump.feed(in))
            out += r.bytes;
        return out;
    };
    struct Case { QByteArray in; QByteArray out; };
    // 'b' answers 'Y' and a block size of 128; 's' sends the signature bytes in the opposite order
    // from the plain loader.
    const Case cases[] = {
        {"S", "AVRBOOT"}, {"V", "10"}, {"v", "?"}, {"p", "S"}, {"a", "Y"},
        {"b", bytes({'Y', 0, 128})}, {"t", bytes({0x72, 0})}, {bytes({'T', 0x72}), "\r"},
        {"P", "\r"}, {"s", bytes({0x02, 0x95, 0x1e})}, {"e", "\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(send(c.in), c.out) << c.in.toHex().constData();
    // A block of one page and a half: the full page is written, then the rest.
    QByteArray data;
    for (int i = 0; i < 192; ++i)
        data += char(i);
    // 'A' takes a word address, so 64 is byte 128; 'B' with size 192 and 'F' writes a flash block
    // and answers once for 'A' and once for 'B'.
    EXPECT_EQ(send(bytes({'A', 0, 64}) + bytes({'B', 0, 192, 'F'}) + data), QByteArray("\r\r"));
    EXPECT_EQ(pump.chip().flash().mid(128, 192), data);
    // 'g' reads the same block back, after the '\r' for 'A'.
    EXPECT_EQ(send(bytes({'A', 0, 64, 'g', 0, 192, 'F'})), "\r" + data);
    // Memory type 'E' in a block command selects the EEPROM, unlike 'E' as a command on its own,
    // which exits.
    EXPECT_EQ(send(bytes({'A', 0, 0x10, 'B', 0, 2, 'E', 0xab, 0xcd, 'A', 0, 0x10, 'g', 0, 2, 'E'})),
              bytes({'\r', '\r', '\r', 0xab, 0xcd}));
    EXPECT_EQ(send("L"), QByteArray("\r"));   // leaves programming mode only
    EXPECT_TRUE(pump.bootloaderMode());
    EXPECT_EQ(send("E"), QByteArray("\r"));   // the exit
    EXPECT_FALSE(pump.bootloaderMode());
}

TEST(ChipProfiles, EveryProfileLetsTheBootloaderWrite224Pages)
{
    for (const QString &name : sim::profileNames()) {
        PumpModel pump(bootprofile(name));
        // Every profile's EEPROM must hold the same two bytes at the writable limit.
        EXPECT_EQ(pump.eeprom(sim::mem::EeWritableLimit, 2), bytes({0x00, 0x70})) << name.toStdString();
    }
}

TEST(ChipIsp, ProgramsThroughSerialInstructions)
{
    AvrChip chip;
    using I = std::array<quint8, 4>;
    // Before the programming enable, a signature read returns 0.
    EXPECT_EQ(chip.isp({0x30, 0, 0, 0})[3], 0);             // nothing before the enable
    EXPECT_EQ(chip.isp({0xac, 0x53, 0, 0})[2], 0x53);       // echo of the enable
    EXPECT_EQ((I{chip.isp({0x30, 0, 0, 0})[3], chip.isp({0x30, 0, 1, 0})[3], chip.isp({0x30, 0, 2, 0})[3], 0}),
              (I{0x1e, 0x95, 0x02, 0}));
    chip.eeprom()[5] = 0x42;
    // A chip erase clears flash; the EEPROM byte survives because EESAVE is still programmed.
    chip.isp({0xac, 0x80, 0, 0});                             // chip erase; EESAVE keeps the EEPROM
    EXPECT_EQ(chip.flashWord(0), 0xffff);
    EXPECT_EQ(quint8(chip.eeprom()[5]), 0x42);
    chip.isp({0x40, 0, 3, 0x11});
    chip.isp({0x48, 0, 3, 0x22});
    // Address 0x40 is word 64, the start of page 1, so the bytes loaded at offset 3 land at word
    // 67.
    chip.isp({0x4c, 0x00, 0x40, 0});                          // page 1
    EXPECT_EQ(chip.flashWord(64 + 3), 0x2211);
    EXPECT_EQ(chip.isp({0x28, 0x00, 0x43, 0})[3], 0x22);
    // Writes the low fuse, high fuse and lock bits, then reads each back.
    chip.isp({0xac, 0xa0, 0, 0xe4});
    chip.isp({0xac, 0xa8, 0, 0xd9});
    chip.isp({0xac, 0xe0, 0, 0xcf});
    EXPECT_EQ((I{chip.isp({0x50, 0, 0, 0})[3], chip.isp({0x58, 0x08, 0, 0})[3], chip.isp({0x58, 0, 0, 0})[3], 0}),
              (I{0xe4, 0xd9, 0xcf, 0}));
    chip.isp({0xac, 0x80, 0, 0});                             // EESAVE now unprogrammed: EEPROM erased
    EXPECT_EQ(quint8(chip.eeprom()[5]), 0xff);
    // A stuck bit cannot be programmed to 0.
    chip.setStuckFlashBit(64 * 2 + 1, 3);
    chip.isp({0x48, 0, 0, 0x00});
    chip.isp({0x4c, 0x00, 0x40, 0});
    EXPECT_EQ(quint8(chip.flash()[129]), 0x08);
    chip.reset();
    // A reset drops the programming enable, so instructions must start over with the enable.
    EXPECT_FALSE(chip.programmingEnabled());
}

// On the line: the loader keeps its address and page buffer when the line goes down.
TEST(BootloaderLine, KeepsAddressAndBufferAcrossALineLoss)
{
    QTemporaryDir root;
    // Files the simulator writes go to a temporary root, removed with the directory.
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    sim::PumpSim::Options o;
    o.comNumber = 6;
    o.profile = "boot";
    o.liveValues = false;
    sim::PumpSim pump(o);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    platform::SerialPort port;
    port.setComPort(6);
    ASSERT_TRUE(port.open());
    auto exchange = [&port](const QByteArray &out, int expect) {
        // Stale input is discarded before each write; reading stops at the expected byte count or
        // after 3 seconds.
        port.discardInput();
        port.write(out);
        QByteArray got;
        QDeadlineTimer deadline(3000);
        while (got.size() < expect && !deadline.hasExpired()) {
            port.waitForReadyRead(50);
            got += port.readAll();
        }
        return got;
    };
    // The "boot" profile starts in the loader: the unlock text goes first, with no entry write.
    EXPECT_EQ(exchange(bootloaderdefaults::Unlock, 1), QByteArray("\r"));
    EXPECT_EQ(exchange("e", 1), QByteArray("\r"));
    // Loads word 0x6655 at address 10; the address then points at 11.
    EXPECT_EQ(exchange(bytes({'A', 0, 10, 'c', 0x55, 'C', 0x66}), 3), QByteArray("\r\r\r"));
    // The spy exists before the line drops, so deviceBack cannot be missed.
    QSignalSpy back(&pump, &sim::PumpSim::deviceBack);
    port.close();
    pump.loseDevice(50);
    ASSERT_TRUE(back.wait(3000));
    ASSERT_TRUE(port.open());
    // Loading goes on at word 11 after reconnecting, and the page write at address 0 still carries
    // word 10 from before the loss.
    EXPECT_EQ(exchange(bytes({'c', 0x77, 'C', 0x88, 'A', 0, 0, 'm'}), 4), QByteArray(4, '\r'));
    // Reading from word 10 returns 66 55 and then 88 77, high byte first.
    EXPECT_EQ(exchange(bytes({'A', 0, 10, 'R', 'R'}), 5), QByteArray("\r\x66\x55\x88\x77", 5));
    port.close();
    pump.stop();
    qunsetenv("BREVOK_ROOT");
}

} // namespace
