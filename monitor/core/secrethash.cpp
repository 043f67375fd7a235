/*
 * Makes and checks salted PBKDF2-SHA256 hashes in a four-field text form joined by "$". hashsecret
 * writes a new hash. parse splits and checks stored text, and matchessecret re-derives the key
 * from the stored salt and iteration count and compares it in constant time.
 */
#include "secrethash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace core {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int Iterations = 20000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// parse refuses any count above this limit, which caps the work a stored text can force on a
// check.
constexpr int MaxIterations = 10000000;

QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                              iterations, KeyBytes);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parse(const QString &text, Parsed *out)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < 1 || out->iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A base64 error aborts the decode. An empty salt or a key of any length other than 32 bytes
    // also makes the text count as damaged.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != KeyBytes)
        return false;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

} // namespace

QString hashsecret(const QString &secret)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // Fills SaltBytes / 4 = 4 words of 32 bits, which covers the 16 bytes; this relies on
    // SaltBytes being a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(Scheme)
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(secret, salt, Iterations).toBase64()));
}

bool ishashtext(const QString &text)
{
    return text.trimmed().startsWith(Scheme + QLatin1Char('$'));
}

bool isownhash(const QString &text)
{
    Parsed p;
    // Any other count is refused here, even a smaller one that matchessecret would still accept.
    return parse(text, &p) && p.iterations == Iterations;
}

bool matchessecret(const QString &stored, const QString &entry)
{
    Parsed p;
    if (!parse(stored, &p))
        return false;
    // Uses the stored salt and count, so a hash made with a different count still verifies.
    return sameBytes(derive(entry, p.salt, p.iterations), p.key);
}

} // namespace core
