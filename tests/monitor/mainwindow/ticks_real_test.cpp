// The ticks against the real driver, read on the bus itself: every tick holds the driver's
// sending once around its work and lets it go after, also when its work fails, and the driver
// then sends again.
#include "realmonitor.h"

#include "pidstandin.h"
#include "standinlog.h"

#include "driverlink.h"
#include "mastertimerform.h"

#include "qtprint.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>

namespace mwtest {
namespace {

using mainwindow::frmPump;

// What one client asks of the driver's pump object, as the bus carries it (dbus-monitor on the
// private bus): "blokdriverevents true", "PumpWrite rm 30e 1", one entry per call.
class BusCalls {
public:
    ~BusCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished(2000);
    }
    bool start(const QString &address, const QString &sender, const QDBusConnection &own)
    {
        m_monitor.setProcessChannelMode(QProcess::SeparateChannels);
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--address"), address,
                         QStringLiteral("type='method_call',sender='%1',interface='com.brevok.Hadrel.Kaliver'").arg(sender),
                         QStringLiteral("type='method_call',interface='org.freedesktop.DBus.Peer',member='Ping'")});
        if (!m_monitor.waitForStarted(5000))
            return false;
        // Ready once it has seen a ping of ours.
        return QTest::qWaitFor(
            [&] {
                own.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                                        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
                return calls().contains(QStringLiteral("Ping"));
            },
            5000);
    }
    // Every call seen so far: its member and first argument.
    QStringList calls()
    {
        m_text += QString::fromUtf8(m_monitor.readAllStandardOutput());
        QStringList out;
        static const QRegularExpression member(QStringLiteral("member=(\\w+)"));
        static const QRegularExpression argument(QStringLiteral("^\\s+(?:boolean|string) \"?([^\"]*)\"?$"));
        const QStringList lines = m_text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith(QStringLiteral("method call")))
                continue;
            const auto m = member.match(lines[i]);
            if (!m.hasMatch())
                continue;
            QString call = m.captured(1);
            if (i + 1 < lines.size()) {
                const auto a = argument.match(lines[i + 1]);
                if (a.hasMatch())
                    call += QLatin1Char(' ') + a.captured(1);
            }
            out << call;
        }
        return out;
    }
    // The calls from the first ping on to the last one seen, pings left out.
    QStringList since(int from)
    {
        QStringList all = calls().mid(from);
        all.removeAll(QStringLiteral("Ping"));
        return all;
    }

private:
    QProcess m_monitor;
    QString m_text;
};

// The PID window's stand-in whose loop, the work of the main tick, runs what the test gives it.
class WorkingPid : public PidStandIn {
public:
    void Mainloop() override
    {
        PidStandIn::Mainloop();
        if (work)
            work();
    }
    static inline std::function<void()> work;
};

class TicksOnDriver : public RealMonitorTest {
public:
    ~TicksOnDriver() override { WorkingPid::work = nullptr; }
};

