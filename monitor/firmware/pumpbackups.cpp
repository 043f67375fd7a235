/*
 * Files, finds and compares pump calibration backups by identity, naming each file from the
 * identity's upper-case hex digits. Copies go through copyReplacing. Marker lines decide whether a
 * driver read may become a pump's own backup or must be set apart. newest chooses between the
 * shared file and the pump's own, first by content and then by modification time, allowing two
 * seconds for clocks. differences and erasedlines pair the lines of two backups, each line split
 * at its first '*'. Removing a file that is already gone counts as success.
 */
#include "pumpbackups.h"

#include "calibrationlist.h"
#include "fileset.h"
#include "identitytext.h"
#include "textfiles.h"
#include "upgrademarkers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace firmware::pumpbackups {

namespace {

// File times within this of the clock count as now: some file systems round them up.
constexpr int ClockSlackSeconds = 2;

QString named(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(NamedBackup));
}

void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

bool removefile(const QString &path, QString *why)
{
    // A file that is already missing counts as removed; otherwise errno from the failed remove
    // gives the reason.
    if (QFile::remove(path) || !QFileInfo::exists(path))
        return true;
    tell(why, QStringLiteral("cannot remove ") + QFileInfo(path).fileName() + QStringLiteral(": ")
                  + QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

QString filename(const QByteArray &identity)
{
    return QStringLiteral("thispumpcalibr_") + QString::fromLatin1(identity.toHex().toUpper()) + QStringLiteral(".sys");
}

QString path(const QString &folder, const QByteArray &identity)
{
    return QDir(folder).filePath(filename(identity));
}

std::optional<QByteArray> fromSerialText(const QString &text)
{
    // The model letter may itself be a blank: only what follows the identity is trimmed.
    QString t = text;
    // The text is one letter plus (IdentitySize - 1) groups of a blank and two digits, 3 *
    // IdentitySize - 2 characters: 22 for "C 19 06 00 42 21 01 02". Only blanks past that length
    // are chopped, so a blank letter at the front survives.
    while (t.size() > 3 * IdentitySize - 2 && t.back().isSpace())
        t.chop(1);
    // The letter becomes the identity's first byte unchanged, so it must fit in one byte.
    if (t.size() != 3 * IdentitySize - 2 || t.at(0).unicode() > 0xff)
        return std::nullopt;
    QByteArray identity(1, char(t.at(0).unicode()));
    for (int k = 1; k < IdentitySize; ++k) {
        // Group k has its blank at 3k - 2 and its digits at 3k - 1 and 3k: k = 1 reads the blank
        // at 1 and "19" at 2 and 3.
        const QString pair = t.mid(3 * k - 1, 2);
        bool ok = false;
        const int value = pair.toInt(&ok, 16);
        // Each pair must follow a single blank and read as hexadecimal; a leading '+', which toInt
        // would accept, is refused.
        if (t.at(3 * k - 2) != QLatin1Char(' ') || !ok || pair.size() != 2 || pair.startsWith(QLatin1Char('+')))
            return std::nullopt;
        identity += char(value);
    }
    return identity;
}

std::optional<QByteArray> identityOf(const QString &backupPath)
{
    QStringList lines;
    if (!QFileInfo(backupPath).isFile() || !readTextLines(backupPath, &lines))
        return std::nullopt;
    return backupIdentity(lines);
}

bool namesapump(const QString &backupPath)
{
    const std::optional<QByteArray> identity = identityOf(backupPath);
    // An identity that is read but names no pump counts the same as none.
    return identity && namespump(*identity);
}

QString described(const QString &backupPath)
{
    const QFileInfo file(backupPath);
    const QDateTime written = file.lastModified();
    QString text = file.fileName() + QStringLiteral(", written ") + written.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    // The two seconds of slack keep a file just written, on a file system that rounds times up,
    // from being flagged.
    if (written > QDateTime::currentDateTime().addSecs(ClockSlackSeconds))
        text += QStringLiteral(" (this time lies in the future)");
    return text;
}

bool marked(const QString &markerPath, const QByteArray &identity)
{
    for (const markers::Marker &m : markers::read(markerPath)) {
        // One marker naming the identity is enough.
        if (markers::names(m, identity))
            return true;
    }
    return false;
}

bool keep(const QString &folder, const QByteArray &identity, const QString &backupPath, QString *why)
{
    if (!namespump(identity)) {
        tell(why, QStringLiteral("no calibration backup of its own: the identity ") + identityTold(identity));
        return false;
    }
    const QString own = path(folder, identity);
    // When the read already is the pump's own file, the copy onto itself is skipped; absolute
    // paths make relative and absolute spellings compare equal.
    if (QFileInfo(own).absoluteFilePath() == QFileInfo(backupPath).absoluteFilePath())
        return true;
    if (!copyReplacing(backupPath, own)) {
        tell(why, QStringLiteral("cannot write ") + filename(identity));
        return false;
    }
    return true;
}

QString readapart(const QString &folder, const QByteArray &identity)
{
    return QDir(folder).filePath(QStringLiteral("thispumpcalibr_") + QString::fromLatin1(identity.toHex().toUpper())
                                 + QStringLiteral("_read.sys"));
}

bool keepread(const QString &folder, const QString &markerPath, const QByteArray &identity, const QString &backupPath,
              QString *why, QString *apart)
{
    // Unmarked pumps take the plain keep path, and so does an identity naming no pump, which keep
    // refuses with its reason.
    if (!namespump(identity) || !marked(markerPath, identity))
        return keep(folder, identity, backupPath, why);
    // Its firmware runs, but an upgrade of it did not end: what it answered may be what a cut or
    // erased EEPROM holds. The read is no backup, not even thispumpcalibr.sys.
    const QString kept = readapart(folder, identity);
    // Even when it cannot be set apart, the read is removed, so the marked pump's read does not
    // stay under backupPath.
    if (!copyReplacing(backupPath, kept)) {
        removefile(backupPath, nullptr);
        tell(why, QStringLiteral("the calibration read is not kept: ") + QFileInfo(kept).fileName()
                      + QStringLiteral(" cannot be written"));
        return false;
    }
    QString removed;
    removefile(backupPath, &removed);
    if (apart)
        *apart = kept;
    tell(why, QStringLiteral("the calibration read is no backup of this pump: ") + QFileInfo(markerPath).fileName()
                  + QStringLiteral(" names it, an upgrade of it did not end and its EEPROM may be erased or cut; the read is "
                                   "kept apart in ")
                  + QFileInfo(kept).fileName() + QStringLiteral(", its own backup ") + filename(identity)
                  + QStringLiteral(" stays as it is"));
    // The result is false even when the move worked; the caller learns from why and *apart that
    // the read did not become a backup.
    return false;
}

QStringList differences(const QString &backupPath, const QString &readPath)
{
    QStringList backup, read;
    readTextLines(backupPath, &backup);
    readTextLines(readPath, &read);
    // Text before the first '*' names the line and the trimmed text after it holds the bytes; a
    // line with no '*', or with one at the start, is skipped.
    const auto split = [](const QStringList &lines) {
        QList<std::pair<QString, QString>> out;
        for (const QString &line : lines) {
            const qsizetype star = line.indexOf(QLatin1Char('*'));
            if (star > 0)
                out.append({line.left(star), line.mid(star + 1).trimmed()});
        }
        return out;
    };
    const auto held = split(backup);
    QStringList told;
    // Only the read's lines are walked, so a line that the backup has but the read lacks is not
    // reported. When names repeat, the backup's last matching line wins.
    for (const auto &[what, bytes] : split(read)) {
        QString before = QStringLiteral("none");
        for (const auto &[w, b] : held) {
            if (w == what)
                before = b;
        }
        if (before != bytes)
            told << what + QStringLiteral(": backup ") + before + QStringLiteral(", read ") + bytes;
    }
    return told;
}

QStringList erasedlines(const QString &readPath, const QString &backupPath)
{
    // The filled lines of a file: what each line reads, and the bytes it holds.
    const auto filled = [](const QString &path) {
        QList<std::pair<QString, QByteArray>> out;
        QStringList lines;
        if (path.isEmpty() || !readTextLines(path, &lines))
            return out;
        for (const QString &line : lines) {
            const qsizetype star = line.indexOf(QLatin1Char('*'));
            // Decoding to bytes lets cells be compared one by one; fromHex skips characters that
            // are not hex digits, such as the separating blanks.
            if (star > 0)
                out.append({line.left(star), QByteArray::fromHex(line.mid(star + 1).toLatin1())});
        }
        return out;
    };
    const auto held = filled(backupPath);
    QStringList told;
    for (const auto &[what, bytes] : filled(readPath)) {
        ReadRange range;
        // The identity line's bytes are never listed.
        if (parseReadLine(what, &range) && range.address == IdentityAddress)
            continue;
        std::optional<QByteArray> before;
        for (const auto &[w, b] : held) {
            if (w == what)
                before = b;
        }
        // Without the backup's values, a line counts only when it reads erased whole: a pump's
        // own calibration may hold a cell or two of 0xFF, an EEPROM cut erases every cell after it.
        bool erased = !bytes.isEmpty() && !before;
        for (int i = 0; i < bytes.size(); ++i) {
            if (before ? bytes.at(i) == '\xff' && (i >= before->size() || before->at(i) != '\xff') : bytes.at(i) != '\xff') {
                erased = bool(before);
                break;
            }
        }
        if (erased)
            told << what + QStringLiteral(": ") + QString::fromLatin1(bytes.toHex(' ').toUpper());
    }
    return told;
}

bool writtenafter(const QString &path, const QString &other)
{
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(ClockSlackSeconds);
    const QDateTime at = QFileInfo(path).lastModified();
    const QDateTime otherat = QFileInfo(other).lastModified();
    // A file dated more than two seconds ahead cannot be ordered against the other, so either such
    // time gives false.
    return at > otherat && at <= ahead && otherat <= ahead;
}

QString keepdated(const QString &folder, const QByteArray &identity, const QString &what, const QString &path,
                  QString *why)
{
    // The name carries the file's own modification time, not the time of copying, so two copies of
    // one unchanged file share a name and the later replaces the earlier.
    const QString name = QStringLiteral("thispumpcalibr_") + QString::fromLatin1(identity.toHex().toUpper()) + QLatin1Char('_')
                       + what + QLatin1Char('_')
                       + QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".sys");
    if (copyReplacing(path, QDir(folder).filePath(name)))
        return name;
    tell(why, QStringLiteral("cannot write ") + name);
    return QString();
}

void dropapart(const QString &folder, const QByteArray &identity)
{
    removefile(readapart(folder, identity), nullptr);
}

Newest newest(const QString &folder, const QByteArray &identity)
{
    // An identity naming no pump gets neither file.
    if (!namespump(identity))
        return {};
    const QFileInfo own(path(folder, identity));
    const QFileInfo thisone(named(folder));
    const bool hasown = own.isFile();
    // thispumpcalibr.sys counts only when its identity line holds exactly this identity.
    const bool hasnamed = thisone.isFile() && identityOf(thisone.filePath()) == identity;
    if (!hasnamed)
        return {hasown ? std::optional<QString>(own.filePath()) : std::nullopt, std::nullopt};
    if (!hasown)
        return {thisone.filePath(), std::nullopt};
    QStringList ownlines, namedlines;
    // Equal lines mean one calibration, so the pump's own backup is returned alone; if either file
    // cannot be read, the times decide.
    if (readTextLines(own.filePath(), &ownlines) && readTextLines(thisone.filePath(), &namedlines) && ownlines == namedlines)
        return {own.filePath(), std::nullopt};
    // A copy of a pump's backup is as old as the read it copies, to the clock's grain: the same
    // time, or one ahead of the clock, tells nothing of which values are the newer.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(ClockSlackSeconds);
    const QDateTime ownat = own.lastModified();
    const QDateTime namedat = thisone.lastModified();
    // Own backup and shared file both at 10:00:00, for example: own becomes file and
    // thispumpcalibr.sys the rival.
    if (ownat == namedat || ownat > ahead || namedat > ahead)
        return {own.filePath(), thisone.filePath()};
    // Otherwise the later one wins: shared at 10:05, own at 10:00 gives thispumpcalibr.sys.
    return {namedat > ownat ? thisone.filePath() : own.filePath(), std::nullopt};
}

bool saveNamed(const QString &folder, QString *why)
{
    const std::optional<QByteArray> identity = identityOf(named(folder));
    // Nothing to save counts as success: no readable identity, one naming no pump, or a pump that
    // already has its own backup, which is never overwritten here.
    if (!identity || !namespump(*identity) || QFileInfo::exists(path(folder, *identity)))
        return true;
    if (copyReplacing(named(folder), path(folder, *identity)))
        return true;
    tell(why, QStringLiteral("cannot write ") + filename(*identity));
    return false;
}

bool removeNamed(const QString &folder, QString *why)
{
    // The shared file is removed only after the save succeeded, so a pump's only copy of its
    // calibration is not removed with it.
    return saveNamed(folder, why) && removefile(named(folder), why);
}

bool forget(const QString &folder, const QString &markerPath, const QByteArray &identity, QString *why)
{
    // A pump without its own backup needs no removal, and that counts as success.
    if (!namespump(identity) || !QFileInfo::exists(path(folder, identity)))
        return true;
    if (marked(markerPath, identity)) {
        tell(why, filename(identity) + QStringLiteral(" stays as it is: an upgrade of this pump did not end"));
        return false;
    }
    return removefile(path(folder, identity), why);
}

bool writtenOn(const QString &folder, const QByteArray &identity, const QDate &day)
{
    const QFileInfo info(path(folder, identity));
    // Only the calendar day of the local modification time is compared.
    return namespump(identity) && info.isFile() && info.lastModified().date() == day;
}

bool anyStands(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList({QStringLiteral("thispumpcalibr_*.sys")}, QDir::Files)) {
        // A valid name is "thispumpcalibr_" (15 characters), sixteen digits and ".sys", 35
        // characters in all for eight bytes. The length test therefore also passes over the _read
        // and dated copies.
        const QString digits = name.mid(15, 2 * IdentitySize);
        if (name.size() == 15 + 2 * IdentitySize + 4 && namespump(QByteArray::fromHex(digits.toLatin1())))
            return true;
    }
    return false;
}

} // namespace firmware::pumpbackups
