/*
 * Keeps SerialNr.inc, its backup, its lock and its pending file in step: free functions find,
 * compare and rewrite the identity lines, and a Booking holds the QLockFile so that every change
 * runs with it held. Each change follows one order. check reads the file and refuses a clash, a
 * foreign pending identity or an unwritable folder. The file is then copied to the backup and
 * written whole through savefile, and only after that is the pending file removed. The same file
 * also reads the remembered port and finds each firmware version folder's files.
 */
#include "serialbook.h"

#include "firmwaretexts.h"
#include "identityrecord.h"
#include "textfiles.h"

#include "replacefile.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QBuffer>
#include <QSaveFile>

namespace firmware::serialbook {

namespace {

// The hook shared by every savefile call for the program's life; a default-constructed Writer is
// empty, so until setwriter puts one in, the bytes go to the disk as given.
Writer &writer()
{
    static Writer w;
    return w;
}

// The file and its folder on the disk before this returns: what the caller removes next (the
// pending line) may go only once the booking survives a power cut.
bool savefile(const QString &path, const QByteArray &data, QString *error)
{
    // With a writer, the bytes written are whatever it put into the buffer, and a writer that
    // fails stops here with the file on the disk untouched.
    QByteArray bytes = data;
    if (writer()) {
        QBuffer out(&bytes);
        // Emptied first so that only the writer's output, not the copy of data made above, reaches
        // the disk.
        bytes.clear();
        if (!out.open(QIODevice::WriteOnly) || !writer()(out, data)) {
            if (error)
                *error = QStringLiteral("write failed");
            return false;
        }
    }
    const QFileInfo file(path);
    // replacefile takes the folder and the bare name apart, so the path is split here; its error
    // description becomes the caller's text.
    const core::Status written = core::replacefile(file.absolutePath(), file.fileName(), bytes);
    if (!written.ok() && error)
        *error = written.error().description;
    return written.ok();
}

// Strips what may stand before a commented-out line: ";" and blanks, in any number.
QString uncommented(const QString &line)
{
    QString text = openlineform(line);
    // Leading ';', blanks and control characters go however they alternate, so "; ; ESerialL: ..."
    // becomes "ESerialL: ...".
    while (!text.isEmpty() && (text.at(0) == QLatin1Char(';') || text.at(0).isSpace() || text.at(0).unicode() < 30))
        text.remove(0, 1);
    return text;
}

QString normalisedpair(const QString &box)
{
    // Only the last two characters count, lower-cased: "0x2A", "0x2a" and "2A" all give "2a".
    return box.right(2).toLower();
}

} // namespace

QString serialnrfile()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\firmware\\serialnumbers\\SerialNr.inc"));
}

QString serialnrbackup()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\firmware\\serialnumbers\\SerialNr.bak"));
}

QString lockfilepath()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\firmware\\serialnumbers\\SerialNr.lock"));
}

QString pendingfile()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\firmware\\serialnumbers\\SerialNr.pending"));
}

QString firmwareroot()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\firmware"));
}

QString proglistfile()
{
    return platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\braskoproglist.sys"));
}

QString openlineform(const QString &line)
{
    QString text = line.trimmed();
    // Trimming removed the surrounding whitespace; the loop drops further leading characters below
    // 30 but keeps the last one, so a line of one control character stays as it is.
    while (text.size() > 1 && text.at(0).unicode() < 30)
        text.remove(0, 1);
    return text;
}

bool isopenline(const QString &line)
{
    return openlineform(line).startsWith(QLatin1String("ESerialL:"));
}

bool isbookedline(const QString &line)
{
    // Unlike isopenline, semicolons and blanks in front are stripped too, so the open line and
    // each commented copy of it match.
    return uncommented(line).startsWith(QLatin1String("ESerialL:"));
}

bool isskippedline(const QString &line)
{
    // The mark is trimmed because openlineform trims the line; the line must also hold a quote
    // character somewhere, so the mark alone does not count.
    return openlineform(line).startsWith(QLatin1String(SkippedMark).trimmed()) && line.contains(QLatin1Char('\''));
}

std::optional<QString> firstopenline(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (isopenline(line))
            return openlineform(line);
    }
    return std::nullopt;
}

