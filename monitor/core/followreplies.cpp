/*
 * Keeps a window's widgets current with decoded replies by attaching a follower object that the
 * window owns. Each reply either marks a hidden window stale or, for a shown one, schedules a
 * single call at the window's next frame, so several replies within one frame lead to one update.
 * A stale window is updated when it is next shown.
 */
#include "followreplies.h"

#include "sharedstate.h"

#include "framepacer.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace core {

namespace {

class ReplyFollower : public QObject {
public:
    ReplyFollower(QWidget *window, std::function<void()> show)
        : QObject(window), m_window(window), m_show(std::move(show))
    {
        connect(&shared().events, &CoreEvents::replydecoded, this, [this] {
            if (!m_window->isVisible()) {
                m_stale = true;
                return;
            }
            // A paced window takes the state once a frame, right before it paints.
            if (m_waiting)
                return;
            m_waiting = true;
            // The QPointer makes a frame that arrives after the window, and with it its child
            // follower, is deleted do nothing.
            platform::atframe(m_window, [follower = QPointer<ReplyFollower>(this)] {
                if (follower)
                    follower->frame();
            });
        });
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_stale) {
            m_stale = false;
            m_show();
        }
        // Returns false so the Show event still reaches the window.
        return false;
    }

private:
    void frame()
    {
        // Cleared first, so any reply from here on schedules a new frame.
        m_waiting = false;
        if (m_window->isVisible())
            m_show();
        else
            m_stale = true;
    }

    QWidget *m_window;
    std::function<void()> m_show;
    bool m_stale = false;     // replies came while the window was hidden
    bool m_waiting = false;   // a reply's state waits for the window's next frame
};

} // namespace

void followreplies(QWidget *window, std::function<void()> show)
{
    // The window is the QObject parent, so the follower is deleted with it.
    new ReplyFollower(window, std::move(show));
}

void setchecked(QAbstractButton *b, bool ticked)
{
    if (b->isDown() || b->isChecked() == ticked)
        return;
    const QSignalBlocker quiet(b);
    b->setChecked(ticked);
}

} // namespace core
