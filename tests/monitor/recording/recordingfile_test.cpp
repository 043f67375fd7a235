// Recording file names, the writer's exclusive create and appends, and the reader.
#include "clock.h"
#include "formatdetection.h"
#include "recordingfile.h"
#include "recordvalues.h"
#include "refusingwriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace recording;

namespace {

// Every record here is one byte repeated, so a concatenation of fill() results shows exactly which
// write landed at which offset.
QByteArray fill(int length, char c) { return QByteArray(length, c); }

// Yields an empty array when the file cannot be opened, so a missing file compares equal to empty
// content rather than stopping the test.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RecordingNames, FromDateAndTime)
{
    // Each case gives the kind, the start time and the expected name. Seconds never reach the name
    // (09:05:59 gives __09_05). A Pid recording puts "No" and a two-digit year where a Main
    // recording has the four-digit year.
    const struct {
        RecordingKind kind;
        QDateTime at;
        const char *name;
    } cases[] = {
        {RecordingKind::Main, {{2024, 3, 7}, {9, 5, 59}}, "2024_03_07__09_05.frc"},
        {RecordingKind::Pid, {{2024, 3, 7}, {9, 5, 59}}, "No24_03_07__09_05.frc"},
        {RecordingKind::Main, {{2009, 3, 17}, {14, 5}}, "2009_03_17__14_05.frc"},
        {RecordingKind::Pid, {{2009, 12, 31}, {23, 59}}, "No09_12_31__23_59.frc"},
        {RecordingKind::Main, {{2000, 1, 1}, {0, 0}}, "2000_01_01__00_00.frc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recordingFileName(c.kind, c.at), QString::fromLatin1(c.name));

    // The minutes since midnight come from the hour and minute in the name: 9 x 60 + 5 = 545.
    EXPECT_EQ(startMinutesFromName("2024_03_07__09_05.frc"), 545);
    // A leading folder path is ignored and the "No" prefix parses too: 23 x 60 + 59 = 1439.
    EXPECT_EQ(startMinutesFromName("/x/No24_03_07__23_59.frc"), 1439);
    // Names without the date-time pattern give 0, not an error.
    EXPECT_EQ(startMinutesFromName("old.frc"), 0);
    EXPECT_EQ(startMinutesFromName("ab_cd.frc"), 0);

    // From the clock service: the virtual date turns at midnight.
    platform::VirtualClock vc;
    vc.setDate(QDate(2024, 12, 31));
    vc.setTimeOfDay(QTime(23, 59, 30));
    EXPECT_EQ(recordingFileName(RecordingKind::Main, vc.dateTime()), "2024_12_31__23_59.frc");
    // From 23:59:30, advancing 60,000 ms reaches 00:00:30 on the next day, so both the date and
    // the year in the name turn over.
    vc.advance(60'000);
    EXPECT_EQ(recordingFileName(RecordingKind::Main, vc.dateTime()), "2025_01_01__00_00.frc");
}

TEST(RecordingWriter, NeverOpensAnExistingFileAndTakesTheNextFreeMinute)
{
    QTemporaryDir dir;
    const QByteArray header = fill(868, 'H');
    // The 42 seconds never reach a name, so these starts differ only in hour and minute.
    const auto start = [](int h, int m) { return QDateTime({2024, 12, 31}, {h, m, 42}); };
    const auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };

    // A free minute keeps its name; a taken one moves on and the old file stays as it was.
    auto first = RecordWriter::create(dir.path(), RecordingKind::Pid, start(9, 5), header);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileName(), "No24_12_31__09_05.frc");
    // The header written by create already counts as record 1.
    EXPECT_EQ(first->recordCount(), 1);
    touch("No24_12_31__09_06.frc");
    // 09:05 is now held by the first writer and 09:06 by an unrelated file, so the search moves
    // two minutes on to 09:07.
    auto second = RecordWriter::create(dir.path(), RecordingKind::Pid, start(9, 5), header);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileName(), "No24_12_31__09_07.frc");
    EXPECT_EQ(contents(dir.filePath("No24_12_31__09_06.frc")), "old");
    // The first writer's file still holds only its header; the second writer did not open it.
    EXPECT_EQ(contents(first->path()), header);

    // Over midnight the date turns with the minute.
    touch("2024_12_31__23_59.frc");
    // 23:59 is taken, so the next free minute is 00:00, whose name carries 2025_01_01.
    auto late = RecordWriter::create(dir.path(), RecordingKind::Main, start(23, 59), fill(1758, 'h'));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->fileName(), "2025_01_01__00_00.frc");

