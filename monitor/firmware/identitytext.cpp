#include "pumpidentity.h"

namespace firmware {

bool namespump(const QByteArray &identity)
{
    return identity.size() == IdentitySize && identity != QByteArray(IdentitySize, '\xff')
        && identity != QByteArray(IdentitySize, '\0');
}

QString identityText(const QByteArray &identity)
{
    if (identity.isEmpty())
        return QString();
    const auto pair = [](char b) { return QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper(); };
    const quint8 model = quint8(identity.at(0));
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
    return identityText(identity) + (identity.at(0) == '\0' ? QStringLiteral(" (cleared: it names no pump)")
                                                            : QStringLiteral(" (erased: it names no pump)"));
}

} // namespace firmware
