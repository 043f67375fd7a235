#pragma once
// The application object of the programs that must keep running through a fault in one of
// their handlers. An exception that leaves an event handler (a timer, a slot of a queued
// connection, a click and whatever it runs directly) is caught where Qt delivers the event:
// it is logged, that event's work ends there, and the program goes on. Without this, Qt ends
// the program (it does not let an exception pass through its event loop).

#include <QApplication>
#include <QString>

#include <functional>

namespace platform {

// Settings of the display that every program with windows takes, unless the user set them: X
// shared memory stays off; an X display that says nothing is left out of a list of platforms
// with a fallback (leaveoutsilentdisplay). Called before the application object opens the display.
void usedisplaysettings();

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Besides the log, each caught exception is reported here (tests fail on it); empty: the
    // log alone. Returns the reporter it replaces.
    using Reporter = std::function<void(const QString &what)>;
    static Reporter setReporter(Reporter reporter);

    // Tells the user, once per run, that a failure ended some work (the log has each one):
    // a notice that waits for nobody, shown from the event loop after the failing handler.
    // Also for failures caught elsewhere (the scheduler's tasks).
    static void noticeinternalerror();
};

} // namespace platform
