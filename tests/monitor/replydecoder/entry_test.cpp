// The decoder's entry: what every reply goes through, the classes that do nothing, the small
// branches with their follow-up polls, and the failure handling.

#include "decodertest.h"

#include "errorform.h"

#include "sharedstate.h"

#include <QPlainTextEdit>

using decodertest::dump;

namespace {

class DecoderEntry : public decodertest::DecoderTest {};

// A pending ping must stop the reply before any step: the event counter stays at 3, no read is
// answered, no model letter is taken and the driver is not called.
TEST_F(DecoderEntry, APendingPingDropsEveryReplyUntouched)
{
    pump();
    state().link.pingpending = true;
    state().link.replyeventcount = 3;
    state().replies.pendingreadcommand = QStringLiteral("re 80 8");
    driver.serialnumber = QStringLiteral("C 13 05 01 23 17 02 03");
    reply(prcPumpSerial, QStringLiteral("re 80 8"), dump({0x43, 0x13, 5, 1, 0x23, 0x17, 2, 3}));
    EXPECT_EQ(state().link.replyeventcount, 3);
    EXPECT_EQ(state().replies.answeredreadcommand, QString());
    EXPECT_EQ(state().pump.serialletter, QString());
    EXPECT_EQ(driver.calls, QStringList());
}

// A reply that answers the pending read still reaches its own class, here taking the serial letter
// "C" and the number 123.
TEST_F(DecoderEntry, APendingReadIsAnsweredAndTheReplyStillDecodedByItsClass)
{
    pump();
    state().replies.pendingreadcommand = QStringLiteral("re 80 8");
    driver.serialnumber = QStringLiteral("C 13 05 01 23 17 02 03");
    reply(prcPumpSerial, QStringLiteral("re 80 8"), dump({0x43, 0x13, 5, 1, 0x23, 0x17, 2, 3}));
    EXPECT_EQ(state().replies.answeredreadcommand, QStringLiteral("re 80 8"));
    EXPECT_EQ(state().replies.readreplybytes[0], 0x43);
    EXPECT_EQ(state().pump.serialletter, QStringLiteral("C"));
    EXPECT_EQ(state().pump.pumpserialnr, 123);

    // The driver's own poll of the same block answers it again.
    state().replies.answeredreadcommand.clear();
    // Only the first byte changes (0x47), to prove the stored reply bytes come from this second
    // reply and not the first.
    reply(prcPumpSerial, QStringLiteral("re 80 8"), dump({0x47, 0x14, 5, 1, 0x23, 0x17, 2, 3}));
    EXPECT_EQ(state().replies.answeredreadcommand, QStringLiteral("re 80 8"));
    EXPECT_EQ(state().replies.readreplybytes[0], 0x47);
}

TEST_F(DecoderEntry, ClassesWithoutABranchOnlyCountTheReply)
{
    pump();
    // Includes three kinds outside the class range (-1, 24, 1000); these are counted like the
    // others and reach no branch.
    for (qint32 kind : std::initializer_list<qint32>{prcPinA, prcPinD, prcPoutA, prcPoutB, prcPoutC, prcPoutD, prcPresetEESaftyOffset,
                        prcPresetEEHysteresis, prcTimeTimerPresetEE, prcPresetEEcalSensorWarm, -1, 24, 1000}) {
        SCOPED_TRACE(kind);
        state().link.replyeventcount = 0;
        reply(kind, QStringLiteral("rm 30"), dump({0x12}));
        EXPECT_EQ(state().link.replyeventcount, 1);
        EXPECT_EQ(driver.calls, QStringList());
        EXPECT_FALSE(m.isDirty());
    }
}

TEST_F(DecoderEntry, TheCounterStopsAtItsTop)
{
    // 32767 is the largest qint16, so one more reply would overflow; the counter stays there
    // instead.
    state().link.replyeventcount = 32767;
    reply(prcPinA, QStringLiteral("x"));
    EXPECT_EQ(state().link.replyeventcount, 32767);
}

TEST_F(DecoderEntry, TimerAndPortRepliesShowTheirTextAndPollOn)
{
    pump();
    state().forms.registerWindow(QStringLiteral("facsetform"), [] { return new core::Form; });
    state().forms.touch(QStringLiteral("facsetform"))->show();
    driver.timers = {{trOnTime, QStringLiteral("3 - 04:05:06")}, {trTimerCurrent, QStringLiteral("0 - 01:30:00")},
                     {trTimerPreset, QStringLiteral("0 - 02:00:00")}};

    // One case per combination: the commands the driver must write, given blocked commands, a
    // pending ping and the M24 flag.
    struct Case {
        qint32 kind;
        bool blocked;
        bool ping;
        bool m24;
        QStringList commands;
    };
    // The on-time reply polls "rm 214 6", plus "rm 310 8" on an M24. The preset-timer reply polls
    // two blocks. A block or a pending ping suppresses every poll.
    const QList<Case> cases = {
        {prcTimePumpOnTime, false, false, false, {QStringLiteral("rm 214 6")}},
        {prcTimePumpOnTime, false, false, true, {QStringLiteral("rm 214 6"), QStringLiteral("rm 310 8")}},
        {prcTimePumpOnTime, true, false, true, {}},
        {prcTimePumpOnTime, false, true, true, {}},
        {prcTimeTimerPresetMem, false, false, false, {QStringLiteral("rm 31a 5"), QStringLiteral("rm 760 2")}},
        {prcTimeTimerPresetMem, true, false, false, {}},
        {prcTimeTimerPresetMem, false, true, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 blocked %2 ping %3 M24 %4").arg(c.kind).arg(c.blocked).arg(c.ping).arg(c.m24).toStdString());
        driver.clear();
        state().link.blockpumpcommands = c.blocked;
        state().link.pingpending = c.ping;
        state().frmPump.ISM24 = c.m24;
        reply(c.kind, QStringLiteral("rm 95 4"), dump({1, 2, 3, 4}));
        EXPECT_EQ(driver.writes(), c.commands);
    }
    state().link.pingpending = false;
    state().frmPump.ISM24 = false;
    EXPECT_EQ(m.text(QStringLiteral("TxtPumpOnTime")), QStringLiteral("3 - 04:05:06"));
    // The preset timer is shown without its seconds: "0 - 02:00:00" from the driver becomes "0 -
    // 02:00".
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("0 - 02:00"));

    reply(prcTimeTimerCurrent, QStringLiteral("rm 9b 2"), dump({1, 2}));
    EXPECT_EQ(m.text(QStringLiteral("txtTimCur")), QStringLiteral("0 - 01:30"));
}

TEST_F(DecoderEntry, PortBAndCurrentTimerAdvanceTheRoundRobin)
{
    pump();
    // Both classes must move the round robin off item 0 and write its next poll.
    for (qint32 kind : {prcPinB, prcTimeTimerCurrent}) {
        SCOPED_TRACE(kind);
        state().refresh.roundrobinitem = 0;
        driver.clear();
        reply(kind, QStringLiteral("rm 36"), dump({0}));
        EXPECT_NE(state().refresh.roundrobinitem, 0);
        EXPECT_FALSE(driver.writes().isEmpty());
    }
    // Before the start-up fetch has succeeded the round robin stands still.
    state().refresh.refreshenabled = false;
    state().refresh.roundrobinitem = 0;
    driver.clear();
    reply(prcPinB, QStringLiteral("rm 36"), dump({0}));
    EXPECT_EQ(state().refresh.roundrobinitem, 0);
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(DecoderEntry, TheInformationReplyFillsTheInformationBox)
{
    // The box shows the driver's information text exactly, line ends included; the reply's own
    // buffer ("whatever") is ignored.
    driver.info = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042\r\n");
    reply(prcPumpInfo, QStringLiteral("i"), QStringLiteral("whatever"));
    EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), driver.info);
}

