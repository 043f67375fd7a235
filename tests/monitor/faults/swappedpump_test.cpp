// The pump behind a kept line replaced while the user clicks: the whole monitor on the real
// driver, whose line (a relay) leads to pump A (8.63, which has the long-pumping alarm) and is
// moved to pump B (7.50 of another serial number, which has not) at a moment of the traffic,
// dead for a gap first. The user clicks every 0.2 s where the long-pumping alarm's "Set" stands
// on A's panel, until a few clicks after that row has gone. Nothing of it reaches B, and each
// click whose writes are not sent is told in one box that names what became of them.
#include "faultrig.h"

#include "calibrateform.h"

#include "frmpump.h"
#include "linerelay.h"
#include "memorymap.h"
#include "panelmodel.h"
#include "panelview.h"
#include "sharedstate.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace faulttest {
namespace {

class SwappedPump : public FaultRig {
protected:
    void SetUp() override
    {
        sim::PumpSim::Options a = defaults();
        // Replies take their time on the line: a move may come in the middle of one.
        a.lineTiming = true;
        sim::PumpSim::Options b = a;
        b.changes.firmware = QStringLiteral("7.50");
        startmonitor(a, [&](sim::PumpSim &pumpa) {
            pumpb = std::make_unique<sim::PumpSim>(b);
            ASSERT_TRUE(pumpb->start()) << pumpb->errorString().toStdString();
            pumpb->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x51)));
            // The line the driver finds on COM1 is the relay's, leading to A.
            QString error;
            ASSERT_TRUE(relay.start({pumpa.devicePath(), pumpb->devicePath()}, 1, &error)) << error.toStdString();
        });
        ASSERT_FALSE(HasFatalFailure());
        main()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
        closeboxes();
    }
    void TearDown() override
    {
        run.reset();
        relay.stop();
        pumpb.reset();
    }
    bool longpumprow() { return main()->panelmodel().visible(QStringLiteral("pumptoolongframe")); }

    std::unique_ptr<sim::PumpSim> pumpb;
    sim::LineRelay relay;
};

TEST_F(SwappedPump, ClicksOnAGatedSetReachOnlyThePumpThatHasItAndEachUnsentOneIsToldOnce)
{
    using Moment = sim::LineRelay::Moment;
    struct Case {
        const char *name;
        int gapms;
        Moment moment;
    };
    const Case cases[] = {
        {"no gap, between two replies", 0, Moment::BetweenReplies},
        {"300 ms gap, inside a reply", 300, Moment::InsideReply},
        {"800 ms gap, between two replies", 800, Moment::BetweenReplies},
    };
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    mainwindow::frmPump *w = main();
    panel::PanelModel &m = w->panelmodel();
    int value = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On A, its row shown.
        if (relay.current() != 0) {
            relay.moveTo(0, 300, Moment::Now);
            ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
        }
        ASSERT_TRUE(waitunattended([&] { return longpumprow() && state().pump.firmwareversion == 863; }, 20000));
        QWidget *set = w->panelview()->widget(QStringLiteral("setlongpumpbutton"));
        const QPointF where = set->mapTo(w, set->rect().center());
        pumpb->clearLog();
        const qsizetype boxesbefore = dialogs().shown().size();
        // Every 0.2 s a value typed and "Set" clicked where it stands on A's panel.
        QHash<QString, bool> clicks;   // the values set
        QTimer clicker;
        int afterrow = 0;   // clicks since the row went: the user notices after a few
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (!longpumprow() && ++afterrow > 3)
                return;
            // The user waits for the button of the last click (its bars) to end.
            if (m.text(QStringLiteral("setlongpumpbutton")).startsWith(QLatin1Char('|')))
                return;
            // A new value typed whenever the box shows the pump's (not the placeholder of a
            // write on its way, while which "Set" writes nothing).
            if (longpumprow() && !m.text(QStringLiteral("longpumpbox")).contains(QLatin1Char('-'))) {
                const int minutes = ++value % 200 + 20;
                m.setText(QStringLiteral("longpumpbox"), QString::number(minutes));
                clicks.insert(QString::number(minutes, 16), true);
            }
            clickmain(where);
        });
        clicker.start(200);
        waitunattended([] { return false; }, int(random.bounded(600)));
        relay.moveTo(1, c.gapms, c.moment);
        ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
        // B known: its version read and A's row gone; then the user goes on clicking a while.
        ASSERT_TRUE(waitunattended([&] { return state().pump.firmwareversion == 750 && !longpumprow(); }, 20000));
        waitunattended([] { return false; }, 1500);
        clicker.stop();
        waitunattended([] { return false; }, 1000);

        // Nothing of the row's writes reached B.
        for (const QString &line : pumpb->receivedLines()) {
            EXPECT_FALSE(line.startsWith(QLatin1String("we 1c5 ")) || line.startsWith(QLatin1String("wm 13c ")))
                << line.toStdString();
        }
        // One box at most for each click, naming what became of its writes.
        QHash<QString, int> told;
        for (const auto &box : dialogs().shown().mid(boxesbefore)) {
            EXPECT_TRUE(box.text.startsWith(QLatin1String("error in sending pump command "))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QLatin1String("\r\nnot sent: "))) << box.text.toStdString();
            ++told[box.text.section(u' ', 7, 7).section(u'\r', 0, 0)];
        }
        for (auto it = told.cbegin(); it != told.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "value " << it.key().toStdString();
        // Told only of values the user set; none of them reached B (above).
        for (auto it = told.cbegin(); it != told.cend(); ++it)
            EXPECT_TRUE(clicks.contains(it.key())) << it.key().toStdString();
        EXPECT_FALSE(state().link.nopump);
    }
}

