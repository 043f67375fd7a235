// Nobody at the screen, or somebody who types or clicks at the wrong moment: a key pressed while
// a tick runs, a driver killed again while the link is made, stopped past the watchdog, a user's
// write as the driver stops or as the USB line is lost, a prompt clicked while the link is made
// again, the driver's program missing for a minute, a recording option whose writer fails. The
// monitor keeps its ticks, makes its link again and records without anybody answering a box, and
// carries out a user's write or says it did not.
#include "faultrig.h"

#include "frmpump.h"
#include "memorymap.h"
#include "graphicsform2.h"
#include "panelmodel.h"
#include "panelview.h"
#include "paths.h"
#include "qtprint.h"
#include "sharedstate.h"
#include "unattendedinput.h"
#include "userpassword.h"

#include "application.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <stdexcept>

namespace faulttest {
namespace {

class Unattended : public FaultRig {
protected:
    // The link stands on a driver other than the one of generation, and replies come since t.
    bool linkedagain(quint32 generation, qint64 t)
    {
        const core::LinkState &l = state().link;
        return state().driverlink.generation != generation && l.startupdone && !l.nopump && !l.linknotready
               && decodedsince(t) > 0;
    }
    // Main ticks between from and to.
    qsizetype ticksbetween(qint64 from, qint64 to) const
    {
        return std::count_if(mainticks.begin(), mainticks.end(), [&](qint64 t) { return t >= from && t <= to; });
    }
    int ramvalue(int address) { return quint8(pump().ram(address, 1).at(0)); }
    int eepromvalue(int address) { return quint8(pump().eeprom(address, 1).at(0)); }
    // The long-pumping alarm time the pump runs with (RAM) and keeps (EEPROM): 255 when they differ.
    int longpumpvalue() { return ramvalue(0x13c) == eepromvalue(0x1c5) ? ramvalue(0x13c) : 255; }
    // A long-pumping time other than the pump's.
    int otherlongpumpvalue() { return longpumpvalue() == 30 ? 31 : 30; }
    // The monitor started, its main window shown.
    void showmonitor(const sim::PumpSim::Options &options = defaults())
    {
        startmonitor(options);
        ASSERT_FALSE(HasFatalFailure());
        main()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
    }
    // A pump in the timer mode: the refill time's "Set" shows whatever the firmware.
    static sim::PumpSim::Options timermode()
    {
        sim::PumpSim::Options o = defaults();
        o.changes.mode = 3;
        return o;
    }
    // Has the bus start the driver from a link in services to its program, which the case can
    // take away and put back: the link's path, empty (with a failure) when it cannot be made.
    QString removabledriver(const QTemporaryDir &services)
    {
        const QString program = services.filePath(QStringLiteral("hadrel"));
        QFile service(services.filePath(QStringLiteral("com.brevok.Hadrel.service")));
        if (!QFile::link(QStringLiteral(HADREL_PROGRAM), program) || !service.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "the driver's service not written in " << services.path().toStdString();
            return {};
        }
        service.write("[D-BUS Service]\nName=com.brevok.Hadrel\nExec=" + program.toUtf8() + "\n");
        servicedir = services.path();
        return program;
    }
    // The long-pumping alarm's row, which the firmware gate hides while the pump's version is
    // not known (a silent line may have another pump behind it).
    bool longpumprow() { return main()->panelmodel().visible(QStringLiteral("pumptoolongframe")); }
};

TEST_F(Unattended, AKeyTypedDuringATickOpensItsBoxAfterThePassAndTheLinkIsMadeAgainUnderIt)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    // A password file without a password: Ctrl+Alt+P asks at once whether to delete it.
    ASSERT_TRUE(core::setuserpassword(QString()));
    mainwindow::frmPump *w = main();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // The chord comes from the keyboard while a main tick runs, queued as the window system
    // queues it; the tick lets events run (replies) before it ends.
    bool typed = false;
    core::Hooks &hooks = state().hooks;
    hooks.RS232timer_Timer = [&, tick = hooks.RS232timer_Timer] {
        if (!typed && w->windowHandle()) {
            typed = true;
            const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                w->windowHandle(), QEvent::KeyPress, Qt::Key_P, chord);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                w->windowHandle(), QEvent::KeyRelease, Qt::Key_P, chord);
        }
        tick();
    };

    // With the box open: 5 s of ticks, then the driver killed; the box stays open 25 s.
    const quint32 link = state().driverlink.generation;
    qint64 killed = -1;
    const Moment back([&] { return killed >= 0 && linkedagain(link, killed); });
    const auto box = holdnextbox(25000, 10000, [&] {
        QTimer::singleShot(5000, [&] {
            killed = now();
            signaldriver(SIGKILL);
        });
    });
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, QStringLiteral("delete password ??"));
    EXPECT_EQ(box->depth, 0);
    ASSERT_GE(killed, 0);
    EXPECT_LT(longestgap(box->openedat, killed), 2000);
    EXPECT_GE(ticksbetween(box->openedat, killed), 4);
    // The new link came while the box was still open.
    ASSERT_GE(back.at(), 0) << run->fetchlog().toStdString();
    EXPECT_LT(back.at() - killed, 15000);
    EXPECT_LT(back.at(), box->closedat);
}

