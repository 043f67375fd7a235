// Recognising a recording's layout from synthesised files.
#include "formatdetection.h"
#include "recordvalues.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <optional>

using namespace recording;

namespace {

// Stores v as four little-endian bytes starting at byte offset at; the caller keeps at + 4 within
// b, since nothing here checks the size.
void putLong(QByteArray &b, qint64 at, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + at);
}

// A file whose first record holds the header text in its pixel elements; the rest is filler.
QByteArray headerFile(const QString &text, int totalBytes, int longAt = -1, qint32 value = 0)
{
    // Filler 0x11 makes every byte that the helper does not set nonzero, so detection cannot
    // mistake filler for zeros.
    QByteArray b(totalBytes, '\x11');
    const int headerBytes = qMin(totalBytes, 1758);
    b.replace(0, headerBytes, QByteArray(headerBytes, '\0'));
    // Character k goes into 32-bit element k + 1, so element 0 stays zero; the bound stops before
    // an element would pass the end, e.g. header(4, 1758) has 38 characters and fills elements 1
    // to 38, bytes 4 to 155.
    for (int k = 0; k < text.size() && 4 * (k + 2) <= totalBytes; ++k)
        putLong(b, 4 * (k + 1), text.at(k).unicode());
    // The optional extra value lands after the text, e.g. a set point at 1730 for type 4 or at 840
    // for type 3.
    if (longAt >= 0)
        putLong(b, longAt, value);
    return b;
}

QString header(int type, int length)
{
    return QStringLiteral("Brevok Datafile type %1 reclen = %2\r\n").arg(type).arg(length);
}

// Headerless records of filler with a zero minboost field in each (types 2 and 3).
QByteArray probeFile(int reclen, int records, int minboostAt)
{
    // Each of the records gets two zero bytes at minboostAt and 0x11 everywhere else.
    QByteArray b(reclen * records, '\x11');
    for (int k = 0; k < records; ++k)
        b[k * reclen + minboostAt] = b[k * reclen + minboostAt + 1] = 0;
    return b;
}

// One table row: the input bytes, plus the state and messages expected after detection.
struct Case {
    const char *what;
    QByteArray bytes;
    int format;
    int reclen;
    bool old;
    qint32 setpoint;
    const char *caption;
    QStringList messages;
};

const QStringList none;
const QStringList wrong{"wrong file format"};
const QStringList error{"error in getting file format"};
const QStringList errorAndWrong{"error in getting file format", "wrong file format"};

// The state before each detection, so that "unchanged" shows.
ViewerFormat before()
{
    // Marker values that detection would not produce, so an expected 7, 111 or "before" proves the
    // field was left alone.
    ViewerFormat s;
    s.viewfileformat = 7;
    s.viewreclen = 7;
    s.oldtype3layout = true;
    s.filestartminutes = 9;
    s.graphsetpoint = 111;
    s.curdirCaption = "before";
    return s;
}

} // namespace

