// The driver link where the fake driver shows what the real one cannot: failing calls, a
// driver that never finishes a request, information that comes late, timings of the
// deferred-action timer.
#include "mainwindowfixture.h"

#include "calibrateformbase.h"
#include "standinlog.h"

#include "panelmodel.h"

#include "driverenums.h"

#include "qtprint.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace mwtest {
namespace {

using mainwindow::frmPump;
using platform::Answer;

class Link : public MainWindowTest {
public:
    Link() { pump.start(); }
    // Virtual times of each call of member from now on.
    QList<qint64> &timesof(const QString &member)
    {
        driver.oncall = [this, member](const QString &call) {
            if (call == member)
                times << time.now();
        };
        return times;
    }
    frmPump *loaded()
    {
        frmPump *w = load();
        EXPECT_TRUE(core::shared().link.pumpinitialised);
        stopmastertimer();
        dialogs.clear();
        driver.clear();
        mainwindow::standincalls().clear();
        return w;
    }
    QList<qint64> times;
};

const QString DriverInitBox = QStringLiteral("NO COM port found on this computer.\r\n\r\nError 5 in starting driver");

TEST_F(Link, FailingPortReadAsksAndOkTriesAgain)
{
    int reads = 0;
    driver.failing[QStringLiteral("RS232Get")] = core::Error::invalidArgument();
    driver.oncall = [&](const QString &call) {
        if (call == QStringLiteral("RS232Get 5") && ++reads == 2)
            driver.failing.remove(QStringLiteral("RS232Get"));
    };
    dialogs.queueAnswer(Answer::Ok);
    frmPump *w = load();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(DriverInitBox)) << dialogs.shown()[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown()[0].text.endsWith(QStringLiteral("and then retry to start Kaliver.)")));
    EXPECT_EQ(dialogs.shown()[0].buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));
    EXPECT_TRUE(core::shared().frmPump.testdriverwasfalse);
    EXPECT_TRUE(core::shared().link.pumpinitialised);

    // The end reminds of the driver's error window.
    dialogs.clear();
    w->Form_Terminate();
    EXPECT_EQ(dialogs.shownTexts(),
              QStringList{QStringLiteral("Do not forget to close the errorwindow of hadrel.exe, if this is on screen, or in the taskbar below")});
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(Link, FailingPortReadCancelLeavesTheLinkAsItIs)
{
    driver.failing[QStringLiteral("RS232Get")] = core::Error::invalidArgument();
    dialogs.queueAnswer(Answer::Cancel);
    frmPump *w = load();
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(driver.calls.count(QStringLiteral("RS232Get 5")), 1);
    EXPECT_TRUE(w->comportbox->isVisible());
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_TRUE(core::shared().link.startupdone);
}

