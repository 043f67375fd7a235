/*
 * Implements the strict Intel HEX reader, the emitter and the in-place record patch. parseIntelHex
 * walks the text line by line, decodes each record's hex pairs and checks length, checksum, type
 * and bounds. It builds a record list and a byte map of the memory, and hands over the image only
 * when the whole file passes. readIntelHexFile wraps it with a file read and a size cap, and
 * emitIntelHex produces records from a byte map. patchRecord relies on each record's stored offset
 * to rewrite that record's digits in the original text.
 */
#include "intelhex.h"

#include <QFile>
#include <QFileInfo>

namespace firmware {

namespace {

constexpr qint64 MaxFileSize = 4 * 1024 * 1024;   // far above any image of 32 KiB

// Two upper-case digits as bytes, used for patched data and checksums: 0x0a gives "0A".
QByteArray upperHex(quint8 value)
{
    return QByteArray::number(value, 16).rightJustified(2, '0').toUpper();
}

// The QString counterpart of upperHex for error messages; every caller passes a byte value, so the
// result has two digits.
QString twoHexDigits(int v)
{
    return QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

} // namespace

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Any value other than Flash gives the EEPROM size of 0x400 (1024 bytes); flash is 0x8000 (32768).
int memorySize(HexMemory memory)
{
    return memory == HexMemory::Flash ? 0x8000 : 0x400;
}

QList<HexRecord> HexImage::dataRecords() const
{
    QList<HexRecord> out;
    for (const HexRecord &r : records) {
        if (r.type == hexrecord::Data)
            out << r;
    }
    return out;
}

// Addresses outside the map, negative ones included, count as unwritten rather than failing.
bool HexImage::isWritten(int address) const
{
    return address >= 0 && address < written.size() && written.at(address) != 0;
}

QString HexError::text() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
}

bool parseIntelHex(const QByteArray &text, HexMemory memory, HexImage *image, HexError *error)
{
    const int size = memorySize(memory);
    HexImage out;
    // Both maps are sized to the memory, so the bounds check on data records below keeps every
    // index in range.
    out.bytes = QByteArray(size, char(0xff));
    out.written = QByteArray(size, '\0');
    out.textSize = text.size();
    int lineNo = 0;
    int dataEnd = 0;          // end of the last flash data record
    bool ended = false;
    // Captures lineNo by reference, so the error carries the line that is current when fail is
    // called.
    auto fail = [error, &lineNo](const QString &what) {
        if (error)
            *error = HexError{lineNo, what};
        return false;
    };

    qsizetype pos = 0;
    while (pos < text.size()) {
        ++lineNo;
        // A last line without an LF runs to the end of the text; next then equals the text size
        // and ends the loop.
        qsizetype end = text.indexOf('\n', pos);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype contentEnd = end;
        // A CR is stripped only when an LF actually follows it. A CR as the last byte of the text
        // stays in the line and is rejected just below.
        if (contentEnd > pos && text.at(contentEnd - 1) == '\r' && end < text.size())
            --contentEnd;   // CR LF
        const QByteArray line = text.mid(pos, contentEnd - pos);
        const qsizetype offset = pos;
        pos = next;

        // A CR that no LF follows ends no line here: say so rather than name it a bad digit.
        if (line.contains('\r'))
            return fail(QStringLiteral("line ends must be LF or CR LF"));
        // After the end record only empty lines, that is extra line ends, are allowed; any other
        // text there fails.
        if (ended) {
            if (!line.isEmpty())
                return fail(QStringLiteral("text after the end record"));
            continue;
        }
        if (line.isEmpty())
            return fail(QStringLiteral("empty line"));
        if (line.at(0) != ':')
            return fail(QStringLiteral("does not begin with ':'"));
        QByteArray raw;
        // The digits after ':' are decoded in pairs. For ":0", i is 1 and no second digit exists,
        // so lo is -1 and the odd-count error is reported rather than a bad-digit one.
        for (qsizetype i = 1; i < line.size(); i += 2) {
            const int hi = hexDigit(line.at(i));
            const int lo = i + 1 < line.size() ? hexDigit(line.at(i + 1)) : -1;
            if (hi < 0 || (i + 1 < line.size() && lo < 0))
                return fail(QStringLiteral("holds a character that is not a hexadecimal digit"));
            if (lo < 0)
                return fail(QStringLiteral("odd number of hexadecimal digits"));
            raw += char(hi * 16 + lo);
        }
        // Five bytes is the least a record can hold: count, two address bytes, type and checksum.
        if (raw.size() < 5)
            return fail(QStringLiteral("too short for a record"));
        const int count = quint8(raw.at(0));
        if (raw.size() != count + 5)
            return fail(QStringLiteral("byte count %1 does not agree with its %2 data bytes")
                            .arg(count).arg(raw.size() - 5));
        // All bytes, the checksum included, must sum to 0 modulo 256. For ":00000001FE" the sum is
        // 0xFF, and expected is 0xFE − 0xFF = 0xFF, the checksum that would have made the sum 0.
        quint8 sum = 0;
        for (char c : raw)
            sum += quint8(c);
        if (sum != 0) {
            const quint8 expected = quint8(quint8(raw.back()) - sum);
            return fail(QStringLiteral("checksum %1, expected %2").arg(twoHexDigits(quint8(raw.back())), twoHexDigits(expected)));
        }
        HexRecord r;
        r.line = lineNo;
        r.offset = offset;
        // The address field is big-endian: bytes 0x01 and 0xDF give 0x1df.
        r.address = (quint8(raw.at(1)) << 8) | quint8(raw.at(2));
        r.type = quint8(raw.at(3));
        r.data = raw.mid(4, count);
        switch (r.type) {
        case hexrecord::Data:
            // For EEPROM, a 16-byte record at 0x3f8 would end at 0x408, beyond 0x400, and fails.
            if (r.address + count > size)
                return fail(QStringLiteral("data at %1 to %2 lies outside the memory of %3 bytes")
                                .arg(QString::number(r.address, 16).toUpper(),
                                     QString::number(r.address + count - 1, 16).toUpper())
                                .arg(size));
            // Only flash records must rise. EEPROM records may overlap, and a later record then
            // overwrites the earlier bytes in the map.
            if (memory == HexMemory::Flash) {
                if (r.address < dataEnd)
                    return fail(QStringLiteral("data at %1 overlaps or goes below the record before")
                                    .arg(QString::number(r.address, 16).toUpper()));
                dataEnd = r.address + count;
            }
            for (int i = 0; i < count; ++i) {
                out.bytes[r.address + i] = r.data.at(i);
                out.written[r.address + i] = 1;
            }
            break;
        case hexrecord::End:
            if (count != 0)
                return fail(QStringLiteral("end record with data"));
            ended = true;
            break;
        case hexrecord::ExtendedSegment:
        case hexrecord::ExtendedLinear:
            if (count != 2)
                return fail(QStringLiteral("extended address record of %1 bytes").arg(count));
            // Only a zero extended address is accepted, so every data address is the 16-bit field
            // alone.
            if (r.data != QByteArray(2, '\0'))
                return fail(QStringLiteral("extended address %1 is not 0").arg(QString::fromLatin1(r.data.toHex().toUpper())));
            break;
        case hexrecord::StartSegment:
        case hexrecord::StartLinear:
            if (count != 4)
                return fail(QStringLiteral("start address record of %1 bytes").arg(count));
            break;
        default:
            return fail(QStringLiteral("record type %1 is not allowed").arg(twoHexDigits(r.type)));
        }
        // Every accepted record, the end record included, is kept in file order with its line and
        // offset.
        out.records << r;
    }
    if (!ended) {
        lineNo = qMax(1, lineNo);
        return fail(QStringLiteral("no end record"));
    }
    // *image is written only after the end-record check, so a failing parse leaves the caller's
    // image unchanged.
    if (image)
        *image = out;
    return true;
}

bool readIntelHexFile(const QString &path, HexMemory memory, HexImage *image, QString *error,
                      QByteArray *text)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be read (%2)").arg(name, f.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > MaxFileSize) {
        if (error)
            *error = QStringLiteral("%1: far too large for an image").arg(name);
        return false;
    }
    const QByteArray data = f.readAll();
    HexError e;
    if (!parseIntelHex(data, memory, image, &e)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, e.text());
        return false;
    }
    // The raw text is handed back only on success, for callers that patch records by their
    // offsets.
    if (text)
        *text = data;
    return true;
}

