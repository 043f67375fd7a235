// The driver's status and diagnostics windows, read through their controls: the flashes, the
// error display and its return, the bounded log, the test buttons and "abort".
#include "dialogs.h"
#include "driverengine.h"
#include "enginereport.h"
#include "errform.h"
#include "loadedform.h"
#include "pumpsim.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the expected sizes and positions below be written as the same twip figures loadedform's
// constants use, then compared against widget pixel geometry.
int px(int twips)
{
    return twipstopixels(twips);
}

// The form's size when no error or abort layout is in force: the frame constants plus 200 wide and
// 80 high. Load, the error-return tests and HidePicture all compare against this one value.
const QSize NormalSize(px(loadedform::FrameWidthTwips + 200), px(loadedform::FrameHeightTwips + 80));

// Each test gets a fresh DriverEngine and a loadedform bound to it, with the queued dialogs
// installed as the platform dialog sink. Two recorders stand in for the form's hooks: one counts
// endprocess calls, the other collects conuserschange deltas.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialog sink is installed before load(), so a message box raised by the form
        // constructor is captured in the queue.
        platform::setDialogs(&dialogs);
        load();
    }

    void TearDown() override
    {
        // The form is destroyed first, while the sink it was loaded with is still installed.
        form.reset();
        platform::setDialogs(nullptr);
    }

    // Rebuilds the form for the same engine. The old form is reset before the new one is made, so
    // only one loadedform is attached to the engine at a time.
    void load(bool driverclosing = false)
    {
        form.reset();
        form = std::make_unique<loadedform>(&engine, driverclosing);
        // The hooks and diag are set again after every rebuild, because they belong to the form
        // just created. The previous diag pointer belonged to the destroyed form.
        form->endprocess = [this] { ++ended; };
        diag = form->diagnostics();
        // Deltas are kept in call order so TestButtons can check the exact sequence.
        diag->conuserschange = [this](int delta) { deltas << delta; };
    }

    EngineReport *report() const { return form->report(); }
    // The flash tests judge the status box by the Base role of its palette.
    QColor boxcolour() const { return form->loadedboxtext->palette().color(QPalette::Base); }
    QColor windowcolour() const { return form->palette().color(QPalette::Window); }
    QString boxtext() const { return form->loadedboxtext->toPlainText(); }

    static bool waitFor(const std::function<bool()> &condition, int ms)
    {
        // Runs the event loop until the condition holds or ms elapse. The form's timers
        // (oranjetimer, errortimer, the busy bar) only advance while events are processed.
        return QTest::qWaitFor(condition, ms);
    }

    platform::QueuedDialogs dialogs;
    DriverEngine engine;
    std::unique_ptr<loadedform> form;
    // Owned by form and replaced on each load().
    errform *diag = nullptr;
    int ended = 0;
    QList<int> deltas;
};

} // namespace

TEST_F(Windows, Load)
{
    EXPECT_EQ(form->loadedframe->title(), "R63 divover loaded v8.63.3 2021");
    EXPECT_EQ(form->userslabel->text(), "CONusers: 0 MONusers: 0");
    EXPECT_EQ(form->abortbutton->text(), "abort");
    EXPECT_EQ(form->statusflag, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), NormalSize);
    EXPECT_EQ(form->pos(), QPoint(px(100), px(100)));
    EXPECT_FALSE(form->errortimer.isActive());
    // Only a lower bound is checked; the sleeptimer label below must show this same figure.
    EXPECT_GE(form->loopsperms, 20);

    EXPECT_EQ(diag->windowTitle(), "R63 pumpdriver v8.62    skipped commands");
    EXPECT_FALSE(diag->isVisible());
    EXPECT_EQ(diag->size(), QSize(px(8325), px(6525)));
    EXPECT_EQ(diag->pos(), QPoint(px(100), px(6000)));
    EXPECT_EQ(diag->versielabel->text(), "ver 8.63, 2021");
    EXPECT_EQ(diag->fastpollabel->text(), "fastpol  28");
    EXPECT_EQ(diag->sleeptimerlabel->text(), "1 ms = " + QString::number(form->loopsperms));
    EXPECT_EQ(diag->runlabel->text(), "running");

    // The engine now reports through the windows.
    report()->showdiagnostics(true);
    EXPECT_TRUE(diag->isVisible());
    // Queueing one command raises the waiting count to 1 while the request number stays at 0.
    engine.queuecommand(QStringLiteral("rm 13b 4"));
    EXPECT_EQ(diag->waitinglabel->text(), "1");
    EXPECT_EQ(diag->reqnrlabel->text(), "0");
    report()->polsofflabel(true);
    EXPECT_TRUE(diag->polsofflabel->isVisible());
    engine.SetPollsAan(true);
    EXPECT_FALSE(diag->polsofflabel->isVisible());
}

