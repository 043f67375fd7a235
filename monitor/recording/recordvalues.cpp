/*
 * Converts between the values a pump reports and the fields of a record. leadingNumber reads the
 * number at the start of a text (decimal with an E or D exponent, or &H hex); toLong, toInteger
 * and toByte round it to a fixed width and return empty on overflow; encodeType4 and encodeType3
 * scale each value and store it. encodeType4 stops at the first value that does not fit and
 * reports that step's error line, leaving later fields unset, while encodeType3 writes 0 for such
 * a field and goes on. Further helpers turn alarm codes, hex supply readings, the file header and
 * labels into text or numbers.
 */
#include "recordvalues.h"

#include <cmath>
#include <limits>

namespace recording {

namespace {

// ASCII digits only, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

template <typename T>
std::optional<T> roundTo(double v)
{
    // NaN and infinities have no integer and give empty.
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    // The range is checked in double before the cast, because converting an out-of-range double to
    // an integer is undefined. For qint16, 32767.5 rounds to 32768 and gives empty.
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}

} // namespace

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Skips leading blanks, tabs, CRs and LFs only.
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    // "&H" or "&h" reads hex digits up to the first non-hex character: "&H1F" gives 31, "&HZ"
    // gives 0. There is no sign in this form.
    if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h')) {
        double v = 0;
        for (i += 2; i < n; ++i) {
            const char16_t c = text[i].unicode();
            const int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                          : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                          : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                     : -1;
            if (d < 0)
                break;
            v = v * 16 + d;
        }
        return v;
    }
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // The sign stays in the number text from start onward, so "-12" parses negative.
    const qsizetype digitsStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    bool anyDigit = i > digitsStart;
    if (i < n && text[i] == u'.') {
        const qsizetype f = ++i;
        while (i < n && isDigit(text[i]))
            ++i;
        anyDigit = anyDigit || i > f;
    }
    // No digit before or after the point ("abc", "-", ".") gives 0. "5." gives 5.
    if (!anyDigit)
        return 0;
    qsizetype end = i;
    // An exponent is taken only when at least one digit follows it: "1.5E" gives 1.5, "2D3" gives
    // 2000.
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype e = j;
        while (j < n && isDigit(text[j]))
            ++j;
        if (j > e)
            end = j;
    }
    // Any trailing text is dropped: "12.5 mBar" gives 12.5.
    QString number = text.mid(start, end - start).toString();
    number.replace(u'D', u'E').replace(u'd', u'e');
    bool ok = false;
    const double v = number.toDouble(&ok);   // C locale: a point is the decimal sign
    // Values too large for a double, such as "1E400", give 0.
    return ok && std::isfinite(v) ? v : 0;
}

// All three round halves to even and give empty when the result falls outside the type.
std::optional<qint32> toLong(double v) { return roundTo<qint32>(v); }
std::optional<qint16> toInteger(double v) { return roundTo<qint16>(v); }
std::optional<quint8> toByte(double v) { return roundTo<quint8>(v); }

qint32 labelvalue(QStringView text)
{
    // Any '>' anywhere wins over the digits and gives 9999.
    if (text.contains(u'>'))
        return 9999;
    // A number outside 32 bits gives 0.
    return toLong(leadingNumber(text)).value_or(0);
}

QString alarmtext(int code)
{
    static const char *const texts[] = {
        "--", "5cm left", "empty", "vess sens", "tmb sens", "extr sens", "main sens",
        "presstube", "inj.blocked?", "exhaust", "cont>-140", "no press", "too long",
    };
    if (code >= 0 && code <= 12)
        return QString::fromLatin1(texts[code]);
    switch (code) {
    case 20: return QStringLiteral("much fog");
    case 21: return QStringLiteral("poor IR");
    case 22: return QStringLiteral("long pass");
    default: return QStringLiteral("error????");
    }
}

