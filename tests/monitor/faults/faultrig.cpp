/*
 * Starts the whole monitor against a simulated pump and records what it does, stamping times from
 * one process-wide clock. startmonitor must run first: it captures the Qt log, wires the windows,
 * hooks the scheduler's main tick and the decoder's replydecoded signal, and routes message and
 * input boxes through a wrapper that notes the depth they opened at. The other helpers read
 * mainticks, decoded, the captured log and the shared state, and wait by running events so the
 * monitor's timers keep firing. The destructor unwinds boxes, handler, driver and run, in that
 * order.
 */
#include "faultrig.h"

#include "calibrationwindows.h"
#include "endtestform.h"
#include "factorywindows.h"
#include "frmpump.h"
#include "pidregistration.h"
#include "recordingwindows.h"
#include "registration.h"
#include "servicewindows.h"
#include "sharedstate.h"

#include "driversettings.h"

#include "hadrelclient.h"
#include "linelocks.h"
#include "monitorstart.h"
#include "unattendedinput.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <csignal>

namespace faulttest {

void typeover(QWidget *window, QLineEdit *box, const QString &keys)
{
    window->show();
    window->activateWindow();
    // ASSERT_TRUE returns from this void function on failure, so no keys are typed into a window
    // that never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    box->setFocus();
    // Selecting all first makes the typed keys replace the box's whole text.
    box->selectAll();
    QTest::keyClicks(box, keys);
}

namespace {

// Guards logmessages, since Qt may call the message handler from any thread.
QMutex logmutex;
QStringList logmessages;
QtMessageHandler previoushandler = nullptr;

void keeplog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&logmutex);
        logmessages << text;
    }
    // Forwarded after the lock is released, so the usual output still appears and a slow handler
    // does not hold the mutex.
    if (previoushandler)
        previoushandler(type, context, text);
}

QElapsedTimer &sincestart()
{
    // Started on the first call only; every now() is milliseconds since then, shared by all cases
    // in the process.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

} // namespace

FaultRig::~FaultRig()
{
    // Their lambdas reach into run, so they must not fire while it is torn down.
    m_everysecond.stop();
    m_closer.stop();
    // An open box would outlive the monitor's state.
    if (run) {
        // closeBox returns false once none is left.
        while (run->dialogs.closeBox())
            ;
        run->dialogs.setHoldOpen(false);
    }
    qInstallMessageHandler(previoushandler);
    previoushandler = nullptr;
    // A stopped driver cannot end with its last client.
    if (run)
        signaldriver(SIGCONT);
    // Dropped before run, whose bus its connection came from.
    m_ender.reset();
    // Read before run.reset(), since the pump goes with the run; empty when no monitor was
    // started.
    const QString line = run ? run->pump().devicePath() : QString();
    run.reset();
    testsupport::removeDeadLineLocks(line);
}

sim::PumpSim::Options FaultRig::defaults()
{
    sim::PumpSim::Options o;
    o.profile = QStringLiteral("R62");
    // Replies without the line's pacing: on a loaded machine a reply paced byte by byte can
    // outlast the driver's port test, and the faults here are the driver's and the monitor's.
    o.lineTiming = false;
    o.resetSilenceMs = 300;
    return o;
}

