// The keys and the windows where the user left them, under a window manager that gives a window
// the keyboard as a desktop does (run by underwindowmanager.sh): a hiccup of the line or a link
// made again takes nothing from the box the user types into, and a window the user dragged stays
// where it was put.
#include "faultrig.h"

#include "calibrateform.h"
#include "frmpump.h"
#include "panelmodel.h"
#include "panelview.h"
#include "refreshscheduler.h"
#include "sensordelayform.h"
#include "sharedstate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTest>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>

namespace faulttest {
namespace {

constexpr int FrameMs = 10000;   // a loaded machine's window manager may take seconds

bool framed(const QWidget &w)
{
    return QTest::qWaitFor([&] { return w.windowHandle() && !w.windowHandle()->frameMargins().isNull(); }, FrameMs);
}

// Whether the window manager holds the window: its list of clients names it, or the window still
// stands in a frame of its (its parent is not the root). It takes a window on when it is shown and
// lets it go when it is closed, each some time later (seconds on a loaded machine), the list
// first and the frame last; a window shown again before it was let go races that letting go,
// which no user's hand can do.
bool managed(const QWidget &w)
{
    const QString id = QStringLiteral("0x") + QString::number(w.winId(), 16);
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), id});
    if (!xprop.waitForFinished(FrameMs) || !xwininfo.waitForFinished(FrameMs))
        return true;
    const bool listed = QString::fromLatin1(xprop.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(id)));
    const bool framed = !QString::fromLatin1(xwininfo.readAllStandardOutput())
                             .contains(QRegularExpression(QStringLiteral("Parent window id: \\S+ \\(the root window\\)")));
    return listed || framed;
}

// The window has the keys, as after a click into it (a window manager may hand them back to the
// main window as it maps a tool window: asked again, as a user clicks again).
bool givekeys(QWidget *window)
{
    return QTest::qWaitFor(
        [&] {
            if (QGuiApplication::focusWindow() == window->windowHandle())
                return true;
            window->activateWindow();
            return false;
        },
        FrameMs);
}

// A key from the keyboard, to the window that has the keys, queued as the window system queues it.
void press(QWindow *to, Qt::Key key, const QString &text = {})
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(to, QEvent::KeyPress, key,
                                                                                        Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(to, QEvent::KeyRelease, key,
                                                                                        Qt::NoModifier, text);
}

QString focused()
{
    const QWidget *w = QApplication::focusWidget();
    return w ? w->window()->objectName() + QLatin1Char('.') + w->objectName() : QStringLiteral("nothing");
}

// A value typed into the calibration window while the USB line hiccups, while the driver stands
// still a moment, or while the link is made again after the driver went: the window keeps its
// page, the keys (no box of the monitor's, no window it shows or loads by itself takes them) and
// the text, through the pump's replies and whatever the monitor does for the same pump linked
// anew. The user types on all through, a key every 60 ms from the keyboard (as the window system
// delivers it, to the window that has the keys): every key reaches the box, in order, also those
// typed while the firmware gate hides it (until the pump's version is read again), and what is
// typed once the fault is over goes on where the user left off. A driver standing still with the
// same pump on the line hides nothing meanwhile: the line did not break.
struct TypingCase {
    const char *name;
    enum Fault { UsbLineLost, DriverStopped, DriverKilled } fault;
    int mode;
    const char *tab;           // the calibration window's page
    const char *box;           // the box typed into
    const char *before, *after;
    int stoppedms = 0;         // how long the driver stands still
};

