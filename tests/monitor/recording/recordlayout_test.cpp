// Stored bytes of the records the monitor writes, against hand-written hex, and the number
// rules behind their fields.
#include "recordlayout.h"
#include "recordvalues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace recording;

namespace {

// Little-endian Longs of the given character codes, as a header record's pixel elements hold.
QByteArray longsOf(const QByteArray &codesHex)
{
    QByteArray out;
    // Each code byte becomes one Long: the byte followed by three zero bytes, so "42" becomes 42
    // 00 00 00.
    for (char c : QByteArray::fromHex(codesHex))
        out += QByteArray(1, c) + QByteArray(3, '\0');
    return out;
}

// Each row gets a different value, so a pixel stored at the wrong offset shows in the bytes. With
// 401 rows from 0x00f0f0f0, row 400 is 0x00f0f280.
std::vector<qint32> column(int rows, qint32 first)
{
    std::vector<qint32> px(rows);
    for (int y = 0; y < rows; ++y)
        px[y] = first + y;
    return px;
}

// The values are chosen to hit rounding, caps and text parsing. For example, 45.5 stores as 46,
// 1234.5 as 1234, and heater 35.5 + 101 = 136.5 as 136, all rounded half to even.
Type4Values sampleType4()
{
    Type4Values v;
    v.pixels = column(401, 0x00f0f0f0);
    // The note mixes ASCII with characters that exist only in Windows-1252's 0x80 to 0x9F range,
    // so the encoder's own table is checked.
    v.note = QString::fromUtf8("T\u20ac\u0160 \u0178");
    v.mainTempText = "-196";
    v.extraTempText = "< -200";
    v.feedHeight = 123;
    v.dewarLevel = 45.5;
    v.serialNumber = 1234;
    v.tmbTempText = "> 125";
    v.pressMbar = 1234.5;
    v.heaterPercent = 35.5;
    v.heatRegulation = 101;
    v.alarm = 2;
    v.pumpingFlag = 1;
    v.sleepingFlag = 0;
    v.flPidGewTotaal = 300;
    v.lineLength = 250;
    v.pressCalLow = 100;
    v.presIntText = "612";
    v.pressCalHigh = 880.5;
    v.flowAdjustMbar = 12.5;
    v.barPA6 = 1000;
    v.pressureScale = 2;
    v.opvoerhoogteOffset = 10;
    v.prepressure = 50;
    v.boostCounts = 100;
    v.flowPercent = 75;
    v.coldSeconds = 12;
    v.tempSetpointText = "-190";
    v.vesselText = "20";
    v.waitMinutes = 90;
    v.supplyHex = "26A";
    v.mode = 6;
    v.graphSetpoint = -190;
    v.firmwareVersion = 862;
    return v;
}

// Type 3 values scale many fields by 8, 32 or 128 before storing. The existing notes show where
// rounding half to even or the 32000 substitute applies.
Type3Values sampleType3()
{
    Type3Values v;
    v.pixels = column(170, 0x00102030);
    v.pidVerhoog = 1.5;
    v.injBoostErbij = -0.25;
    v.deezeDruk = 1.0 / 256;     // x 128 = 0.5: to even, 0
    v.zeroFlow = 2;
    v.boostMinTal = 7;
    v.dosenTeller = 3;
    v.blockDosing = 1;
    v.flPidGewTotaal = 10;
    v.sens1Busy = 91;
    v.drukNu1 = -0.5;
    v.onSecLabel = ">125";
    v.runnPress = 1.25;
    v.erbij = 2.5;
    v.daalErbij = 1.5;
    v.volumeMoet = 5000;         // x 8 = 40000: 32000
    v.volumeCount = 1;
    v.volumeCountFull = true;    // "full": 32000
    v.beginDruk = 100.5;
    v.boostMinAftel = 12.25;     // x 10 = 122.5: to even, 122
    v.volumeNaStop = 3.5;
    v.mainTempText = "< -200";
    v.openCounts = 120;
    v.closedCounts = 70000;
    v.feedHeight = 50;
    v.dewarLevel = 30;
    v.serialNumber = 2417;
    v.nozzCal = 95;
    v.singleCorr = 1.25;         // x 2 = 2.5: 2
    v.tmbCountsText = "512";
    v.pressMbar = 250.5;
    v.lineLength = 300;
    v.pressCalLow = 100;
    v.presIntText = "612";
    v.extraTempText = "-150";    // not used in working mode 22
    v.adcPin2Result = 345;
    v.pressCalHigh = 880;
    v.heaterPercent = 35.5;
    v.heatRegulation = 101;
    v.alarm = 20;
    v.pumpingFlag = 0;
    v.sleepingFlag = 1;
    v.onMinLabel = "37";
    v.boostCounts = 20;
    v.firmwareVersion = 862;
    v.vesselText = "-10";
    v.prepressure = 50;
    v.supplyHex = "A096";
    v.tempSetpointText = "-185";
    v.mode = 22;
    v.tempStep = 4;
    v.autoDoseMode = -1;
    v.td = 15;
    v.injectorFlags = 7;
    v.totaalFlowGewenst = 12.5;
    return v;
}

} // namespace