TEST_F(Unattended, NewDriversKilledAfterTheirCreateAndDuringTheFetchTheLinkIsMadeStill)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    // Boxes stay open: nobody answers any.
    int kills = 0;
    qint64 lastkill = -1;
    const auto kill = [&] {
        ++kills;
        lastkill = now();
        signaldriver(SIGKILL);
    };
    // The first new driver goes right after it answered its Create.
    aftercreate = [&] {
        if (kills == 1)
            kill();
    };
    // The second one once its pump's parameters are being fetched.
    QTimer fetchwatch;
    QObject::connect(&fetchwatch, &QTimer::timeout, [&] {
        if (kills == 2 && !state().link.startupdone && !state().link.nopump
            && run->fetchlog().contains(QStringLiteral("getting parameters"))) {
            kill();
            fetchwatch.stop();
        }
    });
    fetchwatch.start(5);
    const quint32 link = state().driverlink.generation;
    kill();

    ASSERT_TRUE(waitunattended([&] { return kills == 3; }, 40000)) << run->fetchlog().toStdString();
    const quint32 killedlink = state().driverlink.generation;
    const qint64 third = lastkill;
    // Made again with the boxes left open (the last start-up's "No data" among them): the
    // first reply of the new link within 15 s, then its parameters fetched.
    const Moment back([&] { return linkedagain(killedlink, third); });
    ASSERT_TRUE(waitunattended([&] { return back.at() >= 0 && state().link.pumpinitialised; }, 40000))
        << run->fetchlog().toStdString();
    EXPECT_LT(back.at() - third, 15000);
    EXPECT_NE(state().driverlink.generation, link);
    const qint64 fetched = now();
    EXPECT_TRUE(waitunattended([&] { return ticksbetween(fetched, now()) >= 3; }, 10000));
    EXPECT_FALSE(state().link.nopump);
}

TEST_F(Unattended, StoppedPastTheWatchdogTheLinkIsMadeAgainOnceTheDriverGoesOn)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    const qint64 stoppedpid = driverpid();
    const quint32 link = state().driverlink.generation;
    ASSERT_TRUE(signaldriver(SIGSTOP));
    // The watchdog's count taken near its port test (a quiet minute and a half less to wait).
    ASSERT_TRUE(waitfor([&] { return state().frmPump.nocommunicationcounter >= 3; }, 10000));
    state().frmPump.nocommunicationcounter = 96;
    const Moment tested([&] { return state().frmPump.watchdogporttest; });
    // The port test released the stopped driver, which could not answer; the start-up after
    // it has ended without a link. Boxes stay open meanwhile.
    ASSERT_TRUE(waitunattended(
        [&] { return tested.at() >= 0 && !state().frmPump.watchdogporttest && state().link.startupdone; }, 60000))
        << run->fetchlog().toStdString();
    EXPECT_TRUE(state().link.nopump);
    // Some more time stopped: no link is made to that driver meanwhile.
    const qint64 still = now();
    const Moment linkedtostopped([&] { return !state().link.nopump; });
    waitunattended([&] { return now() - still > 8000; }, 20000);
    EXPECT_LT(linkedtostopped.at(), 0);

    ASSERT_TRUE(signaldriver(SIGCONT));
    const qint64 continued = now();
    // It takes its late release and ends; a new driver is started and linked.
    const Moment back([&] { return linkedagain(link, continued); });
    ASSERT_TRUE(waitunattended([&] { return back.at() >= 0; }, 20000)) << run->fetchlog().toStdString();
    EXPECT_LT(back.at() - continued, 15000);
    EXPECT_NE(driverpid(), stoppedpid);
    // The link stays: the replies go on.
    const qint64 linked = now();
    EXPECT_TRUE(waitunattended([&] { return decodedsince(linked) > 20; }, 10000));
    EXPECT_FALSE(state().link.nopump);
}

