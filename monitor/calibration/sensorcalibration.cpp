/*
 * Rough calibration picks the first RoughTable row that matches the button and the pump's flags.
 * It turns the row's byte texts into "we" commands through the write procedures. Main sensors get
 * four counts, then safety and hysteresis, then optionally the 0x76/0x77 pair. Extra sensors get
 * three counts plus a fixed "00" high byte. Fine calibration checks the present count against a
 * per-button window and shifts it (−2 vessel, −1 main −196, +9 or the slider when warm, and the
 * argon shift). It writes the result as hex bytes, or returns a refusal carrying message, title
 * and whether param_init runs.
 */
#include "sensorcalibration.h"

#include "handlerhelpers.h"

#include <array>

namespace calibration {

namespace {

// Within each button's rows the conditions run from most specific to Any. Because the first
// matching row wins, Any must stay last.
enum class Condition { M00InMode22, M00M22, M00M20, M00, Any };

struct RoughRow {
    RoughButton button;
    Condition condition;
    const char *ln2low, *ln2high, *warmlow, *warmhigh, *safety, *hysteresis;
    const char *c76, *c77;   // nullptr: not written
    // Only the first two main33 rows set this flag. With ISM23 they replace the table's safety and
    // hysteresis with "0d".
    bool m23safety;          // the M23 takes safety and hysteresis 0d, 0d
};

// The first row of its button whose condition holds applies.
constexpr std::array<RoughRow, 14> RoughTable = {{
    {RoughButton::main33, Condition::M00InMode22, "96", "00", "d6", "01", "26", "0d", "0d", "23", true},
    {RoughButton::main33, Condition::M00, "91", "00", "cf", "01", "26", "0d", "0d", "23", true},
    {RoughButton::main33, Condition::Any, "91", "00", "d6", "01", "26", "0d", "0d", "23", false},
    {RoughButton::main1, Condition::M00M22, "27", "00", "cc", "00", "13", "07", "26", "33", false},
    {RoughButton::main1, Condition::M00, "27", "00", "cc", "01", "13", "07", "26", "33", false},
    {RoughButton::main1, Condition::Any, "62", "00", "e0", "01", "1e", "0b", "11", "15", false},
    {RoughButton::maindouble, Condition::M00M20, "f3", "00", "80", "02", "11", "40", nullptr, nullptr, false},
    {RoughButton::maindouble, Condition::Any, "fa", "00", "8a", "02", "1a", "3d", nullptr, nullptr, false},
    {RoughButton::extra33, Condition::M00, "91", "00", "cf", "01", "26", "0d", nullptr, nullptr, false},
    {RoughButton::extra33, Condition::Any, "91", "00", "d6", "01", "26", "0d", nullptr, nullptr, false},
    {RoughButton::extra1, Condition::M00M20, "50", "00", "b7", "01", "58", "10", nullptr, nullptr, false},
    {RoughButton::extra1, Condition::M00, "05", "00", "1c", "00", "07", "02", nullptr, nullptr, false},
    {RoughButton::extra1, Condition::Any, "62", "00", "e0", "01", "1e", "0b", nullptr, nullptr, false},
    {RoughButton::extradouble, Condition::Any, "fa", "00", "8a", "02", "1a", "3d", nullptr, nullptr, false},
}};

// Each condition reads only the RoughPump flags and mode. Mode 22 matters only to M00InMode22.
bool holds(Condition c, const RoughPump &p)
{
    switch (c) {
    case Condition::M00InMode22: return p.ISM00 && p.mode == 22;
    case Condition::M00M22: return p.ISM00 && p.ISM22;
    case Condition::M00M20: return p.ISM00 && p.ISM20;
    case Condition::M00: return p.ISM00;
    case Condition::Any: return true;
    }
    // This return is reached only for a Condition value outside the enum.
    return false;
}

QString l(const char *s)
{
    // Converts the table's Latin-1 literals.
    return QString::fromLatin1(s);
}

// A count as four lower-case hexadecimal digits: low byte the last two, high byte the first two.
QString lowbyte(qint32 v)
{
    // Masking to 16 bits makes a negative value give its two's-complement word. Example: 500 gives
    // "01f4", so lowbyte is "f4" and highbyte is "01"; −1 gives "ff" and "ff".
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).right(2);
}

QString highbyte(qint32 v)
{
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).left(2);
}

const QString Kaliver = QStringLiteral("Kaliver");
const QString Warning = QStringLiteral("warning");

// Commands stay empty, so the caller sends nothing for a refused reading.
FineResult refused(const QString &message, const QString &title, bool paraminit)
{
    FineResult r;
    r.message = message;
    r.title = title;
    r.paraminit = paraminit;
    return r;
}