std::optional<SupplyVoltages> supplyVoltages(const QString &hexText)
{
    // Prefixes &H so that leadingNumber reads the digits as hex.
    const auto hex = [](const QString &digits) { return leadingNumber(QString(QStringLiteral("&H") + digits)); };
    const auto volts = [](double centi) -> std::optional<qint32> {
        const auto r = toInteger(centi);
        if (!r)
            return std::nullopt;
        // The rounded value is offset by 1200; the readouts divide by 100 to show volts.
        return qint32(*r) + 1200;
    };
    SupplyVoltages s;
    // Three hex digits carry only the low voltage: "2A0" is 672, (672 - 616) * 100 / 14.6 =
    // 383.56, which rounds to 384 and gives 1584, shown as 15.84 Volt.
    if (hexText.size() == 3) {
        const auto l = volts((hex(hexText) - 616) * 100 / 14.6);
        if (!l)
            return std::nullopt;
        s.low = *l;
        return s;
    }
    // Any other length takes the last two characters as low and the first two as high: "AA" is
    // 170, giving 2000 / 3.67 = 544.96, then 545 and 1745.
    const auto l = volts((hex(hexText.right(2)) - 150) * 100 / 3.67);
    const auto h = volts((hex(hexText.left(2)) - 150) * 100 / 3.67);
    if (!l || !h)
        return std::nullopt;
    s.low = *l;
    s.high = *h;
    return s;
}

QString headerText(int type)
{
    // Type 4 uses the type-4 record length; any other type uses the type-3 one.
    const int length = type == 4 ? type4Layout().length : type3Layout().length;
    return QStringLiteral("Brevok Datafile type %1 reclen = %2\r\n").arg(type).arg(length);
}

std::vector<qint32> headerPixels(int type)
{
    const Layout *l = layoutFor(type);
    // Empty when layoutFor finds no layout for the type.
    std::vector<qint32> px(l ? l->pixelRows : 0, 0);
    const QString text = headerText(type);
    // Pixel 0 stays 0; the header characters fill pixels from 1 on and are cut off at the vector's
    // end.
    for (int k = 0; k < text.size() && k + 1 < int(px.size()); ++k)
        px[k + 1] = text.at(k).unicode();
    return px;
}

double serialnumberFromLabel(QStringView label)
{
    // Joins the two-character pieces at offsets 13 and 16 and parses them: "12" and "34" give
    // 1234.
    return leadingNumber(QString(label.mid(13, 2).toString() + label.mid(16, 2).toString()));
}

namespace {

void setPixels(Record &r, const std::vector<qint32> &pixels)
{
    // Copies as many rows as both the layout and the vector have; rows past the vector keep the
    // record's values.
    for (int y = 0; y < r.layout().pixelRows && y < int(pixels.size()); ++y)
        r.setPixel(y, pixels[y]);
}

// The main temperature of a type-4 record: -500 for a text below the table ("<"), 500 above it.
std::optional<qint32> markedTemperature(const QString &text)
{
    // '<' is checked first, so a text holding both marks gives -500.
    if (text.contains(u'<'))
        return -500;
    if (text.contains(u'>'))
        return 500;
    return toLong(leadingNumber(text));
}

std::optional<qint32> textNumber(const std::optional<QString> &text)
{
    // An absent text gives empty, which stops a type-4 step or leaves a type-3 field at 0.
    if (!text)
        return std::nullopt;
    return toLong(leadingNumber(*text));
}

std::optional<qint32> widened(std::optional<qint16> v)
{
    return v ? std::optional<qint32>(*v) : std::nullopt;
}

// FLPIDgewTOTAAL x 128, capped at 32767.
std::optional<qint32> pidFlowWanted(double flPidGewTotaal)
{
    const double p = flPidGewTotaal * 128;
    // Capped rather than failing: 300 * 128 = 38400 stores 32767. Below -32768 it gives empty.
    if (p >= 32767)
        return 32767;
    return widened(toInteger(p));
}

// volumemoet and volumecount: x 8, 32000 when the product exceeds 32767.
qint32 volumeEighths(double v)
{
    const double p = v * 8;
    // Too large stores 32000, not the cap: 5000 * 8 = 40000 gives 32000. Too small gives 0.
    if (p > 32767)
        return 32000;
    return toInteger(p).value_or(0);
}

std::optional<qint32> barSteps(const std::optional<QString> &presInt, std::optional<qint32> zero)
{
    if (!presInt || !zero)
        return std::nullopt;
    // The pressure reading minus the zero calibration. Empty if either is missing or the
    // difference does not fit 32 bits.
    return toLong(leadingNumber(*presInt) - *zero);
}

} // namespace

