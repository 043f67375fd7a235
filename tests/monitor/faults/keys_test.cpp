// The keys and the windows where the user left them, under a window manager that gives a window
// the keyboard as a desktop does (run by underwindowmanager.sh): a hiccup of the line or a link
// made again takes nothing from the box the user types into, and a window the user dragged stays
// where it was put.
#include "faultrig.h"

#include "calibrateform.h"
#include "frmpump.h"
#include "panelview.h"
#include "sensordelayform.h"
#include "sharedstate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <csignal>

namespace faulttest {
namespace {

constexpr int FrameMs = 10000;   // a loaded machine's window manager may take seconds

bool framed(const QWidget &w)
{
    return QTest::qWaitFor([&] { return w.windowHandle() && !w.windowHandle()->frameMargins().isNull(); }, FrameMs);
}

QString focused()
{
    const QWidget *w = QApplication::focusWidget();
    return w ? w->window()->objectName() + QLatin1Char('.') + w->objectName() : QStringLiteral("nothing");
}

// A value typed into the calibration window while the USB line hiccups, or while the link is
// made again after the driver went: the window keeps the keys (no box of the monitor's, no window
// it shows by itself takes them) and the text stays as typed through the pump's replies and the
// window's rebuild for the pump linked anew.
struct TypingCase {
    const char *name;
    bool relink;    // the driver killed: the link is made again
};

class TypingThroughAFault : public FaultRig, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingThroughAFault, TheKeysAndTheTextStayInTheCalibrationWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const TypingCase &c = GetParam();
    // The RS232 temperature control: a set point typed on the calibration window's RS232 page.
    sim::PumpSim::Options o = defaults();
    o.changes.mode = 14;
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
        if (cal->TabStrip->tabText(i) == QLatin1String("RS232"))
            tab = i;
    }
    ASSERT_GE(tab, 0);
    QTest::mouseClick(cal->TabStrip, Qt::LeftButton, {}, cal->TabStrip->tabRect(tab).center());
    QLineEdit *box = cal->TempSet;
    ASSERT_TRUE(box->isVisible());
    cal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cal));
    box->setFocus();
    const QString typed = QStringLiteral("-150");
    QTest::keyClicks(box, typed);
    ASSERT_EQ(box->text(), typed);

    const quint32 link = state().driverlink.generation;
    const qint64 fault = now();
    if (c.relink)
        ASSERT_TRUE(signaldriver(SIGKILL));
    else
        pump().loseDevice(3000);
    // Whatever came to the front meanwhile never had the keys (the window rebuilt for the pump
    // linked anew has them back as it shows again).
    bool lost = false;
    const QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
        lost = lost || (now && now != box);
    });
    ASSERT_TRUE(waitunattended(
        [&] {
            const core::LinkState &l = state().link;
            return now() - fault > 4000 && l.startupdone && !l.nopump && decodedsince(fault + 3500) > 20
                   && (!c.relink || state().driverlink.generation != link);
        },
        40000));
    // The pump's values keep coming a while.
    pump().clearLog();
    EXPECT_TRUE(waitunattended([&] { return pump().receivedLines().filter(QRegularExpression(QStringLiteral("^rm 11[024]"))).size() >= 6; },
                               40000));
    QObject::disconnect(watch);
    EXPECT_FALSE(lost);
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
    EXPECT_TRUE(cal->isActiveWindow()) << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(QApplication::focusWidget(), box) << focused().toStdString();
    EXPECT_EQ(box->text(), typed);
}

INSTANTIATE_TEST_SUITE_P(Faults, TypingThroughAFault,
                         ::testing::Values(TypingCase{"UsbLineLostFor3s", false}, TypingCase{"DriverKilled", true}),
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
    delay->move(dragged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delay->pos() == dragged; }, FrameMs));

    const auto activate = [](QWidget *window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(activate(w));
        ASSERT_TRUE(activate(delay));
        QTest::qWait(200);
        EXPECT_EQ(delay->pos(), dragged) << "activated again " << again;
    }
    delay->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delay->isVisible(); }, FrameMs));
    delay->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delay));
    QTest::qWait(200);
    EXPECT_EQ(delay->pos(), dragged);
}

} // namespace
} // namespace faulttest
