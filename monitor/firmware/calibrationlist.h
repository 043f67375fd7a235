#pragma once
// Calibration lists and the pump's calibration backup. A list (BrevokPump8_63.sys,
// ThisVerEEcal.sys) names the EEPROM ranges a pump keeps across an upgrade, one read line
// each ("re <addr> <count>;comment"), in sections opened by version headers; a pump reads every
// line up to the first header above its own version. The read-out fills each line with the
// pump's bytes into the backup thispumpcalibr.sys, which the image patch then writes into the
// new EEPROM image. Lines shorter than 9 characters are ignored wherever they stand.

#include "firmwarelog.h"
#include "identitytext.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace firmware {

enum class ListLineKind { Ignored, Read, Comment, Header };

ListLineKind classifyListLine(const QString &line);

// The decimal number the header's first four characters begin with (blanks skipped), else 0.
int headerValue(const QString &line);

// The read lines a pump at this version uses, in list order.
QStringList calibrationReadLines(const QStringList &list, int firmwareVersion);

struct ReadRange {
    int address = 0;
    int count = 0;
};
// The address and count of a read line: the hexadecimal texts between its first and second
// blank and after the second blank, in the part before any ';'.
bool parseReadLine(const QString &line, ReadRange *out);

// The "re" command that reads the range: "re 80 8".
QString readCommand(const ReadRange &range);

// The list line, "*", and each byte as two upper-case digits and a blank.
QString filledLine(const QString &listLine, const QByteArray &bytes);

// The byte the backup stores for a one-byte line: two values of old firmware are fixed.
quint8 storedByte(const QString &line, int workingMode, int firmwareVersion, quint8 read);

// The identity bytes (EEPROM 0x80, 8 bytes) of a backup's filled "re 80 8" line; none when
// the backup has no such line. Whether they name a pump is namespump's to say.
std::optional<QByteArray> backupIdentity(const QStringList &backupLines);
// The identity is the one the driver spells (PumpSerialNumber): the model letter, then a blank
// and two upper-case digits for each of the other seven bytes.
bool identityMatches(const QByteArray &identity, const QString &pumpSerialNumber);

// Reads the listed ranges from the pump into the backup.
class CalibrationReadout {
public:
    // Reads count EEPROM bytes at address from the pump; none when it did not answer in time.
    using Reader = std::function<std::optional<QByteArray>(int address, int count)>;

    struct Logs {
        LogSink *portTest = nullptr;   // target 1: the daily backup's
        LogSink *avr = nullptr;        // target 3: the AVR programmer window's
        LogSink *boot = nullptr;       // target 4: the bootload window's
    };

    CalibrationReadout(Reader reader, Logs logs) : m_reader(std::move(reader)), m_logs(logs) {}

    struct Pump {
        int firmwareVersion = 0;
        int workingMode = 0;
        // The version is the pump's own (not the 0 of a pump read in its bootloader, which
        // tells none): only then are old firmware's two fixed bytes stored.
        bool versionKnown = true;
    };

    // Reads every line the list names for this pump into the backup. The backup is written
    // anew beside the old one and takes its place only when complete: a failed read-out keeps
    // the old backup and returns false. With no EEPROM image chosen (targets other than 1) it
    // stops at once, as it does when the list cannot be read.
    bool maakThisPumpCalibrSysfile(int scherm, const QString &listPath, const QString &backupPath,
                                   bool eepromImageChosen, const Pump &pump);

private:
    std::optional<QByteArray> haalparam(const QString &line);
    LogSink *target(int scherm) const;
    void failure(int scherm);

    Reader m_reader;
    Logs m_logs;
};

} // namespace firmware