Type4Encoding encodeType4(const Type4Values &v)
{
    Type4Encoding out;
    Record &r = out.record;
    // The pixels and the note are written before any step, so they are present even when errline
    // is set.
    setPixels(r, v.pixels);
    r.setNote(v.note);

    // Each step sets its fields or names the error line at which the writer stops.
    struct Step {
        // The line reported if a set in this step fails.
        int errline;
        bool ok = true;
        Record &r;
        void set(Field f, std::optional<qint32> value)
        {
            // After the first failure in a step, its later sets are skipped; fields set before the
            // failure keep their values.
            if (!ok)
                return;
            if (value)
                r.setValue(f, *value);
            else
                ok = false;
        }
    };
    const auto run = [&](int errline, auto &&fill) {
        // Once a step has failed, every later step is skipped, so errline names the first failure.
        if (out.errline)
            return;
        Step s{errline, true, r};
        fill(s);
        if (!s.ok)
            out.errline = errline;
    };

    run(300, [&](Step &s) {
        s.set(Field::maintemp, v.mainTempText ? markedTemperature(*v.mainTempText) : std::nullopt);
    });
    run(400, [&](Step &s) {
        s.set(Field::extratemp, v.extraTempText ? markedTemperature(*v.extraTempText) : std::nullopt);
    });
    run(505, [&](Step &s) { s.set(Field::feedheight, toLong(v.feedHeight)); });
    run(510, [&](Step &s) { s.set(Field::dewarln2, toLong(v.dewarLevel)); });
    run(520, [&](Step &s) { s.set(Field::serialnr, toLong(v.serialNumber)); });
    run(530, [&](Step &s) { s.set(Field::tmbtemp, textNumber(v.tmbTempText)); });
    run(540, [&](Step &s) {
        s.set(Field::press, v.pressMbar ? widened(toInteger(*v.pressMbar)) : std::nullopt);
    });
    run(550, [&](Step &s) { s.set(Field::heater, toLong(v.heaterPercent + v.heatRegulation)); });
    run(560, [&](Step &s) { s.set(Field::alarm, v.alarm); });
    // Gives -2, -1 or 0 for the states that pumpState names.
    run(570, [&](Step &s) { s.set(Field::pstatus, v.pumpingFlag + 2 * v.sleepingFlag - 2); });
    run(600, [&](Step &s) {
        s.set(Field::linelength, v.lineLength);
        s.set(Field::presscall, v.pressCalLow);
        s.set(Field::barsteps, barSteps(v.presIntText, v.pressCalLow));
        s.set(Field::presscalh, toLong(v.pressCalHigh));
    });
    run(700, [&](Step &s) {
        std::optional<qint32> want;
        // A scale of 0 leaves want empty, so step 700 fails at flowwant and sets none of its later
        // fields.
        if (v.pressureScale != 0) {
            want = widened(toInteger((v.barPA6 / v.pressureScale / 2 + v.opvoerhoogteOffset)
                                         * 0.542888
                                     + v.prepressure));
        }
        s.set(Field::flowwant, want);
        s.set(Field::flowadjust, v.flowAdjustMbar ? toLong(*v.flowAdjustMbar) : std::nullopt);
        // The boost counts times 0.55 must fit 16 bits: 100 counts store 55.
        s.set(Field::boostadd, widened(toInteger(0.55 * v.boostCounts)));
        s.set(Field::flowpct, toLong(v.flowPercent));
        s.set(Field::coldsec, toLong(v.coldSeconds));
    });
    run(800, [&](Step &s) {
        s.set(Field::tempwant, textNumber(v.tempSetpointText));
        s.set(Field::vessel, textNumber(v.vesselText));
        s.set(Field::pidflwant, pidFlowWanted(v.flPidGewTotaal));
    });
    run(900, [&](Step &s) {
        s.set(Field::waitmin, toLong(v.waitMinutes));
        s.set(Field::prepress, toLong(v.prepressure));
        // A missing or unreadable hex text fails step 900 at the low voltage.
        const auto volts = v.supplyHex ? supplyVoltages(*v.supplyHex) : std::nullopt;
        s.set(Field::suppvoltl, volts ? std::optional<qint32>(volts->low) : std::nullopt);
        s.set(Field::suppvolth, volts ? std::optional<qint32>(volts->high) : std::nullopt);
    });
    run(950, [&](Step &s) {
        s.set(Field::mode, v.mode);
        s.set(Field::setpoint, v.graphSetpoint);
        s.set(Field::versionnr, v.firmwareVersion);
    });
    return out;
}