// When the driver stops and when, after that, the user clicks "Set"; whether a box a reply's
// decoding opened is open under it all (a refused remote request nobody answers).
struct StopClickCase {
    const char *name;
    int stopaftertick;   // ms after a main tick, or -1: at once
    int clickinto;       // ms into the stop
    bool boxunder;
};

void PrintTo(const StopClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteInAStop : public Unattended, public ::testing::WithParamInterface<StopClickCase> {};

TEST_P(WriteInAStop, ReachesThePumpAsTheBoxAndTheWindowSay)
{
    const StopClickCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showmonitor());
    mainwindow::frmPump *w = main();
    const int value = otherlongpumpvalue();
    const QString hex = QString::number(value, 16);
    const QString expected = QStringLiteral("error in sending pump command we 1c5 ") + hex
                             + QStringLiteral("\r\nnot confirmed by the pump driver: it may still be carried out");
    // Told: its box shown, or waiting behind one that is open.
    const auto told = [&] {
        QStringList boxes = dialogs().shownTexts();
        for (const core::HeldBox &held : state().driverlink.heldboxes)
            boxes << held.text;
        return boxes.count(expected);
    };
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QString::number(value));
    const QString request = QStringLiteral("wrong value sent for temperature set !!!");
    if (c.boxunder) {
        QFile f(QDir(platform::dataFolder()).filePath(QStringLiteral("RStemp.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("500\r\n");
    }
    // From a timer, so that it runs inside a box's loop too: the stop, then the click.
    qint64 stopped = -1;
    bool clicked = false;
    const qsizetype ticks = mainticks.size();
    QTimer sequence;
    sequence.setInterval(5);
    QObject::connect(&sequence, &QTimer::timeout, [&] {
        if (c.boxunder && dialogs().openText() != request)
            return;
        if (c.stopaftertick >= 0 && (mainticks.size() == ticks || now() - mainticks.last() < c.stopaftertick))
            return;
        sequence.stop();
        stopped = now();
        if (!signaldriver(SIGSTOP))
            ADD_FAILURE() << "the driver not stopped";
        QTimer::singleShot(c.clickinto, &sequence, [&] {
            clickqueued(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
            clicked = true;
        });
    });
    sequence.start();
    if (c.boxunder) {
        ASSERT_TRUE(waitunattended([&] { return clicked && told() == 1; }, 20000)) << logged().join(u'\n').toStdString();
    } else {
        const auto box = holdnextbox(4000, 10000);
        ASSERT_TRUE(box) << logged().join(u'\n').toStdString();
        EXPECT_EQ(box->text, expected);
        EXPECT_EQ(box->depth, 0);
        EXPECT_LT(box->longestgap, 2000);
    }
    ASSERT_GE(stopped, 0);
    waitunattended([&] { return now() - stopped > 12000; }, 20000);
    const qsizetype heard = pump().receivedLines().size();
    ASSERT_TRUE(signaldriver(SIGCONT));
    const qint64 continued = now();
    EXPECT_LT(longestgap(stopped, continued), 2000);
    // What the box said may still be carried out is: the pair reaches the pump whole, and the
    // window shows what the pump holds.
    EXPECT_TRUE(waitunattended([&] { return ramvalue(0x13c) == value && eepromvalue(0x1c5) == value; }, 10000));
    const QStringList lines = pump().receivedLines().mid(heard);
    EXPECT_TRUE(lines.contains(QStringLiteral("we 1c5 ") + hex));
    EXPECT_TRUE(lines.contains(QStringLiteral("wm 13c ") + hex));
    EXPECT_TRUE(waitunattended([&] { return w->panelmodel().text(QStringLiteral("longpumpbox")) == QString::number(value); }, 10000))
        << w->panelmodel().text(QStringLiteral("longpumpbox")).toStdString();
    // The same link goes on.
    EXPECT_TRUE(waitunattended([&] { return decodedsince(continued + 500) > 10; }, 10000));
    EXPECT_FALSE(state().link.nopump);
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(dialogs().shown().size(), c.boxunder ? 2 : 1) << dialogs().shownTexts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TwelveSecondStop, WriteInAStop,
    ::testing::Values(StopClickCase{"ClickedAtOnce", -1, 50, false},
                      StopClickCase{"StoppedJustBeforeATick", 950, 100, false},
                      // The decoding that opened the box is under the click.
                      StopClickCase{"ABoxOpenedByADecodedReplyOpenUnderIt", 950, 100, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Two "Set"s in a USB loss (the long-pumping alarm, then the refill time) are kept, and reach the
// pump whole and in order once the line is back; they went out after all, so no box tells of
// them, and each field shows the pump's value: it does not stay "busy". The clicks come in the
// loss's first second, while the rows stand (the writes are kept for this pump only; from the
// third quiet second the version is forgotten and the gated rows hide), and the version is read
// again once the line is back.
TEST_F(Unattended, EachSetInAUsbLossReachesThePumpWholeOnceTheLineIsBackWithoutABox)
{
    ASSERT_NO_FATAL_FAILURE(showmonitor(timermode()));
    mainwindow::frmPump *w = main();
    panel::PanelModel &m = w->panelmodel();
    ASSERT_TRUE(waitfor([&] { return longpumprow() && m.visible(QStringLiteral("refilltimebutton")); }, 10000));
    const QString box = QStringLiteral("longpumpbox");
    const int first = otherlongpumpvalue();
    // The refill time: minutes the pump does not hold yet.
    const int minutes = quint8(pump().eeprom(0x50, 1).at(0)) == 95 ? 96 : 95;
    const QString shown = QStringLiteral("0 - 01:%1").arg(minutes - 60, 2, 10, QLatin1Char('0'));
    const qsizetype heard = pump().receivedLines().size();
    closeboxes();
    pump().loseDevice(600000);
    bool clicked = false;
    QTimer::singleShot(500, [&] {
        m.setText(box, QString::number(first));
        clickqueued(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
        m.setText(QStringLiteral("txtTimPre"), QString::number(minutes));
        clickqueued(w->panelview()->widget(QStringLiteral("refilltimebutton")));
        clicked = true;
    });
    // Both kept: the refill time's writes among them.
    const auto kept = [&] {
        for (const core::SentCommand &c : state().driverlink.lostwrites) {
            if (c.command.startsWith(QLatin1String("we 50 ")))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitunattended([&] { return clicked && kept(); }, 10000));
    // The driver's line back.
    pump().loseDevice(0);
    const auto refill = [&] {
        return quint8(pump().eeprom(0x50, 1).at(0)) == minutes && quint8(pump().ram(0x9d, 1).at(0)) == minutes;
    };
    EXPECT_TRUE(waitunattended([&] { return refill() && longpumpvalue() == first; }, 30000));
    EXPECT_TRUE(waitunattended([&] { return m.text(QStringLiteral("txtTimPre")) == shown; }, 10000))
        << m.text(QStringLiteral("txtTimPre")).toStdString();
    // Both, whole and in order.
    const QStringList lines = pump().receivedLines().mid(heard);
    const auto at = [&](const QString &line) { return lines.lastIndexOf(line); };
    const QString h1 = QString::number(first, 16), h2 = QString::number(minutes, 16);
    EXPECT_GE(at(QStringLiteral("we 1c5 ") + h1), 0);
    EXPECT_LT(at(QStringLiteral("we 1c5 ") + h1), at(QStringLiteral("wm 13c ") + h1));
    EXPECT_LT(at(QStringLiteral("wm 13c ") + h1), at(QStringLiteral("we 50 ") + h2));
    EXPECT_LT(at(QStringLiteral("we 50 ") + h2), at(QStringLiteral("wm 9d ") + h2));
    EXPECT_FALSE(state().link.nopump);
    EXPECT_TRUE(dialogs().shown().isEmpty()) << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
    // The row back with the pump's version read again.
    EXPECT_TRUE(waitunattended([&] { return longpumprow(); }, 10000));
}

// A user's write the driver took just before the line went: the pump got the first line of the
// pair and nothing more. The driver says what it dropped, and the pair is sent again once the
// line is back, so that RAM and EEPROM hold the same value; it went out, so nothing is told.
TEST_F(Unattended, AWriteTakenAsTheLineIsLostHasItsPairCompleted)
{
    ASSERT_NO_FATAL_FAILURE(showmonitor());
    mainwindow::frmPump *w = main();
    const int value = otherlongpumpvalue();
    const QString hex = QString::number(value, 16);
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QString::number(value));
    closeboxes();
    // The line goes the moment the pump has taken the EEPROM half. The handler runs on the
    // pump's thread until the pump is gone, after this body's locals: it owns what it uses.
    const auto lost = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        &pump(), &sim::PumpSim::lineReceived, &pump(),
        [lost, pump = &pump(), half = QStringLiteral("we 1c5 ") + hex](const QString &line) {
            if (line == half && !lost->exchange(true))
                pump->loseDevice(2000);
        },
        Qt::DirectConnection);
    clickqueued(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
    ASSERT_TRUE(waitunattended([&] { return lost->load(); }, 10000));
    EXPECT_EQ(eepromvalue(0x1c5), value);
    EXPECT_TRUE(waitunattended([&] { return ramvalue(0x13c) == value && eepromvalue(0x1c5) == value; }, 15000))
        << "RAM " << ramvalue(0x13c) << " EEPROM " << eepromvalue(0x1c5);
    EXPECT_TRUE(waitunattended([&] { return w->panelmodel().text(QStringLiteral("longpumpbox")) == QString::number(value); }, 10000))
        << w->panelmodel().text(QStringLiteral("longpumpbox")).toStdString();
    EXPECT_FALSE(state().link.nopump);
    EXPECT_TRUE(dialogs().shown().isEmpty()) << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
}

// A "Set" kept through a USB loss goes only to the pump it was meant for: another pump, of an
// older firmware, that comes up behind the line meanwhile (the converter plugged into it) gets
// nothing of it, and the user is told so, in one box, once that is known.
TEST_F(Unattended, ASetKeptInAUsbLossIsNotSentToAnotherPumpBehindTheLine)
{
    ASSERT_NO_FATAL_FAILURE(showmonitor());
    mainwindow::frmPump *w = main();
    const int value = otherlongpumpvalue();
    pump().loseDevice(600000);
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QString::number(value));
    bool clicked = false;
    QTimer::singleShot(500, [&] {
        clickqueued(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
        clicked = true;
    });
    ASSERT_TRUE(waitunattended([&] { return clicked && !state().driverlink.lostwrites.isEmpty(); }, 10000));
    EXPECT_TRUE(dialogs().shown().isEmpty()) << "told before the outcome was known";

    sim::ProfileChanges changes;
    changes.model = 'C';
    changes.mode = 2;
    changes.firmware = QStringLiteral("7.50");
    QString error;
    ASSERT_TRUE(pump().replacePump(QStringLiteral("R62"), changes, &error)) << error.toStdString();
    pump().setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x51)));
    pump().clearLog();
    const qint64 back = now();
    pump().loseDevice(0);
    const auto told = holdnextbox(200, 30000);
    ASSERT_TRUE(told) << "nothing told of the change kept for the other pump";
    EXPECT_EQ(told->text, QStringLiteral("error in sending pump command we 1c5 ") + QString::number(value, 16)
                              + QStringLiteral("\r\nnot sent: another pump answers on the line"));
    // The new pump's replies are decoded a while; none of the kept pair reached it.
    EXPECT_TRUE(waitunattended([&] { return decodedsince(back) > 60; }, 30000));
    for (const QString &line : pump().receivedLines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("we ")) || line.startsWith(QStringLiteral("wm "))) << line.toStdString();
    }
    EXPECT_FALSE(state().link.nopump);
    EXPECT_EQ(dialogs().shown().size(), 1);
}

// What the user typed before the link went is what a "Set" clicked during the relink writes (the
// click waits for the start-up), not the value the start-up read from the pump meanwhile.
TEST_F(Unattended, ASetHeldThroughARelinkWritesTheTypedValue)
{
    ASSERT_NO_FATAL_FAILURE(showmonitor());
    mainwindow::frmPump *w = main();
    const int before = longpumpvalue();
    ASSERT_NE(before, 255);
    const int value = before == 30 ? 31 : 30;
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QString::number(value));
    const quint32 link = state().driverlink.generation;
    bool clicked = false;
    QTimer fetchwatch;
    QObject::connect(&fetchwatch, &QTimer::timeout, [&] {
        const core::LinkState &l = state().link;
        if (!clicked && !l.startupdone && run->fetchlog().contains(QStringLiteral("getting parameters"))) {
            clicked = true;
            clickqueued(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
        }
    });
    fetchwatch.start(5);
    const qint64 killed = now();
    ASSERT_TRUE(signaldriver(SIGKILL));
    ASSERT_TRUE(waitunattended([&] { return linkedagain(link, killed) && state().link.pumpinitialised; }, 40000))
        << run->fetchlog().toStdString();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(waitunattended([&] { return ramvalue(0x13c) == value && eepromvalue(0x1c5) == value; }, 10000))
        << "RAM " << ramvalue(0x13c) << " EEPROM " << eepromvalue(0x1c5);
    EXPECT_TRUE(dialogs().shown().isEmpty()) << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
}

// A line unplugged for longer than the watchdog waits (its port test finds no pump, nor does the
// start-up after it): the monitor goes on without a pump, says so when "Set" is clicked, keeps
// what was typed, and looks for the pump every 30 s, so that it is linked within a minute of
// coming back.
TEST_F(Unattended, ALineUnpluggedPastTheWatchdogIsLinkedAgainWithinAMinuteOfComingBack)
{
    ASSERT_NO_FATAL_FAILURE(showmonitor(timermode()));
    mainwindow::frmPump *w = main();
    const quint32 link = state().driverlink.generation;
    pump().loseDevice(600000);
    // The watchdog's count taken near its port test (a quiet minute and a half less to wait).
    ASSERT_TRUE(waitfor([&] { return state().frmPump.nocommunicationcounter >= 3; }, 10000));
    state().frmPump.nocommunicationcounter = 96;
    const Moment tested([&] { return state().frmPump.watchdogporttest; });
    ASSERT_TRUE(waitunattended(
        [&] { return tested.at() >= 0 && !state().frmPump.watchdogporttest && state().link.startupdone; }, 90000))
        << run->fetchlog().toStdString() << dialogs().shownTexts().join(QLatin1Char('|')).toStdString()
        << " tested at " << tested.at() << " test running " << state().frmPump.watchdogporttest;
    EXPECT_TRUE(state().link.nopump);

    // Without a pump, between the searches: no row the pump's firmware may lack shows, and a
    // "Set" says that nothing went, the text staying as typed.
    ASSERT_TRUE(waitunattended([&] { return state().link.startupdone && state().link.nopump; }, 60000));
    EXPECT_FALSE(longpumprow());
    w->panelmodel().setText(QStringLiteral("txtTimPre"), QStringLiteral("42"));
    clickqueued(w->panelview()->widget(QStringLiteral("refilltimebutton")));
    const auto told = holdnextbox(500, 10000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, QStringLiteral("error in sending pump command we 50 2a\r\nno link to the pump driver: not sent"));
    EXPECT_EQ(w->panelmodel().text(QStringLiteral("txtTimPre")), QStringLiteral("42"));

    // Some more time unplugged, then back.
    waitunattended([&] { return false; }, 5000);
    EXPECT_TRUE(state().link.nopump);
    pump().loseDevice(0);
    const qint64 isback = now();
    const Moment back([&] { return linkedagain(link, isback); });
    ASSERT_TRUE(waitunattended([&] { return back.at() >= 0; }, 70000)) << run->fetchlog().toStdString();
    EXPECT_LT(back.at() - isback, 60000);
    EXPECT_FALSE(state().link.nopump);
}

TEST_F(Unattended, APromptClickedAsTheRelinksFetchStartsOpensAfterItAndHoldsNothing)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    // The service settings ask for the user's password.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4711")));
    mainwindow::frmPump *w = main();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    qint64 ended = -1, clicked = -1;
    QTimer fetchwatch;
    QObject::connect(&fetchwatch, &QTimer::timeout, [&] {
        const core::LinkState &l = state().link;
        if (ended >= 0 && !l.startupdone && !l.nopump && run->fetchlog().contains(QStringLiteral("getting parameters"))) {
            clicked = now();
            clickqueued(w->panelview()->widget(QStringLiteral("Servicebutton")));
            fetchwatch.stop();
        }
    });
    fetchwatch.start(5);
    // Where the prompt opens, and how long it stays open while nobody answers it.
    int openeddepth = -1;
    bool openedafterstartup = false;
    const Moment opened([&] {
        if (!state().password.passwordformopen)
            return false;
        openeddepth = depth();
        openedafterstartup = state().link.startupdone;
        return true;
    });
    const quint32 link = state().driverlink.generation;
    ended = now();
    ASSERT_TRUE(enddriver());
    const Moment back([&] { return linkedagain(link, ended); });
    // The link stands and ticks three times with the prompt open; then it is left with Esc
    // (from inside its own loop, where this wait runs once it is open). A prompt that holds the
    // start-up is left too, late, so that the case fails rather than waits for ever.
    const auto leave = [&] {
        if (QWidget *prompt = state().forms.loaded(QStringLiteral("pswform")))
            prompt->close();
    };
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, leave);
    late.start(45000);
    qint64 linked = -1;
    bool openwhileticking = false;
    const bool done = waitunattended(
        [&] {
            if (opened.at() < 0 || back.at() < 0)
                return false;
            if (linked < 0)
                linked = now();
            if (ticksbetween(linked, now()) < 3)
                return false;
            openwhileticking = state().password.passwordformopen;
            leave();
            return true;
        },
        40000);
    ASSERT_TRUE(done) << run->fetchlog().toStdString();
    ASSERT_GE(clicked, 0);
    EXPECT_LT(back.at() - ended, 15000);
    EXPECT_EQ(openeddepth, 0);
    EXPECT_TRUE(openedafterstartup);
    EXPECT_TRUE(openwhileticking);
    EXPECT_TRUE(state().link.pumpinitialised);
    EXPECT_TRUE(waitfor([&] { return !state().password.passwordformopen; }, 5000));
}

