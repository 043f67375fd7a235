/*
 * Turns an Intel HEX file's text into a readable dump and passes the calibration list text through
 * for showing and saving. dumpHexFile cuts the text at each ':' and hands each record of at least
 * 11 characters to maakregel. maakregel splits the record into its length, address, type, data and
 * checksum fields, checks the checksum by summing byte values, and lays the data out as hex cells.
 * maakasc then appends an ASCII column to each cell row. The dump counts the records and keeps one
 * flag that is set once any checksum fails.
 */
#include "hexdump.h"

#include "firmwaretexts.h"
#include "intelhex.h"
#include "textfiles.h"

#include <QStringList>

namespace firmware {

namespace {

const QString SixBlanks(6, QLatin1Char(' '));
// A record needs ':' plus two length, four address, two type and two checksum digits, which makes
// 11 characters.
constexpr int MinimumRecordText = 11;

// The value of two digits; -1 when they are not hexadecimal digits.
int byteValue(const QString &text, int at)
{
    // Both digits must lie inside the text. For example, at 4 in a 5-character text only one digit
    // is left, so the result is -1.
    if (at + 1 >= text.size())
        return -1;
    const int hi = hexDigit(text.at(at).toLatin1());
    const int lo = hexDigit(text.at(at + 1).toLatin1());
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Cuts the text or pads it with blanks to exactly width characters, so the ASCII column starts at
// the same place on every dump line.
QString fitted(const QString &text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

} // namespace

QString maakasc(const QString &hexPart)
{
    QString ascii;
    // Each cell is two digits and a blank, as maakregel builds them. For the 52-character one-line
    // part, the last cell read begins at 48, so the checksum pair at 50 is left out of the ASCII
    // column.
    for (int at = 0; at + 3 < hexPart.size(); at += 3) {
        // The padding that fitted adds shows as a blank rather than '.'.
        if (hexPart.mid(at, 2) == QLatin1String("  ")) {
            ascii += QLatin1Char(' ');
            continue;
        }
        const int v = byteValue(hexPart, at);
        // Digits that are not hexadecimal give -1 and so show as '.'.
        ascii += v >= 32 && v <= 127 ? QChar(v) : QLatin1Char('.');
    }
    return hexPart + SixBlanks + ascii;
}

QString maakregel(const QString &record, bool *checksumOk)
{
    QString r = record;
    // Line ends are stripped first so that right(2) reaches the checksum digits.
    while (r.endsWith(QLatin1Char('\n')) || r.endsWith(QLatin1Char('\r')))
        r.chop(1);
    // Fixed offsets after the ':' at position 0.
    const QString ll = r.mid(1, 2);
    const QString aaaa = r.mid(3, 4);
    const QString tt = r.mid(7, 2);
    const QString rest = r.mid(9);
    const QString cc = rest.right(2);
    // qMax keeps the data empty for a record too short to hold any data.
    const QString data = rest.left(qMax(0, int(rest.size()) - 2));

    // The checksum, by value: the bytes from the length to the last data byte and the
    // checksum itself add up to a multiple of 256.
    int sum = 0;
    bool readable = true;
    for (const QString &field : {ll, aaaa.left(2), aaaa.mid(2), tt}) {
        const int v = byteValue(field, 0);
        // A field that is not hexadecimal marks the record unreadable but adds 0, so the sum still
        // runs to the end.
        readable &= v >= 0;
        sum += qMax(0, v);
    }
    for (int i = 0; i + 1 < data.size(); i += 2) {
        const int v = byteValue(data, i);
        readable &= v >= 0;
        sum += qMax(0, v);
    }
    const int check = byteValue(cc, 0);
    // Example: length 02, address 0000, type 00 and data 1234 sum to 0x02 + 0x12 + 0x34 = 0x48.
    // The checksum must then be 0xB8, because (0x48 + 0xB8) & 0xff is 0. An odd count of data
    // digits fails as well.
    if (checksumOk)
        *checksumOk = readable && check >= 0 && data.size() % 2 == 0 && ((sum + check) & 0xff) == 0;

    QString h;
    for (int i = 0; i + 1 < data.size(); i += 2)
        h += data.mid(i, 2) + QLatin1Char(' ');
    const QString head = ll + QLatin1Char(' ') + aaaa + QLatin1Char(' ') + tt + QStringLiteral(" . ");
    // An unreadable length gives -1 and also takes this one-line path.
    if (byteValue(ll, 0) <= 16)
        return head + maakasc(fitted(h, 50) + cc);
    // Above 16 bytes the cell text is split at its middle; 32 bytes give 96 characters, 48 per
    // half. Both halves come to 51 characters, and the 13-character continuation prefix matches
    // the head's width, so the columns line up.
    const int half = int(h.size()) / 2;
    return head + maakasc(fitted(h.left(half), 50) + QLatin1Char(' ')) + CrLf + QStringLiteral("           . ")
         + maakasc(fitted(h.mid(half), 49) + cc);
}

HexDump dumpHexFile(const QByteArray &file)
{
    HexDump dump;
    const QString text = QString::fromLatin1(file);
    // Latin-1 maps each byte to one character, so positions in the text match positions in the
    // file.
    qsizetype at = text.indexOf(QLatin1Char(':'));
    while (at >= 0) {
        const qsizetype next = text.indexOf(QLatin1Char(':'), at + 1);
        if (next < 0)
            break;   // the record after the last ':' is the end record
        const QString record = text.mid(at, next - at);
        // Shorter stretches, such as a ':' inside stray text, are neither dumped nor counted.
        if (record.size() >= MinimumRecordText) {
            bool ok = true;
            dump.text += maakregel(record, &ok) + CrLf;
            // The flag stays set once any record fails.
            dump.checksumInvalid |= !ok;
            ++dump.records;
        }
        at = next;
    }
    return dump;
}

QString calibrationListText(const QByteArray &file)
{
    QString text;
    for (const QString &line : splitLines(file))
        text += line + CrLf;
    return text;
}

bool saveCalibrationListText(const QString &path, const QString &text, QString *error)
{
    if (!text.startsWith(QLatin1String("re"))) {
        if (error)
            *error = QStringLiteral("wrong data");
        return false;
    }
    // Lines are split again from the text's Latin-1 bytes, so characters beyond Latin-1 do not
    // keep their value.
    return writeTextLines(path, splitLines(text.toLatin1()), error);
}

} // namespace firmware
