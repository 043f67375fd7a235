#include "framepacer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

// Qt asks a window to paint by posting it one UpdateRequest, and posts no other until that one
// is handled. The pacer holds a request that comes within a frame of the last paint; all the
// widgets' updates meanwhile wait for it. Once the frame has passed, the held paint goes out
// with the thread's next wake-up (a reply, a timer: the thread is awake anyway and paints in the
// same turn), or by the pacer's own timer when nothing wakes the thread within lateMs: a wake-up
// of its own costs about as much as a paint.
class FramePacer : public QObject {
public:
    FramePacer(QWidget *window, int frameMs, int lateMs)
        : QObject(window), m_window(window), m_frameMs(frameMs), m_lateMs(lateMs)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &FramePacer::release);
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(window->thread()))
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
                if (m_state == State::Holding && m_last.elapsed() >= m_frameMs)
                    release();
            });
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest)
            return false;
        switch (m_state) {
        case State::Holding:
            // Qt posts no request while it has one outstanding: this one is a paint asked for at
            // once. It paints what the held request would have painted too.
            m_timer.stop();
            break;
        case State::Released:
            break;
        case State::Idle:
            if (m_last.isValid() && m_last.elapsed() < m_frameMs) {
                m_state = State::Holding;
                m_timer.start(int(m_frameMs - m_last.elapsed()) + m_lateMs);
                return true;
            }
            break;
        }
        m_state = State::Idle;
        m_last.start();
        return false;
    }

private:
    enum class State { Idle, Holding, Released };

    void release()
    {
        if (m_state != State::Holding)
            return;
        m_timer.stop();
        m_state = State::Released;
        // Painted here and now: the thread is awake already (the end of a turn of its loop, or
        // the pacer's timer), and a posted request would cost it one more turn.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
    }

    QWidget *m_window;
    const int m_frameMs, m_lateMs;
    State m_state = State::Idle;
    QElapsedTimer m_last;
    QTimer m_timer;
};

} // namespace

void paceframes(QWidget *window, int frameMs, int lateMs)
{
    if (window && window->isWindow())
        new FramePacer(window, frameMs, lateMs);
}

} // namespace platform
