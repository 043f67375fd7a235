#include "upgrademarkers.h"

#include "textfiles.h"

#include "replacefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace firmware::markers {

namespace {

const QLatin1String Prefix("pump ");
constexpr int IdentityBytes = 8;
constexpr int IdentityText = 3 * IdentityBytes - 1;   // "43 19 06 00 42 21 01 02"

std::optional<QByteArray> pumpof(const QString &line)
{
    if (!line.startsWith(Prefix) || line.mid(Prefix.size() + IdentityText, 1) != QLatin1String(":"))
        return std::nullopt;
    const QString text = line.mid(Prefix.size(), IdentityText);
    QByteArray pump;
    for (int k = 0; k < IdentityBytes; ++k) {
        if (k > 0 && text.at(3 * k - 1) != QLatin1Char(' '))
            return std::nullopt;
        const QString pair = text.mid(3 * k, 2);
        const auto hex = [](QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); };
        if (pair.size() != 2 || !hex(pair.at(0)) || !hex(pair.at(1)))
            return std::nullopt;
        pump += char(pair.toInt(nullptr, 16));
    }
    return pump;
}

core::Status write(const QString &path, const QList<Marker> &markers)
{
    if (markers.isEmpty()) {
        if (QFile::remove(path) || !QFileInfo::exists(path))
            return {};
        return core::Error{core::Error::InvalidArgument,
                           QStringLiteral("cannot remove ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))};
    }
    QByteArray bytes;
    for (const Marker &m : markers)
        bytes += m.line.toLatin1() + "\r\n";
    const QFileInfo file(path);
    return core::replacefile(file.absolutePath(), file.fileName(), bytes);
}

} // namespace

QList<Marker> read(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QStringList lines;
    QList<Marker> markers;
    if (readTextLines(path, &lines)) {
        for (const QString &line : lines) {
            if (!line.trimmed().isEmpty())
                markers << Marker{pumpof(line), line};
        }
    }
    // It stands, naming no pump: any pump found in its bootloader may be the one.
    if (markers.isEmpty())
        markers << Marker{std::nullopt, QString()};
    return markers;
}

QString describe(const QString &path, const Marker &marker)
{
    if (!marker.line.isEmpty())
        return marker.line;
    const QFileInfo file(path);
    return file.fileName() + (file.isReadable() ? QStringLiteral(" stands empty") : QStringLiteral(" cannot be read"))
         + QStringLiteral(", it names no pump");
}

QString markerline(const QByteArray &pump, const QString &what)
{
    QString text = Prefix;
    for (int k = 0; k < pump.size(); ++k)
        text += (k ? QStringLiteral(" ") : QString()) + QStringLiteral("%1").arg(quint8(pump.at(k)), 2, 16, QLatin1Char('0')).toUpper();
    return text + QStringLiteral(": ") + what;
}

bool names(const Marker &marker, const QByteArray &pump)
{
    return marker.pump && *marker.pump == pump;
}

core::Status add(const QString &path, const QByteArray &pump, const QString &what)
{
    QList<Marker> markers = read(path);
    for (const Marker &m : markers) {
        // A file that stands empty (or cannot be read) marks every pump already, this one too;
        // it stays as it is until it is removed by hand.
        if (names(m, pump) || m.line.isEmpty())
            return {};
    }
    markers << Marker{pump, markerline(pump, what)};
    return write(path, markers);
}

core::Status remove(const QString &path, const QByteArray &pump)
{
    const QList<Marker> markers = read(path);
    QList<Marker> kept;
    for (const Marker &m : markers) {
        if (!names(m, pump))
            kept << m;
    }
    if (kept.size() == markers.size())
        return {};
    return write(path, kept);
}

} // namespace firmware::markers
