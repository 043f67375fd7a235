// The command layer on the fake driver in virtual time: the send helpers, the driver bracket,
// readeeprom, waitdriverqueue and the waits.
#include "commands.h"
#include "corefixture.h"
#include "driverlink.h"
#include "refreshscheduler.h"

#include "driverenums.h"
#include "qtprint.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// Collects the core's log lines while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            if (ctx.category && QLatin1String(ctx.category) == QLatin1String("kaliver.core"))
                s_lines << msg;
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }
    qsizetype count(const QString &part) const { return s_lines.filter(part).size(); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A dump of n bytes, byte k = first + k.
QString dumpline(int n, int first)
{
    QString text;
    for (int k = 0; k < n; ++k) {
        text += QStringLiteral("%1").arg((first + k) & 0xFF, 2, 16, QLatin1Char('0'));
        if (k + 1 < n)
            text += (k + 1) % 16 == 0 ? QStringLiteral(" \r\n") : QStringLiteral(" ");
    }
    return text;
}

class Commands : public CoreTest {
protected:
    void SetUp() override
    {
        link();
        // The reply decoder's part for readeeprom.
        QObject::connect(&driver, &core::PumpDriver::PumpReady, &driver,
                         [](qint32, const QString &c, const QString &b) { core::takereadreply(c, b); });
    }
    // The pump answers every "re" command after delayMs with n bytes from first.
    void answerReads(qint64 delayMs, int first = 0x40)
    {
        driver.onwrite = [this, delayMs, first](const QString &command) {
            if (!command.startsWith(QLatin1String("re ")))
                return;
            const int n = command.section(QLatin1Char(' '), 2, 2).toInt(nullptr, 16);
            time.at(delayMs, [this, command, n, first] { driver.reply(prcOther, command, dumpline(n, first)); });
        };
    }
};

TEST_F(Commands, BlockedCommandsAreDroppedSilentlyUnlessSentNow)
{
    state().link.blockpumpcommands = true;
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("wm 13c 5")));
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_TRUE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("rm 13b 4")});
    EXPECT_TRUE(dialogs.shown().isEmpty());
    state().link.blockpumpcommands = false;
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("wm 13c 5")));
    EXPECT_EQ(driver.writes().last(), QStringLiteral("wm 13c 5"));
}

TEST_F(Commands, WithoutDriverNothingIsSentAndItIsLoggedOncePerLink)
{
    LogCapture log;
    core::detachDriver();
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 9f 1")));
    EXPECT_EQ(log.count(QStringLiteral("not sent")), 1);

    // A new link that then goes away: logged once more.
    link();
    EXPECT_TRUE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    driver.vanish();
    driver.clear();
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_TRUE(driver.calls.isEmpty());   // a gone driver is not called
    EXPECT_EQ(log.count(QStringLiteral("not sent")), 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Commands, FailingWriteCallIsLikeNoLink)
{
    LogCapture log;
    driver.failing.insert(QStringLiteral("PumpWrite"), core::Error{5, QStringLiteral("not a holder")});
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    EXPECT_EQ(log.count(QStringLiteral("not sent")), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Commands, AUsersChangeTheDriverDidNotConfirmIsToldGoesOutWholeAndItsItemIsReadBack)
{
    LogCapture log;
    const QString unconfirmed = QStringLiteral("\r\nnot confirmed by the pump driver: it may still be carried out");
    driver.failing.insert(QStringLiteral("PumpWrite"), core::Error{core::Error::TimedOut, QStringLiteral("late")});
    // The timed work's own writes and reads come again with the next tick: the log only.
    {
        core::DriverBracket bracket;
        EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("wm 2fa 80")));
        EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // A user's write whose call timed out is on its way; the driver has not answered since, so
    // the other write of the pair goes out behind it without waiting, and the item's read
    // cannot go. One box, once the handler has returned.
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("we 1c5 1e")));
    driver.unanswered = true;
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("wm 13c 1e")));
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command we 1c5 1e") + unconfirmed});
    EXPECT_EQ(driver.calls.filter(QStringLiteral("PumpWritePosted")), QStringList{QStringLiteral("PumpWritePosted wm 13c 1e")});
    EXPECT_EQ(log.count(QStringLiteral("not confirmed")), 2);

    // The driver answers again. The write whose reply comes was carried out; the other, whose
    // reply does not come while the pump answers, is sent again, then the item is read.
    driver.failing.clear();
    driver.clear();
    driver.answer();
    driver.reply(prcOther, QStringLiteral("we 1c5 1e"), QStringLiteral("write"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(driver.writes().isEmpty());
    time.advance(2000);
    driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
    QCoreApplication::processEvents();
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 13c 1e"), QStringLiteral("rm 13b 4")}));
    // Nothing is left to do.
    time.advance(2000);
    driver.reply(prcOther, QStringLiteral("wm 13c 1e"), QStringLiteral("write"));
    QCoreApplication::processEvents();
    EXPECT_EQ(driver.writes().size(), 2);
    EXPECT_EQ(dialogs.shown().size(), 1);

    // Sent again: the next failure is told again.
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("we 1c5 1e")));
    driver.failing.insert(QStringLiteral("PumpWrite"), core::Error{core::Error::TimedOut, QStringLiteral("late")});
    core::sendpumpcommand(QStringLiteral("pof"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shownTexts().last(), QStringLiteral("error in sending pump command pof") + unconfirmed);
}