TEST(FormatDetection, Table)
{
    // The header text ends at element 38, so elements 39 and 40 are the first ones after it.
    QByteArray negatives = headerFile(header(4, 1758), 1758 * 2);
    putLong(negatives, 4 * 39, -1);
    putLong(negatives, 4 * 40, -7);
    QByteArray brokenWord = headerFile(header(4, 1758), 1758 * 2);
    // Elements 2 and 3 hold the second and third letters of the first word.
    putLong(brokenWord, 4 * 2, -5);
    putLong(brokenWord, 4 * 3, -5);
    QByteArray wideChars = headerFile(header(4, 1758), 1758 * 2);
    putLong(wideChars, 4 * 23, 0x10020);   // the blank after the digit as a wide element
    // Four 1564-byte records of filler; offset 120 of record 1 is set to 5.
    QByteArray type1Records(1564 * 4, '\x11');
    putLong(type1Records, 120, 5);         // record 1 is not compared
    QByteArray type1Differing = type1Records;
    // Record 4 now differs from records 2 and 3 at offset 120, and this row expects the type-1
    // probe to reject the file.
    putLong(type1Differing, 3 * 1564 + 120, 6);
    QByteArray probe3 = probeFile(868, 6, 708);
    // Byte 2 * 868 + 840 = 2576 is offset 840 in record 3; the row expects its -180 as the set
    // point.
    putLong(probe3, 2 * 868 + 840, -180);  // tempwant of record 3

    // On failure the rows expect format 0, while length, layout flag, set point and caption keep
    // their markers; every caption size fits bytes / 100 000 + 1 tenths, e.g. 1 758 000 gives
    // 18.58 and so 1.9. A set point of 0 falls back to -191 for type 4 and to -190 for type 3, and
    // a value of 250 leaves 111 in place. Header types 1 and 2 give a caption without a size.
    const Case cases[] = {
        {"header 4, 1 000 records", headerFile(header(4, 1758), 1758000, 1730, -185), 4, 1758,
         true, -185, "/data/   len= 1.9 Mb = 17min.", none},
        {"header 4, set point 0", headerFile(header(4, 1758), 1758 * 3, 1730, 0), 4, 1758, true,
         -191, "/data/   len= 0.1 Mb = 0min.", none},
        {"header 4, set point 250 ignored", headerFile(header(4, 1758), 1758 * 3, 1730, 250), 4,
         1758, true, 111, "/data/   len= 0.1 Mb = 0min.", none},
        {"header 4, set point -249", headerFile(header(4, 1758), 1758 * 3, 1730, -249), 4, 1758,
         true, -249, "/data/   len= 0.1 Mb = 0min.", none},
        {"header 4 with a wrong length", headerFile(header(4, 1000), 1758 * 2), 4, 1758, true, -191,
         "/data/   len= 0.1 Mb = 0min.", none},
        {"header 4 shorter than its record", headerFile(header(4, 1758), 1700), 0, 7, true, 111,
         "before", wrong},
        {"header 3, 868", headerFile(header(3, 868), 868 * 120, 840, -185), 3, 868, false, -185,
         "/data/   len= 0.2 Mb = 2min.", none},
        {"header 3, tempwant 0", headerFile(header(3, 868), 868 * 120, 840, 0), 3, 868, false,
         -190, "/data/   len= 0.2 Mb = 2min.", none},
        {"header 3, 860", headerFile(header(3, 860), 860 * 120, 840, -185), 3, 860, true, -190,
         "/data/   len= 0.2 Mb = 4min.", none},
        {"header 3, length 900", headerFile(header(3, 900), 868 * 60), 3, 868, false, -190,
         "/data/   len= 0.2 Mb = 1min.", none},
        {"header 3 alone, 868 bytes", headerFile(header(3, 868), 868, 840, -170), 3, 868, false,
         -170, "/data/   len= 0.1 Mb = 0min.", none},
        {"header 3 shorter than its record", headerFile(header(3, 868), 800), 0, 7, true, 111,
         "before", wrong},
        {"header 1, 1564", headerFile(header(1, 1564), 1564 * 10), 1, 1564, true, 111, "/data/",
         none},
        {"header 2, 1564", headerFile(header(2, 1564), 1564 * 10), 2, 1564, true, 111, "/data/",
         none},
        {"header 2, 1604", headerFile(header(2, 1604), 1604 * 10), 2, 1604, true, 111, "/data/",
         none},
        {"header of type 5", headerFile(header(5, 1758), 1758 * 2), 0, 7, true, 111, "before",
         wrong},
        {"header 1 with length 999", headerFile(header(1, 999), 1758 * 2), 0, 7, true, 111,
         "before", wrong},
        {"header type digit 0: probes", headerFile(header(0, 868), 1758 * 2), 0, 7, true, 111,
         "before", wrong},
        {"header length 2000: probes", headerFile(header(3, 2000), 1758 * 2), 0, 7, true, 111,
         "before", wrong},
        {"header length 0: probes", headerFile(header(3, 0), 1758 * 2), 0, 7, true, 111,
         "before", wrong},
        {"wide elements read as blanks", wideChars, 4, 1758, true, -191,
         "/data/   len= 0.1 Mb = 0min.", none},
        {"probe type 2", probeFile(1604, 3, 1572), 2, 1604, true, -190,
         "/data/   len= 0.1 Mb = 0min.", none},
        {"probe type 2 on two records", probeFile(1604, 2, 1572), 0, 7, true, 111, "before",
         wrong},
        {"probe type 3", probe3, 3, 868, false, -180, "/data/   len= 0.1 Mb = 0min.", none},
        {"probe type 3 on two records", probeFile(868, 2, 708), 0, 7, true, 111, "before", wrong},
        {"probe type 1", type1Records, 1, 1564, true, -191, "/data/   len= 0.1 Mb = 0min.", none},
        {"probe type 1 on three records", type1Records.left(1564 * 3), 0, 7, true, 111, "before",
         wrong},
        {"probe type 1, record 4 differs", type1Differing, 0, 7, true, 111, "before", wrong},
        {"empty file", QByteArray(), 0, 7, true, 111, "before", wrong},
        {"torn tail", headerFile(header(4, 1758), 1758 * 10 + 100, 1730, -180), 4, 1758, true,
         -180, "/data/   len= 0.1 Mb = 0min.", none},
        {"negative elements after the text", negatives, 4, 1758, true, -191,
         "/data/   len= 0.1 Mb = 0min.", error},
        {"negative elements inside the word", brokenWord, 0, 7, true, 111, "before",
         errorAndWrong},
    };
    // Every row starts from before(), so one row's result cannot leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource src(c.bytes);
        ViewerFormat s = before();
        // The time in the name, 09_05, gives 9 * 60 + 5 = 545 start minutes.
        const QStringList messages =
            bepaalformaat(&src, "/data/2024_03_07__09_05.frc", "/data/", s, QLocale::c());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(s.viewfileformat, c.format);
        EXPECT_EQ(s.viewreclen, c.reclen);
        EXPECT_EQ(s.oldtype3layout, c.old);
        EXPECT_EQ(s.graphsetpoint, c.setpoint);
        EXPECT_EQ(s.curdirCaption, QString::fromLatin1(c.caption));
        // Rejected rows expect 545 as well, so the start time comes from the name whatever the
        // content holds.
        EXPECT_EQ(s.filestartminutes, 545);
    }
}