QByteArray emitIntelHex(const QByteArray &bytes, const QByteArray &written)
{
    // With an empty written map every byte counts as written; otherwise addresses past its end
    // count as unwritten.
    auto isWritten = [&](int a) { return written.isEmpty() || (a < written.size() && written.at(a)); };
    QByteArray out;
    const int size = int(bytes.size());
    // Each 16-byte chunk yields one record per run of written bytes, so a record never crosses a
    // 16-byte boundary. Written bytes 0–5 and 8–20 give records at 0 (6 bytes), 8 (8 bytes) and 16
    // (5 bytes).
    for (int chunk = 0; chunk < size; chunk += 16) {
        int a = chunk;
        const int chunkEnd = qMin(size, chunk + 16);
        while (a < chunkEnd) {
            if (!isWritten(a)) {
                ++a;
                continue;
            }
            int b = a;
            while (b < chunkEnd && isWritten(b))
                ++b;
            QByteArray raw;
            raw += char(b - a);
            raw += char((a >> 8) & 0xff);
            raw += char(a & 0xff);
            raw += char(hexrecord::Data);
            raw += bytes.mid(a, b - a);
            quint8 sum = 0;
            for (char c : raw)
                sum += quint8(c);
            // quint8(0x100 − sum) makes the record sum to 0; a sum of 0 gives 0x100, which is
            // truncated to 0.
            raw += char(quint8(0x100 - sum));
            out += ':' + raw.toHex().toUpper() + "\r\n";
            a = b;
        }
    }
    out += ":00000001FF\r\n";
    return out;
}

