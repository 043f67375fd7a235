// The main window's setting writers end to end: the real driver on a private bus, the
// simulated pump on a pseudo-terminal; each write arrives twice and lands in its memory.
#include "coreondriver.h"

#include "frmpump.h"

#include "commands.h"
#include "pswform.h"
#include "refreshscheduler.h"
#include "registration.h"
#include "userpassword.h"

#include "qtprint.h"

#include <QLineEdit>
#include <QTimer>

namespace {

using mainwindow::frmPump;

// Fixture: the real driver from CoreOnDriver, the core windows registered, refresh on and one
// frmPump, plus a 1 ms timer that stands ready to answer the password gate while a writer runs.
class WritersOnTheDriver : public CoreOnDriver {
protected:
    void SetUp() override
    {
        CoreOnDriver::SetUp();
        // If the base setup failed fatally, w stays null and TearDown's delete of it does nothing.
        if (HasFatalFailure())
            return;
        core::registerCoreWindows(state.state().forms);
        state.state().refresh.refreshenabled = true;
        w = new frmPump;
        // The timer fires only when the running handler lets the event loop turn, such as while
        // the gate waits; answerprompt polls on each tick until it finds the gate waiting.
        QObject::connect(&answer, &QTimer::timeout, [this] { answerprompt(); });
        answer.setInterval(1);
    }
    void TearDown() override
    {
        answer.stop();
        delete w;
        CoreOnDriver::TearDown();
    }

    // Everything queued before this has reached the pump.
    void flush()
    {
        // Sent after everything else, so once the pump's count of it rises, every earlier line has
        // arrived.
        const QString marker = QStringLiteral("rm 7f0 1");
        const int before = pump->receivedLines().count(marker);
        core::sendpumpcommandnow(marker);
        // A fatal failure here returns only from flush, so the caller's own checks still run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().count(marker) > before; }, 5000));
    }
    // Each line arrived exactly twice (the driver queues every write twice).
    void expecttwice(const QStringList &lines)
    {
        flush();
        for (const QString &l : lines)
            EXPECT_EQ(pump->receivedLines().count(l), 2) << l.toStdString();
    }
    // A substring filter, so "13c" catches every line naming that address in either memory.
    QStringList writesseen(const QString &prefix) const { return pump->receivedLines().filter(prefix); }

    void gated(const std::function<void()> &call, std::optional<QString> entry)
    {
        // An empty entry means the gate is cancelled with Escape; a value is typed in and sent
        // with Return.
        m_entry = std::move(entry);
        prompted = false;
        // Running only around call, the timer answers the gate just for the writer under test.
        answer.start();
        call();
        answer.stop();
    }
    void answerprompt()
    {
        auto *gate = qobject_cast<core::pswform *>(state.state().forms.loaded(QStringLiteral("pswform")));
        // No gate loaded yet, or not yet waiting: keep polling on the next tick.
        if (!gate || !gate->waiting())
            return;
        // Stopped first, so each gated call answers at most one prompt.
        answer.stop();
        prompted = true;
        if (!m_entry) {
            QTest::keyClick(gate->pswbox, Qt::Key_Escape);
            return;
        }
        gate->pswbox->setText(*m_entry);
        QTest::keyClick(gate->pswbox, Qt::Key_Return);
    }