TEST_F(Link, PortInUseOutsideTheList)
{
    struct Case {
        int port;
        int index;
        QStringList boxes;
    };
    const Case cases[] = {
        {99, -1, {}},   // the driver recovers a lost USB-serial port
        {17, -1, {}},
        {16, 15, {}},
        {0, 0, {QStringLiteral(" NO COM port found on this computer.\r\n\r\n !!   start without pump  !!")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        driver.rs232[5] = c.port;
        dialogs.clear();
        frmPump *w = load();
        w->Form_Load();
        EXPECT_EQ(w->comportbox->currentIndex(), c.index);
        EXPECT_EQ(dialogs.shownTexts(), c.boxes);
        EXPECT_EQ(core::shared().link.deferredaction, 0);
    }
}

TEST_F(Link, InformationThatComesOnlyAtTheLastReadIsKept)
{
    for (const bool arrives : {true, false}) {
        SCOPED_TRACE(arrives);
        int infos = 0;
        driver.oncall = [&](const QString &call) {
            if (call != QStringLiteral("PumpInfo"))
                return;
            ++infos;
            // The first read links; the next ten find nothing; the eleventh of the wait finds
            // the text when it arrives.
            driver.info = infos == 1 || (arrives && infos == 12) ? FakePump::info() : QString();
        };
        frmPump *w = load();
        if (arrives) {
            EXPECT_EQ(core::shared().pump.pumpinfostring, FakePump::info());
        } else {
            w->Form_Load();
            EXPECT_EQ(core::shared().pump.pumpinfostring, QStringLiteral("----"));
            EXPECT_EQ(w->PumpInfoBox->toPlainText(), QStringLiteral("----"));
        }
        EXPECT_EQ(infos, 12);
        infos = 0;
    }
}

// A driver that has not answered since a call timed out (a loaded machine) answers nothing of
// the pump's: the information reads wait for it, up to 20 s, instead of taking its silence for
// a pump without information (which a pump in its bootloader would never be asked about again).
TEST_F(Link, InformationReadsWaitForADriverSilentSinceATimeOut)
{
    struct Case {
        const char *name;
        int silent;           // reads after the linking one that time out, the driver silent
        const char *kept;     // the information text at the end
    };
    const Case cases[] = {
        {"answers after 6 s", 30, "info"},
        {"silent for good: given up after 20 s and ten reads more", 10000, "----"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int infos = 0;
        qint64 start = 0;
        qint64 last = 0;
        driver.oncall = [&](const QString &call) {
            if (call != QStringLiteral("PumpInfo"))
                return;
            ++infos;
            if (infos == 1)
                start = time.now();
            last = time.now();
            const bool silent = infos > 1 && infos <= 1 + c.silent;
            driver.unanswered = silent;
            if (silent)
                driver.failing.insert(QStringLiteral("PumpInfo"), core::Error{core::Error::TimedOut, QStringLiteral("timed out")});
            else
                driver.failing.remove(QStringLiteral("PumpInfo"));
            driver.info = FakePump::info();
        };
        frmPump *w = load();
        if (&c != cases)
            w->Form_Load();   // a new start of the loaded window
        const QString expected = QString::fromLatin1(c.kept) == QStringLiteral("info") ? FakePump::info() : QString::fromLatin1(c.kept);
        EXPECT_EQ(core::shared().pump.pumpinfostring, expected);
        if (c.silent > 1000) {
            // Not for ever: the wait ends after 20 s, and the ten reads that count follow.
            EXPECT_GE(infos, 1 + 100);
            EXPECT_LE(infos, 1 + 100 + 12);
            EXPECT_GE(last - start, 20000);
            EXPECT_LT(last - start, 25000);
        }
        driver.oncall = nullptr;
        driver.failing.remove(QStringLiteral("PumpInfo"));
        driver.unanswered = false;
    }
}

TEST_F(Link, PortChangeWaitsWhileTheDriverWorks)
{
    frmPump *w = loaded();
    driver.pendingsubs = 3;
    QList<qint64> &calls = timesof(QStringLiteral("isuitsubs"));
    const qint64 start = time.now();
    driver.rs232[5] = 3;
    // The window stays where it is.
    const QPoint place = w->pos();
    w->comportbox->setCurrentIndex(2);
    EXPECT_EQ(driver.calls.filter(QStringLiteral("SETCommPort")), QStringList{QStringLiteral("SETCommPort 3")});
    EXPECT_EQ(w->pos(), place);
    EXPECT_EQ(w->PumpInfoBox->toPlainText(), QStringLiteral("searching pump ....."));
    // The activity marker's label takes its text from the panel when it paints.
    EXPECT_EQ(w->panelmodel().text(QStringLiteral("combusylabel")), QStringLiteral("..testing.."));
    EXPECT_TRUE(core::shared().link.nopump);
    ASSERT_TRUE(waitfor([] { return core::shared().link.deferredaction == 0; }));
    ASSERT_EQ(calls.size(), 4);
    EXPECT_NEAR(calls[0] - start, 500, 20);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(calls[i] - calls[i - 1], 200, 20);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 3"));
    EXPECT_FALSE(core::shared().link.nopump);
}

TEST_F(Link, ClicksWhileAnActionWaitsOrWithoutDriverChangeNothing)
{
    frmPump *w = loaded();
    driver.uitsubs = [] { return false; };
    w->comportbox->setCurrentIndex(4);
    ASSERT_EQ(core::shared().link.deferredaction, 1);
    w->comportbox->setCurrentIndex(6);
    EXPECT_EQ(driver.calls.filter(QStringLiteral("SETCommPort")), QStringList{QStringLiteral("SETCommPort 5")});
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));
    EXPECT_EQ(core::shared().frmPump.selectedcomport, 5);

    // The link dropped: no driver object to hand a port to.
    w->VerzetFocustimer.stop();
    core::shared().link.deferredaction = 0;
    w->DriverDisconnect();
    driver.clear();
    w->comportbox->setCurrentIndex(8);
    EXPECT_TRUE(driver.calls.filter(QStringLiteral("SETCommPort")).isEmpty());
    EXPECT_EQ(core::shared().link.deferredaction, 0);
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));
}

