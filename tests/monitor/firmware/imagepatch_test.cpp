/*
 * Tests ImagePatcher, which writes the lines of a calibration backup into an EEPROM hex image on
 * disk, rewriting only the affected digits and checksums. Each line has the form 're <address>
 * <count>;<name>*<hex bytes>'. The Patch fixture writes a 0x400-byte image whose byte i holds i*3
 * to thiseeprom.eep, and installs queued dialogs so the boxes shown can be checked. patch() saves
 * the given lines with CR LF as thispumpcalibr.sys and runs the patcher on both files. After any
 * failure the image file must be gone, and the end of the log tells the cases apart.
 */
#include "filebytes.h"
#include "dialogs.h"
#include "imagepatch.h"
#include "intelhex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::HexImage;
using firmware::HexMemory;
using firmware::ImagePatcher;
using firmware::TextLog;

// The differences between two texts of equal length, as (position, new character).
QList<qsizetype> changedPositions(const QByteArray &a, const QByteArray &b)
{
    // Positions past the shorter text are not compared, so the caller checks that the sizes match
    // first.
    QList<qsizetype> out;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            out << i;
    }
    return out;
}

class Patch : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDialogs(&dialogs);
        // Every address gets a known value to compare against: for example, 0x88 holds 0x198 cut
        // to 8 bits, which is 0x98.
        QByteArray ee(0x400, '\0');
        for (int i = 0; i < ee.size(); ++i)
            ee[i] = char(i * 3);
        original = firmware::emitIntelHex(ee);
        image = dir.filePath("thiseeprom.eep");
        backup = dir.filePath("thispumpcalibr.sys");
        writeFile(image, original);
    }
    void TearDown() override { platform::setDialogs(nullptr); }

    QByteArray eeprom()
    {
        HexImage h;
        // Reads the image back as it now stands on disk; a parse failure is recorded without
        // stopping the test.
        EXPECT_TRUE(firmware::parseIntelHex(readFile(image), HexMemory::Eeprom, &h, nullptr));
        return h.bytes;
    }
    bool patch(const QStringList &lines, TextLog &log, int scherm = 4)
    {
        QByteArray text;
        for (const QString &l : lines)
            text += l.toLatin1() + "\r\n";
        writeFile(backup, text);
        return ImagePatcher(log, scherm).putPumpCalibrSysInThiseepromfile(image, backup);
    }

    QTemporaryDir dir;
    platform::QueuedDialogs dialogs;
    QByteArray original;
    QString image;
    QString backup;
};

