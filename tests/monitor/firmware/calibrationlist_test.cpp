/*
 * Tests how a calibration list becomes a pump's backup file. Version headers in the list decide
 * which "re address count" lines a firmware version reads. Each read line is parsed, and the bytes
 * read are appended to it, with some fixed bytes replaced by stored values. The Readout fixture
 * writes the list to a temporary folder and builds a CalibrationReadout around a read function
 * that records each address asked for. Its three TextLogs collect the output, so tests can check
 * the backup file written or kept, the logs and any dialogs.
 */
#include "calibrationlist.h"
#include "dialogs.h"
#include "textfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::CalibrationReadout;
using firmware::TextLog;

// The list mixes read lines, comments, a line too short to parse, and version headers such as "860
// ...". Each header keeps the lines after it from pumps whose version is lower than the header's
// number.
const QStringList List = {
    "re 80 8;sernr",            // before any header: every version reads it
    "re 1df 1",                 // 8 characters: ignored
    "re 1df 1;d",
    "   a comment line",
    "; another",
    "re a6 1;feeding length",
    "860 from version 8.60 on",
    "re 116 1;mode byte",
    "re 10 10;sensor counts",
    "short",
    "861 from version 8.61 on",
    "re 200 2;new in 8.61",
};

TEST(CalibrationList, TakesTheLinesOfThePumpsVersion)
{
    struct Case { int version; QStringList lines; };
    // For example, 852 stops at the "860" header and gets the three lines before it. 860 passes
    // that header but stops at "861". 863 passes both headers.
    const Case cases[] = {
        {852, {"re 80 8;sernr", "re 1df 1;d", "re a6 1;feeding length"}},
        {860, {"re 80 8;sernr", "re 1df 1;d", "re a6 1;feeding length", "re 116 1;mode byte", "re 10 10;sensor counts"}},
        {863, {"re 80 8;sernr", "re 1df 1;d", "re a6 1;feeding length", "re 116 1;mode byte", "re 10 10;sensor counts",
               "re 200 2;new in 8.61"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firmware::calibrationReadLines(List, c.version), c.lines) << c.version;
    // headerValue takes the leading number after spaces. Text that begins with letters gives 0, as
    // with "abc 900".
    EXPECT_EQ(firmware::headerValue(" 861x"), 861);
    EXPECT_EQ(firmware::headerValue("abc 900"), 0);   // no number: passed over
    EXPECT_EQ(firmware::classifyListLine("remark line"), firmware::ListLineKind::Header);
}

TEST(CalibrationList, ParsesAndFillsReadLines)
{
    firmware::ReadRange r;
    ASSERT_TRUE(firmware::parseReadLine("re 80 8;sernr", &r));
    EXPECT_EQ(r.address, 0x80);
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(firmware::readCommand(r), QStringLiteral("re 80 8"));
    ASSERT_TRUE(firmware::parseReadLine("re 1df 1;x y", &r));
    EXPECT_EQ(r.address, 0x1df);
    EXPECT_FALSE(firmware::parseReadLine("re 80;x", &r));
    EXPECT_FALSE(firmware::parseReadLine("re 80 zz;x", &r));
    // Each byte is appended after '*' as two uppercase hex digits and a space, so 'C' becomes "43"
    // and 0x0a becomes "0A".
    EXPECT_EQ(firmware::filledLine("re 80 8;sernr", QByteArray("C\x19\x06\x00\x42\x21\x01\x0a", 8)),
              QStringLiteral("re 80 8;sernr*43 19 06 00 42 21 01 0A "));
    struct Fixed { const char *line; int mode; int version; int stored; };
    // The a6 byte is replaced only in mode 22 below version 860: 852 gives 8, 851 gives 4 and 850
    // gives 5. Mode 2, or version 860, keeps the read 0x33. The 116 byte reads as 0 below 860.
    const Fixed fixed[] = {
        {"re a6 1;x", 22, 852, 8}, {"re a6 1;x", 22, 851, 4}, {"re a6 1;x", 22, 850, 5},
        {"re a6 1;x", 22, 860, 0x33}, {"re a6 1;x", 2, 852, 0x33},
        {"re 116 1;x", 2, 859, 0}, {"re 116 1;x", 2, 860, 0x33},
    };
    for (const Fixed &f : fixed)
        EXPECT_EQ(firmware::storedByte(f.line, f.mode, f.version, 0x33), f.stored) << f.line << f.version;
}

TEST(CalibrationList, BackupIdentity)
{
    const QByteArray id("C\x19\x06\x00\x42\x21\x01\x02", 8);
    EXPECT_EQ(firmware::identityText(id), QStringLiteral("C 19 06 00 42 21 01 02"));
    EXPECT_TRUE(firmware::identityMatches(id, "C 19 06 00 42 21 01 02"));
    EXPECT_FALSE(firmware::identityMatches(id, "C 19 06 00 43 21 01 02"));
    // The identity comes from the "re 80 8" line's hex bytes. With no such line the result is
    // empty.
    EXPECT_EQ(firmware::backupIdentity({"re 1df 1;d*05 ", "re 80 8;sernr*43 19 06 00 42 21 01 02 "}), id);
    EXPECT_FALSE(firmware::backupIdentity({"re 1df 1;d*05 "}).has_value());
}

class Readout : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDialogs(&dialogs);
        listPath = dir.filePath("ThisVerEEcal.sys");
        backupPath = dir.filePath("thispumpcalibr.sys");
        ASSERT_TRUE(firmware::writeTextLines(listPath, List));
    }
    void TearDown() override { platform::setDialogs(nullptr); }

    // A pump whose EEPROM byte at a is a & 0xff; failAt: the address that gets no answer.
    CalibrationReadout readout(int failAt = -1)
    {
        return CalibrationReadout(
            [this, failAt](int address, int count) -> std::optional<QByteArray> {
                reads << address;
                if (address == failAt)
                    return std::nullopt;
                QByteArray b;
                for (int i = 0; i < count; ++i)
                    b += char(address + i);
                return b;
            },
            {&portTest, &avr, &boot});
    }

    QTemporaryDir dir;
    platform::QueuedDialogs dialogs;
    QString listPath;
    QString backupPath;
    TextLog portTest, avr, boot;
    QList<int> reads;
};

