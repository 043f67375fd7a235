#pragma once
// The production computer's record of every identity given to a pump: SerialNr.inc, an
// assembler include file whose one uncommented line, the open line ("ESerialL: .DB  'A',0x22,
// ..."), is the most recent identity; each earlier one stays above it as a comment ("; " in
// front). Booking a pump comments the open line out and puts the new one after it. Every
// booking writes the file whole and synced to the disk (SerialNr.bak, likewise, keeps the file
// as it was), under a lock file beside it that keeps two monitors from interleaving; a serial
// number already in the file, open or commented, is refused.
//
// A production run books its pump only after the programmer wrote it. So that a monitor that
// dies in between cannot give the next pump the same serial number, the run first writes the
// identity it programs into a file of its own beside SerialNr.inc, SerialNr.pending (one line,
// the open line as it will be booked, written durably): the booking takes it over, a failed run
// removes it, and one left behind counts as booked until the production window has asked what
// became of it (and, where the operator says the pump was not programmed, has read the chip on
// the programmer: a number a chip holds, or may hold, is never freed). While one is left behind
// no production run starts, so that it is never overwritten, and nothing but the run it belongs
// to removes it.
//
// Also here: the production window's remembered choices (braskoproglist.sys) and the firmware
// version folders that hold the file set a new pump is programmed with.

#include "fileset.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace firmware::serialbook {

QString serialnrfile();     // <root>/ximbrel/firmware/serialnumbers/SerialNr.inc
QString serialnrbackup();   // SerialNr.bak beside it
QString lockfilepath();     // SerialNr.lock beside it
QString pendingfile();      // SerialNr.pending beside it
QString firmwareroot();     // <root>/ximbrel/firmware
QString proglistfile();     // <root>/BrevokLN2pump/braskoproglist.sys

// A line as it is recognised: trimmed, control characters in front removed (one stays).
QString openlineform(const QString &line);
bool isopenline(const QString &line);
// An open line, or one commented out with ";" in front.
bool isbookedline(const QString &line);
// A skipped serial number's line: the identity that may or may not be in a pump, commented out
// in a form of its own ("; skipped, not known to be in a pump: .DB  'C',0x22,..."), so that a
// reader counting the commented identity lines as pumps does not count it, while the number
// counts as taken. (Older monitors wrote it as a commented identity line ending in
// "; skipped: not known to be in a pump".)
inline constexpr char SkippedMark[] = "; skipped, not known to be in a pump: ";
bool isskippedline(const QString &line);
// The first open line in its recognised form.
std::optional<QString> firstopenline(const QStringList &lines);

// The file with each open line commented out and followed by the new one.
struct Rewrite {
    QStringList lines;
    int replaced = 0;   // open lines found; more than one: "double open string found" each further
};
Rewrite rewrite(const QStringList &lines, const QString &openline);

// The earlier line (open, commented or skipped) that took this serial number (serial high and
// low as in the boxes: "0x01", "0x23"); none when it is free.
std::optional<QString> serialclash(const QStringList &lines, const QString &serialH, const QString &serialL);
// The next serial number after serial high and low that neither SerialNr.inc nor a pending
// identity holds; the last one, 9999, when none is left.
void nextfreeserial(QString &serialH, QString &serialL);

// The identity a production run left in SerialNr.pending; none when there is none.
std::optional<QString> pendingline();

// Lines as the file holds them (CR LF or LF); false when it cannot be read.
bool readlines(const QString &path, QStringList *lines);
// Writes the lines with CR LF in one step: the old file stays whole until the new one is
// complete, and the new one is on the disk, its folder synced, when this returns.
bool writelines(const QString &path, const QStringList &lines, QString *error);

// What writes a file's content before it takes the name (tests put one in that fails midway).
using Writer = std::function<bool(QIODevice &out, const QByteArray &data)>;
void setwriter(Writer writer);   // empty: the plain write again

enum class Status { Booked, NoOpenLine, Clash, Pending, Unresolved, Unwritable, Locked };
struct Outcome {
    Status status = Status::Booked;
    int doubles = 0;          // further open lines commented out
    QString detail;           // the clashing line (the pending one for Pending and Unresolved),
                              // or the write error
    // The box for anything but Booked.
    QString message() const;
};

// The lock beside SerialNr.inc. One per monitor; a held lock is released with the object.
class Booking {
public:
    Booking();
    ~Booking();

    // Waits up to timeoutMs for the lock; false when another monitor keeps it.
    bool lock(int timeoutMs);
    void unlock();
    bool locked() const;
    // Why lock() failed: another monitor keeps the lock (Locked), or no lock file can be made
    // beside SerialNr.inc (Unwritable).
    Outcome lockfailure() const;

    // With the lock held: the file exists, holds an open line, can be written, and the serial
    // number is neither booked nor pending (a pending line equal to `own` is the caller's).
    Outcome check(const QString &serialH, const QString &serialL, const QString &own = QString());
    // With the lock held: the check, then, for a production run about to start, no identity left
    // pending by another run (Unresolved): the operator must first say what became of its pump.
    Outcome checkrun(const QString &serialH, const QString &serialL);
    // With the lock held: the check, then the booking (SerialNr.bak first); a pending line equal
    // to the one booked is then removed.
    Outcome book(const QString &openline, const QString &serialH, const QString &serialL);

    // With the lock held: the identity about to be programmed into SerialNr.pending; refused
    // while the file holds another one.
    bool putpending(const QString &openline, QString *error);
    // With the lock held: the pending identity `openline` removed (its run failed, or was never
    // made); another one stays.
    void droppending(const QString &openline);
    // With the lock held: the pending identity booked (its pump was programmed); one that the
    // file holds already is only removed.
    Outcome bookpending();
    // With the lock held: the pending identity's serial number skipped (whether a pump holds it
    // is not known): its line goes into the file as a skipped line (SkippedMark), directly above
    // the open line, which stays; so the number counts as given and no pump gets it again. One
    // whose serial number the file holds already is only removed.
    // also: the identity record of a pump whose serial number the file does not hold, skipped
    // with it (a chip whose EEPROM write was cut holds a mix of two identities): its number
    // counts as given too, until that pump is programmed again with a number of its own.
    Outcome skippending(const std::optional<QByteArray> &also = std::nullopt);

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
};

// Before a production run for this serial number starts: its refusal (Pending, Unresolved) when
// a run that did not end left an identity pending and no run is under way (the lock is free).
std::optional<Outcome> pendingrefusal(const QString &serialH, const QString &serialL);

// The remembered choices: the port, model and version list indexes and the special dewar's
// volume, one number a line. Only the port is read back (none without the file).
bool saveproglist(int port, int model, int version, int liters, QString *error);
std::optional<int> proglistport();

// The firmware version folders: every name in the firmware root that begins with "version".
QStringList versionfolders();
// "8_63" of version8_63: from the first place (the fourth character on) where the rest reads
// as a number above 0; empty when there is none.
QString versionpartof(const QString &folder);
// 863 of 8_63: its first character and its characters from the third on.
int versionnumberof(const QString &versionpart);

// The file set of a version folder: full paths of the files found, the placeholders of those
// missing, and the file list ("missing file" for each one not found).
struct VersionFiles {
    QString versionpart;
    int progversion = 0;
    QString filebox;
    FileSet set;
    int missing = 0;
};
VersionFiles versionfiles(const QString &folder);

} // namespace firmware::serialbook
