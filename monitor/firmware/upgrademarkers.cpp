/*
 * Reads, writes and edits the marker file of unfinished upgrades, one line per pump. read turns
 * each non-blank line into a Marker holding its text and, through pumpof, the identity it names.
 * names, mayname, naming and anymayname match those markers against a pump's identity. add,
 * remove, removeline and removeunnamed read the file anew, change the list and hand it to write,
 * which replaces the file or removes it once no line is left. UpgradeMark keeps one upgrade's
 * state from mark to unmark, so that unmark takes away only what mark added, plus every line of
 * the pump once the upgrade is complete.
 */
#include "upgrademarkers.h"

#include "identitytext.h"
#include "textfiles.h"

#include "replacefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace firmware::markers {

namespace {

const QLatin1String Prefix("pump ");
// n identity bytes as text are two hex digits each with one space between, so 3n-1 characters,
// with the colon right after them.
constexpr int IdentityText = 3 * IdentitySize - 1;   // "43 19 06 00 42 21 01 02"

// The identity a marker line names. A line that does not follow markerline's layout (prefix,
// spaced hex pairs of either case, colon right after), or whose identity names no pump, gives
// none: it stays a marker but counts as unnamed.
std::optional<QByteArray> pumpof(const QString &line)
{
    if (!line.startsWith(Prefix) || line.mid(Prefix.size() + IdentityText, 1) != QLatin1String(":"))
        return std::nullopt;
    const QString text = line.mid(Prefix.size(), IdentityText);
    QByteArray pump;
    for (int k = 0; k < IdentitySize; ++k) {
        if (k > 0 && text.at(3 * k - 1) != QLatin1Char(' '))
            return std::nullopt;
        const QString pair = text.mid(3 * k, 2);
        const auto hex = [](QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); };
        // Both characters must be hex digits, so a damaged pair makes the line unnamed instead of
        // being read as some byte.
        if (pair.size() != 2 || !hex(pair.at(0)) || !hex(pair.at(1)))
            return std::nullopt;
        pump += char(pair.toInt(nullptr, 16));
    }
    if (!namespump(pump))
        return std::nullopt;
    return pump;
}

core::Status write(const QString &path, const QList<Marker> &markers)
{
    // With no line left the file goes; a file already absent counts as removed, and only a file
    // that stays gives an error with the system's reason.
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
    // A file that cannot be read adds nothing here, and neither does one holding only blank lines;
    // both end as the single unnamed marker below.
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
    // An identity that names no pump never matches, not even an equal one: such pumps are found
    // only through unnamed markers.
    return marker.pump && namespump(pump) && *marker.pump == pump;
}

std::optional<Marker> naming(const QString &path, const QByteArray &pump)
{
    for (const Marker &m : read(path)) {
        if (names(m, pump))
            return m;
    }
    return std::nullopt;
}

bool production(const Marker &marker)
{
    // The +2 skips the colon and space after the identity; the text after them must start with
    // ProductionWhat, and an unnamed line never counts.
    return marker.pump && marker.line.mid(Prefix.size() + IdentityText + 2).startsWith(QLatin1String(ProductionWhat));
}

bool mayname(const Marker &marker, const QByteArray &pump)
{
    // Only a named marker facing a named identity that differs is ruled out.
    return !marker.pump || !namespump(pump) || names(marker, pump);
}

bool anymayname(const QString &path, const QByteArray &pump)
{
    for (const Marker &m : read(path)) {
        if (mayname(m, pump))
            return true;
    }
    return false;
}

QString unnamedquestion(const QString &path, const Marker &marker, const QByteArray &pump, const QString &then)
{
    return QStringLiteral("the marker of an upgrade that did not end names no pump:") + QStringLiteral("\r\n")
         + describe(path, marker) + QStringLiteral("\r\n")
         + QStringLiteral("it keeps every pump found in its bootloader there, since it may be any pump's") + QStringLiteral("\r\n\r\n")
         + QStringLiteral("pump in its bootloader = ") + identityTold(pump) + QStringLiteral("\r\n\r\n")
         + QStringLiteral("was an upgrade of this very pump interrupted on this computer?") + QStringLiteral("\r\n")
         + QStringLiteral("Yes: it was, it stays in its bootloader until it is programmed with its calibration backup")
         + QStringLiteral("\r\n") + QStringLiteral("No: it was not, the marker is removed and ") + then + QStringLiteral("\r\n")
         + QStringLiteral("Cancel: nothing is changed, the pump stays in its bootloader");
}