TEST(RecordLayout, TablesGiveEachLayoutItsFieldsAndLengths)
{
    // Each case gives a layout's type, byte length, stored pixel rows, rows drawn, note offset and
    // whether it has a header record.
    struct Case {
        const Layout &layout;
        int type, length, rows, painted, note;
        bool header;
    } cases[] = {
        {type4Layout(), 4, 1758, 401, 401, 1604, true},
        {type3Layout(), 3, 868, 170, 170, 680, true},
        {type3OldLayout(), 3, 860, 170, 170, 680, true},
        {type2Layout(), 2, 1604, 386, 170, 1544, false},
        {type1Layout(), 1, 1564, 386, 386, 1544, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.layout.type, c.type);
        EXPECT_EQ(c.layout.length, c.length);
        EXPECT_EQ(c.layout.pixelRows, c.rows);
        EXPECT_EQ(c.layout.paintedRows, c.painted);
        EXPECT_EQ(c.layout.hasHeader, c.header);
        EXPECT_EQ(c.layout.find(Field::note)->offset, c.note);
    }
    // pidblock fields resolve inside the block of types 3 and 2; the 860-byte type 3 and type 1
    // lack the later fields.
    EXPECT_EQ(type3Layout().find(Field::minboost)->offset, 708);
    EXPECT_EQ(type2Layout().find(Field::minboost)->offset, 1572);
    EXPECT_EQ(type3OldLayout().find(Field::volumenastop)->offset, 738);
    // suppvolth sits at 836 in both the 860-byte and the 868-byte type 3.
    EXPECT_EQ(type3OldLayout().find(Field::suppvolth)->offset, 836);
    EXPECT_FALSE(type3OldLayout().find(Field::tempwant));
    EXPECT_FALSE(type1Layout().find(Field::minboost));
    EXPECT_FALSE(type4Layout().find(Field::minboost));
    // pidflwant is a 2-byte Integer in type 4 as well, which is why it caps at 32767.
    EXPECT_EQ(type4Layout().find(Field::pidflwant)->kind, FieldKind::Integer);
    EXPECT_EQ(layoutFor(3, true), &type3OldLayout());
    // No type 5 exists, so there is no layout.
    EXPECT_EQ(layoutFor(5), nullptr);
}

TEST(RecordLayout, FieldsAreLittleEndianAndSignExtended)
{
    Record r(type3Layout());
    // -2 in the 4-byte maintemp field at 740 is stored as fe ff ff ff. -32768 in the 2-byte
    // dezedruk field at 704 is stored as 00 80.
    r.setValue(Field::maintemp, -2);
    r.setValue(Field::dezedruk, -32768);
    // dosentel is a single byte at 710. 200 is stored as c8 and reads back as 200, not -56.
    r.setValue(Field::dosentel, 200);
    // Row 169 occupies bytes 676 to 679, which is 169 x 4.
    r.setPixel(169, 0x00030201);
    r.setPixel(170, 7);   // past the rows: ignored
    EXPECT_EQ(r.bytes().mid(740, 4).toHex(), "feffffff");
    EXPECT_EQ(r.bytes().mid(704, 2).toHex(), "0080");
    EXPECT_EQ(r.bytes().mid(710, 1).toHex(), "c8");
    EXPECT_EQ(r.bytes().mid(676, 4).toHex(), "01020300");
    EXPECT_EQ(r.value(Field::maintemp), -2);
    EXPECT_EQ(r.value(Field::dezedruk), -32768);
    EXPECT_EQ(r.value(Field::dosentel), 200);
    EXPECT_EQ(r.pixel(169), 0x00030201);
    EXPECT_EQ(r.pixel(170), 0);
    // A short buffer reads as zero-filled, a long one is cut.
    EXPECT_EQ(Record(type1Layout(), QByteArray(10, '\1')).bytes().size(), 1564);
    EXPECT_EQ(Record(type1Layout(), QByteArray(2000, '\1')).bytes().size(), 1564);
}