TEST_F(Link, APortChangeWhoseDriverWentAwayEndsWithoutALink)
{
    frmPump *w = loaded();
    driver.uitsubs = [] { return false; };
    w->comportbox->setCurrentIndex(4);
    ASSERT_EQ(core::shared().link.deferredaction, 1);
    // The driver goes without a word (its going not heard yet): the action ends through the
    // disconnect, never "linked" without a driver.
    driver.blockSignals(true);
    driver.vanish();
    driver.blockSignals(false);
    ASSERT_TRUE(waitfor([] { return core::shared().link.deferredaction == 0; }, 5000));
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(core::shared().link.linknotready);
    EXPECT_TRUE(core::shared().link.blockpumpcommands);
    EXPECT_FALSE(dialogs.shownTexts().contains(QStringLiteral("COM: 5 is NO pump")));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Link, ADriverThatGoesAwayIsLinkedAgainAfterTheRestartsPauses)
{
    frmPump *w = loaded();
    driver.uitsubs = [] { return false; };
    w->comportbox->setCurrentIndex(4);
    ASSERT_EQ(core::shared().link.deferredaction, 1);
    const qint64 gone = time.now();
    driver.vanish();
    // At once: nothing decoded, "NO communication" shown.
    EXPECT_TRUE(core::shared().link.linknotready);
    EXPECT_TRUE(w->panelmodel().visible(QStringLiteral("nocommlabel(0)")));
    driver.back();   // the bus starts a new driver when the link is made again
    driver.uitsubs = nullptr;
    ASSERT_TRUE(waitfor([&] { return connections.created == 2 && core::shared().link.startupdone; }, 30000));
    // 1 s of the disconnect and 3 s before the start-up.
    EXPECT_GE(time.now() - gone, 4000);
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_TRUE(core::shared().link.pumpinitialised);
    EXPECT_EQ(core::shared().link.deferredaction, 0);
    EXPECT_FALSE(dialogs.shownTexts().contains(QStringLiteral("COM: 5 is NO pump")));
}

// No pump is known without a driver: the version, and the rows the oldest firmware lacks with
// their "Set", go at once when the driver goes, not at the end of the link made again.
TEST_F(Link, ADriverThatGoesAwayTakesTheVersionWithItAtOnce)
{
    frmPump *w = loaded();
    const panel::PanelModel &m = w->panelmodel();
    ASSERT_TRUE(waitfor([] { return core::shared().pump.firmwareversion == 863; }, 10000));
    ASSERT_TRUE(m.visible(QStringLiteral("pumptoolongframe")));
    driver.vanish();
    EXPECT_EQ(core::shared().pump.firmwareversion, 0);
    EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe")));
    EXPECT_EQ(m.text(QStringLiteral("sfversielabel")), QString());
}

TEST_F(Link, ALostLinkIsTriedAgainSlowlyAfterItsQuickAttemptsUntilItStandsOrAWindowTakesThePort)
{
    frmPump *w = loaded();
    // The driver's program cannot be started for four minutes.
    QList<qint64> creates;
    connections.oncreate = [&] { creates << time.now(); };
    connections.createanswer = core::Error{-1, QStringLiteral("the driver cannot be started")};
    const qint64 gone = time.now();
    driver.vanish();
    time.at(240000, [&] {
        connections.createanswer = {};
        driver.back();
    });
    ASSERT_TRUE(waitfor([] { return !core::shared().link.nopump && core::shared().link.startupdone; }, 400000));
    const qint64 back = gone + 240000;
    // Attempts: a start-up at most 10 s apart for the quick ones, then every 30 s (plus the
    // start-up's own pauses); the link within one slow period after the driver can be had.
    QList<qint64> attempts;
    for (qint64 t : std::as_const(creates)) {
        if (attempts.isEmpty() || t - attempts.last() > 1000)
            attempts << t;
    }
    ASSERT_GE(attempts.size(), 10);
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(attempts[i] - attempts[i - 1], 10000) << i;
    for (int i = 5; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], 30000) << i;
        EXPECT_LT(attempts[i] - attempts[i - 1], 60000) << i;
    }
    EXPECT_LT(time.now() - back, 45000);
    EXPECT_TRUE(core::shared().link.pumpinitialised);

    // Lost again; once its quick attempts are over a firmware window takes the port: no driver
    // is asked for behind its back any more.
    connections.createanswer = core::Error{-1, QStringLiteral("the driver cannot be started")};
    creates.clear();
    driver.vanish();
    ASSERT_TRUE(waitfor([&] { return creates.size() >= 10; }, 120000));
    ASSERT_TRUE(waitfor([&] { return time.now() - creates.last() > 5000; }, 20000));
    EXPECT_TRUE(w->waitportfree(0));
    const qsizetype asked = creates.size();
    const qint64 taken = time.now();
    ASSERT_FALSE(waitfor([&] { return creates.size() > asked; }, 120000));
    EXPECT_GE(time.now() - taken, 120000);
}

