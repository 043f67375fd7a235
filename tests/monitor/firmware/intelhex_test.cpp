/*
 * Tests the hex-record reader, writer and patcher. parseIntelHex turns text into a HexImage
 * holding every record in file order plus a byte map of the memory, or reports a 1-based line and
 * a reason. emitIntelHex writes bytes back as records, and patchRecord rewrites the data digits
 * and checksum of one record in place. Flash and EEPROM are read under different rules, which the
 * case table spells out.
 */
#include "intelhex.h"

#include <QTemporaryDir>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::HexError;
using firmware::HexImage;
using firmware::HexMemory;

const QByteArray End = ":00000001FF";

struct ReadCase {
    const char *name;
    QByteArray text;
    HexMemory memory;
    int errorLine;          // 0: accepted
    const char *errorPart;  // a piece of the message
};

TEST(IntelHex, AcceptsWhatIsSoundAndNamesTheLineOfWhatIsNot)
{
    const ReadCase cases[] = {
        {"CR LF", ":0300300002337A1E\r\n:00000001FF\r\n", HexMemory::Flash, 0, ""},
        {"LF", ":0300300002337A1E\n:00000001FF\n", HexMemory::Flash, 0, ""},
        {"lower case", ":0300300002337a1e\n:00000001ff", HexMemory::Flash, 0, ""},
        {"no line end at the end", ":0300300002337A1E\r\n:00000001FF", HexMemory::Flash, 0, ""},
        {"line ends after the end", ":00000001FF\r\n\r\n\n", HexMemory::Flash, 0, ""},
        {"zero extended addresses", ":020000020000FC\n:020000040000FA\n:0300300002337A1E\n:00000001FF\n",
         HexMemory::Flash, 0, ""},
        {"start addresses skipped", ":0400000300003800C1\n:04000005000000CD2A\n:00000001FF\n", HexMemory::Flash, 0, ""},
        {"bad checksum", ":0300300002337A1F\n:00000001FF\n", HexMemory::Flash, 1, "checksum 1F, expected 1E"},
        {"count too large", ":0400300002337A1D\n:00000001FF\n", HexMemory::Flash, 1, "byte count 4"},
        {"count too small", ":0200300002337A1F\n:00000001FF\n", HexMemory::Flash, 1, "byte count 2"},
        {"odd digits", ":0300300002337A1\n:00000001FF\n", HexMemory::Flash, 1, "odd number"},
        {"no colon", "0300300002337A1E\n:00000001FF\n", HexMemory::Flash, 1, "':'"},
        {"not a digit", ":03003000G2337A1E\n:00000001FF\n", HexMemory::Flash, 1, "not a hexadecimal digit"},
        {"lone CR line ends", ":0300300002337A1E\r:00000001FF\r", HexMemory::Flash, 1, "line ends must be LF or CR LF"},
        {"a lone CR after LF lines", ":0300300002337A1E\n:00000001FF\r", HexMemory::Flash, 2, "line ends must be LF or CR LF"},
        {"a lone CR after the end", ":00000001FF\n\r", HexMemory::Flash, 2, "line ends must be LF or CR LF"},
        {"empty line inside", ":0300300002337A1E\n\n:00000001FF\n", HexMemory::Flash, 2, "empty line"},
        {"no end record", ":0300300002337A1E\n", HexMemory::Flash, 1, "no end record"},
        {"empty file", "", HexMemory::Flash, 1, "no end record"},
        {"two end records", ":00000001FF\n:00000001FF\n", HexMemory::Flash, 2, "after the end"},
        {"record after the end", ":00000001FF\n:0300300002337A1E\n", HexMemory::Flash, 2, "after the end"},
        {"end record with data", ":01000001AA54\n", HexMemory::Flash, 1, "end record with data"},
        {"extended segment not 0", ":020000021000EC\n:00000001FF\n", HexMemory::Flash, 1, "not 0"},
        {"extended linear not 0", ":020000040001F9\n:00000001FF\n", HexMemory::Flash, 1, "not 0"},
        {"unknown type", ":00000006FA\n:00000001FF\n", HexMemory::Flash, 1, "type 06"},
        {"beyond the flash", ":027FFF00AABB1B\n:00000001FF\n", HexMemory::Flash, 1, "outside the memory"},
        {"last flash bytes", ":027FFE00AABB1C\n:00000001FF\n", HexMemory::Flash, 0, ""},
        {"beyond the EEPROM", ":0103FF00AA53\n:0104000055A6\n:00000001FF\n", HexMemory::Eeprom, 2, "outside the memory"},
        {"EEPROM data in flash range", ":0104000055A6\n:00000001FF\n", HexMemory::Flash, 0, ""},
        {"flash going back", ":020010001122BB\n:02000000334487\n:00000001FF\n", HexMemory::Flash, 2, "overlaps"},
        {"flash overlap", ":020010001122BB\n:010011005599\n:00000001FF\n", HexMemory::Flash, 2, "overlaps"},
        {"EEPROM may overlap", ":020010001122BB\n:010011005599\n:00000001FF\n", HexMemory::Eeprom, 0, ""},
    };
    for (const ReadCase &c : cases) {
        HexImage image;
        HexError e;
        const bool ok = firmware::parseIntelHex(c.text, c.memory, &image, &e);
        // The message is printed on every mismatch, including cases that should pass.
        EXPECT_EQ(ok, c.errorLine == 0) << c.name << ": " << e.text().toStdString();
        if (c.errorLine != 0) {
            EXPECT_EQ(e.line, c.errorLine) << c.name;
            EXPECT_TRUE(e.text().contains(QLatin1String(c.errorPart))) << c.name << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("line %1: ").arg(c.errorLine))) << c.name;
        }
    }
}

