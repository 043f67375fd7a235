/*
 * Sets up the monitor against the real driver. The constructor points BREVOK_ROOT at a temporary
 * root, makes the program folder with its spec file, creates the scoped state and records program
 * ends. startbus brings up the private bus, makes driver connections on it and registers the
 * windows; pumps are added with pumpon. The destructor drops the state and waits for the driver to
 * leave the bus, then stops the bus and clears the pumps. The waiting helpers poll in real time.
 */
#include "realmonitor.h"
#include "nowhereports.h"
#include "factorystandin.h"
#include "viewerstandin.h"

#include "bootloaddouble.h"
#include "commporttestform.h"
#include "fixturedecoder.h"
#include "mainwindowregistration.h"
#include "calibrationstandin.h"
#include "pidstandin.h"
#include "servicewindow.h"
#include "registration.h"
#include "standinlog.h"

#include "comports.h"
#include "hadrelclient.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace mwtest {

RealMonitorTest::RealMonitorTest()
{
    previousroot = qgetenv("BREVOK_ROOT");
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    // This is done before any pump is placed, so only the simulated pumps lead anywhere.
    testsupport::pointComPortsNowhere();
    const QString program = root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"));
    QDir().mkpath(program);
    QFile specs(QDir(program).filePath(QStringLiteral("KV_systemspecs.sys")));
    specs.open(QIODevice::WriteOnly);
    specs.write("Switch position 2  (2) fill control\r\n----------\r\n");
    specs.close();
    QDir::setCurrent(program);
    platform::setDialogs(&dialogs);
    // The state is created only after the working folder is set; it is optional so that the
    // destructor can drop it first.
    scope.emplace();
    scope->state().paths.startdir = program;
    mainwindow::setProgramEnd([this](int code) { exits << code; });
    mainwindow::standincalls().clear();
}

RealMonitorTest::~RealMonitorTest()
{
    // The windows go with the state, the connector with the main window.
    scope.reset();
    mainwindow::setDriverConnectionFactory({});
    mainwindow::setProgramEnd({});
    // The driver must be gone from the bus before the bus stops, and the pumps are cleared last.
    drivergone();
    bus.stop();
    pumps.clear();
    platform::setDialogs(nullptr);
    QDir::setCurrent(QDir::tempPath());
    if (previousroot.isNull())
        qunsetenv("BREVOK_ROOT");
    else
        qputenv("BREVOK_ROOT", previousroot);
}

sim::PumpSim &RealMonitorTest::pumpon(int com, const QString &profile, bool linetiming)
{
    sim::PumpSim::Options o;
    o.profile = profile;
    o.comNumber = com;
    o.lineTiming = linetiming;
    o.resetSilenceMs = 300;
    pumps.push_back(std::make_unique<sim::PumpSim>(o));
    // A failed start is recorded as a test failure, but the pump is still returned.
    EXPECT_TRUE(pumps.back()->start()) << pumps.back()->errorString().toStdString();
    // Each pump lives on the heap, so this reference stays valid when later pumps grow the vector.
    return *pumps.back();
}

bool RealMonitorTest::startbus()
{
    // When the bus does not start, no connection factory is set and no window is registered.
    if (!bus.start())
        return false;
    QDBusConnection monitor = bus.connect(QStringLiteral("monitor"));
    // Every connection the monitor makes uses the bus connection named "monitor", the one the
    // tests look up by that name.
    mainwindow::setDriverConnectionFactory([monitor] { return mainwindow::makeHadrelConnection(monitor); });
    core::WindowRegistry &forms = scope->state().forms;
    core::registerCoreWindows(forms);
    mainwindow::registerMainWindows(forms);
    mainwindow::registerStandIns(forms);
    calibration::registerServiceDisplay(forms);
    mwtest::registerPidStandIn(forms);
    mwtest::registerCalibrationStandIn(forms);
    registerViewerStandIn(forms);
    registerFactoryStandIn(forms);
    registerBootloadDouble(forms);
    installFixtureDecoder();
    return true;
}

mainwindow::frmPump *RealMonitorTest::load()
{
    return scope->state().forms.touchAs<mainwindow::frmPump>(QStringLiteral("frmPump"));
}

QString RealMonitorTest::logtext() const
{
    auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
    return log ? log->Text1->toPlainText() : QString();
}

QDBusConnection RealMonitorTest::otherclient()
{
    return bus.connect(QStringLiteral("other"));
}

bool RealMonitorTest::drivergone(int ms)
{
    // With no bus started there is no driver to wait for.
    if (bus.address().isEmpty())
        return true;
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    // Polls through its own watcher connection until the driver's service name is no longer
    // registered, or ms runs out.
    return QTest::qWaitFor([&] { return !watcher.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName)); }, ms);
}

bool RealMonitorTest::received(sim::PumpSim &pump, const QString &line, int ms)
{
    // Only an exact received line counts.
    return QTest::qWaitFor([&] { return pump.receivedLines().contains(line); }, ms);
}

} // namespace mwtest
