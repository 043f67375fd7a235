// Paced windows: the paints their widgets ask for are held to one per frame, the last state is
// always painted, and a paint asked for at once is not held.
#include "framepacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A child that notes which value it showed and when the paint it showed it in was let through:
// the pacer decides when a request arrives, and a paint that is itself delayed (a busy machine)
// must not look like two paints within one frame.
class Shown : public QWidget {
public:
    using QWidget::QWidget;
    int value = 0;
    int painted = -1;
    std::vector<qint64> paintedAt;
    QElapsedTimer clock;
    qint64 requestAt = -1;

    void set(int v)
    {
        value = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(value % 256, 0, 0));
        painted = value;
        paintedAt.push_back(requestAt >= 0 ? requestAt : clock.nsecsElapsed() / 1000000);
        requestAt = -1;
    }
};

// Installed before the pacer, so it sees only the requests the pacer lets through.
class RequestClock : public QObject {
public:
    explicit RequestClock(Shown *child) : QObject(child), m_child(child) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            m_child->requestAt = m_child->clock.nsecsElapsed() / 1000000;
        return false;
    }

private:
    Shown *m_child;
};

struct PacedWindow {
    QWidget window;
    Shown *child = new Shown(&window);

    explicit PacedWindow(int frameMs, int lateMs = platform::LateMs)
    {
        window.resize(200, 100);
        child->setGeometry(10, 10, 50, 20);
        child->clock.start();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return child->painted == 0; }, 5000));
        window.installEventFilter(new RequestClock(child));
        // Paced from here: the next paint is the first of its frames.
        platform::paceframes(&window, frameMs, lateMs);
    }
};

TEST(FramePacer, PaintsAtMostOncePerFrameAndAlwaysTheLastValue)
{
    constexpr int FrameMs = 50;
    PacedWindow w(FrameMs);
    const std::size_t first = w.child->paintedAt.size();
    // A value every 2 ms for 600 ms: far more updates than frames.
    int next = 0;
    QTimer driver;
    driver.setTimerType(Qt::PreciseTimer);
    QObject::connect(&driver, &QTimer::timeout, [&] { w.child->set(++next); });
    driver.start(2);
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    driver.stop();
    ASSERT_GT(next, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child->painted == next; }, 2000))
        << "the last value is painted without a further update; painted " << w.child->painted << " of " << next;
    const std::vector<qint64> &at = w.child->paintedAt;
    ASSERT_GT(at.size(), first + 1) << "frames go on while the values change";
    for (std::size_t i = first; i + 1 < at.size(); ++i)
        EXPECT_GE(at[i + 1] - at[i], FrameMs - 1) << "paints " << i << " and " << i + 1;
}

TEST(FramePacer, AHeldPaintGoesOutWithTheFirstWakeUpAfterItsFrame)
{
    // The pacer's own timer far off: the paint rides on another wake-up of the thread.
    constexpr int FrameMs = 100;
    PacedWindow w(FrameMs, 60000);
    w.child->set(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child->painted == 1; }, 2000)) << "the first frame's paint";
    const qint64 first = w.child->paintedAt.back();
    w.child->set(2);
    QEventLoop loop;
    QTimer::singleShot(FrameMs + 50, &loop, &QEventLoop::quit);   // a wake-up past the frame
    loop.exec();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w.child->painted, 2);
    EXPECT_GE(w.child->paintedAt.back() - first, FrameMs - 1);
}

TEST(FramePacer, HeldPaintsWaitAndAPaintAskedForAtOnceIsNotHeld)
{
    // A frame longer than the test: whatever is held stays held until asked for.
    PacedWindow w(60000);
    w.child->set(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child->painted == 1; }, 2000)) << "the first frame's paint";
    const std::size_t paints = w.child->paintedAt.size();
    w.child->set(2);
    w.child->set(3);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.child->paintedAt.size(), paints) << "updates within the frame are held";
    EXPECT_EQ(w.child->painted, 1);
    // repaint() paints at once, and with it what was held.
    w.child->value = 4;
    w.child->repaint();
    EXPECT_EQ(w.child->painted, 4);
    EXPECT_EQ(w.child->paintedAt.size(), paints + 1);
}

TEST(FramePacer, WorkGivenWithinAFrameRunsAtItsEndBeforeItsPaint)
{
    PacedWindow w(60000);
    int ran = 0;
    const auto work = [&] {
        ++ran;
        w.child->set(10 * ran);
    };
    w.child->set(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child->painted == 1; }, 2000)) << "the first frame's paint";
    const std::size_t paints = w.child->paintedAt.size();
    w.child->set(2);
    platform::atframe(&w.window, work);
    platform::atframe(&w.window, work);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0) << "held with the frame's paint";
    EXPECT_EQ(w.child->paintedAt.size(), paints);
    // A paint asked for at once lets the held one go: the work runs first and is in it.
    w.child->repaint();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(w.child->painted, 20);
    EXPECT_EQ(w.child->paintedAt.size(), paints + 1);

    // Without a pacer, or once the frame is over: at once.
    QWidget plain;
    int plainran = 0;
    platform::atframe(&plain, [&] { ++plainran; });
    EXPECT_EQ(plainran, 1);
}

} // namespace