TEST(FormatDetection, FileThatCannotBeOpenedAndNamesWithoutATime)
{
    ViewerFormat s = before();
    // A null source yields both messages and format 0; 23_30 still gives 23 * 60 + 30 = 1410
    // minutes.
    EXPECT_EQ(bepaalformaat(nullptr, "/data/No24_01_02__23_30.frc", "/data/", s), errorAndWrong);
    EXPECT_EQ(s.viewfileformat, 0);
    EXPECT_EQ(s.filestartminutes, 1410);
    // The overload that takes a path gets a name with no time in it and sets the start to 0.
    EXPECT_EQ(bepaalformaat("/no/such/file.frc", "/no/such/", s), errorAndWrong);
    EXPECT_EQ(s.filestartminutes, 0);
}

TEST(FormatDetection, CaptionUsesTheRegionalDecimalSign)
{
    MemorySource src(headerFile(header(4, 1758), 1758000));
    ViewerFormat s;
    // A German locale turns the 1.9 of the first table row into 1,9.
    bepaalformaat(&src, "2024_03_07__09_05.frc", "/data/", s, QLocale(QLocale::German));
    EXPECT_EQ(s.curdirCaption, "/data/   len= 1,9 Mb = 17min.");
    // 250 000 000 bytes is expected as 2501 tenths, written without a group separator.
    EXPECT_EQ(megabytesText(250'000'000, QLocale(QLocale::English)), "250.1");
    EXPECT_EQ(megabytesText(1'950'000, QLocale::c()), "2");   // 20.5 rounds to even 20
}

TEST(FormatDetection, TheFileOnDisplayCarriesItsOwnLayout)
{
    MemorySource old3(headerFile(header(3, 860), 860 * 5));
    ViewerFormat s;
    // A type-3 header with length 860 sets the old type-3 layout; the name gives a start of 10 *
    // 60 = 600.
    bepaalformaat(&old3, "No24_01_02__10_00.frc", "/d/", s);
    const DisplayedFile f = displayedFile("/d/No24_01_02__10_00.frc", s);
    EXPECT_TRUE(f.isSet());
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.recordLength, 860);
    EXPECT_TRUE(f.oldType3Layout);
    EXPECT_EQ(f.startMinutes, 600);
    // The layout is compared by address, so displayedFile is expected to hand back the shared
    // type3OldLayout() object.
    EXPECT_EQ(f.layout(), &type3OldLayout());

    // A type-4 file after it: the 860 flag stays in the viewer's state but not in the file.
    MemorySource four(headerFile(header(4, 1758), 1758 * 5));
    bepaalformaat(&four, "2024_01_02__10_00.frc", "/d/", s);
    EXPECT_TRUE(s.oldtype3layout);
    const DisplayedFile g = displayedFile("/d/2024_01_02__10_00.frc", s);
    EXPECT_FALSE(g.oldType3Layout);
    // The type-4 file is expected to use the shared type-4 layout even though the viewer still
    // holds the old type-3 flag.
    EXPECT_EQ(g.layout(), &type4Layout());

    // One hundred 'x' bytes fail detection, so the file on display is expected to be unset.
    MemorySource junk(QByteArray(100, 'x'));
    bepaalformaat(&junk, "x.frc", "/d/", s);
    EXPECT_FALSE(displayedFile("/d/x.frc", s).isSet());
}