TEST_F(TicksOnDriver, ATickThatSendsHoldsTheDriverAroundItsCommandsAndOneThatSendsNothingDoesNotCallIt)
{
    sim::PumpSim &pump = pumpon(1);
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    core::shared().forms.registerWindow(QStringLiteral("PIDform"), [] { return new WorkingPid; });
    frmPump *w = load();
    ASSERT_TRUE(w);
    ASSERT_TRUE(core::shared().link.pumpinitialised) << logtext().toStdString();
    if (auto *m = qobject_cast<core::Mastertimerform *>(core::shared().forms.loaded(QStringLiteral("Mastertimerform"))))
        m->MASTERtimer.stop();

    const QDBusConnection monitor(QStringLiteral("monitor"));
    ASSERT_TRUE(monitor.isConnected());
    BusCalls bus_;
    ASSERT_TRUE(bus_.start(bus.address(), monitor.baseService(), bus.connect(QStringLiteral("watcher"))));
    // A question to the driver after each tick (the state of its deferred requests: it changes
    // nothing): the bus carries it behind every call the tick made, so the calls before it are
    // that tick's.
    const auto fence = [] {
        bool done = false;
        ASSERT_TRUE(core::driver());
        core::driver()->isuitsubs(done);
    };
    int from = bus_.calls().size();
    // The calls up to the next question, pings left out; nothing while it has not been seen.
    const auto tickcalls = [&]() -> std::optional<QStringList> {
        const QStringList all = bus_.calls();
        for (int i = from; i < all.size(); ++i) {
            if (all[i].startsWith(QStringLiteral("isuitsubs"))) {
                QStringList tick = all.mid(from, i - from);
                tick.removeAll(QStringLiteral("Ping"));
                from = i + 1;
                return tick;
            }
        }
        return std::nullopt;
    };

    struct Tick {
        const char *name;
        std::function<void()> before;
        void (frmPump::*timer)();
        bool sends;   // the tick queues a command for the pump
    };
    bool refused = true;
    const Tick ticks[] = {
        // Its work fails: the driver refuses a line with a carriage return; a good command
        // queued after it still goes out once the tick has let go.
        {"main tick, work failing",
         [&] {
             WorkingPid::work = [&] {
                 core::PumpDriver *d = core::driver();
                 ASSERT_TRUE(d);
                 const auto r = d->PumpWrite(QStringLiteral("rm 30e 1\r"));
                 refused = !r.ok() || !r.value();
                 d->PumpWrite(QStringLiteral("rm 30f 1"));
             };
         },
         &frmPump::RS232timer_Timer, true},
        // Only reads of the pump image: they are the client's copy's.
        {"main tick, reading",
         [&] {
             WorkingPid::work = [&] {
                 core::PumpDriver *d = core::driver();
                 ASSERT_TRUE(d);
                 EXPECT_TRUE(d->ADC(0, 0).ok());
                 EXPECT_TRUE(d->Preset(0, 0).ok());
             };
         },
         &frmPump::RS232timer_Timer, false},
        {"main tick, blocked",
         [&] {
             WorkingPid::work = nullptr;
             core::shared().link.blocktickevent = true;
         },
         &frmPump::RS232timer_Timer, false},
        {"recording tick", [] { core::shared().link.blocktickevent = false; }, &frmPump::RS239timer_Timer, false},
        {"slow tick", [] {}, &frmPump::RS23Atimer_Timer, false},
    };
    for (const Tick &t : ticks) {
        SCOPED_TRACE(t.name);
        t.before();
        (w->*t.timer)();
        EXPECT_EQ(core::shared().driverlink.bracketdepth, 0);
        fence();
        std::optional<QStringList> calls;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (calls = tickcalls()).has_value(); }, 5000));
        if (!calls)
            continue;
        const QString seen = calls->join(QLatin1Char('|'));
        const QStringList holds = calls->filter(QRegularExpression(QStringLiteral("^blokdriverevents")));
        if (!t.sends) {
            EXPECT_TRUE(holds.isEmpty()) << seen.toStdString();
            continue;
        }
        // One hold, first, and its release, last, around every command of the tick.
        ASSERT_GE(calls->size(), 3) << seen.toStdString();
        EXPECT_EQ(holds, (QStringList{QStringLiteral("blokdriverevents true"), QStringLiteral("blokdriverevents false")}))
            << seen.toStdString();
        EXPECT_EQ(calls->first(), QStringLiteral("blokdriverevents true")) << seen.toStdString();
        EXPECT_EQ(calls->last(), QStringLiteral("blokdriverevents false")) << seen.toStdString();
        EXPECT_TRUE(calls->contains(QStringLiteral("PumpWrite rm 30f 1"))) << seen.toStdString();
    }
    // A hold left out when the link changed inside its bracket is released by the next tick,
    // also one that sends nothing.
    {
        core::PumpDriver *d = core::driver();
        ASSERT_TRUE(d);
        {
            core::DriverBracket bracket;
            d->PumpWrite(QStringLiteral("rm 30f 1"));
            core::detachDriver();
            core::attachDriver(d);
        }
        fence();
        std::optional<QStringList> calls;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (calls = tickcalls()).has_value(); }, 5000));
        EXPECT_EQ(calls->filter(QRegularExpression(QStringLiteral("^blokdriverevents"))),
                  QStringList{QStringLiteral("blokdriverevents true")});
        w->RS239timer_Timer();
        fence();
        calls.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (calls = tickcalls()).has_value(); }, 5000));
        EXPECT_EQ(*calls, QStringList{QStringLiteral("blokdriverevents false")});
    }
    EXPECT_TRUE(refused);
    // The refused line never went out; the one queued inside the tick did, after it.
    EXPECT_TRUE(received(pump, QStringLiteral("rm 30f 1"))) << pump.receivedLines().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(pump.receivedLines().contains(QStringLiteral("rm 30e 1")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

} // namespace
} // namespace mwtest
