// Reply bytes: parsing dumps into the byte tables and reading values back from them.
#include "corefixture.h"
#include "replybytes.h"

#include "pumpformat.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// A dump of n bytes as the pump sends it: value k at byte k, CR LF after every 16th blank.
QString dump(int n, int first = 0)
{
    QString text;
    for (int k = 0; k < n; ++k) {
        text += QStringLiteral("%1").arg((first + k) & 0xFF, 2, 16, QLatin1Char('0'));
        if (k + 1 < n) {
            text += QLatin1Char(' ');
            if ((k + 1) % 16 == 0)
                text += QStringLiteral("\r\n");
        }
    }
    return text;
}

class ReplyBytes : public CoreTest {
protected:
    // Sets byte k (element k + 1).
    void setBytes(std::initializer_list<std::pair<int, int>> bytes)
    {
        // Key k is the pump's byte number, written to element k + 1; byte 20 lands in element 21,
        // the last element of the 22.
        for (auto [k, v] : bytes)
            state().replies.replybytes[std::size_t(k + 1)] = qint16(v);
    }
    // Element 0 is left out of the byte numbering, so bytes 0 to 20 sit at elements 1 to 21.
    const std::array<qint16, 22> &bytes() { return state().replies.replybytes; }
    // Unlike the reply table, this one is indexed by byte number directly, from 0 to 100.
    const std::array<qint16, 101> &readbytes() { return state().replies.readreplybytes; }
};

TEST(DumpLayout, LengthsAndPositionsOfTheLineBreaks)
{
    EXPECT_EQ(dump(1).size(), 2);
    EXPECT_EQ(dump(16).size(), 47);
    EXPECT_EQ(dump(17).size(), 52);
    EXPECT_EQ(dump(32).size(), 97);
    // Sixteen two-digit bytes with fifteen blanks between them make 47 characters; the blank after
    // byte 16 is index 47, so CR LF sits at 48 and 49.
    EXPECT_EQ(dump(17).mid(48, 2), QStringLiteral("\r\n"));
    // Each byte takes three characters, plus two for every CR LF before it: 3 * 16 + 2 = 50, and 3
    // * 32 + 2 * 2 = 100.
    EXPECT_EQ(pumpformat::dumpBytePosition(16), 50);   // byte 16 from positions 51 and 52, counted from 1
    EXPECT_EQ(pumpformat::dumpBytePosition(32), 100);
}

TEST_F(ReplyBytes, ShortDumpChangesOnlyItsBytes)
{
    // Byte 1 (element 2) and byte 20 (element 21) are preset so that a one-byte dump can be seen
    // to leave them alone.
    setBytes({{1, 77}, {20, 99}});
    ASSERT_TRUE(core::parsereplybytes(QStringLiteral("0a")).ok());
    EXPECT_EQ(bytes()[1], 10);
    EXPECT_EQ(bytes()[2], 77);
    EXPECT_EQ(bytes()[21], 99);
    EXPECT_EQ(bytes()[0], 0);   // element 0 is never written
}

TEST_F(ReplyBytes, LongDumpsSkipTheLineBreakAndStopAtByte20)
{
    // Seventeen bytes cross one line break; the values run from 0xA0 to 0xB0.
    ASSERT_TRUE(core::parsereplybytes(dump(17, 0xA0)).ok());
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(bytes()[std::size_t(k + 1)], 0xA0 + k) << "byte " << k;
    // The 32-byte dump has more bytes than the table holds, so only bytes 0 to 20 are checked.
    ASSERT_TRUE(core::parsereplybytes(dump(32, 0x40)).ok());
    for (int k = 0; k < 21; ++k)
        EXPECT_EQ(bytes()[std::size_t(k + 1)], 0x40 + k) << "byte " << k;
    // Either case of digits.
    ASSERT_TRUE(core::parsereplybytes(QStringLiteral("Ff aB")).ok());
    // "Ff" is 255 and "aB" is 0xAB, which is 171.
    EXPECT_EQ(bytes()[1], 255);
    EXPECT_EQ(bytes()[2], 171);
}

TEST_F(ReplyBytes, WritePonPofLeaveTheBytes)
{
    // Byte 0 is element 1.
    setBytes({{0, 5}});
    for (const char *text : {"write", "pon", "pof"}) {
        ASSERT_TRUE(core::parsereplybytes(QString::fromLatin1(text)).ok());
        EXPECT_EQ(bytes()[1], 5) << text;
    }
}

