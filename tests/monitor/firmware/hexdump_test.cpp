/*
 * Tests the one-line dump of Intel HEX records, the calibration list viewer and saver, and
 * UpgradeLedger. The ledger tests feed it erase, program and verify steps in order, then check
 * whether the upgrade counts as complete, what is still missing, and which memories are unsafe to
 * leave. Each ledger case starts from a new ledger, so its outcome depends only on that case's own
 * calls.
 */
#include "calibrationlist.h"
#include "hexdump.h"
#include "intelhex.h"
#include "textfiles.h"
#include "upgradeledger.h"

#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(HexDump, OneLineRecords)
{
    bool ok = false;
    // The dump shows count, address and type, a dot, the data bytes padded to 50 columns, the
    // checksum, and a text view in which bytes outside printable ASCII show as dots.
    const QString line = firmware::maakregel(":0300300002337A1E\r\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(line, QStringLiteral("03 0030 00 . ") + QStringLiteral("02 33 7A ").leftJustified(50, ' ')
                        + QStringLiteral("1E      .3z") + QString(14, ' '));
    // LF alone and lower-case digits are read as well; a wrong checksum is told.
    EXPECT_EQ(firmware::maakregel(":0300300002337a1e\n", &ok), firmware::maakregel(":0300300002337a1e\r\n"));
    EXPECT_TRUE(ok);
    // The sum needs 1E here, so 1F must clear ok.
    firmware::maakregel(":0300300002337A1F\r\n", &ok);
    EXPECT_FALSE(ok);
    // 0x41 shows as "A", 0x1F and 0x80 as ".".
    EXPECT_TRUE(firmware::maakregel(":03000000411F801D\r\n", &ok).endsWith(QStringLiteral("      A..") + QString(14, ' ')));
    EXPECT_TRUE(ok);
}

TEST(HexDump, RecordsOfMoreThanSixteenBytesTakeTwoLines)
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes += char(0x41 + i % 26);
    QByteArray written(32, 1);
    QByteArray text = firmware::emitIntelHex(bytes, written);   // two 16-byte records
    // Join them into one 32-byte record.
    QByteArray raw = QByteArray::fromHex(text.mid(1, 8)) ;
    raw[0] = 32;
    raw += bytes;
    quint8 sum = 0;
    for (char c : raw)
        sum += quint8(c);
    raw += char(quint8(0x100 - sum));
    const QString record = ':' + QString::fromLatin1(raw.toHex().toUpper()) + "\r\n";
    bool ok = false;
    const QStringList lines = firmware::maakregel(record, &ok).split("\r\n");
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 2);
    // The count 32 shows as hex 20.
    EXPECT_TRUE(lines[0].startsWith("20 0000 00 . 41 42 43"));
    EXPECT_TRUE(lines[0].endsWith("      ABCDEFGHIJKLMNOP"));
    // The second line leaves the header columns blank and carries the checksum at its end.
    EXPECT_TRUE(lines[1].startsWith("           . 51 52"));
    EXPECT_TRUE(lines[1].endsWith(QString::fromLatin1(raw.right(1).toHex().toUpper()) + "      QRSTUVWXYZABCDEF"));
}

TEST(HexDump, AFileShowsEveryRecordButTheLastAndTellsABadChecksumOnce)
{
    // The three data records have checksums 1E (right), 1F and 00 (both wrong), followed by the
    // end record.
    const QByteArray file = ":0300300002337A1E\n:0300330002337A1F\n:0300360002337A00\n:00000001FF\n";
    const firmware::HexDump dump = firmware::dumpHexFile(file);
    EXPECT_EQ(dump.records, 3);   // the first record too; the end record never
    // Two bad records still set a single flag; the text has one CRLF line per data record.
    EXPECT_TRUE(dump.checksumInvalid);
    EXPECT_TRUE(dump.text.startsWith("03 0030 00 . 02 33 7A"));
    EXPECT_EQ(dump.text.count("\r\n"), 3);
    // One data record and the end record: that one record.
    EXPECT_EQ(firmware::dumpHexFile(":0300300002337A1E\r\n:00000001FF\r\n").records, 1);
    EXPECT_FALSE(firmware::dumpHexFile(":0300300002337A1E\r\n:00000001FF\r\n").checksumInvalid);
    // Text with no records gives a count of 0.
    EXPECT_EQ(firmware::dumpHexFile("no records at all").records, 0);
}

