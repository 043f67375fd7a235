#pragma once
// Intel HEX images of the pump's flash and EEPROM, read strictly: one reader for every image
// that is programmed, patched or checked. A file is accepted only when every line is a whole
// record (LF or CR LF, hex digits in either case), each checksum is right, each byte count
// agrees with the digits, the end record comes once and last with nothing after it but line
// ends, extended addresses (types 02 and 04) are 0, start addresses (03, 05) are skipped, and
// every data byte lies inside the memory; flash data records must also rise without overlap.
// An error names the line.
//
// The reader keeps the records in file order (the programming requests walk them) and a byte
// map of the memory. The emitter writes 16-byte records; the patch rewrites a record's data
// digits and checksum in place, leaving every other character of the file as it was.

#include <QByteArray>
#include <QList>
#include <QString>

namespace firmware {

enum class HexMemory { Flash, Eeprom };

int memorySize(HexMemory memory);   // 0x8000 or 0x400 bytes

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigit(char c);

namespace hexrecord {
inline constexpr int Data = 0x00;
inline constexpr int End = 0x01;
inline constexpr int ExtendedSegment = 0x02;
inline constexpr int StartSegment = 0x03;
inline constexpr int ExtendedLinear = 0x04;
inline constexpr int StartLinear = 0x05;
} // namespace hexrecord

struct HexRecord {
    int line = 0;            // 1-based line of the file
    qsizetype offset = 0;    // of its ':' in the file text
    int type = 0;
    int address = 0;         // the record's 16-bit address field
    QByteArray data;
};

struct HexImage {
    QList<HexRecord> records;   // every record in file order, the end record last
    QByteArray bytes;           // the memory; 0xff where no data record writes
    QByteArray written;         // per address: 1 where a data record writes, else 0
    qsizetype textSize = 0;     // characters of the file

    QList<HexRecord> dataRecords() const;
    bool isWritten(int address) const;
};

struct HexError {
    int line = 0;       // 0: the file as a whole
    QString what;
    QString text() const;   // "line 7: checksum ..." or just what
};

// False with the first fault in *error; *image is then left alone.
bool parseIntelHex(const QByteArray &text, HexMemory memory, HexImage *image, HexError *error);

// Reads and parses a file; the error names the file and the line.
bool readIntelHexFile(const QString &path, HexMemory memory, HexImage *image, QString *error,
                      QByteArray *text = nullptr);

// 16-byte records at multiples of 16 (a record stops short at an unwritten byte), CR LF, the
// end record last. An empty `written` means every byte.
QByteArray emitIntelHex(const QByteArray &bytes, const QByteArray &written = QByteArray());

// Rewrites data bytes offset .. offset + size - 1 of the record as upper-case digits in the
// file text, and its checksum. False, and the text untouched, when they do not fit the record
// or the text there is not that record.
bool patchRecord(QByteArray &text, const HexRecord &record, int offset, const QByteArray &bytes);

} // namespace firmware
