// The application object: an exception that leaves an event handler ends that handler's work,
// is reported, and the event loop goes on.
#include "application.h"
#include "dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

class Throwing : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        if (handled == 1)
            throw std::bad_alloc();
        if (handled == 2)
            throw 42;
        return true;
    }
};

TEST(Application, AnExceptionFromAHandlerIsReportedAndTheLoopGoesOn)
{
    QStringList reported;
    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    const platform::Application::Reporter previous =
        platform::Application::setReporter([&](const QString &what) { reported << what; });
    Throwing o;
    o.setObjectName(QStringLiteral("thrower"));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(&o, new QEvent(QEvent::User));
    // A timer's slot that throws ends there as well.
    bool timerran = false;
    QTimer::singleShot(0, &o, [&] {
        timerran = true;
        throw std::runtime_error("no room");
    });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    platform::Application::setReporter(previous);
    platform::setDialogs(nullptr);

    EXPECT_EQ(o.handled, 3);
    EXPECT_TRUE(timerran);
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[0].contains(QLatin1String("bad_alloc"))) << reported[0].toStdString();
    EXPECT_TRUE(reported[0].contains(QLatin1String("thrower")));
    EXPECT_TRUE(reported[1].contains(QLatin1String("unknown exception")));
    EXPECT_TRUE(reported[2].contains(QLatin1String("no room")));
    // The user is told once, in a notice that waits for nobody; the log has each failure.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().front().kind, platform::QueuedDialogs::Shown::Notice);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("an internal error ended a task of the program; see the log")});
}

} // namespace
