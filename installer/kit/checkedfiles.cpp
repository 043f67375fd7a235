#include "checkedfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <sys/stat.h>

namespace installer {

namespace {

constexpr qint64 Chunk = 1 << 16;

QFileDevice::Permissions permissionsFor(bool executable)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                 | QFileDevice::ReadUser | QFileDevice::WriteUser
                                 | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
             | QFileDevice::ExeOther;
    return p;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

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

bool copyChecked(const QString &src, const QString &dst, const QString &expected, bool executable,
                 QString *error, QString *sum)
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
    QSaveFile out(dst);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(dst, out.errorString()));
        return false;
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    while (!in.atEnd()) {
        const QByteArray block = in.read(Chunk);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(src, in.errorString()));
            out.cancelWriting();
            return false;
        }
        h.addData(block);
        if (out.write(block) != block.size()) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(dst, out.errorString()));
            out.cancelWriting();
            return false;
        }
    }
    const QString got = QString::fromLatin1(h.result().toHex());
    if (sum)
        *sum = got;
    if (!expected.isEmpty() && got != expected.toLower()) {
        setError(error, QStringLiteral("%1 does not match its sum").arg(src));
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(dst, out.errorString()));
        return false;
    }
    QFile::setPermissions(dst, permissionsFor(executable));
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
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

bool Manifest::write(const QString &file, QString *error) const
{
    QByteArray text;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it)
        text += it.value().toLatin1() + "  " + it.key().toUtf8() + '\n';
    return writeFileAtomically(file, text, error);
}

} // namespace installer