TEST_F(Link, APortTestWhoseDriverCannotBeHadAfterwardsMakesTheLinkAgainLater)
{
    frmPump *w = loaded();
    // The driver lets the port go and cannot be started again at the test's end.
    connections.createanswer = core::Error{-1, QStringLiteral("the driver cannot be started")};
    w->testportbutton_Click();
    EXPECT_TRUE(core::shared().link.nopump);
    // Once it can, the link is made by itself.
    connections.createanswer = {};
    driver.back();
    EXPECT_TRUE(waitfor([] { return !core::shared().link.nopump && core::shared().link.startupdone; }, 60000))
        << logtext().toStdString();
}

TEST_F(Link, DriverThatNeverFinishesEndsEachActionAfterAMinute)
{
    const QString gaveup = QStringLiteral("the pump driver did not finish its task, continuing without it");
    frmPump *w = loaded();
    driver.uitsubs = [] { return false; };
    auto *c = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));

    // 1: the port change finishes as usual.
    const qint64 start = time.now();
    w->comportbox->setCurrentIndex(4);
    ASSERT_TRUE(waitfor([] { return core::shared().link.deferredaction == 0; }, 70000));
    EXPECT_GE(time.now() - start, 60000);
    EXPECT_LT(time.now() - start, 61000);
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{gaveup, QStringLiteral("COM: 5 is NO pump")}));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    EXPECT_FALSE(core::shared().link.nopump);

    // 2: the factory setup is dropped.
    dialogs.clear();
    c->CalM00button->setEnabled(false);
    core::shared().link.blockpumpcommands = true;
    core::shared().link.deferredaction = 2;
    w->startVerzetFocustimer(200);
    ASSERT_TRUE(waitfor([] { return core::shared().link.deferredaction == 0; }, 70000));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{gaveup});
    EXPECT_TRUE(c->CalM00button->isEnabled());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_FALSE(mainwindow::standincalls().contains(QStringLiteral("calibrateform.doeM00factsetup")));

    // 99: a call that fails ends it at once, and the monitor starts again.
    dialogs.clear();
    driver.uitsubs = nullptr;
    driver.failing[QStringLiteral("isuitsubs")] = core::Error{-1, QStringLiteral("gone")};
    core::shared().link.deferredaction = 99;
    const qint64 armed = time.now();
    w->startVerzetFocustimer(4000);
    ASSERT_TRUE(waitfor([] { return core::shared().link.deferredaction == 0 && core::shared().link.startupdone; }));
    EXPECT_LT(time.now() - armed, 15000);
    EXPECT_EQ(dialogs.shownTexts().first(), gaveup);
    EXPECT_EQ(connections.created, 2);
}

TEST_F(Link, FactorySetupRunsAfterTheDrainThenAsksForTheReset)
{
    frmPump *w = loaded();
    auto *c = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    c->CalM00button->setEnabled(false);
    core::shared().link.blockpumpcommands = true;
    core::shared().link.deferredaction = 2;
    driver.pendingsubs = 2;
    w->startVerzetFocustimer(200);
    ASSERT_TRUE(waitfor([] { return mainwindow::standincalls().contains(QStringLiteral("calibrateform.restartbutton_Click")); }));
    EXPECT_EQ(mainwindow::standincalls(),
              (QStringList{"calibrateform.doeM00factsetup", "calibrateform.restartbutton_Click"}));
    EXPECT_EQ(driver.calls.count(QStringLiteral("isuitsubs")), 3);
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
}