QString notcold(qint16 mode, qint16 mediumtype, bool modespecific)
{
    // Only main196 passes modespecific. For it, mode 22 always asks for LN2. Otherwise any
    // mediumtype other than 0, including 255 for unknown, asks for LAr.
    if (modespecific && mode == 22)
        return QStringLiteral("sensor is NOT cold, put sensor fully in LN2 first");
    return mediumtype != 0 ? QStringLiteral("sensor is NOT cold, put sensor fully in LAr first")
                           : QStringLiteral("sensor is NOT cold, put sensor fully in LN2 first");
}

// The shift of an argon pump's -196 counts to the -186 of liquid argon.
qint32 argonshift(const FineInputs &in)
{
    if (in.mediumtype != 1)
        return 0;
    // Non-argon pumps shift nothing. On argon the shift is 24 when the extra sensor's stored cold
    // count exceeds 120, otherwise 19.
    return in.extracold > 120 ? 24 : 19;
}

} // namespace

RoughValues roughvalues(RoughButton button, const RoughPump &pump)
{
    // Table order decides, so the first row whose button matches and whose condition holds is the
    // one used.
    for (const RoughRow &r : RoughTable) {
        if (r.button != button || !holds(r.condition, pump))
            continue;
        RoughValues v{l(r.ln2low), l(r.ln2high), l(r.warmlow), l(r.warmhigh), l(r.safety), l(r.hysteresis), {}};
        if (r.m23safety && pump.ISM23) {
            v.safety = QStringLiteral("0d");
            v.hysteresis = QStringLiteral("0d");
        }
        if (r.c76)
            v.constants = std::make_pair(l(r.c76), l(r.c77));
        return v;
    }
    // Every button has an Any row, so an empty result comes only from a button outside the enum.
    return {};
}

bool ismainsensor(RoughButton button)
{
    return button == RoughButton::main33 || button == RoughButton::main1 || button == RoughButton::maindouble;
}

QStringList roughcommands(RoughButton button, const RoughPump &pump)
{
    const RoughValues v = roughvalues(button, pump);
    if (!ismainsensor(button))
        return writeextracounts(v.ln2low, v.warmlow, v.warmhigh) + writeextrasafetyhysteresis(v.safety, v.hysteresis);
    QStringList c = writemaincounts(v.ln2low, v.ln2high, v.warmlow, v.warmhigh)
                  + writemainsafetyhysteresis(v.safety, v.hysteresis);
    // Only main33 and main1 rows carry constants, so maindouble writes just six bytes.
    if (v.constants)
        c += writemainconstants(v.constants->first, v.constants->second);
    return c;
}

QStringList writemaincounts(const QString &ln2low, const QString &ln2high, const QString &warmlow, const QString &warmhigh)
{
    return {QStringLiteral("we 16 ") + ln2low, QStringLiteral("we 17 ") + ln2high, QStringLiteral("we 96 ") + warmlow,
            QStringLiteral("we 97 ") + warmhigh};
}

QStringList writemainsafetyhysteresis(const QString &safety, const QString &hysteresis)
{
    return {QStringLiteral("we 23 ") + safety, QStringLiteral("we 33 ") + hysteresis};
}

QStringList writemainconstants(const QString &byte76, const QString &byte77)
{
    return {QStringLiteral("we 76 ") + byte76, QStringLiteral("we 77 ") + byte77};
}

QStringList writeextracounts(const QString &ln2low, const QString &warmlow, const QString &warmhigh)
{
    // The extra sensor's LN2 high byte is always written as "00".
    return {QStringLiteral("we 14 ") + ln2low, QStringLiteral("we 15 00"), QStringLiteral("we 94 ") + warmlow,
            QStringLiteral("we 95 ") + warmhigh};
}

QStringList writeextrasafetyhysteresis(const QString &safety, const QString &hysteresis)
{
    return {QStringLiteral("we 22 ") + safety, QStringLiteral("we 32 ") + hysteresis};
}

qint32 finesensor(FineButton button)
{
    switch (button) {
    case FineButton::vessel196:
    case FineButton::vessel30: return 0;
    case FineButton::extra196:
    case FineButton::extra20:
    case FineButton::extra30: return 2;
    // The default takes main196, main20 and main30 as sensor 3.
    default: return 3;
    }
}

