/*
 * Writes and copies files so that a destination name only ever holds a whole file. Each new file
 * is made under a temporary name inside a folder opened through SafeFolder, synced, then renamed
 * into place, and removed when anything fails first. Copies hash the bytes as they write them and
 * refuse to commit when the SHA-256 differs from the expected sum. The reading helpers open
 * entries relative to an opened folder without following links and hash what they read. Manifest
 * reads and writes sum files of "sum, separator, relative path" lines and rejects paths with
 * empty, "." or ".." parts.
 */
#include "checkedfiles.h"

#include "safeplace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

// Reads and hashes 64 KiB at a time.
constexpr int Chunk = 1 << 16;
// These marks shape the temporary and kept-aside names; temporaryOf recognises both.
constexpr char TempMark[] = ".new-";
constexpr char AsideMark[] = ".setup-old-";

mode_t modeFor(bool executable)
{
    // Owner read, write and execute with read and execute for others, or read and write with read
    // for others.
    return executable ? 0755 : 0644;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A new file beside its final name: made under a name of its own in the folder opened from the
// base (never through a link), given its mode while open, then renamed over the final name in
// that same folder. Removed again unless committed.
class NewFile {
public:
    // When commit did not succeed, closes the descriptor and unlinks the temporary name; after a
    // commit m_temp is empty and the final file stays.
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.isEmpty())
            ::unlinkat(m_folder->fd(), m_temp.constData(), 0);
    }

    bool open(const QString &path, const QString &base, QString *error)
    {
        // liesBelow is checked before any folder is opened.
        if (!liesBelow(base, path)) {
            setError(error, QStringLiteral("cannot write %1: it lies outside %2").arg(path, base));
            return false;
        }
        QString why;
        // m_own keeps the folder open for the life of this object, and m_folder points at it, so
        // commit renames within the same folder.
        m_own = SafeFolder::open(base, QFileInfo(path).path(), &why);
        if (!m_own.isOpen()) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(path, why));
            return false;
        }
        return open(m_own, QFileInfo(path).fileName(), error);
    }

    bool open(const SafeFolder &folder, const QString &name, QString *error)
    {
        m_folder = &folder;
        m_path = folder.filePath(name);
        m_name = QFile::encodeName(name);
        // m_folder and m_path are set before the checks, so the error text and the destructor have
        // them.
        if (!folder.isOpen() || name.isEmpty() || name.contains(QLatin1Char('/'))) {
            setError(error, QStringLiteral("cannot write %1: no plain name in an open folder").arg(m_path));
            return false;
        }
        // Checked up front, so nothing is written when the final name is taken by a folder.
        if (folder.kindOf(name) == SafeFolder::Kind::Folder) {
            setError(error, QStringLiteral("cannot write %1: it is a folder").arg(m_path));
            return false;
        }
        // As mkostemp does, in the opened folder: a fresh name, made exclusively.
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        // The name is "." plus the final name plus ".new-" plus six characters, e.g.
        // ".setup.exe.new-Ab3xY9". sizeof letters - 1 is 62, leaving out the terminating NUL. Only
        // EEXIST tries again, up to 100 times; any other error stops at once.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QByteArray temp = "." + m_name + TempMark;
            for (int i = 0; i < 6; ++i)
                temp += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
            // O_EXCL never takes over an existing entry and O_NOFOLLOW refuses a link; the file
            // stays 0600 until commit sets its mode.
            m_fd = ::openat(folder.fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
            if (m_fd >= 0)
                m_temp = temp;
            else if (errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(m_path, errnoText()));
            return false;
        }
        return true;
    }

    bool write(const char *data, qint64 size, QString *error)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            // An interrupted write is retried; a partial write advances and writes the rest.
            if (n < 0 && errno == EINTR)
                continue;
            // A write returning 0 counts as failure, so the loop cannot spin forever.
            if (n <= 0) {
                setError(error, QStringLiteral("cannot write %1: %2").arg(m_path, errnoText()));
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    bool commit(bool executable, QString *error)
    {
        // The mode and the flush both happen before the close. The rename runs only when all three
        // succeeded, so a failure leaves m_temp set and the destructor removes the temporary file.
        const bool ok = ::fchmod(m_fd, modeFor(executable)) == 0 && ::fsync(m_fd) == 0;
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (!ok || closed != 0
            || ::renameat(m_folder->fd(), m_temp.constData(), m_folder->fd(), m_name.constData()) != 0) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(m_path, errnoText()));
            return false;
        }
        // Once committed, the destructor leaves the folder alone.
        m_temp.clear();
        return true;
    }

