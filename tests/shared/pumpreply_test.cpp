// The pump's reply layout, the acceptance check, framing at the prompt, the dispatcher's split
// and the routing table.
#include "pumpformat.h"
#include "pumpreply.h"

#include <gtest/gtest.h>

using namespace pumpreply;

namespace {

// Builds n bytes that step by 7 from firstByte, wrapping at 256 so that neighbouring bytes differ,
// and returns them in formatHexDump's layout as text.
QString dump(int n, int firstByte = 0)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char((firstByte + i * 7) & 0xff));
    return QString::fromLatin1(pumpformat::formatHexDump(bytes));
}

// Sets one character in a copy of the string, using a 1-based position as the layout test counts
// them. The caller's string stays as it was.
QString withCharAt(QString s, int pos1, QChar c)
{
    s[pos1 - 1] = c;
    return s;
}

} // namespace

// Each byte takes two digits, with a blank between bytes. After every 16 bytes that blank is
// followed by CR LF, so the length is 3n − 1 + 2·((n − 1) / 16). For 17 bytes this is 50 + 2 = 52,
// and for 33 bytes it is 98 + 4 = 102.
TEST(ReplyDumpLayout, LengthsAndLineEnds)
{
    struct Case { int bytes; int length; };
    const Case cases[] = {{1, 2}, {2, 5}, {4, 11}, {8, 23}, {11, 32}, {14, 41}, {16, 47}, {17, 52},
                          {32, 97}, {33, 102}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString d = dump(c.bytes);
        EXPECT_EQ(pumpformat::hexDumpLength(c.bytes), c.length);
        EXPECT_EQ(d.size(), c.length);
        // Line ends at 49/50, 99/100 (counted from 1) and nowhere else.
        for (int pos = 1; pos <= d.size(); ++pos) {
            // A CR sits at positions 49, 99 and so on, but never as the last character: a dump
            // does not end in a line end.
            const bool cr = pos % 50 == 49 && pos < d.size();
            EXPECT_EQ(d.at(pos - 1) == u'\r', cr) << "position " << pos;
        }
        // With the CR positions fixed above, equal counts keep each CR paired with an LF.
        EXPECT_EQ(d.count(u'\n'), d.count(u'\r'));
        // The echo carries the byte count in hex, so a 17-byte dump is checked against "rm 80 11".
        EXPECT_TRUE(checkreply(d, QStringLiteral("rm 80 %1").arg(c.bytes, 0, 16)));
    }
    // Sixteen bytes fill one line exactly, so they need no line end.
    EXPECT_FALSE(dump(16).contains(u'\r'));
}

