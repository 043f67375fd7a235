// Windows kept on the screen: the corner rule, and the filter on windows as they are shown; the
// focus given back when a box closes.
#include "dialogs.h"
#include "windowplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlace, CornerKeptInside)
{
    const QRect screen(0, 0, 1600, 1200);
    struct Case {
        const char *what;
        QRect frame;
        QPoint corner;
    } cases[] = {
        {"fits: stays", {812, 600, 700, 500}, {812, 600}},
        {"past the right edge", {812, 600, 990, 400}, {610, 600}},
        {"past the bottom", {20, 1000, 300, 400}, {20, 800}},
        {"past both", {1500, 1100, 300, 200}, {1300, 1000}},
        {"left of and above the screen", {-50, -20, 300, 200}, {0, 0}},
        {"larger than the screen: its corner on it", {400, 300, 1700, 1300}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::keptinside(c.frame, screen), c.corner) << c.what;
    // A screen that does not start at 0 (a panel on the left and at the top).
    EXPECT_EQ(platform::keptinside(QRect(0, 0, 200, 100), QRect(48, 30, 1552, 1170)), QPoint(48, 30));
}

TEST(WindowPlace, WindowsShownWhereTheyFitOrMovedBackIn)
{
    platform::keepwindowsonscreen();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget outside, inside;
    outside.resize(300, 200);
    outside.move(available.right() - 100, available.bottom() - 50);
    inside.resize(300, 200);
    inside.move(available.x() + 10, available.y() + 20);
    outside.show();
    inside.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside));
    EXPECT_TRUE(available.contains(outside.frameGeometry())) << outside.frameGeometry().x() << "," << outside.frameGeometry().y();
    EXPECT_EQ(inside.pos(), QPoint(available.x() + 10, available.y() + 20));
    // Moved out while shown: keeponscreen brings it back.
    inside.move(available.right() - 10, available.y() + 20);
    platform::keeponscreen(&inside);
    EXPECT_TRUE(available.contains(inside.frameGeometry()));
}

// The focus, after a box that closed, goes where the window manager chose: another window of the
// program. Activates w and waits until it is the active window.
bool activate(QWidget *w)
{
    w->activateWindow();
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000);
}

TEST(WindowPlace, TheActiveWindowGetsTheFocusBackAfterABox)
{
    QWidget main, tool, opened;
    tool.setWindowFlags(Qt::Tool);
    for (QWidget *w : {&main, &tool}) {
        w->resize(200, 100);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    ASSERT_TRUE(activate(&tool));
    {
        const platform::KeepActiveWindow keep;
        ASSERT_TRUE(activate(&main));   // the manager's choice once the box is gone
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tool; }, 2000));

    // A window the box's caller brought to the front keeps the focus.
    {
        const platform::KeepActiveWindow keep;
        opened.resize(200, 100);
        opened.show();
        platform::bringtofront(&opened);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &opened; }, 2000));

    // A real box over the tool window, the focus taken by the main window as it closes.
    opened.hide();
    ASSERT_TRUE(activate(&tool));
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        closer.stop();
        box->hide();
        main.activateWindow();
        box->accept();
    });
    closer.start(5);
    platform::QtDialogs dialogs;
    EXPECT_EQ(dialogs.message(QStringLiteral("calibration written"), QStringLiteral("Kaliver"), platform::Buttons::Ok,
                              platform::Icon::None),
              platform::Answer::Ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tool; }, 2000));
}

} // namespace
