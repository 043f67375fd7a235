/*
 * Runs the Intel HEX reader and package extraction on arbitrary bytes and returns a text naming
 * the first broken rule found, or an empty text. intelHex parses the input for flash and then for
 * EEPROM: a rejection must point to a line inside the file, and an accepted image must come back
 * unchanged through the emitter and must still parse after a same-length patch of its first
 * nonempty data record. package writes the bytes as a package, extracts six fixed names next to
 * it, then checks and deletes everything in the folder, so the next input starts from an empty
 * folder again.
 */
#include "fuzzentries.h"

#include "intelhex.h"
#include "package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fuzzentries {

QString intelHex(const QByteArray &data)
{
    for (const firmware::HexMemory memory : {firmware::HexMemory::Flash, firmware::HexMemory::Eeprom}) {
        firmware::HexImage image;
        firmware::HexError error;
        if (!firmware::parseIntelHex(data, memory, &image, &error)) {
            // Lines are counted as newlines plus one, so a last line with no newline still counts.
            const int lines = int(data.count('\n')) + 1;
            if (error.line < 1 || error.line > lines || error.what.isEmpty())
                return QStringLiteral("rejection names line %1 of %2: %3").arg(error.line).arg(lines).arg(error.what);
            // A rejection that names a valid line is a correct outcome; the other memory is still
            // tried.
            continue;
        }
        const int size = firmware::memorySize(memory);
        // Both the bytes and the written map must cover the whole memory, whatever the file wrote.
        if (image.bytes.size() != size || image.written.size() != size)
            return QStringLiteral("byte map of the wrong size");
        firmware::HexImage again;
        if (!firmware::parseIntelHex(firmware::emitIntelHex(image.bytes, image.written), memory, &again, nullptr))
            return QStringLiteral("the emitted image is rejected");
        if (again.bytes != image.bytes || again.written != image.written)
            return QStringLiteral("the emitted image maps other bytes");
        const QList<firmware::HexRecord> records = image.dataRecords();
        for (const firmware::HexRecord &r : records) {
            if (r.data.isEmpty())
                continue;
            QByteArray patched = data;
            // One or two 0xA5 bytes at offset 0, never more than the record holds.
            const QByteArray bytes(int(r.data.size()) > 1 ? 2 : 1, '\xa5');
            if (!firmware::patchRecord(patched, r, 0, bytes))
                return QStringLiteral("a record's own bytes do not fit it");
            // A patch must rewrite digits in place, never add or drop characters.
            if (patched.size() != data.size())
                return QStringLiteral("the patch changed the file's length");
            firmware::HexImage after;
            if (!firmware::parseIntelHex(patched, memory, &after, nullptr))
                return QStringLiteral("the patched image is rejected");
            break;   // one patch per input is enough
        }
    }
    return QString();
}

QString package(const QByteArray &data, const QString &emptyFolder)
{
    const QDir dir(emptyFolder);
    const QString pak = dir.filePath(QStringLiteral("fuzz.pak"));
    {
        QFile f(pak);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return QStringLiteral("cannot write the package");
    }
    const QStringList names{"a.hex", "a.eep", "a.sys", "h.hex", "l.hex", "k.hex"};
    QStringList paths;
    for (const QString &n : names)
        paths << dir.filePath(n);
    // No logs are passed.
    firmware::PackageReader reader(nullptr, nullptr);
    reader.ExtractFiles(pak, paths);
    // Hidden files, system files and folders are listed too, so nothing the extraction creates
    // escapes the check.
    const QFileInfoList found = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot);
    QString problem;
    for (const QFileInfo &fi : found) {
        if (fi.fileName() == QLatin1String("fuzz.pak"))
            continue;
        if (!names.contains(fi.fileName()))
            problem = QStringLiteral("unexpected file %1").arg(fi.fileName());
        else if (fi.size() > data.size())
            problem = QStringLiteral("%1 is larger than the package").arg(fi.fileName());
        // Every entry found is removed, even an expected one, so the folder ends empty; if several
        // are wrong, the last one found is reported.
        QFile::remove(fi.filePath());
    }
    QFile::remove(pak);
    return problem;
}

} // namespace fuzzentries