    frmPump *w = nullptr;
    QTimer answer;
    bool prompted = false;

private:
    std::optional<QString> m_entry;
};

TEST_F(WritersOnTheDriver, WithoutAPasswordEachWriterWritesAtOnce)
{
    panel::PanelModel &m = w->panelmodel();
    m.setText(QStringLiteral("txtTimPre"), QStringLiteral("1 - 02:30"));
    gated([this] { w->refilltimebutton_Click(); }, std::nullopt);
    EXPECT_FALSE(prompted);
    // "1 - 02:30" must reach EEPROM at 0x50 and RAM at 0x9d as the same two bytes, each line
    // twice, and with no prompt because no password is set.
    expecttwice({"we 50 36", "we 51 06", "wm 9d 36", "wm 9e 06"});
    EXPECT_EQ(pump->eeprom(0x50, 2), QByteArray("\x36\x06", 2));
    EXPECT_EQ(pump->ram(0x9d, 2), QByteArray("\x36\x06", 2));

    m.setText(QStringLiteral("repeattimebox"), QStringLiteral("1 - 30"));
    gated([this] { w->setrepeattimebutton_Click(); }, std::nullopt);
    expecttwice({"wm 310 5a", "wm 311 0", "we 120 5a", "we 121 0"});
    EXPECT_EQ(pump->ram(0x310, 2), QByteArray("\x5a\x00", 2));
    EXPECT_EQ(pump->eeprom(0x120, 2), QByteArray("\x5a\x00", 2));
    // After the write, the box is cleared to dashes.
    EXPECT_EQ(m.text(QStringLiteral("repeattimebox")), QStringLiteral("----"));

    m.setText(QStringLiteral("longpumpbox"), QStringLiteral("30"));
    gated([this] { w->setlongpumpbutton_Click(); }, std::nullopt);
    // 30 is 0x1e, written as one byte to each memory.
    expecttwice({"we 1c5 1e", "wm 13c 1e"});
    EXPECT_EQ(pump->ram(0x13c, 1), QByteArray("\x1e", 1));
    EXPECT_EQ(pump->eeprom(0x1c5, 1), QByteArray("\x1e", 1));
    // The write is followed by a four-byte read from 0x13b, and the box is left showing "busy".
    EXPECT_TRUE(pump->receivedLines().contains(QStringLiteral("rm 13b 4")));
    EXPECT_EQ(m.text(QStringLiteral("longpumpbox")), QStringLiteral("busy"));
    EXPECT_FALSE(prompted);
}

TEST_F(WritersOnTheDriver, RefillOfTheM24)
{
    // With ISM24 set, the refill goes to 0x312 and 0x122 instead, from a bare "01:10", and its box
    // is cleared to five dashes.
    state.state().frmPump.ISM24 = true;
    w->panelmodel().setText(QStringLiteral("txtTimPre"), QStringLiteral("01:10"));
    w->refilltimebutton_Click();
    expecttwice({"wm 312 46", "wm 313 00", "we 122 46", "we 123 00"});
    EXPECT_EQ(pump->ram(0x312, 2), QByteArray("\x46\x00", 2));
    EXPECT_EQ(pump->eeprom(0x122, 2), QByteArray("\x46\x00", 2));
    EXPECT_EQ(w->panelmodel().text(QStringLiteral("txtTimPre")), QStringLiteral("-----"));
}

TEST_F(WritersOnTheDriver, WithAPasswordNothingUntilTheGateAccepts)
{
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("1234")));
    panel::PanelModel &m = w->panelmodel();
    // First a cancelled gate, then a wrong password: each one prompts, writes nothing to 0x13c and
    // leaves the box at "40".
    for (const auto &entry : {std::optional<QString>(), std::optional<QString>(QStringLiteral("4321"))}) {
        m.setText(QStringLiteral("longpumpbox"), QStringLiteral("40"));
        gated([this] { w->setlongpumpbutton_Click(); }, entry);
        EXPECT_TRUE(prompted);
        flush();
        EXPECT_EQ(writesseen(QStringLiteral("13c")), QStringList());
        EXPECT_EQ(m.text(QStringLiteral("longpumpbox")), QStringLiteral("40"));
    }
    // The box still holds "40" from the loop, so the right password writes 0x28, which is 40.
    gated([this] { w->setlongpumpbutton_Click(); }, QStringLiteral("1234"));
    EXPECT_TRUE(prompted);
    expecttwice({"we 1c5 28", "wm 13c 28"});
    EXPECT_EQ(pump->ram(0x13c, 1), QByteArray("\x28", 1));
}

TEST_F(WritersOnTheDriver, BlockedCommandsAndRefusedRefills)
{
    panel::PanelModel &m = w->panelmodel();
    // With pump commands blocked, neither writer sends anything; this is checked after a flush.
    state.state().link.blockpumpcommands = true;
    m.setText(QStringLiteral("repeattimebox"), QStringLiteral("2 - 00"));
    m.setText(QStringLiteral("longpumpbox"), QStringLiteral("50"));
    w->setrepeattimebutton_Click();
    w->setlongpumpbutton_Click();
    flush();
    EXPECT_EQ(writesseen(QStringLiteral("wm 31")), QStringList());
    EXPECT_EQ(writesseen(QStringLiteral("13c")), QStringList());
    state.state().link.blockpumpcommands = false;

    // A refill the pump would not take as meant: a box, nothing written, the pump's value back.
    const QByteArray before = pump->eeprom(0x50, 2);
    // Each text is refused, and dialogs is cleared for each case so that exactly one box is
    // counted.
    for (const char *text : {"22 - 05:21", "1 - 0x:30"}) {
        SCOPED_TRACE(text);
        dialogs.clear();
        m.setText(QStringLiteral("txtTimPre"), QLatin1String(text));
        // Counter 7 is held first; ending at 0 shows that the refusal clears the hold, so the
        // pump's value is read back.
        core::holdrefresh(7);
        w->refilltimebutton_Click();
        flush();
        EXPECT_EQ(writesseen(QStringLiteral("we 50")), QStringList());
        EXPECT_EQ(pump->eeprom(0x50, 2), before);
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().title, QStringLiteral("Kaliver"));
        EXPECT_EQ(state.state().refresh.refreshcounters[7], 0);
    }
}

} // namespace