class TypingThroughAFault : public FaultRig, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingThroughAFault, TheTabTheKeysAndTheTextStayInTheCalibrationWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const TypingCase &c = GetParam();
    sim::PumpSim::Options o = defaults();
    o.changes.mode = c.mode;
    startmonitor(o);
    ASSERT_FALSE(HasFatalFailure());
    main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
    auto *cal = state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    cal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cal));
    int tab = -1;
    for (int i = 0; i < cal->TabStrip->count(); ++i) {
        if (cal->TabStrip->tabText(i) == QLatin1String(c.tab))
            tab = i;
    }
    ASSERT_GE(tab, 0);
    QTest::mouseClick(cal->TabStrip, Qt::LeftButton, {}, cal->TabStrip->tabRect(tab).center());
    auto *box = cal->findChild<QLineEdit *>(QLatin1String(c.box));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isVisible());
    cal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cal));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QLatin1String(c.before));
    ASSERT_EQ(box->text(), QLatin1String(c.before));

    // A digit every 60 ms to the window that has the keyboard, queued as the window system
    // queues the user's keys (they wait while the monitor holds the user's input).
    QString typed = QLatin1String(c.before);
    QTimer keyboard;
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        const QChar digit(QLatin1Char(char('0' + typed.size() % 10)));
        typed += digit;
        QWindow *to = QGuiApplication::focusWindow();
        if (!to)
            return;
        press(to, Qt::Key(Qt::Key_0 + digit.digitValue()), digit);
    });
    keyboard.start(60);

    const quint32 link = state().driverlink.generation;
    const int loads = cal->loadcount();
    const qint64 fault = now();
    QTimer resume;
    switch (c.fault) {
    case TypingCase::UsbLineLost:
        pump().loseDevice(3000);
        break;
    case TypingCase::DriverStopped:
        ASSERT_TRUE(signaldriver(SIGSTOP));
        resume.setSingleShot(true);
        QObject::connect(&resume, &QTimer::timeout, [this] { signaldriver(SIGCONT); });
        resume.start(c.stoppedms);
        break;
    case TypingCase::DriverKilled:
        ASSERT_TRUE(signaldriver(SIGKILL));
        break;
    }
    // No other control and no other window ever has the keys meanwhile (while the box is
    // hidden, until the pump's version is read again, its window holds them).
    bool lost = false;
    QString where;
    const QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        if (now && now != box && now != cal && !lost) {
            lost = true;
            where = focused();
        }
    });
    // The version, and with it what the gate shows, is never forgotten for a driver that stood
    // still.
    QString hidden;
    QTimer version;
    QObject::connect(&version, &QTimer::timeout, [&] {
        if (hidden.isEmpty() && (state().pump.firmwareversion == 0 || main()->panelmodel().text(QStringLiteral("sfversielabel")).isEmpty()))
            hidden = QStringLiteral("the version forgotten %1 ms after the stop").arg(now() - fault);
    });
    if (c.fault == TypingCase::DriverStopped)
        version.start(5);
    ASSERT_TRUE(waitunattended(
        [&] {
            const core::LinkState &l = state().link;
            return now() - fault > 4000 && l.startupdone && !l.nopump && decodedsince(fault + 3500) > 20
                   && (c.fault != TypingCase::DriverKilled || state().driverlink.generation != link);
        },
        40000));
    // The pump's values keep coming a while (the same pump's information text taken again
    // among them), the user typing on.
    pump().clearLog();
    EXPECT_TRUE(waitunattended([&] { return pump().receivedLines().filter(QRegularExpression(QStringLiteral("^rm 11[024]"))).size() >= 6; },
                               40000));
    keyboard.stop();
    // The last keys queued reach the box.
    EXPECT_TRUE(waitfor([&] { return box->text() == typed; }, 5000))
        << "typed " << typed.size() << " characters: " << typed.toStdString() << "\n box has " << box->text().size()
        << ": " << box->text().toStdString();
    QObject::disconnect(watch);
    version.stop();
    EXPECT_EQ(hidden, QString());
    EXPECT_FALSE(lost) << where.toStdString();
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
    EXPECT_EQ(cal->TabStrip->currentIndex(), tab);
    EXPECT_EQ(cal->loadcount(), loads) << "built again for the same pump";
    EXPECT_TRUE(cal->isActiveWindow()) << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(QApplication::focusWidget(), box) << focused().toStdString();
    // Typed on: the keys reach the box, after what was there.
    QTest::keyClicks(QApplication::focusWidget(), QLatin1String(c.after));
    EXPECT_EQ(box->text(), typed + QLatin1String(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TypingThroughAFault,
    ::testing::Values(TypingCase{"UsbLineLostFor3s", TypingCase::UsbLineLost, 14, "RS232", "TempSet", "-15", "0"},
                      TypingCase{"DriverKilled", TypingCase::DriverKilled, 14, "RS232", "TempSet", "-15", "0"},
                      TypingCase{"UsbLineLostFor3sOnTheCalibrationPage", TypingCase::UsbLineLost, 2, "calibration",
                                 "pressenscalbox", "77", "88"},
                      TypingCase{"DriverKilledOnTheCalibrationPage", TypingCase::DriverKilled, 2, "calibration",
                                 "pressenscalbox", "77", "88"},
                      TypingCase{"DriverStoppedFor1500msOnTheCalibrationPage", TypingCase::DriverStopped, 2, "calibration",
                                 "pressenscalbox", "77", "88", 1500},
                      TypingCase{"DriverStoppedFor3sOnTheCalibrationPage", TypingCase::DriverStopped, 2, "calibration",
                                 "pressenscalbox", "77", "88", 3000}),
    [](const auto &info) { return std::string(info.param.name); });

// The sensor delay window opens beside the main window; dragged elsewhere, it stays there when
// the user activates it again (and when it is opened again after it was closed).
TEST_F(FaultRig, TheSensorDelayWindowDraggedElsewhereStaysThere)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    mainwindow::frmPump *w = main();
    w->show();
    ASSERT_TRUE(framed(*w));
    auto *delay = state().forms.touchAs<calibration::sensordelayform>(QStringLiteral("sensordelayform"));
    ASSERT_TRUE(delay);
    delay->show();
    ASSERT_TRUE(framed(*delay));
    // Beside the main window at its first show.
    const QPoint beside = w->pos() + QPoint(mainwindow::twips(1200), mainwindow::twips(200));
    EXPECT_LT((delay->pos() - beside).manhattanLength(), 40) << delay->x() << "," << delay->y();
    const QPoint dragged = beside + QPoint(150, 120);
    // Dragged as the window manager takes it: on a busy machine the manager may still be placing
    // the window it has just framed, and put it back; a user would drag it again.
    QElapsedTimer there;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (delay->pos() != dragged) {
                delay->move(dragged);
                there.invalidate();
                return false;
            }
            if (!there.isValid())
                there.start();
            return there.elapsed() >= 300;
        },
        5000))
        << delay->x() << "," << delay->y();

    const auto activate = [](QWidget *window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(activate(w));
        ASSERT_TRUE(activate(delay));
        // A move would follow the activation at once: none within a fifth of a second.
        EXPECT_FALSE(QTest::qWaitFor([&] { return delay->pos() != dragged; }, 200))
            << "activated again " << again << ": moved to " << delay->x() << "," << delay->y();
    }
    // Opened again once the window manager has let it go, as a user's click would. While it is
    // framed anew, Qt reports for a moment where the window stands inside its new frame: where it
    // stands is read once it is taken on and shown.
    delay->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delay->isVisible() && !delay->windowHandle()->isExposed() && !managed(*delay); },
                                FrameMs));
    delay->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delay->windowHandle()->isExposed() && managed(*delay); }, FrameMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delay->pos() == dragged; }, FrameMs))
        << "shown again: moved to " << delay->x() << "," << delay->y();
    EXPECT_FALSE(QTest::qWaitFor([&] { return delay->pos() != dragged; }, 200))
        << "shown again: moved to " << delay->x() << "," << delay->y();
}

