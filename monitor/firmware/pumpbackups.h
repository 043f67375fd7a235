#pragma once
// The calibration backups of the pumps serviced on this computer. The read-out writes the
// backup thispumpcalibr.sys, which the image patch reads; beside it each pump keeps a copy of
// its own, thispumpcalibr_<identity>.sys, the pump named by its identity record (EEPROM 0x80 to
// 0x87 as sixteen upper-case hexadecimal digits). Another pump's read-out, upgrade or
// production run replaces or removes thispumpcalibr.sys, but a pump's own backup stays, so
// that a pump found later in its bootloader, which can no longer be read through the driver,
// is still given its own calibration.
//
// A read of the pump's running firmware through the driver replaces the pump's own backup, marker
// line or not: the line of an interrupted upgrade keeps other pumps' backups from becoming this
// pump's, not this pump's newer values out. Where thispumpcalibr.sys names the pump too, the
// newer of the two files holds its calibration. Only the removal of a pump's own backup waits
// for its marker line to go. Every change replaces a file whole, synced to the disk.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace firmware::pumpbackups {

inline constexpr char NamedBackup[] = "thispumpcalibr.sys";

// "thispumpcalibr_4319060042210102.sys".
QString filename(const QByteArray &identity);
// The pump's own backup beside thispumpcalibr.sys in folder.
QString path(const QString &folder, const QByteArray &identity);

// The identity of the driver's PumpSerialNumber text ("C 19 06 00 42 21 01 02"): the model
// letter and seven pairs of hexadecimal digits; none for any other text.
std::optional<QByteArray> fromSerialText(const QString &text);
// The identity that a backup's filled "re 80 8" line holds; none when it has none.
std::optional<QByteArray> identityOf(const QString &backupPath);

// A marker line of the file names the pump.
bool marked(const QString &markerPath, const QByteArray &identity);

// backupPath, a read of the pump, becomes its own backup; false, with the reason, when the copy
// failed.
bool keep(const QString &folder, const QByteArray &identity, const QString &backupPath, QString *why = nullptr);
// The pump's calibration backup: its own, or thispumpcalibr.sys when that names the pump, the
// newer of the two when both stand; none when neither does.
std::optional<QString> newest(const QString &folder, const QByteArray &identity);
// Before thispumpcalibr.sys is replaced or removed: the pump it names, when that pump has no
// backup of its own yet, gets it as its own. False, with the reason, when the copy failed.
bool saveNamed(const QString &folder, QString *why = nullptr);
// thispumpcalibr.sys removed, saved first as above; false when it stays (a copy or the removal
// failed).
bool removeNamed(const QString &folder, QString *why = nullptr);
// The pump's calibration changed: its own backup goes, unless a marker names the pump.
bool forget(const QString &folder, const QString &markerPath, const QByteArray &identity, QString *why = nullptr);

// The pump's own backup was written on that day.
bool writtenOn(const QString &folder, const QByteArray &identity, const QDate &day);
// Some pump's own backup stands in the folder.
bool anyStands(const QString &folder);

} // namespace firmware::pumpbackups
