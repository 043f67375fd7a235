/*
 * Rounding, a range-checked 32-bit conversion and plain decimal text for the panel's numbers. clng
 * builds on wholenumber, and the two text writers drop group separators from the PC's locale.
 */
#include "numbers.h"

#include "vbnumbers.h"

#include <QLocale>

#include <cmath>

namespace panel {

double wholenumber(double v)
{
    // nearbyint follows the current rounding mode; in the default one, 2.5 gives 2 and 3.5 gives
    // 4.
    return std::nearbyint(v);
}

core::Expected<qint32> clng(double v)
{
    const double r = wholenumber(v);
    // Written negated so that NaN fails too; 2147483647.5 rounds to 2147483648 and overflows.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return core::Error::overflow();
    return qint32(r);
}

QString plain(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (v == 0)
        return QStringLiteral("0");   // no "-0"
    // Whole values go through qint64 so that 12.0 is written as 12, without an exponent.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return locale.toString(qint64(v));
    return locale.toString(v, 'g', 15);
}

QString plainsingle(float v)
{
    if (v == 0)
        return QStringLiteral("0");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (v == std::trunc(v) && std::fabs(v) < 1e7f)
        return locale.toString(qint64(v));
    return locale.toString(double(v), 'g', 7);
}

double numberof(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return core::valoftext(v.toString());
    return v.toDouble();
}

std::optional<double> numeric(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    QLocale locale;
    double v = locale.toDouble(t, &ok);
    // The C locale is tried next, so "2.5" still reads where the PC's separator is a comma.
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace panel
