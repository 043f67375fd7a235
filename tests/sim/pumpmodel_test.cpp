/*
 * Drives the pump model through its text command line and checks each reply byte for byte,
 * together with the memory change behind it. It covers reads and writes, rejected lines, lines
 * assembled from pieces, the information text parsed the way the monitor parses it, the
 * bootloader, resets, the running clock, faults applied to finished replies, image files and
 * profiles. Most tests use feed, which holds input until a CR arrives and returns the replies of
 * the commands it completed; execute answers one command without that buffering. The Model fixture
 * fills RAM 0x200..0x21f with 0..31, so reads there have known contents.
 */
#include "memorymap.h"
#include "pumpmodel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using sim::Fault;
using sim::PumpModel;
using sim::PumpProfile;
using sim::Reply;
namespace mem = sim::mem;

// When the name is unknown this fails the current test but still returns a default-constructed
// profile, so the caller builds a pump from it anyway.
PumpProfile profile(const QString &name)
{
    PumpProfile p;
    EXPECT_TRUE(sim::findProfile(name, &p)) << name.toStdString();
    return p;
}

// Joins the bytes of every reply in order; the resetFollows flag is lost.
QByteArray everything(const QList<Reply> &replies)
{
    QByteArray all;
    for (const Reply &r : replies)
        all += r.bytes;
    return all;
}

// The monitor's reading of the firmware version out of the information text, and the
// version caption it shows with the build number inserted after the version.
struct VersionReading {
    // Stays -1, with an empty caption, whenever the text cannot be read.
    int version = -1;
    QByteArray caption;
};

VersionReading readVersion(const QByteArray &info, int build)
{
    VersionReading out;
    QByteArray t = info;
    const int p = int(t.indexOf("Version")) + 1;   // 1-based, 0 when absent
    // p + 9 - 1 is nine characters past the V of "Version", so "Version" and the two characters
    // after it are skipped; without "Version" the text is kept whole.
    if (p > 0 && p + 9 < t.size())
        t = t.mid(p + 9 - 1);
    // c is the 1-based position of the first CR; without a CR the reading gives version -1.
    const int c = int(t.indexOf('\r')) + 1;
    if (c == 0)
        return out;
    // The caption drops the last eight characters before the CR; r starts two past the CR,
    // skipping the CR and the character after it, and must be longer than 15 bytes.
    QByteArray caption = t.left(qMax(0, c - 9));
    const QByteArray r = t.mid(c + 2 - 1);
    if (r.size() <= 15)
        return out;
    // The version text is the caption from its fourth character on, trimmed; the caption then
    // gains r from its seventh character on.
    const QByteArray v = caption.mid(3).trimmed();
    caption += r.mid(6);
    if (!v.contains('.'))
        return out;
    QByteArray digits;
    // A named copy: a loop over replace() on a temporary would read it after it is gone.
    QByteArray unpointed = v;
    // Only the first point is removed; digits are then read, with spaces skipped, up to the first
    // other character: "8.63" gives "863" and so 863.
    unpointed.replace(v.indexOf('.'), 1, "");
    for (char ch : unpointed) {
        if (ch == ' ')
            continue;
        if (ch < '0' || ch > '9')
            break;
        digits += ch;
    }
    out.version = digits.toInt();
    const int point = int(caption.indexOf('.')) + 1;
    // Inserts "." and the build after the first point and the two characters that follow it: with
    // build 12, "V  8.63 R62" becomes "V  8.63.12 R62", as the cases expect.
    out.caption = caption.left(point + 2) + "." + QByteArray::number(build) + caption.mid(point + 2);
    return out;
}

class Model : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Thirty-two bytes counting up from 0 at 0x200, so a read at 0x200 + n returns n.
        QByteArray counting;
        for (int i = 0; i < 32; ++i)
            counting += char(i);
        pump.setRam(0x200, counting);
    }
    // Appends no CR; callers pass it themselves, since feed answers only complete lines.
    QByteArray ask(const QByteArray &input) { return everything(pump.feed(input)); }

    PumpModel pump{profile("R62")};
};

