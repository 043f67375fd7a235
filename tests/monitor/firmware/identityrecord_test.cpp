/*
 * Checks the pump identity helpers in firmware::identity against fixed examples. sample() and
 * extras() give one pump record, which compose turns into the open line, the identity line, the
 * label and the padded remark; most tests start from that record and change one field. The
 * read-back functions must recover the same boxes from the texts compose writes, and invalidfield
 * must name any box whose text may not be written. The other tests drive the small helpers alone:
 * the counters that step serial and day, the special-dewar height and volume texts, and remark
 * re-padding.
 */
#include "identityrecord.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

namespace id = firmware::identity;

// Each box holds its text as typed, quotes and 0x prefix included; the example open line expects
// these eight values in this order after '.DB'.
id::Boxes sample()
{
    id::Boxes b;
    b.model = QStringLiteral("'A'");
    b.year = QStringLiteral("0x22");
    b.month = QStringLiteral("0x12");
    b.serialH = QStringLiteral("0x01");
    b.serialL = QStringLiteral("0x23");
    b.day = QStringLiteral("0x14");
    b.prsensT = QStringLiteral("0x00");
    b.dewar = QStringLiteral("0x0a");
    return b;
}

// The fixed date makes the expected stamp 14-12-2022 whatever day the test runs, and progversion
// 863 goes with the version part 8_63.
id::Extras extras(const QString &remark = QStringLiteral("first test pump"), const QString &versionpart = QStringLiteral("8_63"))
{
    id::Extras x;
    x.remark = remark;
    x.versionpart = versionpart;
    x.progversion = 863;
    x.today = QDate(2022, 12, 14);
    return x;
}

// The open line is pinned character for character. The identity line drops the quotes and 0x
// prefixes, writes the model letter as its character code in hex ('A' gives 41) and puts the dewar
// in upper case (0x0a becomes 0A).
TEST(IdentityRecord, ExampleOpenLineIdentityLineAndLabel)
{
    const id::Composed c = id::compose(sample(), extras());
    EXPECT_EQ(c.openline,
              QStringLiteral("ESerialL: .DB  'A',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm cal=91 | "
                             "first test pump                #R60-2022-12-01-23-14"));
    // A length of 150 with '#' at index 129 (column 130 counting from one) is what the later tests
    // hold fixed while the dewar text, version part and remark vary.
    EXPECT_EQ(c.openline.size(), 150);
    EXPECT_EQ(c.openline.at(129), QLatin1Char('#'));
    EXPECT_EQ(c.identityline, QStringLiteral("re 80 8;sernr*41 22 12 01 23 14 00 0A "));
    EXPECT_EQ(c.label, QStringLiteral("#R60-2022-12-01-23-14"));
    // The remark is left-justified to 29, followed by two blanks and the 21-character label: 52
    // characters in all.
    EXPECT_EQ(c.remark, QStringLiteral("first test pump").leftJustified(29) + QStringLiteral("  #R60-2022-12-01-23-14"));
}

// A letter outside the list gives a label of just the letter and the date-serial part, with no
// '#R60-'. In the identity line the model code starts at index 14, after the 14 characters of 're
// 80 8;sernr*', and 'X' gives 58.
TEST(IdentityRecord, LabelOfAModelOutsideTheList)
{
    id::Boxes b = sample();
    b.model = QStringLiteral("'X'");
    EXPECT_EQ(id::identitylabel(b), QStringLiteral("X2022-12-01-23-14"));
    EXPECT_EQ(id::identityline(b).mid(14, 2), QStringLiteral("58"));
}

// With no version part, both blanks around it are kept, so the '#' does not move.
TEST(IdentityRecord, NoVersionPartLeavesTwoBlanks)
{
    const id::Composed c = id::compose(sample(), extras(QStringLiteral("x"), QString()));
    EXPECT_TRUE(c.openline.contains(QStringLiteral("_____14-12-2022  60L KD60"))) << qPrintable(c.openline);
    EXPECT_EQ(c.openline.at(129), QLatin1Char('#'));
}

