/*
 * Simulates the pump controller's serial monitor over a RAM and EEPROM image. feed collects bytes
 * into lines ended by CR; execute turns each line into one Reply for the commands i, pon, pof, rm,
 * re, wm and we, marking the echo length and the data span so that applyFault can damage a reply
 * in a targeted way. RAM changes made by commands or by setRam pass through afterRamWrite, which
 * keeps aliases, derived values and drift levels in step. advance moves simulated time forward:
 * analog drift every 250 ms, and the on-time and repeat timer each second and minute. In
 * bootloader mode every byte goes to the bootloader until it asks to leave, and then the pump
 * powers up afresh.
 */
#include "pumpmodel.h"

#include "memorymap.h"
#include "pumpdefaults.h"
#include "pumpformat.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace sim {

namespace {

// readReply rejects any count above this, so one read returns at most 255 bytes.
constexpr int MaxReadCount = 0xff;
constexpr int DriftSpan = 4;        // analog values wander this many counts around their level
// One drift step per 250 ms of simulated time, counted across advance calls.
constexpr int DriftStepMs = 250;

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QByteArray PromptLine = QByteArrayLiteral("Ready\r\n");

// Places in RAM that are one byte of memory: the bulk block carries the single values.
struct Alias {
    // The RAM place the firmware works with.
    int single;
    // Its copy inside the bulk block; both places always hold the same byte.
    int bulk;
};
// mirrorBulkBlock copies single to bulk at power-up; afterRamWrite copies whichever side was
// written to the other. ZeroFlow has two entries because both of its bytes are mirrored.
const Alias aliases[] = {
    {mem::ZeroFlow, mem::BulkZeroFlow},
    {mem::ZeroFlow + 1, mem::BulkZeroFlow + 1},
    {mem::DosingBlock, mem::BulkDosingBlock},
    {mem::DosingMode, mem::BulkDosingMode},
    {mem::PidState, mem::BulkPidState},
    {mem::PrimeVolume, mem::BulkPrimeVolume},
    {mem::FlushMinutes, mem::BulkFlushMinutes},
    {mem::AutoHeightCountdown, mem::BulkCountdown},
};

// Half-open overlap test: a write at 0x10 of 2 bytes covers 0x10 and 0x11, so it overlaps a place
// at 0x11 (0x10 < 0x12 and 0x12 > 0x11) but not one at 0x12 (0x12 > 0x12 fails).
bool overlaps(int address, int count, int first, int size = 1)
{
    return address < first + size && address + count > first;
}

// Accepts 1 to maxDigits hex digits in either case, with no prefix or sign, so "1F" gives 31. With
// 4 digits the value stays at or below 0xffff. On failure *value is left untouched.
bool parseHex(const QByteArray &text, int maxDigits, int *value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    int v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool readImage(const QString &file, int size, QByteArray *out, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(file, f.errorString());
        return false;
    }
    // Reading one byte past the wanted size means a file that is too long fails the check just as
    // a short one does.
    const QByteArray data = f.read(size + 1);
    if (data.size() != size) {
        *error = QStringLiteral("%1 holds %2 bytes, an image must be exactly %3")
                     .arg(file).arg(f.size()).arg(size);
        return false;
    }
    *out = data;
    return true;
}

bool writeImage(const QString &file, const QByteArray &data, QString *error)
{
    // Nothing reaches the file unless write and commit both succeed.
    QSaveFile f(file);   // an interrupted save leaves the previous image intact
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file, f.errorString());
        return false;
    }
    return true;
}

} // namespace

