/*
 * Compares identity records read from pumps or files, and formats them for showing. maybeof and
 * blank treat erased cells as wildcards or as the whole record. identityText formats the bytes,
 * and identityTold adds, for a record that namespump rejects, which kind of non-identity it is.
 */
#include "identitytext.h"

namespace firmware {

bool maybeof(const QByteArray &read, const QByteArray &pump)
{
    // Both records must be exactly IdentitySize bytes; any other size never matches.
    if (read.size() != IdentitySize || pump.size() != IdentitySize)
        return false;
    for (int i = 0; i < IdentitySize; ++i) {
        // An erased byte in the read record matches any pump byte, and every other byte must be
        // equal.
        if (read.at(i) != pumpidentity::Erased && read.at(i) != pump.at(i))
            return false;
    }
    return true;
}

bool blank(const QByteArray &identity)
{
    return identity == QByteArray(IdentitySize, pumpidentity::Erased);
}

QString identityText(const QByteArray &identity)
{
    // An empty record gives an empty text.
    if (identity.isEmpty())
        return QString();
    const auto pair = [](char b) { return QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper(); };
    const quint8 model = quint8(identity.at(0));
    // Only printable ASCII above the blank shows as a character, so a blank or erased model byte
    // cannot be mistaken for a letter.
    QString text = model > 0x20 && model < 0x7f ? QString(QChar::fromLatin1(char(model))) : pair(char(model));
    for (qsizetype i = 1; i < identity.size(); ++i)
        text += QLatin1Char(' ') + pair(identity.at(i));
    return text;
}

QString identityTold(const QByteArray &identity)
{
    if (namespump(identity))
        return identityText(identity);
    if (identity.size() != IdentitySize)
        return identityText(identity) + QStringLiteral(" (no identity record)");
    QString what = QStringLiteral("not as production writes it");
    // The order matters: all erased is checked first, then all zero, then any erased byte.
    if (blank(identity))
        what = QStringLiteral("erased");
    else if (identity == QByteArray(IdentitySize, '\0'))
        what = QStringLiteral("cleared");
    else if (identity.contains(pumpidentity::Erased))
        what = QStringLiteral("partly erased");
    return identityText(identity) + QStringLiteral(" (") + what + QStringLiteral(": it names no pump)");
}

} // namespace firmware
