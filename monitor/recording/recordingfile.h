#pragma once
// Recording files on disk: their names and folder, the writer that appends records so that a
// crash loses at most the record being written, and the reader that serves whole records on
// demand.

#include "recordlayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace recording {

enum class RecordingKind {
    Main,   // type 4, "yyyy_mm_dd__hh_nn.frc"
    Pid,    // type 3, "Noyy_mm_dd__hh_nn.frc"
};

// <data folder>/PumpDataFiles
QString recordingFolder();

// The file name of a recording started at t (seconds are dropped).
QString recordingFileName(RecordingKind kind, const QDateTime &t);

// The start in minutes after midnight that a name's last nine characters give ("09_05.frc"
// gives 545); characters that are no number count 0.
qint32 startMinutesFromName(const QString &name);

// Appends fixed-length records to a new recording file. Each record goes to the system with one
// positioned write at its offset, nothing stays buffered in the program, and close() flushes the
// data to the disk, so a crash or kill loses at most the record being written.
class RecordWriter {
public:
    virtual ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Creates a new file for a recording started at start and writes its header record. An
    // existing file is never opened: when the minute's name is taken the next free minute is
    // used (over midnight too), at most 60 names. Nothing when no file could be made or its
    // header not written (no file is left then); error says why.
    static std::unique_ptr<RecordWriter> create(const QString &folder, RecordingKind kind,
                                                const QDateTime &start, const QByteArray &header,
                                                QString *error = nullptr);

    const QString &path() const { return m_path; }
    QString fileName() const;
    int recordLength() const { return m_recordLength; }
    qint64 recordCount() const { return m_records; }      // the header included

    // Writes the record after the last one. False on a failure; the file then holds every
    // record written before and nothing of this one.
    bool append(const QByteArray &record);
    // Flushes to the disk and closes; false when the flush or the close failed. Idempotent.
    bool close();
    bool isOpen() const { return m_fd >= 0; }

protected:
    RecordWriter(int fd, QString path, int recordLength);
    // One positioned write of the whole buffer; returns false unless all of it was written.
    virtual bool writeAt(qint64 offset, const QByteArray &bytes);

    // For tests: the factory that wraps the created descriptor (a writer that refuses writes).
    using Factory = std::unique_ptr<RecordWriter> (*)(int fd, QString path, int recordLength);
    static std::unique_ptr<RecordWriter> create(const QString &folder, RecordingKind kind,
                                                const QDateTime &start, const QByteArray &header,
                                                QString *error, Factory factory);

private:
    static std::unique_ptr<RecordWriter> makePlain(int fd, QString path, int recordLength);

    int m_fd = -1;
    QString m_path;
    int m_recordLength = 0;
    qint64 m_records = 0;
};

// Bytes a recording is read from: a file, or memory for tests and the fuzz entry.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual qint64 size() const = 0;
    // Reads up to len bytes at offset; returns the count read (short at the end), -1 on error.
    virtual qint64 readAt(qint64 offset, char *buffer, qint64 len) const = 0;
};

// A file opened read-only. Its length is taken when it is opened; a file that another program
// truncates meanwhile gives short reads, never a crash.
class FileSource : public RecordSource {
public:
    static std::unique_ptr<FileSource> open(const QString &path, QString *error = nullptr);
    ~FileSource() override;
    qint64 size() const override { return m_size; }
    qint64 readAt(qint64 offset, char *buffer, qint64 len) const override;

private:
    FileSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    int m_fd;
    qint64 m_size;
};

class MemorySource : public RecordSource {
public:
    explicit MemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char *buffer, qint64 len) const override;

private:
    QByteArray m_bytes;
};

// Reads the bytes at offset only when all len of them are there; nothing otherwise.
std::optional<QByteArray> readExactly(const RecordSource &source, qint64 offset, qint64 len);

// Whole records of one length, numbered from 1, read one positioned read each. A torn tail
// (a record cut short by a crash) is no record.
class RecordingReader {
public:
    RecordingReader(const RecordSource &source, int recordLength);
    qint64 recordCount() const { return m_count; }
    int recordLength() const { return m_length; }
    std::optional<QByteArray> record(qint64 k) const;   // nothing outside 1..recordCount()

private:
    const RecordSource &m_source;
    int m_length;
    qint64 m_count;
};

// The recording file on display in the viewer: set only when a file is loaded or painted, and
// every read of the painter, the readouts and the note write-back goes through it, so a file
// only chosen in the list never changes the length the displayed file is read with.
struct DisplayedFile {
    QString path;
    int type = 0;                 // 0 none, 1..4
    int recordLength = 0;         // 1564, 1604, 860, 868 or 1758
    bool oldType3Layout = false;  // type 3 with 860-byte records
    qint32 startMinutes = 0;      // minutes after midnight from the file's name

    bool isSet() const { return type != 0 && !path.isEmpty(); }
    const Layout *layout() const { return layoutFor(type, oldType3Layout); }
};

} // namespace recording
