#pragma once
// A small file that another program, or the monitor itself at an earlier run, left in one of the
// monitor's folders and that decides what the monitor does (a request file, the user password).
// It counts only as a regular file of the monitor's own user: it is opened without following a
// symbolic link and without blocking on a pipe, and only its first line is read, up to a bound.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace core {

// A file is taken only when it is a regular file of the monitor's user.
bool acceptablerequest(mode_t mode, uid_t owner, uid_t user);

class OwnFile {
public:
    static constexpr qint64 MaxLine = 4096;

    explicit OwnFile(const QString &path);
    ~OwnFile();
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;

    // Opened and acceptable.
    explicit operator bool() const { return m_fd >= 0; }
    // Nothing at all stands under the name (not a refusal).
    bool missing() const { return m_missing; }
    const QString &path() const { return m_path; }
    qint64 size() const { return m_stat.st_size; }

    // The first line without its end (up to CR or LF, at most MaxLine bytes); nothing when it
    // cannot be read, or when it runs on past MaxLine and complete is asked for.
    std::optional<QByteArray> firstline(bool complete = false);
    // Deletes the file, unless the name now stands for something else than what was opened.
    bool remove();

private:
    QString m_path;
    int m_fd = -1;
    bool m_missing = false;
    struct stat m_stat {};
};

} // namespace core
