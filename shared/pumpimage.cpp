/*
 * Holds the readers and decoders of PumpImage. Each reader range-checks its index against the
 * array size and returns the stored element, throwing MemberError otherwise. Each decoder checks
 * the exact dump length, pulls bytes or little-endian words out with byteAt and wordAt, and
 * overwrites only the slots whose values pass its range test. readings() gathers the values the
 * sensor conversions need. applyevent routes an event's echo through pumpreply::route and feeds
 * the same decoders.
 */
#include "pumpimage.h"

#include "membererror.h"
#include "pumpformat.h"
#include "pumpreply.h"

#include <exception>

namespace {

// Replies decoded here are at most 16 bytes and carry no line breaks.
int byteAt(const QString &data, int k)
{
    return pumpformat::dumpByte(data, k);
}

// Word k, little-endian, as a signed 16-bit value; -1 when a byte is not hexadecimal.
qint16 wordAt(const QString &data, int k)
{
    const int low = byteAt(data, 2 * k);
    const int high = byteAt(data, 2 * k + 1);
    if (low < 0 || high < 0)
        return -1;
    // Worked example: bytes 34 12 give 0x1234. Bytes ff ff also give -1, so the error value and a
    // real -1 look the same.
    return static_cast<qint16>(static_cast<quint16>(high << 8 | low));
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

QVariant PumpImage::Preset(int presetrequest, int presetresult) const
{
    // Storage index is row + 9 × column; for example (rePressure 6, prWarm 1) reads element 15.
    if (!inRange(presetrequest, 0, PresetRows - 1) || !inRange(presetresult, 0, PresetColumns - 1))
        throw MemberError::subscriptOutOfRange();
    return QVariant::fromValue<qint16>(preset(presetrequest, presetresult));
}

QVariant PumpImage::PumpTimer(int req) const
{
    // timertexts has 5 slots, so req runs 0..4; a slot never decoded returns an empty variant.
    if (!inRange(req, 0, static_cast<int>(timertexts.size()) - 1))
        throw MemberError::subscriptOutOfRange();
    return timertexts[req];
}

QVariant PumpImage::PumpRegister(int req) const
{
    if (!inRange(req, 0, static_cast<int>(registerimage.size()) - 1))
        throw MemberError::subscriptOutOfRange();
    return QVariant::fromValue<qint16>(registerimage[req]);
}

QVariant PumpImage::PumpPort(int req, int dir) const
{
    if (!inRange(req, 0, Ports - 1) || !inRange(dir, 0, Directions - 1))
        throw MemberError::subscriptOutOfRange();
    // For example port ppD (2) with direction pdOut (1) reads element 2 + 5 = 7.
    return portimage[req + Ports * dir];
}

void PumpImage::decodeport(QString &reply, prPort portNumber, prDirection direction)
{
    // A single byte is two hex digits. A non-hex pair turns the reply into "-1", which storeport
    // rejects, so the event carries "-1" but the image keeps its old value.
    if (reply.size() != 2)
        return;
    reply = QString::number(byteAt(reply, 0));
    storeport(reply, portNumber, direction);
}

void PumpImage::storeport(const QString &decimal, int portNumber, int direction)
{
    bool ok = false;
    const int value = decimal.toInt(&ok);
    // Only the decoder's own text: a plain number without sign or leading zeros.
    if (!ok || !inRange(value, 0, 255) || decimal != QString::number(value))
        return;
    // The port and direction are checked here because applyevent passes values taken from a route,
    // not from the enums.
    if (inRange(portNumber, 0, Ports - 1) && inRange(direction, 0, Directions - 1))
        port(portNumber, direction) = decimal;
}

void PumpImage::decoderegisters(QString &reply, int block)
{
    // Block 0 is 11 bytes (32 characters) and block 1 is 14 bytes (41 characters); any other block
    // number is ignored.
    if (block == 0) {
        if (reply.size() != 32)
            return;
        // Values are single bytes 0..255; a non-hex pair is stored as -1, because this block has
        // no range filter.
        const auto b = [&reply](int k) { return static_cast<qint16>(byteAt(reply, k)); };
        registerimage[regThumbwheel] = b(0);
        registerimage[regPumpStatus] = b(1);
        registerimage[regFlpercent2] = b(2);
        port(ppC, pdOut) = QVariant::fromValue<qint16>(b(3));
        registerimage[regAlarm] = b(4);
        registerimage[regPumpMode] = b(5);
        registerimage[regHeaterValue] = b(6);
        registerimage[regFlpercent] = b(7);
        registerimage[regTEMfloat] = b(8);
        registerimage[regEXTheatValue] = b(9);
        registerimage[regTMBdiff] = b(10);
    } else if (block == 1) {
        if (reply.size() != 41)
            return;
        registerimage[regTEMcomp] = wordAt(reply, 0);
        registerimage[regTEMpreset] = wordAt(reply, 1);
        registerimage[regFlowDesired] = wordAt(reply, 2);
        // Word 2 fills both the desired-flow register and the snFlowgewenst analog slot.
        analogcounts[snFlowgewenst] = wordAt(reply, 2);
        analogcounts[snPower] = wordAt(reply, 3);
        // Word 4 overwrites the pressure row's warm threshold, which the preset block with
        // selector 1 also writes, so whichever reply arrives last wins.
        preset(rePressure, prWarm) = wordAt(reply, 4);
        registerimage[regFLgewenst] = wordAt(reply, 5);
        registerimage[regQpresMax] = wordAt(reply, 6);
    }
}

void PumpImage::decodepresets(QString &reply, int which)
{
    switch (which) {
    case 0:
    case 1: {
        // RAM thresholds: (cold, warm) word pairs for rows 0..3 or 4..7. Only the pressure rows
        // may hold a zero threshold.
        if (reply.size() != 47)
            return;
        // Each block is 16 bytes (47 characters), giving 4 rows of (cold, warm) words. For
        // example, selector 1 with i = 2 is row 6, read from words 4 and 5.
        const int firstRow = which == 0 ? 0 : 4;
        for (int i = 0; i < 4; ++i) {
            const int row = firstRow + i;
            const qint16 cold = wordAt(reply, 2 * i);
            const qint16 warm = wordAt(reply, 2 * i + 1);
            // In the code, a zero cold value is kept only for rePresCo2, and a zero warm value for
            // rePressure and rePresCo2; values outside 0..1023, including the -1 of a non-hex
            // word, are dropped.
            if (inRange(cold, 1, 1023) || (cold == 0 && row == rePresCo2))
                preset(row, prcold) = cold;
            if (inRange(warm, 1, 1023) || (warm == 0 && (row == rePressure || row == rePresCo2)))
                preset(row, prWarm) = warm;
        }
        break;
    }
    case 2:
        if (reply.size() != 47)
            return;
        // One word per row for all 8 rows, written to the prEELN2 column.
        for (int row = 0; row < 8; ++row) {
            const qint16 v = wordAt(reply, row);
            if (inRange(v, 1, 1023))
                preset(row, prEELN2) = v;
        }
        break;
    case 3:
    case 4: {
        // 8 bytes (23 characters), one byte per row. The upper bound of 254 means a byte 255 is
        // never stored.
        if (reply.size() != 23)
            return;
        const int column = which == 3 ? prEESAF : prEEHYS;
        const int lowest = which == 3 ? 1 : 0;   // a hysteresis may be 0, a safety offset not
        for (int row = 0; row < 8; ++row) {
            const int v = byteAt(reply, row);
            if (inRange(v, lowest, 254))
                preset(row, column) = static_cast<qint16>(v);
        }
        break;
    }
    case 5:
        if (reply.size() != 23)
            return;
        // 8 bytes form only 4 words, so only rows 0..3 get a prEEsensW value.
        for (int row = 0; row < 4; ++row) {
            const qint16 v = wordAt(reply, row);
            if (inRange(v, 1, 1023))
                preset(row, prEEsensW) = v;
        }
        break;
    default:
        break;
    }
}

void PumpImage::decodeanalog(QString &reply)
{
    if (reply.size() != 47)
        return;
    for (int i = 0; i < 8; ++i) {
        if (i == snFlowSetpoint)   // that word is not the flow set point; the register block has it
            continue;
        const qint16 v = wordAt(reply, i);
        // Values outside 0..1023, including the -1 of a non-hex word, keep the previous count.
        if (!inRange(v, 0, 1023))
            continue;
        if (i == snPressure) {
            // The pressure reads relative to its zero threshold, in half counts.
            analogcounts[snPressure] = static_cast<qint16>((v - preset(rePressure, prcold)) * 2);
            analogcounts[snPresINT] = v;
        } else {
            analogcounts[i] = v;
        }
    }
}

void PumpImage::decodetimer(QString &reply, TimeRequest which)
{
    int days = 0, hours = 0, minutes = 0, seconds = 0;
    if (which == trOnTime) {
        // On-time is 4 bytes (11 characters): days, hours, minutes and seconds, one byte each.
        if (reply.size() != 11)
            return;
        days = byteAt(reply, 0);
        hours = byteAt(reply, 1);
        minutes = byteAt(reply, 2);
        seconds = byteAt(reply, 3);
        if (days < 0 || hours < 0 || minutes < 0 || seconds < 0)
            return;
    } else if (which == trTimerCurrent || which == trTimerPreset || which == trEETimerPreset) {
        // The two bytes are checked directly because wordAt's -1 cannot be told apart from a real
        // ffff.
        if (reply.size() != 5 || byteAt(reply, 0) < 0 || byteAt(reply, 1) < 0)
            return;
        // The word counts minutes. Worked example: m = 3000 gives days 2, hours (3000 - 2880) / 60
        // = 2 and minutes 0; seconds stay 0, so the text is "2 - 02:00:00".
        const int m = wordAt(reply, 0);
        days = m / 1440;
        hours = (m - 1440 * days) / 60;
        minutes = m - 1440 * days - 60 * hours;
    } else {
        return;
    }
    // Any field outside clock range, such as an on-time hour byte of 24, leaves the previous text
    // in place.
    if (!inRange(hours, 0, 23) || !inRange(minutes, 0, 59) || !inRange(seconds, 0, 59))
        return;
    timertexts[which] = QStringLiteral("%1 - %2:%3:%4")
                            .arg(days)
                            .arg(hours, 2, 10, QLatin1Char('0'))
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0'));
}

void PumpImage::decoders232(int which, QString &reply)
{
    // Selectors 0 and 1 take a word from a one-word read and keep only values 0..1024. Selector 2
    // takes a single byte, stored as -1 when it is not hex.
    if (which == 0 || which == 1) {
        if (reply.size() != 5)
            return;
        const qint16 v = wordAt(reply, 0);
        if (inRange(v, 0, 1024))
            rs232registers[which] = v;
    } else if (which == 2) {
        if (reply.size() != 2)
            return;
        rs232registers[2] = static_cast<qint16>(byteAt(reply, 0));
    }
}

QVariant PumpImage::RS232Get(int reg) const
{
    switch (reg) {
    case rscTemprature:
        return sensorconversion::sensortemperature(readings(), snExttempsetvalue);
    case rscFlow: {
        const int n = rs232registers[rscFlow];
        // In pump modes 13 and 14 the count is scaled by 1.023 and returned in tenths as a double.
        // Otherwise it is divided by 921/250, so n = 921 yields toInt16(250.0) as a qint16.
        if (registerimage[regPumpMode] == 13 || registerimage[regPumpMode] == 14)
            return sensorconversion::toInt16(n / 1.023) / 10.0;
        return QVariant::fromValue<qint16>(sensorconversion::toInt16(n / (921.0 / 250)));
    }
    case rscControl:
        return QVariant::fromValue<qint16>(rs232registers[2]);
    case rscTempInt:
        return QVariant::fromValue<qint16>(rs232registers[0]);
    case 5:
        return QVariant::fromValue<qint16>(rs232registers[5]);
    default:
        return QVariant();
    }
}

std::optional<QVariant> PumpImage::ADC(int sensor, int desired) const
{
    return sensorconversion::ADC(readings(), sensor, desired);
}

sensorconversion::Readings PumpImage::readings() const
{
    sensorconversion::Readings r;
    r.analogcounts = analogcounts;
    // Only rows 0..3 of the LN2 and warm-sensor columns are copied, matching the rows the
    // warm-sensor block fills.
    r.temPreset = registerimage[regTEMpreset];
    r.temComp = registerimage[regTEMcomp];
    for (int row = 0; row < 4; ++row) {
        r.ln2[row] = preset(row, prEELN2);
        r.warm[row] = preset(row, prEEsensW);
    }
    return r;
}

void PumpImage::applyevent(const QString &command, const QString &buffer)
{
    using pumpreply::Decoder;
    // The echo must match a table entry exactly; an unknown echo routes to Decoder::None and
    // changes nothing.
    const pumpreply::Route r = pumpreply::route(command);
    // A copy is needed because the decoders take a non-const reference and may rewrite the text.
    QString data = buffer;
    try {
        switch (r.decoder) {
        // The event already carries the decimal text that decodeport produced, so it goes straight
        // to storeport rather than being decoded again.
        case Decoder::Port: storeport(data, pumpreply::portOf(r), pumpreply::directionOf(r)); break;
        case Decoder::Registers: decoderegisters(data, r.selector); break;
        case Decoder::Presets: decodepresets(data, r.selector); break;
        case Decoder::Analog: decodeanalog(data); break;
        case Decoder::Timer: decodetimer(data, static_cast<TimeRequest>(r.selector)); break;
        case Decoder::RS232: decoders232(r.selector, data); break;
        case Decoder::Identity:
            // The driver raises the event only for a dump of the identity's length.
            if (data.size() == pumpreply::IdentityDumpLength)
                setidentitytext(pumpreply::identityfromdump(data));
            break;
        // The information text is stored without any check of its form.
        case Decoder::Information: setinformationtext(data); break;
        case Decoder::None: break;
        }
    } catch (const std::exception &) {
        // A decoder that cannot take the data leaves the image as it was, as in the driver.
    }
}