TEST(HexDump, TheCalibrationListIsShownAndSavedAsItStands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("BrevokPump8_62.sys");
    // A version line comes before the re lines, and it ends with an indented comment line.
    const QByteArray list = "862\r\nre 1df 1\r\nre 80 8;sernr\r\n   comment\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(list);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are shown as Latin-1 text with nothing changed.
    const QString shown = firmware::calibrationListText(f.readAll());
    f.close();
    EXPECT_EQ(shown, QString::fromLatin1(list));   // short lines and headers stay
    // The header comes first: a list that does not begin with "re" is refused and kept.
    QString error;
    // The shown text starts with the version line, not with re, so saving refuses it and returns
    // "wrong data".
    EXPECT_FALSE(firmware::saveCalibrationListText(path, shown, &error));
    EXPECT_EQ(error, QStringLiteral("wrong data"));
    const QString edited = QStringLiteral("re 1df 1\r\n862\r\nre 80 8;sernr\r\n");
    ASSERT_TRUE(firmware::saveCalibrationListText(path, edited, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), edited.toLatin1());   // byte for byte, no line added
    // A leading space also counts as not beginning with re.
    EXPECT_FALSE(firmware::saveCalibrationListText(path, " re", &error));
}

TEST(UpgradeLedger, FinishesOnlyWhenBothMemoriesWereProgrammedThenVerified)
{
    using L = firmware::UpgradeLedger;
    // passes calls the ledger steps in order; missing and unsafe are compared as ordered lists, so
    // the order of their entries matters.
    struct Case {
        const char *name;
        std::function<void(L &)> passes;
        bool complete;
        QStringList missing;
        QStringList unsafe;   // what keeps the pump in its bootloader
    };
    // A false argument means the step gave up. An erase after a verify undoes it, and programming
    // again after a verify needs another verify. Memories that were never touched are not unsafe
    // (the EEPROM-only case), while a flash found unknown is unsafe.
    const Case cases[] = {
        {"nothing done", [](L &) {}, false, {"flash not programmed", "EEprom not programmed"}, {}},
        {"everything", [](L &l) { l.erased(); l.flashProgrammed(true); l.flashVerified(true); l.eepromProgrammed(true); l.eepromVerified(true); },
         true, {}, {}},
        {"verify unticked", [](L &l) { l.erased(); l.flashProgrammed(true); l.eepromProgrammed(true); l.eepromVerified(true); },
         false, {"flash not verified"}, {"flash"}},
        {"erased after the verify", [](L &l) { l.flashProgrammed(true); l.flashVerified(true); l.erased(); l.eepromProgrammed(true); l.eepromVerified(true); },
         false, {"flash not programmed"}, {"flash"}},
        {"a failed verify", [](L &l) { l.flashProgrammed(true); l.flashVerified(false); l.eepromProgrammed(true); l.eepromVerified(true); },
         false, {"flash not verified"}, {"flash"}},
        {"programming gave up", [](L &l) { l.flashProgrammed(false); l.flashVerified(true); l.eepromProgrammed(true); l.eepromVerified(true); },
         false, {"flash not programmed"}, {"flash"}},
        // New firmware is not started on an EEPROM half written, nor on one written but not verified.
        {"flash verified, EEPROM gave up", [](L &l) { l.erased(); l.flashProgrammed(true); l.flashVerified(true); l.eepromProgrammed(false); l.eepromVerified(false); },
         false, {"EEprom not programmed"}, {"EEprom"}},
        {"EEPROM again after its verify", [](L &l) { l.flashProgrammed(true); l.flashVerified(true); l.eepromProgrammed(true); l.eepromVerified(true); l.eepromProgrammed(true); },
         false, {"EEprom not verified"}, {"EEprom"}},
        {"only the EEPROM", [](L &l) { l.eepromProgrammed(true); l.eepromVerified(true); }, false, {"flash not programmed"}, {}},
        // Once the flash changed, only an EEPROM programmed and verified with it lets it run.
        {"a flash-only pass (EEPROM steps unticked)", [](L &l) { l.erased(); l.flashProgrammed(true); l.flashVerified(true); },
         false, {"EEprom not programmed"}, {"EEprom"}},
        {"flash only, the EEPROM verified unwritten", [](L &l) { l.erased(); l.flashProgrammed(true); l.flashVerified(true); l.eepromVerified(true); },
         false, {"EEprom not programmed"}, {"EEprom"}},
        {"only an erase", [](L &l) { l.erased(); }, false, {"flash not programmed", "EEprom not programmed"}, {"flash", "EEprom"}},
        {"found in the bootloader", [](L &l) { l.flashUnknown(); }, false, {"flash not programmed", "EEprom not programmed"}, {"flash"}},
        {"an interrupted upgrade", [](L &l) { l.flashUnknown(); l.eepromUnknown(); l.erased(); l.flashProgrammed(true); l.flashVerified(true); },
         false, {"EEprom not programmed"}, {"EEprom"}},
    };
    for (const Case &c : cases) {
        L ledger;
        c.passes(ledger);
        EXPECT_EQ(ledger.complete(), c.complete) << c.name;
        EXPECT_EQ(ledger.missing(), c.missing) << c.name;
        EXPECT_EQ(ledger.unsafe(), c.unsafe) << c.name;
        // In every case here, leaving is safe exactly when no memory is unsafe.
        EXPECT_EQ(ledger.safeToLeave(), c.unsafe.isEmpty()) << c.name;
    }
}

} // namespace