TEST_F(Commands, RefusedWriteShowsOneBoxUntilASendSucceeds)
{
    LogCapture log;
    driver.writeanswer = false;
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 9f 1")));
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 274 1")));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("error in sending pump command ") + QStringLiteral("rm 13b 4"));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    EXPECT_EQ(log.count(QStringLiteral("error in sending pump command")), 2);
    driver.writeanswer = true;
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    driver.writeanswer = false;
    // A user's write: its box after the handler, so that the rest of the action goes on.
    core::sendpumpcommand(QStringLiteral("wm 13c 5"));
    EXPECT_EQ(dialogs.shown().size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("error in sending pump command wm 13c 5"));
}

// Every action of the user's (a click, a key) whose writes the driver refuses is told in a box of
// its own (the pair of one "Set" in one): a second action while the first one's box is open gets
// its box once that one is answered, boxes come one at a time. What later befalls the writes of an
// action told already (dropped by the driver once it answers again) adds no box.
TEST_F(Commands, EachRefusedUserActionIsToldInOneBoxOfItsOwn)
{
    LogCapture log;
    driver.writeanswer = false;
    const QString told = QStringLiteral("error in sending pump command ");
    core::sendpumpcommand(QStringLiteral("we 1c5 1e"));
    core::sendpumpcommand(QStringLiteral("wm 13c 1e"));
    dialogs.setHoldOpen(true);
    bool second = false;
    int mostopen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostopen = std::max(mostopen, dialogs.openBoxes());
        if (dialogs.openBoxes() == 0)
            return;
        if (!second) {
            // Another "Set" while the first box is open.
            second = true;
            core::sendpumpcommand(QStringLiteral("we 1c5 1f"));
            core::sendpumpcommand(QStringLiteral("wm 13c 1f"));
        }
        dialogs.closeBox();
    });
    watch.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second && dialogs.shown().size() == 2 && dialogs.openBoxes() == 0; }, 5000));
    watch.stop();
    dialogs.setHoldOpen(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(mostopen, 1);
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{told + QStringLiteral("we 1c5 1e"), told + QStringLiteral("we 1c5 1f")}));

    // A "Set" the driver did not confirm (it does not answer): told once; its writes dropped
    // once it answers again add no box.
    driver.writeanswer = true;
    dialogs.clear();
    driver.failing.insert(QStringLiteral("PumpWrite"), core::Error{core::Error::TimedOut, QStringLiteral("late")});
    core::sendpumpcommand(QStringLiteral("we 1c5 20"));
    core::sendpumpcommand(QStringLiteral("wm 13c 20"));
    QCoreApplication::processEvents();
    driver.failing.remove(QStringLiteral("PumpWrite"));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shownTexts().first().startsWith(told + QStringLiteral("we 1c5 20"))) << dialogs.shownTexts().first().toStdString();
    driver.drop({QStringLiteral("we 1c5 20"), QStringLiteral("we 1c5 20"), QStringLiteral("wm 13c 20"), QStringLiteral("wm 13c 20")});
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown().size(), 1);
}

// A user's write the driver took and then dropped (its queue emptied, a line lost under it), or
// refused while it reopens its lost line, goes out again, with the other half of its pair, once
// the pump answers; then the field's value is read back. It went out after all: no box. The
// driver's drops of other commands, and a copy of a write that went out, send nothing again.
TEST_F(Commands, AUsersWriteTheDriverDidNotSendIsSentWholeOnceThePumpAnswers)
{
    struct Case {
        const char *name;
        std::function<void(coretest::FakeDriver &)> miss;
        QStringList sentagain;
    };
    const auto set = [] {
        core::sendpumpcommand(QStringLiteral("we 1c5 1e"));
        core::sendpumpcommand(QStringLiteral("wm 13c 1e"));
        qint16 item = 1;
        core::readpumpitem(item);
    };
    const Case cases[] = {
        {"the second half dropped after the first went out",
         [&](coretest::FakeDriver &d) {
             set();
             d.reply(prcOther, QStringLiteral("we 1c5 1e"), QStringLiteral("write"));
             d.drop({QStringLiteral("we 1c5 1e"), QStringLiteral("rm 115 b"), QStringLiteral("wm 13c 1e"),
                     QStringLiteral("wm 13c 1e"), QStringLiteral("rm 13b 4")});
         },
         {"wm 13c 1e", "rm 13b 4"}},
        {"refused while the line is lost",
         [&](coretest::FakeDriver &d) {
             d.rs232[5] = 99;
             d.writeanswer = false;
             set();
             d.rs232.clear();
             d.writeanswer = true;
         },
         {"we 1c5 1e", "wm 13c 1e", "rm 13b 4"}},
        {"the timer preset's writes dropped",
         [&](coretest::FakeDriver &d) {
             EXPECT_TRUE(core::settimer(10));
             d.drop({QStringLiteral("we 50 0a"), QStringLiteral("we 50 0a"), QStringLiteral("we 51 00"), QStringLiteral("we 51 00"),
                     QStringLiteral("wm 9d 0a"), QStringLiteral("wm 9d 0a"), QStringLiteral("wm 9e 00"), QStringLiteral("wm 9e 00"),
                     QStringLiteral("rm 9b 2"), QStringLiteral("rm 9d 2")});
         },
         {"we 50 0a", "we 51 00", "wm 9d 0a", "wm 9e 00", "rm 9b 2", "rm 9d 2"}},
    };
    state().refresh.refreshenabled = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        c.miss(driver);
        driver.clear();
        QCoreApplication::processEvents();
        // Not known yet whether it goes out: nothing told.
        EXPECT_TRUE(dialogs.shown().isEmpty());
        EXPECT_TRUE(driver.writes().isEmpty());
        // The pump answers again.
        time.advance(1000);
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.writes(), c.sentagain);
        // Carried out: nothing more goes out.
        for (const QString &command : c.sentagain)
            driver.reply(prcOther, command, QStringLiteral("write"));
        time.advance(2000);
        driver.clear();
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(driver.writes().isEmpty());
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