TEST_F(Unattended, TheDriversProgramMissingForAMinuteTheLinkComesBackWithinASlowPeriod)
{
    // The bus starts the driver through a link to its program that can be taken away.
    QTemporaryDir services;
    ASSERT_TRUE(services.isValid());
    const QString program = removabledriver(services);
    ASSERT_FALSE(program.isEmpty());
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(QFile::remove(program));
    const quint32 link = state().driverlink.generation;
    ASSERT_TRUE(enddriver());
    // Boxes stay open meanwhile: nobody answers any.
    waitunattended([&] { return false; }, 60000);
    EXPECT_TRUE(state().link.nopump);
    ASSERT_TRUE(QFile::link(QStringLiteral(HADREL_PROGRAM), program));
    const qint64 isback = now();
    const Moment back([&] { return linkedagain(link, isback); });
    ASSERT_TRUE(waitunattended([&] { return back.at() >= 0; }, 60000)) << run->fetchlog().toStdString();
    // Within one slow period (30 s) and a start-up.
    EXPECT_LT(back.at() - isback, 45000);
    EXPECT_FALSE(state().link.nopump);
}

// A "Set" clicked while the monitor makes its link again by itself, between its quick attempts
// (the driver's program missing meanwhile): it is kept for the pump shown before the driver went,
// and reaches it once a new driver links it, without a box; when the quick attempts end without
// a link, its click is told once and nothing is written later.
struct RelinkClickCase {
    const char *name;
    bool backbeforegivenup;
    const char *told;   // with the value written, when told
};

