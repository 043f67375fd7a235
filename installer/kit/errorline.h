#pragma once
// What the installer, setup.exe, st6unst and brevokpack say on the error output. Their lines carry
// the caller's values (paths of the environment and the command line, a package's title, what a
// program they started said): every byte of a line that is no printable ASCII is shown as \xNN,
// as in the line said without a display (nodisplay.h), so that no control character of theirs
// reaches the terminal and no line end of theirs starts a line of its own. The lines given are
// the program's own, each printed on a line of its own.

#include <QByteArray>
#include <QStringList>

namespace installer {

// "<program>: <first line>", then each further line, each ended by a line end, as shown.
QByteArray errorLines(const QString &program, const QStringList &lines);
// Writes them to stderr at once.
void sayOnStderr(const QString &program, const QStringList &lines);

} // namespace installer