// A user who sets one setting several times while the line is lost (a slip corrected: A, B,
// then A again) finds the last value on the pump: of each setting only its last change goes
// out again, at the place the user gave it among the changes of the other settings.
TEST_F(Commands, SettingsChangedSeveralTimesInOneLossEndWithTheLastValue)
{
    const auto set = [](int minutes) {
        const QString hex = QString::number(minutes, 16);
        core::sendpumpcommand(QStringLiteral("we 1c5 ") + hex);
        core::sendpumpcommand(QStringLiteral("wm 13c ") + hex);
    };
    const auto drop = [](coretest::FakeDriver &d, int minutes) {
        const QString hex = QString::number(minutes, 16);
        d.drop({QStringLiteral("we 1c5 ") + hex, QStringLiteral("we 1c5 ") + hex, QStringLiteral("wm 13c ") + hex,
                QStringLiteral("wm 13c ") + hex});
    };
    struct Case {
        const char *name;
        std::function<void(coretest::FakeDriver &)> changes;
        QStringList sentagain;
    };
    const Case cases[] = {
        {"A, B, A refused while the line is lost",
         [&](coretest::FakeDriver &d) {
             d.rs232[5] = 99;
             d.writeanswer = false;
             for (int minutes : {30, 45, 30}) {
                 set(minutes);
                 time.advance(10);
             }
         },
         {"we 1c5 1e", "wm 13c 1e"}},
        {"A, B taken and dropped by the driver, then A refused",
         [&](coretest::FakeDriver &d) {
             for (int minutes : {30, 45}) {
                 set(minutes);
                 time.advance(10);
             }
             drop(d, 30);
             drop(d, 45);
             d.rs232[5] = 99;
             d.writeanswer = false;
             set(30);
         },
         {"we 1c5 1e", "wm 13c 1e"}},
        {"A refused, B taken, and B's drop told after A again",
         [&](coretest::FakeDriver &d) {
             d.rs232[5] = 99;
             d.writeanswer = false;
             set(30);
             time.advance(10);
             d.rs232.clear();
             d.writeanswer = true;
             set(45);
             time.advance(10);
             d.rs232[5] = 99;
             d.writeanswer = false;
             set(30);
             drop(d, 45);
         },
         {"we 1c5 1e", "wm 13c 1e"}},
        {"another setting between: each its last, in the order given",
         [&](coretest::FakeDriver &d) {
             d.rs232[5] = 99;
             d.writeanswer = false;
             set(30);
             time.advance(10);
             core::sendpumpcommand(QStringLiteral("pof"));
             time.advance(10);
             set(45);
             time.advance(10);
             core::sendpumpcommand(QStringLiteral("pon"));
         },
         {"we 1c5 2d", "wm 13c 2d", "pon"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        driver.rs232.clear();
        driver.writeanswer = true;
        state().driverlink.lostwrites.clear();
        c.changes(driver);
        driver.rs232.clear();
        driver.writeanswer = true;
        driver.clear();
        QCoreApplication::processEvents();
        time.advance(1000);
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.writes(), c.sentagain);
        for (const QString &command : c.sentagain)
            driver.reply(prcOther, command, QStringLiteral("write"));
        time.advance(2000);
    }
}

// The refresh scheduler's reads (and the decoder's) come again by themselves: one the driver
// refuses goes to the log only, whether the driver holds its writes or not and however long,
// so that no box takes the keys from a user typing through a hiccup of the line.
TEST_F(Commands, TheTimedWorksRefusedReadsShowNoBox)
{
    LogCapture log;
    state().refresh.refreshenabled = true;
    const std::pair<const char *, std::function<void()>> holds[] = {
        {"no hold", [] {}},
        {"lost USB-serial port reopened", [&] { driver.rs232[5] = 99; }},
        {"queue drained", [&] { driver.uitsubs = [] { return false; }; }},
    };
    driver.writeanswer = false;
    for (const auto &[name, hold] : holds) {
        SCOPED_TRACE(name);
        driver.rs232.clear();
        driver.uitsubs = nullptr;
        hold();
        driver.clear();
        for (int second = 0; second < 15; ++second) {
            {
                core::DriverBracket tick;
                qint16 item = 1;
                core::readpumpitem(item);
            }
            {
                core::DecodingReply decoding;
                core::sendpumpcommand(QStringLiteral("rm 214 6"));
            }
            QCoreApplication::processEvents();
            time.advance(1000);
        }
        EXPECT_EQ(dialogs.shownTexts(), QStringList());
        EXPECT_EQ(driver.writes().count(QStringLiteral("rm 13b 4")), 15);
    }
    EXPECT_GE(log.count(QStringLiteral("error in sending pump command rm 13b 4")), 45);
}

// Writes kept to go out once the pump answers again (the driver dropped them, or refused them
// while it reopened its lost line) that are not sent after all: each action of the user is told
// in one box, once, with what became of its writes. Another pump's identity, the link going
// down, and no pump confirmed by the driver within its bound all end them; none goes out.
TEST_F(Commands, KeptWritesThatAreNotSentAfterAllAreToldOnceForEachAction)
{
    const QString identity = QStringLiteral("43 13 06 00 42 15 01 02");
    const QString other = QStringLiteral("43 13 06 00 51 15 01 02");
    const auto pair = [](const QString &hex) {
        return QStringList{QStringLiteral("we 1c5 ") + hex, QStringLiteral("we 1c5 ") + hex, QStringLiteral("wm 13c ") + hex,
                           QStringLiteral("wm 13c ") + hex};
    };
    struct Case {
        const char *name;
        bool refusedwhilelost;   // else taken and dropped by the driver
        std::function<void(coretest::FakeDriver &)> end;
        QString outcome;
        bool droppedbyend = false;   // the driver names them dropped only at the end
        QString before = {};         // the identity the user saw (empty: a named pump's)
    };
    const QString erased = QStringLiteral("ff ff ff ff ff ff ff ff");
    const Case cases[] = {
        {"another pump answers", false,
         [&](coretest::FakeDriver &d) {
             core::pumplinkedanew();
             d.reply(prcOther, QStringLiteral("re 80 8"), other);
         },
         QStringLiteral("another pump answers on the line")},
        {"the link goes down", true, [&](coretest::FakeDriver &) { core::detachDriver(); },
         QStringLiteral("the link to the pump driver went down")},
        {"no pump confirmed", false,
         [&](coretest::FakeDriver &d) { emit d.pumpUnknown(1, QStringLiteral("identity not read")); },
         QStringLiteral("the pump on the line could not be identified")},
        // The driver tells of them after the other pump's identity came: they were given for
        // the pump before, and are not sent to this one.
        {"named dropped after another pump answered", false,
         [&](coretest::FakeDriver &d) {
             core::pumplinkedanew();
             d.reply(prcOther, QStringLiteral("re 80 8"), other);
             d.drop(pair(QStringLiteral("1e")) + pair(QStringLiteral("1f")));
         },
         QStringLiteral("another pump answers on the line"), true},
        // An erased identity tells no pump from another: after the link went, whichever erased
        // pump answers may be another one.
        {"an erased pump linked anew", false,
         [&](coretest::FakeDriver &d) {
             core::pumplinkedanew();
             d.reply(prcOther, QStringLiteral("re 80 8"), erased);
         },
         QStringLiteral("the pump's identity names no pump: another one may answer on the line"), false, erased},
        // The same when the driver names them dropped only after the erased pump of the next
        // link answered: given in the link before, they are meant for none of them.
        {"erased, dropped after the next link's identity", false,
         [&](coretest::FakeDriver &d) {
             d.link = 2;
             core::pumplinkedanew();
             d.reply(prcOther, QStringLiteral("re 80 8"), erased);
             d.drop(pair(QStringLiteral("1e")) + pair(QStringLiteral("1f")));
         },
         QStringLiteral("the pump's identity names no pump: another one may answer on the line"), true, erased},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A monitor that shows no pump yet: the identity read is the pump shown.
        state().shown = {};
        link();
        driver.link = 1;
        dialogs.clear();
        driver.reply(prcOther, QStringLiteral("re 80 8"), c.before.isEmpty() ? identity : c.before);
        // Two clicks of "Set", each a pair.
        for (const QString &hex : {QStringLiteral("1e"), QStringLiteral("1f")}) {
            if (c.refusedwhilelost) {
                driver.rs232[5] = 99;
                driver.writeanswer = false;
            }
            core::sendpumpcommand(QStringLiteral("we 1c5 ") + hex);
            core::sendpumpcommand(QStringLiteral("wm 13c ") + hex);
            if (!c.refusedwhilelost && !c.droppedbyend)
                driver.drop(pair(hex));
            QCoreApplication::processEvents();
        }
        driver.rs232.clear();
        driver.writeanswer = true;
        EXPECT_TRUE(dialogs.shown().isEmpty()) << "told before the outcome was known";
        c.end(driver);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shownTexts(),
                  (QStringList{QStringLiteral("error in sending pump command we 1c5 1e\r\nnot sent: ") + c.outcome,
                               QStringLiteral("error in sending pump command we 1c5 1f\r\nnot sent: ") + c.outcome}));
        // Nothing of them goes out afterwards, nor is anything told again.
        driver.clear();
        time.advance(3000);
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(driver.writes().filter(QStringLiteral("13c")).isEmpty()) << driver.writes().join(u',').toStdString();
        link();
        driver.clear();
        time.advance(3000);
        driver.reply(prcOther, QStringLiteral("re 80 8"), identity);
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(driver.writes().filter(QStringLiteral("13c")).isEmpty()) << driver.writes().join(u',').toStdString();
        EXPECT_EQ(dialogs.shown().size(), 2);
    }
}

