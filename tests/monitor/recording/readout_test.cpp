// The record readout: number texts, which record a column reads, and every line of the
// type-4 text and of the type-2 and type-3 bands, as golden texts from fixture records.
#include "chartimage.h"
#include "recordreadout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace recording {
// Lets gtest print a PrintedLine as (x, y, "text") when a comparison of line vectors fails,
// instead of dumping its bytes.
void PrintTo(const PrintedLine &l, std::ostream *os)
{
    *os << "(" << l.x << ", " << l.y << ", \"" << l.text.toStdString() << "\")";
}
} // namespace recording

using namespace recording;

namespace {

// The two locales differ in decimal and group separators, which is what the locale-aware number
// forms are checked against.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);
// The degree sign, U+00B0, used in the temperature lines.
const QString deg = QString(QChar(0xB0));

// Values are set in list order, so a later pair for the same field overrides an earlier one;
// type3Fixture relies on this for sens1busy.
Record withValues(const Layout &layout, std::initializer_list<std::pair<Field, qint32>> values)
{
    Record r(layout);
    for (const auto &[f, v] : values)
        r.setValue(f, v);
    return r;
}

// A type-4 record with a value in every field the text shows.
Record type4Fixture()
{
    Record r = withValues(type4Layout(), {
        {Field::maintemp, -196}, {Field::extratemp, -180}, {Field::press, 1250}, {Field::heater, 45},
        {Field::flowwant, 230}, {Field::flowadjust, -12}, {Field::boostadd, 35}, {Field::flowpct, 80},
        {Field::coldsec, 600}, {Field::tempwant, -185}, {Field::waitmin, 12}, {Field::alarm, 2},
        {Field::pstatus, -1}, {Field::dewarln2, 42}, {Field::feedheight, 150}, {Field::linelength, 10},
        {Field::tmbtemp, 21}, {Field::vessel, 23}, {Field::setpoint, -185}, {Field::pidflwant, -200},
        {Field::prepress, 150}, {Field::suppvoltl, 1250}, {Field::suppvolth, 2400}, {Field::presscall, 512},
        {Field::presscalh, 3100}, {Field::barsteps, 7}, {Field::serialnr, 4711}, {Field::versionnr, 312},
        {Field::mode, 22},
    });
    // Stored with leading spaces; every readout is expected to return the note trimmed.
    r.setNote(QStringLiteral("  pump OFF"));
    return r;
}

// The PID block shared by type 2 and type 3.
const std::initializer_list<std::pair<Field, qint32>> pidValues = {
    {Field::sens1busy, 115}, {Field::pidverhoog, 640}, {Field::injboosterbij, 200}, {Field::dezedruk, -64},
    {Field::zeroflow, 1}, {Field::minboost, 7}, {Field::dosentel, 3}, {Field::blockdosing, 2},
    {Field::druknu1s, 1280}, {Field::injonsec, 4}, {Field::runpressniv, 256}, {Field::erbij, 4},
    {Field::daaldose, 99}, {Field::volumemoet, 80}, {Field::volumecount, 20}, {Field::begindruk, 12800},
    {Field::boostminaftel, 125}, {Field::volumenastop, 48}, {Field::pidflwant, 200},
};

Record type3Fixture(const Layout &layout)
{
    // Starts from the PID block, then sets the type-3 fields. sens1busy goes from 115 to 100,
    // which selects the bright green busy colour and the volumeCount label. The note's surrounding
    // spaces are trimmed in the readout.
    Record r = withValues(layout, pidValues);
    const std::pair<Field, qint32> values[] = {
        {Field::sens1busy, 100}, {Field::maintemp, -196}, {Field::opencounts, 120}, {Field::closedcounts, 80},
        {Field::feedheight, 150}, {Field::dewarln2, 42}, {Field::serialnr, 4711}, {Field::nozzcal, -3},
        {Field::singcor, 5}, {Field::tmbcounts, 900}, {Field::press, 1250}, {Field::linelength, 10},
        {Field::presscall, 512}, {Field::barsteps, 7}, {Field::extratemp, -180}, {Field::presscalh, 3100},
        {Field::heater, 4550}, {Field::alarm, 0}, {Field::pstatus, 0}, {Field::onmin, 30}, {Field::boostadd, 35},
        {Field::versionnr, 312}, {Field::vessel, 23}, {Field::prepress, 150}, {Field::suppvoltl, 1250},
        {Field::suppvolth, 2400}, {Field::tempwant, -185}, {Field::mode, 22}, {Field::tempstep, 2},
        {Field::automode, 1}, {Field::td, -4}, {Field::injalarm, 5}, {Field::totalflowwant, 256},
    };
    for (const auto &[f, v] : values)
        r.setValue(f, v);
    r.setNote(QStringLiteral(" ALARM empty "));
    return r;
}

// The default start minute 545 is 9hr05 on the clock, and formatting defaults to English.
ReadoutContext context(qint64 record, qint32 start = 545, const QLocale &locale = english)
{
    ReadoutContext c;
    c.record = record;
    c.filestartminutes = start;
    c.locale = locale;
    return c;
}

// The text printed at (x, y), or "(none)".
QString lineAt(const BandReadout &b, int x, int y)
{
    for (const PrintedLine &l : b.lines)
        if (l.x == x && l.y == y)
            return l.text;
    return QStringLiteral("(none)");
}

// True if any line's text equals the given text exactly, wherever it is printed.
bool printed(const BandReadout &b, const QString &text)
{
    return std::any_of(b.lines.begin(), b.lines.end(), [&](const PrintedLine &l) { return l.text == text; });
}

} // namespace