// Every window the user opens beside the main window is put away from the keyboard, Esc to the
// window that has the keys, also without a window manager (whose frame alone has a close box):
// it closes as its close box closes it.
TEST_F(FaultRig, EveryWindowIsPutAwayByEsc)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
    for (const char *name : {"calibrateform", "PIDform", "PIDinfoform", "service", "sensordelayform", "opvoerform",
                             "facsetform", "GraphicsForm2"}) {
        SCOPED_TRACE(name);
        QWidget *window = state().forms.touch(QLatin1String(name));
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(givekeys(window));
        if (QWidget *first = window->nextInFocusChain(); first && first != window && first->isVisible())
            first->setFocus();
        QWindow *to = QGuiApplication::focusWindow();
        ASSERT_EQ(to, window->windowHandle());
        press(to, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, FrameMs))
            << "sent to " << to->objectName().toStdString() << ", keys now at " << focused().toStdString();
        window->hide();
    }
}

// A value typed into a box of the calibration or the fill-line window, the window put away by Esc
// from the keyboard: while it is away the pump's value for the box is read; opened again, the
// window shows what was typed, the box has the keys, and what the user types on goes after it.
TEST_F(FaultRig, WhatWasTypedComesBackWithTheWindowAfterEsc)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char *window, *tab, *box, *typed;
        qint16 item;   // the refresh item that reads the pump's value for the box
        QString (*shown)(const core::SharedState &);
    };
    const Case cases[] = {
        {"calibrateform", "calibration", "pressenscalbox", "R77", 13,
         [](const core::SharedState &s) { return s.calibrateform.pressenscalbox; }},
        {"opvoerform", nullptr, "afvoerlengtebox", "123", 5, [](const core::SharedState &s) { return s.opvoerform.afvoerlengtebox; }},
    };
    sim::PumpSim::Options o = defaults();
    o.changes.mode = 2;
    startmonitor(o);
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        core::Form *window = state().forms.touch(QLatin1String(c.window));
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(givekeys(window));
        if (c.tab) {
            auto *cal = static_cast<calibration::calibrateform *>(window);
            for (int i = 0; i < cal->TabStrip->count(); ++i) {
                if (cal->TabStrip->tabText(i) == QLatin1String(c.tab))
                    cal->TabStrip->setCurrentIndex(i);
            }
        }
        auto *box = window->findChild<QLineEdit *>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        ASSERT_EQ(box->text(), QLatin1String(c.typed));

        press(window->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, FrameMs)) << focused().toStdString();
        core::refreshsoon(c.item);
        ASSERT_TRUE(waitfor([&] { return c.shown(state()) != QLatin1String(c.typed); }, 20000));

        // Opened again from the main window, as its button opens it.
        ASSERT_TRUE(givekeys(main()));
        window->show();
        ASSERT_TRUE(givekeys(window));
        EXPECT_EQ(box->text(), QLatin1String(c.typed));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box; }, FrameMs)) << focused().toStdString();
        press(window->windowHandle(), Qt::Key_5, QStringLiteral("5"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == QLatin1String(c.typed) + QLatin1Char('5'); }, FrameMs))
            << box->text().toStdString();
        window->hide();
    }
}

} // namespace
} // namespace faulttest