TEST(ReplyCheck, AcceptsAndRejects)
{
    const QString d16 = dump(16);
    const QString d17 = dump(17);
    struct Case { const char *what; QString echo; QString data; bool accepted; };
    // Together the cases show these rules. The data must match the echo's count and line layout
    // exactly, and a missing count means one byte. Addresses take two or three hex digits. A count
    // must be hex, not empty, not 0 and within 16 bits, so 10000 fails. A write answers "write",
    // or with its field's dump as "we 50 2" does. Notes with Model or Wrong, "i", "pon" and "pof"
    // take any data.
    const Case cases[] = {
        // reads and their dumps
        {"16 bytes", "rm 80 10", d16, true},
        {"17 bytes, line end", "rm b0 11", d17, true},
        {"17 bytes, CR one place early", "rm b0 11", withCharAt(withCharAt(d17, 48, u'\r'), 49, u' '), false},
        {"17 bytes, LF missing", "rm b0 11", withCharAt(d17, 50, u'x'), false},
        {"upper-case digits", "rm 80 2", "AB CD", true},
        {"upper-case echo", "rm 1F0 E", dump(14), true},
        {"one byte short", "rm 80 10", d16.left(44), false},
        {"non-hex digit", "rm 80 2", "ab cg", false},
        {"comma for blank", "rm 80 2", "ab,cd", false},
        {"count left out", "rm 114", "07", true},
        {"count left out, two bytes sent", "rm 114", "07 00", false},
        {"two-digit address, no count", "rm 36", "52", true},
        {"one-digit address", "rm 1 2", "00 00", false},
        {"four-digit address", "rm 1234", "00", false},
        {"four-digit address with count", "rm 1234 2", "00 00", false},
        {"address not hex", "rm 8g 2", "00 00", false},
        {"count not hex", "rm 80 x", "00", false},
        {"count empty", "rm 80 ", "00", false},
        {"count 0", "rm 80 0", "", false},
        {"count beyond 16 bits", "rm 80 10000", "00", false},
        {"echo too short", "rm 8", "00", false},
        {"third character not blank", "rm_80 2", "00 00", false},
        {"eeprom read", "re 80 8", dump(8), true},
        // writes
        {"write", "wm 13b 5", "write", true},
        {"write with count 0", "wm 6c 0", "write", true},
        {"eeprom write", "we 50 0a", "write", true},
        {"write answering data: read of its value field", "we 50 2", "01 02", true},
        {"write answering other data", "wm 13b 5", "12", false},
        // the rest
        {"information", "i", "anything at all", true},
        {"Model note", "rm 80 Model", "??", true},
        {"Wrong note", "xx Wrong", "", true},
        {"pump on", "pon", "abc", true},
        {"pump off", "pof", "abc", true},
        {"pump other letter", "pox", "abc", false},
        {"unknown form", "zz 80 2", "00 00", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkreply(c.data, c.echo), c.accepted) << c.what;
}

TEST(ReplyCharacterRules, IshexAndLeesbaar)
{
    // The empty string counts as hex. Only a character that is not a hex digit, such as x or a
    // blank, fails the check.
    EXPECT_TRUE(ishex(QString()));
    EXPECT_TRUE(ishex(QStringLiteral("09afAF")));
    EXPECT_FALSE(ishex(QStringLiteral("0x")));
    EXPECT_FALSE(ishex(QStringLiteral("1 2")));

    QString raw = QStringLiteral("ab\r\ncd");
    raw += QChar(char16_t(7));
    raw += QChar(char16_t(0xe9));
    // leesbaar maps CR and LF to '-', control character 7 to '.', and the non-ASCII é to '*', so
    // the text keeps its length.
    EXPECT_EQ(leesbaar(raw), QStringLiteral("ab--cd.*"));
}

TEST(ReplyFraming, CutsOneReplyAtThePrompt)
{
    struct Case {
        const char *what;
        QString buffer;
        QString lastsend;
        bool framed;
        QString reply;
        QString rest;
        bool mismatch;
    };
    // The "Ready" prompt ends a reply. The reply runs from the echo up to the CR LF before the
    // prompt, and the buffer keeps only what follows the prompt. With no prompt yet nothing is
    // taken and the buffer stays whole. Control characters before the echo are dropped, but a
    // printable byte stays in the reply and marks a mismatch. An "i" reply is never foreign, and a
    // bootloader's answer to "i" is taken without a prompt and given the fixed bootloader text.
    const Case cases[] = {
        {"plain read", "rm 36\r\n52\r\nReady\r\n", "rm 36\r", true, "rm 36\r\n52", "\r\n", false},
        {"control characters before the echo", "\x01\x02\r\nrm 36\r\n52\r\nReady", "rm 36\r", true,
         "rm 36\r\n52", "", false},
        {"next reply stays in the buffer", "rm 36\r\n52\r\nReady\r\nrm 3", "rm 36\r", true,
         "rm 36\r\n52", "\r\nrm 3", false},
        {"no prompt yet", "rm 36\r\n52\r\nRea", "rm 36\r", false, "", "rm 36\r\n52\r\nRea", false},
        {"write", "wm 13b 5\r\nReady\r\n", "wm 13b 5\r", true, "wm 13b 5", "\r\n", false},
        {"foreign echo", "rm 80 10\r\n00\r\nReady", "rm 36\r", true, "rm 80 10\r\n00", "", true},
        {"stray printable byte before the echo", "xrm 36\r\n52\r\nReady", "rm 36\r", true,
         "xrm 36\r\n52", "", true},
        {"i is never foreign", "i\r\nsomething\r\nReady", "rm 36\r", true, "i\r\nsomething", "", false},
        {"bootloader without prompt", "i\r\nXY Bootloader 1.0\r\n", "i\r", true,
         "i\r\nBrevok Mode Bootloader", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString buffer = c.buffer;
        const Framing f = framereply(buffer, c.lastsend);
        EXPECT_EQ(f.framed, c.framed);
        EXPECT_EQ(f.replytext, c.reply);
        EXPECT_EQ(buffer, c.rest);
        EXPECT_EQ(f.echomismatch, c.mismatch);
    }
}

TEST(ReplySplit, WrongCommandsAndParts)
{
    struct Case {
        const char *what;
        QString reply;
        bool ok;
        QString echo;
        QString data;
    };
    // The echo runs up to the first CR and the data follows the CR LF. A write reply has no CR and
    // gets the data "write". A "p" reply needs exactly three data characters. A read with no CR,
    // or one that starts with something that is not a known command letter pair, fails.
    const Case cases[] = {
        {"read", "rm 36\r\n52", true, "rm 36", "52"},
        {"write gets write", "wm 13b 5", true, "wm 13b 5", "write"},
        {"pump on", "pon\r\nabc", true, "pon", "abc"},
        {"information", "i\r\nxy", true, "i", "xy"},
        {"too short", "rm\r", false, "", ""},
        {"r without m or e", "rx 36\r\n52", false, "", ""},
        {"w without m or e", "wx 13b 5", false, "", ""},
        {"p reply of wrong length", "pon\r\nabcd", false, "", ""},
        {"p without o", "pan\r\nabc", false, "", ""},
        {"Model at the start", "Model\r\nxyz", false, "", ""},
        {"no CR", "rm 36 52", false, "", ""},
        {"one data character", "rm 36\r\n5", false, "rm 36", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString reply = c.reply;
        const ReplyParts p = splitreply(reply);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.echo, c.echo);
        // The data is compared only when the split succeeds. The "one data character" case fails
        // after the echo is already filled, which is why the echo is compared in every case.
        if (c.ok) {
            EXPECT_EQ(p.data, c.data);
        }
    }
}

TEST(ReplyRouting, EveryEchoOfTheTable)
{
    struct Case { const char *echo; Decoder decoder; int selector; prCommand kind; };
    // Only exact, lower-case echoes are routed. Upper case, an extra count, writes, "pon" and
    // Model notes all go to Decoder::None and prcOther. A port selector packs port and direction
    // as port + 5 · direction. Three RS232 echoes share prcRS232 and differ only by selector.
    const Case cases[] = {
        {"rm 36", Decoder::Port, ppB + 5 * pdIn, prcPinB},
        {"rm 38", Decoder::Port, ppB + 5 * pdOut, prcPoutB},
        {"rm 30", Decoder::Port, ppD + 5 * pdIn, prcPinD},
        {"rm 32", Decoder::Port, ppD + 5 * pdOut, prcPoutD},
        {"rm 115 b", Decoder::Registers, 0, prcREADregstL},
        {"rm 1f0 e", Decoder::Registers, 1, prcREADregstH},
        {"rm b0 10", Decoder::Presets, 0, prcPresetMem1},
        {"rm c0 10", Decoder::Presets, 1, prcPresetMem2},
        {"re 10 10", Decoder::Presets, 2, prcPresetEELN2},
        {"re 20 8", Decoder::Presets, 3, prcPresetEESaftyOffset},
        {"re 30 8", Decoder::Presets, 4, prcPresetEEHysteresis},
        {"re 90 8", Decoder::Presets, 5, prcPresetEEcalSensorWarm},
        {"rm 80 10", Decoder::Analog, 0, prcAnalogValues},
        {"rm 95 4", Decoder::Timer, trOnTime, prcTimePumpOnTime},
        {"rm 9b 2", Decoder::Timer, trTimerCurrent, prcTimeTimerCurrent},
        {"rm 9d 2", Decoder::Timer, trTimerPreset, prcTimeTimerPresetMem},
        {"re 50 2", Decoder::Timer, trEETimerPreset, prcTimeTimerPresetEE},
        {"rm 110 2", Decoder::RS232, 0, prcRS232},
        {"rm 112 2", Decoder::RS232, 1, prcRS232},
        {"rm 114", Decoder::RS232, 2, prcRS232},
        {"re 80 8", Decoder::Identity, 0, prcPumpSerial},
        {"i", Decoder::Information, 0, prcPumpInfo},
        {"RM 36", Decoder::None, 0, prcOther},
        {"rm 36 1", Decoder::None, 0, prcOther},
        {"wm 13b 5", Decoder::None, 0, prcOther},
        {"pon", Decoder::None, 0, prcOther},
        {"rm 80 Model", Decoder::None, 0, prcOther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.echo);
        const Route r = route(QString::fromLatin1(c.echo));
        EXPECT_EQ(r.decoder, c.decoder);
        EXPECT_EQ(r.kind, c.kind);
        // A None route's selector is not pinned by these cases, so it is checked only for decoded
        // routes.
        if (c.decoder != Decoder::None) {
            EXPECT_EQ(r.selector, c.selector);
        }
    }
    // portOf and directionOf unpack what the port selector packed: "rm 32" gives port D and the
    // output direction.
    const Route port = route(QStringLiteral("rm 32"));
    EXPECT_EQ(portOf(port), ppD);
    EXPECT_EQ(directionOf(port), pdOut);
}

TEST(ReplyDispatcherTexts, IdentityAndBootloaderInformation)
{
    const QString data = QStringLiteral("4a 14 03 01 2c 11 02 05");
    // The first byte is shown as its character, 4a as J, and the rest of the dump is kept.
    // Twenty-two characters, one digit short of a full 8-byte dump, give an empty text.
    EXPECT_EQ(identityfromdump(data), QStringLiteral("J 14 03 01 2c 11 02 05"));
    EXPECT_EQ(identityfromdump(data.left(22)), QString());

    // The 22-character bootloader text is padded in front with 60 blanks to the 82 characters an
    // information text takes.
    const QString padded = padinfotext(BootloaderInfo);
    EXPECT_EQ(padded.size(), 82);
    EXPECT_EQ(padded, QString(60, u' ') + QStringLiteral("Brevok Mode Bootloader"));
}

TEST(ReplyCommandForms, ExpectedReplyLength)
{
    struct Case { const char *command; int length; };
    // A reply is the echo, CR LF, the data, CR LF and the 5-character "Ready". A write has no data
    // part, a one-byte read has 2 data characters and "i" has 82. A count that is not hex or is
    // zero gives 0, as an unknown command does.
    const Case cases[] = {
        {"rm 80 10", 8 + 2 + 47 + 2 + 5},   // "rm 80 10" CR LF dump CR LF "Ready"
        {"rm 36", 5 + 2 + 2 + 2 + 5},
        {"rm b0 11", 8 + 2 + 52 + 2 + 5},
        {"wm 13b 5", 8 + 2 + 5},
        {"i", 1 + 2 + 82 + 2 + 5},
        {"pon", 3 + 2 + 3 + 2 + 5},
        {"rm 80 zz", 0},
        {"rm 80 0", 0},
        {"hello", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expectedreplylength(QString::fromLatin1(c.command)), c.length) << c.command;
    EXPECT_TRUE(iswritecommand(QStringLiteral("we 50 0a")));
    EXPECT_FALSE(iswritecommand(QStringLiteral("rm 36")));
    // commandline appends the CR that lastsend carries in the framing cases.
    EXPECT_EQ(commandline(QStringLiteral("rm 36")), QStringLiteral("rm 36\r"));
}

// The information line as the driver and the monitor both take it, in the forms they hold it:
// the reply's data, the driver's text with its line end, the port test's raw answer.
TEST(InformationLine, TakenOnlyWhenWhatTheProgramsReadIsWhole)
{
    // The line is padded with blanks to InfoTextLength before each case changes it.
    const QString line = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042")
                             .leftJustified(InfoTextLength, u' ');
    struct Case {
        const char *what;
        QString text;
        bool taken;
    };
    // The accepted forms show that an LF before the line and a CR LF after it are allowed. One
    // character fewer fails, and so does a changed "pump", a colon in the version number or a
    // misspelled "Version". The padded bootloader text fails too.
    const Case cases[] = {
        {"the reply's data", line, true},
        {"with the driver's line end", line + QStringLiteral("\r\n"), true},
        {"the port test's answer after the echo", QStringLiteral("\n") + line + QStringLiteral("\r\n"), true},
        {"one character short", line.left(InfoTextLength - 1), false},
        {"\"pump\" spoiled", QString(line).replace(QStringLiteral("pump"), QStringLiteral("pqmp")), false},
        {"the version spoiled", QString(line).replace(QStringLiteral("8.63"), QStringLiteral("8:63")), false},
        {"no version field", QString(line).replace(QStringLiteral("Version"), QStringLiteral("Versiom")), false},
        {"a bootloader's", padinfotext(BootloaderInfo), false},
        {"nothing", QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(informationlinevalid(c.text), c.taken) << c.what;
}
