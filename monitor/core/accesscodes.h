#pragma once
// The factory access codes of the password gate. They are settings of kaliver.ini in the data
// folder, group [AccessCodes]: code77 (factory settings), code79 (nozzle calibration) and
// code88 (firmware functions 88, 89 and 90), each a salted hash (secrethash.h). A missing key
// holds the code the pumps were delivered with.

#include <QString>

namespace core {

// The settings file.
QString kaliverinipath();
// The settings key of a gate code ("AccessCodes/code77"); empty for codes without a factory code.
QString accesscodekey(qint32 code);
// True when entry is the factory code of code (77, 79, 88, 89, 90). Never logs the entry.
bool checkaccesscode(qint32 code, const QString &entry);

} // namespace core
