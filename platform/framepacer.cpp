#include "framepacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

// Qt asks a window to paint by posting it one UpdateRequest, and posts no other until that one
// is handled. The pacer holds a request that comes within a frame of the last paint and posts
// it again when the frame has passed; all the widgets' updates meanwhile wait for it.
class FramePacer : public QObject {
public:
    FramePacer(QWidget *window, int frameMs) : QObject(window), m_window(window), m_frameMs(frameMs)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_last.invalidate();
            QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        });
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest)
            return false;
        if (m_timer.isActive()) {
            // Qt posts no request while it has one outstanding: this one is a paint asked for at
            // once. It paints what the held request would have painted too.
            m_timer.stop();
            m_last.start();
            return false;
        }
        if (!m_last.isValid() || m_last.elapsed() >= m_frameMs) {
            m_last.start();
            return false;
        }
        m_timer.start(int(m_frameMs - m_last.elapsed()));
        return true;
    }

private:
    QWidget *m_window;
    const int m_frameMs;
    QElapsedTimer m_last;
    QTimer m_timer;
};

} // namespace

void paceframes(QWidget *window, int frameMs)
{
    if (window && window->isWindow())
        new FramePacer(window, frameMs);
}

} // namespace platform
