#include "nozzletables.h"

#include "handlerhelpers.h"
#include "vbnumbers.h"

#include <algorithm>
#include <cmath>

namespace factory {

namespace {

// std::nearbyint in the default rounding mode sends halves to even: 2.5 gives 2, 3.5 gives 4.
int rounded(double v)
{
    return int(std::nearbyint(v));
}

QString twodecimals(double v)
{
    return QString::number(std::nearbyint(v * 100) / 100);
}

double clamped(double v)
{
    return std::clamp(v, 0.0, double(LongestTime));
}

QStringList bytewrites(const char *head, int lowaddress, const char *head2, int highaddress, int value)
{
    return {QLatin1String(head) + core::hexlower(lowaddress) + QLatin1Char(' ') + core::hexlower(value & 0xFF),
            QLatin1String(head2) + core::hexlower(highaddress) + QLatin1Char(' ') + core::hexlower((value & 0xFF00) / 256)};
}

} // namespace

std::optional<int> tabletime(const QString &box)
{
    const core::Expected<qint16> v = core::cintoftext(box);
    // The qint16 type already caps the value at 32767, so only the lower bound is checked here.
    if (!v.ok() || *v < 0)
        return std::nullopt;
    return *v;
}

std::optional<int> regelauto(NozzleEdit &e, std::array<QString, 8> &outbox, QString &greenbox, qint16 I, float F, qint16 L)
{
    const int s = e.row();
    // Row 0 means no row is selected: the state is reset so the next row counts as new.
    if (s == 0) {
        e.LASTedit = 0;
        e.lastIfac = I;
        return std::nullopt;
    }
    QString &box = outbox[std::size_t(s)];
    if (e.EditIndex != e.LASTedit) {
        // Only a change of the row bits counts; toggling the pause bit alone keeps the current
        // values.
        const bool newrow = (e.EditIndex & 0x0F) != (e.LASTedit & 0x0F);
        e.LASTedit = e.EditIndex;
        if (newrow) {
            e.BoxWaardeSchoon = float(rounded(core::valoftext(box)));
            greenbox = twodecimals(e.BoxWaardeSchoon);
            e.BoxWaarde = float(clamped(double(I) * F * L + e.BoxWaardeSchoon));
            box = twodecimals(e.BoxWaarde);
            e.lastIfac = I;
        }
    }
    // While paused, the box goes back to its clean time, and the row is returned only if that
    // changed its rounded value.
    if (e.paused()) {
        const int clean = rounded(e.BoxWaardeSchoon);
        if (clean != rounded(core::valoftext(box)) && e.BoxWaardeSchoon > 0) {
            box = QString::number(clean);
            greenbox = twodecimals(e.BoxWaardeSchoon);
            return s;
        }
        return std::nullopt;
    }
    const int before = rounded(core::valoftext(box));
    e.BoxWaarde = float(clamped(e.BoxWaarde + double(I) * F));
    if (I != e.lastIfac)
        e.BoxWaarde = float(clamped(e.BoxWaarde + double(I - e.lastIfac) * F * L));
    e.lastIfac = I;
    e.BoxWaardeSchoon = e.BoxWaarde - float(I) * F * L;
    greenbox = twodecimals(e.BoxWaardeSchoon);
    box = QString::number(double(e.BoxWaarde));
    const int now = rounded(e.BoxWaarde);
    if (now != before && now > 0)
        return s;
    return std::nullopt;
}

QStringList inrowcommands(int row, int value)
{
    // RAM low, EEPROM low, RAM high, EEPROM high.
    const QString lo = core::hexlower(value & 0xFF), hi = core::hexlower((value & 0xFF00) / 256);
    return {QStringLiteral("wm ") + core::hexlower(0x720 + 2 * row) + QLatin1Char(' ') + lo,
            QStringLiteral("we ") + core::hexlower(0x180 + 2 * row) + QLatin1Char(' ') + lo,
            QStringLiteral("wm ") + core::hexlower(0x721 + 2 * row) + QLatin1Char(' ') + hi,
            QStringLiteral("we ") + core::hexlower(0x181 + 2 * row) + QLatin1Char(' ') + hi};
}

QStringList outrowcommands(int row, int value)
{
    return bytewrites("wm ", 0x730 + 2 * row, "wm ", 0x731 + 2 * row, value);
}

std::optional<QStringList> outtimeseepromcommands(const std::array<QString, 8> &outbox)
{
    QStringList c;
    for (int r = 0; r < 8; ++r) {
        const std::optional<int> v = tabletime(outbox[std::size_t(r)]);
        if (!v)
            return std::nullopt;
        c << bytewrites("we ", 0x190 + 2 * r, "we ", 0x191 + 2 * r, *v);
    }
    return c;
}

QString tablebyteline(const std::array<QString, 8> &boxes)
{
    QStringList rows;
    for (const QString &box : boxes) {
        const qint64 n = qint64(std::nearbyint(core::valoftext(box)));
        rows << QString::number(n & 0xFF) + QLatin1Char(',') + QString::number((n & ~qint64(0xFF)) / 256);
    }
    return rows.join(QStringLiteral(",    "));
}

QStringList zeroflowcommands(float setzeroflow)
{
    // Example: 12.5 gives 3200, so the high byte is 12 and the low byte is 128.
    const int a = rounded(double(setzeroflow) * 256);
    const int hi = (a & ~0xFF) / 256;
    const int lo = a & 0xFF;
    return {QStringLiteral("wm e2 ") + core::hexlower(hi), QStringLiteral("wm e3 0"), QStringLiteral("wm e4 ") + core::hexlower(lo),
            QStringLiteral("wm 2ac ") + core::hexlower(lo), QStringLiteral("wm 2ad ") + core::hexlower(hi)};
}

} // namespace factory
