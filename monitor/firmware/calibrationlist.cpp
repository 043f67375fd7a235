/*
 * Builds a pump's calibration backup file from a list file. It keeps the list's read lines that
 * apply to the pump's firmware version and reads each range from the pump's EEPROM through
 * m_reader. It patches some single bytes for firmware below 860 and writes each line back with its
 * bytes in hexadecimal after a '*', only after every read has succeeded. backupIdentity and
 * identityMatches take the identity record back out of such a file and compare it with a serial
 * number, and scherm picks which log gets progress and errors.
 */
#include "calibrationlist.h"

#include "clock.h"
#include "dialogs.h"
#include "textfiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace firmware {

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Shorter lines are ignored whatever they start with: "re 80 8" has only 7 characters, so a read
// line needs more text to reach 9.
constexpr int MinimumLineLength = 9;
constexpr int FailurePauseMs = 3000;

QString upperHexByte(quint8 b)
{
    return QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

void beep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace

ListLineKind classifyListLine(const QString &line)
{
    if (line.size() < MinimumLineLength)
        return ListLineKind::Ignored;
    if (line.startsWith(QLatin1String("re ")))
        return ListLineKind::Read;
    // Three leading blanks or a ';' mark a comment; any other line of 9 or more characters is a
    // header.
    if (line.startsWith(QLatin1String("   ")) || line.startsWith(QLatin1Char(';')))
        return ListLineKind::Comment;
    return ListLineKind::Header;
}

int headerValue(const QString &line)
{
    // The value is the run of decimal digits at the start of the first four characters, blanks
    // trimmed: "852 new" gives 852, "12345" gives 1234, and a line starting with a letter gives 0.
    const QString head = line.left(4).trimmed();
    int value = 0;
    for (QChar c : head) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

QStringList calibrationReadLines(const QStringList &list, int firmwareVersion)
{
    QStringList out;
    for (const QString &line : list) {
        switch (classifyListLine(line)) {
        case ListLineKind::Read:
            out << line;
            break;
        case ListLineKind::Header:
            // The first header above the firmware version ends the list: with firmware 851 and
            // headers 850 and 852, the reads before the 852 header are kept and all that follow
            // are dropped.
            if (headerValue(line) > firmwareVersion)
                return out;
            break;
        case ListLineKind::Ignored:
        case ListLineKind::Comment:
            break;
        }
    }
    return out;
}

bool parseReadLine(const QString &line, ReadRange *out)
{
    // Only the text before the first ';' counts. The address lies between the first two blanks and
    // the count is the rest, both in hexadecimal, so "re 80 8" gives address 0x80 and count 8.
    const QString part = line.section(QLatin1Char(';'), 0, 0);
    const int blank1 = int(part.indexOf(QLatin1Char(' ')));
    const int blank2 = blank1 < 0 ? -1 : int(part.indexOf(QLatin1Char(' '), blank1 + 1));
    if (blank2 < 0)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const QString a = part.mid(blank1 + 1, blank2 - blank1 - 1).trimmed();
    const QString c = part.mid(blank2 + 1).trimmed();
    // toInt accepts a leading '+', which the test below rejects; two blanks in a row leave an
    // empty address that fails to parse.
    const int address = a.toInt(&ok1, 16);
    const int count = c.toInt(&ok2, 16);
    // One reply of the pump carries at most 100 bytes; the EEPROM is 1 KiB.
    if (!ok1 || !ok2 || address < 0 || address >= 0x400 || count < 1 || count > 100
        || a.startsWith(QLatin1Char('+')) || c.startsWith(QLatin1Char('+')))
        return false;
    if (out)
        *out = ReadRange{address, count};
    return true;
}

QString readCommand(const ReadRange &range)
{
    // The command is rebuilt in lower-case hexadecimal from the parsed values, so it may be
    // spelled differently from the list line.
    return QStringLiteral("re %1 %2").arg(QString::number(range.address, 16), QString::number(range.count, 16));
}

QString filledLine(const QString &listLine, const QByteArray &bytes)
{
    // Each byte becomes two upper-case digits and a blank: bytes 0x1E and 0x05 append "*1E 05 ".
    QString line = listLine + QLatin1Char('*');
    for (char b : bytes)
        line += upperHexByte(quint8(b)) + QLatin1Char(' ');
    return line;
}

quint8 storedByte(const QString &line, int workingMode, int firmwareVersion, quint8 read)
{
    // Only firmware below 860 is patched. A line starting "re a6 1" in working mode 22 gets 8 for
    // version 852, 4 for 851 and 5 otherwise, and a line starting "re 116 1" gets 0; any other
    // byte is stored as read.
    if (firmwareVersion < 860) {
        if (line.startsWith(QLatin1String("re a6 1")) && workingMode == 22)
            return firmwareVersion == 852 ? 8 : firmwareVersion == 851 ? 4 : 5;
        if (line.startsWith(QLatin1String("re 116 1")))
            return 0;
    }
    return read;
}

std::optional<QByteArray> backupIdentity(const QStringList &backupLines)
{
    for (const QString &line : backupLines) {
        ReadRange r;
        // Only the first line reading 8 bytes from 0x80 that carries a '*' is used.
        if (!line.startsWith(QLatin1String("re ")) || !parseReadLine(line, &r) || r.address != 0x80 || r.count != 8)
            continue;
        const int star = int(line.indexOf(QLatin1Char('*')));
        if (star < 0)
            continue;
        const QString data = line.mid(star + 1);
        QByteArray bytes;
        for (int k = 0; k < 8; ++k) {
            bool ok = false;
            const int v = data.mid(3 * k, 2).toInt(&ok, 16);
            // A bad digit pair ends the search with none, without trying later lines.
            if (!ok)
                return std::nullopt;
            bytes += char(v);
        }
        return bytes;
    }
    return std::nullopt;
}

bool identityMatches(const QByteArray &identity, const QString &pumpSerialNumber)
{
    if (identity.size() != IdentitySize)
        return false;
    // The first byte is taken as a character and the rest as blank-separated two-digit upper-case
    // hex, then compared ignoring case with the trimmed serial number.
    QString spelled(QChar::fromLatin1(identity.at(0)));
    for (int i = 1; i < identity.size(); ++i)
        spelled += QLatin1Char(' ') + upperHexByte(quint8(identity.at(i)));
    return spelled.compare(pumpSerialNumber.trimmed(), Qt::CaseInsensitive) == 0;
}

LogSink *CalibrationReadout::target(int scherm) const
{
    switch (scherm) {
    case 1: return m_logs.portTest;
    case 3: return m_logs.avr;
    case 4: return m_logs.boot;
    default: return nullptr;
    }
}

std::optional<QByteArray> CalibrationReadout::haalparam(const QString &line)
{
    ReadRange r;
    const bool parsed = parseReadLine(line, &r);
    std::optional<QByteArray> bytes;
    // The reader is called only for a parsed line, and a reply whose length differs from the count
    // is treated as a failure.
    if (parsed)
        bytes = m_reader(r.address, r.count);
    if (bytes && bytes->size() == r.count)
        return bytes;
    const QString note = QStringLiteral(".") + CrLf
                       + (parsed ? readCommand(r) : line.section(QLatin1Char(';'), 0, 0))
                       + QStringLiteral(" failed!! ") + CrLf;
    // The failure note goes to the AVR and boot logs, not to the port-test log.
    for (LogSink *log : {m_logs.avr, m_logs.boot}) {
        if (log)
            log->textadd(note);
    }
    return std::nullopt;
}

void CalibrationReadout::failure(int scherm)
{
    if (scherm == 3 && m_logs.avr)
        m_logs.avr->textadd(QStringLiteral("ERROR") + CrLf + QStringLiteral("no file created") + CrLf);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (scherm == 1) {
        if (m_logs.portTest)
            m_logs.portTest->textadd(QStringLiteral("ERROR : file  NOT succeeded") + CrLf);
        // The beep sounds only under a QApplication; the pause follows either way.
        beep();
        platform::clock().wait(FailurePauseMs, true);
    }
}

bool CalibrationReadout::maakThisPumpCalibrSysfile(int scherm, const QString &listPath,
                                                   const QString &backupPath, bool eepromImageChosen,
                                                   const Pump &pump)
{
    LogSink *log = target(scherm);
    const bool window = scherm == 3 || scherm == 4;
    auto closing = [&] {
        if (window && log)
            log->textadd(CrLf);
    };
    // Screen 1 does not need a chosen EEPROM image.
    if (scherm != 1 && !eepromImageChosen) {
        platform::dialogs().message(QStringLiteral("ERROR, no EEpromfile found"), QStringLiteral("Kaliver"));
        closing();
        return false;
    }
    QStringList list;
    if (!readTextLines(listPath, &list)) {
        failure(scherm);
        closing();
        return false;
    }
    QStringList filled;
    for (const QString &line : calibrationReadLines(list, pump.firmwareVersion)) {
        if (window && log)
            log->textadd(QStringLiteral("|"));
        std::optional<QByteArray> bytes = haalparam(line);
        if (!bytes) {
            if (scherm == 1 && log)
                log->textadd(QStringLiteral("EEprom values  FAILED") + CrLf);
            failure(scherm);
            closing();
            return false;
        }
        // Only one-byte reads are patched, and only when the pump's version is known.
        if (bytes->size() == 1 && pump.versionKnown)
            (*bytes)[0] = char(storedByte(line, pump.workingMode, pump.firmwareVersion, quint8(bytes->at(0))));
        if (scherm == 1 && log)
            log->textadd(QStringLiteral("#"));
        filled << filledLine(line, *bytes);
    }
    // A failed read returns before this point, so no file is written for an incomplete readout.
    if (!writeTextLines(backupPath, filled)) {
        failure(scherm);
        closing();
        return false;
    }
    closing();
    return true;
}

} // namespace firmware
