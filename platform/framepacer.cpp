#include "framepacer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

class FramePacer;
// The pacer of each paced window (all on the thread of the widgets).
QHash<const QWidget *, FramePacer *> &pacers()
{
    static QHash<const QWidget *, FramePacer *> all;
    return all;
}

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
        connect(&m_timer, &QTimer::timeout, this, &FramePacer::frame);
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(window->thread()))
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
                if ((m_state == State::Holding && m_last.elapsed() >= m_frameMs) || (!m_work.empty() && frameover()))
                    frame();
            });
        window->installEventFilter(this);
        pacers().insert(window, this);
    }

    ~FramePacer() override { pacers().remove(m_window); }

    void atframe(std::function<void()> work)
    {
        if (m_state != State::Holding && frameover()) {
            m_lastwork.start();
            work();
            return;
        }
        m_work.push_back(std::move(work));
        if (!m_timer.isActive()) {
            const qint64 age = std::min(m_last.isValid() ? m_last.elapsed() : m_frameMs,
                                        m_lastwork.isValid() ? m_lastwork.elapsed() : m_frameMs);
            m_timer.start(int(std::max<qint64>(0, m_frameMs - age)) + m_lateMs);
        }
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
                if (!m_timer.isActive())
                    m_timer.start(int(m_frameMs - m_last.elapsed()) + m_lateMs);
                return true;
            }
            break;
        }
        m_state = State::Idle;
        m_timer.stop();
        // The widgets' changes made here are painted by this request (Qt posts no other while
        // it handles one).
        runwork();
        m_last.start();
        return false;
    }

private:
    enum class State { Idle, Holding, Released };

    // A frame begins with a paint or with work run: the work given within it waits for its end.
    bool frameover() const
    {
        return (!m_last.isValid() || m_last.elapsed() >= m_frameMs)
               && (!m_lastwork.isValid() || m_lastwork.elapsed() >= m_frameMs);
    }

    // The frame's end: the work given meanwhile, then the held paint.
    void frame()
    {
        runwork();
        release();
    }

public:
    void runwork()
    {
        if (m_work.empty())
            return;
        m_lastwork.start();
        std::vector<std::function<void()>> work;
        work.swap(m_work);
        for (const std::function<void()> &w : work)
            w();
    }

private:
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
    QElapsedTimer m_last;       // since the last paint
    QElapsedTimer m_lastwork;   // since work last ran
    QTimer m_timer;
    std::vector<std::function<void()>> m_work;   // to run before the next paint
};

} // namespace

void paceframes(QWidget *window, int frameMs, int lateMs)
{
    if (window && window->isWindow())
        new FramePacer(window, frameMs, lateMs);
}

void atframe(QWidget *window, std::function<void()> work)
{
    if (FramePacer *pacer = pacers().value(window))
        pacer->atframe(std::move(work));
    else
        work();
}

void runframework(QWidget *window)
{
    if (FramePacer *pacer = pacers().value(window))
        pacer->runwork();
}

} // namespace platform