TEST_F(DecoderEntry, AFailureKeepsEarlierWritesLogsOneLineAndShowsTheErrorWindow)
{
    pump();
    driver.timers = {{trOnTime, QStringLiteral("0 - 00:01:02")}};
    // Only the port call fails, with error 440, so the test shows which steps ran before it.
    driver.failing[QStringLiteral("PumpPort")] = core::Error{440, QStringLiteral("failed")};
    driver.registers = {{regPumpStatus, 32}};
    reply(prcREADregstL, QStringLiteral("rm 115 b"), QStringLiteral("20 00"));
    EXPECT_EQ(state().frmPump.decodererrorcount, 1);
    // The log line holds the running error count, the error number, the command and the buffer,
    // padded into columns and ended by CR LF.
    EXPECT_EQ(state().frmPump.decodererrorlog, QStringLiteral("1 getdata, err:440     rm 115 b        20 00  \r\n"));
    // The status went up before the port failed; nothing after it ran.
    EXPECT_EQ(state().live.pumpstatusregister, 32);
    // No "PumpRegister 1" call means the branch stopped at the failure and did not go on.
    EXPECT_EQ(driver.calls.filter(QStringLiteral("PumpRegister 1")), QStringList());

    auto *errors = qobject_cast<mainwindow::Errorform *>(state().forms.loaded(QStringLiteral("Errorform")));
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->isVisible());
    // CRs are removed on both sides, so the comparison ignores how the text box stores line ends.
    EXPECT_EQ(errors->ERRdisplay->toPlainText().remove(QLatin1Char('\r')), QString(state().frmPump.decodererrorlog).remove(QLatin1Char('\r')));
    // The cursor must sit at the end of the text, so the newest line is the one in view.
    EXPECT_EQ(errors->ERRdisplay->textCursor().position(), errors->ERRdisplay->toPlainText().size());

    // The next reply is decoded afresh.
    reply(prcTimePumpOnTime, QStringLiteral("rm 95 4"), dump({1, 2, 3, 4}));
    EXPECT_EQ(m.text(QStringLiteral("TxtPumpOnTime")), QStringLiteral("0 - 00:01:02"));
    EXPECT_EQ(state().frmPump.decodererrorcount, 1);
}

