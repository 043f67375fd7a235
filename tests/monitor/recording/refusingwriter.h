#pragma once
// A recording writer that refuses its n-th write (the header's being the first), as a full disk
// does (with tear, after writing the first half of it), or takes the records after the header
// without writing them (long runs); the writers of the monitor get it through the shared
// state's makewriter.

#include "recordingfile.h"

#include <memory>

class RefusingWriter : public recording::RecordWriter {
public:
    static inline int refuseAt = 0;   // 0: never
    static inline bool discard = false;
    static inline bool tear = false;
    RefusingWriter(int fd, QString path, int length) : RecordWriter(fd, std::move(path), length) {}
    static std::unique_ptr<RecordWriter> make(int fd, QString path, int length)
    {
        return std::make_unique<RefusingWriter>(fd, std::move(path), length);
    }
    using RecordWriter::create;
    // What the shared state's makewriter takes.
    static std::unique_ptr<RecordWriter> createRefusing(const QString &folder, recording::RecordingKind kind,
                                                        const QDateTime &start, const QByteArray &header,
                                                        QString *error)
    {
        return create(folder, kind, start, header, error, &make);
    }

protected:
    bool writeAt(qint64 offset, const QByteArray &bytes) override
    {
        if (++m_writes == refuseAt) {
            if (tear)
                RecordWriter::writeAt(offset, bytes.left(bytes.size() / 2));
            return false;
        }
        if (discard && offset > 0)
            return true;
        return RecordWriter::writeAt(offset, bytes);
    }

private:
    int m_writes = 0;
};