TEST_F(ReplyBytes, BadPairIsAnErrorAfterTheBytesBeforeIt)
{
    setBytes({{2, 9}});
    // Bytes 0 and 1 are written before the third pair fails, so the error comes after partial
    // output.
    const core::Status s = core::parsereplybytes(QStringLiteral("01 02 zz 04"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().number, core::Error::TypeMismatch);
    EXPECT_EQ(bytes()[1], 1);
    EXPECT_EQ(bytes()[2], 2);
    EXPECT_EQ(bytes()[3], 9);   // untouched from the bad pair on
    // A text reply of the pump is no dump.
    EXPECT_FALSE(core::parsereplybytes(QStringLiteral("Model P42")).ok());
}

TEST_F(ReplyBytes, ReadReplyTakesWholeEepromDumps)
{
    // 16, 17, 32 and 101 bytes: the CR LF after each 16th byte is skipped.
    for (int n : {1, 16, 17, 32, 101}) {
        // The -7 fill shows which entries the parse left untouched.
        state().replies.readreplybytes.fill(-7);
        ASSERT_TRUE(core::parsereadreply(dump(n, 0x10)).ok()) << n;
        for (int k = 0; k < n; ++k) {
            // The mask matches the dump's own wrap; at 101 bytes starting from 0x10, byte 0xF0
            // holds 0x100 & 0xFF, which is 0.
            ASSERT_EQ(readbytes()[std::size_t(k)], (0x10 + k) & 0xFF) << n << " bytes, byte " << k;
        }
        if (n < 101) {
            EXPECT_EQ(readbytes()[std::size_t(n)], -7) << n;
        }
    }
    // Longer dumps fill the table and stop.
    ASSERT_TRUE(core::parsereadreply(dump(120)).ok());
    EXPECT_EQ(readbytes()[100], 100);

    ASSERT_TRUE(core::parsereadreply(QStringLiteral("write")).ok());
    // Element 0 held 0 from dump(120) just before; the word "write" is expected to leave -1 there.
    EXPECT_EQ(readbytes()[0], -1);

    const core::Status bad = core::parsereadreply(QStringLiteral("11 22 3x"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(readbytes()[0], 0x11);
    EXPECT_EQ(readbytes()[1], 0x22);
}

TEST_F(ReplyBytes, FixedPointReaders)
{
    struct Case {
        const char *what;
        std::initializer_list<std::pair<int, int>> bytes;
        std::function<core::Expected<float>()> read;
        double expected;
    };
    // The first argument is the fraction byte, the second the low integer byte and the third the
    // high integer byte, or -1 for none. For -0.5, integer 255 reads as -1, and -1 + 128/256 =
    // -0.5. For temperature -10.5, 245 - 256 + 0.5 = -10.5. For the 8.16 reader, the third byte is
    // a second fraction byte over 65536.
    const Case cases[] = {
        {"signed 8.8 -0.5", {{0, 255}, {1, 128}}, [] { return core::replyfixedsigned(1, 0, -1); }, -0.5},
        {"signed 8.8 127.996", {{0, 127}, {1, 255}}, [] { return core::replyfixedsigned(1, 0, -1); }, 127 + 255 / 256.0},
        {"signed 16.8 below 32768", {{0, 255}, {1, 128}, {2, 127}}, [] { return core::replyfixedsigned(1, 0, 2); },
         32767.5},
        {"signed 16.8 from 32768", {{0, 0}, {1, 0}, {2, 128}}, [] { return core::replyfixedsigned(1, 0, 2); }, -32768},
        {"unsigned 8.8", {{3, 200}, {4, 64}}, [] { return core::replyfixed(4, 3, -1); }, 200.25},
        {"unsigned 16.8", {{3, 1}, {4, 128}, {5, 2}}, [] { return core::replyfixed(4, 3, 5); }, 513.5},
        {"temperature 245", {{0, 245}, {1, 0}}, [] { return core::replytemperature(1, 0); }, 245},
        {"temperature -10.5", {{0, 245}, {1, 128}}, [] { return core::replytemperature(1, 0); }, -10.5},
        {"temperature -1", {{0, 255}, {1, 0}}, [] { return core::replytemperature(1, 0); }, -1},
        {"8.16 exactly 128", {{0, 128}, {1, 0}, {2, 0}}, [] { return core::replyfixed3(1, 0, 2); }, 128},
        {"8.16 above 128", {{0, 128}, {1, 1}, {2, 0}}, [] { return core::replyfixed3(1, 0, 2); }, 128 + 1 / 256.0 - 256},
        {"8.16 fraction", {{0, 3}, {1, 0}, {2, 128}}, [] { return core::replyfixed3(1, 0, 2); }, 3 + 128 / 65536.0},
    };
    for (const Case &c : cases) {
        // Clearing the table stops bytes set by an earlier case from reaching a reader that looks
        // at three bytes.
        state().replies.replybytes.fill(0);
        setBytes(c.bytes);
        const core::Expected<float> v = c.read();
        ASSERT_TRUE(v.ok()) << c.what;
        EXPECT_FLOAT_EQ(*v, float(c.expected)) << c.what;
    }
}

TEST_F(ReplyBytes, IntegerReader)
{
    // Each case is (low, high, expected), read as a 16-bit two's complement value; 52 and 18 give
    // 0x12 * 256 + 0x34 = 0x1234.
    const std::tuple<int, int, int> cases[] = {
        {0, 128, -32768}, {255, 127, 32767}, {255, 255, -1}, {0, 0, 0}, {52, 18, 0x1234},
    };
    for (auto [lo, hi, expected] : cases) {
        setBytes({{6, lo}, {7, hi}});
        // 99999 is out of 16-bit range, so a failed read can never equal an expected value.
        EXPECT_EQ(core::replyinteger(6, 7).valueOr(99999), expected) << lo << "," << hi;
    }
}

TEST_F(ReplyBytes, ByteNumbersOutsideTheTableAreErrors)
{
    // Valid byte numbers run from 0 to 20; in the second call, -1 in the integer place is an
    // error, while -1 in the third place means no high byte.
    for (const core::Error &e : {core::replyfixed(21, 0, -1).error(), core::replyfixed(0, -1, -1).error(),
                                  core::replyfixed(0, 0, 21).error(), core::replyfixed3(0, 0, 22).error(),
                                  core::replyinteger(0, 21).error(), core::replyfixedtext(30, 0).error()})
        EXPECT_EQ(e.number, core::Error::SubscriptOutOfRange);
    EXPECT_TRUE(core::replyfixed(20, 20, 20).ok());
}

TEST_F(ReplyBytes, TextReadersFollowTheLocale)
{
    // Byte 0 = 12 with fraction 64 gives 12.25; byte 2 = 254 read signed is -2, and with fraction
    // 128 that gives -1.5.
    setBytes({{0, 12}, {1, 64}, {2, 254}, {3, 128}});
    // The previous default locale is restored at the end so that later tests do not inherit the
    // Dutch one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(core::replyfixedtext(1, 0).valueOr({}), QStringLiteral("12.25"));
    EXPECT_EQ(core::replyfixedsignedtext(3, 2).valueOr({}), QStringLiteral("-1.50"));
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    EXPECT_EQ(core::replyfixedtext(1, 0).valueOr({}), QStringLiteral("12,25"));
    EXPECT_EQ(core::replyfixedsignedtext(3, 2).valueOr({}), QStringLiteral("-1,50"));
    EXPECT_EQ(core::replyfixedtext(2, 0).valueOr({}), QStringLiteral("12,99"));   // 12.9921875
    QLocale::setDefault(saved);
}

TEST(ReplyFormats, MinutesSecondsAndBits)
{
    // 75 minutes is 1 h 15 min.
    const std::pair<int, const char *> minutes[] = {{75, "01 - 15"}, {6000, "00 - 00"}, {0, "00 - 00"}, {59, "00 - 59"}};
    for (auto [m, text] : minutes)
        EXPECT_EQ(core::formatminutes(qint16(m)), QString::fromLatin1(text)) << m;
    // 3725 s is 1 h 2 min 5 s; 32767 s is 9 h, 367 s, which is 6 min 7 s.
    const std::pair<int, const char *> seconds[] = {{3725, "01 - 02:05"}, {32767, "09 - 06:07"}, {59, "00 - 00:59"}};
    for (auto [s, text] : seconds)
        EXPECT_EQ(core::formatseconds(qint16(s)), QString::fromLatin1(text)) << s;
    // 165 is 0xA5; only the low eight bits are shown, so -1 gives all ones and 0x180 gives
    // 1000.0000.
    const std::pair<int, const char *> bits[] = {{165, "1010.0101"}, {-1, "1111.1111"}, {0, "0000.0000"}, {0x180, "1000.0000"}};
    for (auto [v, text] : bits)
        EXPECT_EQ(core::bytetobits(v), QString::fromLatin1(text)) << v;
}

} // namespace