// A write whose first copy the pump answered before the driver dropped the other (a swap, a
// break after it): the change is made. It is logged so, neither told as not sent nor sent again.
TEST_F(Commands, AWriteWithOneCopyCarriedOutIsNotToldNotSent)
{
    LogCapture log;
    dialogs.clear();
    driver.reply(prcOther, QStringLiteral("re 80 8"), QStringLiteral("43 13 06 00 42 15 01 02"));
    core::sendpumpcommand(QStringLiteral("wm 13c 5"));
    driver.reply(prcOther, QStringLiteral("wm 13c 5"), QStringLiteral("write"));
    driver.drop({QStringLiteral("wm 13c 5")});
    QCoreApplication::processEvents();
    driver.clear();
    time.advance(3000);
    driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_TRUE(driver.writes().filter(QStringLiteral("13c")).isEmpty()) << driver.writes().join(u',').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("is carried out: the pump answered one copy")), 1) << log.lines().join(u'\n').toStdString();
}

// "Set" with no driver linked says so (also while commands are blocked for the lost link); the
// timed work's writes and the user's reads stay in the log.
TEST_F(Commands, AUsersChangeWithoutALinkIsTold)
{
    const QString nolink = QStringLiteral("\r\nno link to the pump driver: not sent");
    core::detachDriver();
    {
        core::DriverBracket bracket;
        core::sendpumpcommand(QStringLiteral("wm 2fa 80"));
    }
    core::sendpumpcommand(QStringLiteral("rm 13b 4"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    struct Case {
        const char *name;
        bool blocked;
        std::function<void()> write;
        QString told;
    };
    const Case cases[] = {
        {"a write", false, [] { core::sendpumpcommand(QStringLiteral("wm 13c 5")); }, QStringLiteral("wm 13c 5")},
        {"a write while commands are blocked", true, [] { core::sendpumpcommand(QStringLiteral("we 1c5 5")); },
         QStringLiteral("we 1c5 5")},
        {"the pump switched off", false, [] { core::sendpumpcommandnow(QStringLiteral("pof")); }, QStringLiteral("pof")},
        {"the timer preset", false, [] { EXPECT_FALSE(core::settimer(90)); }, QStringLiteral("we 50 5a")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        state().link.blockpumpcommands = c.blocked;
        c.write();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command ") + c.told + nolink});
    }
}

TEST_F(Commands, CommandsDroppedWhileThePumpIsResetShowNoBox)
{
    LogCapture log;
    driver.writeanswer = false;
    state().link.deferredaction = 99;
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 280 7")));
    EXPECT_FALSE(core::sendpumpcommandnow(QStringLiteral("rm 13b 4")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("error in sending pump command")), 2);
    // Refused outside a reset: the box as before.
    state().link.deferredaction = 0;
    EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 280 7")));
    ASSERT_EQ(dialogs.shown().size(), 1);
}

TEST_F(Commands, BracketHoldsTheDriverAndItsBoxes)
{
    driver.writeanswer = false;
    driver.clear();
    {
        core::DriverBracket outer;
        {
            core::DriverBracket inner;
            // The tick's read comes again by itself: logged, no box. Its write is told.
            core::sendpumpcommand(QStringLiteral("rm 13b 4"));
            core::sendpumpcommand(QStringLiteral("wm 13c 5"));
        }
        EXPECT_TRUE(dialogs.shown().isEmpty());   // not while the driver holds its sending
        EXPECT_EQ(driver.calls.mid(0, 3), (QStringList{QStringLiteral("blokdriverevents 1"), QStringLiteral("PumpWrite rm 13b 4"),
                                                       QStringLiteral("PumpWrite wm 13c 5")}));
    }
    EXPECT_EQ(driver.calls.last(), QStringLiteral("blokdriverevents 0"));
    // Shown once the bracket has let the driver go and control is back in the event loop.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    core::passevents();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command wm 13c 5")});

    // A link dropped inside: the old driver is not released (its bracket went with the link).
    driver.clear();
    {
        core::DriverBracket bracket;
        core::detachDriver();
    }
    EXPECT_EQ(driver.calls, QStringList{QStringLiteral("blokdriverevents 1")});
    link();
    driver.clear();
    {
        core::DriverBracket bracket;
        core::detachDriver();
        link();
    }
    EXPECT_EQ(driver.calls.filter(QStringLiteral("blokdriverevents")), QStringList{QStringLiteral("blokdriverevents 1")});
    // Without a link the bracket does nothing at all.
    core::detachDriver();
    driver.clear();
    { core::DriverBracket bracket; }
    EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(Commands, ARefusalWhileTheDriverHoldsWritesGetsItsBoxOnlyWhenItLasts)
{
    struct Case {
        const char *name;
        std::function<void(coretest::FakeDriver &, core::SharedState &)> hold;
        QString userwrite;   // the box of a user's write refused meanwhile
    };
    const QString refused = QStringLiteral("error in sending pump command we 1c5 1e");
    const Case cases[] = {
        // Kept to go out once the line is back: told only if it does not.
        {"lost USB-serial port reopened", [](coretest::FakeDriver &d, core::SharedState &) { d.rs232[5] = 99; }, {}},
        {"queue drained", [](coretest::FakeDriver &d, core::SharedState &) { d.uitsubs = [] { return false; }; }, refused},
        {"pump reset", [](coretest::FakeDriver &, core::SharedState &st) { st.link.deferredaction = 99; }, refused},
    };
    driver.writeanswer = false;
    // A new run of refusals, nobody told yet.
    const auto newrun = [&] {
        state().driverlink.refusedsince = false;
        state().driverlink.refusedboxshown = false;
        state().driverlink.lostwrites.clear();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString &userwrite = c.userwrite;
        dialogs.clear();
        driver.rs232.clear();
        driver.uitsubs = nullptr;
        state().link.deferredaction = 0;
        newrun();
        c.hold(driver, state());
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
            // A user's write (the pair of "Set") is told at once, once for the run.
            if (i == 3) {
                EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("we 1c5 1e")));
                EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("wm 13c 1e")));
                QCoreApplication::processEvents();
                EXPECT_EQ(dialogs.shownTexts(), userwrite.isEmpty() ? QStringList() : QStringList{userwrite});
            }
            time.advance(1000);
        }
        const QStringList told = userwrite.isEmpty() ? QStringList() : QStringList{userwrite};
        EXPECT_EQ(dialogs.shownTexts(), told);
        // Past 10 s the hold is more than a hiccup: one box, and no more of them.
        time.advance(500);
        core::sendpumpcommand(QStringLiteral("rm 13b 4"));
        core::sendpumpcommand(QStringLiteral("rm 13b 4"));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shownTexts(), told + QStringList{QStringLiteral("error in sending pump command rm 13b 4")});

        // The hold ends right after a refusal, before the driver is asked whether it holds (the
        // last refusal of a recovery): the read goes once more, is taken, and nobody is asked.
        dialogs.clear();
        newrun();
        c.hold(driver, state());
        EXPECT_FALSE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
        bool ended = false;
        driver.onwrite = [&](const QString &) {
            if (ended)
                return;
            ended = true;
            driver.rs232.clear();
            driver.uitsubs = nullptr;
            state().link.deferredaction = 0;
        };
        driver.oncall = [&](const QString &call) {
            if (ended && call.startsWith(QLatin1String("PumpWrite ")))
                driver.writeanswer = true;
        };
        driver.clear();
        EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shownTexts(), QStringList());
        EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("rm 13b 4"), QStringLiteral("rm 13b 4")}));
        EXPECT_FALSE(state().driverlink.refusedsince);
        driver.onwrite = nullptr;
        driver.oncall = nullptr;
        driver.writeanswer = false;
    }
    // Without a hold of the driver a refusal gets its box at once; a command that goes out
    // again ends the run of refusals.
    dialogs.clear();
    driver.rs232.clear();
    driver.uitsubs = nullptr;
    state().link.deferredaction = 0;
    driver.writeanswer = true;
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 13b 4")));
    driver.writeanswer = false;
    core::sendpumpcommand(QStringLiteral("rm 13c 1"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in sending pump command rm 13c 1")});
}

TEST_F(Commands, WhileTheDriversQueueIsLongTheTimedReadsWaitAndTheUsersCommandsGo)
{
    state().refresh.refreshenabled = true;
    // Reads of the timed work (a tick, the decoder) may go without waiting for the driver's
    // answer; a button's read waits for it.
    const auto timedread = [](const QString &text) {
        core::DriverBracket bracket;
        return core::sendpumpcommand(text);
    };
    {
        core::DecodingReply decoding;
        EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 214 6")));
    }
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 280 7")));
    EXPECT_EQ(driver.reads, QStringList{QStringLiteral("rm 214 6")});
    driver.reply(prcOther, QStringLiteral("rm 214 6"), QStringLiteral("00 00 00 00 00 00"));
    driver.reply(prcOther, QStringLiteral("rm 280 7"), QStringLiteral("00 00 00 00 00 00 00"));

    // Twelve of the monitor's reads wait in the driver's queue. A pump that does not answer at
    // all costs the driver nothing per read: they go on.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(timedread(QStringLiteral("rm %1 1").arg(0x300 + i, 0, 16)));
    time.advance(2000);
    EXPECT_TRUE(timedread(QStringLiteral("rm 9f 1")));
    // It answers, slowly: eleven wait now, the oldest for 2 s.
    driver.reply(prcOther, QStringLiteral("rm 300 1"), QStringLiteral("00"));
    driver.clear();
    EXPECT_FALSE(timedread(QStringLiteral("rm 9f 1")));
    state().refresh.refreshcounters[1] = 1;
    core::refreshtick();
    qint16 next = 0;
    core::readpumpitem(next);
    EXPECT_EQ(state().refresh.refreshcounters[1], 1);   // held, not read
    EXPECT_EQ(driver.writes(), QStringList());
    // The user's write and a button's read go, behind the queue.
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("wm 13c 1e")));
    EXPECT_TRUE(core::sendpumpcommand(QStringLiteral("rm 280 7")));
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 13c 1e"), QStringLiteral("rm 280 7")}));

    // Replies to its own commands shorten it; a poll's reply says the driver's queue was empty.
    driver.reply(prcOther, QStringLiteral("rm 301 1"), QStringLiteral("00"));
    EXPECT_FALSE(timedread(QStringLiteral("rm 9f 1")));
    driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
    driver.clear();
    EXPECT_TRUE(timedread(QStringLiteral("rm 9f 1")));
    core::refreshtick();
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("rm 9f 1"), QStringLiteral("rm 13b 4")}));
}