void FaultRig::startmonitor(const sim::PumpSim::Options &options, const std::function<void(sim::PumpSim &)> &prepare,
                            bool fetchgivesup)
{
    {
        QMutexLocker lock(&logmutex);
        logmessages.clear();
    }
    // The previous handler is kept so keeplog can forward to it and the destructor can restore it.
    previoushandler = qInstallMessageHandler(keeplog);
    run = std::make_unique<decodertest::MonitorOnPump>(options);
    run->serviceDir = servicedir;
    run->windows = [](core::WindowRegistry &forms) {
        core::wireCoreServices();
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        recording::registerRecordingWindows(forms);
        factory::registerFactoryWindows(forms);
        calibration::registerServiceWindows(forms);
        pid::registerEndtestWindow(forms);
    };
    // A fetch that gives up: the pump falls silent once the fetch has begun, until the start-up
    // is over.
    QTimer silence;
    // Polls every 5 ms while the blocking start below runs events; silence lives on this stack, so
    // it only acts during that call.
    QObject::connect(&silence, &QTimer::timeout, [&] {
        if (run->fetchlog().contains(QStringLiteral("getting parameters"))) {
            run->pump().setFault(sim::Fault::NoReply, -1);
            silence.stop();
        }
    });
    if (fetchgivesup)
        silence.start(5);
    // Returns only once the link named by need is reached, or ends the case.
    testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepare); },
                               .log = [this] { return run->fetchlog(); },
                               .need = fetchgivesup ? testsupport::MonitorLink::FetchGivenUp : testsupport::MonitorLink::Pump,
                               .dialogs = &run->dialogs});
    if (fetchgivesup) {
        // The fault is lifted once start-up is over, so the pump answers again.
        run->pump().setFault(sim::Fault::None);
        // As after the one reload the start-up's reply check makes: the pump's answers do not
        // make it load again.
        state().frmPump.windowcheckreloaded = true;
    }
    // Later links go through the rig's hook.
    mainwindow::setDriverConnectionFactory([this, n = 0]() mutable {
        const QString name = QStringLiteral("faultkaliver%1").arg(++n);
        // aftercreate is passed by address, so a test that sets it after this still reaches every
        // later connection.
        return std::make_unique<WatchedConnection>(mainwindow::makeHadrelConnection(run->bus().connect(name)), &aftercreate);
    });
    // Watch the live scheduler's main tick and the decoder from here on.
    core::Hooks &hooks = state().hooks;
    // The hook already present is kept by value and still called, after the tick's time is
    // stamped.
    hooks.RS232timer_Timer = [this, tick = hooks.RS232timer_Timer] {
        mainticks << now();
        if (tick)
            tick();
    };
    // With state().events as the context, the connection goes when the events object does.
    QObject::connect(&state().events, &core::CoreEvents::replydecoded, &state().events, [this] { decoded << now(); });
    dialogs().clear();
    dialogs().setHoldOpen(true);
    m_whereasked.inner = &run->dialogs;
    platform::setDialogs(&m_whereasked);
}

platform::Answer FaultRig::WhereAsked::message(const QString &text, const QString &title, platform::Buttons buttons,
                                               platform::Icon icon)
{
    // Recorded before forwarding, so depths lines up with the order of dialogs().shown().
    depths << depth();
    return inner->message(text, title, buttons, icon);
}

int FaultRig::depth()
{
    const core::SharedState &s = core::shared();
    return s.scheduler.passdepth + s.driverlink.bracketdepth + s.driverlink.startupdepth;
}

core::SharedState &FaultRig::state()
{
    return run->state();
}

mainwindow::frmPump *FaultRig::main()
{
    return run->window();
}

void FaultRig::everysecond(std::function<void()> work)
{
    // Each call adds another connection; earlier work keeps running too.
    QObject::connect(&m_everysecond, &QTimer::timeout, std::move(work));
    m_everysecond.start(1000);
}

void FaultRig::closeboxes()
{
    QObject::connect(&m_closer, &QTimer::timeout, [this] { dialogs().closeBox(); });
    m_closer.start(10);
}

bool FaultRig::waitfor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

bool FaultRig::waitunattended(const std::function<bool()> &condition, int ms)
{
    const qint64 deadline = now() + ms;
    bool held = false;
    QEventLoop loop;
    QTimer watch;
    // Parented to the nested loop and driven by a timer, so it fires inside a box's own modal loop
    // as well.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (!held && now() < deadline)
            return;
        watch.stop();
        // Closing every open box lets each nested loop return before this one quits.
        while (dialogs().closeBox())
            ;
        loop.quit();
    });
    watch.start(10);
    loop.exec();
    return held;
}

qint64 FaultRig::now()
{
    return sincestart().elapsed();
}

qint64 FaultRig::longestgap(qint64 from, qint64 to) const
{
    qint64 longest = 0;
    qint64 last = from;
    // Assumes mainticks ascending, as it is appended with now(). Example: from 0, ticks 500, 1200
    // and 3000, to 3500 give gaps 500, 700 and 1800 and a tail of 500, so 1800; with no ticks it
    // is to − from.
    for (qint64 t : mainticks) {
        if (t < from || t > to)
            continue;
        longest = std::max(longest, t - last);
        last = t;
    }
    return std::max(longest, to - last);
}

