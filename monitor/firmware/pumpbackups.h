#pragma once
// The calibration backups of the pumps serviced on this computer. The read-out writes the
// backup thispumpcalibr.sys, which the image patch reads; beside it each pump keeps a copy of
// its own, thispumpcalibr_<identity>.sys, the pump named by its identity record (EEPROM 0x80 to
// 0x87 as sixteen upper-case hexadecimal digits). Another pump's read-out, upgrade or
// production run replaces or removes thispumpcalibr.sys, but a pump's own backup stays, so
// that a pump found later in its bootloader, which can no longer be read through the driver,
// is still given its own calibration.
//
// A read of the pump's running firmware through the driver replaces the pump's own backup, unless
// a marker line names the pump: an upgrade of it did not end, and its EEPROM may hold erased or
// cut calibration that its firmware runs on all the same. Such a read is kept apart,
// thispumpcalibr_<identity>_read.sys, and never becomes a backup; the upgrade shows it beside
// the pump's own backup, which goes in. Where thispumpcalibr.sys names the pump too, the newer of
// the two files holds its calibration. The removal of a pump's own backup waits for its marker
// line to go. Every change replaces a file whole, synced to the disk.
//
// Only an identity that names a pump (namespump) has a backup of its own: an erased or cleared
// record is every blank pump's, so nothing is filed under it and nothing is found for it.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace firmware::pumpbackups {

inline constexpr char NamedBackup[] = "thispumpcalibr.sys";

// "thispumpcalibr_4319060042210102.sys".
QString filename(const QByteArray &identity);
// The pump's own backup beside thispumpcalibr.sys in folder.
QString path(const QString &folder, const QByteArray &identity);

// The identity of the driver's PumpSerialNumber text ("C 19 06 00 42 21 01 02"): the model
// letter and seven pairs of hexadecimal digits; none for any other text. As read: whether it
// names a pump is namespump's to say.
std::optional<QByteArray> fromSerialText(const QString &text);
// The identity that a backup's filled "re 80 8" line holds, as it stands there; none when it has
// no such line.
std::optional<QByteArray> identityOf(const QString &backupPath);
// The backup names a pump: it holds an identity line whose bytes name one.
bool namesapump(const QString &backupPath);

// "thispumpcalibr.sys, written 14-12-2026 10:00:00", and when the time lies ahead of the
// computer's clock, " (this time lies in the future)".
QString described(const QString &backupPath);

// A marker line of the file names the pump.
bool marked(const QString &markerPath, const QByteArray &identity);

// backupPath, a read of the pump, becomes its own backup; false, with the reason, when the copy
// failed or the identity names no pump.
bool keep(const QString &folder, const QByteArray &identity, const QString &backupPath, QString *why = nullptr);
// thispumpcalibr_<identity>_read.sys: a read of the pump made while a marker line named it.
QString readapart(const QString &folder, const QByteArray &identity);
// A read through the driver (backupPath, thispumpcalibr.sys) of the pump: its own backup, as
// keep; while a marker line names the pump, moved apart instead (readapart), and false with the
// reason. *apart gets the file the read is in when it was moved.
bool keepread(const QString &folder, const QString &markerPath, const QByteArray &identity, const QString &backupPath,
              QString *why = nullptr, QString *apart = nullptr);
// The lines of the read kept apart that differ from the backup's, as "line: backup ..., read
// ..." (a line the backup lacks shows "none"); empty when the read holds what the backup holds.
QStringList differences(const QString &backupPath, const QString &readPath);
// The calibration lines of a read (the identity line aside) that hold erased cells, as "line:
// bytes": a byte 0xFF where the backup holds another value, or, without a backup (empty path,
// or a line it lacks), a line that reads 0xFF whole, as an EEPROM cut leaves every cell after
// it (a pump's own calibration may hold a cell of 0xFF). Empty when none does.
QStringList erasedlines(const QString &readPath, const QString &backupPath = QString());
// The file was written after the other one, as far as their times tell: false for the same
// time, or when either is dated ahead of the computer's clock.
bool writtenafter(const QString &path, const QString &other);
// A copy of the file kept under the time it was written, beside it, so that a choice between
// two calibrations loses neither: "thispumpcalibr_<identity>_<what>_<yyyy-MM-dd_hh-mm-ss>.sys".
// The copy's name, empty (with the reason) when it cannot be written.
QString keepdated(const QString &folder, const QByteArray &identity, const QString &what, const QString &path,
                  QString *why = nullptr);
// Its marker line gone, the pump's read kept apart goes too.
void dropapart(const QString &folder, const QByteArray &identity);
// The pump's calibration backup: its own, or thispumpcalibr.sys when that names the pump, the
// one written last when both stand; none when neither does, or the identity names no pump.
struct Newest {
    std::optional<QString> file;
    // Both stand and hold different values, but their times do not tell which was read last
    // (the same time, or one dated ahead of the clock): file is then the pump's own backup and
    // this the other, and the operator chooses.
    std::optional<QString> rival;
};
Newest newest(const QString &folder, const QByteArray &identity);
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
// Some pump's own backup stands in the folder (one named by an identity that names no pump, as
// older monitors filed them, does not count).
bool anyStands(const QString &folder);

} // namespace firmware::pumpbackups
