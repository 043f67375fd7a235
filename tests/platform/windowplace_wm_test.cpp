// Windows kept on the screen under a real window manager, which frames a window some time after
// it was shown: a window placed or widened in that time is placed with the frame it will get,
// and stands inside the screen once framed. Run by underwindowmanager.sh.
#include "windowplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

constexpr int FrameMs = 10000;   // a loaded machine's window manager may take seconds

bool framed(const QWidget &w)
{
    return QTest::qWaitFor([&] { return w.windowHandle() && !w.windowHandle()->frameMargins().isNull(); }, FrameMs);
}

TEST(WindowPlaceUnderAWindowManager, AWindowPlacedBeforeItIsFramedStandsInsideOnceFramed)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    platform::keepwindowsonscreen();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A first window teaches the frame the manager gives.
    QWidget first;
    first.resize(300, 200);
    first.move(available.topLeft() + QPoint(20, 20));
    first.show();
    ASSERT_TRUE(framed(first));
    platform::keeponscreen(&first);   // looked at once framed, as after every show
    const QMargins frame = first.windowHandle()->frameMargins();

    struct Case {
        const char *what;
        QSize before, after;   // the size as shown, and as widened at once (the PID window's extension)
    } cases[] = {
        {"placed at the right edge as it is shown", {400, 300}, {400, 300}},
        {"widened at the right edge before it is framed", {400, 300}, {700, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w;
        w.resize(c.before);
        w.move(available.right() + 1 - c.before.width(), available.y() + 100);
        w.show();
        // Shown, not framed yet: no event has been taken since.
        w.resize(c.after);
        platform::keeponscreen(&w);
        EXPECT_EQ(w.x() + c.after.width() + frame.left() + frame.right(), available.right() + 1);
        ASSERT_TRUE(framed(w));
        EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(w.frameGeometry()); }, FrameMs))
            << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
            << w.frameGeometry().height();
    }
}

} // namespace
