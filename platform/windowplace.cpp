#include "windowplace.h"

#include <QCoreApplication>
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

// Where the window's frame stands, or will stand once the window manager has framed it at the
// window's position.
QRect framed(const QWidget *w)
{
    const QWindow *handle = w->windowHandle();
    if (handle && handle->isVisible()) {
        const QMargins m = handle->frameMargins();
        if (!m.isNull())
            lastframe = m;
        return w->frameGeometry();
    }
    return QRect(w->pos(), w->size().grownBy(lastframe));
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

class ShowFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (placed(w)) {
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
    // The offscreen platform stacks nothing and says so at every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
    window->activateWindow();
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
