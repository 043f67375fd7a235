/*
 * Tests PackageReader, which splits a package into six files: a 240-byte header of six 40-byte
 * slots (a 30-byte name, then a little-endian 32-bit start and length), followed by the data area.
 * The fixture installs a stepping clock so the reader's waits take no real time, and supplies a
 * temporary folder and two text logs. package() builds the headers, and six() lists the target
 * paths in slot order. The tests check byte-exact output, that a bad slot fails without touching
 * its file, and what happens with short or missing packages.
 */
#include "modelline.h"
#include "package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::PackageReader;
using firmware::TextLog;

struct Slot {
    qint64 start;    // written as a signed 32-bit field
    qint64 length;
};

// A package: six entries (name fields filled with `name`), then the data area.
QByteArray package(const QList<Slot> &entries, const QByteArray &data, const QByteArray &name = "entry")
{
    // 240 zero bytes make the six slots, so any slot not filled reads as start 0, length 0.
    QByteArray pak(240, '\0');
    for (int i = 0; i < entries.size(); ++i) {
        const int at = i * 40;
        // The name is padded or cut to 30 bytes, so start lands at byte 30 and length at byte 34.
        pak.replace(at, 30, name.leftJustified(30, ' ', true));
        // Each value is narrowed to qint32; the cases near 0x7fffffff still fit in it.
        qToLittleEndian<qint32>(qint32(entries[i].start), pak.data() + at + 30);
        qToLittleEndian<qint32>(qint32(entries[i].length), pak.data() + at + 34);
    }
    return pak + data;
}

// Makes count bytes from, from+1, and so on, so each entry's content is recognisable.
QByteArray bytes(int from, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += char(from + i);
    return b;
}

class Package : public ::testing::Test {
protected:
    // The reader's fixed waits then only advance this clock, which is why the run time can be
    // checked to the millisecond.
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override { platform::setClock(nullptr); }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    void write(const QString &name, const QByteArray &data)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList six() const
    {
        QStringList p;
        for (const char *n : {"x.hex", "x.eep", "x.sys", "h.hex", "l.hex", "k.hex"})
            p << path(QLatin1String(n));
        return p;
    }

    testsupport::SteppingClock clock;
    QTemporaryDir dir;
    TextLog avr;
    TextLog boot;
};

TEST_F(Package, ExtractsEachEntryByteForByte)
{
    // Entries of 1000, 10, 20, 15, 3 and 0 bytes, stored out of slot order and with gaps.
    const QByteArray data = bytes(0, 1000) + "gap" + bytes(10, 10) + bytes(20, 20) + "--" + bytes(30, 15) + bytes(50, 3);
    // Starts are 1-based file offsets, so 241 is the first byte after the header; 241+1003 skips
    // 1000 bytes plus "gap". The zero-length sixth entry yields an empty k.hex.
    const QList<Slot> entries = {{241, 1000}, {241 + 1003, 10}, {241 + 1013, 20}, {241 + 1035, 15}, {241 + 1050, 3}, {241, 0}};
    const QByteArray pak = package(entries, data);
    // 241 is 0xf1 and 1000 is 0x03e8, stored little-endian.
    EXPECT_EQ(pak.mid(30, 8), QByteArray("\xf1\x00\x00\x00\xe8\x03\x00\x00", 8));
    write("p.pak", pak);
    // The shorter extracted x.hex must replace this file completely, not overwrite only its start.
    write("x.hex", QByteArray(5000, 'o'));   // an older, longer file of the same name
    PackageReader reader(&avr, &boot);
    ASSERT_TRUE(reader.ExtractFiles(path("p.pak"), six()));
    EXPECT_EQ(read("x.hex"), bytes(0, 1000));
    EXPECT_EQ(read("x.eep"), bytes(10, 10));
    EXPECT_EQ(read("x.sys"), bytes(20, 20));
    EXPECT_EQ(read("h.hex"), bytes(30, 15));
    EXPECT_EQ(read("l.hex"), bytes(50, 3));
    EXPECT_EQ(read("k.hex"), QByteArray());
    EXPECT_EQ(avr.text(), QStringLiteral("unpacking:x.hex\r\nunpacking:x.eep\r\nunpacking:x.sys\r\nunpacking:h.hex\r\n"
                                         "unpacking:l.hex\r\nunpacking:k.hex\r\n"));
    EXPECT_EQ(boot.text(), avr.text());
    // Each of the six entries costs 400 ms of clock time.
    EXPECT_EQ(clock.monotonicMs(), 6 * 400);

    // The name fields are never read.
    write("q.pak", package(entries, data, QByteArray(30, '\0')));
    ASSERT_TRUE(reader.ExtractFiles(path("q.pak"), six()));
    EXPECT_EQ(read("h.hex"), bytes(30, 15));
}

