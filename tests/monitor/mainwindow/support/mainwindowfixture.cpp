#include "mainwindowfixture.h"
#include "nowhereports.h"

#include "bootloaddouble.h"
#include "commporttestform.h"
#include "fixturedecoder.h"
#include "mainwindowregistration.h"
#include "calibrationstandin.h"
#include "pidstandin.h"
#include "servicewindow.h"
#include "mastertimerform.h"
#include "registration.h"
#include "standinlog.h"
#include "factorystandin.h"
#include "viewerstandin.h"

#include "driverlink.h"

#include "comports.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

namespace mwtest {

MainWindowTest::MainWindowTest()
{
    // Kept so that the destructor can tell an unset variable (null) from an empty one and restore
    // either.
    previousroot = qgetenv("BREVOK_ROOT");
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    platform::setDialogs(&dialogs);
    core::WindowRegistry &forms = scope.state().forms;
    core::registerCoreWindows(forms);
    mainwindow::registerMainWindows(forms);
    mainwindow::registerStandIns(forms);
    calibration::registerServiceDisplay(forms);
    mwtest::registerPidStandIn(forms);
    mwtest::registerCalibrationStandIn(forms);
    registerViewerStandIn(forms);
    registerFactoryStandIn(forms);
    registerBootloadDouble(forms);
    // The decoder goes into the scoped state's hooks, which exist already because scope is built
    // as a member before this body runs.
    installFixtureDecoder();
    connections.install();
    mainwindow::setProgramEnd([this](int code) { exits << code; });
    mainwindow::standincalls().clear();
    // No COM port leads to a device unless a test puts one there.
    testsupport::pointComPortsNowhere();
    // The program folder gets a one-line switch-position spec and an empty program file named
    // kaliver.
    QDir().mkpath(programdir());
    QFile specs(QDir(programdir()).filePath(QStringLiteral("KV_systemspecs.sys")));
    specs.open(QIODevice::WriteOnly);
    specs.write("Switch position 1  (1) straight pumping\r\n----------\r\n");
    specs.close();
    QFile program(QDir(programdir()).filePath(QStringLiteral("kaliver")));
    program.open(QIODevice::WriteOnly);
    program.close();
    scope.state().paths.startdir = programdir();
    // Started from its program folder.
    QDir::setCurrent(programdir());
    // Time starts only after everything is registered and the files exist.
    time.run();
}

MainWindowTest::~MainWindowTest()
{
    // Time is stopped and its callbacks dropped before the driver is detached, so no scheduled
    // pump answer or poll runs against a detached driver.
    time.stop();
    time.clearCallbacks();
    core::detachDriver();
    mainwindow::setProgramEnd({});
    platform::setDialogs(nullptr);
    QDir::setCurrent(QDir::tempPath());
    if (previousroot.isNull())
        qunsetenv("BREVOK_ROOT");
    else
        qputenv("BREVOK_ROOT", previousroot);
}

QString MainWindowTest::programdir() const
{
    return root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"));
}

QString MainWindowTest::datafile(const QString &name) const
{
    return root.filePath(QStringLiteral("BrevokLN2pump/") + name);
}

void MainWindowTest::writedata(const QString &name, const QByteArray &bytes)
{
    const QString path = datafile(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

mainwindow::frmPump *MainWindowTest::load()
{
    return scope.state().forms.touchAs<mainwindow::frmPump>(QStringLiteral("frmPump"));
}

void MainWindowTest::stopmastertimer()
{
    if (auto *m = qobject_cast<core::Mastertimerform *>(scope.state().forms.loaded(QStringLiteral("Mastertimerform"))))
        m->MASTERtimer.stop();
}

bool MainWindowTest::waitfor(const std::function<bool()> &condition, qint64 ms)
{
    // The deadline is in virtual time, and the condition gets one more check after the wait that
    // crosses it: with ms 20000 from 0, it fails only once the clock reads past 20000 and the
    // condition still does not hold.
    const qint64 end = time.now() + ms;
    while (!condition()) {
        if (time.now() > end)
            return false;
        platform::clock().wait(10, true);
    }
    return true;
}

QString MainWindowTest::logtext() const
{
    auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
    // Empty when the port test window is not loaded.
    return log ? log->Text1->toPlainText() : QString();
}

} // namespace mwtest