// records keeps end and extended records too, each with its line and the offset of its ':'. bytes
// spans all 0x400 EEPROM addresses, with 0xff where nothing was written, and written marks the
// rest. Where two EEPROM records overlap, the later one wins: 0x11 holds 0x55, not 0x22.
TEST(IntelHex, KeepsRecordsInFileOrderAndMapsTheBytes)
{
    const QByteArray text = ":020000040000FA\r\n:020010001122BB\r\n:010011005599\r\n:00000001FF\r\n";
    HexImage image;
    ASSERT_TRUE(firmware::parseIntelHex(text, HexMemory::Eeprom, &image, nullptr));
    ASSERT_EQ(image.records.size(), 4);
    EXPECT_EQ(image.records[0].type, 4);
    EXPECT_EQ(image.records[1].address, 0x10);
    EXPECT_EQ(image.records[1].line, 2);
    EXPECT_EQ(image.records[1].offset, text.indexOf(":02001000"));
    EXPECT_EQ(image.records[3].type, 1);
    EXPECT_EQ(image.dataRecords().size(), 2);
    EXPECT_EQ(image.bytes.size(), 0x400);
    EXPECT_EQ(image.bytes.mid(0x10, 2), QByteArray("\x11\x55"));   // the later record wins
    EXPECT_TRUE(image.isWritten(0x11));
    EXPECT_FALSE(image.isWritten(0x12));
    EXPECT_EQ(quint8(image.bytes.at(0x12)), 0xff);
    EXPECT_EQ(image.textSize, text.size());
}

// Only addresses marked in written are emitted, and records break at multiples of 16, so 0x0e to
// 0x24 gives records of 2, 16 and 5 bytes. Lines end in CR LF, so splitting on LF leaves '\r' on
// each piece plus one empty piece after the last: five in all.
TEST(IntelHex, EmitsSixteenByteRecordsThatReadBack)
{
    QByteArray bytes(0x400, '\xff');
    QByteArray written(0x400, '\0');
    for (int a = 0x0e; a < 0x25; ++a) {
        bytes[a] = char(a * 7);
        written[a] = 1;
    }
    const QByteArray text = firmware::emitIntelHex(bytes, written);
    const QList<QByteArray> lines = text.split('\n');
    // 0x0e-0x0f, 0x10-0x1f, 0x20-0x24: records stop at multiples of 16.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(":02000E00"));
    EXPECT_TRUE(lines[1].startsWith(":10001000"));
    EXPECT_TRUE(lines[2].startsWith(":05002000"));
    EXPECT_EQ(lines[3], QByteArray(":00000001FF\r"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    HexImage image;
    ASSERT_TRUE(firmware::parseIntelHex(text, HexMemory::Eeprom, &image, nullptr));
    EXPECT_EQ(image.bytes, bytes);
    EXPECT_EQ(image.written, written);

    // A whole memory: 2048 records.
    const QByteArray full = firmware::emitIntelHex(QByteArray(0x8000, '\x5a'));
    EXPECT_EQ(full.count('\n'), 0x8000 / 16 + 1);
}

// Offset 1 puts the two new bytes' digits at 11 to 14, since data digits start at 9 with two per
// byte. The line keeps its length, only the checksum at 41 and 42 changes besides, and reading the
// text again shows the new checksum is right. Offset 15 with two bytes would run past the 16-byte
// record, and a negative offset is refused as well; both calls return false.
TEST(IntelHex, PatchesDigitsAndChecksumInPlace)
{
    QByteArray text = ":10008000436162630001020304050607AAAAAAAA43\n:00000001FF\n";
    HexImage image;
    ASSERT_TRUE(firmware::parseIntelHex(text, HexMemory::Eeprom, &image, nullptr));
    const QByteArray before = text;
    ASSERT_TRUE(firmware::patchRecord(text, image.records[0], 1, QByteArray("\x0a\xfe", 2)));
    EXPECT_EQ(text.size(), before.size());
    EXPECT_EQ(text.mid(0, 11), before.mid(0, 11));
    EXPECT_EQ(text.mid(11, 4), QByteArray("0AFE"));
    EXPECT_EQ(text.mid(15, 26), before.mid(15, 26));
    HexImage after;
    ASSERT_TRUE(firmware::parseIntelHex(text, HexMemory::Eeprom, &after, nullptr)) << text.constData();
    EXPECT_EQ(after.bytes.mid(0x80, 3), QByteArray("C\x0a\xfe"));
    // Bytes that do not fit the record leave the text alone.
    EXPECT_FALSE(firmware::patchRecord(text, image.records[0], 15, QByteArray(2, 'x')));
    EXPECT_FALSE(firmware::patchRecord(text, image.records[0], -1, QByteArray(1, 'x')));
}

// readIntelHexFile puts the file name, without its directory, in front of the parse message, and
// reports a file that cannot be read the same way.
TEST(IntelHex, ReadsFilesAndNamesThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.eep");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":00000001FF\n:00000001FF\n");
    f.close();
    HexImage image;
    QString error;
    EXPECT_FALSE(firmware::readIntelHexFile(path, HexMemory::Eeprom, &image, &error));
    EXPECT_EQ(error, QStringLiteral("bad.eep: line 2: text after the end record"));
    EXPECT_FALSE(firmware::readIntelHexFile(dir.filePath("none.hex"), HexMemory::Flash, &image, &error));
    EXPECT_TRUE(error.startsWith("none.hex: cannot be read"));
}

} // namespace