TEST(ReadoutNumbers, FourForms)
{
    struct Case {
        const char *form;
        double v;
        QLocale locale;
        const char *expected;
    };
    // plainNumber uses the locale's decimal sign but no grouping, even for 2147483647.
    // signedNumber takes no locale: it puts a space before non-negative values and drops the
    // leading zero (0.5 gives " .5"). twoDecimalNumber rounds halves away from zero (0.125 gives "
    // .13", -0.125 gives "-.13"), drops trailing zeros, and shows 0.004 as " 0".
    // regionalTwoDecimal uses the locale's grouping and always shows two decimals (5 gives "5,00"
    // in German).
    const Case cases[] = {
        {"plain", 3, english, "3"},
        {"plain", -2, english, "-2"},
        {"plain", 4.0 / 8, english, "0.5"},
        {"plain", 99.0 / 8, english, "12.375"},
        {"plain", 99.0 / 8, german, "12,375"},
        {"plain", -0.25, german, "-0,25"},
        {"plain", 2147483647, german, "2147483647"},
        {"signed", 3, english, " 3"},
        {"signed", -2, english, "-2"},
        {"signed", 0, english, " 0"},
        {"signed", 0.5, german, " .5"},
        {"signed", -0.5, english, "-.5"},
        {"signed", 2.5, german, " 2.5"},
        {"two", 640.0 / 128, english, " 5"},
        {"two", 200.0 / 128, german, " 1.56"},
        {"two", 1.0 / 8, english, " .13"},
        {"two", -1.0 / 8, english, "-.13"},
        {"two", 0.004, english, " 0"},
        {"regional", -200.0 / 128, english, "-1.56"},
        {"regional", -200.0 / 128, german, "-1,56"},
        {"regional", 1234.565, english, "1,234.57"},
        {"regional", 1234.565, german, "1.234,57"},
        {"regional", 5, german, "5,00"},
    };
    for (const Case &c : cases) {
        QString got;
        if (qstrcmp(c.form, "plain") == 0)
            got = plainNumber(c.v, c.locale);
        else if (qstrcmp(c.form, "signed") == 0)
            got = signedNumber(c.v);
        else if (qstrcmp(c.form, "two") == 0)
            got = twoDecimalNumber(c.v);
        else
            got = regionalTwoDecimal(c.v, c.locale);
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.form << " " << c.v;
    }
    EXPECT_EQ(plainNumber(10.0f / 4, german), QStringLiteral("2,5"));
    // A float argument prints to seven significant digits. 16777217 does not fit a float exactly,
    // and the result switches to exponent form.
    EXPECT_EQ(plainNumber(16777217.0f, english), QStringLiteral("1.677722E+07"));   // seven digits of a Single
}

