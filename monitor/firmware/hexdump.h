#pragma once
// The developer window's views of firmware files: Intel HEX records dumped as checked hex and
// ASCII lines, and the calibration list shown and saved as it stands. A dump reads whatever the
// file holds, record by record between the ':' characters (it checks, it does not refuse): a
// record whose checksum is wrong is shown all the same, and the dump tells so once. Records end
// with LF or CR LF; digits may be of either case.

#include <QByteArray>
#include <QString>

namespace firmware {

// A line's hex part followed by six blanks and its ASCII column: cells of three characters
// from the start while a cell begins more than three characters before the end; a cell is a
// blank when it begins with two blanks, else the character of its two digits (32 to 127, else
// '.').
QString maakasc(const QString &hexPart);

// The dump of one record text (from its ':' to before the next ':'): one line for up to 16
// data bytes, two joined by CR LF for more. *checksumOk tells whether the record's checksum
// is right.
QString maakregel(const QString &record, bool *checksumOk = nullptr);

struct HexDump {
    QString text;             // each record's dump followed by CR LF
    bool checksumInvalid = false;
    int records = 0;
};

// Every record of a file but the one after the last ':' (the end record); texts of 10
// characters or fewer are passed over.
HexDump dumpHexFile(const QByteArray &file);

// A calibration list as the developer window shows it: every line as it stands, each followed
// by CR LF.
QString calibrationListText(const QByteArray &file);

// Saves the window's calibration list: each line of the text as it stands, ended by CR LF (no
// empty line is added after a text that ends with a line end). False with "wrong data" when the
// text does not begin with "re", or with the write's error; the file is then as it was.
bool saveCalibrationListText(const QString &path, const QString &text, QString *error);

} // namespace firmware
