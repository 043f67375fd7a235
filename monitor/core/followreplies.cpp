#include "followreplies.h"

#include "sharedstate.h"

#include <QEvent>
#include <QWidget>

namespace core {

namespace {

class ReplyFollower : public QObject {
public:
    ReplyFollower(QWidget *window, std::function<void()> show)
        : QObject(window), m_window(window), m_show(std::move(show))
    {
        connect(&shared().events, &CoreEvents::replydecoded, this, [this] {
            if (m_window->isVisible())
                m_show();
            else
                m_stale = true;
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
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_show;
    bool m_stale = false;   // replies came while the window was hidden
};

} // namespace

void followreplies(QWidget *window, std::function<void()> show)
{
    new ReplyFollower(window, std::move(show));
}

} // namespace core
