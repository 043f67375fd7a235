// The PID window's per-tick reads and its hex-dump address tool.

#include "pidfixture.h"
#include "pidwrites.h"
#include "scopedlocale.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using decodertest::dump;
using pidtest::PidTest;

// Checks the PID window's per-tick reads and its hex-dump address controls on the PidTest fixture.
// Each test sets the mode and shared state, clears the recorded writes and calls zendRScommands,
// then compares the queued commands, in order, with an expected list, or reads the dump box and
// shared state back. The last tests cover the plus and minus buttons, the zero-flow set point
// taken at busylabel33 "120", blocked commands, and a dump reply. commandlist turns string
// literals into the QStringList that writes() is compared with.
QStringList commandlist(std::initializer_list<const char *> items)
{
    QStringList l;
    for (const char *i : items)
        l << QLatin1String(i);
    return l;
}

// An empty subclass gives these tests their own suite name while keeping the PidTest helpers.
class PidReads : public PidTest {};

TEST_F(PidReads, TheReadsOfOneTick)
{
    // From the table below: five opens every tick; singles follow only in mode 22 with marker 0;
    // injector comes in each mode 22 tick; marker 199 puts "rm 700 b" after the five; "rm 104 4"
    // ends each phase 1 tick.
    const QStringList five = commandlist({"rm 280 7", "rm 0e2 3", "rm 22a 6", "rm 220 7", "rm 7a 3"});
    const QStringList injector = commandlist({"rm 2c3 10", "rm 2e0 10", "rm 360 9"});
    const QStringList singles = commandlist({"rm 2ac 3", "rm 2a5 1", "rm 296 2", "rm 32d 3"});
    struct Case {
        qint16 mode, marker, phase;
        QStringList reads;
    };
    const Case cases[] = {
        {5, 0, 0, five},
        {5, 0, 1, five + commandlist({"rm 104 4"})},
        {22, 0, 2, five + singles + injector},
        {22, 199, 3, five + commandlist({"rm 700 b"}) + injector},
        {22, 199, 1, five + commandlist({"rm 700 b"}) + injector + commandlist({"rm 104 4"})},
    };
    pid::PIDform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 marker %2 phase %3").arg(c.mode).arg(c.marker).arg(c.phase).toStdString());
        mode(c.mode);
        state().live.bulkreadmarker = c.marker;
        state().scheduler.tickphase = c.phase;
        // Cleared before each tick so only that tick's commands are compared; QStringList equality
        // also checks their order.
        clearwrites();
        w->zendRScommands();
        EXPECT_EQ(writes(), c.reads);
    }
    // A pending ping: nothing this tick.
    state().link.pingpending = true;
    // The last case's state is still set (mode 22, marker 199, phase 1), which queued ten reads,
    // so the empty list shows the pending ping stops them all.
    clearwrites();
    w->zendRScommands();
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(PidReads, TheHexDumpReadsTheAddressAcceptedWhenTheEditEnded)
{
    pid::PIDform *w = window();
    mode(5);
    // Ticking dumpcheck makes each tick end with the dump read "rm <address> 10".
    w->dumpcheck->click();
    struct Case {
        const char *typed, *read, *shown;
    };
    // Return ends the edit: a text naming a dump the pump can give is taken, any other text
    // gives the box back the address it had.
    const Case cases[] = {
        {" 3a0 ", "rm 3a0 10", "3a0"}, {"45F", "rm 45f 10", "45f"}, {"0", "rm 0 10", "0"},
        {"8f0", "rm 8f0 10", "8f0"},    {"8f1", "rm 8f0 10", "8f0"}, {"zz", "rm 8f0 10", "8f0"},
        {"1000", "rm 8f0 10", "8f0"},   {"", "rm 8f0 10", "8f0"},    {"-10", "rm 8f0 10", "8f0"},
        {"12 3", "rm 8f0 10", "8f0"},
    };
    // Cases run in sequence and build on each other: " 3a0 " is trimmed and "45F" lower-cased, and
    // after "8f0" each rejected text puts 8f0, the last address taken, back in the box.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Selecting all makes the typed text replace the box's content.
        w->dumpbox->selectAll();
        QTest::keyClicks(w->dumpbox, QLatin1String(c.typed));
        QTest::keyClick(w->dumpbox, Qt::Key_Return);
        clearwrites();
        w->zendRScommands();
        EXPECT_EQ(writes().last(), QLatin1String(c.read));
        EXPECT_EQ(state().tools.piddumpcommand, QLatin1String(c.read));
        EXPECT_EQ(w->dumpbox->text(), QLatin1String(c.shown));
    }
}