Rewrite rewrite(const QStringList &lines, const QString &openline)
{
    Rewrite r;
    for (const QString &line : lines) {
        if (isopenline(line)) {
            // Each open line, not only the first, is commented out and followed by the new one:
            // with two open lines the new line is written twice and replaced is 2.
            r.lines << QStringLiteral("; ") + line << openline;
            ++r.replaced;
        } else {
            r.lines << line;
        }
    }
    return r;
}

std::optional<QString> serialclash(const QStringList &lines, const QString &serialH, const QString &serialL)
{
    const QString high = normalisedpair(serialH);
    const QString low = normalisedpair(serialL);
    for (const QString &line : lines) {
        // Only booked and skipped lines take a number; every other line of the include file is
        // passed over.
        if (!isbookedline(line) && !isskippedline(line))
            continue;
        const identity::Boxes b = identity::boxesfromopenline(uncommented(line));
        // Both pairs must match: the same low pair under another high pair is a different serial
        // number.
        if (normalisedpair(b.serialH) == high && normalisedpair(b.serialL) == low)
            return line;
    }
    return std::nullopt;
}

void nextfreeserial(QString &serialH, QString &serialL)
{
    QStringList taken;
    // An unreadable file leaves taken holding at most the pending line.
    readlines(serialnrfile(), &taken);
    if (const std::optional<QString> pending = pendingline())
        taken << *pending;
    for (;;) {
        const QString high = serialH, low = serialL;
        identity::serialup(serialH, serialL);
        // Stepping stops on the first number no line claims, or once serialup leaves both boxes as
        // they were.
        if ((serialH == high && serialL == low) || !serialclash(taken, serialH, serialL))
            return;
    }
}

std::optional<QString> pendingline()
{
    QStringList lines;
    // A missing or unreadable pending file means nothing pending; of a readable one only the first
    // open line counts.
    if (!readlines(pendingfile(), &lines))
        return std::nullopt;
    for (const QString &line : lines) {
        if (isopenline(line))
            return openlineform(line);
    }
    return std::nullopt;
}

bool readlines(const QString &path, QStringList *lines)
{
    return readTextLines(path, lines);
}

bool writelines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray data;
    for (const QString &l : lines)
        data += l.toLatin1() + "\r\n";
    return savefile(path, data, error);
}

void setwriter(Writer w)
{
    writer() = std::move(w);
}