// dewartext gives texts of different lengths, and compose must pad so the label still starts at
// index 129 and ends the line. Upper- and lower-case codes give the same text. Version 861 leaves
// the volume out of the special-dewar text, and a code that does not read gives '?'.
TEST(IdentityRecord, LabelStaysInColumn130WhateverTheDewarAndVersion)
{
    struct Case {
        const char *dewar;
        const char *version;
        int progversion;
        const char *dewartext;
    } cases[] = {
        {"0x00", "8_63", 863, "35L 52cm cal=50"},
        {"0x0b", "10_123", 863, "100L KD100 98cm cal=117"},
        {"0x0f", "8_63", 863, "specialdewar H=58cm 36 literL"},
        {"0x0F", "8_63", 863, "specialdewar H=58cm 36 literL"},
        {"0x0f", "8_61", 861, "specialdewar H=58cm "},
        {"0x0z", "8_63", 863, "?"},
    };
    for (const Case &k : cases) {
        id::Boxes b = sample();
        b.dewar = QString::fromLatin1(k.dewar);
        id::Extras x = extras(QStringLiteral("a remark"), QString::fromLatin1(k.version));
        x.progversion = k.progversion;
        x.heightbox = QStringLiteral(" 58");
        x.volumebox = QStringLiteral(" 36 liter");
        EXPECT_EQ(id::dewartext(b.dewar, x.heightbox, x.volumebox, x.progversion), QString::fromLatin1(k.dewartext)) << k.dewar;
        const id::Composed c = id::compose(b, x);
        EXPECT_EQ(c.openline.at(129), QLatin1Char('#')) << k.dewar << " " << k.version;
        EXPECT_TRUE(c.openline.endsWith(c.label));
    }
}

// repadremark keeps only one label in its output. Feeding its result back in therefore changes
// nothing, and a typed remark that already carries the label is cut, not doubled.
TEST(IdentityRecord, RemarkRepadCutsPadsAndSurvivesFocusRoundTrips)
{
    const QString label = QStringLiteral("#R60-2022-12-01-23-14");
    // Width 29 at room 53.
    const QString once = id::repadremark(QStringLiteral("first test pump"), 53, label);
    EXPECT_EQ(once.size(), 29 + 2 + 21);
    // Gaining and losing the focus re-pads twice; a short remark comes back unchanged.
    EXPECT_EQ(id::repadremark(id::repadremark(once, 53, label), 53, label), once);
    // A typed remark longer than the width is cut to it.
    const QString longer = id::repadremark(QString(40, QLatin1Char('r')) + QStringLiteral("  ") + label, 53, label);
    EXPECT_EQ(longer, QString(29, QLatin1Char('r')) + QStringLiteral("  ") + label);
    // No room: the box keeps its text.
    EXPECT_EQ(id::repadremark(QStringLiteral("keep"), 30, label), QStringLiteral("keep"));
}

