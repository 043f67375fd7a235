#include "bootloadercommands.h"
#include "bootloaderdefaults.h"
#include "bootloaderprogramming.h"
#include "dialogs.h"
#include "intelhex.h"
#include "modelline.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// The boxes of a bootloader request that gave up: the texts the users know, then what to do next.
const QString ReadTimedOut = QStringLiteral("error in bootloader\r\nabort\r\nto go on: check the pump's serial cable and "
                                            "power; the next box says what can be done again");
const QString PassStep = QStringLiteral("to go on: check the pump's serial cable and power; the next box says how the upgrade "
                                        "goes on, and the pump stays in its bootloader until flash and EEPROM are programmed "
                                        "and verified");

using firmware::BootloaderCommands;
using firmware::BootloaderProgrammer;
using firmware::HexImage;
using firmware::HexMemory;
using firmware::TextLog;
using sim::BootFault;
using sim::BootFaultKind;
using testsupport::ModelLine;
using testsupport::SteppingClock;

sim::PumpProfile profile(const QString &name)
{
    sim::PumpProfile p;
    EXPECT_TRUE(sim::findProfile(name, &p));
    return p;
}

QString hex4(const QByteArray &two)
{
    return QString::fromLatin1(two.toHex().toUpper());
}

// The requests as the bootloader received them, compactly: "A003C" for an address, "w4" for
// four words loaded ('c'/'C' pairs), "D16" for sixteen EEPROM bytes written, a letter for the
// rest; a request whose first byte was lost is marked "~".
QString sequence(const QList<sim::Bootloader::Received> &requests)
{
    QStringList out;
    QChar runLetter;
    int run = 0;
    auto flush = [&] {
        if (run > 0)
            out << QString(runLetter == QLatin1Char('C') ? QLatin1Char('w') : runLetter) + QString::number(run);
        run = 0;
    };
    for (const auto &r : requests) {
        const char letter = r.bytes.at(0);
        if (r.lost) {
            flush();
            out << QStringLiteral("~");
            continue;
        }
        if (letter == 'c')
            continue;
        if (letter == 'C' || letter == 'D') {
            if (run > 0 && runLetter != QLatin1Char(letter))
                flush();
            runLetter = QLatin1Char(letter);
            ++run;
            continue;
        }
        flush();
        if (letter == 'A' || letter == 'E')
            out << QLatin1Char(letter) + hex4(r.bytes.mid(1, 2));
        else
            out << QString(QLatin1Char(letter));
    }
    flush();
    return out.join(QLatin1Char(' '));
}

QByteArray hexLine(int address, const QByteArray &data, int type = 0)
{
    QByteArray raw;
    raw += char(data.size());
    raw += char(address >> 8);
    raw += char(address & 0xff);
    raw += char(type);
    raw += data;
    quint8 sum = 0;
    for (char c : raw)
        sum += quint8(c);
    raw += char(quint8(0x100 - sum));
    return ':' + raw.toHex().toUpper() + "\r\n";
}

QByteArray pattern(int address, int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b += char((address + i) * 7 + 1);
    return b;
}

// An image with 16-byte records covering [from, to) in each range.
QByteArray imageText(const QList<QPair<int, int>> &ranges)
{
    QByteArray text;
    for (const auto &r : ranges) {
        for (int a = r.first; a < r.second; a += 16)
            text += hexLine(a, pattern(a, qMin(16, r.second - a)));
    }
    return text + ":00000001FF\r\n";
}

HexImage parsed(const QByteArray &text, HexMemory memory)
{
    HexImage image;
    firmware::HexError e;
    EXPECT_TRUE(firmware::parseIntelHex(text, memory, &image, &e)) << e.text().toStdString();
    return image;
}

// A log that also keeps everything it ever showed: a repair's line is replaced by the
// progress once the port is back.
class ShownLog : public TextLog {
public:
    void textadd(const QString &text) override
    {
        TextLog::textadd(text);
        shown += text;
    }
    void setText(const QString &text) override
    {
        TextLog::setText(text);
        shown += QStringLiteral("\n[") + text + QStringLiteral("]\n");
    }
    QString shown;
};