private:
    QString m_path;
    SafeFolder m_own;                       // the folder when opened here
    const SafeFolder *m_folder = nullptr;   // the folder written into
    QByteArray m_name;
    QByteArray m_temp;
    int m_fd = -1;
};

// Why path is no plain file, in the words the copy logs use.
QString notPlain(const QString &path)
{
    // lstat reports on the name itself, so a link is named as a link.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 is missing").arg(path);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    return QStringLiteral("%1 is no regular file").arg(path);
}

} // namespace

bool isPlainFile(const QString &path)
{
    struct stat st {};
    // lstat does not follow links, so a link to a regular file is not plain; an empty path is
    // never plain.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0
           && S_ISREG(st.st_mode);
}

QString sha256OfFile(const QString &path, QString *error)
{
    // A missing path, a link or anything but a regular file gives an empty sum with the reason.
    if (!isPlainFile(path)) {
        setError(error, notPlain(path));
        return QString();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return QString();
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    // addData reads the file to its end; a read error gives an empty sum.
    if (!h.addData(&f)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return QString();
    }
    return QString::fromLatin1(h.result().toHex());
}

int openEntry(const SafeFolder &folder, const QString &name, QString *error)
{
    const QString path = folder.filePath(name);
    // Only a single name in an open folder is opened, never a path.
    if (!folder.isOpen() || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        setError(error, QStringLiteral("%1 is no plain name in an open folder").arg(path));
        return -1;
    }
    // Not blocking: a pipe put at the name must not stop the run.
    const int fd = ::openat(folder.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // O_NOFOLLOW makes a link at the name fail with ELOOP, which is reported as a link.
        setError(error, code == ELOOP    ? QStringLiteral("%1 is a symbolic link").arg(path)
                        : code == ENOENT ? QStringLiteral("%1 is missing").arg(path)
                                         : QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code))));
        return -1;
    }
    struct stat st {};
    // fstat checks the very file that was opened, so the check and the read concern the same file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("%1 is no regular file").arg(path));
        return -1;
    }
    return fd;
}

QString sha256OfDescriptor(int fd, const QString &path, QString *error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char block[Chunk];
    // pread reads from an explicit offset, so the descriptor's own position is never used or
    // changed; a zero-length read ends the loop.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(path, errnoText()));
            return QString();
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block, n));
        at += n;
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The descriptor is closed on both outcomes; any failure gives an empty sum.
QString sha256OfEntry(const SafeFolder &folder, const QString &name, QString *error)
{
    const int fd = openEntry(folder, name, error);
    if (fd < 0)
        return QString();
    const QString sum = sha256OfDescriptor(fd, folder.filePath(name), error);
    ::close(fd);
    return sum;
}

namespace {

// Copies what in holds (src names it in texts) into out, opened by open once the source is.
bool copyFrom(QFile &in, const QString &src, NewFile &out, const std::function<bool(QString *)> &open,
              const QString &expected, bool executable, QString *error, QString *sum)
{
    // The destination is opened only after the source, so a missing source leaves nothing behind.
    if (!open(error))
        return false;
    QCryptographicHash h(QCryptographicHash::Sha256);
    while (!in.atEnd()) {
        const QByteArray block = in.read(Chunk);
        // An empty block without an error is left to atEnd to end the loop.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(src, in.errorString()));
            return false;
        }
        h.addData(block);
        if (!out.write(block.constData(), block.size(), error))
            return false;
    }
    const QString got = QString::fromLatin1(h.result().toHex());
    if (sum)
        *sum = got;
    // Compared in lower case, as toHex gives lower case. An empty expected sum skips the check but
    // still reports the sum. On a mismatch commit is not reached, so NewFile's destructor removes
    // the temporary file.
    if (!expected.isEmpty() && got != expected.toLower()) {
        setError(error, QStringLiteral("%1 does not match its sum").arg(src));
        return false;
    }
    return out.commit(executable, error);
}

bool copyInto(const QString &src, NewFile &out, const std::function<bool(QString *)> &open, const QString &expected,
              bool executable, QString *error, QString *sum)
{
    if (!isPlainFile(src)) {
        setError(error, notPlain(src));
        return false;
    }
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(src, in.errorString()));
        return false;
    }
    return copyFrom(in, src, out, open, expected, executable, error, sum);
}

} // namespace

bool copyChecked(const QString &src, const QString &dst, const QString &base, const QString &expected,
                 bool executable, QString *error, QString *sum)
{
    // out outlives the call, so the open run by the lambda and the commit in copyFrom act on the
    // same object.
    NewFile out;
    return copyInto(src, out, [&](QString *e) { return out.open(dst, base, e); }, expected, executable, error, sum);
}