TEST(ReadoutNumbers, ClockOfTheSample)
{
    struct Case {
        qint64 m;
        qint32 start;
        const char *expected;
    };
    // clockText adds the elapsed minutes to the start minute. Exactly 1440 prints "24hr00". Above
    // that, one day is subtracted once, so 1500 + 1439 = 2939 gives "24hr59" and 896 + 545 = 1441
    // gives "0hr01".
    const Case cases[] = {
        {0, 545, "9hr05"}, {20, 1430, "0hr10"}, {10, 1430, "24hr00"}, {1500, 1439, "24hr59"}, {895, 545, "24hr00"}, {896, 545, "0hr01"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clockText(c.m, c.start), QString::fromLatin1(c.expected)) << c.m << " + " << c.start;
}

TEST(ReadoutSelection, RecordBehindAColumn)
{
    struct Case {
        const char *what;
        int column;
        ViewWindow window;
        qint64 records;
        int length;
        int tail;     // bytes of a torn last record
        qint64 record;
        int cursor;
    };
    // Column c normally reads record first + c: column 10 reads 11, and column 600 from first 5000
    // reads 5600. Past the data, a column reads the last whole record and the cursor moves just
    // past it, one further when a torn tail follows. At full scale with step 100, column 30 reads
    // (30 + 1) × 100 = 3100. A file holding less than one record reads record 0 with the cursor at
    // 1.
    const Case cases[] = {
        {"normal view", 10, {1, 1}, 200, 1758, 0, 11, 10},
        {"column 0 reads the header", 0, {1, 1}, 200, 1758, 0, 1, 0},
        {"later page", 600, {1, 5000}, 6000, 1758, 0, 5600, 600},
        {"last record", 199, {1, 1}, 200, 1604, 0, 200, 199},
        {"past the data: last whole record, cursor just past it", 300, {1, 1}, 200, 1758, 0, 200, 200},
        {"past the data with a torn tail", 300, {1, 1}, 200, 1758, 879, 200, 201},
        {"868 bytes: column 0 is raised to record 1", 0, {1, 1}, 30, 868, 0, 1, 0},
        {"868 bytes: column 1 reads record 1", 1, {1, 1}, 30, 868, 0, 1, 1},
        {"868 bytes: column 2 reads record 2", 2, {1, 1}, 30, 868, 0, 2, 2},
        {"860 bytes: column 1 reads record 2", 1, {1, 1}, 30, 860, 0, 2, 1},
        {"full scale: the record painted in the column", 30, {100, 1}, 58000, 1758, 0, 3100, 30},
        {"full scale, 868 bytes: the column to the left", 30, {100, 1}, 58000, 868, 0, 3000, 30},
        {"full scale right of the painted records", 600, {1000.0f / 580, 1}, 1000, 1758, 0, 1000, 600},
        {"a file without a whole record", 5, {1, 1}, 0, 1758, 1757, 0, 1},
    };
    for (const Case &c : cases) {
        // Only 868-byte records get an offset of -1. It makes column 1 read record 1, raises
        // column 0 to record 1, and moves a full-scale column one step left (3000 instead of
        // 3100). 860-byte records use 0, so their column 1 reads record 2.
        const int offset = c.length == 868 ? -1 : 0;
        // The file size is passed in bytes; 200 records of 1758 bytes plus 879 bytes still give
        // 200 whole records.
        const RecordChoice got = selectRecord(c.column, c.window, c.records * c.length + c.tail, c.length, offset);
        EXPECT_EQ(got.record, c.record) << c.what;
        EXPECT_EQ(got.column, c.cursor) << c.what;
        // moved is expected exactly when the cursor column differs from the one asked for.
        EXPECT_EQ(got.moved, c.cursor != c.column) << c.what;
    }
}

TEST(Type4Readout, TheWholeTextUnderEnglishAndGermanLocales)
{
    const Record rec = type4Fixture();
    // Lines end in "\r\n". Derived values in the text: linelength 10 shows as 2.5 meter in mode
    // 22, suppvoltl 1250 as 12.5 Volt, and pidflwant -200 as -1.56 (-200 / 128). pstatus -1 shows
    // as "pumping" and alarm 2 as "empty 2". Record 150 from start 545 gives "2min" and 9hr07.
    const QString common =
        " Pstatus: pumping\r\n mode: 22\r\n MAINtemp: -196" + deg + " C\r\n EXTRAtemp: -180" + deg
        + " C\r\n press: 1250 mBar\r\n heater%:  45\r\n flowwant: 230 mBar\r\n flowadjust: -12 mBar\r\n"
          " boostadd: 35 mBar\r\n flow%: 80 %\r\n coldsec: 600 sec\r\n tempwant: -185" + deg
        + " C\r\n waitmin: 12 min\r\n alarm: empty 2\r\n\r\n dewarLN2: 42 cm.\r\n H= : 150 cm.\r\n";
    const QString tail = " prepress: 150 mBar\r\n";
    const QString english_ = common + " L= : 2.5 meter\r\n tmb: 21" + deg + " C\r\n vessel: 23" + deg
                             + " C\r\n setpoint: -185" + deg + " C\r\n PIDflwant: -1.56\r\n" + tail
                             + " suppvoltL: 12.5 Volt\r\n suppvoltH: 24 Volt\r\n presscalL: 512\r\n"
                               " presscalH: 3100\r\n barsteps: 7\r\n serialnr: 4711\r\n versionnr: 312\r\n"
                               "       2min\r\n    9hr07";
    // The German text differs only in those three decimal signs; integers and degree lines stay
    // the same.
    QString german_ = english_;
    german_.replace(QStringLiteral("2.5 meter"), QStringLiteral("2,5 meter"))
        .replace(QStringLiteral("-1.56"), QStringLiteral("-1,56"))
        .replace(QStringLiteral("12.5 Volt"), QStringLiteral("12,5 Volt"));

    const Type4Readout e = type4Readout(rec, context(150));
    ASSERT_TRUE(e.complete);
    EXPECT_EQ(*e.text, english_);
    EXPECT_EQ(e.note, QStringLiteral("pump OFF"));
    // Taken from the record's setpoint field, -185.
    EXPECT_EQ(*e.graphsetpoint, -185);
    EXPECT_EQ(*type4Readout(rec, context(150, 545, german)).text, german_);
}

TEST(Type4Readout, SingleValuesAndTheEndOnAValueThatDoesNotFit)
{
    struct Case {
        const char *what;
        std::initializer_list<std::pair<Field, qint32>> values;
        qint64 record;
        qint32 start;
        int line;   // line of the text checked (from 0)
        const char *expected;
    };
    // A heater value above 100 loses 101 and gets " fine": 146 gives "45 fine" and 101 gives "0
    // fine". A negative heater value has a single space before it. Minutes are record / 60 rounded
    // half to even: 90 gives 2, 150 gives 2 and 210 gives 4. 600 records from 1430 reach exactly
    // 1440, shown as "24hr00". 90000 records are 1500 minutes, and 1439 + 1500 − 1440 = 1499 gives
    // "24hr59".
    const Case cases[] = {
        {"heater 101 is 0 fine", {{Field::heater, 101}}, 150, 545, 5, " heater%:  0 fine"},
        {"heater 146 is 45 fine", {{Field::heater, 146}}, 150, 545, 5, " heater%:  45 fine"},
        {"heater below zero", {{Field::heater, -3}}, 150, 545, 5, " heater%: -3"},
        {"alarm 0", {{Field::alarm, 0}}, 150, 545, 13, " alarm: -- 0"},
        {"unknown alarm", {{Field::alarm, 99}}, 150, 545, 13, " alarm: error???? 99"},
        {"sleep", {{Field::pstatus, 0}}, 150, 545, 0, " Pstatus: sleep"},
        {"active", {{Field::pstatus, -2}}, 150, 545, 0, " Pstatus: active"},
        {"error", {{Field::pstatus, 7}}, 150, 545, 0, " Pstatus: error"},
        {"other mode: the line length as stored", {{Field::mode, 3}}, 150, 545, 17, " L= : 10 meter"},
        {"r = 90 is 2 minutes", {}, 90, 545, 30, "       2min"},
        {"r = 150 is 2 minutes", {}, 150, 545, 30, "       2min"},
        {"r = 210 is 4 minutes", {}, 210, 545, 30, "       4min"},
        {"1440 minutes is 24hr00", {}, 600, 1430, 31, "    24hr00"},
        {"past 2880 one day off only", {}, 90000, 1439, 31, "    24hr59"},
    };
    for (const Case &c : cases) {
        Record rec = type4Fixture();
        for (const auto &[f, v] : c.values)
            rec.setValue(f, v);
        const Type4Readout r = type4Readout(rec, context(c.record, c.start));
        ASSERT_TRUE(r.text) << c.what;
        // Every complete type-4 text has 32 lines, so a line index names the same field in every
        // case.
        const QStringList lines = r.text->split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 32) << c.what;
        EXPECT_EQ(lines[c.line], QString::fromLatin1(c.expected)) << c.what;
    }

    // Set point 0 is the default; values beyond 16 bits end the readout where they are read.
    struct End {
        Field field;
        qint32 value;
        bool setpoint;
    };
    // Each value is outside the 16-bit range. The readout then stops with no text but still
    // returns the note. The graph set point is expected only in the heater case, so it is taken
    // after the alarm and setpoint values are read but before the heater value.
    const End ends[] = {{Field::alarm, 40000, false}, {Field::setpoint, -40000, false}, {Field::heater, 32768, true}};
    for (const End &e : ends) {
        Record rec = type4Fixture();
        rec.setValue(e.field, e.value);
        const Type4Readout r = type4Readout(rec, context(150));
        EXPECT_FALSE(r.complete);
        EXPECT_FALSE(r.text);
        EXPECT_EQ(r.graphsetpoint.has_value(), e.setpoint);
        EXPECT_EQ(r.note, QStringLiteral("pump OFF"));
    }
    Record zero = type4Fixture();
    zero.setValue(Field::setpoint, 0);
    // A stored set point of 0 gives the default graph set point of -190.
    EXPECT_EQ(*type4Readout(zero, context(150)).graphsetpoint, -190);
}