TEST_F(Link, DisconnectShowsTheSilenceCount)
{
    frmPump *w = loaded();
    for (const auto &[count, caption] : {std::pair{7, "NO communication 7"}, std::pair{123, "NO communication123"}}) {
        core::shared().frmPump.nocommunicationcounter = count;
        w->DriverDisconnect();
        EXPECT_EQ(w->nocommlabel[0]->text(), QString::fromLatin1(caption));
        EXPECT_FALSE(w->nocommlabel[0]->isHidden());
        // Its design width at least, and as wide as the font draws the caption.
        EXPECT_GE(w->nocommlabel[0]->width(), 121);
        EXPECT_GE(w->nocommlabel[0]->width(), w->nocommlabel[0]->sizeHint().width());
        EXPECT_TRUE(core::shared().services.nocommshown);
    }
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.nopump && s.link.blockpumpcommands && s.link.linknotready);
    EXPECT_FALSE(s.scheduler.maintickon);
    EXPECT_EQ(s.live.sleepingflag, 1);
    EXPECT_EQ(s.pump.firmwareversion, 0);
    EXPECT_EQ(s.frmPump.PUMPINGMOODE, 255);
    EXPECT_EQ(w->PumpInfoBox->toPlainText(), QString());
    EXPECT_EQ(w->txtFlowP->text(), QStringLiteral("0"));
    EXPECT_EQ(connections.released, 1);
}

TEST_F(Link, RepliesAreDecodedOnlyWhileTheLinkStands)
{
    frmPump *w = loaded();
    core::shared().link.replyeventcount = 0;
    driver.reply(prcOther, QStringLiteral("rm 13b 4"), QStringLiteral("00 00 00 00"));
    EXPECT_EQ(core::shared().link.replyeventcount, 1);
    core::shared().link.linknotready = true;
    driver.reply(prcOther, QStringLiteral("rm 13b 4"), QStringLiteral("00 00 00 00"));
    core::shared().link.linknotready = false;
    core::shared().link.nopump = true;
    driver.reply(prcOther, QStringLiteral("rm 13b 4"), QStringLiteral("00 00 00 00"));
    EXPECT_EQ(core::shared().link.replyeventcount, 1);
    Q_UNUSED(w);
}

// A pump linked anew, or a line the driver tells broken: its version is forgotten (the rows the
// oldest firmware lacks hide) and read again, from the pump's information reply or, asked for
// every few seconds, from the text the driver holds, which the driver keeps until a pump's
// information reply replaces it: the same text as before counts only once the identity read
// since is the one read for it.
TEST_F(Link, TheVersionOfAPumpLinkedAnewIsReadAgainWhateverTheDriverStillHolds)
{
    const QString v750 = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  7.50 (c)2012\r\nmodel  R62  serial 0051 \r\n");
    const QString ours = QStringLiteral("43 13 04 00 2a 11 01 00"), other = QStringLiteral("43 0c 04 00 51 11 01 00");
    struct Case {
        const char *name;
        std::function<void()> change;   // the pump linked anew, or the line broken
        QString driverholds;            // the driver's text from then on
        QString identity;               // the identity reply after the change
        int version;                    // read from the driver's text (0: not, in 10 s)
    };
    const Case cases[] = {
        {"a port change, the new pump's information reply lost",
         [&] { emit driver.pumpChanged(2, QStringLiteral("port change")); }, v750, other, 750},
        {"the line found again, the same pump", [&] { emit driver.pumpChanged(1, QStringLiteral("line found again")); },
         FakePump::info(), ours, 863},
        {"the line found again, another pump", [&] { emit driver.pumpChanged(1, QStringLiteral("line found again")); },
         FakePump::info(), other, 0},
        {"the line broken, the same pump", [&] { emit driver.pumpChanged(1, QStringLiteral("no reply")); },
         FakePump::info(), ours, 863},
        {"the line broken, another pump",
         [&] { emit driver.pumpChanged(1, QStringLiteral("no reply to rm 115 b")); }, FakePump::info(), other, 0},
    };
    frmPump *w = loaded();
    const panel::PanelModel &m = w->panelmodel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver.info = FakePump::info();
        ASSERT_TRUE(waitfor([] { return core::shared().pump.firmwareversion == 863; }, 10000));
        // The identity read for the text the monitor holds.
        driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
        ASSERT_TRUE(m.visible(QStringLiteral("pumptoolongframe")));
        c.change();
        EXPECT_EQ(core::shared().pump.firmwareversion, 0);
        EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe")));
        driver.info = c.driverholds;
        driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), c.identity);
        if (c.version != 0) {
            EXPECT_TRUE(waitfor([&] { return core::shared().pump.firmwareversion == c.version; }, 5000));
        } else {
            waitfor([] { return false; }, 10000);
            EXPECT_EQ(core::shared().pump.firmwareversion, 0);
            EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe")));
            // The pump's own information reply; its version is shown with its layout, at its
            // next status reply.
            driver.reply(prcPumpInfo, QStringLiteral("i"), v750);
            EXPECT_TRUE(waitfor([] { return core::shared().pump.firmwareversion == 750; }, 5000));
        }
        EXPECT_EQ(m.visible(QStringLiteral("pumptoolongframe")), core::shared().pump.firmwareversion > 756);
        // Back to the first pump for the next case, its information reply and identity read.
        driver.info = FakePump::info();
        emit driver.pumpChanged(1, QStringLiteral("port change"));
        driver.reply(prcPumpInfo, QStringLiteral("i"), FakePump::info());
        driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
    }
}