class Boot : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&clock);
        platform::setDialogs(&dialogs);
        ASSERT_TRUE(line.open());
        pump.feed("wm 6c " + QByteArray::number(bootloaderdefaults::EntryValue, 16) + '\r');
        pump.feed(bootloaderdefaults::Unlock);
        ASSERT_TRUE(pump.bootloader().unlocked());
        pump.chip().eraseApplication();
        pump.bootloader().clearRequests();
        programmer.setWritablePages(224);
    }
    void TearDown() override
    {
        platform::setClock(nullptr);
        platform::setDialogs(nullptr);
    }
    QString sent() { return sequence(pump.bootloader().requests()); }
    void fault(BootFaultKind kind, char letter, int nth = 1, int count = 1, int ms = 0)
    {
        BootFault f;
        f.kind = kind;
        f.letter = letter;
        f.nth = nth;
        f.count = count;
        f.ms = ms;
        pump.bootloader().addFault(f);
    }
    bool flashEquals(const HexImage &image)
    {
        for (int a = 0; a < image.bytes.size(); ++a) {
            if (image.isWritten(a) && pump.chip().flash().at(a) != image.bytes.at(a))
                return false;
        }
        return true;
    }

    SteppingClock clock;
    platform::QueuedDialogs dialogs;
    sim::PumpModel pump{profile("R62")};
    ModelLine line{pump, clock};
    ShownLog log;
    BootloaderCommands commands{line, log};
    BootloaderProgrammer programmer{commands};
};

TEST_F(Boot, RequestsWaitForTheirReplyAndTestTheTimeFirst)
{
    // A reply that arrives at the time-out still counts; one a millisecond later does not.
    fault(BootFaultKind::Latency, 'A', 1, 1, 4000);
    fault(BootFaultKind::Latency, 'A', 2, 1, 4001);
    qint64 t0 = clock.monotonicMs();
    EXPECT_TRUE(commands.setFadres(0x1c0));
    EXPECT_EQ(clock.monotonicMs() - t0, 4000);
    EXPECT_FALSE(commands.setFadres(0x1c0));
    EXPECT_EQ(commands.bootloaderfault, 40);
    EXPECT_EQ(log.text(), QStringLiteral(" error in bootloader  40\r\n"));
    EXPECT_EQ(line.written.right(3), QByteArray("A\x01\xc0", 3));

    // The page write's 'A' times out: no 'm', the 40 line and the 30 line, code 30.
    log.setText(QString());
    pump.bootloader().clearRequests();
    fault(BootFaultKind::ReplyLost, 'A');
    EXPECT_FALSE(commands.writepage(0x40));
    EXPECT_EQ(sent(), QStringLiteral("A0040"));
    EXPECT_EQ(log.text(), QStringLiteral(" error in bootloader  40\r\n error in bootloader  30\r\n"));
    EXPECT_EQ(commands.bootloaderfault, 30);

    // A word load whose 'C' gets no reply: one character in 4 s fails with 50.
    fault(BootFaultKind::ReplyLost, 'C');
    t0 = clock.monotonicMs();
    EXPECT_FALSE(commands.putFdata(0x94, 0x0c));
    EXPECT_EQ(clock.monotonicMs() - t0, 4001);
    EXPECT_EQ(commands.bootloaderfault, 50);
    EXPECT_EQ(line.written.right(4), QByteArray("c\x0c" "C\x94", 4));

    // The EEPROM address goes high byte first.
    EXPECT_TRUE(commands.setEadres(0x1f0));
    EXPECT_EQ(line.written.right(3), QByteArray("E\x01\xf0", 3));
}