TEST(RecordLayout, PixelsSwapRedAndBlueAndDropAlpha)
{
    // Stored pixels are 0x00BBGGRR. Alpha is dropped on the way in, and the top byte is ignored on
    // the way out.
    EXPECT_EQ(toStoredColour(qRgb(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(toStoredColour(qRgba(0x11, 0x22, 0x33, 0x44)), 0x00332211);
    EXPECT_EQ(fromStoredColour(0x00332211), qRgb(0x11, 0x22, 0x33));
    EXPECT_EQ(fromStoredColour(qint32(0xff332211)), qRgb(0x11, 0x22, 0x33));
    // Header Longs hold character codes, so drawn as colours each code becomes a red value: 66,
    // the first header character, becomes red 66.
    EXPECT_EQ(fromStoredColour(66), qRgb(66, 0, 0));   // a header's 'B' paints dark red
}

TEST(RecordLayout, NotesAreWindows1252BlankPaddedAndCutTo20)
{
    // Notes are exactly 20 bytes: shorter text is padded with blanks, longer text is cut.
    EXPECT_EQ(encodeNote("pump OFF"), QByteArray("pump OFF            "));
    EXPECT_EQ(encodeNote("abcdefghijklmnopqrstuvwxyz"), QByteArray("abcdefghijklmnopqrst"));
    // 0x81 has no character in Windows-1252, so U+0081 maps straight back to byte 0x81.
    EXPECT_EQ(encodeNote(QString::fromUtf8("\u20ac\u201a\u0178\u00e9\u00ff\u0081")).toHex(),
              "80829fe9ff81" + QByteArray(14, ' ').toHex());
    // Characters outside Windows-1252 become '?'.
    EXPECT_EQ(encodeNote(QString::fromUtf8("\u4e2d\u2603")).left(2), QByteArray("??"));
    QByteArray all;
    for (int b = 0x20; b <= 0xff; ++b)
        all += char(b);
    const QString decoded = decodeAnsi(all);
    EXPECT_EQ(decoded.at(0x80 - 0x20), QChar(0x20ac));
    EXPECT_EQ(decoded.at(0x9f - 0x20), QChar(0x0178));
    EXPECT_EQ(decoded.at(0xe9 - 0x20), QChar(0xe9));
    // The bytes 0x20 to 0xFF are 224 values, so the round trip runs eleven full 20-byte chunks
    // plus one of 4 bytes padded to 20.
    for (int i = 0; i < all.size(); i += 20)
        EXPECT_EQ(encodeNote(decoded.mid(i, 20)), all.mid(i, 20).leftJustified(20, ' '));
}

TEST(RecordNumbers, LeadingNumberRule)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"37", 37},           {"  -12.5e1x", -125}, {"1D2", 100},    {"+.5", 0.5},
        {".", 0},             {"-", 0},             {"", 0},         {"--", 0},
        {"> 125", 0},         {"12,5", 12},         {"1e", 1},       {"3.", 3},
        {"&hff", 255},        {"&H1F zz", 31},      {"&Hg", 0},      {"-196 C", -196},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(RecordNumbers, ConversionsRoundHalvesToEvenAndRefuseOutOfRange)
{
    // Halves round to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A value outside the
    // target range or NaN gives nothing rather than a clipped number.
    EXPECT_EQ(toLong(2.5), 2);
    EXPECT_EQ(toLong(3.5), 4);
    EXPECT_EQ(toLong(-2.5), -2);
    EXPECT_EQ(toLong(2147483647.4), 2147483647);
    EXPECT_FALSE(toLong(2147483648.0));
    EXPECT_FALSE(toLong(NAN));
    EXPECT_EQ(toInteger(-32768.4), -32768);
    // 32767.5 rounds to the even 32768, one past the 16-bit maximum.
    EXPECT_FALSE(toInteger(32767.5));   // rounds to 32768
    EXPECT_EQ(toByte(255.4), 255);
    // -0.6 rounds to -1, below the byte range of 0 to 255.
    EXPECT_FALSE(toByte(-0.6));
}

TEST(RecordNumbers, LabelvalueAndAlarmtext)
{
    // A leading '>' gives 9999 whatever follows. Other text goes through the leading number, and
    // 12.5 becomes 12.
    EXPECT_EQ(labelvalue(u">125"), 9999);
    EXPECT_EQ(labelvalue(u">240"), 9999);
    EXPECT_EQ(labelvalue(u"37"), 37);
    EXPECT_EQ(labelvalue(u"--"), 0);
    EXPECT_EQ(labelvalue(u"12.5 s"), 12);
    const struct {
        int code;
        const char *text;
    } alarms[] = {
        {0, "--"},         {1, "5cm left"},   {2, "empty"},      {3, "vess sens"},
        {4, "tmb sens"},   {5, "extr sens"},  {6, "main sens"},  {7, "presstube"},
        {8, "inj.blocked?"}, {9, "exhaust"},  {10, "cont>-140"}, {11, "no press"},
        {12, "too long"},  {13, "error????"}, {19, "error????"}, {20, "much fog"},
        {21, "poor IR"},   {22, "long pass"}, {23, "error????"}, {-1, "error????"},
    };
    for (const auto &a : alarms)
        EXPECT_EQ(alarmtext(a.code), QString::fromLatin1(a.text)) << a.code;
}

TEST(RecordNumbers, SupplyVoltages)
{
    const struct {
        const char *hex;
        qint32 low, high;
    } cases[] = {
        {"26A", 1214, 0},    // (618 - 616) x 100 / 14.6 = 13.7
        {"A096", 1200, 1472},
        {"268", 1200, 0},
        {"9696", 1200, 1200},
    };
    for (const auto &c : cases) {
        const auto v = supplyVoltages(QString::fromLatin1(c.hex));
        ASSERT_TRUE(v) << c.hex;
        EXPECT_EQ(v->low, c.low) << c.hex;
        EXPECT_EQ(v->high, c.high) << c.hex;
    }
    EXPECT_EQ(serialnumberFromLabel(u"#M20 2013 05 01 23 17"), 123);
}

TEST(RecordHeader, HeaderRecordsHoldTheirTextFromElementOne)
{
    // "Brevok Datafile type 4 reclen = 1758" CR LF, one character per Long.
    const QByteArray codes4 = "42 72 65 76 6f 6b 20 44 61 74 61 66 69 6c 65 20 74 79 70 65 20 34"
                              " 20 72 65 63 6c 65 6e 20 3d 20 31 37 35 38 0d 0a";
    const QByteArray codes3 = "42 72 65 76 6f 6b 20 44 61 74 61 66 69 6c 65 20 74 79 70 65 20 33"
                              " 20 72 65 63 6c 65 6e 20 3d 20 38 36 38 0d 0a";
    Type4Values v4 = sampleType4();
    v4.pixels = headerPixels(4);
    v4.note = "before start";
    const Type4Encoding h4 = encodeType4(v4);
    ASSERT_TRUE(h4.ok());
    const QByteArray expected4 =
        QByteArray(4, '\0') + longsOf(codes4) + QByteArray(1604 - 4 - 38 * 4, '\0');
    EXPECT_EQ(h4.record.bytes().left(1604).toHex(), expected4.toHex());
    EXPECT_EQ(h4.record.note(), "before start        ");
    // The values are those of a normal record.
    EXPECT_EQ(h4.record.bytes().mid(1624), encodeType4(sampleType4()).record.bytes().mid(1624));

    Type3Values v3 = sampleType3();
    v3.pixels = headerPixels(3);
    const Record h3 = encodeType3(v3);
    const QByteArray expected3 =
        QByteArray(4, '\0') + longsOf(codes3) + QByteArray(680 - 4 - 37 * 4, '\0');
    EXPECT_EQ(h3.bytes().left(680).toHex(), expected3.toHex());
    EXPECT_EQ(headerText(3).size(), 37);
    // The type-4 text is one character longer because its length "1758" has four digits where type
    // 3 has three.
    EXPECT_EQ(headerText(4).size(), 38);
    EXPECT_EQ(headerText(4).mid(headerTypeElement - 1, 1), "4");
    // Both positions count from 1. The length takes four characters, so the three-digit 868 keeps
    // a leading blank.
    EXPECT_EQ(headerText(3).mid(headerLengthFirstChar - 1, 4), " 868");
}

TEST(RecordEncoding, Type4RecordGoldenBytesAndFieldsReadBack)
{
    const Type4Encoding e = encodeType4(sampleType4());
    ASSERT_TRUE(e.ok()) << e.errline;
    const QByteArray &b = e.record.bytes();
    ASSERT_EQ(b.size(), 1758);
    // Rows 0 and 1 hold 0x00f0f0f0 and 0x00f0f0f1, written low byte first.
    EXPECT_EQ(b.left(8).toHex(), "f0f0f000f1f0f000");
    EXPECT_EQ(b.mid(1600, 4).toHex(), "80f2f000");   // row 400
    EXPECT_EQ(b.mid(1604, 20).toHex(), "54808a209f202020202020202020202020202020");
    const QByteArray values = QByteArray::fromHex(
        "3cffffff"   // maintemp -196
        "0cfeffff"   // extratemp "< -200": -500
        "7b000000"   // feedheight 123
        "2e000000"   // dewarln2 45.5: 46
        "d2040000"   // serialnr 1234
        "00000000"   // tmbtemp "> 125": no leading number
        "d2040000"   // press 1234.5: 1234
        "88000000"   // heater 35.5 + 101 = 136.5: 136
        "02000000"   // alarm
        "ffffffff"   // pstatus pumping: -1
        "ff7f"       // pidflwant 300 x 128 capped at 32767
        "fa000000"   // linelength
        "64000000"   // presscall
        "00020000"   // barsteps 612 - 100
        "70030000"   // presscalh 880.5: 880
        "4b000000"   // flowpct
        "0c000000"   // flowadjust 12.5: 12
        "bf000000"   // flowwant (1000 / 2 / 2 + 10) x 0.542888 + 50 = 191.15
        "32000000"   // prepress
        "5a000000"   // waitmin
        "0c000000"   // coldsec
        "42ffffff"   // tempwant -190
        "14000000"   // vessel 20
        "37000000"   // boostadd 0.55 x 100
        "5e030000"   // versionnr 862
        "be040000"   // suppvoltl "26A": 1214
        "00000000"   // suppvolth
        "42ffffff"   // setpoint -190
        "06000000"   // mode
        "0000000000000000000000000000000000000000");
    // The values take 28 Longs and one 2-byte pidflwant: 1624 + 114 = 1738. The last 20 bytes, up
    // to 1758, stay zero.
    EXPECT_EQ(b.mid(1624).toHex(), values.toHex());

    const Record &r = e.record;
    const struct {
        Field f;
        qint32 v;
    } fields[] = {
        {Field::maintemp, -196}, {Field::extratemp, -500}, {Field::feedheight, 123},
        {Field::dewarln2, 46},   {Field::serialnr, 1234},  {Field::tmbtemp, 0},
        {Field::press, 1234},    {Field::heater, 136},     {Field::alarm, 2},
        {Field::pstatus, -1},    {Field::pidflwant, 32767}, {Field::linelength, 250},
        {Field::presscall, 100}, {Field::barsteps, 512},   {Field::presscalh, 880},
        {Field::flowpct, 75},    {Field::flowadjust, 12},  {Field::flowwant, 191},
        {Field::prepress, 50},   {Field::waitmin, 90},     {Field::coldsec, 12},
        {Field::tempwant, -190}, {Field::vessel, 20},      {Field::boostadd, 55},
        {Field::versionnr, 862}, {Field::suppvoltl, 1214}, {Field::suppvolth, 0},
        {Field::setpoint, -190}, {Field::mode, 6},
    };
    for (const auto &f : fields)
        EXPECT_EQ(r.value(f.f), f.v) << int(f.f);
    EXPECT_EQ(r.note(), QString::fromUtf8("T\u20ac\u0160 \u0178") + QString(15, u' '));
    EXPECT_EQ(r.pixel(400), 0x00f0f0f0 + 400);
}

TEST(RecordEncoding, Type3RecordGoldenBytesAndFieldsReadBack)
{
    // sampleType3 has no note, so the 20 note bytes are all blanks.
    const Record r = encodeType3(sampleType3());
    const QByteArray &b = r.bytes();
    ASSERT_EQ(b.size(), 868);
    EXPECT_EQ(b.mid(676, 4).toHex(), "d9201000");   // row 169
    EXPECT_EQ(b.mid(680, 20), QByteArray(20, ' '));
    const QByteArray block = QByteArray::fromHex(
        "c000"       // pidverhoog 1.5 x 128
        "e0ff"       // injboosterbij -0.25 x 128
        "0000"       // dezedruk 0.5: to even
        "0001"       // zeroflow 2 x 128
        "0700"       // minboost
        "03"         // dosentel
        "01"         // blockdosing
        "0005"       // pidflwant 10 x 128
        "5b00"       // sens1busy 91
        "c0ff"       // druknu1s -0.5 x 128
        "0f27"       // injonsec ">125": 9999
        "a000"       // runpressniv 1.25 x 128
        "1400"       // erbij 2.5 x 8
        "0c00"       // daaldose 1.5 x 8
        "007d"       // volumemoet 40000: 32000
        "007d"       // volumecount "full": 32000
        "40320000"   // begindruk 100.5 x 128
        "7a000000"   // boostminaftel 122.5: 122
        "7000");     // volumenastop 3.5 x 32
    // The 2-byte and 1-byte block fields span 700 to 739. The Longs after them run from 740 to the
    // end at 868.
    EXPECT_EQ(b.mid(700, 40).toHex(), block.toHex());
    const QByteArray longs = QByteArray::fromHex(
        "38ffffff"   // maintemp "< -200": -200
        "78000000"   // opencounts
        "70110100"   // closedcounts 70000
        "32000000"   // feedheight
        "1e000000"   // dewarln2
        "71090000"   // serialnr 2417
        "5f000000"   // nozzcal
        "02000000"   // singcor 2 x 1.25: 2
        "00020000"   // tmbcounts
        "fa000000"   // press 250.5: 250
        "2c010000"   // linelength
        "64000000"   // presscall
        "00020000"   // barsteps
        "59010000"   // extratemp mode 22: adcpin2result 345
        "70030000"   // presscalh
        "52350000"   // heater (35.5 + 101) x 100
        "14000000"   // alarm
        "00000000"   // pstatus asleep
        "25000000"   // onmin
        "0b000000"   // boostadd 0.55 x 20
        "5e030000"   // versionnr
        "f6ffffff"   // vessel -10
        "32000000"   // prepress
        "b0040000"   // suppvoltl "A096": 1200
        "c0050000"   // suppvolth 1472
        "47ffffff"   // tempwant -185
        "16000000"   // mode 22
        "04000000"   // tempstep
        "ffffffff"   // automode
        "0f000000"   // td
        "03000000"   // injalarm 7 and 3
        "40060000"); // totalflowwant 12.5 x 128
    EXPECT_EQ(b.mid(740).toHex(), longs.toHex());

    const struct {
        Field f;
        qint32 v;
    } fields[] = {
        {Field::pidverhoog, 192},  {Field::injboosterbij, -32}, {Field::dezedruk, 0},
        {Field::zeroflow, 256},    {Field::minboost, 7},        {Field::dosentel, 3},
        {Field::blockdosing, 1},   {Field::pidflwant, 1280},    {Field::sens1busy, 91},
        {Field::druknu1s, -64},    {Field::injonsec, 9999},     {Field::runpressniv, 160},
        {Field::erbij, 20},        {Field::daaldose, 12},       {Field::volumemoet, 32000},
        {Field::volumecount, 32000}, {Field::begindruk, 12864}, {Field::boostminaftel, 122},
        {Field::volumenastop, 112}, {Field::maintemp, -200},    {Field::closedcounts, 70000},
        {Field::singcor, 2},       {Field::extratemp, 345},     {Field::heater, 13650},
        {Field::pstatus, 0},       {Field::onmin, 37},          {Field::suppvoltl, 1200},
        {Field::suppvolth, 1472},  {Field::tempwant, -185},     {Field::injalarm, 3},
        {Field::totalflowwant, 1600},
    };
    for (const auto &f : fields)
        EXPECT_EQ(r.value(f.f), f.v) << int(f.f);
}

TEST(RecordEncoding, TemperatureMarkersAndCaps)
{
    struct Case {
        std::optional<QString> main;
        qint32 type4, type3;
    } temps[] = {
        {QString("< -200"), -500, -200},
        {QString("> 125"), 500, 0},
        {QString("-50"), -50, -50},
        {QString(">< 5"), -500, -200},
        {std::nullopt, 0, -200},   // type 4: the writer fails at 300 instead
    };
    for (const Case &c : temps) {
        Type4Values v4 = sampleType4();
        v4.mainTempText = c.main;
        const Type4Encoding e = encodeType4(v4);
        if (c.main)
            EXPECT_EQ(e.record.value(Field::maintemp), c.type4) << c.main->toStdString();
        else
            EXPECT_EQ(e.errline, 300);
        Type3Values v3 = sampleType3();
        v3.mainTempText = c.main;
        EXPECT_EQ(encodeType3(v3).value(Field::maintemp), c.type3);
    }
    // pidflwant caps at 32767 from exactly 32767 on; volumes use 32000 above 32767.
    const struct {
        double flow;
        qint32 stored;
    } flows[] = {{32767.0 / 128, 32767}, {32766.5 / 128, 32766}, {1000, 32767}, {-1, -128}};
    for (const auto &f : flows) {
        Type4Values v4 = sampleType4();
        v4.flPidGewTotaal = f.flow;
        EXPECT_EQ(encodeType4(v4).record.value(Field::pidflwant), f.stored) << f.flow;
        Type3Values v3 = sampleType3();
        v3.flPidGewTotaal = f.flow;
        EXPECT_EQ(encodeType3(v3).value(Field::pidflwant), f.stored) << f.flow;
    }
    Type3Values v3 = sampleType3();
    v3.volumeMoet = 32767.0 / 8;
    v3.volumeCountFull = false;
    v3.volumeCount = 32768.0 / 8;
    // 32767 is the largest volume kept as it is. 32768 is one past it, so it becomes 32000.
    EXPECT_EQ(encodeType3(v3).value(Field::volumemoet), 32767);
    EXPECT_EQ(encodeType3(v3).value(Field::volumecount), 32000);
}

TEST(RecordEncoding, Type4StopsAtTheStepThatFails)
{
    struct Case {
        const char *what;
        void (*change)(Type4Values &);
        int errline;
    } cases[] = {
        {"no extra temperature", [](Type4Values &v) { v.extraTempText.reset(); }, 400},
        {"feed height too large", [](Type4Values &v) { v.feedHeight = 1e10; }, 505},
        {"no TMB temperature", [](Type4Values &v) { v.tmbTempText.reset(); }, 530},
        {"no pressure", [](Type4Values &v) { v.pressMbar.reset(); }, 540},
        {"pressure past 16 bits", [](Type4Values &v) { v.pressMbar = 40000; }, 540},
        {"heater not a number", [](Type4Values &v) { v.heaterPercent = NAN; }, 550},
        {"no line length", [](Type4Values &v) { v.lineLength.reset(); }, 600},
        {"no pressure zero", [](Type4Values &v) { v.pressCalLow.reset(); }, 600},
        {"pressure scale 0", [](Type4Values &v) { v.pressureScale = 0; }, 700},
        {"boost past 16 bits", [](Type4Values &v) { v.boostCounts = 60000; }, 700},
        {"no vessel", [](Type4Values &v) { v.vesselText.reset(); }, 800},
        {"flow wanted below -32768", [](Type4Values &v) { v.flPidGewTotaal = -300; }, 800},
        {"no supply reading", [](Type4Values &v) { v.supplyHex.reset(); }, 900},
    };
    for (const Case &c : cases) {
        Type4Values v = sampleType4();
        c.change(v);
        EXPECT_EQ(encodeType4(v).errline, c.errline) << c.what;
    }
    // The type-3 writer passes a failing value over and leaves its field 0.
    Type3Values v3 = sampleType3();
    // These four values each fail their own step. Type 3 writes 0 for them and goes on, so fields
    // like opencounts keep their values.
    v3.pressMbar = 40000;
    v3.beginDruk = 300;   // x 128 past 16 bits
    v3.dosenTeller = 300;
    v3.supplyHex.reset();
    const Record r3 = encodeType3(v3);
    EXPECT_EQ(r3.value(Field::press), 0);
    EXPECT_EQ(r3.value(Field::begindruk), 0);
    EXPECT_EQ(r3.value(Field::dosentel), 0);
    EXPECT_EQ(r3.value(Field::suppvoltl), 0);
    EXPECT_EQ(r3.value(Field::opencounts), 120);
    // Outside working mode 22 the extra temperature is the driver's text.
    v3.mode = 6;
    EXPECT_EQ(encodeType3(v3).value(Field::extratemp), -150);
}