// countdown and dayup read the digits after 0x as a decimal number, and anything that does not
// read counts as 0. countdown leaves 0x01 as it is and takes 0 to 0x00; dayup adds one, up to 31.
TEST(IdentityRecord, Counters)
{
    struct Case {
        const char *box;
        const char *down;
        const char *dayup;
    } cases[] = {
        {"0x01", "0x01", "0x02"},
        {"0x0a", "0x00", "0x01"},   // "0a" reads as 0
        {"0x10", "0x09", "0x11"},
        {"0x30", "0x29", "0x31"},
        {"0x31", "0x30", "0x31"},   // the day stops at 31
        {"Text1", "0x00", "0x01"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(id::countdown(QString::fromLatin1(k.box)), QString::fromLatin1(k.down)) << k.box;
        EXPECT_EQ(id::dayup(QString::fromLatin1(k.box)), QString::fromLatin1(k.dayup)) << k.box;
    }

    // serialup treats high and low as one four-digit decimal number. Low 99 rolls to 00 and
    // carries one into high, 9999 stays, and a low that does not read counts as 0, so 0x0a becomes
    // 0x01.
    struct Serial {
        const char *high, *low, *newhigh, *newlow;
    } serials[] = {
        {"0x01", "0x23", "0x01", "0x24"},
        {"0x01", "0x0a", "0x01", "0x01"},
        {"0x01", "0x99", "0x02", "0x00"},
        {"0x99", "0x99", "0x99", "0x99"},
    };
    for (const Serial &k : serials) {
        QString high = QString::fromLatin1(k.high), low = QString::fromLatin1(k.low);
        id::serialup(high, low);
        EXPECT_EQ(high + low, QString::fromLatin1(k.newhigh) + QString::fromLatin1(k.newlow)) << k.high << k.low;
    }
    // twodigits keeps the last two decimal digits with a leading zero: 2022 gives 0x22 and 7 gives
    // 0x07.
    EXPECT_EQ(id::twodigits(2022), QStringLiteral("0x22"));
    EXPECT_EQ(id::twodigits(7), QStringLiteral("0x07"));
}

// heighttext takes the number from the box, drops a 'cm' suffix and puts one blank in front.
// specialdewarcal turns that height into a calibration value, and heightfromcal maps two of those
// values back (55 to 58, 46 to 51).
TEST(IdentityRecord, SpecialDewarHeightAndVolume)
{
    struct Height {
        const char *box;
        const char *text;
        int cal;
    } heights[] = {{"51", " 51", 46}, {"58cm", " 58", 55}, {"43", " 43", 34}, {"21", " 21", 4}, {"22", " 22", 6}};
    for (const Height &k : heights) {
        EXPECT_EQ(id::heighttext(QString::fromLatin1(k.box)), QString::fromLatin1(k.text)) << k.box;
        EXPECT_EQ(id::specialdewarcal(QString::fromLatin1(k.box)), k.cal) << k.box;
    }
    EXPECT_EQ(id::heightfromcal(55), 58);
    EXPECT_EQ(id::heightfromcal(46), 51);

    // From 5 litres "-1" gives 4, then "special"; "+1" on "special" gives 5; 230 stays.
    QString v = QStringLiteral(" 5 liter");
    v = id::volumedown(v);
    EXPECT_EQ(v, QStringLiteral(" 4 liter"));
    v = id::volumedown(v);
    EXPECT_EQ(v, QStringLiteral("special"));
    EXPECT_EQ(id::volumeliters(v), 0);
    v = id::volumeup(v);
    // Stepping up from 'special' gives '5 liter', without the leading blank the other steps write.
    EXPECT_EQ(v, QStringLiteral("5 liter"));
    EXPECT_EQ(id::volumeup(v), QStringLiteral(" 6 liter"));
    EXPECT_EQ(id::volumeup(QStringLiteral(" 36 liter")), QStringLiteral(" 37 liter"));
    EXPECT_EQ(id::volumeup(QStringLiteral("230 liter")), QStringLiteral("230 liter"));
    EXPECT_EQ(id::volumeliters(QStringLiteral("230 liter")), 230);
}

// Each case changes one input of sample() and expects invalidfield to name that field, with a
// message quoting the bad value. Per the table: the model is one quoted letter from the list.
// Year, month, serials and day are two decimal digits, with month 01 to 12 and day 01 to 31. The
// pressure-sensor type is two hex digits in either case, and the dewar is 0x00 to 0x0f. Remark and
// version are one line; ø, Ø and ° pass, while №, € and Δ do not.
TEST(IdentityRecord, FieldsThatMayNotGoIntoTheFileOrThePump)
{
    struct Case {
        const char *field;
        const char *value;
        const char *invalid;   // nullptr: accepted
    } cases[] = {
        {"model", "'C'", nullptr},
        {"model", "'X'", "model"},
        {"model", "'-'", "model"},
        {"model", "C", "model"},
        {"model", "'C';", "model"},
        {"year", "0x22", nullptr},
        {"year", "0x100", "year"},
        {"year", "0x2a", "year"},
        {"month", "0x12", nullptr},
        {"month", "0x13", "month"},
        {"month", "0x00", "month"},
        {"serialH", "0x99", nullptr},
        {"serialH", "0x1;", "serialH"},
        {"serialL", "0x00", nullptr},
        {"serialL", "0x100", "serialL"},
        {"day", "0x31", nullptr},
        {"day", "0x32", "day"},
        {"day", "0x00", "day"},
        {"prsensT", "0xaF", nullptr},
        {"prsensT", "0xg0", "pressenstype"},
        {"prsensT", "0x", "pressenstype"},
        {"dewar", "0x0F", nullptr},
        {"dewar", "0x0a", nullptr},
        {"dewar", "0x10", "dewar"},
        {"dewar", "0x0", "dewar"},
        {"remark", "two\r\nlines", "remark"},
        {"remark", "K\u00f8ln \u00d8 50 \u00b0C", nullptr},
        {"remark", "pump \u2116 5", "remark"},
        {"remark", "100 \u20ac", "remark"},
        {"version", "8_63\u0394", "version"},
        {"version", "8_63\n", "version"},
    };
    for (const Case &k : cases) {
        id::Boxes b = sample();
        QString remark = QStringLiteral("fine");
        QString version = QStringLiteral("8_63");
        const QString value = QString::fromUtf8(k.value);
        const QString field = QString::fromLatin1(k.field);
        if (field == QLatin1String("model")) b.model = value;
        else if (field == QLatin1String("year")) b.year = value;
        else if (field == QLatin1String("month")) b.month = value;
        else if (field == QLatin1String("serialH")) b.serialH = value;
        else if (field == QLatin1String("serialL")) b.serialL = value;
        else if (field == QLatin1String("day")) b.day = value;
        else if (field == QLatin1String("prsensT")) b.prsensT = value;
        else if (field == QLatin1String("dewar")) b.dewar = value;
        else if (field == QLatin1String("remark")) remark = value;
        else version = value;
        // No value means every field was accepted; the prsensT box is reported under the name
        // 'pressenstype'.
        const std::optional<id::Invalid> bad = id::invalidfield(b, remark, version);
        if (!k.invalid) {
            EXPECT_FALSE(bad) << k.field << " " << k.value;
        } else {
            ASSERT_TRUE(bad) << k.field << " " << k.value;
            EXPECT_EQ(bad->field, QString::fromLatin1(k.invalid));
            EXPECT_TRUE(bad->message().contains(value));
        }
    }
    EXPECT_TRUE(id::isspecialdewar(QStringLiteral("0x0F")));
    EXPECT_FALSE(id::isspecialdewar(QStringLiteral("0x0e")));
}

TEST(IdentityRecord, ReadingAnOpenLineAndThePumpsIdentity)
{
    // Composing and then reading back must give the eight boxes of sample() again.
    const QString line = id::compose(sample(), extras()).openline;
    const id::Boxes b = id::boxesfromopenline(line);
    const id::Boxes s = sample();
    EXPECT_EQ(QStringList({b.model, b.year, b.month, b.serialH, b.serialL, b.day, b.prsensT, b.dewar}),
              QStringList({s.model, s.year, s.month, s.serialH, s.serialL, s.day, s.prsensT, s.dewar}));
    // The remark read back starts with the blank after the separator.
    EXPECT_TRUE(id::remarkfromopenline(line).startsWith(QStringLiteral(" first test pump")));
    EXPECT_EQ(id::versionpartfromopenline(line), QStringLiteral("8_63"));
    EXPECT_EQ(id::versionpartfromopenline(id::compose(sample(), extras(QStringLiteral("x"), QString())).openline), QString());
    // Blanks after the commas are skipped; a line cut short leaves the rest empty.
    const id::Boxes spaced = id::boxesfromopenline(QStringLiteral("ESerialL: .DB  'C', 0x21, 0x05,0x00"));
    EXPECT_EQ(spaced.year, QStringLiteral("0x21"));
    EXPECT_EQ(spaced.serialH, QStringLiteral("0x00"));
    EXPECT_EQ(spaced.dewar, QString());

    // The pump's identity is a letter and seven hex pairs separated by blanks. The letter gains
    // quotes and each pair gains 0x in lower case, so 0A comes back as 0x0a. Empty input leaves
    // each number box at '0x', which dewarindex reads as 0.
    const id::Boxes p = id::boxesfrompumpidentity(QStringLiteral("C 22 12 01 23 14 00 0A"));
    EXPECT_EQ(QStringList({p.model, p.year, p.serialL, p.dewar}),
              QStringList({QStringLiteral("'C'"), QStringLiteral("0x22"), QStringLiteral("0x23"), QStringLiteral("0x0a")}));
    const id::Boxes empty = id::boxesfrompumpidentity(QString());
    EXPECT_EQ(empty.dewar, QStringLiteral("0x"));
    EXPECT_EQ(id::dewarindex(empty.dewar), 0);
    // 863 is split into 8 and 63.
    EXPECT_EQ(id::versionfoldername(863), QStringLiteral("version8_63"));
}

} // namespace