TEST_F(Windows, LoadStopsPollingAndWarnsWhileClosing)
{
    // Runs both kinds of load. The queue is cleared each pass so the dialog count belongs to that
    // load only.
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "driver closing" : "normal load");
        dialogs.clear();
        engine.LFpolltimer.start();
        engine.LFtimeouttimer.start();
        load(closing);
        EXPECT_FALSE(engine.LFpolltimer.isActive());
        EXPECT_FALSE(engine.LFtimeouttimer.isActive());
        // ASSERT rather than EXPECT, so the [0] reads below never run on an empty list.
        ASSERT_EQ(dialogs.shown().size(), closing ? 1 : 0);
        if (closing) {
            EXPECT_EQ(dialogs.shown()[0].text, "formload detected");
            EXPECT_EQ(dialogs.shown()[0].title, "Hadrel");
        }
    }
}

TEST_F(Windows, UsersLabel)
{
    report()->setusers(2, 1);
    EXPECT_EQ(form->userslabel->text(), "CONusers: 2 MONusers: 1");
    // A negative count is shown as given, without clamping.
    report()->setusers(-1, 0);
    EXPECT_EQ(form->userslabel->text(), "CONusers: -1 MONusers: 0");
}

TEST_F(Windows, OrangeFlash)
{
    struct Case {
        const char *what;
        const char *during;      // status text written while the box is orange
        const char *after;
    };
    const Case cases[] = {
        {"two bad replies: the text from before the first comes back", nullptr,
         "driver active on COM: 3"},
        {"a text written during the flash shows when it ends", "driver testing on COM: 4",
         "driver testing on COM: 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the text that must come back. The second maakoranje must not save the flash text as
        // the one to restore, so the expected text is the one from before the first call.
        report()->statusmessage(QStringLiteral("driver active on COM: 3"), false);
        report()->maakoranje();
        report()->maakoranje();
        if (c.during)
            report()->statusbox(QString::fromLatin1(c.during));
        // While the flash lasts, the box shows the fixed error text, but statusboxtext() already
        // reports what will come back.
        EXPECT_EQ(boxcolour(), QColor(255, 128, 0));
        EXPECT_EQ(boxtext(), "DATA error: \nbad communication ?");
        EXPECT_EQ(report()->statusboxtext(), QString::fromLatin1(c.after));
        // Allows the timer's own interval plus a 2000 ms margin before failing.
        ASSERT_TRUE(waitFor([&] { return !form->oranjetimer.isActive(); },
                            form->oranjetimer.interval() + 2000));
        EXPECT_EQ(boxcolour(), form->statusboxcolour);
        EXPECT_EQ(boxtext(), QString::fromLatin1(c.after));
    }
}

TEST_F(Windows, RedFlash)
{
    report()->redflash(true);
    EXPECT_EQ(boxcolour(), QColor(255, 0, 0));
    // Releasing red restores whatever colour was in force before it was set.
    report()->redflash(false);
    EXPECT_EQ(boxcolour(), form->statusboxcolour);

    // A time-out during the orange flash goes back to orange.
    report()->maakoranje();
    // Red set over orange and then released must return to orange, not to the normal colour.
    report()->redflash(true);
    EXPECT_EQ(boxcolour(), QColor(255, 0, 0));
    report()->redflash(false);
    EXPECT_EQ(boxcolour(), QColor(255, 128, 0));
}

TEST_F(Windows, UsbErrorIsRedUntilThePortIsBack)
{
    report()->statusbox(QStringLiteral("driver active on COM: 3"));
    // Saved before usberror, since the box text becomes " USB ERROR " and stays that way until
    // restored.
    const QString saved = report()->statusboxtext();
    report()->usberror(true);
    EXPECT_EQ(boxcolour(), QColor(255, 0, 0));
    EXPECT_EQ(boxtext(), QStringLiteral(" USB ERROR "));
    // Neither a time-out's flash nor a bad reply takes the red away meanwhile.
    report()->redflash(true);
    report()->redflash(false);
    EXPECT_EQ(boxcolour(), QColor(255, 0, 0));
    // Clearing the USB error alone does not put the old text back; statusbox(saved) does that and
    // brings back the normal colour.
    report()->usberror(false);
    report()->statusbox(saved);
    EXPECT_EQ(boxcolour(), form->statusboxcolour);
    EXPECT_EQ(boxtext(), QStringLiteral("driver active on COM: 3"));
}

TEST_F(Windows, ErrorDisplayReturnsToNormal)
{
    // An error message switches to the error layout: statusflag 1, a blue window, the frame
    // enlarged by 2800 by 2000 twips, a move to x = 6000 twips, and errortimer started.
    report()->statusmessage(QStringLiteral("The send buffer is full "), true);
    EXPECT_EQ(form->statusflag, 1);
    EXPECT_EQ(form->errorlabel->text(), "The send buffer is full ");
    EXPECT_EQ(windowcolour(), QColor(0, 0, 255));
    EXPECT_EQ(form->size(), QSize(px(2775 + 200 + 2800), px(1120 + 80 + 2000)));
    EXPECT_EQ(form->pos(), QPoint(px(6000), px(100)));
    EXPECT_TRUE(form->errortimer.isActive());
    EXPECT_TRUE(form->errorlabel->isVisible());
    // The bar grows and is emptied again without holding the caller.
    EXPECT_EQ(form->busylabel->text(), "|");
    ASSERT_TRUE(waitFor([&] { return form->busylabel->text().size() > 1; }, 2000));
    ASSERT_TRUE(waitFor([&] { return form->busylabel->text().isEmpty(); }, 3000));

    ASSERT_TRUE(waitFor([&] { return form->statusflag == 0; }, form->errortimer.interval() + 2000));
    EXPECT_TRUE(form->statusmessage.isEmpty());
    EXPECT_EQ(form->size(), NormalSize);
    EXPECT_EQ(form->pos(), QPoint(px(100), px(100)));
    // On return, the window colour matches the diagnostics window's colour rather than staying
    // blue.
    EXPECT_EQ(windowcolour(), diag->palette().color(QPalette::Window));
    EXPECT_FALSE(form->errortimer.isActive());
}

TEST_F(Windows, StatusTextClearsTheErrorLayout)
{
    report()->statusmessage(QStringLiteral("port: 3 = open\r\nno pump "), true);
    // The CR LF inside the message is shown as a bare LF.
    EXPECT_EQ(form->errorlabel->text(), "port: 3 = open\nno pump ");
    // A non-error message ends the error layout at once, without waiting for errortimer.
    report()->statusmessage(QStringLiteral("driver active on COM: 3"), false);
    EXPECT_EQ(form->statusflag, 0);
    EXPECT_EQ(form->size(), NormalSize);
    EXPECT_FALSE(form->errortimer.isActive());
    EXPECT_EQ(boxtext(), "driver active on COM: 3");
}

TEST_F(Windows, HidePicture)
{
    struct Case {
        const char *what;
        bool error;
    };
    for (const Case &c : {Case{"normal window", false}, Case{"error display", true}}) {
        SCOPED_TRACE(c.what);
        if (c.error)
            report()->statusmessage(QStringLiteral("error in dispatch: rm 36"), true);
        const int width = form->width();
        QTest::mouseClick(form->hidepicture, Qt::LeftButton);
        // The first click collapses the height to 500 twips and keeps the current width, even the
        // enlarged error width.
        EXPECT_EQ(form->size(), QSize(width, px(500)));
        QTest::mouseClick(form->hidepicture, Qt::LeftButton);
        // The second click always restores NormalSize, even from the error layout.
        EXPECT_EQ(form->size(), NormalSize);
        // Puts the form back into the normal layout so the next case starts from the same state.
        form->statusflag = 0;
        form->formverschaal();
    }
}

// The log keeps CR LF line endings while Text1 shows the same text with LF. Up to 4000 characters
// are kept whole; anything past that is cut to the last 3000.
TEST_F(Windows, LogIsBounded)
{
    struct Case {
        const char *what;
        int before;
        int added;       // characters of the new line, CR LF included
        int after;
    };
    const Case cases[] = {
        {"up to the limit: kept whole", 3990, 10, 4000},
        {"past the limit: the last 3000 characters", 3990, 40, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        diag->clearbutton->click();
        EXPECT_TRUE(diag->logtext().isEmpty());
        EXPECT_TRUE(diag->Text1->toPlainText().isEmpty());
        // Each 98-character line adds 100 with its CR LF. For 3990: 39 lines make 3900, then 88
        // x's plus CR LF make 90, giving 3990, which the ASSERT confirms.
        for (int i = 0; i < c.before / 100; ++i)
            diag->addtext(QString(98, QChar(u'a' + i % 26)));
        diag->addtext(QString(c.before % 100 - 2, u'x'));
        ASSERT_EQ(diag->logtext().size(), c.before);

        // The line is added-3 z's plus '!', i.e. added-2 characters, plus CR LF. So 10 gives 4000,
        // kept whole, while 40 gives 4030, which is trimmed to 3000.
        const QString line = QString(c.added - 3, u'z') + u'!';
        diag->addtext(line);
        EXPECT_EQ(diag->logtext().size(), c.after);
        EXPECT_TRUE(diag->logtext().endsWith(line + "\r\n"));
        EXPECT_TRUE(diag->Text1->toPlainText().endsWith(line + "\n"));
        QString shown = diag->logtext();
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Text1 must equal the stored log with only the line endings changed.
        EXPECT_EQ(diag->Text1->toPlainText(), shown);
    }
}

TEST_F(Windows, TestButtons)
{
    diag->freezebutton->click();
    EXPECT_EQ(diag->runlabel->text(), "freezed");
    EXPECT_TRUE(engine.dumpfreeze);
    diag->freezebutton->click();
    EXPECT_EQ(diag->runlabel->text(), "running");
    EXPECT_FALSE(engine.dumpfreeze);

    diag->makeerrorbutton->click();
    EXPECT_TRUE(engine.makeerror);

    engine.initcount = 5;
    report()->initsbox(5);
    EXPECT_EQ(diag->initsbox->text(), "5");
    // Resetting clears both the engine's counter and the box showing it.
    diag->resetinits->click();
    EXPECT_EQ(engine.initcount, 0);
    EXPECT_EQ(diag->initsbox->text(), "0");

    diag->connusersplusbutton->click();
    diag->connusersminbutton->click();
    diag->connusersminbutton->click();
    // Each plus click sends +1 and each minus click -1, in click order, with no clamping at zero.
    EXPECT_EQ(deltas, (QList<int>{1, -1, -1}));

    // The slider value becomes the poll timer interval directly, in ms.
    diag->fastpolslider->setValue(100);
    EXPECT_EQ(engine.LFpolltimer.interval(), 100);
    EXPECT_EQ(diag->fastpollabel->text(), "fastpol  100");
}

TEST_F(Windows, Abort)
{
    sim::PumpSim::Options options;
    options.lineTiming = false;
    sim::PumpSim pump(options);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();

    // Abort must leave the port closed whether or not it was open beforehand.
    for (bool portopen : {false, true}) {
        SCOPED_TRACE(portopen ? "port open" : "port closed");
        platform::SerialPort port;
        port.setDevicePath(pump.devicePath());
        if (portopen) {
            ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        }
        // A fresh form is needed for each pass because abort removes the diagnostics window.
        load();
        engine.setport(&port);
        engine.pollsoff = false;
        engine.SetPollsAan(true);
        ASSERT_TRUE(engine.LFpolltimer.isActive());

        form->abortbutton->click();
        // The line is let go at once, the process ends a second later.
        EXPECT_TRUE(engine.pollsoff);
        EXPECT_FALSE(engine.LFpolltimer.isActive());
        EXPECT_FALSE(engine.LFtimeouttimer.isActive());
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(form->diagnostics(), nullptr);
        EXPECT_EQ(form->statusflag, 3);
        // The abort layout gives statusflag 3 and enlarges the frame by 5000 twips each way.
        EXPECT_EQ(form->size(), QSize(px(2775 + 200 + 5000), px(1120 + 80 + 5000)));
        EXPECT_EQ(ended, 0);
        // endprocess has not run right after the click but fires exactly once within 5 s, so it is
        // deferred through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 5000));
        // The engine's reports go nowhere now instead of into a window that is gone.
        engine.queuecommand(QStringLiteral("rm 36"));
        report()->addtext(QStringLiteral("after abort"));

        // Detaches the port before it goes out of scope at the end of the pass.
        engine.setport(nullptr);
        ended = 0;
    }
    pump.stop();
}

TEST_F(Windows, BadRepliesFlashOrange)
{
    sim::PumpSim::Options options;
    options.lineTiming = false;
    sim::PumpSim pump(options);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    platform::SerialPort port;
    port.setDevicePath(pump.devicePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    engine.setport(&port);
    engine.conusers = 1;

    report()->statusbox(QStringLiteral("driver active on COM: 1"));
    // From here the simulator corrupts the hex in its replies, so the reply to the write below is
    // bad.
    pump.setFault(sim::Fault::CorruptHex, 2);
    engine.SetPollsAan(true);
    engine.pollsuspend = true;
    engine.PumpWrite(QStringLiteral("rm 13b 4"));
    // End to end through the engine: a corrupted reply turns the box orange with the fixed text,
    // and the flash then ends on its own with the earlier status text back.
    ASSERT_TRUE(waitFor([&] { return boxcolour() == QColor(255, 128, 0); }, 5000));
    EXPECT_EQ(boxtext(), "DATA error: \nbad communication ?");
    ASSERT_TRUE(waitFor([&] { return boxcolour() == form->statusboxcolour; }, 5000));
    EXPECT_EQ(boxtext(), "driver active on COM: 1");

    // Timers are stopped and the port detached before the port is closed and the simulator
    // stopped.
    engine.LFpolltimer.stop();
    engine.LFtimeouttimer.stop();
    engine.setport(nullptr);
    port.close();
    pump.stop();
}

TEST_F(Windows, TheKeysStayWhereTheUserTypes)
{
    // A user types in another window while the line hiccups: each display of the driver comes
    // to the front, but the keys stay in that window, and a Space never reaches "abort".
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("calibration"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Each entry triggers one way the driver brings its window forward.
    const std::pair<const char *, std::function<void()>> displays[] = {
        {"state change", [&] { report()->statusbox(QStringLiteral("driver testing on COM: 2")); report()->showstatuswindow(); }},
        {"error display", [&] { report()->statusmessage(QStringLiteral("error in USB connection: error = 8021"), true); }},
        {"bad reply", [&] { report()->maakoranje(); }},
        {"time-out", [&] { report()->redflash(true); report()->redflash(false); }},
        {"lost port", [&] { report()->usberror(true); }},
    };
    QString typed;
    for (const auto &[what, display] : displays) {
        display();
        EXPECT_TRUE(form->isVisible()) << what;
        // Focus is checked before each key, so a key sent to the driver's window fails the test
        // instead of being typed there.
        for (const char key : {' ', 'x'}) {
            QCoreApplication::processEvents();
            ASSERT_EQ(QGuiApplication::focusWindow(), other.windowHandle()) << what;
            QTest::keyClick(QGuiApplication::focusWindow(), key);
            typed += QLatin1Char(key);
        }
    }
    // Every Space and x reached the other window, and ended staying 0 shows no Space pressed
    // "abort".
    EXPECT_EQ(other.text(), typed);
    EXPECT_EQ(ended, 0);
    // The error layout from the second display is still in force at the end; the later displays do
    // not reset statusflag.
    EXPECT_EQ(form->statusflag, loadedform::FlagError);
}
