/*
 * Turns the calibration boxes into pump commands, each value sent as a "wm" RAM write followed by
 * a "we" EEPROM write of the same hex text. dewarwrite checks every box before it builds any
 * command, so a refused box gives an empty list with the error flag set. When all boxes pass, it
 * writes the six point pairs, then the three signed middle pairs, then the correction and nozzle
 * pairs where the firmware allows them. nozzlebyte and nozzletext convert between ms per gram and
 * the pump's byte, and cal196commands checks and formats the -196 count.
 */
#include "dewarcalibration.h"

#include "handlerhelpers.h"
#include "vbnumbers.h"

#include <QRegularExpression>
#include <cmath>

namespace factory {

namespace {

// The number a box begins with ("-3cm" gives -3); nothing when it does not begin with one.
std::optional<double> leadingvalue(const QString &text)
{
    // Optional spaces, an optional sign, then digits with an optional fraction or a bare fraction:
    // "-3cm" matches "-3", ".5x" matches ".5", and "cm" or "" do not match.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The match can include the leading spaces from \s*, so it is trimmed before conversion.
    return m.captured(0).trimmed().toDouble();
}

std::optional<int> inrange(const QString &text, int low, int high)
{
    const std::optional<double> v = leadingvalue(text);
    if (!v)
        return std::nullopt;
    // Under the default rounding mode halves go to even: 254.5 gives 254 and passes the range 1 to
    // 255, while 255.5 gives 256 and is refused.
    const double r = std::nearbyint(*v);
    if (r < low || r > high)
        return std::nullopt;
    return int(r);
}

void pair(QStringList &c, int ram, int eeprom, int value)
{
    c << QStringLiteral("wm ") + core::hexlower(ram) + QLatin1Char(' ') + core::hexlower(value);
    c << QStringLiteral("we ") + core::hexlower(eeprom) + QLatin1Char(' ') + core::hexlower(value);
}

} // namespace

std::optional<int> nozzlebyte(double msPerGram)
{
    // The test is written negated so that a NaN also fails it.
    if (!(msPerGram >= 150 && msPerGram <= 8000))
        return std::nullopt;
    // For example, 1000 ms/g gives 25 * 1 / 0.808 = 30.94, so 31; 150 gives 206 and 8000 gives 4,
    // so the byte stays within 4 to 206.
    return int(std::nearbyint(25.0 * (1000.0 / msPerGram) / 0.808));
}

QString nozzletext(int byte)
{
    if (byte == 0)
        return QStringLiteral("--");
    // This is the inverse of nozzlebyte and does not round-trip exactly: byte 31 gives 1000 / 31 /
    // 0.808 * 25 = 998.08, shown as "998".
    return QString::number(std::nearbyint(1000.0 / byte / 0.808 * 25.0), 'f', 0);
}

DewarWrite dewarwrite(const DewarBoxes &b, int firmwareversion)
{
    struct Point {
        const QString *box;
        int ram, eeprom;
    };
    // Each box with its RAM and EEPROM address; the array order is the order in which the commands
    // go out.
    const Point points[] = {{&b.emptyR, 0x36c, 0x154}, {&b.emptyS, 0x36d, 0x155}, {&b.nozzleEmpty, 0x36e, 0x156},
                            {&b.fullR, 0x36f, 0x157},  {&b.fullS, 0x370, 0x158},  {&b.nozzleFull, 0x371, 0x159}};
    const Point mids[] = {{&b.midR, 0x303, 0x113}, {&b.midS, 0x304, 0x114}, {&b.nozzleMid, 0x305, 0x115}};
    const Point correction{&b.correction, 0x445, 0x165};

    DewarWrite w;
    // Every box first: a box that fails stops the write before anything is sent, except the
    // fields older firmware does not have.
    const bool nocorrection = firmwareversion < 862 && b.correction.trimmed() == QLatin1String("--");
    const bool nonozzle = firmwareversion < 863 && b.nozzleCalibration.trimmed() == QLatin1String("--");
    for (const Point &p : points) {
        if (!inrange(*p.box, 1, 255))
            return {{}, true};
    }
    for (const Point &p : mids) {
        if (!inrange(*p.box, -256, 255))
            return {{}, true};
    }
    if (!nocorrection && !inrange(b.correction, -256, 255))
        return {{}, true};
    std::optional<int> nozzle;
    // The nozzle box is read only when both trailing writes will happen; when either is skipped,
    // its text is never checked.
    if (!nonozzle && !nocorrection) {
        const std::optional<double> v = leadingvalue(b.nozzleCalibration);
        nozzle = v ? nozzlebyte(*v) : std::nullopt;
        if (!nozzle)
            return {{}, true};
    }

    // Every value was checked above, so each dereference of inrange here finds a value.
    for (const Point &p : points)
        pair(w.commands, p.ram, p.eeprom, *inrange(*p.box, 1, 255));
    // This maps -256 to 255 onto a byte: -3 gives 253, -256 gives 0, and 255 stays 255.
    const auto signedbyte = [](int v) { return v < 0 ? v + 256 : v; };
    for (const Point &p : mids)
        pair(w.commands, p.ram, p.eeprom, signedbyte(*inrange(*p.box, -256, 255)));
    // Older firmware ends here with the values written so far and the error flag set, so the
    // caller sends a partial write and still shows the error.
    if (nocorrection)
        return {w.commands, true};
    pair(w.commands, correction.ram, correction.eeprom, signedbyte(*inrange(b.correction, -256, 255)));
    if (nonozzle)
        return {w.commands, true};
    // The nozzle pair goes last; it is followed by the two fixed RAM writes that end every
    // complete write.
    pair(w.commands, 0x760, 0x1a0, *nozzle);
    w.commands << QStringLiteral("wm 2f9 96") << QStringLiteral("wm 397 3");
    return w;
}

std::optional<QStringList> cal196commands(const QString &box)
{
    const core::Expected<qint16> n = core::roundtoint16(core::valoftext(box));
    // The count must convert and lie between 120 and 255; anything else gives nothing, so no
    // command is sent.
    if (!n.ok() || *n < 120 || *n > 255)
        return std::nullopt;
    const QString h = core::hexlower(*n);
    return QStringList{QStringLiteral("we 16 ") + h, QStringLiteral("wm f4 ") + h};
}

} // namespace factory
