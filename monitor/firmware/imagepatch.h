#pragma once
// Writing one pump's own values into an EEPROM image before it is programmed: its calibration
// bytes (the lines of thispumpcalibr.sys) in an upgrade, its identity record and special-dewar
// values in production. Each value is a filled calibration line, "re <addr> <count>;comment*"
// followed by the bytes in hexadecimal. The image is patched in place: the data digits of the
// record that holds the address and that record's checksum; every other character stays. A run
// either leaves the image with every line applied or deletes it, so that no half-patched image
// can be programmed.

#include "firmwarelog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace firmware {

struct PatchLine {
    int address = 0;
    int count = 0;
    QByteArray bytes;
};

enum class PatchLineResult { Ok, Malformed, Unreadable };

// Reads a filled line: the address between the first two blanks, the count between the second
// blank and the next ';', byte k at position 3k of the text after the next '*' (either case).
// Malformed: a blank, ';' or '*' is missing; Unreadable: a number cannot be read.
PatchLineResult parsePatchLine(const QString &line, PatchLine *out);

// The filled lines of the production identity: the identity box's line, the special dewar's
// height value, and from version 862 on its volume.
QStringList identityPatchLines(const QString &identityLine, int specialdewarcal,
                               int specialdewarliters, int versionBeingProgrammed);

class ImagePatcher {
public:
    // Where the routine reports: 1 the port-test window's log, 3 the AVR programmer window's,
    // 4 the bootload window's; any other value writes no progress.
    ImagePatcher(LogSink &log, int scherm) : m_log(log), m_scherm(scherm) {}

    // Patches every line of the calibration backup into the image (both full paths; an empty
    // image path means no image was chosen). True when the image holds them all; otherwise the
    // image no longer exists (unless none was chosen).
    bool putPumpCalibrSysInThiseepromfile(const QString &imagePath, const QString &calibrationPath);
    // Patches the identity and special-dewar lines.
    bool putPumpSerianlnrInThiseepromfile(const QString &imagePath, const QString &identityLine,
                                          int specialdewarcal, int specialdewarliters,
                                          int versionBeingProgrammed);

private:
    bool run(const QString &imagePath, const QStringList &lines);
    bool readImage(const QString &imagePath, QByteArray *text);
    bool fail(const QString &imagePath);
    void close();
    void progress(const QString &mark);

    LogSink &m_log;
    int m_scherm;
};

} // namespace firmware