TEST(Type2Readout, EighteenLinesTheDoseColumnAndTheTime)
{
    const Record rec = withValues(type2Layout(), pidValues);
    const BandReadout b = type2Readout(rec, 100, context(150));
    // Eighteen lines at the record's column x 100, 12 rows apart from 171. The dose column at x 50
    // holds label and value pairs 15 rows apart. Values are scaled integers: pidverhoog 640 / 128
    // = 5, erbij 4 / 8 = 0.5 and begindruk 12800 / 128 = 100. verschil is (80 − 20) / 8 = 7.5.
    // Record 150 shows "5min", which is 30 records a minute, and 545 + 5 gives 9hr10.
    const std::vector<PrintedLine> expected = {
        {100, 171, "   sens1busy: 115"}, {100, 183, "   PIDverhoog:  5"}, {100, 195, "   InjBoostErbij:  1.56"},
        {100, 207, "      DezeDruk: -.5"}, {100, 219, "ZeroFlow:  .01"}, {100, 231, "     minboost: 7"},
        {100, 243, "    DosenTel: 3"}, {100, 255, "BlockDosing : 2"}, {100, 267, " drukNU-1s:  10"},
        {100, 279, "InjONsec: 4"}, {100, 291, "RunPressNiv:  2"}, {100, 303, "  erbij: 0.5"},
        {100, 315, "daal/dose: 12.375"}, {100, 327, " volumeMoet:  10"}, {100, 339, "volumeCount:  2.5"},
        {100, 351, "Begindruk:  100"}, {100, 363, "BoostMinAftel: 12.5"}, {100, 375, "VolumeNaStop:  1.5"},
        {50, 176, "PIDflwant: "}, {50, 191, " 1.56"}, {50, 339, "verschil: "}, {50, 354, " 7.5"},
        {50, 376, "5min"}, {50, 388, "9hr10"},
    };
    EXPECT_EQ(b.lines, expected);
    EXPECT_TRUE(b.complete && b.band);
    // The record sets no set point, so the graph gets the default of -190. Type-2 records yield no
    // note and no bars.
    EXPECT_EQ(*b.graphsetpoint, -190);
    EXPECT_EQ(*b.sensbusy, qRgb(0, 255, 255));
    EXPECT_EQ(b.sensbusyLeft, 100);
    EXPECT_FALSE(b.note);
    EXPECT_FALSE(b.openbar);

    // A difference of the volumes beyond 16 bits ends the readout at that line.
    Record wide = rec;
    wide.setValue(Field::volumemoet, 32767);
    wide.setValue(Field::volumecount, -32768);
    const BandReadout cut = type2Readout(wide, 100, context(150));
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(lineAt(cut, 50, 339), QStringLiteral("verschil: "));
    EXPECT_EQ(lineAt(cut, 50, 354), QStringLiteral("(none)"));
}

