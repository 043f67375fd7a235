// The dispatcher on framed reply texts: routing to the image, the events, and what wrong and
// rejected replies leave behind. No line is needed for these.
#include "enginerecorders.h"
#include "pumpformat.h"
#include "pumpreply.h"

#include <gtest/gtest.h>

namespace {

// Builds n bytes counting up from first and hands back their hex dump, so dump(3) holds the bytes
// 0x11, 0x12 and 0x13, and dump(1) a single 0x11, which the port decoder reports as 17.
QString dump(int n, int first = 0x11)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char(first + i));
    return QString::fromLatin1(pumpformat::formatHexDump(bytes));
}

// A pump's information text of length characters, its version field as given.
QString info(int length, const QString &version = QStringLiteral("8.63"))
{
    // With the default version the text has exactly 81 characters (the CR LF counts two), so
    // info(81) is unpadded and info(82) has one trailing space. A two-digit version like 10.02
    // makes 82 unpadded. leftJustified only pads and never cuts, so a length below 81 leaves the
    // text whole.
    QString t = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  ") + version
                + QStringLiteral(" (c)2019\r\nmodel  R62  serial 002a");
    return t.leftJustified(length, u' ');
}

// Each test gets a fresh engine wired to recorders. conusers is set to 1 because with no clients
// dispatch does nothing at all (see NothingWithoutClients).
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.setreport(&report);
        engine.setdecoders(&decoders);
        engine.conusers = 1;
        recordEvents(engine, &events);
    }

    void dispatch(const QString &text)
    {
        // dispatch is handed a local copy, so the text a test passes stays as written whatever the
        // engine does with its argument.
        QString t = text;
        engine.dispatch(t);
    }

    DriverEngine engine;
    RecordingReport report;
    RecordingDecoders decoders;
    QList<PumpEvent> events;
};

} // namespace

// The routing table itself is checked where it is kept (the reply format's tests); here every
// row of it must reach its decoder and raise its kind, and echoes outside it none.
TEST_F(Dispatch, RoutesEveryEchoToItsDecoderAndKind)
{
    using pumpreply::Decoder;
    // Gives the call the recording decoders should log for a table row, or an empty text for a
    // decoder that logs no call.
    const auto callOf = [](const pumpreply::Route &r) -> QString {
        switch (r.decoder) {
        case Decoder::Port: return QStringLiteral("port %1 %2").arg(pumpreply::portOf(r)).arg(pumpreply::directionOf(r));
        case Decoder::Registers: return QStringLiteral("registers %1").arg(r.selector);
        case Decoder::Presets: return QStringLiteral("presets %1").arg(r.selector);
        case Decoder::Analog: return QStringLiteral("analog");
        case Decoder::Timer: return QStringLiteral("timer %1").arg(r.selector);
        case Decoder::RS232: return QStringLiteral("rs232 %1").arg(r.selector);
        default: return QString();
        }
    };
    // The bytes a read echo asks for: its count field, else one.
    const auto bytesOf = [](const QString &echo) {
        const QStringList fields = echo.split(u' ');
        // "re 80 8" asks for 8 bytes and "rm 36" for one. The count is read as hex, so a field of
        // 10 would ask for 16.
        return fields.size() == 3 ? fields[2].toInt(nullptr, 16) : 1;
    };
    struct Case {
        QString echo;
        QString call;
        prCommand kind;
    };
    QList<Case> cases;
    int count = 0;
    // routes hands back the table and writes its row count into count.
    const pumpreply::Route *table = pumpreply::routes(&count);
    for (int i = 0; i < count; ++i) {
        // The identity and the information text have tests of their own below.
        if (table[i].decoder != Decoder::Identity && table[i].decoder != Decoder::Information)
            cases.append({QString::fromLatin1(table[i].echo), callOf(table[i]), table[i].kind});
    }
    // The table has 20 rows besides identity and information, so a row added or dropped fails here
    // before any routing is checked.
    ASSERT_EQ(cases.size(), 20);
    // Echoes that are not in the table must still raise one prcOther event but call no decoder.
    for (const char *other : {"rm 13b 4", "re 80 2", "rm 36 1"})
        cases.append({QString::fromLatin1(other), QString(), prcOther});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.echo.toStdString());
        decoders.calls.clear();
        events.clear();
        const QString data = dump(bytesOf(c.echo));
        // Each reply is framed as the echo, a CR LF, then exactly as many dumped bytes as the echo
        // asks for.
        dispatch(c.echo + QStringLiteral("\r\n") + data);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].command, c.echo);
        EXPECT_EQ(decoders.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call});
        // The engine keeps the echo both as the last accepted one and as the last event's command.
        EXPECT_EQ(engine.lastechoed, c.echo);
        EXPECT_EQ(engine.lasteventcommand, c.echo);
        // The port decoder's rewrite (hex 11 as decimal) is what the event carries.
        EXPECT_EQ(events[0].buffer, c.call.startsWith(QLatin1String("port")) ? QStringLiteral("17") : data);
    }
}