TEST_F(PidReads, TicksLeaveTheAddressBoxToTheUserWhileAnEditIsUnderWay)
{
    pid::PIDform *w = window();
    mode(5);
    w->dumpcheck->click();
    // "45f" cleared, then "3a0" typed a key a tick: every tick reads the address accepted last
    // and the box keeps what is typed.
    w->dumpbox->selectAll();
    // With the box emptied and no edit ended, the read stays at 45f, the address in force when the
    // test began.
    QTest::keyClick(w->dumpbox, Qt::Key_Backspace);
    for (const char key : {'3', 'a', '0'}) {
        clearwrites();
        w->zendRScommands();
        // showstate runs between keys to show that a tick's repaint does not overwrite the partly
        // typed text.
        w->showstate();
        EXPECT_EQ(writes().last(), QStringLiteral("rm 45f 10"));
        QTest::keyClick(w->dumpbox, key);
    }
    w->showstate();
    EXPECT_EQ(w->dumpbox->text(), QStringLiteral("3a0"));
    // The focus leaving the box ends the edit as Return does.
    w->dumpbox->clearFocus();
    // The signal is emitted directly so the test does not rely on the focus change alone to end
    // the edit.
    emit w->dumpbox->editingFinished();
    clearwrites();
    w->zendRScommands();
    EXPECT_EQ(writes().last(), QStringLiteral("rm 3a0 10"));
    EXPECT_EQ(pidstate().dumpaddress, 0x3a0);
}

TEST_F(PidReads, PlusAndMinusStepSixteenBytesWithinTheRam)
{
    pid::PIDform *w = window();
    struct Case {
        const char *from;
        bool plus;
        const char *to;
    };
    // A typed address counts from where it was typed; a text that names none from the last.
    for (const Case &c : {Case{"45f", true, "46f"}, Case{"45f", false, "44f"}, Case{"8f0", true, "8f0"},
                          Case{"5", false, "5"}, Case{"10", false, "0"}, Case{"xyz", true, "46f"}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.from)).arg(c.plus).toStdString());
        // Reset each case so a text naming no address has a known base: "xyz" plus steps from 45f
        // to 46f. "10" minus gives 0, while "5" minus and "8f0" plus stay where they are.
        pidstate().dumpaddress = 0x45f;
        w->dumpbox->selectAll();
        QTest::keyClicks(w->dumpbox, QLatin1String(c.from));
        pidstate().dumplabel = QStringLiteral("00 11");
        QTest::mouseClick(c.plus ? w->dumpplusbutton : w->dumpminbutton, Qt::LeftButton);
        EXPECT_EQ(w->dumpbox->text(), QLatin1String(c.to));
        EXPECT_EQ(w->dumplabel->text(), QString());   // cleared like "clr"
    }
}

TEST_F(PidReads, TheZeroFlowOfAnInjectorAt120BecomesTheTimeTableSetPoint)
{
    pid::PIDform *w = window();
    mode(22);
    pidstate().ZeroFlow = 23.5f;
    pidstate().busylabel33 = QStringLiteral("119");
    w->zendRScommands();
    // At busylabel33 "119" the zero flow is not copied and SetZeroflow keeps the 24 it held; at
    // "120" it becomes 23.5.
    EXPECT_FLOAT_EQ(state().facsetform.SetZeroflow, 24);
    pidstate().busylabel33 = QStringLiteral("120");
    {
        // The caption prints the set point with two decimals in the current locale: "23.50" in
        // English, "23,50" in Dutch.
        decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
        w->zendRScommands();
        EXPECT_FLOAT_EQ(state().facsetform.SetZeroflow, 23.5f);
        EXPECT_EQ(state().facsetform.zset24button, QStringLiteral("set 23.50"));
    }
    {
        decodertest::ScopedLocale dutch{QLocale(QLocale::Dutch, QLocale::Netherlands)};
        w->zendRScommands();
        EXPECT_EQ(state().facsetform.zset24button, QStringLiteral("set 23,50"));
    }
    // Outside mode 22 nothing changes.
    mode(3);
    pidstate().ZeroFlow = 5;
    w->zendRScommands();
    EXPECT_FLOAT_EQ(state().facsetform.SetZeroflow, 23.5f);
}

TEST_F(PidReads, BlockedCommandsQueueNothingButTheDumpAndCaptionStillChange)
{
    pid::PIDform *w = window();
    mode(22);
    state().link.blockpumpcommands = true;
    pidstate().ZeroFlow = 20;
    pidstate().busylabel33 = QStringLiteral("120");
    w->dumpcheck->click();
    w->dumpbox->setText(QStringLiteral("300"));
    emit w->dumpbox->editingFinished();
    w->zendRScommands();
    // With pump commands blocked nothing is queued, yet the dump command text and the zero-flow
    // set point are still updated in state.
    EXPECT_EQ(writes(), QStringList());
    EXPECT_EQ(state().tools.piddumpcommand, QStringLiteral("rm 300 10"));
    EXPECT_FLOAT_EQ(state().facsetform.SetZeroflow, 20);
}

TEST_F(PidReads, TheDumpReplyReachesItsLabels)
{
    pid::PIDform *w = window();
    mode(5);
    w->dumpcheck->click();
    w->dumpbox->setText(QStringLiteral("3a0"));
    emit w->dumpbox->editingFinished();
    w->zendRScommands();
    // other() hands the dump command's reply to the window as if the pump had sent it; dump builds
    // the reply text from sixteen bytes.
    other(QStringLiteral("rm 3a0 10"), dump({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xff}));
    EXPECT_TRUE(w->dumplabel->text().contains(QStringLiteral("01 02 03")));
    EXPECT_FALSE(w->dumplabel2->text().isEmpty());
}

} // namespace
