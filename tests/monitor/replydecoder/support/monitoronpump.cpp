#include "monitoronpump.h"

#include "commporttestform.h"
#include "driverconnection.h"
#include "forwardingconnection.h"
#include "frmpump.h"
#include "mainwindowregistration.h"
#include "calibrationstandin.h"
#include "pidstandin.h"

#include "driverlink.h"
#include "registration.h"
#include "sharedstate.h"

#include "replydecoder.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace decodertest {

namespace {

// The main window's connection to the real driver, with a recording driver in front of each
// pump object it hands out.
class RecordingConnection : public ForwardingConnection {
public:
    RecordingConnection(std::unique_ptr<mainwindow::DriverConnection> real, Traffic *traffic)
        : ForwardingConnection(std::move(real)), m_traffic(traffic)
    {
    }
    core::PumpDriver *kaliver() override
    {
        // A null pump object is passed through, and no wrapper is made for it.
        core::PumpDriver *k = ForwardingConnection::kaliver();
        if (!k)
            return nullptr;
        // A new wrapper is built only when the real driver hands out a different pump object.
        // Repeated calls get the same recorder, so its hold state survives.
        if (!m_recording || m_inner != k) {
            m_recording = std::make_unique<RecordingDriver>(k, m_traffic);
            m_inner = k;
        }
        return m_recording.get();
    }

private:
    Traffic *m_traffic;
    std::unique_ptr<RecordingDriver> m_recording;
    core::PumpDriver *m_inner = nullptr;
};

} // namespace

MonitorOnPump::MonitorOnPump(const sim::PumpSim::Options &options) : m_options(options)
{
    // The simulated pump always uses port number 1, whatever the caller's options say.
    m_options.comNumber = 1;
}

MonitorOnPump::~MonitorOnPump()
{
    // Forms are unloaded and the driver detached only when start() got as far as creating the
    // shared state.
    if (m_state) {
        mainwindow::unloadallforms();
        core::shared().forms.unload(QStringLiteral("frmPump"));
        core::detachDriver();
    }
    mainwindow::setDriverConnectionFactory({});
    mainwindow::setProgramEnd({});
    replydecoder::setMainPanel({});
    // The shared state is released before the bus and the pump stop.
    m_state.reset();
    platform::setDialogs(nullptr);
    m_bus.stop();
    if (m_pump)
        m_pump->stop();
    QDir::setCurrent(m_previousdir);
    // A variable that was unset before start() is removed again, not left set to an empty value.
    if (m_previousroot.isNull())
        qunsetenv("BREVOK_ROOT");
    else
        qputenv("BREVOK_ROOT", m_previousroot);
}

core::SharedState &MonitorOnPump::state()
{
    return m_state->state();
}

mainwindow::frmPump *MonitorOnPump::window()
{
    return mainwindow::frmPump::instance();
}

bool MonitorOnPump::start(QString *error, const std::function<void(sim::PumpSim &)> &prepare)
{
    if (!m_root.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The previous root and folder are saved before anything is changed, so the destructor can
    // restore them even after a failed start.
    m_previousroot = qgetenv("BREVOK_ROOT");
    m_previousdir = QDir::currentPath();
    qputenv("BREVOK_ROOT", m_root.path().toUtf8());

    m_pump = std::make_unique<sim::PumpSim>(m_options);
    if (!m_pump->start()) {
        *error = m_pump->errorString();
        return false;
    }
    // prepare runs on the started pump before the bus exists, so the driver's first contact
    // already sees the prepared pump.
    if (prepare)
        prepare(*m_pump);
    if (!m_bus.start(serviceDir)) {
        *error = m_bus.errorString();
        return false;
    }

    // The program folder with the working-mode descriptions; the monitor starts there.
    const QString programdir = m_root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"));
    QDir().mkpath(programdir);
    // The monitor reads the working-mode descriptions from its start folder, so the file is copied
    // before the folder is made current.
    QFile::copy(QStringLiteral(BREVOK_SYSTEMSPECS), QDir(programdir).filePath(QStringLiteral("KV_systemspecs.sys")));
    QDir::setCurrent(programdir);

    m_state = std::make_unique<core::ScopedSharedState>();
    core::SharedState &s = m_state->state();
    s.paths.startdir = programdir;
    platform::setDialogs(&dialogs);
    core::registerCoreWindows(s.forms);
    mainwindow::registerMainWindows(s.forms);
    mainwindow::registerStandIns(s.forms);
    mwtest::registerPidStandIn(s.forms);
    mwtest::registerCalibrationStandIn(s.forms);
    if (windows)
        windows(s.forms);
    replydecoder::installReplyDecoder();
    mainwindow::setProgramEnd([](int) {});
    mainwindow::setDriverConnectionFactory([this] {
        // Every connection gets a fresh bus name, kaliver1, kaliver2 and so on, counted over the
        // object's lifetime.
        const QString name = QStringLiteral("kaliver%1").arg(++m_connections);
        return std::make_unique<RecordingConnection>(mainwindow::makeHadrelConnection(m_bus.connect(name)), &traffic);
    });
    // Loading frmPump runs the whole monitor start-up. Success is judged only by whether the main
    // window instance exists afterwards.
    s.forms.touch(QStringLiteral("frmPump"));
    if (!window()) {
        *error = QStringLiteral("the main window did not load");
        return false;
    }
    return true;
}

bool MonitorOnPump::waitfor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

bool MonitorOnPump::waitticks(int count, int ms)
{
    for (int i = 0; i < count; ++i) {
        // A tick counts as run when the main loop's last tick time changes. Each of the count
        // ticks gets its own ms budget.
        const double last = state().scheduler.lastmaintime;
        if (!waitfor([&] { return state().scheduler.lastmaintime != last; }, ms))
            return false;
    }
    return true;
}

QString MonitorOnPump::fetchlog() const
{
    auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
    // If the port test window is not loaded, an empty string is returned.
    return log ? log->Text1->toPlainText() : QString();
}

} // namespace decodertest