// Returns an altered copy of the reply bytes; reply itself is not changed. Data faults act only
// when the reply has a non-empty data span.
QByteArray applyFault(const Reply &reply, Fault fault)
{
    QByteArray out = reply.bytes;
    const bool hasData = reply.dataBegin >= 0 && reply.dataEnd > reply.dataBegin;
    switch (fault) {
    case Fault::CutShort:
        // With data from 10 to 20, the reply is cut at 15; a one-byte span keeps its single byte.
        // Without data, the echo and its CR LF are kept.
        if (hasData)
            out.truncate(reply.dataBegin + qMax(1, (reply.dataEnd - reply.dataBegin) / 2));
        else
            out.truncate(qMin<int>(out.size(), reply.echoLength + 2));   // echo line only
        break;
    case Fault::CorruptHex:
        if (hasData) {
            // The hex digit nearest the middle of the data becomes a non-hex letter.
            const int mid = (reply.dataBegin + reply.dataEnd) / 2;
            for (int d = 0; d < reply.dataEnd - reply.dataBegin; ++d) {
                for (int at : {mid - d, mid + d}) {
                    if (at >= reply.dataBegin && at < reply.dataEnd && isHexDigit(out[at])) {
                        out[at] = 'g';
                        return out;
                    }
                }
            }
        }
        break;
    case Fault::WrongEcho: {
        bool changed = false;
        // Swaps the case of every letter in the echo. An echo without letters gets its first byte
        // replaced by 'x', or by 'y' if it already was 'x', so any non-empty echo differs from the
        // command.
        for (int i = 0; i < reply.echoLength; ++i) {
            const char c = out[i];
            if (c >= 'a' && c <= 'z')
                out[i] = char(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                out[i] = char(c - 'A' + 'a');
            else
                continue;
            changed = true;
        }
        if (!changed && reply.echoLength > 0)
            out[0] = out[0] == 'x' ? 'y' : 'x';
        break;
    }
    case Fault::NoiseBeforeEcho:
        // Three bytes come before the echo, so a reader must resynchronise before the echo.
        out.prepend(QByteArray("\x00\x11\xfe", 3));
        break;
    case Fault::None:
    // These faults leave the bytes as they are.
    case Fault::NoReply:
    case Fault::SlowReply:
        break;
    }
    return out;
}

namespace {
struct FaultNameEntry {
    Fault fault;
    const char *name;
};
// One table serves both directions; faultFromName trims and lowercases, so " Slow " gives
// Fault::SlowReply.
const FaultNameEntry faultNames[] = {
    {Fault::None, "none"},
    {Fault::NoReply, "noreply"},
    {Fault::CutShort, "cutshort"},
    {Fault::CorruptHex, "corrupthex"},
    {Fault::WrongEcho, "wrongecho"},
    {Fault::NoiseBeforeEcho, "noise"},
    {Fault::SlowReply, "slow"},
};
} // namespace

bool faultFromName(const QString &name, Fault *out)
{
    const QString n = name.trimmed().toLower();
    for (const FaultNameEntry &e : faultNames) {
        if (n == QLatin1String(e.name)) {
            *out = e.fault;
            return true;
        }
    }
    return false;
}

QString faultName(Fault fault)
{
    for (const FaultNameEntry &e : faultNames) {
        if (e.fault == fault)
            return QString::fromLatin1(e.name);
    }
    // A fault without a table entry gives an empty name.
    return QString();
}

PumpModel::PumpModel(const PumpProfile &profile)
    : m_profile(profile),
      m_chip(std::make_shared<AvrChip>()),
      m_eeprom(m_chip->eeprom()),
      m_powerUpRam(defaultRam(profile)),
      m_bootloaderMode(profile.bootloader),
      m_bootloader(*m_chip)
{
    // The factory image for the profile replaces whatever m_eeprom held after construction.
    m_eeprom = defaultEeprom(profile);
    powerUp();
}

// Restores RAM from the power-up image and drops any half-received line and the sub-second and
// second counters. EEPROM settings are copied in before the bulk block is mirrored, because
// PrimeVolume is both copied and aliased; analog levels are taken last, so the set point that
// copyEepromSettings writes is part of the analog block.
void PumpModel::powerUp()
{
    m_ram = m_powerUpRam;
    m_pendingLine.clear();
    m_msCarry = 0;
    m_secondsInMinute = 0;
    copyEepromSettings(m_eeprom, m_ram);
    mirrorBulkBlock();
    takeAnalogLevels();
    m_regulation.wake();
}

void PumpModel::mirrorBulkBlock()
{
    for (const Alias &a : aliases)
        m_ram[a.bulk] = m_ram[a.single];
}

void PumpModel::takeAnalogLevels()
{
    for (int i = 0; i < mem::AnalogWords; ++i)
        m_analogBase[i] = ramWord(mem::Analog + 2 * i);
}

int PumpModel::ramWord(int address) const
{
    return quint8(m_ram[address]) | (quint8(m_ram[address + 1]) << 8);
}

void PumpModel::setRamWord(int address, int value)
{
    putWord(m_ram, address, value);
}

bool PumpModel::pumpOn() const
{
    return quint8(m_ram[mem::PumpStatus]) & mem::StatusActive;
}

void PumpModel::setPumpOn(bool on)
{
    using namespace mem;
    // The regulation is woken only on a change from off to on, not on a repeated pon.
    const bool wasOn = pumpOn();
    int status = ramByte(PumpStatus);
    if (on) {
        status = (status & ~StatusSleep) | StatusActive | StatusPumping;
        m_ram[PortCOut] = char(0xf6);   // active low: status LED and main-sensor LED lit, heat on
        m_ram[Heater] = char(128);
        m_ram[Flpercent] = char(31);
    } else {
        status = (status & ~(StatusActive | StatusPumping)) | StatusSleep;
        m_ram[PortCOut] = char(0x7f);   // all LEDs dark, heat off
        m_ram[Heater] = 0;
        m_ram[Flpercent] = 0;
    }
    m_ram[PumpStatus] = char(status);
    m_ram[FactoryHeater] = m_ram[Heater];
    m_ram[FactoryValve] = char(on ? 1 : 0);
    if (on && !wasOn)
        m_regulation.wake();
}

void PumpModel::setBulkRead(bool on)
{
    m_profile.bulkRead = on;
    const char marker = char(on ? mem::BulkReadOffered : 0);
    // Writing both the power-up image and live RAM lets the marker survive a later reset.
    m_powerUpRam[mem::BulkReadMarker] = marker;
    m_ram[mem::BulkReadMarker] = marker;
}

bool PumpModel::memoryAtReset(QByteArray *ram, QByteArray *eeprom) const
{
    // False until the first reset; either pointer may be null to skip that image.
    if (m_resets == 0)
        return false;
    if (ram)
        *ram = m_ramAtReset;
    if (eeprom)
        *eeprom = m_eepromAtReset;
    return true;
}

void PumpModel::setBootloaderMode(bool on)
{
    // The bootloader is started only on entry, not when the mode is set again while already on.
    if (on && !m_bootloaderMode)
        m_bootloader.start();
    m_bootloaderMode = on;
    m_pendingLine.clear();
}

// Two lines: the controller and its firmware version, then the model and serial number from
// the identity. "V" and two blanks before the version keep a point out of the three
// characters the monitor skips there.
QByteArray PumpModel::informationText() const
{
    const QByteArray line1 = "LN2 ctrl BREVOK R00 series pump Version: V  "
                             + m_profile.firmwareVersion.toLatin1() + " (c)2019";
    const PumpModelInfo *model = findPumpModel(m_eeprom[mem::EeModelCode]);
    const QByteArray designation = model ? QByteArray(model->designation) : QByteArray("----");
    // The two identity bytes after the first three, written as four hex digits.
    const QByteArray serial = QByteArray(m_eeprom.constData() + mem::EeIdentity + 3, 2).toHex();
    QByteArray line2 = "model  " + designation + "  serial " + serial;
    const int rest = InfoTextLength - 2 - int(line1.size());
    line2 = line2.leftJustified(qMax(0, rest), ' ', true);
    return line1 + CrLf + line2;
}

QList<Reply> PumpModel::feed(const QByteArray &bytes)
{
    QList<Reply> replies;
    for (char c : bytes) {
        // In bootloader mode every byte, CR and LF included, goes to the bootloader; the monitor's
        // line handling does not apply.
        if (m_bootloaderMode) {
            const Bootloader::Answer a = m_bootloader.take(c);
            if (a.leave) {
                setBootloaderMode(false);
                // The bytes left in this call then reach the application's monitor.
                powerUp();   // the application starts afresh
            }
            if (a.reply.isEmpty())
                continue;
            Reply r;
            r.command = a.request;
            r.bytes = a.reply;
            r.dataBegin = 0;
            r.dataEnd = int(a.reply.size());
            r.delayMs = a.delayMs;
            r.whole = true;
            replies << r;
            continue;
        }
        if (c == '\n')
            continue;
        if (c != '\r') {
            // Characters beyond MaxLineLength are dropped, but the line still ends at the next CR.
            if (m_pendingLine.size() < MaxLineLength)
                m_pendingLine.append(c);
            continue;
        }
        const QByteArray line = m_pendingLine;
        m_pendingLine.clear();
        if (line.isEmpty())
            continue;   // a bare line end is no command
        replies << execute(line);
        // powerUp has already cleared the pending line, so all remaining input in this call is
        // discarded.
        if (replies.last().resetFollows)
            break;      // the controller reboots: whatever else came is lost
    }
    return replies;
}

Reply PumpModel::execute(const QByteArray &line)
{
    // Splitting on single spaces and then removing the empty pieces accepts leading, trailing and
    // repeated spaces. Argument counts must match exactly, or the line is a wrong command.
    QList<QByteArray> args = line.split(' ');
    args.removeAll(QByteArray());
    if (args.isEmpty())
        return wrongCommand(line);
    const QByteArray &cmd = args.first();
    if (cmd == "i" && args.size() == 1)
        return informationReply(line);
    if ((cmd == "pon" || cmd == "pof") && args.size() == 1)
        return switchReply(line, cmd == "pon");
    if ((cmd == "rm" || cmd == "re") && (args.size() == 2 || args.size() == 3))
        return readReply(line, args, cmd == "re");
    if ((cmd == "wm" || cmd == "we") && args.size() == 3)
        return writeReply(line, args, cmd == "we");
    return wrongCommand(line);
}

Reply PumpModel::informationReply(const QByteArray &line) const
{
    Reply r;
    r.command = line;
    r.echoLength = int(line.size());
    r.bytes = line + CrLf;
    r.dataBegin = int(r.bytes.size());
    r.bytes += informationText();
    r.dataEnd = int(r.bytes.size());
    r.bytes += CrLf + CrLf + PromptLine;
    return r;
}

Reply PumpModel::switchReply(const QByteArray &line, bool on)
{
    setPumpOn(on);
    Reply r;
    r.command = line;
    r.echoLength = int(line.size());
    r.bytes = line + CrLf;
    r.dataBegin = int(r.bytes.size());
    r.bytes += on ? QByteArrayLiteral("on.") : QByteArrayLiteral("off");
    r.dataEnd = int(r.bytes.size());
    r.bytes += CrLf + PromptLine;
    return r;
}

Reply PumpModel::readReply(const QByteArray &line, const QList<QByteArray> &args, bool eepromRead)
{
    const int size = eepromRead ? EepromSize : RamSize;
    int address = 0;
    int count = 1;
    // Address and count are hex with up to 4 digits, and the whole range must fit: "rm 1f0 10"
    // reads 16 bytes from 0x1f0, and a count of 0 is rejected.
    if (!parseHex(args[1], 4, &address) || address >= size)
        return wrongCommand(line);
    if (args.size() == 3 && !parseHex(args[2], 4, &count))
        return wrongCommand(line);
    if (count < 1 || count > MaxReadCount || address + count > size)
        return wrongCommand(line);
    const QByteArray bytes = eepromRead ? eeprom(address, count) : ram(address, count);
    Reply r;
    r.command = line;
    r.echoLength = int(line.size());
    r.bytes = line + CrLf;
    r.dataBegin = int(r.bytes.size());
    r.bytes += pumpformat::formatHexDump(bytes);
    r.dataEnd = int(r.bytes.size());
    r.bytes += CrLf + PromptLine;
    return r;
}

// One byte per command, with the value at most 0xff. The reply is the echo and the prompt only and
// sets no data span.
Reply PumpModel::writeReply(const QByteArray &line, const QList<QByteArray> &args, bool eepromWrite)
{
    const int size = eepromWrite ? EepromSize : RamSize;
    int address = 0;
    int value = 0;
    if (!parseHex(args[1], 4, &address) || address >= size)
        return wrongCommand(line);
    if (!parseHex(args[2], 4, &value) || value > 0xff)
        return wrongCommand(line);
    Reply r;
    r.command = line;
    r.echoLength = int(line.size());
    r.bytes = line + CrLf + PromptLine;
    if (eepromWrite) {
        // An EEPROM write changes no RAM; it takes effect at the next power-up or on a reload
        // request.
        m_eeprom[address] = char(value);
    } else if (address == mem::Reset && value == 0) {
        m_ramAtReset = m_ram;
        m_eepromAtReset = m_eeprom;
        ++m_resets;
        powerUp();
        r.resetFollows = true;
    } else if (address == mem::Reset && value == m_bootloader.entryValue()) {
        setBootloaderMode(true);   // the agreed value starts the bootloader
    } else {
        // Any other value, at Reset as well, is a plain RAM write followed by the firmware's
        // reactions.
        m_ram[address] = char(value);
        afterRamWrite(address, 1);
    }
    return r;
}

Reply PumpModel::wrongCommand(const QByteArray &line) const
{
    Reply r;
    r.command = line;
    r.echoLength = int(line.size());
    r.bytes = line + " Wrong command" + CrLf;
    r.dataBegin = int(r.bytes.size());
    r.bytes += "??";
    r.dataEnd = int(r.bytes.size());
    r.bytes += CrLf + PromptLine;
    return r;
}

// What the firmware does when its RAM changes: a written analog level becomes the level the
// value wanders around, single and bulk places stay one byte, derived values follow their
// sources, and requests are carried out.
void PumpModel::afterRamWrite(int address, int count)
{
    using namespace mem;
    for (int i = 0; i < AnalogWords; ++i) {
        if (overlaps(address, count, Analog + 2 * i, 2))
            m_analogBase[i] = ramWord(Analog + 2 * i);
    }
    // If a write covers both places of an alias, the single place wins.
    for (const Alias &a : aliases) {
        if (overlaps(address, count, a.single))
            m_ram[a.bulk] = m_ram[a.single];
        else if (overlaps(address, count, a.bulk))
            m_ram[a.single] = m_ram[a.bulk];
    }
    if (overlaps(address, count, ModeOverrule) || overlaps(address, count, PumpMode))
        modeChanged(overlaps(address, count, ModeOverrule));
    if (overlaps(address, count, TempPresetHigh) || overlaps(address, count, TempPresetLow)
        || overlaps(address, count, Mode22Offset))
        deriveTemperatureSetPoint(m_eeprom, m_ram);
    if (overlaps(address, count, FlowPresetHigh, 2) || overlaps(address, count, L31FlowPreset)
        || overlaps(address, count, PressureZero, 2))
        deriveFlowPressures(m_eeprom, m_ram);
    if (overlaps(address, count, ThumbwheelRange))
        m_ram[Thumbwheel] = m_ram[ThumbwheelRange];
    // The length the status block reports (polled by the driver) follows a written length.
    if (overlaps(address, count, FeedingLength))
        m_ram[TMBdiff] = m_ram[FeedingLength];
    if (overlaps(address, count, NozzleIn, 32) || overlaps(address, count, NozzleEditRegister))
        deriveNozzleStatus(m_ram);
    // Only the value ReloadRequest acts; the byte is then cleared, so writing it again repeats the
    // reload.
    if (overlaps(address, count, Reload) && ramByte(Reload) == ReloadRequest) {
        copyEepromSettings(m_eeprom, m_ram);
        mirrorBulkBlock();
        takeAnalogLevels();
        m_ram[Reload] = 0;
    }
}

// A mode overrule (0 to 15) replaces the mode switch until the next reset; the parameter set
// in use and the compensated set point follow the mode.
void PumpModel::modeChanged(bool overruleWritten)
{
    using namespace mem;
    if (overruleWritten) {
        const int overrule = ramByte(ModeOverrule);
        // A value above 15 puts back the profile's working mode.
        m_ram[PumpMode] = char(overrule <= 15 ? overrule : m_profile.workingMode);
    }
    const int set = usesSet6(ramByte(PumpMode)) ? PidTimes6 : PidTimes8;
    m_ram[TdBoostInUse] = m_ram[set];
    m_ram[TdInUse] = m_ram[set + 1];
    m_ram[TEMfloat] = m_ram[TdInUse];
    deriveTemperatureSetPoint(m_eeprom, m_ram);
}

void PumpModel::advance(qint64 ms)
{
    if (ms <= 0)
        return;
    // m_msCarry keeps the part of a second not yet used. Drift steps are counted from the 250 ms
    // boundaries crossed and capped at 8 per call: with a carry of 900 and ms 350, 1250 / 250 -
    // 900 / 250 gives 2 steps, then one second passes and 250 is carried.
    const qint64 before = m_msCarry;
    m_msCarry += ms;
    const qint64 driftSteps = qMin<qint64>(m_msCarry / DriftStepMs - before / DriftStepMs, 8);
    for (qint64 i = 0; i < driftSteps; ++i)
        drift();
    // Unlike drift, every whole second is processed, however large ms is.
    while (m_msCarry >= 1000) {
        m_msCarry -= 1000;
        secondPassed();
    }
}

void PumpModel::secondPassed()
{
    using namespace mem;
    // The regulation loop's cycle counter stays where the monitor's phase lock wants it.
    m_ram[CycleCounter] = char(30 + int(m_random() % 11));
    // The regulation runs in mode 22 while m_regulating is set, even when the pump is off.
    if (m_regulating && ramByte(PumpMode) == 22)
        m_regulation.secondPassed(*this);
    if (!pumpOn())
        return;
    // OnTime holds day, hour, minute and second bytes in that order; the day count wraps after
    // 255.
    int s = quint8(m_ram[OnTime + 3]) + 1;
    int m = quint8(m_ram[OnTime + 2]);
    int h = quint8(m_ram[OnTime + 1]);
    int d = quint8(m_ram[OnTime]);
    if (s == 60) { s = 0; ++m; }
    if (m == 60) { m = 0; ++h; }
    if (h == 24) { h = 0; d = (d + 1) & 0xff; }
    putBytes(m_ram, OnTime, {d, h, m, s});
    // m_secondsInMinute counts only seconds with the pump on, so the repeat timer stands still
    // while it is off.
    if (++m_secondsInMinute == 60) {
        m_secondsInMinute = 0;
        minutePassed();
    }
}

// The repeat timer runs down one minute at a time and starts again from its preset.
void PumpModel::minutePassed()
{
    int left = ramWord(mem::TimerCurrent);
    // A count of 5 becomes 4; a count of 1 or 0 starts again from TimerPreset.
    left = left > 1 ? left - 1 : ramWord(mem::TimerPreset);
    setRamWord(mem::TimerCurrent, left);
}

void PumpModel::drift()
{
    for (int i = 0; i < mem::AnalogWords; ++i) {
        if (i == 6 || i == 7)   // unused word and the set point do not move by themselves
            continue;
        const int base = m_analogBase[i];
        if (base == 0)
            continue;           // an unconnected input stays at 0
        const int a = mem::Analog + 2 * i;
        // Each step moves a value by -1, 0 or +1 and keeps it within its level plus or minus 4,
        // and within 0 to 1023: a level of 300 holds the value between 296 and 304.
        int v = ramWord(a) + int(m_random() % 3) - 1;
        v = std::clamp(v, qMax(0, base - DriftSpan), qMin(1023, base + DriftSpan));
        setRamWord(a, v);
    }
}

QByteArray PumpModel::ram(int address, int count) const
{
    // A range that runs past the end is cut short; an invalid start or count gives an empty array.
    if (address < 0 || count <= 0 || address >= RamSize)
        return QByteArray();
    return m_ram.mid(address, qMin(count, RamSize - address));
}

QByteArray PumpModel::eeprom(int address, int count) const
{
    if (address < 0 || count <= 0 || address >= EepromSize)
        return QByteArray();
    return m_eeprom.mid(address, qMin(count, EepromSize - address));
}

// Cut to what fits in RAM, and run through afterRamWrite like a monitor write; setEeprom has no
// such step.
void PumpModel::setRam(int address, const QByteArray &bytes)
{
    if (address < 0 || address >= RamSize)
        return;
    const int n = qMin(int(bytes.size()), RamSize - address);
    m_ram.replace(address, n, bytes.left(n));
    afterRamWrite(address, n);
}

void PumpModel::setEeprom(int address, const QByteArray &bytes)
{
    if (address < 0 || address >= EepromSize)
        return;
    const int n = qMin(int(bytes.size()), EepromSize - address);
    m_eeprom.replace(address, n, bytes.left(n));
}

bool PumpModel::loadRam(const QString &file, QString *error)
{
    QByteArray image;
    if (!readImage(file, RamSize, &image, error))
        return false;
    // The loaded image also becomes the power-up image, so a reset returns to it. EEPROM settings
    // are not copied in.
    m_powerUpRam = image;
    m_ram = image;
    takeAnalogLevels();
    return true;
}

bool PumpModel::loadEeprom(const QString &file, QString *error)
{
    QByteArray image;
    if (!readImage(file, EepromSize, &image, error))
        return false;
    // RAM keeps its copied settings until the next power-up or reload request.
    m_eeprom = image;
    return true;
}

bool PumpModel::saveRam(const QString &file, QString *error) const
{
    return writeImage(file, m_ram, error);
}

bool PumpModel::saveEeprom(const QString &file, QString *error) const
{
    return writeImage(file, m_eeprom, error);
}

} // namespace sim