FineResult finecalibration(FineButton button, const FineInputs &in)
{
    const bool mode22 = in.mode == 22;
    // The shared +20/+30 check: it adds offset to the reading and accepts only 440 to top.
    // Refusals use the "warning" title and skip param_init. Example: main20 with reading 480 gives
    // 489 = 0x1e9, so it writes "we 96 e9" and "we 97 01".
    const auto warm = [&](qint32 offset, int top, const char *degrees, const char *low, const char *high) {
        const QString message = QStringLiteral("sensor is NOT warm, make sensor on %1 C first").arg(QLatin1String(degrees));
        if (!in.reading)
            return refused(message, Warning, false);
        const qint32 v = *in.reading + offset;
        if (v < 440 || v > top)
            return refused(message, Warning, false);
        FineResult r;
        r.commands = {QStringLiteral("we %1 ").arg(QLatin1String(low)) + lowbyte(v),
                      QStringLiteral("we %1 ").arg(QLatin1String(high)) + highbyte(v)};
        return r;
    };

    switch (button) {
    case FineButton::vessel196: {
        const QString wrong = QStringLiteral("wrong value");
        if (!in.reading)
            return refused(wrong, Kaliver, true);
        // Example: reading 300 gives 298, which is 256 or more. The code first writes "we 11 1"
        // and then the remainder 42 into byte 10, in hexadecimal.
        qint32 v = *in.reading - 2;
        if (v < 1 || v > 299)
            return refused(wrong, Kaliver, true);
        // On argon the count moves 36 down, which a low reading cannot take.
        if (in.mediumtype == 1)
            v -= 36;
        if (v < 1)
            return refused(wrong, Kaliver, true);
        FineResult r;
        // Byte 11 holds only the ninth bit, as "0" or "1". That is why the low part alone goes to
        // byte 10.
        if (v < 256)
            r.commands = {QStringLiteral("we 10 ") + core::hexlower(v), QStringLiteral("we 11 0")};
        else
            r.commands = {QStringLiteral("we 11 1"), QStringLiteral("we 10 ") + core::hexlower(v - 256)};
        // This re-read is the only one the fine calibration asks for.
        r.reread = {QStringLiteral("re 10 10")};
        return r;
    }
    case FineButton::vessel30: {
        const QString wrong = QStringLiteral("wrong value");
        if (!in.reading)
            return refused(wrong, Kaliver, true);
        const qint32 v = *in.reading - 2;
        // Both bytes are written, so the accepted range reaches 1023, above one byte.
        if (v < 21 || v > 1023)
            return refused(wrong, Kaliver, true);
        FineResult r;
        r.commands = {QStringLiteral("we 90 ") + lowbyte(v), QStringLiteral("we 91 ") + highbyte(v)};
        return r;
    }
    case FineButton::main196: {
        const QString message = notcold(in.mode, in.mediumtype, true);
        if (!in.reading)
            return refused(message, Warning, false);
        qint32 v = *in.reading - 1;
        // Mode 22 accepts 120 to 180 after the −1; other modes accept 85 to 178. Example: reading
        // 150 in mode 7 gives 149 and passes. On argon with extracold 130 it becomes 125 before
        // writing.
        const bool inrange = mode22 ? (v >= 120 && v <= 180) : (v >= 85 && v <= 178);
        if (!inrange)
            return refused(message, Warning, false);
        v -= argonshift(in);
        FineResult r;
        // The high byte of the main sensor's cold count is always written as "00".
        r.commands = {QStringLiteral("we 16 ") + core::hexlower(v), QStringLiteral("we 17 00")};
        return r;
    }
    case FineButton::main20:
        // The main sensor's warm limit is 500 in mode 22 and 495 otherwise. The extra sensor's
        // limit is always 495.
        return warm(9, mode22 ? 500 : 495, "20", "96", "97");
    case FineButton::main30:
        // The slider value itself is the offset. A slider of 0 writes the raw reading.
        return warm(in.slider, mode22 ? 500 : 495, "30", "96", "97");
    case FineButton::extra196: {
        const QString message = notcold(in.mode, in.mediumtype, false);
        if (!in.reading)
            return refused(message, Warning, false);
        // Unlike main196, the reading is not lowered by 1 and the mode does not change the window.
        // Only the low byte is written.
        qint32 v = *in.reading;
        if (v < 85 || v > 178)
            return refused(message, Warning, false);
        v -= argonshift(in);
        FineResult r;
        r.commands = {QStringLiteral("we 14 ") + core::hexlower(v)};
        return r;
    }
    case FineButton::extra20:
        return warm(9, 495, "20", "94", "95");
    case FineButton::extra30:
        return warm(in.slider, 495, "30", "94", "95");
    }
    // Reached only for a button outside the enum. The default result carries no commands and keeps
    // paraminit true.
    return {};
}

} // namespace calibration
