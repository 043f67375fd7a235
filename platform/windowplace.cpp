#include "windowplace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {

// The frame of the last window the window manager framed: the best guess for one not framed yet.
QMargins lastframe;

// The windows brought to the front: how many, and the last.
quint64 fronted = 0;
QPointer<QWidget> lastfronted;

// Where the window's frame stands, or will stand once the window manager has framed it at the
// window's position: its corner at the window's position, its size the window's with the frame's
// margins. Shown, a window is framed some time later: until then the frame of the last framed
// window stands in. (The widget learns its frame later than its window does: its own frame
// geometry may still lack the margins.)
QRect framed(const QWidget *w)
{
    const QWindow *handle = w->windowHandle();
    QMargins m = lastframe;
    if (handle && handle->isVisible() && !handle->frameMargins().isNull())
        m = lastframe = handle->frameMargins();
    return QRect(w->pos(), w->size().grownBy(m));
}

bool placed(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;   // popups, tooltips, the desktop: placed by Qt itself
    }
}

// A window manager frames a window some time after it was shown, and carries out a move some
// time after it was asked (seconds on a loaded machine). A move asked before the program knew
// the frame, or asked while the window manager still worked on the last one, can land where the
// frame was only guessed: the frame a pixel left of the screen, the title bar above it. So a
// window shown or placed is looked at for a while, with the frame the window manager really
// gave it, and moved back inside whenever it stands outside (a few times at most, should the
// window manager keep putting it there).
constexpr int FrameLookMs = 25;
constexpr qint64 FrameWaitMs = 10000;   // a screen without a window manager frames nothing
constexpr int FrameMoves = 5;
const char *const FrameWaitName = "brevok-framewait";

class FrameWait : public QObject {
public:
    explicit FrameWait(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(FrameWaitName));
        m_timer.setInterval(FrameLookMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
        m_since.start();
    }
    void again()
    {
        m_since.start();
        m_moves = 0;
    }

private:
    void look()
    {
        const QWindow *handle = m_window->windowHandle();
        if (!handle || !m_window->isVisible() || m_since.hasExpired(FrameWaitMs)) {
            done();
            return;
        }
        if (handle->frameMargins().isNull())
            return;
        QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QRect frame = framed(m_window);
        const QPoint corner = keptinside(frame, screen->availableGeometry());
        if (corner != frame.topLeft() && m_moves < FrameMoves) {
            ++m_moves;
            m_window->move(corner);   // a window's position is its frame's corner
        }
    }
    void done()
    {
        m_timer.stop();
        setObjectName(QString());   // a show meanwhile starts a wait of its own
        deleteLater();
    }

    QWidget *m_window;
    QTimer m_timer;
    QElapsedTimer m_since;
    int m_moves = 0;
};

void waitforframe(QWidget *w)
{
    // Offscreen and frameless windows never get a frame.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || (w->windowFlags() & Qt::FramelessWindowHint))
        return;
    if (auto *wait = w->findChild<QObject *>(QLatin1String(FrameWaitName), Qt::FindDirectChildrenOnly))
        static_cast<FrameWait *>(wait)->again();
    else
        new FrameWait(w);
}

class ShowFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (placed(w)) {
                // Shown, it is looked at again once framed (keeponscreen waits for the frame).
                keeponscreen(w);
                // Once more when the window stands, with the frame it really got.
                QTimer::singleShot(0, w, [w] { keeponscreen(w); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QPoint keptinside(const QRect &frame, const QRect &available)
{
    int x = frame.x(), y = frame.y();
    if (x + frame.width() > available.x() + available.width())
        x = available.x() + available.width() - frame.width();
    if (y + frame.height() > available.y() + available.height())
        y = available.y() + available.height() - frame.height();
    return QPoint(std::max(x, available.x()), std::max(y, available.y()));
}

void bringtofront(QWidget *window)
{
    if (!window)
        return;
    ++fronted;
    lastfronted = window;
    // The offscreen platform stacks nothing and says so at every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
    window->activateWindow();
}

KeepActiveWindow::KeepActiveWindow() : m_window(QApplication::activeWindow()), m_fronted(fronted) {}

KeepActiveWindow::~KeepActiveWindow()
{
    if (fronted != m_fronted && lastfronted && lastfronted->isVisible())
        return;
    if (m_window && m_window->isVisible() && m_window->isEnabled() && !m_window->isActiveWindow())
        m_window->activateWindow();
}

void keeponscreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = framed(window);
    const QPoint corner = keptinside(frame, screen->availableGeometry());
    if (corner != frame.topLeft())
        window->move(corner);   // a window's position is its frame's corner
    // Placed or resized while shown: looked at again with the frame it really gets.
    if (window->isVisible())
        waitforframe(window);
}

void keepwindowsonscreen()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new ShowFilter(QCoreApplication::instance()));
}

} // namespace platform