QString Outcome::message() const
{
    switch (status) {
    case Status::Booked:
        return QString();
    case Status::NoOpenLine:
        return QStringLiteral("no open string found in SerialNr.inc");
    case Status::Clash:
        return QStringLiteral("this serial number is already in SerialNr.inc:") + CrLf + detail + CrLf
               + QStringLiteral("nothing written, choose another serial number");
    case Status::Pending:
        return QStringLiteral("this serial number went to a pump in a production run that did not end:") + CrLf + detail
               + CrLf + QStringLiteral("nothing written; open the production window again to say what became of that pump");
    case Status::Unresolved:
        return QStringLiteral("a production run did not end: open the production window again to say what became of that pump")
               + CrLf + CrLf + detail;
    case Status::Unwritable:
        return QStringLiteral("SerialNr.inc cannot be written: ") + detail;
    case Status::Locked:
        // A lock left by a monitor that died on another computer (or whose process number was
        // taken since) stays until someone removes it: name the file.
        return QStringLiteral("SerialNr.inc is in use by another monitor, try again later") + CrLf
               + QStringLiteral("when no other monitor is booking, the lock is stale: remove ")
               + QDir::toNativeSeparators(lockfilepath());
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

Booking::Booking() : m_lock(new QLockFile(lockfilepath()))
{
    // A production run keeps the lock for minutes: only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
}

Booking::~Booking()
{
    // A held lock is released here, so a Booking on the stack frees it on every return path of its
    // user.
    unlock();
}

bool Booking::lock(int timeoutMs)
{
    if (m_locked)
        return true;
    // The folder is made first so that the lock file has somewhere to be created.
    QDir().mkpath(QFileInfo(lockfilepath()).absolutePath());
    m_locked = m_lock->tryLock(timeoutMs);
    return m_locked;
}

void Booking::unlock()
{
    if (m_locked)
        m_lock->unlock();
    // QLockFile::unlock is called only for a lock this object holds; the flag is cleared either
    // way.
    m_locked = false;
}

bool Booking::locked() const
{
    return m_locked;
}

Outcome Booking::lockfailure() const
{
    // NoError and LockFailedError both mean another holder; the two other errors fall through to
    // Unwritable.
    switch (m_lock->error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        return {Status::Locked, 0, QString()};
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        break;
    }
    return {Status::Unwritable, 0, QStringLiteral("no lock file can be made beside it")};
}

Outcome Booking::check(const QString &serialH, const QString &serialL, const QString &own)
{
    // The order of the steps decides the status: lock, file and open line, a clash in the file,
    // the pending identity, then writability; doubles is 0 in every result.
    if (!m_locked)
        return {Status::Locked, 0, QString()};
    QStringList lines;
    // A missing file, a read failure and a file without an open line all report NoOpenLine.
    if (!QFileInfo::exists(serialnrfile()) || !readlines(serialnrfile(), &lines) || !firstopenline(lines))
        return {Status::NoOpenLine, 0, QString()};
    if (std::optional<QString> earlier = serialclash(lines, serialH, serialL))
        return {Status::Clash, 0, *earlier};
    // A pump programmed by a run that did not end has this serial number, booked or not.
    if (const std::optional<QString> pending = pendingline(); pending && *pending != openlineform(own)) {
        // Checked as a one-line file, the pending line refuses only its own serial number, with it
        // as the detail.
        if (serialclash({*pending}, serialH, serialL))
            return {Status::Pending, 0, *pending};
    }
    // A save file opened and dropped again proves that the folder takes the new file.
    QSaveFile probe(serialnrfile());
    // QSaveFile writes to a temporary file beside the target, so opening it tests the folder while
    // the existing file, checked separately, is not touched; cancelWriting discards the temporary
    // file.
    if (!probe.open(QIODevice::WriteOnly) || !QFileInfo(serialnrfile()).isWritable())
        return {Status::Unwritable, 0, probe.errorString().isEmpty() ? QStringLiteral("not writable") : probe.errorString()};
    probe.cancelWriting();
    return {Status::Booked, 0, QString()};
}

Outcome Booking::checkrun(const QString &serialH, const QString &serialL)
{
    // check runs first so its more specific refusals win; after it, any pending identity stops a
    // run, even one with a different serial number.
    const Outcome outcome = check(serialH, serialL);
    if (outcome.status != Status::Booked)
        return outcome;
    if (const std::optional<QString> pending = pendingline())
        return {Status::Unresolved, 0, *pending};
    return outcome;
}

Outcome Booking::book(const QString &openline, const QString &serialH, const QString &serialL)
{
    // The line being booked is passed as own, so its own pending entry does not refuse it.
    Outcome outcome = check(serialH, serialL, openline);
    if (outcome.status != Status::Booked)
        return outcome;
    QStringList lines;
    if (!readlines(serialnrfile(), &lines))
        return {Status::NoOpenLine, 0, QString()};
    const Rewrite r = rewrite(lines, openline);
    QString error;
    // A failed backup stops the booking with nothing written; after a good one the file as it was
    // survives a failed write in SerialNr.bak.
    if (!copyReplacing(serialnrfile(), serialnrbackup()))
        return {Status::Unwritable, 0, QStringLiteral("SerialNr.bak could not be made")};
    if (!writelines(serialnrfile(), r.lines, &error))
        return {Status::Unwritable, 0, error};
    // Booked: the pending line was this one. Should the monitor die before it goes, the
    // production window finds the line booked and only removes it.
    if (pendingline() == openlineform(openline))
        QFile::remove(pendingfile());
    // One open line gives 0 doubles; each further one commented out adds one.
    outcome.doubles = r.replaced - 1;
    return outcome;
}

bool Booking::putpending(const QString &openline, QString *error)
{
    if (!m_locked) {
        if (error)
            *error = QStringLiteral("SerialNr.inc is not locked");
        return false;
    }
    // The same identity written again is allowed; a different one is refused with it named.
    if (const std::optional<QString> other = pendingline(); other && *other != openlineform(openline)) {
        if (error)
            *error = QStringLiteral("it holds another identity: ") + *other;
        return false;
    }
    // On the disk before the pump is programmed: a power cut is the commonest way for a run not
    // to end.
    const QFileInfo file(pendingfile());
    // Written through replacefile directly, not savefile, so a writer set with setwriter never
    // reaches the pending file.
    const core::Status written = core::replacefile(file.absolutePath(), file.fileName(), openline.toLatin1() + "\r\n");
    if (!written.ok() && error)
        *error = written.error().description;
    return written.ok();
}

void Booking::droppending(const QString &openline)
{
    // Without the lock, or when the pending line is another identity, nothing is removed.
    if (m_locked && pendingline() == openlineform(openline))
        QFile::remove(pendingfile());
}

Outcome Booking::bookpending()
{
    if (!m_locked)
        return {Status::Locked, 0, QString()};
    const std::optional<QString> pending = pendingline();
    // Nothing pending reports Booked with nothing done.
    if (!pending)
        return {Status::Booked, 0, QString()};
    QStringList lines;
    readlines(serialnrfile(), &lines);
    for (const QString &line : lines) {
        // The identity already stands in the file in exactly this form, open or commented, so only
        // the pending file goes.
        if (isbookedline(line) && uncommented(line) == *pending) {
            QFile::remove(pendingfile());
            return {Status::Booked, 0, QString()};
        }
    }
    const identity::Boxes b = identity::boxesfromopenline(*pending);
    // Otherwise it is booked with its own boxes, and book removes the pending file after the
    // write.
    return book(*pending, b.serialH, b.serialL);
}

Outcome Booking::skippending(const std::optional<QByteArray> &also)
{
    if (!m_locked)
        return {Status::Locked, 0, QString()};
    const std::optional<QString> pending = pendingline();
    if (!pending)
        return {Status::Booked, 0, QString()};
    const identity::Boxes b = identity::boxesfromopenline(*pending);
    QStringList lines;
    readlines(serialnrfile(), &lines);
    // Its serial number in the file already: it is taken, nothing to add.
    if (serialclash(lines, b.serialH, b.serialL)) {
        QFile::remove(pendingfile());
        return {Status::Booked, 0, QString()};
    }
    // The pending line is passed as own, so only a file, clash or writability problem stops the
    // skip.
    Outcome outcome = check(b.serialH, b.serialL, *pending);
    if (outcome.status != Status::Booked)
        return outcome;
    // The skipped line keeps the pending identity from ".DB" on, after SkippedMark in place of the
    // "ESerialL:" label.
    QStringList skipped{QLatin1String(SkippedMark) + pending->mid(pending->indexOf(QLatin1String(".DB")))};
    if (also && also->size() == 8) {
        const identity::Boxes a = identity::boxesfrombytes(*also);
        // Added only when its serial number is in neither the file nor the pending identity, so a
        // record equal to the pending one is not listed twice.
        if (!serialclash(lines, a.serialH, a.serialL) && !serialclash(skipped, a.serialH, a.serialL))
            skipped << QLatin1String(SkippedMark) + QStringLiteral(".DB  ")
                           + QStringList{a.model, a.year, a.month, a.serialH, a.serialL, a.day, a.prsensT, a.dewar}.join(QLatin1Char(','))
                           + QLatin1Char(';');
    }
    QStringList out;
    bool placed = false;
    for (const QString &line : lines) {
        // The skipped lines go directly above the first open line only; every original line keeps
        // its place.
        if (!placed && isopenline(line)) {
            // Its identity without the label: no reader takes it for a pump's line.
            out << skipped;
            placed = true;
        }
        out << line;
    }
    QString error;
    // As in book: backup first, then the whole-file write, and the pending file removed only after
    // both succeed.
    if (!copyReplacing(serialnrfile(), serialnrbackup()))
        return {Status::Unwritable, 0, QStringLiteral("SerialNr.bak could not be made")};
    if (!writelines(serialnrfile(), out, &error))
        return {Status::Unwritable, 0, error};
    QFile::remove(pendingfile());
    return outcome;
}

std::optional<Outcome> pendingrefusal(const QString &serialH, const QString &serialL)
{
    // Without a pending identity no lock is taken at all.
    if (!pendingline())
        return std::nullopt;
    Booking booking;
    // A lock that is not free at once means a run is under way, whose own pending file is no
    // refusal; the local Booking releases the lock on return.
    if (!booking.lock(0))
        return std::nullopt;
    const Outcome o = booking.checkrun(serialH, serialL);
    // Only the two pending refusals are passed on; any other status gives none.
    if (o.status == Status::Pending || o.status == Status::Unresolved)
        return o;
    return std::nullopt;
}

bool saveproglist(int port, int model, int version, int liters, QString *error)
{
    QDir().mkpath(QFileInfo(proglistfile()).absolutePath());
    return writelines(proglistfile(),
                      {QString::number(port), QString::number(model), QString::number(version), QString::number(liters)},
                      error);
}

std::optional<int> proglistport()
{
    QStringList lines;
    if (!readlines(proglistfile(), &lines))
        return std::nullopt;
    bool ok = false;
    const int port = lines.value(0).trimmed().toInt(&ok);
    // No readable file gives none, but a first line that is not a whole number gives -1.
    return ok ? std::optional<int>(port) : std::optional<int>(-1);
}

QStringList versionfolders()
{
    // Folders and plain files beginning with "version" are both listed, sorted by name.
    return QDir(firmwareroot()).entryList({QStringLiteral("version*")}, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                          QDir::Name);
}

QString versionpartof(const QString &folder)
{
    // The search starts at index 3 and takes the first tail that leadingvalue reads as above 0.
    for (qsizetype i = 3; i < folder.size(); ++i) {
        if (identity::leadingvalue(folder.mid(i)) > 0)
            return folder.mid(i);
    }
    return QString();
}

int versionnumberof(const QString &versionpart)
{
    // The second character is dropped: "8_63" gives the text "863".
    return identity::roundhalfeven(identity::leadingvalue(versionpart.left(1) + versionpart.mid(2)));
}

VersionFiles versionfiles(const QString &folder)
{
    VersionFiles v;
    v.versionpart = versionpartof(folder);
    v.progversion = versionnumberof(v.versionpart);
    FileSet &s = v.set;
    s.hexfilename = QStringLiteral("dumhex");
    s.eepfilename = QStringLiteral("dumeep");
    s.calibsysfilename = QStringLiteral("dumsys");
    s.fusehfilename = QStringLiteral("dumFuseH500.hex");
    s.fuselfilename = QStringLiteral("dumFuseL500.hex");
    s.lockfilename = QStringLiteral("dumLock500.hex");
    s.ThisEEpromfile = QString::fromLatin1(ThisEeprom);

    const QDir dir(QDir(firmwareroot()).filePath(folder));
    const QString stem = folder.left(11);
    struct Wanted {
        QString pattern;
        QString *variable;
    };
    const Wanted wanted[] = {
        {QStringLiteral("??") + stem + QStringLiteral(".hex"), &s.hexfilename},
        {QStringLiteral("??") + stem + QStringLiteral(".eep"), &s.eepfilename},
        {QStringLiteral("AAversiCalibr.sys"), &s.calibsysfilename},
        {QStringLiteral("AAversiFuseLfile.hex"), &s.fuselfilename},
        {QStringLiteral("AAversiFuseHfile.hex"), &s.fusehfilename},
        {QStringLiteral("AAversiLockfile.hex"), &s.lockfilename},
    };
    for (const Wanted &w : wanted) {
        // An empty folder name searches nothing, so all six entries are reported missing and
        // missing ends at 6.
        const QStringList found = folder.isEmpty() ? QStringList()
                                                   : dir.entryList({w.pattern}, QDir::Files, QDir::Name);
        if (found.isEmpty()) {
            v.filebox += QStringLiteral("missing file") + CrLf;
            ++v.missing;
        } else {
            // Of several matches the first by name is taken; the list shows its bare name, the set
            // gets its full path.
            v.filebox += found.first() + CrLf;
            *w.variable = dir.filePath(found.first());
        }
    }
    return v;
}

} // namespace firmware::serialbook
