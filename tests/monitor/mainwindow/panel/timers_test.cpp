// The user's timer and alarm settings: texts to minutes, the writes they give, the edit holds
// and the three writers with the fake driver.
#include "paneltest.h"
#include "timers.h"

#include "driverenums.h"
#include "refreshscheduler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

TEST(RefillText, CalcMinutes)
{
    struct Case {
        const char *text;
        bool m23, m24;
        const char *hex;
    } cases[] = {
        {"1 - 02:30", false, false, "0636"},   // 1590
        {"0 - 00:00", false, false, "0001"},
        {"0 - 00:00", true, false, "0000"},
        {"90", false, false, "005a"},
        {"2:15", false, false, "0087"},        // 135
        {"0 - 30:00", false, false, "0708"},   // 1800: parts are not limited to a clock
        {" 22 - 05:20 ", false, false, "7d00"},
        {"01:10", false, true, "0046"},        // M24: 70 s
        {"00:10", false, true, "000a"},
        {"59:59", false, true, "0e0f"},
        {"1 - 2 - 3", false, false, "061b"},   // 1440 + 120 + 3
        {"abc", false, false, "0001"},
        {"99999999 - 0:0", false, false, "00001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Calc_Minutes gives the minutes as four hex digits. For example "2:15" is 2*60+15 = 135 =
        // 0x87, so the result is "0087". The first flag lets "0 - 00:00" stay 0; without it the
        // same text gives the floor of 1.
        EXPECT_EQ(Calc_Minutes(QLatin1String(c.text), c.m23, c.m24), QLatin1String(c.hex));
    }
}

TEST(RefillText, Getminuten)
{
    struct Case {
        const char *text;
        qint32 minutes;
    } cases[] = {
        {"0 - 01:30", 90},  {"0 - 01:3", 1},       {"1 - 02:30", 1590}, {"0 - 00:00", 1},
        {"12 - 03:00", 17460}, {"22 - 05:20", 32000}, {" off", 1},       {"", 1},
        {"5 - 00:00:00", 7200}, {"abcdefghij", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // getminuten reads "days - hh:mm" as minutes: "12 - 03:00" is 12*1440 + 180 = 17460. A
        // trailing seconds part is dropped, so "5 - 00:00:00" is 7200. Anything under one minute
        // or unreadable ("", " off", "0 - 01:3") comes back as 1.
        EXPECT_EQ(getminuten(QLatin1String(c.text)), c.minutes);
    }
}

TEST(RefillText, Writes)
{
    struct Case {
        const char *text;
        bool m23, m24;
        // The kind decides which fields count: SetTimer uses value, Commands uses value and
        // commands, and Refused carries only a message.
        RefillWrite::Kind kind;
        qint16 value;
        QStringList commands;
    } cases[] = {
        {"1 - 02:30", false, false, RefillWrite::SetTimer, 1590, {}},
        {"0 - 00:00", false, false, RefillWrite::SetTimer, 1, {}},
        {"0 - 00:00", true, false, RefillWrite::SetTimer, 0, {}},
        {" off", true, false, RefillWrite::SetTimer, 0, {}},
        {"90", false, false, RefillWrite::SetTimer, 90, {}},
        {"22 - 05:20", false, false, RefillWrite::SetTimer, 32000, {}},
        {"01:10", false, true, RefillWrite::Commands, 70, {"wm 312 46", "wm 313 00", "we 122 46", "we 123 00"}},
        {"00:10", false, true, RefillWrite::Commands, 30, {"wm 312 1e", "wm 313 00", "we 122 1e", "we 123 00"}},
        {"59:59", false, true, RefillWrite::Commands, 3540, {"wm 312 d4", "wm 313 0d", "we 122 d4", "we 123 0d"}},
        // Nothing the pump would take as meant: refused.
        {"22 - 05:21", false, false, RefillWrite::Refused, 0, {}},
        {"30000 - 00:00", true, false, RefillWrite::Refused, 0, {}},
        {"600:00", false, true, RefillWrite::Refused, 0, {}},
        {"abc", false, false, RefillWrite::Refused, 0, {}},
        {"1 - 0x:00", false, false, RefillWrite::Refused, 0, {}},
        {"", false, false, RefillWrite::Refused, 0, {}},
        {"-----", false, false, RefillWrite::Refused, 0, {}},
        {" off", false, false, RefillWrite::Refused, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Without the M24 flag the text becomes a SetTimer value up to 32000, which is "22 -
        // 05:20" (31680 + 320). With the first flag set, 0 and " off" are also accepted.
        const RefillWrite w = refillwrite(QLatin1String(c.text), c.m23, c.m24);
        EXPECT_EQ(w.kind, c.kind);
        if (c.kind == RefillWrite::Refused) {
            EXPECT_FALSE(w.message.isEmpty());
            continue;
        }
        EXPECT_EQ(w.value, c.value);
        // For the M24 the value is clamped to 30..3540 ("00:10" gives 30, "59:59" gives 59:00). It
        // is written low byte then high byte, twice: 3540 = 0x0dd4 gives d4 then 0d.
        EXPECT_EQ(w.commands, c.commands);
    }
    // A refusal's message names the range that applies: the M24 one or the 32000 limit.
    EXPECT_TRUE(refillwrite(QStringLiteral("x"), false, true).message.contains(QLatin1String("00:30 to 59:00")));
    EXPECT_TRUE(refillwrite(QStringLiteral("x"), false, false).message.contains(QLatin1String("32000")));
}

TEST(RepeatText, Writes)
{
    struct Case {
        const char *text;
        // This field is compared with boxtext.value_or(QString()) below.
        const char *box;    // "" unchanged
        // The box reads "hours - minutes": "1 - 30" is 90. Values under 3, or unreadable text,
        // become 3, and the box is rewritten to "00 - 01".
        qint32 minutes;
        // Unlike the refill writes, these bytes carry no zero padding: 600 = 0x258 is sent as "58"
        // then "2".
        QStringList commands;
    } cases[] = {
        {"1 - 30", "", 90, {"wm 310 5a", "wm 311 0", "we 120 5a", "we 121 0"}},
        {"0 - 01", "", 3, {"wm 310 3", "wm 311 0", "we 120 3", "we 121 0"}},
        {"99 - 59", "", 5940, {"wm 310 34", "wm 311 17", "we 120 34", "we 121 17"}},
        {"abc", "00 - 01", 3, {"wm 310 3", "wm 311 0", "we 120 3", "we 121 0"}},
        {"0", "00 - 01", 3, {"wm 310 3", "wm 311 0", "we 120 3", "we 121 0"}},
        {"90", " 1 -  30", 90, {"wm 310 5a", "wm 311 0", "we 120 5a", "we 121 0"}},
        {"600", " 10 -  0", 600, {"wm 310 58", "wm 311 2", "we 120 58", "we 121 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const RepeatWrite w = repeatwrite(QLatin1String(c.text));
        EXPECT_EQ(w.boxtext.value_or(QString()), QLatin1String(c.box));
        EXPECT_EQ(w.minutes, c.minutes);
        EXPECT_EQ(w.commands, c.commands);
    }
}

TEST(LongPumpText, Writes)
{
    // The alarm time goes out as one hex byte, first to 1c5 and then to 13c, with " off" sent as
    // 0.
    EXPECT_EQ(longpumpwrite(QStringLiteral(" off")), (QStringList{"we 1c5 0", "wm 13c 0"}));
    EXPECT_EQ(longpumpwrite(QStringLiteral("255")), (QStringList{"we 1c5 ff", "wm 13c ff"}));
    EXPECT_EQ(longpumpwrite(QStringLiteral("30")), (QStringList{"we 1c5 1e", "wm 13c 1e"}));
}

class EditHolds : public PanelTest {
protected:
    // Refresh must be enabled for a hold to change the counters checked below.
    EditHolds() { state().refresh.refreshenabled = true; }
    // Item 7 is the counter the timer boxes hold, and item 1 is the one the long-pump box holds.
    qint16 counter(int item) const { return core::shared().refresh.refreshcounters[std::size_t(item)]; }
};

TEST_F(EditHolds, TimerBoxes)
{
    for (const char *box : {"txtTimPre", "repeattimebox"}) {
        SCOPED_TRACE(box);
        const QString b = QLatin1String(box);
        // Focus and typing hold the item at 5, and leaving the box lowers it to 2.
        edithold(m, b, EditEvent::GotFocus);
        EXPECT_EQ(counter(7), 5);
        edithold(m, b, EditEvent::LostFocus);
        EXPECT_EQ(counter(7), 2);
        edithold(m, b, EditEvent::KeyPress);
        EXPECT_EQ(counter(7), 5);
        // The item is released before each change, so the counter shows only what that change did.
        core::releaserefresh(7);
        m.setText(b, QStringLiteral("-----"));
        edithold(m, b, EditEvent::Change);
        EXPECT_EQ(counter(7), 0);   // the writers' placeholders do not hold
        m.setText(b, QStringLiteral("1 - 00"));
        edithold(m, b, EditEvent::Change);
        EXPECT_EQ(counter(7), 5);
        core::releaserefresh(7);
    }
}

TEST_F(EditHolds, LongPumpBox)
{
    const QString box = QStringLiteral("longpumpbox");
    struct Case {
        EditEvent event;
        const char *typed, *shown;
        qint16 counter;
    } cases[] = {
        {EditEvent::Change, "300", "255", 5}, {EditEvent::Change, "0", " off", 5},
        {EditEvent::Change, "", " off", 5},   {EditEvent::Change, "busy", "busy", 5},
        {EditEvent::Change, "30", "30", 5},   {EditEvent::LostFocus, "busy", " off", 2},
        {EditEvent::LostFocus, "999", "255", 2}, {EditEvent::KeyPress, "12", "12", 0},
        {EditEvent::GotFocus, "12", "12", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from a released item 1. In this way a KeyPress, which leaves the
        // counter at 0 here, is not hidden by the case before it.
        core::releaserefresh(1);
        m.setText(box, QLatin1String(c.typed));
        edithold(m, box, c.event);
        // Typed text is corrected as it is entered: above 255 becomes "255", and 0 or empty
        // becomes " off". Leaving the box also turns the "busy" placeholder into " off".
        EXPECT_EQ(m.text(box), QLatin1String(c.shown));
        EXPECT_EQ(counter(1), c.counter);
    }
}

class Writers : public PanelTest {
protected:
    Writers()
    {
        displayonly = false;
        state().refresh.refreshenabled = true;
        time.run();
    }
    qint16 counter(int item) const { return core::shared().refresh.refreshcounters[std::size_t(item)]; }
};

// The timer preset's writes as the driver's SetTimer queues them, sent by the monitor for the
// pump shown, then its read-back.
TEST_F(Writers, RefillWritesTheTimerPresetAsTheDriversTimerWriteDoes)
{
    m.setText(QStringLiteral("txtTimPre"), QStringLiteral("1 - 02:30"));
    core::holdrefresh(7);
    // This is the read-back the fake driver answers with; its seconds part is dropped in the box.
    driver.timers[trTimerPreset] = QStringLiteral("1 - 02:30:00");
    QStringList captions;
    // The button caption is sampled every 50 ms so the progress bar it draws can be seen
    // afterwards.
    time.every(50, [&] { captions << m.text(QStringLiteral("refilltimebutton")); });
    const qint64 start = time.now();
    doeschrijfrefilltime(m);
    EXPECT_EQ(driver.calls.filter(QStringLiteral("SetTimer")), QStringList());
    // 1590 = 0x0636 is written low byte first to 50/51 and to 9d/9e, followed by two reads. The
    // monitor sends these bytes itself instead of calling SetTimer.
    EXPECT_EQ(driver.writes(), (QStringList{"we 50 36", "we 51 06", "wm 9d 36", "wm 9e 06", "rm 9b 2", "rm 9d 2"}));
    // The item held before the write is released once the read-back has filled the box.
    EXPECT_EQ(counter(7), 0);
    // The pump's value is shown again once the item is free.
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("1 - 02:30"));
    EXPECT_EQ(m.text(QStringLiteral("refilltimebutton")), QStringLiteral("Set"));
    // The button's bar grew during about 0.9 s.
    EXPECT_GE(time.now() - start, 800);
    EXPECT_LE(time.now() - start, 1000);
    EXPECT_TRUE(captions.contains(QStringLiteral("|||||")));
}

TEST_F(Writers, RefillOfTheM24)
{
    state().frmPump.ISM24 = true;
    m.setText(QStringLiteral("txtTimPre"), QStringLiteral("01:10"));
    doeschrijfrefilltime(m);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 312 46", "wm 313 00", "we 122 46", "we 123 00"}));
    // After an M24 write the box is left on the writer's placeholder.
    EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QStringLiteral("-----"));   // the M24 shows its own timers

    driver.clear();
    // While pump commands are blocked, the M24 refill sends nothing at all.
    state().link.blockpumpcommands = true;
    m.setText(QStringLiteral("txtTimPre"), QStringLiteral("01:10"));
    doeschrijfrefilltime(m);
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(Writers, RefusedRefillWritesNothingAndReleasesTheItem)
{
    for (const char *text : {"abc", "30 - 00:00"}) {
        SCOPED_TRACE(text);
        dialogs.clear();
        driver.clear();
        m.setText(QStringLiteral("txtTimPre"), QLatin1String(text));
        core::holdrefresh(7);
        // A refused text is refused again here: a "Kaliver" dialog is shown, nothing is sent, item
        // 7 is freed and the typed text stays in the box.
        doeschrijfrefilltime(m);
        EXPECT_EQ(driver.calls.filter(QStringLiteral("SetTimer")), QStringList());
        EXPECT_EQ(driver.writes(), QStringList());
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().title, QStringLiteral("Kaliver"));
        EXPECT_EQ(counter(7), 0);
        EXPECT_EQ(m.text(QStringLiteral("txtTimPre")), QLatin1String(text));
    }
}

TEST_F(Writers, RepeatTime)
{
    m.setText(QStringLiteral("repeattimebox"), QStringLiteral("1 - 30"));
    core::holdrefresh(7);
    doeschrijfrepeattime(m);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 310 5a", "wm 311 0", "we 120 5a", "we 121 0"}));
    // The "----" placeholder stays until the pump's value is read back.
    EXPECT_EQ(m.text(QStringLiteral("repeattimebox")), QStringLiteral("----"));
    EXPECT_EQ(counter(7), 0);
    EXPECT_EQ(m.text(QStringLiteral("setrepeattimebutton")), QStringLiteral("Set"));

    // A second press before the pump's value came back writes nothing.
    driver.clear();
    // The box still holds "----", so the writer does not turn it into a value.
    doeschrijfrepeattime(m);
    EXPECT_EQ(driver.writes(), QStringList());

    // The M24 reads its timers back at once.
    state().frmPump.ISM24 = true;
    m.setText(QStringLiteral("repeattimebox"), QStringLiteral("90"));
    doeschrijfrepeattime(m);
    // Only the M24 queues the "rm 310 8" read of its timers right after the writes.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 310 5a", "wm 311 0", "we 120 5a", "we 121 0", "rm 310 8"}));
}

TEST_F(Writers, LongPumpAlarm)
{
    m.setText(QStringLiteral("longpumpbox"), QStringLiteral(" off"));
    doelongpump(m);
    // After the two writes, "rm 13b 4" reads the alarm back, and the box shows "busy" until the
    // read-back arrives.
    EXPECT_EQ(driver.writes(), (QStringList{"we 1c5 0", "wm 13c 0", "rm 13b 4"}));
    EXPECT_EQ(m.text(QStringLiteral("longpumpbox")), QStringLiteral("busy"));
    EXPECT_EQ(m.text(QStringLiteral("setlongpumpbutton")), QStringLiteral("Set"));

    // Pressed again while the box still says "busy": nothing (it would switch the alarm off).
    driver.clear();
    // "busy" in the box is not read as a value here, which keeps a second press from sending 0.
    doelongpump(m);
    EXPECT_EQ(driver.writes(), QStringList());
}

// Without a driver linked each "Set" says so and the box keeps what was typed, also when the
// box still shows the placeholder of an earlier write, which nothing will replace then.
TEST_F(Writers, WithoutALinkEachSetSaysSoAndKeepsItsText)
{
    struct Case {
        const char *box;
        const char *typed;
        void (*writer)(PanelModel &);
        // told is the first command the writer would send. For placeholder text it is the address
        // alone, because no value could be read.
        const char *told;
    };
    const Case cases[] = {
        {"txtTimPre", "1 - 02:30", doeschrijfrefilltime, "we 50 36"},
        {"txtTimPre", "-----", doeschrijfrefilltime, "we 50"},
        {"repeattimebox", "1 - 30", doeschrijfrepeattime, "wm 310 5a"},
        {"repeattimebox", "----", doeschrijfrepeattime, "wm 310"},
        {"longpumpbox", "30", doelongpump, "we 1c5 1e"},
        {"longpumpbox", "busy", doelongpump, "we 1c5"},
    };
    core::detachDriver();
    driver.clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        dialogs.clear();
        m.setText(QLatin1String(c.box), QLatin1String(c.typed));
        c.writer(m);
        // Queued events run before the shown dialogs are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command ") + QLatin1String(c.told)
                                                    + QStringLiteral("\r\nno link to the pump driver: not sent")});
        EXPECT_EQ(m.text(QLatin1String(c.box)), QLatin1String(c.typed));
    }
    // With the driver detached, not one call reaches the fake driver in any case.
    EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(Writers, NothingWhileCommandsAreBlocked)
{
    state().link.blockpumpcommands = true;
    m.setText(QStringLiteral("longpumpbox"), QStringLiteral("30"));
    m.setText(QStringLiteral("repeattimebox"), QStringLiteral("1 - 30"));
    doelongpump(m);
    doeschrijfrepeattime(m);
    // Only the read-back of the alarm goes out: reads are never blocked.
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 13b 4")});
}

} // namespace
