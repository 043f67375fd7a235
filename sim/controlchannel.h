#pragma once
// What a simulator program needs around its device: it ends cleanly on SIGINT and SIGTERM,
// and takes control lines on its standard input.

#include <QObject>
#include <QString>
#include <functional>

class QCoreApplication;
class QSocketNotifier;

namespace sim {

// Makes SIGINT and SIGTERM quit the application's event loop.
bool quitOnSignals(QCoreApplication &app);

// Calls onLine for every line typed on standard input (without its line end).
class ControlChannel : public QObject {
public:
    explicit ControlChannel(std::function<void(const QString &)> onLine, QObject *parent = nullptr);

private:
    void readable();

    std::function<void(const QString &)> m_onLine;
    QSocketNotifier *m_notifier;
    QByteArray m_pending;
};

void say(const QString &text);                           // a line on standard output
void complain(const QString &program, const QString &text);  // a line on standard error

} // namespace sim
