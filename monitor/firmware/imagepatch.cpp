/*
 * Applies filled patch lines to an Intel HEX EEPROM image file on disk, taken either from a
 * calibration backup file or from identity values built in memory. Both public entry points end in
 * run. run parses each line with parsePatchLine and reads and strictly parses the image once, on
 * the first usable line. It rewrites the digits of every data record that holds the line's address
 * through patchRecord, and saves the text only when something changed. Every failure path goes
 * through fail or close, which report to the log according to m_scherm and, except for an empty
 * image path, delete the image.
 */
#include "imagepatch.h"

#include "clock.h"
#include "dialogs.h"
#include "firmwaretexts.h"
#include "intelhex.h"
#include "textfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace firmware {

namespace {

// run skips lines shorter than this without a mark or an error; "re 1 1;*" has 8 characters and is
// passed over, so blank and short filler lines in a backup do no harm.
constexpr int MinimumPatchLine = 9;
constexpr int ImageReads = 3;
constexpr int ImageReadPauseMs = 500;

// Accepts only a non-empty, non-negative hexadecimal number after trimming blanks. toInt with base
// 16 also takes a leading sign, so "-1" parses but is rejected by the v < 0 test; on failure
// *value is left unchanged.
bool parseHexNumber(const QString &text, int *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.toInt(&ok, 16);
    if (!ok || t.isEmpty() || v < 0)
        return false;
    *value = v;
    return true;
}

// Keeps only the low eight bits and pads to two upper-case digits: 0x1ab gives "AB", 5 gives "05".
QString hexByte(int value)
{
    return QString::number(value & 0xff, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

} // namespace

PatchLineResult parsePatchLine(const QString &line, PatchLine *out)
{
    // Each search starts after the previous mark, so the marks must come in the order blank,
    // blank, ';', '*'. For "re 1df 1; specialdewartal*3C", blank1 is 2, blank2 is 6, the semicolon
    // is at 8 and the star follows the comment.
    const int blank1 = int(line.indexOf(QLatin1Char(' ')));
    const int blank2 = blank1 < 0 ? -1 : int(line.indexOf(QLatin1Char(' '), blank1 + 1));
    const int semicolon = blank2 < 0 ? -1 : int(line.indexOf(QLatin1Char(';'), blank2 + 1));
    const int star = semicolon < 0 ? -1 : int(line.indexOf(QLatin1Char('*'), semicolon + 1));
    if (star < 0)
        return PatchLineResult::Malformed;
    PatchLine p;
    // The address is the text between the two blanks ("1df" gives 0x1df) and the count is the text
    // up to the semicolon ("1"); failing to read either is Unreadable, not Malformed.
    if (!parseHexNumber(line.mid(blank1 + 1, blank2 - blank1 - 1), &p.address)
        || !parseHexNumber(line.mid(blank2 + 1, semicolon - blank2 - 1), &p.count))
        return PatchLineResult::Unreadable;
    const QString data = line.mid(star + 1);
    // Byte k is read from the two characters at 3k after the star, so bytes are expected to be
    // separated by one character, as in "3C 41". A count of 0 gives an empty byte list and still
    // returns Ok.
    for (int k = 0; k < p.count; ++k) {
        bool ok = false;
        const QString digits = data.mid(3 * k, 2);
        const int v = digits.toInt(&ok, 16);
        // The length test rejects a short or missing pair at the end of the data, and the sign
        // tests reject a pair such as "-1" or "+F" that toInt would otherwise accept.
        if (!ok || digits.size() != 2 || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            return PatchLineResult::Unreadable;
        p.bytes += char(v);
    }
    if (out)
        *out = p;
    return PatchLineResult::Ok;
}

// With version 861 the result has two lines; with 862 or higher a third line, for address 0x1ce,
// is appended. hexByte reduces each value to its low byte.
QStringList identityPatchLines(const QString &identityLine, int specialdewarcal,
                               int specialdewarliters, int versionBeingProgrammed)
{
    QStringList lines{identityLine, QStringLiteral("re 1df 1; specialdewartal*") + hexByte(specialdewarcal)};
    if (versionBeingProgrammed >= 862)
        lines << QStringLiteral("re 1ce 1; SpecialDewarLit*") + hexByte(specialdewarliters);
    return lines;
}

// The checks run in order: an empty image path only reports and closes, leaving nothing to delete;
// a missing calibration file deletes the image; an unreadable one goes through fail. Only then are
// its lines patched in.
bool ImagePatcher::putPumpCalibrSysInThiseepromfile(const QString &imagePath, const QString &calibrationPath)
{
    if (imagePath.isEmpty()) {
        platform::dialogs().message(QStringLiteral("ERROR, no ThisEEpromfile$ found"), Title);
        if (m_scherm == 1)
            m_log.textadd(QStringLiteral("no file created") + CrLf);
        close();
        return false;
    }
    QStringList lines;
    if (!QFile::exists(calibrationPath)) {
        platform::dialogs().message(QStringLiteral("ERROR, no thispumpcalibr.sys file found"), Title);
        if (m_scherm == 1)
            m_log.textadd(QStringLiteral("no file created") + CrLf);
        QFile::remove(imagePath);
        close();
        return false;
    }
    if (!readTextLines(calibrationPath, &lines))
        return fail(imagePath);
    return run(imagePath, lines);
}

bool ImagePatcher::putPumpSerianlnrInThiseepromfile(const QString &imagePath, const QString &identityLine,
                                                     int specialdewarcal, int specialdewarliters,
                                                     int versionBeingProgrammed)
{
    if (imagePath.isEmpty()) {
        platform::dialogs().message(QStringLiteral("ERROR, no ThisEEpromfile$ found"), Title);
        if (m_scherm == 1)
            m_log.textadd(QStringLiteral("no file created") + CrLf);
        close();
        return false;
    }
    // The identity lines are built in memory, so only the empty-path check comes before run.
    return run(imagePath, identityPatchLines(identityLine, specialdewarcal, specialdewarliters,
                                             versionBeingProgrammed));
}

// run writes "." for each usable line and "#" once that line has been patched, for modes 1, 3 and
// 4 only.
void ImagePatcher::progress(const QString &mark)
{
    if (m_scherm == 1 || m_scherm == 3 || m_scherm == 4)
        m_log.textadd(mark);
}

void ImagePatcher::close()
{
    if (m_scherm == 1 || m_scherm == 3 || m_scherm == 4)
        m_log.textadd(QStringLiteral(". READY ") + CrLf);
}

// Reports in mode-specific wording, deletes the image so that no partly patched file remains,
// closes the log and returns false, so callers can write return fail(path).
bool ImagePatcher::fail(const QString &imagePath)
{
    if (m_scherm == 3)
        m_log.textadd(QStringLiteral("ERROR") + CrLf + QStringLiteral("no file created") + CrLf);
    // Events are processed only when an application object exists, so pending events such as log
    // updates run in GUI use, and the function still works without one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (m_scherm == 1)
        m_log.textadd(QStringLiteral("no file created") + CrLf);
    QFile::remove(imagePath);
    close();
    return false;
}

// The image as text. A file that is not there (yet), or holds no ':' near its start, gets two
// more looks half a second apart before the patch gives up.
bool ImagePatcher::readImage(const QString &imagePath, QByteArray *text)
{
    for (int attempt = 1; attempt <= ImageReads; ++attempt) {
        QFile f(imagePath);
        if (f.open(QIODevice::ReadOnly)) {
            *text = f.readAll();
            // Only the first 52 bytes are searched for a ':'; a file that opens but has not yet
            // been written that far counts as not ready and is read again.
            if (text->left(52).contains(':'))
                return true;
        }
        if (attempt < ImageReads)
            platform::clock().wait(ImageReadPauseMs, true);
    }
    return false;
}

// text holds the file exactly as read and is changed in place. image is parsed from it once, and
// its record offsets stay valid across lines because patchRecord replaces two digits with two
// digits and never changes the text length.
bool ImagePatcher::run(const QString &imagePath, const QStringList &lines)
{
    QByteArray text;
    HexImage image;
    bool imageRead = false;
    bool changed = false;
    for (const QString &line : lines) {
        if (line.size() < MinimumPatchLine)
            continue;
        progress(QStringLiteral("."));
        PatchLine p;
        const PatchLineResult parsed = parsePatchLine(line, &p);
        // A Malformed line deletes the image and closes without the "no file created" message that
        // fail writes.
        if (parsed == PatchLineResult::Malformed) {
            QFile::remove(imagePath);
            close();
            return false;
        }
        if (parsed == PatchLineResult::Unreadable)
            return fail(imagePath);
        // The image is read lazily, so a list with no usable lines never touches the file and
        // returns true without rewriting it.
        if (!imageRead) {
            // Only a sound image is patched: a fault anywhere in it fails the run.
            if (!readImage(imagePath, &text) || !parseIntelHex(text, HexMemory::Eeprom, &image, nullptr))
                return fail(imagePath);
            imageRead = true;
        }
        // Every data record that holds the address takes the bytes; they must fit it.
        bool found = false;
        // When two data records cover the address, both are patched. A line whose bytes run past
        // the end of a record fails even when the next record holds the rest: two bytes at 0x1df
        // in a 16-byte record at 0x1d0 give offset 15, and 15 + 2 exceeds 16.
        for (const HexRecord &r : image.records) {
            const int size = int(r.data.size());
            if (r.type != hexrecord::Data || p.address < r.address || p.address >= r.address + size)
                continue;
            found = true;
            if (!patchRecord(text, r, p.address - r.address, p.bytes)) {
                m_log.textadd(CrLf + QStringLiteral("value in calibr.sys does not fit in EEprom file") + CrLf
                              + line + QStringLiteral(" = not valid") + CrLf
                              + (m_scherm == 1 ? CrLf : QString()));
                return fail(imagePath);
            }
        }
        // An address that no data record holds fails the run; no record is added.
        if (!found)
            return fail(imagePath);
        changed = true;
        progress(QStringLiteral("#"));
    }
    // QSaveFile writes to a temporary file and replaces the image only on commit, so a failed
    // write leaves the old image, which fail then deletes.
    if (changed) {
        QSaveFile out(imagePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return fail(imagePath);
    }
    close();
    return true;
}

} // namespace firmware