Record encodeType3(const Type3Values &v)
{
    // Built with the current type-3 layout, so type3Readout treats these records as current.
    Record r(type3Layout());
    setPixels(r, v.pixels);
    r.setNote(v.note);
    // A value that does not fit leaves its field 0.
    const auto set = [&r](Field f, std::optional<qint32> value) { r.setValue(f, value.value_or(0)); };
    // The call sites scale first (times 128, 8, 10 or 32), which type3Readout's PID block divides
    // back: drukNu1 of 1.5 stores 192.
    const auto integer = [](double x) { return widened(toInteger(x)); };

    set(Field::pidverhoog, integer(v.pidVerhoog * 128));
    set(Field::injboosterbij, integer(v.injBoostErbij * 128));
    set(Field::dezedruk, integer(v.deezeDruk * 128));
    set(Field::zeroflow, integer(v.zeroFlow * 128));
    set(Field::minboost, integer(v.boostMinTal));
    // Counts outside 0..255 give empty and so store 0.
    const auto byte = [](double x) {
        const auto b = toByte(x);
        return b ? std::optional<qint32>(*b) : std::nullopt;
    };
    set(Field::dosentel, byte(v.dosenTeller));
    set(Field::blockdosing, byte(v.blockDosing));
    set(Field::pidflwant, pidFlowWanted(v.flPidGewTotaal));
    set(Field::sens1busy, integer(v.sens1Busy));
    set(Field::druknu1s, integer(v.drukNu1 * 128));
    set(Field::injonsec, integer(labelvalue(v.onSecLabel)));
    set(Field::runpressniv, integer(v.runnPress * 128));
    set(Field::erbij, integer(v.erbij * 8));
    set(Field::daaldose, integer(v.daalErbij * 8));
    set(Field::volumemoet, volumeEighths(v.volumeMoet));
    set(Field::volumecount, v.volumeCountFull ? 32000 : volumeEighths(v.volumeCount));
    set(Field::begindruk, integer(v.beginDruk * 128));
    set(Field::boostminaftel, integer(v.boostMinAftel * 10));
    set(Field::volumenastop, integer(v.volumeNaStop * 32));

    // A missing text or '<' stores -200. Unlike markedTemperature, '>' has no case here: ">" has
    // no leading digits and reads as 0.
    if (!v.mainTempText || v.mainTempText->contains(u'<'))
        set(Field::maintemp, -200);
    else
        set(Field::maintemp, toLong(leadingNumber(*v.mainTempText)));
    set(Field::opencounts, toLong(v.openCounts));
    set(Field::closedcounts, toLong(v.closedCounts));
    set(Field::feedheight, toLong(v.feedHeight));
    set(Field::dewarln2, toLong(v.dewarLevel));
    set(Field::serialnr, toLong(v.serialNumber));
    set(Field::nozzcal, toLong(v.nozzCal));
    set(Field::singcor, toLong(2 * v.singleCorr));
    set(Field::tmbcounts, textNumber(v.tmbCountsText));
    set(Field::press, v.pressMbar ? integer(*v.pressMbar) : std::nullopt);
    set(Field::linelength, v.lineLength);
    set(Field::presscall, v.pressCalLow);
    set(Field::barsteps, barSteps(v.presIntText, v.pressCalLow));
    set(Field::extratemp, v.mode == 22 ? toLong(v.adcPin2Result) : textNumber(v.extraTempText));
    set(Field::presscalh, toLong(v.pressCalHigh));
    set(Field::heater, toLong((v.heaterPercent + v.heatRegulation) * 100));
    set(Field::alarm, v.alarm);
    set(Field::pstatus, v.pumpingFlag + 2 * v.sleepingFlag - 2);
    set(Field::onmin, labelvalue(v.onMinLabel));
    set(Field::boostadd, integer(0.55 * v.boostCounts));
    set(Field::versionnr, v.firmwareVersion);
    set(Field::vessel, textNumber(v.vesselText));
    set(Field::prepress, toLong(v.prepressure));
    // Without a hex text, or with one that does not fit, both voltages store 0.
    const auto volts = v.supplyHex ? supplyVoltages(*v.supplyHex) : std::nullopt;
    set(Field::suppvoltl, volts ? std::optional<qint32>(volts->low) : std::nullopt);
    set(Field::suppvolth, volts ? std::optional<qint32>(volts->high) : std::nullopt);
    set(Field::tempwant, textNumber(v.tempSetpointText));
    set(Field::mode, v.mode);
    set(Field::tempstep, toLong(v.tempStep));
    set(Field::automode, toLong(v.autoDoseMode));
    set(Field::td, toLong(v.td));
    set(Field::injalarm, v.injectorFlags & 3);
    set(Field::totalflowwant, toLong(v.totaalFlowGewenst * 128));
    return r;
}

} // namespace recording