// What the user typed into another window for A is cleared when B comes behind the line, the user
// is told so in a box, and it is not given back to B once B's version is read (the box hidden
// meanwhile, as the gate hides it while the version is not known).
TEST_F(SwappedPump, WhatWasTypedForThePumpBeforeIsToldAndNotGivenToTheOneBehindTheLineNow)
{
    ASSERT_TRUE(waitunattended([&] { return longpumprow() && state().pump.firmwareversion == 863; }, 20000));
    const QPointer<calibration::calibrateform> cal = state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    typeover(cal, cal->pressenscalbox, QStringLiteral("77"));
    ASSERT_FALSE(HasFatalFailure());
    dialogs().clear();
    relay.moveTo(1, 300, sim::LineRelay::Moment::BetweenReplies);
    ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
    ASSERT_TRUE(waitunattended([&] { return state().pump.firmwareversion == 750 && !longpumprow(); }, 20000));
    const QString told = QStringLiteral("Another pump answers on COM: 1 and is shown. What was typed for the last pump is cleared, "
                                        "not written:\r\nservice settings: \"77\"");
    EXPECT_TRUE(waitunattended([&] { return dialogs().shownTexts().contains(told); }, 5000))
        << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
    waitunattended([] { return false; }, 2000);
    ASSERT_TRUE(cal);
    EXPECT_NE(cal->pressenscalbox->text(), QStringLiteral("77"));
    EXPECT_FALSE(cal->pressenscalbox->isModified());
}

// The line back from B to A, and the driver's events after A's first information reply (its
// port test's) reaching the monitor late, as a monitor busy elsewhere meets them: A's identity
// among them. The monitor has A's information text (and asks the driver for it meanwhile), but
// neither A's version nor its row is shown before A's identity is read, so no click can give a
// change on B's panel with A's row in it. The line then goes back to B before the held events
// come.
TEST_F(SwappedPump, ARowIsOfferedOnlyOnceItsPumpsIdentityIsReadAndNoClickOfItReachesAnotherPump)
{
    mainwindow::frmPump *w = main();
    panel::PanelModel &m = w->panelmodel();
    decodertest::Traffic &traffic = run->traffic;
    ASSERT_TRUE(waitunattended([&] { return longpumprow() && state().pump.firmwareversion == 863; }, 20000));
    QWidget *set = w->panelview()->widget(QStringLiteral("setlongpumpbutton"));
    const QPointF where = set->mapTo(w, set->rect().center());
    relay.moveTo(1, 300, sim::LineRelay::Moment::BetweenReplies);
    ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
    ASSERT_TRUE(waitunattended([&] { return state().pump.firmwareversion == 750 && !longpumprow(); }, 20000));
    waitunattended([] { return false; }, 1000);

    // Back to A, what the driver raises after A's first information reply held from the monitor.
    traffic.holdafter = [](const QString &command) { return command == QLatin1String("i"); };
    const auto release = qScopeGuard([&] {
        traffic.holdafter = {};
        if (traffic.releaseheld)
            traffic.releaseheld();
    });
    const qsizetype boxesbefore = dialogs().shown().size();
    pump().clearLog();
    pumpb->clearLog();
    relay.moveTo(0, 300, sim::LineRelay::Moment::BetweenReplies);
    ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
    ASSERT_TRUE(waitunattended([&] { return traffic.heldevents > 0; }, 20000));
    traffic.holdafter = {};
    // The user clicks "Set" whenever it stands on the panel.
    QStringList clicked;   // the values set
    int value = 30;
    bool rowshown = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!longpumprow() || m.text(QStringLiteral("setlongpumpbutton")).startsWith(QLatin1Char('|')))
            return;
        rowshown = true;
        const int minutes = ++value;
        m.setText(QStringLiteral("longpumpbox"), QString::number(minutes));
        clicked << QString::number(minutes, 16);
        clickmain(where);
    });
    clicker.start(200);
    waitunattended([&] { return longpumprow() && clicked.size() >= 3; }, 5000);
    EXPECT_FALSE(rowshown) << "A's row offered before its identity was read; version " << state().pump.firmwareversion;

    // The line to B again; the held events come once the driver has read B's identity.
    relay.moveTo(1, 300, sim::LineRelay::Moment::BetweenReplies);
    ASSERT_TRUE(waitunattended([&] { return relay.moved(); }, 5000));
    ASSERT_TRUE(waitunattended([&] { return pumpb->receivedLines().contains(QStringLiteral("re 80 8")); }, 20000));
    ASSERT_TRUE(waitunattended([&] { return pumpb->receivedLines().filter(QRegularExpression(QStringLiteral("^rm "))).size() >= 5; },
                               20000));
    clicker.stop();
    traffic.releaseheld();
    EXPECT_EQ(traffic.heldevents, 0);
    ASSERT_TRUE(waitunattended([&] { return state().pump.firmwareversion == 750 && !longpumprow(); }, 20000));
    waitunattended([] { return false; }, 3000);

    for (const QString &line : pumpb->receivedLines()) {
        EXPECT_FALSE(line.startsWith(QLatin1String("we 1c5 ")) || line.startsWith(QLatin1String("wm 13c ")))
            << line.toStdString();
    }
    // A click whose writes did not reach A is told, once.
    for (const QString &v : std::as_const(clicked)) {
        const bool reached = pump().receivedLines().contains(QStringLiteral("we 1c5 ") + v);
        const qsizetype told = std::count_if(dialogs().shown().begin() + boxesbefore, dialogs().shown().end(), [&](const auto &box) {
            return box.text.startsWith(QStringLiteral("error in sending pump command we 1c5 ") + v + QLatin1Char('\r'));
        });
        EXPECT_EQ(told, reached ? 0 : 1) << "value " << v.toStdString();
    }
}

} // namespace
} // namespace faulttest