core::Status removeunnamed(const QString &path, const Marker &marker)
{
    if (marker.pump)
        return {};
    if (!marker.line.isEmpty())
        return removeline(path, marker.line);
    // A file that stands empty: nothing else is in it. One that cannot be read may hold lines of
    // named pumps: no change writes it.
    QStringList lines;
    if (!readTextLines(path, &lines))
        return core::Error{core::Error::InvalidArgument, path + QStringLiteral(" cannot be read")};
    // Lines may stand in the file now; any non-blank one leaves the file as it is.
    for (const QString &l : lines) {
        if (!l.trimmed().isEmpty())
            return {};
    }
    // Only blanks were found: writing no lines removes the file.
    return write(path, {});
}

core::Status add(const QString &path, const QByteArray &pump, const QString &what, QString *added)
{
    if (added)
        added->clear();
    // A missing file reads as no markers, so the first add creates it with this one line.
    QList<Marker> markers = read(path);
    for (const Marker &m : markers) {
        // A file that stands empty (or cannot be read) marks every pump already, this one too;
        // it stays as it is until it is removed by hand.
        if (names(m, pump) || m.line.isEmpty())
            return {};
    }
    const QString line = markerline(pump, what);
    // An unnamed pump's line is stored unnamed, so names never finds it again and each add writes
    // another.
    markers << Marker{namespump(pump) ? std::optional<QByteArray>(pump) : std::nullopt, line};
    const core::Status written = write(path, markers);
    // *added stays empty when nothing was written, so the caller has no line of its own to remove
    // later.
    if (written.ok() && added)
        *added = line;
    return written;
}

core::Status remove(const QString &path, const QByteArray &pump)
{
    const QList<Marker> markers = read(path);
    QList<Marker> kept;
    for (const Marker &m : markers) {
        if (!names(m, pump))
            kept << m;
    }
    // No line named the pump: the file is not rewritten.
    if (kept.size() == markers.size())
        return {};
    return write(path, kept);
}

core::Status removeline(const QString &path, const QString &line)
{
    const QList<Marker> markers = read(path);
    QList<Marker> kept;
    bool found = false;
    for (const Marker &m : markers) {
        // Only the first equal line goes; an empty line never matches, so the empty marker of a
        // blank or unreadable file is never removed here.
        if (!found && !line.isEmpty() && m.line == line)
            found = true;
        else
            kept << m;
    }
    if (!found)
        return {};
    return write(path, kept);
}

bool UpgradeMark::mark(const QString &path, const QByteArray &pump, const QString &what, QString *why)
{
    if (m_marked)
        return true;
    // The line of an earlier upgrade of this pump that did not end stays as it is: it goes only
    // once this one has programmed and verified the pump whole.
    for (const Marker &m : read(path)) {
        // m_pump is set but m_marked stays false and m_line empty, so unmark without complete
        // leaves that earlier line.
        if (names(m, pump)) {
            m_pump = pump;
            return true;
        }
    }
    // add may write nothing when a blank or unreadable file already marks every pump; m_line then
    // stays empty, and the upgrade counts as marked with no line to remove.
    const core::Status written = add(path, pump, what, &m_line);
    if (!written.ok()) {
        if (why)
            *why = written.error().description;
        return false;
    }
    m_pump = pump;
    m_marked = true;
    return true;
}

core::Status UpgradeMark::unmark(const QString &path, bool complete)
{
    core::Status result;
    if (m_marked && !m_line.isEmpty())
        result = removeline(path, m_line);
    // complete also takes every other line naming the pump, an earlier upgrade's too; m_pump is
    // set even when mark found such a line and added none.
    if (result.ok() && complete && m_pump)
        result = remove(path, *m_pump);
    // On failure the state stays, so a later unmark tries the same removal again; m_pump is kept
    // either way.
    if (result.ok()) {
        m_marked = false;
        m_line.clear();
    }
    return result;
}
} // namespace firmware::markers