TEST(Type2Readout, SensorBusyColours)
{
    struct Case {
        qint32 busy, blockdosing;
        QRgb colour;
    };
    // Exactly 115 gives (0, 255, 255) with block dosing and (255, 100, 255) without it. 100 gives
    // (0, 255, 0), and the other values from 101 to 120 give (100, 100, 255). Below 100 the colour
    // is (0, 120, 0), except 0 with block dosing 5, which gives grey.
    const Case cases[] = {
        {115, 3, qRgb(0, 255, 255)}, {115, 0, qRgb(255, 100, 255)}, {100, 0, qRgb(0, 255, 0)},
        {0, 5, qRgb(200, 200, 200)}, {-5, 0, qRgb(0, 120, 0)}, {99, 0, qRgb(0, 120, 0)},
        {101, 0, qRgb(100, 100, 255)}, {114, 1, qRgb(100, 100, 255)}, {116, 1, qRgb(100, 100, 255)},
        {120, 0, qRgb(100, 100, 255)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sensbusyColour(c.busy, c.blockdosing), c.colour) << c.busy << "/" << c.blockdosing;
}

TEST(Type3Readout, TheCurrentLayoutLineByLine)
{
    // Text goes to x 150, 200, 300 and 400, with the first three PID lines one pixel right of the
    // rest. Open 120 × 1.83 = 219.6 shows as 220 ms and close 80 × 1.83 = 146.4 as 146 ms. singcor
    // 5 shows as 2.5 and heater 4550 as 46. InjAlarm 5 lists "1 fogalarm" and "4 passtime", one
    // line for each of its set bits. Record 3600 shows "60min", and 545 + 60 gives 10hr05.
    const BandReadout b = type3Readout(type3Fixture(type3Layout()), 200, context(3600));
    const std::vector<PrintedLine> expected = {
        {201, 171, "   sens1busy: 100"}, {201, 183, "   PIDverhoog:  5"}, {201, 195, "   InjBoostErbij:  1.56"},
        {200, 207, "      DezeDruk: -.5"}, {200, 219, "ZeroFlow:  .01"}, {200, 231, "     minboost: 7"},
        {200, 243, "    DosenTel: 3"}, {200, 255, "BlockDosing : 2"}, {200, 267, " drukNU-1s:  10"},
        {200, 279, "InjONsec: 4"}, {200, 291, "RunPressNiv:  2"}, {200, 303, "   erbij: 0.5"},
        {200, 315, "daal/dose: 12.375"}, {200, 327, " volumeMoet:  10"}, {200, 339, "volumeCount:  2.5"},
        {200, 351, "Begindruk:  100"}, {200, 363, "BoostMinAftel: 12.5"}, {200, 375, "VolumeNaStop:  1.5"},
        {150, 176, "PIDflwant:"}, {150, 191, " 1.56"}, {150, 206, "FlowWant:"}, {150, 221, " 2"},
        {150, 339, "verschil: "}, {150, 354, " 7.5"},
        {300, 171, "   Pstatus: sleep"}, {300, 183, "   MAINtemp: -196"}, {300, 195, "   EXTRAtemp: -180"},
        {300, 207, "   mBar: 1250"}, {300, 219, "   LN2cm: 42"}, {300, 231, "   H= : 150"},
        {300, 243, "   L= m: 10"}, {300, 255, "   open: 120=220ms"}, {300, 267, "   close: 80=146ms"},
        {300, 279, "   nozzCal: -3"}, {300, 291, "   singcor:  2.5"}, {300, 303, "   tmb: 900"},
        {300, 315, "   sernr: 4711"}, {300, 327, "   0mbarcal: 512"}, {300, 339, "   Hmbarcal: 3100"},
        {300, 351, "   barsteps: 7"}, {300, 363, "   heater%:  46"}, {300, 375, "   alarm:  0--"},
        {400, 171, "   ONmin: 30"}, {400, 183, "   boostadd: 35 mBar"}, {400, 195, "   versionnr: 312"},
        {400, 207, "   vessel: 23" + deg + " C"}, {400, 219, "   prepress: 150 mBar"},
        {400, 231, "   supplVoltL: 12.5 Volt"}, {400, 243, "   supplVoltH: 24 Volt"},
        {400, 255, "   setpoint: -185" + deg + " C"}, {400, 267, "   mode: 22"},
        {400, 306, "   tempstep:  2"}, {400, 318, "   automode:  1"}, {400, 330, "   Td: -4"},
        {400, 342, "   InjAlarm:  5"}, {400, 354, "1 fogalarm"}, {400, 366, "4 passtime"},
        {150, 376, "60min"}, {150, 388, "10hr05"},
    };
    EXPECT_EQ(b.lines, expected);
    EXPECT_TRUE(b.complete && b.band);
    EXPECT_EQ(*b.note, QStringLiteral("ALARM empty"));
    EXPECT_EQ(*b.graphsetpoint, -185);
    EXPECT_EQ(*b.sensbusy, qRgb(0, 255, 0));
    EXPECT_EQ(b.sensbusyLeft, 202);
    // The open bar as high as its count, 262 + count / 8 down; the close bar below it.
    EXPECT_EQ(*b.openbar, QRect(300, 277, 9, 120));
    EXPECT_EQ(*b.closebar, QRect(300, 397, 9, 10));
}

TEST(Type3Readout, TheOlderLayout)
{
    // The first 860 bytes of a current record are read with the older layout. sens1busy 50 would
    // print "volLeft" in the current layout, but here the label stays volumeCount. 3600 records
    // show "120min", which is 30 a minute, and 545 + 120 = 665 gives 11hr05.
    Record rec(type3OldLayout(), type3Fixture(type3Layout()).bytes().left(860));
    rec.setValue(Field::sens1busy, 50);
    const BandReadout b = type3Readout(rec, 200, context(3600));
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(*b.graphsetpoint, -190);
    EXPECT_EQ(lineAt(b, 200, 339), QStringLiteral("volumeCount:  2.5"));   // never "volLeft"
    EXPECT_EQ(lineAt(b, 300, 255), QStringLiteral("   open: 120"));
    EXPECT_EQ(lineAt(b, 300, 267), QStringLiteral("   close: 80"));
    EXPECT_EQ(lineAt(b, 150, 206), QStringLiteral("(none)"));               // no FlowWant
    EXPECT_EQ(lineAt(b, 400, 243), QStringLiteral("   supplVoltH: 24 Volt"));
    // The print position goes 30 further down after the supply line.
    EXPECT_EQ(lineAt(b, 400, 255 + 30), QStringLiteral("PIDflwant:  1.56"));
    // Checked by prefix, so any line for these fields fails, whatever its value; without them the
    // graph set point falls back to -190 and no bars are drawn.
    for (const char *absent : {"   setpoint: ", "   mode: ", "   tempstep: ", "   InjAlarm: ", "1 fogalarm"})
        EXPECT_FALSE(std::any_of(b.lines.begin(), b.lines.end(),
                                 [&](const PrintedLine &l) { return l.text.startsWith(QLatin1String(absent)); }))
            << absent;
    EXPECT_FALSE(b.openbar);
    EXPECT_FALSE(b.closebar);
    // Two records a minute.
    EXPECT_EQ(lineAt(b, 150, 376), QStringLiteral("120min"));
    EXPECT_EQ(lineAt(b, 150, 388), QStringLiteral("11hr05"));
}

TEST(Type3Readout, ValuesThatChangeTheReadout)
{
    struct Case {
        const char *what;
        std::initializer_list<std::pair<Field, qint32>> values;
        bool ism26;
        int x, y;
        const char *expected;
    };
    const Case cases[] = {
        {"sens1busy 90: what is left", {{Field::sens1busy, 90}}, false, 200, 339, "volLeft:  2.5"},
        {"sens1busy 91: the count", {{Field::sens1busy, 91}}, false, 200, 339, "volumeCount:  2.5"},
        {"heater 14650 is 45 fine", {{Field::heater, 14650}}, false, 300, 363, "   heater%:  45 fine"},
        {"heater 10100 is 0 fine", {{Field::heater, 10100}}, false, 300, 363, "   heater%:  0 fine"},
        {"alarm 2", {{Field::alarm, 2}}, false, 300, 375, "   alarm:  2empty"},
        {"open 17905 still fits", {{Field::opencounts, 17905}}, false, 300, 255, "   open: 17905=32766ms"},
        {"M26: line length in quarters", {}, true, 300, 243, "   L= m: 2.5"},
        {"pumping", {{Field::pstatus, -1}}, false, 300, 171, "   Pstatus: pumping"},
        {"InjAlarm 3", {{Field::injalarm, 3}}, false, 400, 342, "   InjAlarm:  3"},
        {"InjAlarm 3, first flag", {{Field::injalarm, 3}}, false, 400, 354, "1 fogalarm"},
        {"InjAlarm 3, second flag", {{Field::injalarm, 3}}, false, 400, 366, "2 pooralarm"},
        {"InjAlarm 0: no flag", {{Field::injalarm, 0}}, false, 400, 354, "(none)"},
        {"file started 23:50, 20 minutes", {}, false, 150, 388, "0hr10"},
    };
    for (const Case &c : cases) {
        Record rec = type3Fixture(type3Layout());
        for (const auto &[f, v] : c.values)
            rec.setValue(f, v);
        ReadoutContext cx = context(3600);
        cx.ism26 = c.ism26;
        // The case is recognised by its name and gets its own record number and start minute.
        if (QByteArray(c.what).startsWith("file started")) {
            cx.record = 1200;
            cx.filestartminutes = 1430;
        }
        const BandReadout b = type3Readout(rec, 200, cx);
        EXPECT_TRUE(b.complete) << c.what;
        EXPECT_EQ(lineAt(b, c.x, c.y), QString::fromLatin1(c.expected)) << c.what;
    }

    // Set points: 0 is the default, another value is taken.
    for (const auto &[tempwant, setpoint] : {std::pair{0, -190}, std::pair{-185, -185}}) {
        Record rec = type3Fixture(type3Layout());
        rec.setValue(Field::tempwant, tempwant);
        EXPECT_EQ(*type3Readout(rec, 200, context(3600)).graphsetpoint, setpoint);
    }
}

TEST(Type3Readout, AValueBeyondSixteenBitsEndsItWhereItIsBuilt)
{
    // open 17906 x 1.83 = 32767.98: the readout stops before the open line, without bars or time.
    Record open = type3Fixture(type3Layout());
    open.setValue(Field::opencounts, 17906);
    const BandReadout b = type3Readout(open, 200, context(3600));
    EXPECT_FALSE(b.complete);
    EXPECT_EQ(lineAt(b, 300, 243), QStringLiteral("   L= m: 10"));
    EXPECT_EQ(lineAt(b, 300, 255), QStringLiteral("(none)"));
    EXPECT_FALSE(b.openbar);
    EXPECT_FALSE(printed(b, QStringLiteral("60min")));
    EXPECT_TRUE(b.sensbusy);   // set after line 1, before the end

    struct Case {
        Field field;
        qint32 value;
        int lastX, lastY;   // the last line printed
        bool band;
    };
    // tempwant 40000 fails before the band is set up, so no lines and no set point come back.
    // closedcounts -20000 × 1.83 = -36600 fails after the open line. Heater 3276800 / 100 = 32768
    // ends the readout after barsteps, and alarm 70000 ends it after the heater line.
    const Case cases[] = {
        {Field::tempwant, 40000, 0, 0, false},            // before the band is cleared
        {Field::closedcounts, -20000, 300, 255, true},    // after the open line and its bar
        {Field::heater, 3276800, 300, 351, true},
        {Field::alarm, 70000, 300, 363, true},
    };
    for (const Case &c : cases) {
        Record rec = type3Fixture(type3Layout());
        rec.setValue(c.field, c.value);
        const BandReadout r = type3Readout(rec, 200, context(3600));
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.band, c.band);
        if (c.band) {
            // The last line printed shows where the readout stopped.
            EXPECT_EQ(r.lines.back().x, c.lastX);
            EXPECT_EQ(r.lines.back().y, c.lastY);
        } else {
            EXPECT_TRUE(r.lines.empty());
            EXPECT_FALSE(r.graphsetpoint);
        }
    }
}

