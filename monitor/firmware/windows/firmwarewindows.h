#pragma once
// What the firmware windows share: each other by form name, their logs by the display
// selector, and the calibration carry-over through the driver (the pump read with the core's
// readeeprom): the upgrades' read-out and patch, and the daily backup of the start-up.

#include "fileset.h"
#include "firmwarelog.h"
#include "pumpbackups.h"

#include "dialogs.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace core {
class WindowRegistry;
}

namespace firmware {

class bootloadform;
class updatefirmwareform;
class firmwareupdateform;

// Registers the firmware windows (the bootload window, the AVR programmer window, its log viewer
// and the developer window) and the password gate's functions 88 (upgrade) and 89 (developer
// window), and starts the firmware state of the run afresh.
void registerFirmwareWindows(core::WindowRegistry &forms);

// The windows, loaded when they are not; nullptr when not registered.
bootloadform *bootloadwindow();
updatefirmwareform *programmerwindow();
firmwareupdateform *developerwindow();

// The log a display selector names: 1 the port-test window's, 3 the AVR programmer window's, 4
// the bootload window's; nullptr for any other.
LogSink *firmwarelog(int scherm);

// What both upgrade windows' logs start with.
QString upgradewindowtext();
// The calibration window's "upgrade firmware", enabled again when a firmware window ends.
void enableupgradebutton();

// The file-set selection as the windows show it: the folder in the developer window's folder
// box and the path boxes, the busy box while a package is unpacked, the names chosen in the
// developer window.
FileSetSelector::Hooks filesethooks();

// The identity record of the pump the driver polls; none without one.
std::optional<QByteArray> driverpumpidentity();

// count EEPROM bytes from address, read through the driver; none when the pump did not answer.
std::optional<QByteArray> readpumpeeprom(int address, int count);

// The read-out of an upgrade into thispumpcalibr.sys (zoekfile empty: the file set's list);
// false when it failed, the old backup kept. The pump read keeps a copy as its own backup, and
// another pump's backup that the read-out replaces is kept as that pump's own first. Without a
// set, the one the windows show.
bool readpumpcalibration(int scherm, const QString &zoekfile);
// A pump that a marker line names gets no backup from the read: it goes apart, *apart names the
// file (empty when the read became the pump's backup).
bool readpumpcalibration(int scherm, const QString &zoekfile, const FileSet &set, QString *apart = nullptr);
// Patches a backup (thispumpcalibr.sys when none is named) into the file set's EEPROM image;
// false when the image is gone.
bool patchpumpcalibration(int scherm);
bool patchpumpcalibration(int scherm, const FileSet &set, const QString &backup = QString());
// The daily calibration backup at start-up.
void dailycalibrationbackup();

// A box as the windows show it.
using BoxFunction = std::function<platform::Answer(const QString &text, platform::Buttons buttons)>;
// An input box as the windows show it: the text typed, none when cancelled.
using InputFunction = std::function<std::optional<QString>(const QString &prompt)>;
// An input box does not wrap its prompt as a message box does: the text's lines broken at blanks
// so that it stays on the screen; a line's continuation is indented by four blanks.
QString wrapped(const QString &text);

// Whose calibration goes into an image where the evidence does not tell, the operator decides in
// a box that shows it; these are the boxes both upgrade windows show. pumpline names the pump as
// read ("pump on the programmer = C 19 06 00 42 21 01 02").
//
// The identity the patch of backup leaves in the image: the backup's identity line, else the
// image's own bytes at 0x80; none when neither can be read.
std::optional<QByteArray> identitywritten(const QString &backup, const QString &image);
// A backup that names no pump (no identity line, or one that names none): its file and time,
// and the identity the pump will hold. OK uses it.
QString unnamedbackupquestion(const QString &backup, const QString &pumpline, const QString &image);
// The box of unnamedbackupquestion, answered: OK uses the backup. One that holds erased cells is
// typed in, never taken by a default answer.
bool confirmunnamed(const QString &backup, const QString &pumpline, const QString &image, const BoxFunction &box,
                    const InputFunction &input, LogSink *log);
// The pump's two backups whose times do not tell which was read last: both with their times.
// Yes takes the first (found.file), No the second (found.rival).
QString rivalbackupquestion(const pumpbackups::Newest &found, const QString &pumpline);
// What the operator can do when no backup may go into the pump (none of its own, or only
// another pump's): for a pump that names one, where its backup comes from. bycable: the pump is
// not waiting in its bootloader, and unless a marker line names it a read through its serial
// cable backs it up.
QString backupwayforward(const QByteArray &pump, bool bycable = true);
// The backup of the pump about to go into its image (empty: none), beside what the pump answered
// through the driver while a marker line named it, kept apart: where they differ a box shows both,
// which was written last, and the operator chooses (Yes: its backup, No: the read, Cancel:
// nothing); where the read holds no erased cells and its backup was not written last, the read
// may be the newer calibration and the choice is typed, with no default. The one not chosen is
// kept under its time. Without a backup the read is shown alone and goes in only when the
// operator says so; a read with erased cells, or of a pump production made here, only when it
// is typed. The file to patch in, or none to go no further; *notabackup: it is such a read,
// typed in, which makes no backup of the pump afterwards (its marker line stays).
std::optional<QString> ownbackupbeforeread(const QByteArray &pump, const QString &backup, const QString &pumpline,
                                           const BoxFunction &box, const InputFunction &input, LogSink *log,
                                           bool *notabackup = nullptr);
// The way a pump that a marker line names gets its calibration where nothing else here can go
// in: programmed again in the production window when production made it here, else its own
// backup copied from the computer that serviced it. Begins "to go on: ".
QString markedwayforward(const QByteArray &pump);
// "not all 7 files present, aborting", the files missing and what to do about them.
QString notallfiles(const FileSet &set, const QStringList &missing);
// "   ERROR, no files found, aborting  " and what to do: the package into the firmware folder.
QString nofilesfound();

} // namespace firmware