bool patchRecord(QByteArray &text, const HexRecord &record, int offset, const QByteArray &bytes)
{
    const int count = int(record.data.size());
    // The bytes must lie wholly inside the record: offset 15 with two bytes in a 16-byte record
    // fails.
    if (offset < 0 || offset + bytes.size() > count)
        return false;
    const qsizetype start = record.offset;
    // A record's text is ':' followed by two digits each for count, the two address bytes, type,
    // every data byte and the checksum: 1 + 2 × (count + 5) characters, 43 for 16 bytes. Data byte
    // i starts at character 9 + 2i, and the checksum at 9 + 2 × count.
    const qsizetype length = 1 + 2 * (count + 5);
    // The ':' test confirms that the stored offset still points at a record in this text.
    if (start < 0 || start + length > text.size() || text.at(start) != ':')
        return false;
    QByteArray patched = text.mid(start, length);
    for (int k = 0; k < bytes.size(); ++k)
        patched.replace(9 + 2 * (offset + k), 2, upperHex(quint8(bytes.at(k))));
    // fromHex skips characters that are not hex digits. A decoded size short of count + 4
    // therefore means the span was not all digits, and the patch is refused with the text
    // unchanged.
    const QByteArray raw = QByteArray::fromHex(patched.mid(1, 2 * (count + 4)));
    if (raw.size() != count + 4)
        return false;
    quint8 sum = 0;
    for (char c : raw)
        sum += quint8(c);
    // The new checksum covers count, address, type and the patched data. For count 1 at 0x1df with
    // byte 0x3C the sum is 0x11D, whose low byte 0x1D gives the checksum 0xE3.
    patched.replace(9 + 2 * count, 2, upperHex(quint8(0x100 - sum)));
    // The replacement has the same length as the original, so the offsets of all other records in
    // text stay valid.
    text.replace(start, length, patched);
    return true;
}

} // namespace firmware
