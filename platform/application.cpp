#include "application.h"

#include "dialogs.h"
#include "displaycheck.h"
#include "userinput.h"

#include <QLoggingCategory>
#include <QTimer>

#include <exception>
#include <optional>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcEvents, "brevok.events")

namespace platform {

namespace {

Application::Reporter &reporter()
{
    static Application::Reporter r;
    return r;
}

void report(QObject *receiver, QEvent *event, const QString &what)
{
    const QString text = QStringLiteral("%1 in the handling of event %2 of %3 \"%4\"; that work ended there")
                             .arg(what)
                             .arg(int(event ? event->type() : QEvent::None))
                             .arg(QString::fromLatin1(receiver ? receiver->metaObject()->className() : "-"),
                                  receiver ? receiver->objectName() : QString());
    qCCritical(lcEvents).noquote() << text;
    if (const Application::Reporter &r = reporter())
        r(text);
    Application::noticeinternalerror();
}

bool userinput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

int &withdisplaysettings(int &argc)
{
    usedisplaysettings();
    return argc;
}

} // namespace

// The windows repaint small parts of themselves many times a second. X's shared-memory images
// make every such paint wait for the display server to let go of the last one; sent over the
// connection, a small region costs less than that wait. Qt looks only at whether the variable is
// set: any value, "0" and an empty one too, keeps shared memory off, so there is no value that
// turns it back on.
void usedisplaysettings()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    leaveoutsilentdisplay();
}

Application::Application(int &argc, char **argv) : QApplication(withdisplaysettings(argc), argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // A key or a click: what it runs is the user's action (boxes it raises on the way may wait
    // for its end).
    std::optional<UserAction> action;
    if (event && userinput(event->type()))
        action.emplace();
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        report(receiver, event, QStringLiteral("exception %1: %2").arg(QString::fromLatin1(typeid(e).name()),
                                                                       QString::fromLocal8Bit(e.what())));
    } catch (...) {
        report(receiver, event, QStringLiteral("unknown exception"));
    }
    return false;
}

void Application::noticeinternalerror()
{
    static bool told = false;
    if (told || !QCoreApplication::instance())
        return;
    told = true;
    // Not inside the handler that failed (it may be a scheduler's pass): from the event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        dialogs().notice(QStringLiteral("an internal error ended a task of the program; see the log"), QString(),
                         Icon::Warning);
    });
}

Application::Reporter Application::setReporter(Reporter r)
{
    Reporter previous = std::move(reporter());
    reporter() = std::move(r);
    return previous;
}

} // namespace platform
