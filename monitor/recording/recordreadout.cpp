/*
 * Turns a chart column into a record number and a record's stored fields into the readout the
 * viewer shows. selectRecord picks the record; type4Readout builds CR LF-joined lines for the side
 * text; type2Readout and type3Readout build positioned lines that paintBand draws into the band
 * under the chart. The number helpers and clockText format each value, and fields stored scaled
 * (by 8, 10, 32, 100 or 128 in recordvalues.cpp) are divided back first. A readout stops at the
 * first value that must fit 16 bits and does not: complete stays false, and whatever was already
 * filled is kept.
 */
#include "recordreadout.h"

#include "recordvalues.h"

#include <cmath>
#include <functional>

namespace recording {

namespace {

// A number beyond the digits shown keeps its exponent, as "1.677722E+07".
QString withLocaleSeparator(QString s, const QLocale &locale)
{
    // QString::number writes a point and a lowercase e whatever the locale; both are swapped here,
    // so 2.5 reads "2,5" in a locale whose decimal point is a comma.
    return s.replace(QLatin1Char('.'), locale.decimalPoint()).replace(QLatin1Char('e'), QLatin1Char('E'));
}

QString pumpState(qint32 pstatus)
{
    // The encoders store pumpingFlag + 2 * sleepingFlag - 2, so with both flags 0 this is -2,
    // pumping alone -1 and sleeping alone 0; any other value, such as both flags set (1), reads as
    // error.
    switch (pstatus) {
    case -2: return QStringLiteral("active");
    case -1: return QStringLiteral("pumping");
    case 0: return QStringLiteral("sleep");
    default: return QStringLiteral("error");
    }
}

// Minutes from the file's start: r records at `perMinute` records a minute, halves to even.
qint64 minutesOf(qint64 r, int perMinute)
{
    // std::nearbyint in the default mode rounds halves to even: at 60 a minute, record 90 gives
    // 1.5 and then 2, and record 150 gives 2.5 and then 2. Callers pass 60 or 30.
    return qint64(std::nearbyint(double(r) / perMinute));
}

// Lines printed one below the other from a start row, each at its own column.
class Printer {
public:
    // Holds a reference to the caller's vector, so a Printer must not outlive it.
    Printer(std::vector<PrintedLine> &lines, int lineHeight) : m_lines(lines), m_height(lineHeight) {}
    void at(int y) { m_y = y; }
    void skip(int pixels) { m_y += pixels; }
    void print(int x, const QString &text)
    {
        // Appends at the current row and then moves down one line height. With the default height
        // of 12, lines starting at 171 land at 171, 183, 195 and so on.
        m_lines.push_back({x, m_y, text});
        m_y += m_height;
    }

private:
    std::vector<PrintedLine> &m_lines;
    int m_height;
    // Each Printer starts at the band's first text row; at() returns to that row so that a new
    // block can start a new column.
    int m_y = bandFirstLine;
};

// The dose and pressure lines of the PID block, shared by the type-2 band and block 1 of the
// type-3 band. `volumeCaption` is line 15's; `indented` the lines that start one column right.
void printPidBlock(Printer &p, const Record &rec, int x, int indented, const QString &volumeCaption,
                   const QString &erbijCaption, const QLocale &locale, const std::function<void()> &afterFirst)
{
    // Reads each field as double, so the divisions below are floating: a pidverhoog of 192 prints
    // " 1.5".
    const auto v = [&rec](Field f) { return double(rec.value(f)); };
    struct Line {
        const char *caption;
        QString value;
    };
    // The 18 lines in print order. Each divisor undoes the factor that encodeType3 multiplies the
    // field by. Entries with a null caption take theirs from the parameters.
    const Line lines[] = {
        {"   sens1busy: ", plainNumber(v(Field::sens1busy), locale)},
        {"   PIDverhoog: ", twoDecimalNumber(v(Field::pidverhoog) / 128)},
        {"   InjBoostErbij: ", twoDecimalNumber(v(Field::injboosterbij) / 128)},
        {"      DezeDruk: ", twoDecimalNumber(v(Field::dezedruk) / 128)},
        {"ZeroFlow: ", twoDecimalNumber(v(Field::zeroflow) / 128)},
        {"     minboost: ", plainNumber(v(Field::minboost), locale)},
        {"    DosenTel: ", plainNumber(v(Field::dosentel), locale)},
        {"BlockDosing : ", plainNumber(v(Field::blockdosing), locale)},
        {" drukNU-1s: ", twoDecimalNumber(v(Field::druknu1s) / 128)},
        {"InjONsec: ", plainNumber(v(Field::injonsec), locale)},
        {"RunPressNiv: ", twoDecimalNumber(v(Field::runpressniv) / 128)},
        {nullptr, plainNumber(v(Field::erbij) / 8, locale)},
        {"daal/dose: ", plainNumber(v(Field::daaldose) / 8, locale)},
        {" volumeMoet: ", twoDecimalNumber(v(Field::volumemoet) / 8)},
        {nullptr, twoDecimalNumber(v(Field::volumecount) / 8)},
        {"Begindruk: ", twoDecimalNumber(v(Field::begindruk) / 128)},
        {"BoostMinAftel: ", plainNumber(v(Field::boostminaftel) / 10, locale)},
        {"VolumeNaStop: ", twoDecimalNumber(v(Field::volumenastop) / 32)},
    };
    // The count of 18 matches the table above.
    for (int i = 0; i < 18; ++i) {
        // Index 11 is the erbij line and index 14 the volumecount line; their captions differ
        // between band types.
        const QString caption = i == 11 ? erbijCaption : i == 14 ? volumeCaption : QString::fromLatin1(lines[i].caption);
        // Only the first three lines move right by `indented`, which is 0 for type 2 and 1 for
        // type 3.
        p.print(i < 3 ? x + indented : x, caption + lines[i].value);
        // Runs once, right after the sens1busy line. The callers use it to set the sensor-busy
        // mark.
        if (i == 0)
            afterFirst();
    }
}

// The 16-bit difference volumemoet - volumecount, as the band's "verschil" shows it.
std::optional<qint16> volumeDifference(const Record &rec)
{
    // Subtracted in double and then rounded to 16 bits. volumemoet 32000 and volumecount -1000
    // give 33000, so the result is empty and the caller ends its readout there.
    return toInteger(double(rec.value(Field::volumemoet)) - rec.value(Field::volumecount));
}

} // namespace

// --- Number texts -------------------------------------------------------------------------

QString plainNumber(double v, const QLocale &locale)
{
    // 'g' with 15 significant digits gives the shortest form with no trailing zeros. A negative
    // value keeps the minus sign that QString::number writes.
    return withLocaleSeparator(QString::number(v, 'g', 15), locale);
}

QString plainNumber(float v, const QLocale &locale)
{
    // Seven digits hide single-precision error: 0.1f prints "0.1", not 0.100000001490116.
    return withLocaleSeparator(QString::number(double(v), 'g', 7), locale);
}

QString signedNumber(double v)
{
    // Formats the magnitude, so the sign is added once below. This always uses a point, never the
    // locale's separator.
    QString s = QString::number(std::fabs(v), 'g', 15);
    // Drops the leading zero: 0.5 becomes ".5", and -0.25 then becomes "-.25". Zero gives " 0".
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    return (v < 0 ? QLatin1Char('-') : QLatin1Char(' ')) + s;
}

QString twoDecimalNumber(double v)
{
    // std::round takes halves away from zero: 0.125 * 100 = 12.5 rounds to 13, giving " .13".
    return signedNumber(std::round(v * 100) / 100);
}

QString regionalTwoDecimal(double v, const QLocale &locale)
{
    // 'f' with precision 2 always prints two decimals, so 3 gives "3.00" in the C locale.
    return locale.toString(std::round(v * 100) / 100, 'f', 2);
}

QString clockText(qint64 m, qint32 filestartminutes)
{
    // Only one day is taken off: m = 600 in a file started at 900 gives 1500, which becomes 60 and
    // goes to hoursMinutes.
    qint64 t = m + filestartminutes;
    if (t > 1440)
        t -= 1440;
    return hoursMinutes(qint32(t));
}

// --- Record selection ---------------------------------------------------------------------

RecordChoice selectRecord(int column, const ViewWindow &window, qint64 fileBytes, int recordLength, int offset)
{
    RecordChoice c;
    c.column = column;
    // A zero record length or a negative size returns record 0, with the column unchanged.
    if (recordLength <= 0 || fileBytes < 0)
        return c;
    // whole counts only complete records. n keeps the fraction, so a trailing partial record
    // counts in the comparison below.
    const qint64 whole = fileBytes / recordLength;
    const double n = double(fileBytes) / recordLength;
    // For example, viewfirstrecord 5, column 7 and offset 0 ask for record 12.
    const qint64 asked = qint64(column) + window.viewfirstrecord + offset;
    qint64 r = asked;
    // With fileBytes 8680 and recordLength 868, n is 10. Asking for 12 moves the column to
    // nearbyint(11) - 5 = 6 and reads record 10.
    if (n < double(asked)) {
        // Right of the data: the cursor goes to the column just past the last record, and the
        // last whole record is read, as there is none after it.
        c.column = int(qint64(std::nearbyint(n + 1)) - window.viewfirstrecord);
        c.moved = true;
        r = whole;
    } else if (window.columnstep > 1) {
        // The full-scale view: the record painted in the column.
        r = recordOfColumn(column + offset, window);
    }
    // A file shorter than one record keeps record 0, but a moved column is still reported.
    if (whole < 1)
        return c;
    // Clamps into 1..whole, so a request of 0 or below (column 0, offset -1) reads record 1.
    c.record = qBound<qint64>(1, r, whole);
    return c;
}

// --- Type 4 -------------------------------------------------------------------------------

Type4Readout type4Readout(const Record &rec, const ReadoutContext &cx)
{
    Type4Readout out;
    // The note is set before any check, so even an incomplete readout carries it.
    out.note = trimBlanks(rec.note());
    const auto alarm = toInteger(rec.value(Field::alarm));
    // An alarm outside 16 bits ends the readout with only the note set.
    if (!alarm)
        return out;
    const qint64 m = minutesOf(cx.record, 60);
    const auto setpoint = toInteger(rec.value(Field::setpoint));
    if (!setpoint)
        return out;
    // Set before the heater check, so the graph gets the set point even if the text is never
    // built. A stored 0 becomes -190.
    out.graphsetpoint = *setpoint == 0 ? qint16(-190) : *setpoint;
    const qint32 linelength = rec.value(Field::linelength);
    // In mode 22 the length is kept in quarters: 10 prints as 2.5 meter. It is float, so the
    // 7-digit overload formats it.
    const float length = rec.value(Field::mode) == 22 ? float(linelength) / 4 : float(linelength);

    const auto heater = toInteger(rec.value(Field::heater));
    if (!heater)
        return out;
    const auto plain = [&cx, &rec](Field f) { return plainNumber(double(rec.value(f)), cx.locale); };
    const QString deg = cx.degreesign + QStringLiteral(" C");
    // Values of 101 and above carry the "fine" mark: 130 prints " 29 fine", and 100 prints " 100".
    const QString heaterText = *heater < 101 ? signedNumber(*heater) : signedNumber(*heater - 101) + QStringLiteral(" fine");
    // The empty entry puts a blank line between the alarm and dewarLN2 lines.
    const QStringList lines = {
        QStringLiteral(" Pstatus: ") + pumpState(rec.value(Field::pstatus)),
        QStringLiteral(" mode: ") + plain(Field::mode),
        QStringLiteral(" MAINtemp: ") + plain(Field::maintemp) + deg,
        QStringLiteral(" EXTRAtemp: ") + plain(Field::extratemp) + deg,
        QStringLiteral(" press: ") + plain(Field::press) + QStringLiteral(" mBar"),
        QStringLiteral(" heater%: ") + heaterText,
        QStringLiteral(" flowwant: ") + plain(Field::flowwant) + QStringLiteral(" mBar"),
        QStringLiteral(" flowadjust: ") + plain(Field::flowadjust) + QStringLiteral(" mBar"),
        QStringLiteral(" boostadd: ") + plain(Field::boostadd) + QStringLiteral(" mBar"),
        QStringLiteral(" flow%: ") + plain(Field::flowpct) + QStringLiteral(" %"),
        QStringLiteral(" coldsec: ") + plain(Field::coldsec) + QStringLiteral(" sec"),
        QStringLiteral(" tempwant: ") + plain(Field::tempwant) + deg,
        QStringLiteral(" waitmin: ") + plain(Field::waitmin) + QStringLiteral(" min"),
        QStringLiteral(" alarm: ") + alarmtext(*alarm) + signedNumber(*alarm),
        QString(),
        QStringLiteral(" dewarLN2: ") + plain(Field::dewarln2) + QStringLiteral(" cm."),
        QStringLiteral(" H= : ") + plain(Field::feedheight) + QStringLiteral(" cm."),
        QStringLiteral(" L= : ") + plainNumber(length, cx.locale) + QStringLiteral(" meter"),
        QStringLiteral(" tmb: ") + plain(Field::tmbtemp) + deg,
        QStringLiteral(" vessel: ") + plain(Field::vessel) + deg,
        QStringLiteral(" setpoint: ") + plain(Field::setpoint) + deg,
        QStringLiteral(" PIDflwant: ") + regionalTwoDecimal(rec.value(Field::pidflwant) / 128.0, cx.locale),
        QStringLiteral(" prepress: ") + plain(Field::prepress) + QStringLiteral(" mBar"),
        QStringLiteral(" suppvoltL: ") + plainNumber(rec.value(Field::suppvoltl) / 100.0, cx.locale) + QStringLiteral(" Volt"),
        QStringLiteral(" suppvoltH: ") + plainNumber(rec.value(Field::suppvolth) / 100.0, cx.locale) + QStringLiteral(" Volt"),
        QStringLiteral(" presscalL: ") + plain(Field::presscall),
        QStringLiteral(" presscalH: ") + plain(Field::presscalh),
        QStringLiteral(" barsteps: ") + plain(Field::barsteps),
        QStringLiteral(" serialnr: ") + plain(Field::serialnr),
        QStringLiteral(" versionnr: ") + plain(Field::versionnr),
        QStringLiteral("       ") + plainNumber(double(m), cx.locale) + QStringLiteral("min"),
        QStringLiteral("    ") + clockText(m, cx.filestartminutes),
    };
    // The lines are joined with CR LF between them and no separator after the last.
    out.text = lines.join(QStringLiteral("\r\n"));
    out.complete = true;
    return out;
}

// --- Types 2 and 3 ------------------------------------------------------------------------

QRgb sensbusyColour(qint32 s, qint32 blockdosing)
{
    // The checks run in this order, so 115 is handled before the range tests below.
    if (s == 115)
        return blockdosing != 0 ? qRgb(0, 255, 255) : qRgb(255, 100, 255);
    if (s == 100)
        return qRgb(0, 255, 0);
    if (s == 0)
        return bandColour;
    // Everything below 100 except 0, negatives included, is dark green.
    if (s < 100)
        return qRgb(0, 120, 0);
    // Any value above 100 other than 115.
    return qRgb(100, 100, 255);
}

BandReadout type2Readout(const Record &rec, int x, const ReadoutContext &cx)
{
    BandReadout out;
    out.x = x;
    // Type 2 has no set point field here, so the graph always gets -190.
    out.graphsetpoint = -190;
    out.band = true;
    Printer p(out.lines, cx.lineHeight);
    const qint32 busy = rec.value(Field::sens1busy);
    // The callback runs synchronously inside printPidBlock, so capturing busy and out by reference
    // is valid.
    printPidBlock(p, rec, x, 0, QStringLiteral("volumeCount: "), QStringLiteral("  erbij: "), cx.locale, [&] {
        out.sensbusy = sensbusyColour(busy, rec.value(Field::blockdosing));
        out.sensbusyLeft = x;
    });

    // The second block sits 50 columns left of the cursor, at fixed rows that do not depend on the
    // Printer.
    const int left = x - 50;
    out.lines.push_back({left, 176, QStringLiteral("PIDflwant: ")});
    out.lines.push_back({left, 191, twoDecimalNumber(rec.value(Field::pidflwant) / 128.0)});
    out.lines.push_back({left, 339, QStringLiteral("verschil: ")});
    const auto difference = volumeDifference(rec);
    // An overflowing difference ends the readout here; the lines pushed above stay in out.lines.
    if (!difference)
        return out;
    out.lines.push_back({left, 354, twoDecimalNumber(*difference / 8.0)});
    // Type-2 files hold 30 records a minute: record 45 gives 1.5, which rounds to 2.
    const qint64 m = minutesOf(cx.record, 30);
    out.lines.push_back({left, 376, plainNumber(double(m), cx.locale) + QStringLiteral("min")});
    out.lines.push_back({left, 376 + cx.lineHeight, clockText(m, cx.filestartminutes)});
    out.complete = true;
    return out;
}

BandReadout type3Readout(const Record &rec, int x, const ReadoutContext &cx)
{
    BandReadout out;
    out.x = x;
    // Only records of the current type-3 layout length take the current branches below. Shorter
    // records skip the set point, FlowWant, the valve times and bars, and block 4's settings.
    const bool current = rec.layout().length == type3Layout().length;
    const auto plain = [&cx, &rec](Field f) { return plainNumber(double(rec.value(f)), cx.locale); };

    out.note = trimBlanks(rec.note());
    if (current) {
        const auto setpoint = toInteger(rec.value(Field::tempwant));
        if (!setpoint)
            return out;
        // A stored 0 becomes -190, as in type 4.
        out.graphsetpoint = *setpoint == 0 ? qint16(-190) : *setpoint;
    } else {
        out.graphsetpoint = -190;
    }
    // Marked only after the set point has fitted, so an early return leaves band false and
    // paintBand draws nothing.
    out.band = true;

    // Block 1: at the cursor column.
    Printer p(out.lines, cx.lineHeight);
    const qint32 busy = rec.value(Field::sens1busy);
    // In current records, a busy value of 90 or less captions the volume line "volLeft:".
    const QString volume = current && busy <= 90 ? QStringLiteral("volLeft: ") : QStringLiteral("volumeCount: ");
    printPidBlock(p, rec, x, 1, volume, QStringLiteral("   erbij: "), cx.locale, [&] {
        out.sensbusy = sensbusyColour(busy, rec.value(Field::blockdosing));
        out.sensbusyLeft = x + 2;
    });

    // Block 2: left of the cursor, at fixed rows.
    const int left = x - 50;
    out.lines.push_back({left, 176, QStringLiteral("PIDflwant:")});
    out.lines.push_back({left, 191, twoDecimalNumber(rec.value(Field::pidflwant) / 128.0)});
    if (current) {
        out.lines.push_back({left, 206, QStringLiteral("FlowWant:")});
        out.lines.push_back({left, 221, twoDecimalNumber(rec.value(Field::totalflowwant) / 128.0)});
    }
    out.lines.push_back({left, 339, QStringLiteral("verschil: ")});
    const auto difference = volumeDifference(rec);
    if (!difference)
        return out;
    out.lines.push_back({left, 354, twoDecimalNumber(*difference / 8.0)});

    // Block 3: the pump's values, 100 columns right of the cursor.
    const int third = x + 100;
    // Back to the first row, so block 3 forms a new column beside block 1.
    p.at(bandFirstLine);
    p.print(third, QStringLiteral("   Pstatus: ") + pumpState(rec.value(Field::pstatus)));
    p.print(third, QStringLiteral("   MAINtemp: ") + plain(Field::maintemp));
    p.print(third, QStringLiteral("   EXTRAtemp: ") + plain(Field::extratemp));
    p.print(third, QStringLiteral("   mBar: ") + plain(Field::press));
    p.print(third, QStringLiteral("   LN2cm: ") + plain(Field::dewarln2));
    p.print(third, QStringLiteral("   H= : ") + plain(Field::feedheight));
    // For an M26 pump the length is kept in quarters.
    p.print(third, QStringLiteral("   L= m: ")
                       + (cx.ism26 ? plainNumber(rec.value(Field::linelength) / 4.0, cx.locale) : plain(Field::linelength)));
    // The valve counts, in 868-byte files with their time (1.83 ms a count) and their bars.
    const auto valve = [&](const char *caption, Field f) -> bool {
        const qint32 counts = rec.value(f);
        QString text = QString::fromLatin1(caption) + plain(f);
        if (current) {
            const auto ms = toInteger(counts * 1.83);
            if (!ms)
                return false;
            text += QLatin1Char('=') + plainNumber(double(*ms), cx.locale) + QStringLiteral("ms");
        }
        p.print(third, text);
        return true;
    };
    constexpr int barWidth = 9;
    if (!valve("   open: ", Field::opencounts))
        return out;
    const qint32 open = rec.value(Field::opencounts);
    if (current) {
        // A negative count ends the readout before any bar is set.
        if (open < 0)
            return out;
        // The open bar's top is 262 plus a rounded eighth of the count, and its height is the
        // count: 80 gives top 272 and height 80.
        out.openbar = QRect(third, 262 + int(std::nearbyint(open / 8.0)), barWidth, open);
    }
    if (!valve("   close: ", Field::closedcounts))
        return out;
    if (current) {
        const qint32 close = rec.value(Field::closedcounts);
        if (close < 0)
            return out;
        // Reached only in current records after openbar has been set. The close bar starts where
        // the open bar ends (272 + 80 = 352) and is an eighth of its count high.
        out.closebar = QRect(third, out.openbar->top() + out.openbar->height(), barWidth, int(std::nearbyint(close / 8.0)));
    }
    p.print(third, QStringLiteral("   nozzCal: ") + signedNumber(rec.value(Field::nozzcal)));
    // singcor is stored doubled by encodeType3.
    p.print(third, QStringLiteral("   singcor: ") + signedNumber(rec.value(Field::singcor) / 2.0));
    p.print(third, QStringLiteral("   tmb: ") + plain(Field::tmbcounts));
    p.print(third, QStringLiteral("   sernr: ") + plain(Field::serialnr));
    p.print(third, QStringLiteral("   0mbarcal: ") + plain(Field::presscall));
    p.print(third, QStringLiteral("   Hmbarcal: ") + plain(Field::presscalh));
    p.print(third, QStringLiteral("   barsteps: ") + plain(Field::barsteps));
    // encodeType3 stores the heater times 100: 12345 gives 123.45, which becomes 123 and prints "
    // 22 fine".
    const auto heater = toInteger(rec.value(Field::heater) / 100.0);
    if (!heater)
        return out;
    p.print(third, QStringLiteral("   heater%: ")
                       + (*heater <= 100 ? signedNumber(*heater) : signedNumber(*heater - 101) + QStringLiteral(" fine")));
    const auto alarm = toInteger(rec.value(Field::alarm));
    if (!alarm)
        return out;
    // The number comes before the alarm text here; type 4 prints them the other way round.
    p.print(third, QStringLiteral("   alarm: ") + signedNumber(*alarm) + alarmtext(*alarm));

    // Block 4: settings and supply, 200 columns right of the cursor.
    const int fourth = x + 200;
    const QString deg = cx.degreesign + QStringLiteral(" C");
    // Block 4 restarts at the first row, 200 columns right of the cursor.
    p.at(bandFirstLine);
    p.print(fourth, QStringLiteral("   ONmin: ") + plain(Field::onmin));
    p.print(fourth, QStringLiteral("   boostadd: ") + plain(Field::boostadd) + QStringLiteral(" mBar"));
    p.print(fourth, QStringLiteral("   versionnr: ") + plain(Field::versionnr));
    p.print(fourth, QStringLiteral("   vessel: ") + plain(Field::vessel) + deg);
    p.print(fourth, QStringLiteral("   prepress: ") + plain(Field::prepress) + QStringLiteral(" mBar"));
    p.print(fourth, QStringLiteral("   supplVoltL: ") + plainNumber(rec.value(Field::suppvoltl) / 100.0, cx.locale) + QStringLiteral(" Volt"));
    p.print(fourth, QStringLiteral("   supplVoltH: ") + plainNumber(rec.value(Field::suppvolth) / 100.0, cx.locale) + QStringLiteral(" Volt"));
    if (current) {
        p.print(fourth, QStringLiteral("   setpoint: ") + plain(Field::tempwant) + deg);
        p.print(fourth, QStringLiteral("   mode: ") + plain(Field::mode));
        // A 27-pixel gap before the dose settings.
        p.skip(27);
        p.print(fourth, QStringLiteral("   tempstep: ") + signedNumber(rec.value(Field::tempstep)));
        p.print(fourth, QStringLiteral("   automode: ") + signedNumber(rec.value(Field::automode)));
        p.print(fourth, QStringLiteral("   Td: ") + signedNumber(rec.value(Field::td)));
        const qint32 injalarm = rec.value(Field::injalarm);
        p.print(fourth, QStringLiteral("   InjAlarm: ") + signedNumber(injalarm));
        const std::pair<int, const char *> flags[] = {{1, "1 fogalarm"}, {2, "2 pooralarm"}, {4, "4 passtime"}};
        // Each set bit prints its own line, in bit order, below the InjAlarm value.
        for (const auto &[bit, text] : flags) {
            if (injalarm & bit)
                p.print(fourth, QString::fromLatin1(text));
        }
    } else {
        // The older layout leaves a 30-pixel gap and then prints PIDflwant once more.
        p.skip(30);
        p.print(fourth, QStringLiteral("PIDflwant: ") + twoDecimalNumber(rec.value(Field::pidflwant) / 128.0));
    }

    // The sample's time of day, left of the cursor.
    const qint64 m = minutesOf(cx.record, current ? 60 : 30);
    out.lines.push_back({left, 376, plainNumber(double(m), cx.locale) + QStringLiteral("min")});
    out.lines.push_back({left, 376 + cx.lineHeight, clockText(m, cx.filestartminutes)});
    out.complete = true;
    return out;
}

void paintBand(ChartImage &chart, const BandReadout &readout)
{
    // A readout that stopped before its band was marked leaves the chart untouched.
    if (!readout.band)
        return;
    // Clears the whole band before the tick and the text are drawn over it. The sensor-busy mark
    // and the valve bars are not drawn here.
    chart.fillBox(0, bandTop, bandRight, bandBottom, bandColour);
    chart.line(readout.x, bandTop, readout.x, 185, cursorTickColour);
    for (const PrintedLine &l : readout.lines)
        chart.text(l.x, l.y, l.text);
}

} // namespace recording