TEST_F(Package, AnEntryOutsideThePackageFailsItsSlotOnly)
{
    const QByteArray data = bytes(0, 60);
    // The 1-based offset of the package's last byte: 240 header bytes plus 60 data bytes gives
    // 300.
    const qint64 end = 240 + 60;
    struct Case {
        const char *name;
        Slot third;
    };
    const Case cases[] = {
        {"start 0", {0, 5}},
        {"negative start", {-5, 5}},
        {"past the end", {end, 2}},
        {"last byte one too far", {end - 9, 11}},
        {"negative length", {241, -1}},
        {"overflowing sum", {0x7fffffff, 0x7fffffff}},
        {"start near the 32-bit top", {0x7ffffff0, 0x20}},
    };
    for (const Case &c : cases) {
        // Only the third slot varies; the log and files show that the first two are still
        // extracted.
        write("p.pak", package({{241, 10}, {251, 10}, c.third, {261, 10}, {271, 10}, {281, 10}}, data));
        write("x.sys", "the old list");
        avr.setText(QString());
        PackageReader reader(&avr, &boot);
        EXPECT_FALSE(reader.ExtractFiles(path("p.pak"), six())) << c.name;
        EXPECT_EQ(read("x.hex"), bytes(0, 10)) << c.name;
        EXPECT_EQ(read("x.eep"), bytes(10, 10)) << c.name;
        EXPECT_EQ(read("x.sys"), QByteArray("the old list")) << c.name;   // untouched, and not logged
        EXPECT_EQ(avr.text(), QStringLiteral("unpacking:x.hex\r\nunpacking:x.eep\r\n")) << c.name;
        QFile::remove(path("x.hex"));
        QFile::remove(path("x.eep"));
    }
    // The last byte of the package is inside.
    write("p.pak", package({{end, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, data));
    EXPECT_TRUE(PackageReader(nullptr, nullptr).ExtractFiles(path("p.pak"), six()));
    EXPECT_EQ(read("x.hex"), bytes(59, 1));
}

TEST_F(Package, ShortAndMissingPackages)
{
    // Shorter than its header: entries 1 to 3 whole, slot 4 cut.
    QByteArray pak = package({{1, 10}, {11, 10}, {21, 10}, {1, 10}, {1, 10}, {1, 10}}, QByteArray());
    // 3*40+20 is 140 bytes, so slot 4 keeps its name but loses its start and length.
    write("p.pak", pak.left(3 * 40 + 20));
    write("h.hex", "old fuse");
    PackageReader reader(&avr, &boot);
    EXPECT_FALSE(reader.ExtractFiles(path("p.pak"), six()));
    // Offset 21 for 10 bytes lies inside the 140 bytes that remain, so the third slot still comes
    // out.
    EXPECT_EQ(read("x.sys").size(), 10);
    EXPECT_EQ(read("h.hex"), QByteArray("old fuse"));

    // No package: nothing logged, nothing made.
    avr.setText(QString());
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_FALSE(reader.ExtractFiles(path("none.pak"), six()));
    EXPECT_TRUE(avr.text().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    // A write that cannot be made leaves what stood under the name.
    write("p.pak", package({{241, 4}, {241, 4}, {241, 4}, {241, 4}, {241, 4}, {241, 4}}, "data"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    // The target is a folder, so the write fails and the folder must remain.
    EXPECT_FALSE(reader.createfile(path("p.pak"), path("blocked"), 1));
    EXPECT_TRUE(QFileInfo(path("blocked")).isDir());
}

} // namespace