TEST_F(Commands, ReadEepromAnsweredInTheFirstSecond)
{
    answerReads(300, 0x21);
    time.run();
    const qint64 start = time.now();
    EXPECT_EQ(core::readeeprom(0x1C6, 16), 0x21);
    EXPECT_LT(time.now() - start, 400);
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("re 1c6 10")});
    EXPECT_EQ(state().replies.pendingreadcommand, QStringLiteral("re 1c6 10"));
    EXPECT_EQ(state().replies.readreplybytes[15], 0x21 + 15);
}

TEST_F(Commands, ReadEepromOfMoreThanSixteenBytes)
{
    answerReads(50, 0x80);
    time.run();
    EXPECT_EQ(core::readeeprom(0x10, 32), 0x80);
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("re 10 20")});
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(state().replies.readreplybytes[std::size_t(k)], 0x80 + k) << k;
}

TEST_F(Commands, ReadEepromGivesUpAfterFiveSeconds)
{
    time.run();
    const qint64 start = time.now();
    EXPECT_EQ(core::readeeprom(0x80, 8), -1);
    const qint64 took = time.now() - start;
    EXPECT_GT(took, 5000);
    EXPECT_LT(took, 5200);
    EXPECT_EQ(state().replies.readreplybytes[0], -1);
    const qsizetype sends = driver.writes().size();
    EXPECT_TRUE(sends == 5 || sends == 6) << sends;
    EXPECT_EQ(driver.writes().first(), QStringLiteral("re 80 8"));
}