TEST_F(Readout, FillsTheBackup)
{
    // Version 852 reads only the three lines before the "860" header. The a6 byte is saved as 08
    // rather than the read A6, and the boot log gets one '|' per line read.
    ASSERT_TRUE(readout().maakThisPumpCalibrSysfile(4, listPath, backupPath, true, {852, 22}));
    QStringList lines;
    ASSERT_TRUE(firmware::readTextLines(backupPath, &lines));
    EXPECT_EQ(lines, (QStringList{"re 80 8;sernr*80 81 82 83 84 85 86 87 ", "re 1df 1;d*DF ", "re a6 1;feeding length*08 "}));
    EXPECT_EQ(boot.text(), QStringLiteral("|||\r\n"));
    QFile f(backupPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is written with CRLF line ends.
    EXPECT_TRUE(f.readAll().endsWith("*08 \r\n"));
}

TEST_F(Readout, AFailedReadKeepsTheOldBackup)
{
    ASSERT_TRUE(firmware::writeTextLines(backupPath, {"re 80 8;sernr*43 19 06 00 42 21 01 02 "}));
    // The read of 0x1df fails, so the readout stops there and the earlier backup stays as it was.
    EXPECT_FALSE(readout(0x1df).maakThisPumpCalibrSysfile(1, listPath, backupPath, false, {863, 2}));
    QStringList lines;
    ASSERT_TRUE(firmware::readTextLines(backupPath, &lines));
    EXPECT_EQ(lines, QStringList{"re 80 8;sernr*43 19 06 00 42 21 01 02 "});
    EXPECT_EQ(reads, (QList<int>{0x80, 0x1df}));   // nothing read after the failure
    EXPECT_EQ(portTest.text(), QStringLiteral("#EEprom values  FAILED\r\nERROR : file  NOT succeeded\r\n"));
    EXPECT_EQ(avr.text(), QStringLiteral(".\r\nre 1df 1 failed!! \r\n"));
    EXPECT_EQ(boot.text(), avr.text());
}

TEST_F(Readout, StopsEarlyWithoutImageOrList)
{
    ASSERT_TRUE(firmware::writeTextLines(backupPath, {"old"}));
    // With the fourth argument false the call ends at the "no EEpromfile found" box. With a
    // missing list it logs "no file created". Neither case reads the pump or rewrites the backup.
    EXPECT_FALSE(readout().maakThisPumpCalibrSysfile(3, listPath, backupPath, false, {863, 2}));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{"ERROR, no EEpromfile found"});
    EXPECT_FALSE(readout().maakThisPumpCalibrSysfile(3, dir.filePath("none.sys"), backupPath, true, {863, 2}));
    EXPECT_EQ(avr.text(), QStringLiteral("\r\nERROR\r\nno file created\r\n\r\n"));
    EXPECT_TRUE(reads.isEmpty());
    QStringList lines;
    ASSERT_TRUE(firmware::readTextLines(backupPath, &lines));
    EXPECT_EQ(lines, QStringList{"old"});
}

} // namespace
