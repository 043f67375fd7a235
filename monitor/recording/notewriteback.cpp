/*
 * Writes one record's note back into the recording file on display, in place. The file is opened
 * read-write and checked on that same descriptor: DescriptorSource lets RecordingReader confirm
 * the record is whole and lets bepaalformaat confirm that the type, record length and type-3 form
 * still match the DisplayedFile. Only then are the encoded note bytes written at the note's offset
 * and synced. Descriptor closes the descriptor on every early return.
 */
#include "notewriteback.h"

#include "formatdetection.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recording {

namespace {

// The open file as the detection reads it, so that the layout checked is that of the file
// written.
class DescriptorSource : public RecordSource {
public:
    DescriptorSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    qint64 size() const override { return m_size; }
    // Loops pread until len bytes are read, the file ends (short count) or an error gives -1;
    // EINTR retries.
    qint64 readAt(qint64 offset, char *buffer, qint64 len) const override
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

private:
    int m_fd;
    qint64 m_size;
};

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool writenote(const DisplayedFile &file, qint64 record, const QString &note)
{
    const Layout *layout = file.layout();
    if (!file.isSet() || !layout || record < 1)
        return false;
    const auto field = layout->find(Field::note);
    if (!field)
        return false;

    Descriptor d;
    d.fd = ::open(QFile::encodeName(file.path).constData(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    // The size is taken by fstat on the descriptor to be written, so the count and detection judge
    // that very file.
    if (d.fd < 0 || ::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const DescriptorSource source(d.fd, st.st_size);
    // recordCount counts whole records only, so a record cut short at the end is refused.
    if (RecordingReader(source, layout->length).recordCount() < record)
        return false;
    ViewerFormat now;
    bepaalformaat(&source, file.path, QString(), now);
    if (now.viewfileformat != file.type || now.viewreclen != file.recordLength
        || now.oldtype3layout != file.oldType3Layout)
        return false;

    const QByteArray bytes = encodeNote(note);
    // Worked example: type 4, record 3 gives (3 - 1) * 1758 + 1604 = 5120.
    const qint64 offset = (record - 1) * layout->length + field->offset;
    ssize_t n;
    do {
        n = ::pwrite(d.fd, bytes.constData(), size_t(bytes.size()), off_t(offset));
    } while (n < 0 && errno == EINTR);
    // Anything but the full note written counts as failure.
    if (n != bytes.size())
        return false;
    // The descriptor is taken out of Descriptor so its destructor does not close it a second time;
    // success needs both the sync and the close.
    const int fd = d.fd;
    d.fd = -1;
    return ::fdatasync(fd) == 0 && ::close(fd) == 0;
}

} // namespace recording
