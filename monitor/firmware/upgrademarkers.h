#pragma once
// The markers of bootloader upgrades that have begun to change a pump: one line per pump in one
// file beside the firmware files (upgradeunderway.sys), "pump 43 19 06 00 42 21 01 02: upgrade
// of ... begun ...", the pump named by its identity record (EEPROM 0x80 to 0x87 as the
// bootloader reads it). Two pumps on one computer each have their own line: an upgrade adds its
// pump's line before it first changes the pump and removes only that line, once nothing is left
// half written; another pump's line stays whatever this upgrade does. A line that names no pump
// (an older marker, or one of a pump whose identity record names none: erased or cleared) may
// be any pump's and stays until it is removed by hand, or by the upgrade that wrote it; so does a
// file that stands empty or cannot be read, into which no change writes. The file goes with its
// last line. Only a holder of the firmware folder's lock changes it; every change replaces the
// file whole, synced to the disk.

#include "coreerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace firmware::markers {

struct Marker {
    std::optional<QByteArray> pump;   // the identity record; none when the line names no pump
                                      // (namespump)
    QString line;                     // as the file holds it
};

// The markers standing; none when the file is missing. A file that exists but cannot be read,
// or holds no line, counts as one marker that names no pump and has no line.
QList<Marker> read(const QString &path);
// The marker as a box or a log names it: its line, or what the file is when it has none.
QString describe(const QString &path, const Marker &marker);
// "pump 43 19 06 00 42 21 01 02: " followed by what.
QString markerline(const QByteArray &pump, const QString &what);
bool names(const Marker &marker, const QByteArray &pump);
// The first marker that names the pump; none when no line does.
std::optional<Marker> naming(const QString &path, const QByteArray &pump);
// The line is a production run's (ProductionWhat): the pump was made on this computer, and
// programming it again in the production window gives it its firmware and EEPROM whole.
inline constexpr char ProductionWhat[] = "production of ";
bool production(const Marker &marker);
// The marker may be of the pump whose identity reads so: it names that pump, or it names none,
// or the identity names none (a blank pump may be any marked one). Another pump's line is not.
bool mayname(const Marker &marker, const QByteArray &pump);
// Some marker of the file may be of that pump: its EEPROM cannot be trusted.
bool anymayname(const QString &path, const QByteArray &pump);

// A line that names no pump (or a file that names none) keeps every pump found in its
// bootloader there, since it may be any pump's: the question whether the pump, whose identity
// was read, is that line's pump. No removes the line (removeunnamed), after which "then" happens.
QString unnamedquestion(const QString &path, const Marker &marker, const QByteArray &pump, const QString &then);
// The unnamed marker removed: its line, or the file when it stands empty; a file that cannot be
// read is not changed (an error).
core::Status removeunnamed(const QString &path, const Marker &marker);

// Adds the pump's line (none is added while one stands, nor to a file without lines); *added
// gets the line written, empty when none was. A pump whose identity names none gets a line of
// its own each time, which only removeline takes away.
core::Status add(const QString &path, const QByteArray &pump, const QString &what, QString *added = nullptr);
// Removes the pump's lines; the others stay, and the file goes with the last line.
core::Status remove(const QString &path, const QByteArray &pump);
// Removes that line as add wrote it.
core::Status removeline(const QString &path, const QString &line);

// One upgrade's mark: its pump's line added before the pump is first changed, and taken away
// once nothing is left half written.
class UpgradeMark {
public:
    // The pump's line added, unless one names it already; false, with the reason, when the file
    // cannot be written.
    bool mark(const QString &path, const QByteArray &pump, const QString &what, QString *why);
    // Nothing of the pump is left half written: the line this upgrade added goes; programmed and
    // verified whole (complete), every line naming the pump goes too.
    core::Status unmark(const QString &path, bool complete);
    bool marked() const { return m_marked; }
    std::optional<QByteArray> pump() const { return m_pump; }

private:
    std::optional<QByteArray> m_pump;
    QString m_line;   // the line this upgrade added
    bool m_marked = false;
};

} // namespace firmware::markers
