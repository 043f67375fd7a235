#pragma once
// What the fault rig and the fault benchmark do to the monitor as a user or a fault would: a
// click queued as the window system queues the user's mouse (it runs once no pass of the
// scheduler is under way, as the user's input does), and the monitor's connection to the driver
// with a hook right after each connector was created at the driver.

#include "forwardingconnection.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>

namespace faulttest {

inline void clickqueued(QWidget *control)
{
    QWidget *window = control->window();
    const QPointF local = control->mapTo(window, control->rect().center());
    const QPointF global = window->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent(window->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(window->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

// after runs (when set) right after each successful create(), before the monitor uses the
// connector: the moment to kill the driver that has just answered its Create.
class WatchedConnection : public decodertest::ForwardingConnection {
public:
    WatchedConnection(std::unique_ptr<mainwindow::DriverConnection> real, const std::function<void()> *after)
        : ForwardingConnection(std::move(real)), m_after(after)
    {
    }
    core::Status create() override
    {
        const core::Status s = ForwardingConnection::create();
        if (s.ok() && *m_after)
            (*m_after)();
        return s;
    }

private:
    const std::function<void()> *m_after;
};

} // namespace faulttest
