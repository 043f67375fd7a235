#pragma once
// A single-shot timer on the clock service: with the system clock it is a QTimer; with a
// virtual clock (tests) it fires once the virtual time has reached its due time. Its timeout
// is delivered from the event loop, as a window timer's is.

#include <QObject>
#include <QTimer>

namespace platform {

class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);

    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    // (Re)starts it: due interval ms from now.
    void start();
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    void fire(quint64 generation);

    QTimer m_real;
    QMetaObject::Connection m_virtual;
    int m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
    quint64 m_generation = 0;
};

} // namespace platform