TEST_F(Commands, ReadEepromTakesAReplyToAnEarlierSend)
{
    // The reply comes 2.5 s after each send: the answer to the first send arrives after the
    // second send and still counts.
    answerReads(2500, 0x33);
    time.run();
    EXPECT_EQ(core::readeeprom(0x40, 1), 0x33);
    EXPECT_GE(driver.writes().size(), 2);
    EXPECT_LE(driver.writes().size(), 3);
}

TEST_F(Commands, ReadEepromIgnoresAStaleAnswerAndABadReply)
{
    // A stale answer of an earlier identical read does not end a new one.
    state().replies.pendingreadcommand = QStringLiteral("re 40 1");
    state().replies.answeredreadcommand = QStringLiteral("re 40 1");
    // The first reply is garbled (the decoder's error), the second good.
    int replies = 0;
    driver.onwrite = [&](const QString &command) {
        const QString data = replies++ == 0 ? QStringLiteral("zz") : QStringLiteral("07");
        time.at(100, [this, command, data] { driver.reply(prcOther, command, data); });
    };
    time.run();
    const qint64 start = time.now();
    EXPECT_EQ(core::readeeprom(0x40, 1), 7);
    EXPECT_GT(time.now() - start, 1000);   // answered only after the resend
    EXPECT_EQ(driver.writes().size(), 2);
}

