#pragma once
// Files that the installer copies and runs are checked by their SHA-256 sums: a plain regular
// file (never a link, a pipe or a device) whose bytes match. Sums are lower-case hexadecimal.

#include <QIODevice>
#include <QMap>
#include <QString>
#include <optional>

namespace installer {

class SafeFolder;

// A regular file, not reached through a symbolic link at its last step.
bool isPlainFile(const QString &path);

// The sum of a plain file; empty with a reason when it is none or cannot be read.
QString sha256OfFile(const QString &path, QString *error = nullptr);

// Opens the entry name of a folder opened already (safeplace.h) for reading: a regular file,
// never reached through a link. -1 with a reason when it is none.
int openEntry(const SafeFolder &folder, const QString &name, QString *error = nullptr);
// The sum of all that descriptor fd holds, read from its start; empty with a reason when it
// cannot be read.
QString sha256OfDescriptor(int fd, const QString &path, QString *error = nullptr);
// The sum of the entry name of an open folder, a regular file not reached through a link.
QString sha256OfEntry(const SafeFolder &folder, const QString &name, QString *error = nullptr);

// Copies src to dst, which must be a safe place below base: a new file is written beside dst
// in the folder opened from base, given its mode while open and renamed over dst. So a running program at dst is never written
// into, and a link at dst is replaced, never followed. With expected set, the bytes read must
// match it or nothing is written. executable gives the copy its owner's, group's and others'
// execute bits; without, it gets none. sum receives the sum of what was read.
bool copyChecked(const QString &src, const QString &dst, const QString &base, const QString &expected,
                 bool executable, QString *error, QString *sum = nullptr);

// Writes bytes to path, a safe place below base, in the same way (not executable).
bool writeFileAtomically(const QString &path, const QString &base, const QByteArray &bytes, QString *error);

// The same into the entry name of a folder opened already (safeplace.h): a caller that checks
// what stands there first writes into the very folder it looked at.
bool copyChecked(const QString &src, const SafeFolder &folder, const QString &name, const QString &expected,
                 bool executable, QString *error, QString *sum = nullptr);
bool writeFileAtomically(const SafeFolder &folder, const QString &name, const QByteArray &bytes, QString *error);
// The same from the entry fromName of an open folder, a regular file not reached through a
// link; the copy is executable when the source is executable for its owner.
bool copyEntryChecked(const SafeFolder &from, const QString &fromName, const SafeFolder &folder, const QString &name,
                      const QString &expected, QString *error, QString *sum = nullptr);

// The names a write or a setup gives its files while they are in the making: ".<name>.new-XXXXXX"
// for a new file, ".<name>.setup-old-<pid>" for the file a setup keeps aside until it has
// finished. A run that was killed leaves them behind; the next setup and the removal clear them.
QString keptAsideName(const QString &name, qint64 pid);
// The name whose temporary entry is; empty when it is none.
QString temporaryOf(const QString &entry);

// A sums file in the format of sha256sum: "<sum>  <path>" per line, paths relative to the
// file's folder, with forward slashes.
class Manifest {
public:
    static constexpr const char *FileName = "SHA256SUMS";

    // Reads a sums file. Nothing when it is missing or any line is not a sum and a plain
    // relative path (no "..", no leading "/", no empty part).
    static std::optional<Manifest> read(const QString &file, QString *error = nullptr);
    // The same for the entry FileName of a folder opened already.
    static std::optional<Manifest> read(const SafeFolder &folder, QString *error = nullptr);
    // Writes the sums to file, a safe place below base.
    bool write(const QString &file, const QString &base, QString *error = nullptr) const;

    QString sumOf(const QString &relativePath) const { return m_sums.value(relativePath); }
    bool contains(const QString &relativePath) const { return m_sums.contains(relativePath); }
    void set(const QString &relativePath, const QString &sum) { m_sums.insert(relativePath, sum); }
    const QMap<QString, QString> &sums() const { return m_sums; }
    bool isEmpty() const { return m_sums.isEmpty(); }

    static bool isSafeRelativePath(const QString &path);

private:
    static std::optional<Manifest> parse(QIODevice &text, const QString &file, QString *error);
    QMap<QString, QString> m_sums;
};

} // namespace installer
