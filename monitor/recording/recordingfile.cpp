/*
 * Names recording files, creates and appends to them with RecordWriter, and reads them back
 * through RecordSource and RecordingReader. create finds a free name by exclusive open, wraps the
 * descriptor through a factory and writes the header as the first record. append then puts each
 * record at record count times length, and close syncs and closes. Sources take the file size
 * once. RecordingReader divides that size by the record length, so a partial tail is never
 * counted. readExactly returns bytes only when the whole range lies in the source.
 */
#include "recordingfile.h"

#include "paths.h"
#include "recordvalues.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recording {

QString recordingFolder()
{
    return platform::dataFolder() + QStringLiteral("/PumpDataFiles");
}

QString recordingFileName(RecordingKind kind, const QDateTime &t)
{
    // The year is zero-padded to four digits; Pid names keep only its last two digits, behind
    // "No".
    const QString stamp = t.toString(QStringLiteral("_MM_dd__HH_mm")) + QStringLiteral(".frc");
    const QString year = QStringLiteral("%1").arg(t.date().year(), 4, 10, QLatin1Char('0'));
    if (kind == RecordingKind::Pid)
        return QStringLiteral("No") + year.right(2) + stamp;
    return year + stamp;
}

qint32 startMinutesFromName(const QString &name)
{
    // The last nine characters are "HH_mm.frc": characters 0-1 give hours and 3-4 give minutes, so
    // "23_59.frc" gives 23 * 60 + 59 = 1439; a value toLong cannot convert gives 0.
    const QString tail = name.right(9);
    const double m = leadingNumber(QStringView(tail).mid(0, 2)) * 60
                     + leadingNumber(QStringView(tail).mid(3, 2));
    return toLong(m).value_or(0);
}

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

std::unique_ptr<RecordWriter> RecordWriter::makePlain(int fd, QString path, int recordLength)
{
    // The default factory; it uses new because the constructor is protected.
    return std::unique_ptr<RecordWriter>(new RecordWriter(fd, std::move(path), recordLength));
}

RecordWriter::RecordWriter(int fd, QString path, int recordLength)
    : m_fd(fd), m_path(std::move(path)), m_recordLength(recordLength)
{
}

RecordWriter::~RecordWriter()
{
    // Syncs and closes; the result is lost here, so callers that need it call close() first.
    close();
}

std::unique_ptr<RecordWriter> RecordWriter::create(const QString &folder, RecordingKind kind,
                                                   const QDateTime &start,
                                                   const QByteArray &header, QString *error)
{
    return create(folder, kind, start, header, error, &makePlain);
}

std::unique_ptr<RecordWriter> RecordWriter::create(const QString &folder, RecordingKind kind,
                                                   const QDateTime &start,
                                                   const QByteArray &header, QString *error,
                                                   Factory factory)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    // Seconds are dropped so that each try moves the name forward by exactly one minute.
    const QDateTime minute(start.date(), QTime(start.time().hour(), start.time().minute()));
    for (int tries = 0; tries < 60; ++tries) {
        const QString path = QDir(folder).filePath(recordingFileName(kind, minute.addSecs(60 * tries)));
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes an existing name fail with EEXIST, which moves on to the next minute; any
        // other error ends the search.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(path + QStringLiteral(": ") + systemError(errno));
        }
        // The header's size becomes the record length that every later append must match.
        auto writer = factory(fd, path, header.size());
        // When the header fails, the new file is closed and removed, so nothing is left behind.
        if (!writer->append(header)) {
            writer->close();
            ::unlink(native.constData());
            return fail(path + QStringLiteral(": the header could not be written"));
        }
        return writer;
    }
    return fail(QStringLiteral("no free file name within an hour of ")
                + recordingFileName(kind, minute));
}

QString RecordWriter::fileName() const
{
    // Takes the part after the last '/'; with no '/', lastIndexOf gives -1 and the whole path is
    // returned.
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

bool RecordWriter::append(const QByteArray &record)
{
    // A closed writer or a record of the wrong size is refused without touching the file.
    if (m_fd < 0 || record.size() != m_recordLength)
        return false;
    // The offset comes from the count of whole records; with length 868 and 3 records written, the
    // next goes to 2604.
    const qint64 end = m_records * m_recordLength;
    if (!writeAt(end, record)) {
        // A part of the record may have gone out (a disk that filled up meanwhile): the file
        // ends with its last whole record again, so that no copy carries a torn one.
        while (::ftruncate(m_fd, off_t(end)) != 0 && errno == EINTR) {
        }
        return false;
    }
    // The count grows only after a full write, so it always matches the whole records in the file.
    ++m_records;
    return true;
}

bool RecordWriter::writeAt(qint64 offset, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done),
                                   off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool RecordWriter::close()
{
    if (m_fd < 0)
        return true;
    // The close is attempted even when the sync fails. The descriptor is cleared either way, so a
    // second call returns true.
    bool ok = ::fdatasync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    return ok;
}

std::unique_ptr<FileSource> FileSource::open(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return nullptr;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    // errno is saved before close() can overwrite it.
    const int err = errno;
    if (!ok || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ok ? QStringLiteral("not a file") : systemError(err));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, st.st_size));
}

FileSource::~FileSource()
{
    ::close(m_fd);
}

qint64 FileSource::readAt(qint64 offset, char *buffer, qint64 len) const
{
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::pread(m_fd, buffer + done, size_t(len - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 MemorySource::readAt(qint64 offset, char *buffer, qint64 len) const
{
    // A read outside the bytes returns 0, not -1.
    if (offset < 0 || len < 0 || offset >= m_bytes.size())
        return 0;
    const qint64 n = qMin(len, m_bytes.size() - offset);
    std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
    return n;
}

std::optional<QByteArray> readExactly(const RecordSource &source, qint64 offset, qint64 len)
{
    // The bounds are checked before allocating; comparing len with size minus offset avoids
    // overflowing offset plus len.
    if (offset < 0 || len < 0 || offset > source.size() || len > source.size() - offset)
        return std::nullopt;
    QByteArray buffer(len, Qt::Uninitialized);
    // A short read, from a file that shrank after opening, also gives nothing.
    if (source.readAt(offset, buffer.data(), len) != len)
        return std::nullopt;
    return buffer;
}

// The count uses integer division: 2000 bytes at length 868 give 2 records, and the last 264 bytes
// are ignored. A length of 0 or less gives 0 records.
RecordingReader::RecordingReader(const RecordSource &source, int recordLength)
    : m_source(source), m_length(recordLength),
      m_count(recordLength > 0 ? source.size() / recordLength : 0)
{
}

std::optional<QByteArray> RecordingReader::record(qint64 k) const
{
    if (k < 1 || k > m_count)
        return std::nullopt;
    return readExactly(m_source, (k - 1) * m_length, m_length);
}

} // namespace recording
