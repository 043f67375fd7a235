#pragma once
// One wait of the driver as a state it leaves to the event loop: a pause, or the line's bytes
// with a deadline. It calls back once, from the event loop, and never runs a loop of its own, so
// that no handler of the driver ever waits inside another one.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace platform {
class SerialPort;
}

class LineWait : public QObject {
    Q_OBJECT
public:
    explicit LineWait(QObject *parent = nullptr);
    ~LineWait() override;

    // then() runs after ms.
    void after(int ms, std::function<void()> then);
    // then() runs once port has bytes to read (or has gone), at the latest after ms.
    void forbytes(platform::SerialPort *port, int ms, std::function<void()> then);
    // Nothing runs: the wait is given up.
    void cancel();
    bool waiting() const { return m_timer.isActive(); }

private:
    void fire();
    void unhook();

    QTimer m_timer;
    std::function<void()> m_then;
    QPointer<platform::SerialPort> m_port;
    bool m_quiet = false;   // the port's own quiet reading, given back when the wait ends
    QMetaObject::Connection m_data;
    QMetaObject::Connection m_lost;
};