// A driver that did not answer a call in time (a loaded machine) is no fault of the reply: no
// error window, and the next reply brings the information.
TEST_F(DecoderEntry, ADriverCallThatTimesOutIsNoDecoderErrorAndTheNextReplyTakesTheInformation)
{
    driver.info = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042\r\n");
    // A timeout is a different error from the number 440 above, and it is neither counted nor
    // shown in the window.
    driver.failing[QStringLiteral("PumpInfo")] = core::Error{core::Error::TimedOut, QStringLiteral("no answer in time")};
    reply(prcPumpInfo, QStringLiteral("i"), QStringLiteral("whatever"));
    EXPECT_EQ(state().frmPump.decodererrorcount, 0);
    EXPECT_EQ(state().frmPump.decodererrorlog, QString());
    EXPECT_EQ(state().forms.loaded(QStringLiteral("Errorform")), nullptr);

    driver.failing.remove(QStringLiteral("PumpInfo"));
    reply(prcPumpInfo, QStringLiteral("i"), QStringLiteral("whatever"));
    EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), driver.info);
    EXPECT_EQ(state().frmPump.decodererrorcount, 0);
}

TEST_F(DecoderEntry, TheLogNeverGrowsPast2000CharactersAndFirstKeepsItsLast1000)
{
    pump();
    // Every on-time reply now fails with error 13, adding one log line per reply.
    driver.failing[QStringLiteral("PumpTimer")] = core::Error{13, QStringLiteral("Type mismatch")};
    QString expected;
    QString previous;
    for (int n = 1; n <= 200; ++n) {
        reply(prcTimePumpOnTime, QStringLiteral("rm 95 4"), QStringLiteral("01 02 03 04"));
        const QString &log = state().frmPump.decodererrorlog;
        ASSERT_LE(log.size(), 2000);
        // The first reply that shrinks the log is the one that trimmed it. The new log must then
        // equal the old log plus this line, cut to its last 1000 characters.
        if (log.size() < previous.size()) {
            const QString line = QString::number(n) + QStringLiteral(" getdata, err:13     rm 95 4        01 02 03 04  \r\n");
            EXPECT_EQ(log, (previous + line).right(1000));
            break;
        }
        previous = log;
    }
    // Proves a trim happened within 200 replies; without one, `previous` would equal the final log
    // and this would fail.
    EXPECT_LT(state().frmPump.decodererrorlog.size(), previous.size());
}

} // namespace