TEST_F(Dispatch, RepliesWithoutDataAndNotes)
{
    // These replies carry no hex dump, so no decoder runs. Writes leave "write" in the buffer,
    // while the others leave the text after their line break.
    struct Case { const char *what; QString reply; QString data; };
    const Case cases[] = {
        {"RAM write", "wm 13b 5", "write"},
        {"EEPROM write", "we 50 0a", "write"},
        {"reset write with count 0", "wm 6c 0", "write"},
        {"pump on", "pon\r\nOK!", "OK!"},
        {"Model note", "rm 80 Model\r\nR00", "R00"},
        {"Wrong note", "rm 999 Wrong command\r\n??", "??"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        dispatch(c.reply);
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].kind, prcOther);
        EXPECT_EQ(events[0].buffer, c.data);
        EXPECT_TRUE(decoders.calls.isEmpty());
    }
}

TEST_F(Dispatch, IdentityText)
{
    dispatch(QStringLiteral("re 80 8\r\n4a 14 03 01 2C 11 02 05"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, prcPumpSerial);
    // The first byte 4a shows as its character, and the rest stay as dumped. An uppercase 2C in
    // the dump is accepted.
    EXPECT_EQ(decoders.identity, QStringLiteral("J 14 03 01 2C 11 02 05"));

    // The check already demands the whole dump: a short one is rejected, no identity.
    events.clear();
    decoders.identity.clear();
    // This dump has seven bytes where the echo asks for eight.
    dispatch(QStringLiteral("re 80 8\r\n4a 14 03 01 2c 11 02"));
    EXPECT_TRUE(events.isEmpty());
    // zz marks the last reply as rejected, here and in the tests below.
    EXPECT_EQ(engine.lastechoed, QStringLiteral("zz"));
}

TEST_F(Dispatch, InformationText)
{
    struct Case {
        const char *what;
        QString data;
        bool accepted;
        QString stored;
        // Rejections for length log this unless a case names another reason.
        const char *why = "wrong lenght: i|";
    };
    // The bootloader text is stored right-aligned after 60 spaces, 82 characters in all. An
    // accepted pump line is stored with a CR LF added, 84 characters.
    const QString padded = QString(60, u' ') + QStringLiteral("Brevok Mode Bootloader");
    const Case cases[] = {
        {"82 characters", info(82), true, info(82) + QStringLiteral("\r\n")},
        {"a version of two digits before the point", info(82, QStringLiteral("10.02")), true,
         info(82, QStringLiteral("10.02")) + QStringLiteral("\r\n")},
        {"81 characters", info(81), false, {}},
        {"83 characters", info(83), false, {}},
        {"a spoiled digit in the version", info(82, QStringLiteral("g.63")), false, {}, "wrong version: i|"},
        {"no point in the version", info(82, QStringLiteral("8 63")), false, {}, "wrong version: i|"},
        {"no version field", QString(info(82)).replace(QStringLiteral("Version"), QStringLiteral("Verzion")), false, {},
         "wrong version: i|"},
        // Spoiled outside the version, where the monitor tells a pump's line: refused by both.
        {"\"pump\" spoiled", QString(info(82)).replace(QStringLiteral("series pump"), QStringLiteral("series pqmp")), false,
         {}, "wrong information line: i|"},
        {"bootloader", QStringLiteral("Brevok Mode Bootloader"), true, padded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        report.log.clear();
        report.status.clear();
        decoders.information.clear();
        // The queue is emptied so that queuecount counts only the resend this case may cause.
        engine.emptyqueue();
        dispatch(QStringLiteral("i\r\n") + c.data);
        EXPECT_EQ(engine.lastechoed, QStringLiteral("i"));
        if (c.accepted) {
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events[0].kind, prcPumpInfo);
            EXPECT_EQ(events[0].buffer, c.stored);
            EXPECT_EQ(decoders.information, c.stored);
            EXPECT_EQ(report.status, QStringList{QStringLiteral("driver active on COM: 0")});
            EXPECT_FALSE(report.errorflag);
            // The log shows the stored length and its first 28 characters.
            EXPECT_TRUE(report.log.contains(QStringLiteral(">>> i command len=%1").arg(c.stored.size()) + c.stored.left(28)));
            EXPECT_EQ(engine.queuecount, 0);
        } else {
            EXPECT_TRUE(events.isEmpty());
            EXPECT_TRUE(decoders.information.isEmpty());
            EXPECT_TRUE(report.logged(QString::fromLatin1(c.why)));
            EXPECT_TRUE(report.logged(QStringLiteral("resend : i ")));
            // A refused information text queues exactly one resend of i, at the read position of
            // the send queue.
            ASSERT_EQ(engine.queuecount, 1);
            EXPECT_EQ(engine.sendqueue[engine.queuereadindex], QStringLiteral("i"));
        }
    }
}

TEST_F(Dispatch, WrongAndRejectedRepliesRaiseNothing)
{
    struct Case {
        const char *what;
        QString reply;
        const char *logstart;   // nullptr: a rejection, which logs only in debug dumps
    };
    const Case cases[] = {
        {"too short", "rm\r", "wrong command: |"},
        {"unknown form", "xx 36\r\n52", "wrong command: |"},
        {"p of wrong length", "pon\r\nabcd", "wrong command: |"},
        {"Model at the start", "Model R00\r\nabc", "wrong command: |"},
        {"one data character", "rm 36\r\n5", "wrong command: rm 36|"},
        {"dump too short", "rm 80 10\r\n" + dump(15), nullptr},
        {"one-digit address", "rm 1\r\n52", nullptr},
        {"pump answers pox", "pox\r\nabc", nullptr},
        {"non-hex digit", "rm 36\r\n5g", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        report.log.clear();
        // Every wrong or rejected reply must raise orange exactly once, so it is zeroed per case.
        report.orange = 0;
        // Cleared so that a zz seen afterwards can only come from this reply.
        engine.lastechoed.clear();
        dispatch(c.reply);
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(report.orange, 1);
        EXPECT_EQ(engine.lastechoed, QStringLiteral("zz"));
        if (c.logstart) {
            EXPECT_TRUE(report.logged(QString::fromLatin1(c.logstart)));
        } else {
            EXPECT_TRUE(report.log.isEmpty());
        }
    }
}

TEST_F(Dispatch, DebugDumpsOfWrongAndRejectedReplies)
{
    // With debug dumps on, a reply rejected after its echo was read writes an err1 block. That
    // block holds the reply and the last text sent.
    engine.debugdumps = true;
    engine.lastsend = QStringLiteral("rm 36\r");
    dispatch(QStringLiteral("rm 36\r\n5g"));
    EXPECT_TRUE(report.logged(QStringLiteral("----begin err1-----")));
    EXPECT_TRUE(report.logged(QStringLiteral("err1 =rm 36--5g")));
    EXPECT_TRUE(report.logged(QStringLiteral(".....lastsend     = rm 36\r.......")));

    report.log.clear();
    // An unknown form writes an err2 block instead.
    dispatch(QStringLiteral("xx\r\n\x01"));
    EXPECT_TRUE(report.logged(QStringLiteral("----begin err2-----")));
    EXPECT_TRUE(report.logged(QStringLiteral("err2  xx--.")));

    // A frozen dump keeps the log quiet.
    report.log.clear();
    // While dumpfreeze is set, not even the debug dumps are written.
    engine.dumpfreeze = true;
    dispatch(QStringLiteral("rm 36\r\n5g"));
    EXPECT_TRUE(report.log.isEmpty());
}

TEST_F(Dispatch, WrongCommandLogsThePreviousData)
{
    dispatch(QStringLiteral("rm 36\r\n52"));
    // The wrong command's log line carries the data of the reply before it (hex 52 shown as 82),
    // and that data is then emptied.
    dispatch(QStringLiteral("xx"));
    EXPECT_TRUE(report.logged(QStringLiteral("wrong command: |82")));
    EXPECT_TRUE(engine.replydata.isEmpty());
}

TEST_F(Dispatch, MakeErrorRejectsTheNextReplyOnly)
{
    // makeerror rejects the next reply as a wrong one would, then clears itself, so the same reply
    // right after is accepted.
    engine.makeerror = true;
    dispatch(QStringLiteral("rm 36\r\n52"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(engine.lastechoed, QStringLiteral("zz"));
    EXPECT_FALSE(engine.makeerror);
    dispatch(QStringLiteral("rm 36\r\n52"));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(Dispatch, NothingWithoutClients)
{
    // With no clients a reply is ignored outright: no event, no decoder call, no orange, and
    // lastechoed keeps its old value.
    engine.conusers = 0;
    engine.lastechoed = QStringLiteral("before");
    dispatch(QStringLiteral("rm 36\r\n52"));
    dispatch(QStringLiteral("xx"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(decoders.calls.isEmpty());
    EXPECT_EQ(report.orange, 0);
    EXPECT_EQ(engine.lastechoed, QStringLiteral("before"));
}

TEST_F(Dispatch, HandlersSeeEarlierHandlersChanges)
{
    // Both handlers run in the order they were connected and get the same buffer by reference, so
    // the second sees what the first wrote.
    QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                     [](prCommand &, QString &, QString &buffer) { buffer = QStringLiteral("changed"); });
    QString seen;
    QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                     [&seen](prCommand &, QString &, QString &buffer) { seen = buffer; });
    dispatch(QStringLiteral("rm 13b 1\r\n52"));
    EXPECT_EQ(seen, QStringLiteral("changed"));
}