qsizetype FaultRig::decodedsince(qint64 t) const
{
    // Strictly after t, so a reply stamped exactly at t is not counted.
    return std::count_if(decoded.begin(), decoded.end(), [t](qint64 d) { return d > t; });
}

qint64 FaultRig::mainrecords()
{
    const core::RecordingState &r = state().recording;
    // The count minus one leaves out the header; 0 when no main recording is open or it has no
    // file.
    return r.mainrecordingopen && r.mainfile ? r.mainfile->recordCount() - 1 : 0;
}

QStringList FaultRig::logged() const
{
    QMutexLocker lock(&logmutex);
    // Returned as a copy, taken under the lock.
    return logmessages;
}

FaultRig::Moment::Moment(std::function<bool()> condition) : m_condition(std::move(condition))
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_condition()) {
            m_at = now();
            // Stopped once it holds, so at() keeps the first moment even if the condition later
            // turns false.
            m_timer.stop();
        }
    });
    m_timer.start(5);
}

qint64 FaultRig::driverpid()
{
    // A separate bus client asks the bus for the process owning the driver's service name.
    const QDBusConnection watcher = run->bus().connect(QStringLiteral("faultwatcher"));
    const QDBusReply<uint> pid = watcher.interface()->servicePid(QString::fromLatin1(hadrel::ServiceName));
    // -1 when the name has no owner, as while no driver runs.
    return pid.isValid() ? qint64(pid.value()) : -1;
}

bool FaultRig::enddriver()
{
    // Not waited for here: the monitor makes its link again in whatever wait comes next.
    m_ender = std::make_unique<hadrel::Connector>(run->bus().connect(QStringLiteral("faultender")));
    if (!m_ender->tryCreate().ok() || !m_ender->kaliver())
        return false;
    return m_ender->kaliver()->tryRS232Set(5, qint16(driversettings::DefaultShutdownCode)).ok();
}

bool FaultRig::signaldriver(int signal)
{
    const qint64 pid = driverpid();
    // Only a positive pid is signalled, since kill() with 0 or -1 would signal a whole process
    // group or every permitted process.
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

std::optional<FaultRig::HeldBox> FaultRig::holdnextbox(int openms, int withinms, const std::function<void()> &onopen)
{
    HeldBox box;
    bool opened = false, closed = false;
    qint64 openedat = 0;
    int ticksatopen = 0;
    const qint64 deadline = now() + withinms;
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(10);
    // The timer fires also inside the box's own loop: it sees the box and closes it.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // Phase one waits for a box; the deadline only applies until one has opened.
        if (!opened) {
            if (dialogs().openBoxes() == 0) {
                if (now() > deadline)
                    loop.quit();
                return;
            }
            opened = true;
            openedat = now();
            box.openedat = openedat;
            box.text = dialogs().openText();
            // -1 when WhereAsked has no depth recorded for the latest box.
            box.depth = m_whereasked.depths.value(dialogs().shown().size() - 1, -1);
            ticksatopen = int(mainticks.size());
            box.recordsatopen = mainrecords();
            if (onopen)
                onopen();
            return;
        }
        if (!closed) {
            // Sampled every 10 ms while the box stays open, keeping the highest count seen.
            box.worstquietcount = std::max(box.worstquietcount, state().frmPump.nocommunicationcounter);
            if (now() - openedat < openms)
                return;
            box.ticks = int(mainticks.size()) - ticksatopen;
            box.recordsatclose = mainrecords();
            box.longestgap = longestgap(openedat, now());
            box.closedat = now();
            closed = true;
            // closed is set before the close, so the next tick quits the loop.
            dialogs().closeBox();
            return;
        }
        loop.quit();
    });
    watch.start();
    loop.exec();
    // nullopt when no box opened before the deadline.
    if (!opened)
        return std::nullopt;
    return box;
}

void FaultRig::clickmain(const QPointF &local)
{
    QWindow *window = main()->windowHandle();
    // The local point is mapped to global, and a press then a release are sent at that one place.
    const QPointF global = main()->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

} // namespace faulttest