// A one-byte line at 0x1df and an eight-byte line at 0x80; the short third line 're 8' does not
// make the patch fail.
TEST_F(Patch, WritesTheBytesOfEachLineAndNothingElse)
{
    TextLog log;
    ASSERT_TRUE(patch({"re 1df 1;dewar*7E ", "re 80 8;sernr*43 19 06 00 42 21 01 02 ", "re 8"}, log));
    const QByteArray after = readFile(image);
    ASSERT_EQ(after.size(), original.size());
    const QByteArray ee = eeprom();
    EXPECT_EQ(quint8(ee[0x1df]), 0x7e);
    EXPECT_EQ(ee.mid(0x80, 8), QByteArray("C\x19\x06\x00\x42\x21\x01\x02", 8));
    for (int a = 0x88; a < 0x90; ++a)
        EXPECT_EQ(quint8(ee[a]), quint8(a * 3)) << a;   // the record's other bytes stay
    // Only the patched digits and the two checksums changed.
    const qsizetype rec1d0 = original.indexOf(":1001D000");
    const qsizetype rec080 = original.indexOf(":10008000");
    QList<qsizetype> expected;
    for (qsizetype p : {rec1d0 + 9 + 30, rec1d0 + 9 + 31, rec1d0 + 41, rec1d0 + 42})
        expected << p;
    for (int k = 0; k < 16; ++k)
        expected << rec080 + 9 + k;
    expected << rec080 + 41 << rec080 + 42;
    std::sort(expected.begin(), expected.end());
    for (qsizetype p : changedPositions(original, after))
        EXPECT_TRUE(expected.contains(p)) << "position " << p;
    EXPECT_EQ(log.text(), QStringLiteral(".#.#. READY \r\n"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Patch, RewritesTheChecksumInUpperCase)
{
    TextLog log;
    // Record 0x10: bytes 0x30 .. 0x5d; making byte 0 what brings the sum to 0 gives checksum 00.
    HexImage h;
    ASSERT_TRUE(firmware::parseIntelHex(original, HexMemory::Eeprom, &h, nullptr));
    // The checksum makes count, both address bytes, type and data sum to zero in 8 bits. Choosing
    // byte 0 as 0x100 minus the sum of the others therefore gives checksum 00.
    quint8 sum = 0x10 + 0x00 + 0x10 + 0x00;
    for (int i = 1; i < 16; ++i)
        sum += quint8((0x10 + i) * 3);
    const quint8 zeroing = quint8(0x100 - sum);
    // The backup line gives the byte in lower case; the file must receive the digits in upper
    // case.
    ASSERT_TRUE(patch({QStringLiteral("re 10 1;x*%1").arg(zeroing, 2, 16, QLatin1Char('0')).toLower()}, log));
    const QByteArray after = readFile(image);
    const qsizetype at = after.indexOf(":10001000");
    EXPECT_EQ(after.mid(at + 41, 2), QByteArray("00"));
    EXPECT_EQ(after.mid(at + 9, 2), QString::number(zeroing, 16).toUpper().toLatin1());
}

// Each case starts from the unpatched image. In 'does not fit', count 10 is hex, so 16 bytes from
// 0x1f8 run past the record holding 0x1f0 to 0x1ff. 'no such address' starts at 0x400, just past
// the image, and 'unreadable bytes' gives one byte where the count asks for two. The image is
// deleted even when the failing line follows a valid one.
TEST_F(Patch, FailuresDeleteTheImage)
{
    struct Case {
        const char *name;
        QStringList lines;
        QString logged;     // ends the log
        bool boxShown;
    };
    const Case cases[] = {
        {"does not fit", {"re 1f8 10;x*00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f "},
         "\r\nvalue in calibr.sys does not fit in EEprom file\r\nre 1f8 10;x*00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  = not valid\r\n. READY \r\n",
         false},
        {"second of three fails", {"re 80 1;a*01", "re 90 1 no semicolon*02", "re a0 1;c*03"}, ".#.. READY \r\n", false},
        {"no such address", {"re 400 1;x*01"}, ".. READY \r\n", false},
        {"unreadable bytes", {"re 80 2;x*01"}, ".. READY \r\n", false},
    };
    for (const Case &c : cases) {
        writeFile(image, original);
        TextLog log;
        EXPECT_FALSE(patch(c.lines, log)) << c.name;
        EXPECT_FALSE(QFile::exists(image)) << c.name;
        EXPECT_TRUE(log.text().endsWith(c.logged)) << c.name << ": " << log.text().toStdString();
    }
    // The AVR window also notes the error.
    writeFile(image, original);
    TextLog avr;
    EXPECT_FALSE(patch({"re 400 1;x*01"}, avr, 3));
    EXPECT_EQ(avr.text(), QStringLiteral(".ERROR\r\nno file created\r\n. READY \r\n"));
    // A corrupt image is not patched.
    QByteArray corrupt = original;
    // Index 10 is the second digit of the record's first data byte, so the record no longer reads.
    corrupt[corrupt.indexOf(":10002000") + 10] = 'x';
    writeFile(image, corrupt);
    TextLog log;
    EXPECT_FALSE(patch({"re 80 1;a*01"}, log));
    EXPECT_FALSE(QFile::exists(image));
}

// An empty image path leaves the existing image in place, while a missing backup deletes it. The
// last call therefore finds no image and waits between its looks before failing, which gives the
// 900 ms lower bound.
TEST_F(Patch, MissingFiles)
{
    TextLog log;
    // No image chosen: the box, nothing deleted.
    EXPECT_FALSE(ImagePatcher(log, 1).putPumpCalibrSysInThiseepromfile(QString(), backup));
    EXPECT_EQ(dialogs.shownTexts().value(0), QStringLiteral("ERROR, no ThisEEpromfile$ found"));
    EXPECT_EQ(log.text(), QStringLiteral("no file created\r\n. READY \r\n"));
    EXPECT_TRUE(QFile::exists(image));
    // No backup: the box, and the image goes.
    EXPECT_FALSE(ImagePatcher(log, 4).putPumpCalibrSysInThiseepromfile(image, dir.filePath("none.sys")));
    EXPECT_EQ(dialogs.shownTexts().value(1), QStringLiteral("ERROR, no thispumpcalibr.sys file found"));
    EXPECT_FALSE(QFile::exists(image));
    // An image that is not there: three looks half a second apart, then the failure.
    QElapsedTimer t;
    t.start();
    TextLog log2;
    EXPECT_FALSE(patch({"re 80 1;a*01"}, log2));
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_FALSE(QFile::exists(image));
}

// putPumpSerianlnrInThiseepromfile writes the identity line when its box is not empty, then the
// dewar code at 0x1df and the low byte of the volume at 0x1ce (0x124 gives 0x24). With version 861
// the volume line is left out, and 0x1ce keeps 0x1ce*3 cut to 8 bits, 0x6a.
TEST_F(Patch, IdentityAndSpecialDewar)
{
    struct Case {
        QString identity;
        int version;
        bool identityPatched;
        bool volumePatched;
    };
    const Case cases[] = {
        {"re 80 8;sernr*43 19 06 00 42 21 01 02 ", 863, true, true},
        {"re 80 8;sernr*43 19 06 00 42 21 01 02 ", 861, true, false},
        {"", 862, false, true},   // an empty box is skipped, the dewar lines are not
    };
    for (const Case &c : cases) {
        writeFile(image, original);
        TextLog log;
        ASSERT_TRUE(ImagePatcher(log, 3).putPumpSerianlnrInThiseepromfile(image, c.identity, 0x3a, 0x124, c.version));
        const QByteArray ee = eeprom();
        EXPECT_EQ(ee.at(0x80) == 'C', c.identityPatched) << c.version;
        EXPECT_EQ(quint8(ee[0x1df]), 0x3a);
        EXPECT_EQ(quint8(ee[0x1ce]), c.volumePatched ? 0x24 : quint8(0x1ce * 3)) << c.version;
    }
    EXPECT_EQ(firmware::identityPatchLines("x", 5, 6, 862),
              (QStringList{"x", "re 1df 1; specialdewartal*05", "re 1ce 1; SpecialDewarLit*06"}));
}

// Malformed means the line's shape is wrong: no ';' and '*', or no blank after 're'. Unreadable
// means the shape holds but an address or byte is not hex. Text between ';' and '*' is free, even
// another ';', and byte digits may be in either case.
TEST(PatchLine, ReadsTheFilledLine)
{
    firmware::PatchLine p;
    EXPECT_EQ(firmware::parsePatchLine("re 1df 1; specialdewartal*3a", &p), firmware::PatchLineResult::Ok);
    EXPECT_EQ(p.address, 0x1df);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.bytes, QByteArray("\x3a"));
    EXPECT_EQ(firmware::parsePatchLine("re 80 2;a;b*01 FF", &p), firmware::PatchLineResult::Ok);
    EXPECT_EQ(p.bytes, QByteArray("\x01\xff"));
    EXPECT_EQ(firmware::parsePatchLine("re 80 2 01 02", &p), firmware::PatchLineResult::Malformed);
    EXPECT_EQ(firmware::parsePatchLine("re80 2;x*01 02", &p), firmware::PatchLineResult::Malformed);
    EXPECT_EQ(firmware::parsePatchLine("re zz 2;x*01 02", &p), firmware::PatchLineResult::Unreadable);
    EXPECT_EQ(firmware::parsePatchLine("re 80 2;x*01 g2", &p), firmware::PatchLineResult::Unreadable);
}

} // namespace