TEST_F(Model, AnswersCommandsByteForByte)
{
    const QByteArray line16 = "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f";
    const QByteArray line32 = "10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f";
    struct Case { QByteArray command; QByteArray reply; };
    // Reads print sixteen bytes per line with a space before each break, so 0x11 = 17 bytes gives
    // a full line and then "10"; a read without a count gives one byte. Writes answer only the
    // echo and Ready.
    const Case cases[] = {
        {"rm 30e 1", "rm 30e 1\r\n5a\r\nReady\r\n"},
        {"rm 201", "rm 201\r\n01\r\nReady\r\n"},
        {"rm 114", "rm 114\r\n00\r\nReady\r\n"},
        {"rm 200 10", "rm 200 10\r\n" + line16 + "\r\nReady\r\n"},
        {"rm 200 11", "rm 200 11\r\n" + line16 + " \r\n10\r\nReady\r\n"},
        {"rm 200 20", "rm 200 20\r\n" + line16 + " \r\n" + line32 + "\r\nReady\r\n"},
        {"rm 20A 2", "rm 20A 2\r\n0a 0b\r\nReady\r\n"},   // upper-case hex, echoed as sent
        {"re 80 8", "re 80 8\r\n43 19 06 00 42 21 01 02\r\nReady\r\n"},
        {"wm 200 ff", "wm 200 ff\r\nReady\r\n"},
        {"we 100 a", "we 100 a\r\nReady\r\n"},
        {"pof", "pof\r\noff\r\nReady\r\n"},
        {"pon", "pon\r\non.\r\nReady\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.command + '\r'), c.reply) << c.command.constData();
    // The write cases leave their values behind: 0xff at RAM 0x200 and 0x0a at EEPROM 0x100.
    EXPECT_EQ(pump.ram(0x200, 1), QByteArray("\xff"));
    EXPECT_EQ(pump.eeprom(0x100, 1), QByteArray("\x0a"));
}

TEST_F(Model, RefusesWhatItCannotDo)
{
    // Each line fails its own way: an unknown or upper-case name, a missing or extra argument, an
    // address or range beyond memory, a count of 0 or 0x100, a non-hex digit, a value above one
    // byte or negative, an argument after i or pon.
    const char *wrong[] = {
        "xyz", "rm", "rm 900", "re 400", "rm 8ff 2", "rm 80 0", "rm 80 100", "rm 8g 1",
        "rm 80 10 1", "wm 80", "wm 80 100", "wm 80 -1", "we 400 1", "RM 80 1", "i 1", "pon 1",
    };
    const QByteArray before = pump.ram(0, PumpModel::RamSize);
    for (const char *w : wrong)
        EXPECT_EQ(ask(QByteArray(w) + '\r'), QByteArray(w) + " Wrong command\r\n??\r\nReady\r\n") << w;
    // No rejected write may leave any trace in RAM.
    EXPECT_EQ(pump.ram(0, PumpModel::RamSize), before);
}

TEST_F(Model, TakesLinesAsTheyArrive)
{
    // A command in pieces, with a stray LF; two commands at once; bare line ends.
    EXPECT_TRUE(ask("rm 3").isEmpty());
    // "rm 3" was held until this CR; the LF inside the line is dropped, so the two pieces join
    // into "rm 30e 1".
    EXPECT_EQ(ask("0e\n 1\r"), QByteArray("rm 30e 1\r\n5a\r\nReady\r\n"));
    EXPECT_EQ(ask("\r\n\r"), QByteArray());
    EXPECT_EQ(ask("rm 200\r\nrm 201\r\n"),
              QByteArray("rm 200\r\n00\r\nReady\r\nrm 201\r\n01\r\nReady\r\n"));
    // An endless line is cut, answered as wrong, and does not stop the next command.
    const QList<Reply> replies = pump.feed(QByteArray(5000, 'x') + "\rrm 201\r");
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(replies[0].bytes.startsWith(QByteArray(PumpModel::MaxLineLength, 'x') + " Wrong command"));
    EXPECT_EQ(replies[1].bytes, QByteArray("rm 201\r\n01\r\nReady\r\n"));
}

TEST_F(Model, InformationReplyFitsTheMonitorsReading)
{
    struct Case { const char *profile; const char *firmware; int version; const char *caption; };
    const Case cases[] = {
        {"R62", "", 863, "V  8.63.12 R62  serial 0042"},
        {"P42", "", 863, "V  8.63.12 P42  serial 0107"},
        {"R60", "", 740, "V  7.40.12 R60  serial 0015"},
        {"R62", "8.52", 852, "V  8.52.12 R62"},
        {"R62", "8.53", 853, "V  8.53.12 R62"},
        {"R62", "8.59", 859, "V  8.59.12 R62"},
        {"R62", "8.60", 860, "V  8.60.12 R62"},
    };
    for (const Case &c : cases) {
        sim::ProfileChanges changes;
        changes.firmware = QString::fromLatin1(c.firmware);
        PumpProfile pr;
        QString error;
        ASSERT_TRUE(sim::makeProfile(QString::fromLatin1(c.profile), changes, &pr, &error));
        PumpModel p(pr);
        const std::string what = std::string(c.profile) + " " + c.firmware;
        const QByteArray info = p.informationText();
        // The text is 82 bytes; the full reply adds "i\r\n" (3 bytes) and "\r\n\r\nReady\r\n" (11
        // bytes), giving 96.
        EXPECT_EQ(info.size(), 82) << what;
        EXPECT_TRUE(info.contains("pump")) << what;
        EXPECT_FALSE(info.contains("Ready")) << what;
        EXPECT_FALSE(info.contains("Bootloader")) << what;
        EXPECT_EQ(info.indexOf("BREVOK R00 series pump"), 9) << what;
        // The build byte is read from RAM, as the monitor does, and goes into the caption; the
        // expected captions assume it is 12.
        const int build = quint8(p.ram(mem::FirmwareBuild, 1).at(0));
        const VersionReading reading = readVersion(info, build);
        EXPECT_EQ(reading.version, c.version) << what;
        EXPECT_TRUE(reading.caption.startsWith(c.caption)) << what << ": " << reading.caption.constData();

        const QByteArray reply = everything(p.feed("i\r"));
        EXPECT_EQ(reply, "i\r\n" + info + "\r\n\r\nReady\r\n") << what;
        EXPECT_EQ(reply.size(), 96) << what;
    }
}

TEST(Bootloader, AnswersItsIdentificationAndLeaves)
{
    PumpModel pump(profile("boot"));
    ASSERT_TRUE(pump.bootloaderMode());
    struct Case { QByteArray input; QByteArray reply; bool stillBootloader; };
    // "i" is answered even without a CR, and bare line ends get nothing. Each unknown byte gets
    // one '?', so the eight characters of "rm 30e 1" give eight. "L" leaves and answers a CR;
    // after that, firmware commands work.
    const Case cases[] = {
        {"i", "Brevok Bootloader Mode \r", true},
        {"i\r", "Brevok Bootloader Mode \r", true},   // the probe's CR is no command
        {"\r\n", "", true},
        {"x", "?", true},
        {"rm 30e 1\r", QByteArray(8, '?'), true},      // every byte an unknown command
        {"L\r", "\r", false},                         // leaves; the CR is not a command either
        {"rm 30e 1\r", "rm 30e 1\r\n5a\r\nReady\r\n", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(everything(pump.feed(c.input)), c.reply) << c.input.constData();
        EXPECT_EQ(pump.bootloaderMode(), c.stillBootloader) << c.input.constData();
    }
    // 24 is the length of "Brevok Bootloader Mode \r", as the cases above expect.
    EXPECT_EQ(sim::Bootloader::identification().size(), 24);
}

TEST_F(Model, ResetRestartsTheFirmwareAndKeepsTheEeprom)
{
    ask("wm 200 55\rwe 100 66\rpof\r");
    // Gives OnTime a nonzero value and switches the pump off, so the reset's clearing of OnTime
    // and its switching back on both show.
    pump.setRam(mem::OnTime, QByteArray("\x01\x02\x03\x04", 4));

    // "wm 6c" with another value is an ordinary write.
    EXPECT_EQ(ask("wm 6c 39\r"), QByteArray("wm 6c 39\r\nReady\r\n"));
    EXPECT_EQ(pump.ram(mem::Reset, 1), QByteArray("\x39"));

    // The reset and an "i" arrive in one piece; the reset's reply carries resetFollows, and the
    // "i" is never answered.
    const QList<Reply> replies = pump.feed("wm 6c 0\ri\r");
    ASSERT_EQ(replies.size(), 1);   // the rebooting controller hears nothing more
    EXPECT_EQ(replies[0].bytes, QByteArray("wm 6c 0\r\nReady\r\n"));
    EXPECT_TRUE(replies[0].resetFollows);

    // All of RAM is cleared, including the fixture's counting bytes; the pump is on again despite
    // the earlier pof, and the EEPROM keeps 0x66.
    EXPECT_EQ(pump.ram(0x200, 1), QByteArray(1, '\0'));
    EXPECT_EQ(pump.ram(mem::OnTime, 4), QByteArray(4, '\0'));
    EXPECT_EQ(pump.ram(mem::Reset, 1), QByteArray(1, '\0'));
    EXPECT_TRUE(pump.pumpOn());
    EXPECT_EQ(pump.eeprom(0x100, 1), QByteArray("\x66"));
    EXPECT_EQ(ask("i\r").size(), 96);
}

TEST_F(Model, SwitchingShowsInTheStatusAndTimeCountsOnlyWhileOn)
{
    auto status = [this] { return quint8(pump.ram(mem::PumpStatus, 1).at(0)); };
    const QByteArray levels = pump.ram(mem::Analog, 16);
    ask("pof\r");
    EXPECT_FALSE(pump.pumpOn());
    // Off shows as sleep within the bits 0x30, and five seconds off leave OnTime at zero.
    EXPECT_EQ(status() & 0x30, mem::StatusSleep);
    pump.advance(5000);
    EXPECT_EQ(pump.ram(mem::OnTime, 4), QByteArray(4, '\0'));

    ask("pon\r");
    EXPECT_EQ(status() & 0x32, mem::StatusActive | mem::StatusPumping);
    const int timerBefore = quint8(pump.ram(mem::TimerCurrent, 1).at(0))
                          | quint8(pump.ram(mem::TimerCurrent + 1, 1).at(0)) << 8;
    // 244 steps of 250 ms make 61 s, which OnTime's four bytes record as 0, 0, 1, 1.
    for (int i = 0; i < 61 * 4; ++i)
        pump.advance(250);
    EXPECT_EQ(pump.ram(mem::OnTime, 4), QByteArray("\x00\x00\x01\x01", 4));   // 0 d 00:01:01
    const int timerAfter = quint8(pump.ram(mem::TimerCurrent, 1).at(0))
                         | quint8(pump.ram(mem::TimerCurrent + 1, 1).at(0)) << 8;
    // The timer word, low byte first, falls by exactly one over those 61 s.
    EXPECT_EQ(timerAfter, timerBefore - 1);

    // Analog values move, but stay close to their level and within the converter's range.
    const QByteArray analogAfter = pump.ram(mem::Analog, 16);
    EXPECT_NE(analogAfter, levels);
    // Eight words, low byte first, each within 4 counts of its start and no higher than 1023.
    for (int w = 0; w < 8; ++w) {
        const int before = quint8(levels[2 * w]) | quint8(levels[2 * w + 1]) << 8;
        const int after = quint8(analogAfter[2 * w]) | quint8(analogAfter[2 * w + 1]) << 8;
        EXPECT_LE(qAbs(after - before), 4) << "word " << w;
        EXPECT_LE(after, 1023) << "word " << w;
    }
    const int cycle = quint8(pump.ram(mem::CycleCounter, 1).at(0));
    EXPECT_GE(cycle, 30);
    EXPECT_LE(cycle, 40);
}

TEST(Faults, ChangeTheReplyAsTheLineWould)
{
    PumpModel pump(profile("R62"));
    // Each reply is made once; applyFault turns a finished Reply into bytes, so every case starts
    // from the same reply.
    const Reply read = pump.execute("rm 30e 1");
    const Reply write = pump.execute("wm 200 1");
    const Reply info = pump.execute("i");
    struct Case { const Reply *reply; Fault fault; QByteArray bytes; };
    // NoReply and SlowReply leave the bytes as they are. CutShort keeps a read's echo and its
    // first hex digit, and drops a write's Ready; CorruptHex turns 5a into 5g but leaves a write,
    // which has no data digits, unchanged.
    const Case cases[] = {
        {&read, Fault::None, "rm 30e 1\r\n5a\r\nReady\r\n"},
        {&read, Fault::NoReply, "rm 30e 1\r\n5a\r\nReady\r\n"},      // timing, not bytes
        {&read, Fault::SlowReply, "rm 30e 1\r\n5a\r\nReady\r\n"},
        {&read, Fault::CutShort, "rm 30e 1\r\n5"},
        {&read, Fault::CorruptHex, "rm 30e 1\r\n5g\r\nReady\r\n"},
        {&read, Fault::WrongEcho, "RM 30E 1\r\n5a\r\nReady\r\n"},
        {&read, Fault::NoiseBeforeEcho, QByteArray("\x00\x11\xfe", 3) + "rm 30e 1\r\n5a\r\nReady\r\n"},
        {&write, Fault::CutShort, "wm 200 1\r\n"},
        {&write, Fault::CorruptHex, "wm 200 1\r\nReady\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sim::applyFault(*c.reply, c.fault), c.bytes) << sim::faultName(c.fault).toStdString();

    // A corrupted information reply keeps its length, so only a comparison finds it.
    const QByteArray bad = sim::applyFault(info, Fault::CorruptHex);
    EXPECT_EQ(bad.size(), info.bytes.size());
    EXPECT_NE(bad, info.bytes);
    EXPECT_FALSE(sim::applyFault(info, Fault::CutShort).contains("Ready"));

    // Every fault's name must parse back to that same fault.
    for (Fault f : {Fault::None, Fault::NoReply, Fault::CutShort, Fault::CorruptHex, Fault::WrongEcho,
                    Fault::NoiseBeforeEcho, Fault::SlowReply}) {
        Fault back = Fault::None;
        EXPECT_TRUE(sim::faultFromName(sim::faultName(f), &back));
        EXPECT_EQ(back, f);
    }
    Fault unknown = Fault::None;
    EXPECT_FALSE(sim::faultFromName(QStringLiteral("gremlins"), &unknown));
}

TEST(Images, SaveLoadAndRefuseBadFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ramFile = dir.filePath("ram.bin");
    const QString eeFile = dir.filePath("eeprom.bin");
    QString error;

    PumpModel first(profile("R62"));
    first.setRam(0x300, "\x12\x34");
    first.setEeprom(0x3ff, "\x77");
    ASSERT_TRUE(first.saveRam(ramFile, &error)) << error.toStdString();
    ASSERT_TRUE(first.saveEeprom(eeFile, &error)) << error.toStdString();
    EXPECT_EQ(QFile(ramFile).size(), PumpModel::RamSize);
    EXPECT_EQ(QFile(eeFile).size(), PumpModel::EepromSize);

    // An R60 loads the R62's images, so its EEPROM identity becomes the R62's 'C'.
    PumpModel second(profile("R60"));
    ASSERT_TRUE(second.loadRam(ramFile, &error)) << error.toStdString();
    ASSERT_TRUE(second.loadEeprom(eeFile, &error)) << error.toStdString();
    EXPECT_EQ(second.ram(0x300, 2), QByteArray("\x12\x34"));
    EXPECT_EQ(second.eeprom(0x3ff, 1), QByteArray("\x77"));
    EXPECT_EQ(second.eeprom(mem::EeIdentity, 1), QByteArray("C"));
    // The loaded image is also what a reset comes back to.
    second.feed("wm 300 0\rwm 6c 0\r");
    EXPECT_EQ(second.ram(0x300, 2), QByteArray("\x12\x34"));

    QFile shortFile(dir.filePath("short.bin"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(100, 'x'));
    shortFile.close();
    const QByteArray ramBefore = second.ram(0, PumpModel::RamSize);
    // A 100-byte file, a missing file and an EEPROM image are each refused as RAM, with an error;
    // after these and the refused EEPROM load, RAM is unchanged.
    for (const QString &bad : {shortFile.fileName(), dir.filePath("missing.bin"), eeFile}) {
        error.clear();
        EXPECT_FALSE(second.loadRam(bad, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(second.loadEeprom(ramFile, &error));
    EXPECT_EQ(second.ram(0, PumpModel::RamSize), ramBefore);
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(second.saveRam(dir.filePath("no/such/folder/ram.bin"), &error));
}

TEST(Profiles, DifferInIdentityModeAndStart)
{
    EXPECT_TRUE(sim::profileNames().contains("R62"));
    PumpProfile none;
    EXPECT_FALSE(sim::findProfile(QStringLiteral("Z99"), &none));

    // The profile name, its EEPROM model letter, its starting RAM mode, and whether it starts in
    // the bootloader.
    struct Case { const char *name; char model; int mode; bool bootloader; };
    const Case cases[] = {
        {"R62", 'C', 2, false}, {"P42", 'F', 13, false}, {"R60", 'A', 1, false}, {"boot", 'C', 2, true},
    };
    for (const Case &c : cases) {
        PumpModel p(profile(QString::fromLatin1(c.name)));
        EXPECT_EQ(p.eeprom(mem::EeIdentity, 1), QByteArray(1, c.model)) << c.name;
        EXPECT_EQ(p.ram(mem::PumpMode, 1), QByteArray(1, char(c.mode))) << c.name;
        EXPECT_EQ(p.bootloaderMode(), c.bootloader) << c.name;
    }
}

} // namespace
