#include "checkedfiles.h"

#include "safeplace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr qint64 Chunk = 1 << 16;

mode_t modeFor(bool executable)
{
    return executable ? 0755 : 0644;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A new file beside its final name: made with a name of its own (never through a link), given
// its mode while open, then renamed over the final name. Removed again unless committed.
class NewFile {
public:
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.isEmpty())
            ::unlink(m_temp.constData());
    }

    bool open(const QString &path, const QString &base, QString *error)
    {
        m_path = path;
        QString why;
        if (!isSafePlace(base, path, &why)) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(path, why));
            return false;
        }
        const QFileInfo fi(path);
        QByteArray name = QFile::encodeName(fi.path() + QStringLiteral("/.") + fi.fileName()
                                            + QStringLiteral(".new-XXXXXX"));
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(path, systemError()));
            return false;
        }
        m_temp = name;
        return true;
    }

    bool write(const char *data, qint64 size, QString *error)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                setError(error, QStringLiteral("cannot write %1: %2").arg(m_path, systemError()));
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    bool commit(bool executable, QString *error)
    {
        const bool ok = ::fchmod(m_fd, modeFor(executable)) == 0 && ::fsync(m_fd) == 0;
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (!ok || closed != 0
            || ::rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(m_path, systemError()));
            return false;
        }
        m_temp.clear();
        return true;
    }

private:
    QString m_path;
    QByteArray m_temp;
    int m_fd = -1;
};

} // namespace

bool isPlainFile(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0
           && S_ISREG(st.st_mode);
}

QString sha256OfFile(const QString &path, QString *error)
{
    if (!isPlainFile(path)) {
        setError(error, QStringLiteral("%1 is no regular file").arg(path));
        return QString();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return QString();
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return QString();
    }
    return QString::fromLatin1(h.result().toHex());
}

bool copyChecked(const QString &src, const QString &dst, const QString &base, const QString &expected,
                 bool executable, QString *error, QString *sum)
{
    if (!isPlainFile(src)) {
        setError(error, QStringLiteral("%1 is no regular file").arg(src));
        return false;
    }
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(src, in.errorString()));
        return false;
    }
    NewFile out;
    if (!out.open(dst, base, error))
        return false;
    QCryptographicHash h(QCryptographicHash::Sha256);
    while (!in.atEnd()) {
        const QByteArray block = in.read(Chunk);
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
    if (!expected.isEmpty() && got != expected.toLower()) {
        setError(error, QStringLiteral("%1 does not match its sum").arg(src));
        return false;
    }
    return out.commit(executable, error);
}

bool writeFileAtomically(const QString &path, const QString &base, const QByteArray &bytes, QString *error)
{
    NewFile out;
    return out.open(path, base, error) && out.write(bytes.constData(), bytes.size(), error)
           && out.commit(false, error);
}

bool Manifest::isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    return true;
}

std::optional<Manifest> Manifest::read(const QString &file, QString *error)
{
    if (!isPlainFile(file)) {
        setError(error, QStringLiteral("%1 is missing").arg(file));
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
        return std::nullopt;
    }
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64}) [ *](.+)$"));
    Manifest m;
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        QString text = QString::fromUtf8(f.readLine());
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
