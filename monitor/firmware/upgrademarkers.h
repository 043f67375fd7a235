#pragma once
// The markers of bootloader upgrades that have begun to change a pump: one line per pump in one
// file beside the firmware files (upgradeunderway.sys), "pump 43 19 06 00 42 21 01 02: upgrade
// of ... begun ...", the pump named by its identity record (EEPROM 0x80 to 0x87 as the
// bootloader reads it). Two pumps on one computer each have their own line: an upgrade adds its
// pump's line before it first changes the pump and removes only that line, once nothing is left
// half written; another pump's line stays whatever this upgrade does. A line that names no pump
// (an older marker) may be any pump's and stays until it is removed by hand; so does a file that
// stands empty or cannot be read, into which no change writes. The file goes with its last line. Only a holder of the firmware folder's lock changes it;
// every change replaces the file whole, synced to the disk.

#include "coreerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace firmware::markers {

struct Marker {
    std::optional<QByteArray> pump;   // the identity record; none when the line names no pump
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

// Adds the pump's line (none is added while one stands, nor to a file without lines).
core::Status add(const QString &path, const QByteArray &pump, const QString &what);
// Removes the pump's lines; the others stay, and the file goes with the last line.
core::Status remove(const QString &path, const QByteArray &pump);

} // namespace firmware::markers