TEST_F(Commands, TakeReadReplyOnlyForThePendingCommand)
{
    state().replies.pendingreadcommand = QStringLiteral("re 1c6 2");
    EXPECT_TRUE(core::takereadreply(QStringLiteral("re 1c6 3"), QStringLiteral("01 02 03")).ok());
    EXPECT_TRUE(state().replies.answeredreadcommand.isEmpty());
    EXPECT_TRUE(core::takereadreply(QStringLiteral("re 1c6 2"), QStringLiteral("0a 0b")).ok());
    EXPECT_EQ(state().replies.answeredreadcommand, QStringLiteral("re 1c6 2"));
    EXPECT_EQ(state().replies.readreplybytes[1], 11);
    state().replies.pendingreadcommand.clear();
    state().replies.answeredreadcommand.clear();
    EXPECT_TRUE(core::takereadreply(QString(), QStringLiteral("zz")).ok());
    EXPECT_TRUE(state().replies.answeredreadcommand.isEmpty());
}

TEST_F(Commands, WaitDriverQueueRestoresTheBlockFlagOnEveryExit)
{
    struct Case {
        const char *what;
        bool blocked;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"empty queue", false, [] {}},
        {"empty queue, already blocked", true, [] {}},
        {"asking fails", false, [this] { driver.failing.insert(QStringLiteral("SendCommandWaiting"), core::Error{5, {}}); }},
        {"no link", false, [] { core::detachDriver(); }},
        {"driver gone", true, [this] { driver.vanish(); }},
    };
    time.run();
    for (const Case &c : cases) {
        state().link.blockpumpcommands = c.blocked;
        c.setup();
        const qint64 start = time.now();
        core::waitdriverqueue();
        EXPECT_EQ(state().link.blockpumpcommands, c.blocked) << c.what;
        EXPECT_LT(time.now() - start, 50) << c.what;
        EXPECT_TRUE(dialogs.shown().isEmpty()) << c.what;
    }
}

TEST_F(Commands, WaitDriverQueueAsksEvery20MsUntilEmpty)
{
    // 20 queued writes leave the driver one every 28 ms.
    const qint64 start = time.now();
    driver.waiting = [&] { return qint32(qMax<qint64>(0, 20 - (time.now() - start) / 28)); };
    bool blockedMeanwhile = false;
    time.every(100, [&] { blockedMeanwhile = blockedMeanwhile || state().link.blockpumpcommands; });
    time.run();
    core::waitdriverqueue();
    const qint64 took = time.now() - start;
    EXPECT_GE(took, 20 * 28);
    EXPECT_LT(took, 20 * 28 + 40);
    EXPECT_TRUE(blockedMeanwhile);
    EXPECT_FALSE(state().link.blockpumpcommands);
    const qsizetype asks = driver.calls.count(QStringLiteral("SendCommandWaiting"));
    EXPECT_NEAR(double(asks), took / 20.0, 3);
}

TEST_F(Commands, WaitDriverQueueGivesUpAfterFiveSeconds)
{
    driver.waitingcommands = 3;
    time.run();
    const qint64 start = time.now();
    core::waitdriverqueue();
    EXPECT_GT(time.now() - start, 5000);
    EXPECT_LT(time.now() - start, 5100);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("waits are NOT 0  = :3\r\ntry to continue"));
    EXPECT_TRUE(dialogs.shown()[0].title.isEmpty());
    EXPECT_FALSE(state().link.blockpumpcommands);
}

TEST_F(Commands, WaitsRunTheirFullTimeAlsoOverMidnight)
{
    for (const QTime &at : {QTime(10, 0), QTime(23, 59, 59, 500)}) {
        time.clock().setTimeOfDay(at);
        time.run();
        qint64 start = time.now();
        core::waitseconds(2);
        // The events it passes first take a virtual millisecond here.
        EXPECT_NEAR(double(time.now() - start), 2000, 1) << at.toString().toStdString();
        start = time.now();
        core::waitsecondsfast(0.5f);
        EXPECT_EQ(time.now() - start, 500);
        time.stop();
        // waitbusy runs no events: the clock moves by itself.
        start = time.now();
        core::waitbusy(1.5f);
        EXPECT_EQ(time.now() - start, 1500);
    }
}