TEST(ReadoutBand, DrawnIntoTheChartBelowRow170)
{
    ChartImage chart;
    // The chart is first filled with qRgb(1, 2, 3), so any pixel the band leaves untouched keeps
    // that colour. Rows above 170 and columns from 602 on are kept, and the band colour reaches
    // (601, 407). The cursor tick sits in the record's column, 100, on rows 170..184.
    chart.fillBox(0, 0, 604, 407, qRgb(1, 2, 3));
    const BandReadout b = type2Readout(withValues(type2Layout(), pidValues), 100, context(150));
    paintBand(chart, b);
    EXPECT_EQ(chart.pixel(300, 169), qRgb(1, 2, 3));       // the chart above the band is kept
    EXPECT_EQ(chart.pixel(602, 300), qRgb(1, 2, 3));       // right of the band too
    EXPECT_EQ(chart.pixel(100, 170), cursorTickColour);
    EXPECT_EQ(chart.pixel(100, 184), cursorTickColour);
    EXPECT_EQ(chart.pixel(100, 185) == cursorTickColour, false);
    EXPECT_EQ(chart.pixel(5, 300), bandColour);
    EXPECT_EQ(chart.pixel(601, 407), bandColour);
    // The 18 lines of a block fit between rows 171 and 407 in the chart's font.
    EXPECT_LE(bandFirstLine + 18 * ChartImage::lineHeight(), bandBottom + 1);
    // Counts black pixels in the first line's box, 12 rows from row 171 and 100 columns from x
    // 100. More than 20 means text was drawn there.
    int dark = 0;
    for (int y = 171; y < 183; ++y)
        for (int x = 100; x < 200; ++x)
            dark += chart.pixel(x, y) == ChartImage::black;
    EXPECT_GT(dark, 20);   // the first line is printed
}