void PrintTo(const RelinkClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetBetweenRelinkAttempts : public Unattended, public ::testing::WithParamInterface<RelinkClickCase> {};

TEST_P(SetBetweenRelinkAttempts, GoesOnlyToThePumpShownBeforeAndIsToldWhenNotSent)
{
    const RelinkClickCase &c = GetParam();
    // Boxes about the start-ups that found no driver may come too: only the click's count.
    const auto toldwrites = [this] { return dialogs().shownTexts().filter(QStringLiteral("error in sending pump command")); };
    // The bus starts the driver through a link to its program that can be taken away.
    QTemporaryDir services;
    ASSERT_TRUE(services.isValid());
    const QString program = removabledriver(services);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_NO_FATAL_FAILURE(showmonitor(timermode()));
    mainwindow::frmPump *w = main();
    const int before = eepromvalue(0x50);
    const int value = before == 42 ? 43 : 42;

    const core::DriverLinkState &l = state().driverlink;
    // The pump shown: its identity read.
    ASSERT_TRUE(waitunattended([&] { return !l.identity.isEmpty(); }, 10000));
    ASSERT_TRUE(QFile::remove(program));
    const quint32 link = state().driverlink.generation;
    ASSERT_TRUE(enddriver());
    ASSERT_TRUE(waitunattended([&] { return l.relinking && !l.gDrv; }, 10000));
    // Typed with no pump's values coming to replace it.
    w->panelmodel().setText(QStringLiteral("txtTimPre"), QString::number(value));
    clickqueued(w->panelview()->widget(QStringLiteral("refilltimebutton")));
    ASSERT_TRUE(waitunattended([&] { return !l.lostwrites.isEmpty() || !toldwrites().isEmpty(); }, 10000))
        << dialogs().shownTexts().join(u'|').toStdString();
    EXPECT_EQ(toldwrites().join(u'|').toStdString(), "") << "told before its outcome was known";
    if (!c.backbeforegivenup) {
        ASSERT_TRUE(waitunattended([&] { return !l.relinking; }, 30000));
    }
    ASSERT_TRUE(QFile::link(QStringLiteral(HADREL_PROGRAM), program));
    const qint64 isback = now();
    ASSERT_TRUE(waitunattended([&] { return linkedagain(link, isback) && state().link.pumpinitialised; }, 60000))
        << run->fetchlog().toStdString();
    if (c.told) {
        EXPECT_EQ(toldwrites().join(u'|').toStdString(), QString::fromLatin1(c.told).arg(value, 0, 16).toStdString());
        EXPECT_EQ(eepromvalue(0x50), before);
    } else {
        EXPECT_TRUE(waitunattended([&] { return eepromvalue(0x50) == value; }, 10000)) << eepromvalue(0x50);
        EXPECT_EQ(toldwrites().join(u'|').toStdString(), "");
    }
    EXPECT_TRUE(l.lostwrites.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Relinks, SetBetweenRelinkAttempts,
    ::testing::Values(RelinkClickCase{"DriverBackWithinTheQuickAttempts", true, nullptr},
                      RelinkClickCase{"QuickAttemptsGivenUp", false,
                                      "error in sending pump command we 50 %1\r\nnot sent: the link to the pump driver went down"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Unattended, ARecordingOptionWhoseWriterFailsLeavesTheOptionsWorking)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    auto *viewer = state().forms.touchAs<recording::GraphicsForm2>(QStringLiteral("GraphicsForm2"));
    ASSERT_TRUE(viewer);
    QStringList failures;
    const platform::Application::Reporter previous =
        platform::Application::setReporter([&](const QString &what) { failures << what; });
    // A click, as the event loop delivers it.
    const auto click = [](QRadioButton *option) { QMetaObject::invokeMethod(option, "click", Qt::QueuedConnection); };
    core::RecordingState &r = state().recording;

    r.makewriter = [](const QString &, recording::RecordingKind, const QDateTime &, const QByteArray &,
                      QString *) -> std::unique_ptr<recording::RecordWriter> { throw std::runtime_error("disk gone"); };
    click(viewer->recordoption);
    EXPECT_TRUE(waitfor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_FALSE(r.mainrecordingopen);

    r.makewriter = nullptr;
    click(viewer->stopoption);
    EXPECT_TRUE(waitfor([&] { return viewer->DisplayMode == 0 && viewer->stopoption->isChecked(); }, 5000));
    EXPECT_EQ(viewer->recordingpic->text(), QStringLiteral("Live data"));
    click(viewer->recordoption);
    EXPECT_TRUE(waitfor([&] { return r.mainrecordingopen; }, 5000));
    EXPECT_EQ(viewer->DisplayMode, 1);
    EXPECT_TRUE(waitfor([&] { return mainrecords() >= 2; }, 10000));
    platform::Application::setReporter(previous);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains(QStringLiteral("disk gone"))) << failures.front().toStdString();
}

} // namespace
} // namespace faulttest