    // Sixty names taken: no file.
    for (int m = 0; m < 60; ++m)
        touch(recordingFileName(RecordingKind::Main, start(10, 0).addSecs(60 * m)));
    QString error;
    // All sixty names from 10:00 to 10:59 exist, so create returns nothing and fills the error
    // text.
    EXPECT_FALSE(RecordWriter::create(dir.path(), RecordingKind::Main, start(10, 0),
                                      fill(1758, 'h'), &error));
    EXPECT_FALSE(error.isEmpty());
    // The count is the first file, the touched 09:06, the second file, the touched 23:59, the late
    // file, and the sixty touched names.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1 + 1 + 1 + 1 + 1 + 60);
    // The sixty-first minute is not tried.
    EXPECT_FALSE(QFile::exists(dir.filePath("2024_12_31__11_00.frc")));

    // A folder that does not exist is a failure, not a search.
    EXPECT_FALSE(RecordWriter::create(dir.filePath("missing"), RecordingKind::Main, start(1, 0),
                                      fill(1758, 'h'), &error));
}

TEST(RecordingWriter, AppendsEachRecordAtItsOffset)
{
    QTemporaryDir dir;
    auto w = RecordWriter::create(dir.path(), RecordingKind::Main, QDateTime({2024, 1, 2}, {3, 4}),
                                  fill(1758, 'H'));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->append(fill(1758, 'a')));
    EXPECT_TRUE(w->append(fill(1758, 'b')));
    // A 100-byte block does not match this file's 1758-byte records, so it is refused and the
    // count stays at header plus two.
    EXPECT_FALSE(w->append(fill(100, 'c')));   // not a record of this file
    EXPECT_EQ(w->recordCount(), 3);
    // Nothing stays buffered: the file holds every record before the close.
    EXPECT_EQ(contents(w->path()), fill(1758, 'H') + fill(1758, 'a') + fill(1758, 'b'));
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isOpen());
    EXPECT_FALSE(w->append(fill(1758, 'd')));
    // A second close on a closed writer still reports success.
    EXPECT_TRUE(w->close());
}

TEST(RecordingWriter, AFailedWriteKeepsWhatWasWritten)
{
    QTemporaryDir dir;
    const QDateTime t({2024, 1, 2}, {3, 4});
    // The header fails: no file is left.
    RefusingWriter::refuseAt = 1;
    QString error;
    EXPECT_FALSE(RefusingWriter::create(dir.path(), RecordingKind::Main, t, fill(1758, 'H'),
                                        &error, &RefusingWriter::make));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The third write fails: header and first record stay.
    RefusingWriter::refuseAt = 3;
    auto w = RefusingWriter::create(dir.path(), RecordingKind::Main, t, fill(1758, 'H'), &error,
                                    &RefusingWriter::make);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->append(fill(1758, 'a')));
    EXPECT_FALSE(w->append(fill(1758, 'b')));
    // The refused record is not counted: header plus 'a'.
    EXPECT_EQ(w->recordCount(), 2);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(contents(w->path()), fill(1758, 'H') + fill(1758, 'a'));
    // A write that fails halfway (the disk filled up) leaves no part of its record; the next
    // one goes on after the last whole record.
    QTemporaryDir torn;
    RefusingWriter::tear = true;
    // refuseAt is still 3, so with tear set the second append is the one cut partway.
    auto cut = RefusingWriter::create(torn.path(), RecordingKind::Main, t, fill(1758, 'H'), &error, &RefusingWriter::make);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->append(fill(1758, 'a')));
    EXPECT_FALSE(cut->append(fill(1758, 'b')));
    RefusingWriter::tear = false;
    // Both static settings are reset so later writes, here and in other tests, are not refused.
    RefusingWriter::refuseAt = 0;
    EXPECT_EQ(contents(cut->path()), fill(1758, 'H') + fill(1758, 'a'));
    // The next record starts right after 'a', where the cut record would have begun.
    EXPECT_TRUE(cut->append(fill(1758, 'c')));
    EXPECT_TRUE(cut->close());
    EXPECT_EQ(contents(cut->path()), fill(1758, 'H') + fill(1758, 'a') + fill(1758, 'c'));
}