TEST_F(Boot, ReadsReturnWhatCameAndReportTimeOuts)
{
    // A late answer to an earlier request comes in with the word: all three characters.
    fault(BootFaultKind::Latency, 'a', 1, 1, 1);
    fault(BootFaultKind::Latency, 'R', 1, 1, 5);
    line.write("a");
    EXPECT_EQ(commands.haalflashdata().size(), 3);
    fault(BootFaultKind::ReplyLost, 'R');
    EXPECT_TRUE(commands.haalflashdata().isEmpty());
    EXPECT_EQ(log.text(), QStringLiteral("error in bootloader\r\n"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{ReadTimedOut});
    EXPECT_EQ(commands.bootloaderfault, 0);   // reads leave no code

    pump.setEeprom(0x80, QByteArray("C\x19\x06\x00\x42\x21\x01\x02", 8));
    EXPECT_EQ(commands.readIdentity(), QByteArray("C\x19\x06\x00\x42\x21\x01\x02", 8));
}

// A bootloader found waiting, locked or left unlocked, tells the identity record once unlocked;
// one that does not take the unlock text tells none. Neither shows a box or logs a fault.
TEST_F(Boot, AWaitingBootloaderTellsItsIdentityQuietly)
{
    const QByteArray identity("C\x19\x06\x00\x42\x21\x01\x02", 8);
    pump.setEeprom(0x80, identity);
    struct Case {
        const char *name;
        bool locked;
        QByteArray unlock;
        bool told;
    };
    const Case cases[] = {
        {"locked", true, bootloaderdefaults::Unlock, true},
        {"left unlocked", false, bootloaderdefaults::Unlock, true},
        {"another unlock text", true, "abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.locked)
            pump.bootloader().start();
        log.setText(QString());
        EXPECT_EQ(commands.quietIdentity(c.unlock).value_or(QByteArray()), c.told ? identity : QByteArray());
        EXPECT_TRUE(dialogs.shownTexts().isEmpty());
        EXPECT_TRUE(log.text().isEmpty()) << log.text().toStdString();
    }
}

TEST_F(Boot, EraseCountsItsTenthsOfASecond)
{
    struct Case { int ms; int marks; const char *seconds; };
    for (const Case c : {Case{1200, 12, "  1sec"}, Case{12000, 120, "  12sec"}}) {
        log.setText(QString());
        pump.bootloader().clearFaults();
        fault(BootFaultKind::SlowErase, 'e', 1, 1, c.ms);
        int failed = 0;
        commands.erasechip(failed);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(log.text(), QStringLiteral("erasing chip... ") + QString(c.marks, QLatin1Char('#'))
                                  + QLatin1String(c.seconds) + QStringLiteral("\r\n\r\n"));
    }
    pump.bootloader().clearFaults();
    fault(BootFaultKind::ReplyLost, 'e');
    int failed = 0;
    commands.erasechip(failed);
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(log.text().endsWith("#error in bootloader\r\n"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error erasing chip\r\nabort\r\n") + PassStep});
}

TEST_F(Boot, RepairReopensThePortOrGivesUp)
{
    log.setText(QStringLiteral("progress 3"));
    commands.bootloaderfault = 35;
    int portisok = 0;
    qint64 t0 = clock.monotonicMs();
    commands.repairport(portisok);
    EXPECT_EQ(portisok, 1);
    EXPECT_EQ(clock.monotonicMs() - t0, 3000);
    EXPECT_EQ(log.text(), QStringLiteral("progress 3\r\nPORT error 35 retry: 1"));
    EXPECT_TRUE(line.isOpen());

    line.openable = false;
    portisok = 0;
    t0 = clock.monotonicMs();
    commands.repairport(portisok);
    EXPECT_EQ(portisok, 0);
    EXPECT_EQ(clock.monotonicMs() - t0, 30000);
    EXPECT_TRUE(log.text().endsWith("PORT error 35 retry: 15"));
}

TEST_F(Boot, FlashGoesPageByPage)
{
    struct Case {
        const char *name;
        QByteArray image;
        int writablePages;
        QString requests;
    };
    const Case cases[] = {
        // Pages 0 to 3, then page 5: each begins with 'A' 0 and is written when the next
        // page's first record comes; page 4 gets nothing; the last page is written at the end.
        {"pages 0-3 and 5", imageText({{0, 0x200}, {0x280, 0x300}}), 224,
         "A0000 w64 A0000 m A0000 w64 A0040 m A0000 w64 A0080 m A0000 w64 A00C0 m A0000 w64 A0140 m"},
        // A record from word 60 holding 8 words: four in the page, the write, 'A' 0, four more.
        {"across a page", hexLine(120, pattern(120, 16)) + ":00000001FF\r\n", 224,
         "A003C w4 A0000 m A0000 w4 A0040 m"},
        // The first record at the limit writes the page before it and ends the programming.
        {"limit", imageText({{0, 0x200}}), 2, "A0000 w64 A0000 m A0000 w64 A0040 m A0000"},
        // A limit above the boot section: a whole-chip image stops at its first page all the same.
        {"limit 230, whole chip", imageText({{0, 0x80}, {0x7000, 0x7080}}), 230, "A0000 w64 A0000 m A0000"},
        // Extended address records are skipped.
        {"extended records", ":020000040000FA\r\n:020000020000FC\r\n" + hexLine(0x10, pattern(0x10, 4)) + ":00000001FF\r\n",
         224, "A0008 w2 A0000 m"},
        // A record that begins and ends inside words: the words take the image's bytes.
        {"odd record", hexLine(0x21, pattern(0x21, 4)) + ":00000001FF\r\n", 224, "A0010 w3 A0000 m"},
    };
    for (const Case &c : cases) {
        pump.chip().eraseApplication();
        pump.bootloader().clearRequests();
        programmer.setWritablePages(c.writablePages);
        const HexImage image = parsed(c.image, HexMemory::Flash);
        int failed = 0;
        programmer.putinflash(image, failed);
        EXPECT_EQ(failed, 0) << c.name;
        EXPECT_EQ(sent(), c.requests) << c.name;
        if (c.writablePages == 224) {
            EXPECT_TRUE(flashEquals(image)) << c.name;
            EXPECT_TRUE(programmer.verifyflash(image)) << c.name << log.text().toStdString();
        }
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

struct Resume {
    const char *name;
    char letter;
    int nth;
    int code;
    QString requests;
};

void PrintTo(const Resume &r, std::ostream *os)
{
    *os << "code " << r.name;
}

class BootResume : public Boot, public ::testing::WithParamInterface<Resume> {};

// Each place a request can fail, with its reply lost once: the repair, the request again,
// and in the end the flash holds the image.
TEST_P(BootResume, ResumesWhereTheRequestFailed)
{
    const Resume r = GetParam();
    const HexImage image = parsed(hexLine(120, pattern(120, 16)) + hexLine(0x90, pattern(0x90, 16)) + ":00000001FF\r\n",
                                  HexMemory::Flash);
    fault(BootFaultKind::ReplyLost, r.letter, r.nth);
    int failed = 0;
    programmer.putinflash(image, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(sent(), r.requests);
    EXPECT_TRUE(log.shown.contains(QStringLiteral("PORT error %1 retry: 1").arg(r.code))) << log.shown.toStdString();
    EXPECT_TRUE(flashEquals(image));
    EXPECT_EQ(line.opens, 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BootResume,
    ::testing::Values(
        Resume{"30", 'm', 2, 30, "A003C w4 A0000 m A0000 w4 A0008 w8 A0040 m A0040 m"},
        Resume{"35", 'm', 1, 35, "A003C w4 A0000 m A0000 m A0000 w4 A0008 w8 A0040 m"},
        Resume{"40", 'A', 1, 40, "A003C A003C w4 A0000 m A0000 w4 A0008 w8 A0040 m"},
        Resume{"45", 'A', 3, 45, "A003C w4 A0000 m A0000 A0000 w4 A0008 w8 A0040 m"},
        Resume{"50", 'C', 2, 50, "A003C w2 A003D w3 A0000 m A0000 w4 A0008 w8 A0040 m"}),
    [](const ::testing::TestParamInfo<Resume> &i) { return std::string("code") + i.param.name; });

TEST_F(Boot, GivesUpAfterFiveRepairsInARow)
{
    const HexImage image = parsed(imageText({{0, 0x100}}), HexMemory::Flash);
    fault(BootFaultKind::ReplyLost, 'm', 1, -1);
    int failed = 0;
    programmer.putinflash(image, failed);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(sent(), QStringLiteral("A0000 w64 A0000 m A0000 m A0000 m A0000 m A0000 m A0000 m"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("error in bootloader\r\n    ")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in bootloader\r\nabort\r\n") + PassStep});

    // A port that does not come back ends it at the first repair.
    pump.bootloader().clearFaults();
    pump.bootloader().clearRequests();
    dialogs.clear();
    fault(BootFaultKind::ReplyLost, 'A', 1);
    line.openable = false;
    failed = 0;
    programmer.putinflash(image, failed);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(sent(), QStringLiteral("A0000"));
}

TEST_F(Boot, BootloaderThatStartedAgainIsLeftAlone)
{
    // Reset by the tenth word: locked again, it answers '?' to what follows. Nothing more is
    // sent, as a locked bootloader takes every byte as a request ('L' among the data would start
    // the half-written application).
    const HexImage image = parsed(imageText({{0, 0x100}}), HexMemory::Flash);
    fault(BootFaultKind::Reset, 'c', 10);
    int failed = 0;
    programmer.putinflash(image, failed);
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(commands.refused());
    EXPECT_FALSE(log.shown.contains(QStringLiteral("PORT error")));
    // 'A', nine words, the tenth 'c'; then only the 'C' of that word and its byte.
    EXPECT_EQ(pump.bootloader().requests().size(), 1 + 9 * 2 + 1 + 2);
    EXPECT_FALSE(pump.bootloader().unlocked());

    // Every later request is refused at once.
    pump.bootloader().clearRequests();
    failed = 0;
    commands.erasechip(failed);
    EXPECT_EQ(failed, -1);
    commands.clearRefused();
    EXPECT_FALSE(commands.refused());
}

TEST_F(Boot, VerifyReportsDifferences)
{
    const HexImage image = parsed(imageText({{0, 0x40}}), HexMemory::Flash);
    struct Case { int wrongWords; bool tooMany; };
    for (const Case c : {Case{0, false}, Case{5, false}, Case{6, true}}) {
        pump.chip().eraseApplication();
        int failed = 0;
        programmer.putinflash(image, failed);
        for (int w = 0; w < c.wrongWords; ++w)
            pump.chip().flash()[2 * w * 3] = char(0x00);
        log.setText(QString());
        dialogs.clear();
        const bool ok = programmer.verifyflash(image);
        EXPECT_EQ(ok, c.wrongWords == 0);
        EXPECT_EQ(log.text().count(QStringLiteral("ERROR: data = NOT equal in ")), c.wrongWords);
        EXPECT_EQ(log.text().contains(QStringLiteral("too many errors, abort ")), c.tooMany);
        if (ok)
            EXPECT_TRUE(log.text().endsWith("sec.\r\n\r\n    OK \r\n"));
        else
            EXPECT_TRUE(log.text().endsWith("error in bootloader\r\n"));
    }
    // One difference, as logged.
    pump.chip().eraseApplication();
    int failed = 0;
    programmer.putinflash(image, failed);
    pump.chip().flash()[2] = char(0x12);
    pump.chip().flash()[3] = char(0x34);
    log.setText(QString());
    EXPECT_FALSE(programmer.verifyflash(image));
    EXPECT_TRUE(log.text().startsWith(QStringLiteral(
        "verify FLASH... 0\r\nERROR: data = NOT equal in 0,pag0  nr 2\r\n         3412 in stead of 0F16\r\nverify FLASH... ")))
        << log.text().toStdString();

    // A read time-out: the empty read, then the port fault, code 99, no further box.
    pump.chip().flash()[2] = char(0x0f);
    pump.chip().flash()[3] = char(0x16);
    fault(BootFaultKind::ReplyLost, 'R', 3);
    log.setText(QString());
    dialogs.clear();
    EXPECT_FALSE(programmer.verifyflash(image));
    EXPECT_EQ(log.text(), QStringLiteral("verify FLASH... 0\r\nERROR: data2 is empty in 0\r\nverify FLASH... "
                                         " port error in bootloader  0\r\n"));
    EXPECT_EQ(commands.bootloaderfault, 99);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{ReadTimedOut});
}

TEST_F(Boot, EepromWritesOnlyDataRecordsAndResumesTheRecord)
{
    const QByteArray text = ":020000040000FA\r\n" + hexLine(0x80, pattern(0x80, 16)) + hexLine(0x1f0, pattern(0x1f0, 4))
                          + ":00000001FF";   // no line end after the last record
    const HexImage image = parsed(text, HexMemory::Eeprom);
    int failed = 0;
    programmer.putineeprom(image, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(sent(), QStringLiteral("E0080 D16 E01F0 D4"));
    EXPECT_EQ(pump.eeprom(0x80, 16), pattern(0x80, 16));
    EXPECT_TRUE(programmer.verifyeeprom(image));

    for (const auto &[letter, nth, code, requests] :
         {std::tuple{'E', 1, 80, "E0080 E0080 D16 E01F0 D4"}, std::tuple{'D', 3, 90, "E0080 D3 E0080 D16 E01F0 D4"}}) {
        pump.bootloader().clearRequests();
        pump.bootloader().clearFaults();
        pump.setEeprom(0x80, QByteArray(16, '\xff'));
        fault(BootFaultKind::ReplyLost, letter, nth);
        log.setText(QString());
        programmer.putineeprom(image, failed);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(sent(), QLatin1String(requests));
        EXPECT_TRUE(log.shown.contains(QStringLiteral("PORT error %1 retry: 1").arg(code)));
        EXPECT_EQ(pump.eeprom(0x80, 16), pattern(0x80, 16));
    }

    // A difference ends the verification at once.
    pump.setEeprom(0x1f1, QByteArray(1, '\0'));
    log.setText(QString());
    EXPECT_FALSE(programmer.verifyeeprom(image));
    EXPECT_TRUE(log.text().endsWith("\r\nERROR: data = NOT equal in 1F0\r\nerror in bootloader\r\n"));
}

} // namespace
