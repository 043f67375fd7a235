#pragma once
// The firmware folder's text files (calibration lists, the calibration backup): lines are read
// with LF or CR LF and written with CR LF. A file is replaced only once it is written whole.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace firmware {

// The lines of a text; a last line without a line end counts, an empty last one does not.
QStringList splitLines(const QByteArray &text);

// False when the file cannot be read.
bool readTextLines(const QString &path, QStringList *lines);

// Writes the lines, each ended by CR LF, to a temporary file that then takes the name.
bool writeTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace firmware