// The line moves on twice within a second, the driver's events met late: the pump in between
// (B) answers its information request before its identity is met, and the line has left it when
// its text is to be shown. The driver still holds B's text when the monitor asks for it in the
// next pump's (C's) link: it is B's link's, and C's version waits for C's own text.
TEST_F(Link, TheTextTheDriverHoldsIsTakenOnlyForThePumpOfTheLinkItWasReadIn)
{
    const QString textb = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  7.50 (c)2012\r\nmodel  R62  serial 0051 \r\n");
    const QString textc = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.40 (c)2016\r\nmodel  R62  serial 0077 \r\n");
    const QString ours = QStringLiteral("43 13 04 00 2a 11 01 00"), pumpc = QStringLiteral("43 0c 04 00 77 11 01 00");
    struct Case {
        const char *name;
        quint32 heldin;   // the link the driver read the text it holds in (of 20, 21)
        bool ownreply;    // C's own information reply comes (else only what the driver holds)
        int version;      // shown for C within 5 s (0: none)
    };
    const Case cases[] = {
        {"B's text, read in B's link", 20, false, 0},
        {"B's text, then C's own reply", 20, true, 840},
        {"C's text, read in C's link, its reply not met", 21, false, 840},
    };
    frmPump *w = loaded();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver.link = 10;
        driver.info = FakePump::info();
        driver.infolink.reset();
        emit driver.pumpChanged(1, QStringLiteral("port change"));
        driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), ours);
        driver.reply(prcPumpInfo, QStringLiteral("i"), FakePump::info());
        ASSERT_TRUE(waitfor([] { return core::shared().pump.firmwareversion == 863; }, 5000));

        // B: its information reply before its identity is met.
        driver.link = 20;
        emit driver.pumpChanged(1, QStringLiteral("another pump answers"));
        driver.reply(prcPumpInfo, QStringLiteral("i"), textb);
        // C, within the second: its identity read, its information reply not yet.
        driver.link = 21;
        emit driver.pumpChanged(1, QStringLiteral("another pump answers"));
        driver.reply(prcPumpSerial, QStringLiteral("re 80 8"), pumpc);
        driver.info = c.heldin == 20 ? textb : textc;
        driver.infolink = c.heldin;
        if (c.ownreply)
            driver.reply(prcPumpInfo, QStringLiteral("i"), textc);
        if (c.version == 0) {
            EXPECT_FALSE(waitfor([] { return core::shared().pump.firmwareversion != 0; }, 5000))
                << core::shared().pump.firmwareversion;
            EXPECT_FALSE(w->panelmodel().text(QStringLiteral("PumpInfoBox")).contains(QLatin1String("7.50")));
        } else {
            EXPECT_TRUE(waitfor([&] { return core::shared().pump.firmwareversion == c.version; }, 5000))
                << core::shared().pump.firmwareversion;
        }
    }
}

// Replies that stop coming a while (a driver or a bus standing still) are no sign of another
// pump: only the driver, which sees the line, says that it broke. Nothing is forgotten, and
// nothing the version shows hides.
TEST_F(Link, RepliesThatStopAWhileForgetNothingUntilTheDriverTellsOfABreak)
{
    frmPump *w = loaded();
    const panel::PanelModel &m = w->panelmodel();
    ASSERT_TRUE(waitfor([] { return core::shared().pump.firmwareversion == 863; }, 10000));
    ASSERT_TRUE(m.visible(QStringLiteral("pumptoolongframe")));
    pump.answering = false;
    EXPECT_FALSE(waitfor([] { return core::shared().pump.firmwareversion != 863; }, 3000));
    EXPECT_TRUE(m.visible(QStringLiteral("pumptoolongframe")));
    pump.answering = true;
    emit driver.pumpChanged(1, QStringLiteral("no reply"));
    EXPECT_EQ(core::shared().pump.firmwareversion, 0);
    EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe")));
}

} // namespace
} // namespace mwtest
