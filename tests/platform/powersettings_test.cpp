// The desktop power class against stand-ins of login1 and the screen saver, each on a private
// bus of its own (one as the session bus, one as the system bus).
#include "powersettings.h"

#include "privatebus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using platform::PowerSetting;

const PowerSetting All[] = {PowerSetting::MonitorTimeoutAC, PowerSetting::MonitorTimeoutDC,
                            PowerSetting::StandbyTimeoutAC, PowerSetting::StandbyTimeoutDC,
                            PowerSetting::DiskTimeoutAC,    PowerSetting::DiskTimeoutDC};

// login1's manager: hands out one end of a pipe as the lock and keeps the other, so that the
// test sees when the lock is given back (the pipe hangs up).
class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogin1() override
    {
        for (int fd : held)
            ::close(fd);
    }
    QStringList calls;
    QList<int> held;
    bool released(int i) const
    {
        pollfd p{held[i], POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls << QStringLiteral("%1|%2|%3").arg(what, who, mode);
        Q_UNUSED(why);
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0)
            return {};
        held << p[0];
        QDBusUnixFileDescriptor lock(p[1]);   // a copy goes out with the reply
        ::close(p[1]);
        return lock;
    }
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason);
        calls << QStringLiteral("Inhibit %1").arg(application);
        return 42;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
    void SimulateUserActivity() {}
};

// Collects the power class's log lines while it lives.
class PowerLog {
public:
    PowerLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (ctx.category && QLatin1String(ctx.category) == QLatin1String("brevok.power"))
                s_lines << QStringLiteral("%1 %2").arg(type == QtWarningMsg ? "W" : "I", msg);
        });
    }
    ~PowerLog() { qInstallMessageHandler(m_previous); }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_previous;
};

class DesktopPowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.start()) << session.errorString().toStdString();
        ASSERT_TRUE(system.start()) << system.errorString().toStdString();
    }
    void serve()
    {
        QDBusConnection desktop = session.connect(QStringLiteral("desktop-session"));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screensaver,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QDBusConnection logind = system.connect(QStringLiteral("logind-system"));
        ASSERT_TRUE(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &login1, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    PrivateBus session;
    PrivateBus system;
    FakeLogin1 login1;
    FakeScreenSaver screensaver;
};

TEST_F(DesktopPowerTest, InhibitsSleepAndScreenUntilItEnds)
{
    serve();
    PowerLog log;
    auto power = std::make_unique<platform::DesktopPower>(session.connect(QStringLiteral("monitor-session")),
                                                          system.connect(QStringLiteral("monitor-system")));
    QElapsedTimer started;
    started.start();
    QList<bool> results;
    for (PowerSetting s : All)
        results << power->setNever(s);
    // The requests are started, not waited for.
    EXPECT_LT(started.elapsed(), 1000);
    EXPECT_EQ(results, (QList<bool>{true, true, true, true, false, false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return power->sleepInhibited() && power->screenInhibited(); }, 5000))
        << log.s_lines.join(QLatin1Char('\n')).toStdString();
    // Mains and battery share one request each.
    EXPECT_EQ(login1.calls, QStringList{QStringLiteral("sleep:idle|Kaliver|block")});
    EXPECT_EQ(screensaver.calls, QStringList{QStringLiteral("Inhibit Kaliver")});
    // The disk has no desktop equivalent: one note.
    EXPECT_EQ(log.s_lines, QStringList{QStringLiteral("I disk time-out: no desktop equivalent, left as the PC has it")});

    // Held while the monitor runs, also through another round of requests.
    for (PowerSetting s : All)
        power->setNever(s);
    // A call behind them on the same connection: once it is answered, any request would have arrived.
    QDBusPendingCall ping = system.connect(QStringLiteral("monitor-system"))
                                .asyncCall(QDBusMessage::createMethodCall(
                                    QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                    QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ping.isFinished(); }, 5000));
    EXPECT_EQ(login1.calls.size(), 1);
    ASSERT_EQ(login1.held.size(), 1);
    EXPECT_FALSE(login1.released(0));

    // Given back at the end.
    power.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return login1.released(0); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screensaver.calls.contains(QStringLiteral("UnInhibit 42")); }, 5000));
}

TEST_F(DesktopPowerTest, WithoutTheServicesOneLogLineEach)
{
    PowerLog log;
    platform::DesktopPower power(session.connect(QStringLiteral("monitor-session")), system.connect(QStringLiteral("monitor-system")));
    int answers = 0;
    QObject::connect(&power, &platform::DesktopPower::answered, &power, [&] { ++answers; });
    for (PowerSetting s : All)
        power.setNever(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 5000));
    EXPECT_FALSE(power.sleepInhibited());
    EXPECT_FALSE(power.screenInhibited());
    const QStringList warnings = log.s_lines.filter(QRegularExpression(QStringLiteral("^W ")));
    ASSERT_EQ(warnings.size(), 2) << log.s_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.filter(QStringLiteral("sleep inhibitor not granted")).size() == 1);
    EXPECT_TRUE(warnings.filter(QStringLiteral("screen saver not granted")).size() == 1);

    // A bus that is not there at all: refused at once, logged once.
    platform::DesktopPower nobus(QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")));
    log.s_lines.clear();
    for (int round = 0; round < 2; ++round) {
        for (PowerSetting s : All)
            EXPECT_FALSE(nobus.setNever(s));
    }
    EXPECT_EQ(log.s_lines.filter(QRegularExpression(QStringLiteral("^W "))).size(), 2);
}

TEST_F(DesktopPowerTest, TheSystemBusOfTheEnvironment)
{
    // The default connections: the system bus as DBUS_SYSTEM_BUS_ADDRESS names it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());
    serve();
    platform::DesktopPower power(session.connect(QStringLiteral("monitor-session")));
    power.setNever(PowerSetting::StandbyTimeoutDC);
    ASSERT_TRUE(QTest::qWaitFor([&] { return power.sleepInhibited(); }, 5000));
    EXPECT_EQ(login1.calls.size(), 1);
}

} // namespace

#include "powersettings_test.moc"