TEST(RecordingReader, ServesWholeRecordsAndIgnoresATornTail)
{
    // The reader gets two whole 868-byte records followed by a 500-byte partial one.
    const QByteArray bytes = fill(868, '1') + fill(868, '2') + fill(500, '3');
    MemorySource mem(bytes);
    RecordingReader r(mem, 868);
    EXPECT_EQ(r.recordCount(), 2);
    // Records are numbered from 1. Index 0, negative indices and indices past the last whole
    // record all give nothing.
    EXPECT_EQ(r.record(1), fill(868, '1'));
    EXPECT_EQ(r.record(2), fill(868, '2'));
    EXPECT_FALSE(r.record(3));
    EXPECT_FALSE(r.record(0));
    EXPECT_FALSE(r.record(-5));
    // A record length of 0 yields no records.
    EXPECT_EQ(RecordingReader(mem, 0).recordCount(), 0);
    // From one byte before the end, two bytes cannot be read in full, so the read fails. A
    // negative offset fails as well, while reading zero bytes at the very end succeeds.
    EXPECT_FALSE(readExactly(mem, bytes.size() - 1, 2));
    EXPECT_FALSE(readExactly(mem, -1, 2));
    EXPECT_TRUE(readExactly(mem, bytes.size(), 0));
}

TEST(RecordingReader, AFileTruncatedWhileOpenGivesNoRecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.frc");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fill(1758 * 3, 'x'));
    }
    QString error;
    auto src = FileSource::open(path, &error);
    ASSERT_TRUE(src) << error.toStdString();
    // The count of 3 is taken now, before the truncation below.
    RecordingReader r(*src, 1758);
    EXPECT_EQ(r.recordCount(), 3);
    // After cutting the file to 1858 bytes, record 1 is still whole, record 2 has only 100 bytes
    // and record 3 is gone. The reader therefore checks each read and does not trust its earlier
    // count.
    ASSERT_TRUE(QFile::resize(path, 1758 + 100));
    EXPECT_TRUE(r.record(1));
    EXPECT_FALSE(r.record(2));
    EXPECT_FALSE(r.record(3));
    EXPECT_FALSE(FileSource::open(dir.filePath("missing.frc"), &error));
    EXPECT_FALSE(FileSource::open(dir.path(), &error));   // a folder is no recording
}

// A child writes records and prints each number once its write returned; killed at a random
// moment, the file holds at least every printed record, whole, and opens.
TEST(RecordingWriter, AKilledWriterLosesAtMostTheRecordBeingWritten)
{
    // A fresh seed is drawn on every run, and SCOPED_TRACE prints it so a failing round can be
    // repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < 4; ++round) {
        QTemporaryDir dir;
        QProcess child;
        child.start(QStringLiteral(RECORDING_KILLWRITER), {dir.path()});
        ASSERT_TRUE(child.waitForStarted(10'000));
        // The kill comes after 1 to 200 printed record numbers.
        const int stopAfter = 1 + random.bounded(200);
        int printed = 0;
        QByteArray pending;
        while (printed < stopAfter) {
            ASSERT_TRUE(child.waitForReadyRead(10'000)) << "no record from the writer";
            pending += child.readAllStandardOutput();
            // Only complete lines are parsed. A partial line stays in pending until its newline
            // arrives, and printed keeps the last number seen.
            for (int nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1))
                printed = pending.left(nl).toInt();
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10'000));

        const QStringList files = QDir(dir.path()).entryList({"*.frc"}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const QString path = dir.filePath(files.first());
        auto src = FileSource::open(path);
        ASSERT_TRUE(src);
        RecordingReader reader(*src, 1758);
        // The header is record 1, so every printed record n must sit at k = n + 1.
        ASSERT_GE(reader.recordCount(), printed + 1) << "round " << round;
        // The child stores k - 1 in waitmin and in pixel 400 of record k, so any shifted or torn
        // record fails here.
        for (qint64 k = 2; k <= reader.recordCount(); ++k) {
            const Record rec(type4Layout(), *reader.record(k));
            ASSERT_EQ(rec.value(Field::waitmin), k - 1);
            ASSERT_EQ(rec.pixel(400), qint32(k - 1));
        }
        ViewerFormat state;
        // An empty return means the format was recognised, and the stored file is seen as format
        // 4.
        EXPECT_TRUE(bepaalformaat(path, dir.path(), state).isEmpty());
        EXPECT_EQ(state.viewfileformat, 4);
    }
}