TEST_F(Commands, WaitTenthPacesToTheNextTenth)
{
    time.run();
    core::waittenth();
    const qint64 first = time.now();
    core::waittenth();
    const qint64 second = time.now();
    EXPECT_GT(second, first);
    EXPECT_LE(second - first, 100);
    core::waittenth();
    EXPECT_EQ(time.now() - second, 100);   // calls in a row are a tenth apart

    state().replies.factsetuprunning = true;
    const qint64 before = time.now();
    core::waittenth();
    core::waittenth();
    EXPECT_EQ(time.now(), before);
}

// While the monitor makes its link again by itself after its driver went, a user's change is
// kept for the pump the monitor showed: it goes out once the new link has read that pump's
// identity, with no box; it is told when another pump answers, when the monitor gives the link
// up, or at once when no pump was shown before. Also a change whose call failed as the driver
// ended, a moment before the monitor learnt of it (its bus name gone, the link not dropped yet).
TEST_F(Commands, AUsersChangeWhileTheLinkIsMadeAgainGoesToThePumpShownBefore)
{
    enum class Click {
        Dropped,   // the link dropped already
        Gone,      // the driver gone, its link not dropped yet
        Ended,     // the driver ended, not known yet: the call fails
    };
    const QString ours = QStringLiteral("43 13 06 00 42 15 01 02");
    const QString other = QStringLiteral("43 13 06 00 51 15 01 02");
    const QString told = QStringLiteral("error in sending pump command we 1c5 1e\r\n");
    struct Case {
        const char *name;
        bool pumpshown;
        Click click;
        std::function<void(coretest::FakeDriver &)> then;
        bool sent;
        QString box;
    };
    const Case cases[] = {
        {"the same pump on the new link", true, Click::Dropped,
         [&](coretest::FakeDriver &d) {
             link();
             d.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
         },
         true, {}},
        {"clicked as the driver went, the same pump on the new link", true, Click::Gone,
         [&](coretest::FakeDriver &d) {
             link();
             d.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
         },
         true, {}},
        {"clicked as the driver ended, the same pump on the new link", true, Click::Ended,
         [&](coretest::FakeDriver &d) {
             link();
             d.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
         },
         true, {}},
        {"clicked as the driver ended, another pump on the new link", true, Click::Ended,
         [&](coretest::FakeDriver &d) {
             link();
             d.reply(prcPumpSerial, QStringLiteral("re 80 8"), other);
         },
         false, told + QStringLiteral("not sent: another pump answers on the line")},
        {"clicked as the driver ended, the link given up", true, Click::Ended,
         [](coretest::FakeDriver &) { core::setrelinking(false); }, false,
         told + QStringLiteral("not sent: the link to the pump driver went down")},
        {"another pump on the new link", true, Click::Dropped,
         [&](coretest::FakeDriver &d) {
             link();
             d.reply(prcPumpSerial, QStringLiteral("re 80 8"), other);
         },
         false, told + QStringLiteral("not sent: another pump answers on the line")},
        {"the link given up", true, Click::Dropped, [](coretest::FakeDriver &) { core::setrelinking(false); }, false,
         told + QStringLiteral("not sent: the link to the pump driver went down")},
        {"a new driver that finds no pump", true, Click::Dropped,
         [&](coretest::FakeDriver &) {
             link();
             state().link.nopump = true;
             core::setrelinking(false);
             state().link.nopump = false;
         },
         false, told + QStringLiteral("not sent: the link to the pump driver went down")},
        {"no pump shown before", false, Click::Dropped, [](coretest::FakeDriver &) {}, false,
         told + QStringLiteral("no link to the pump driver: not sent")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::setrelinking(false);
        state().shown = {};
        link();
        if (c.pumpshown)
            driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
        dialogs.clear();
        // The driver goes: the monitor makes the link again.
        if (c.click != Click::Ended)
            core::setrelinking(true);
        if (c.click == Click::Gone)
            driver.vanish();
        else if (c.click == Click::Dropped)
            core::detachDriver();
        else
            driver.failing.insert(QStringLiteral("PumpWrite"), core::Error::noDriver());
        core::sendpumpcommand(QStringLiteral("we 1c5 1e"));
        core::sendpumpcommand(QStringLiteral("wm 13c 1e"));
        core::setrelinking(true);
        core::detachDriver();
        driver.failing.clear();
        driver.back();
        QCoreApplication::processEvents();
        if (c.pumpshown) {
            EXPECT_TRUE(dialogs.shown().isEmpty()) << "told before the outcome was known";
        }
        driver.clear();
        c.then(driver);
        // The link stands or is given up: boxes held meanwhile come.
        core::setrelinking(false);
        time.advance(1000);
        driver.reply(prcAnalogValues, QStringLiteral("rm 80 10"), QStringLiteral("00"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.writes().contains(QStringLiteral("we 1c5 1e")), c.sent) << driver.writes().join(u',').toStdString();
        EXPECT_EQ(driver.writes().contains(QStringLiteral("wm 13c 1e")), c.sent);
        EXPECT_EQ(dialogs.shownTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    }
    core::setrelinking(false);
}

} // namespace