bool copyChecked(const QString &src, const SafeFolder &folder, const QString &name, const QString &expected,
                 bool executable, QString *error, QString *sum)
{
    NewFile out;
    return copyInto(src, out, [&](QString *e) { return out.open(folder, name, e); }, expected, executable, error, sum);
}

bool copyEntryChecked(const SafeFolder &from, const QString &fromName, const SafeFolder &folder, const QString &name,
                      const QString &expected, QString *error, QString *sum)
{
    const int fd = openEntry(from, fromName, error);
    if (fd < 0)
        return false;
    struct stat st {};
    QFile in;
    // With AutoCloseHandle the QFile closes the descriptor later; when that open fails, the
    // descriptor is closed here instead.
    if (::fstat(fd, &st) != 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("cannot read %1").arg(from.filePath(fromName)));
        return false;
    }
    NewFile out;
    return copyFrom(in, from.filePath(fromName), out, [&](QString *e) { return out.open(folder, name, e); }, expected,
                    (st.st_mode & S_IXUSR) != 0, error, sum);
}

bool writeFileAtomically(const QString &path, const QString &base, const QByteArray &bytes, QString *error)
{
    NewFile out;
    // Each step runs only when the one before succeeded; on a failure the temporary file is
    // removed.
    return out.open(path, base, error) && out.write(bytes.constData(), bytes.size(), error)
           && out.commit(false, error);
}

bool writeFileAtomically(const SafeFolder &folder, const QString &name, const QByteArray &bytes, QString *error)
{
    NewFile out;
    return out.open(folder, name, error) && out.write(bytes.constData(), bytes.size(), error)
           && out.commit(false, error);
}

QString keptAsideName(const QString &name, qint64 pid)
{
    // For example, "setup.exe" and pid 42 give ".setup.exe.setup-old-42".
    return QLatin1Char('.') + name + QLatin1String(AsideMark) + QString::number(pid);
}

QString temporaryOf(const QString &entry)
{
    // Returns the final name inside a temporary or kept-aside name: ".setup.exe.new-Ab3xY9" and
    // ".setup.exe.setup-old-42" both give "setup.exe", while any other entry gives an empty
    // string.
    static const QRegularExpression form(QStringLiteral("^\\.(.+)(%1[A-Za-z0-9]{6}|%2[0-9]+)$")
                                             .arg(QRegularExpression::escape(QLatin1String(TempMark)),
                                                  QRegularExpression::escape(QLatin1String(AsideMark))));
    const auto m = form.match(entry);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool Manifest::isSafeRelativePath(const QString &path)
{
    // Rejects empty and absolute paths, backslashes and NUL characters.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // "a//b", "a/", "./a" and "../a" all fail through an empty, "." or ".." part.
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    return true;
}

std::optional<Manifest> Manifest::read(const QString &file, QString *error)
{
    // A link or a non-regular file at the name is reported as missing.
    if (!isPlainFile(file)) {
        setError(error, QStringLiteral("%1 is missing").arg(file));
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
        return std::nullopt;
    }
    return parse(f, file, error);
}

std::optional<Manifest> Manifest::read(const SafeFolder &folder, QString *error)
{
    const QString file = folder.filePath(QLatin1String(FileName));
    const int fd = openEntry(folder, QLatin1String(FileName), error);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    // When the QFile cannot take the descriptor, it is closed here instead.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
        return std::nullopt;
    }
    return parse(f, file, error);
}

std::optional<Manifest> Manifest::parse(QIODevice &f, const QString &file, QString *error)
{
    // A line is 64 hex digits, one space, then a space or "*" as sha256sum writes them, then the
    // path.
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
    Manifest m;
    int number = 0;
    // Lines are counted from 1 for the message; one bad line, a blank one included, rejects the
    // whole file. Sums are stored in lower case.
    while (!f.atEnd()) {
        ++number;
        QString text = QString::fromUtf8(f.readLine());
        // LF and then CR are stripped, so files with either line end parse.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const auto match = line.match(text);
        if (!match.hasMatch() || !isSafeRelativePath(match.captured(2))) {
            setError(error, QStringLiteral("%1: line %2 is no sum and path").arg(file).arg(number));
            return std::nullopt;
        }
        m.m_sums.insert(match.captured(2), match.captured(1).toLower());
    }
    // A file without a single line is rejected too.
    if (m.m_sums.isEmpty()) {
        setError(error, QStringLiteral("%1 lists no file").arg(file));
        return std::nullopt;
    }
    return m;
}

bool Manifest::write(const QString &file, const QString &base, QString *error) const
{
    QByteArray text;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it)
        text += it.value().toLatin1() + "  " + it.key().toUtf8() + '\n';
    return writeFileAtomically(file, base, text, error);
}

} // namespace installer
