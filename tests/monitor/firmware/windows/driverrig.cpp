#include "driverrig.h"

#include "monitorwindows.h"
#include "upgraderig.h"

#include "firmwarewindows.h"

#include "calibrateformbase.h"
#include "commporttestform.h"
#include "driverconnection.h"
#include "frmpump.h"

#include "driverlink.h"

#include "dialogs.h"
#include "linelocks.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

namespace fwtest {

DriverRig::DriverRig()
{
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    platform::setDialogs(&script);
    writefile(datafile(QStringLiteral("orvekcomputer.sys")), QByteArray());
    writefile(programdir() + QStringLiteral("/KV_systemspecs.sys"), "Switch position 1  (1) straight pumping\r\n----------\r\n");
    writefile(programdir() + QStringLiteral("/kaliver"), QByteArray());
    EXPECT_TRUE(bus.start()) << bus.errorString().toStdString();
    mainwindow::setDriverConnectionFactory(
        [this] { return mainwindow::makeHadrelConnection(bus.connect(QStringLiteral("monitor"))); });
    mainwindow::setProgramEnd([this](int code) { exits << code; });
}

DriverRig::~DriverRig()
{
    stopmonitor();
    mainwindow::setDriverConnectionFactory({});
    mainwindow::setProgramEnd({});
    platform::setDialogs(nullptr);
    bus.stop();
    if (pump) {
        testsupport::removeDeadLineLocks(pump->devicePath());
        pump->stop();
    }
    QDir::setCurrent(QDir::tempPath());
    qunsetenv("BREVOK_ROOT");
}

void DriverRig::startpump(const QString &profile, const sim::ProfileChanges &changes, int com)
{
    if (pump)
        pump->stop();
    sim::PumpSim::Options options;
    options.comNumber = com;
    options.lineTiming = false;
    options.liveValues = false;
    options.profile = profile;
    options.changes = changes;
    pump = std::make_unique<sim::PumpSim>(options);
    ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
    // Switched off: an upgrade starts only then.
    pump->setPumpOn(false);
}

void DriverRig::searchfrom(int com)
{
    QByteArray record(12, '\0');
    record[0] = char(com - 1);
    writefile(datafile(QStringLiteral("Breport.sys")), record);
}

void DriverRig::startmonitor()
{
    stopmonitor();
    scope = std::make_unique<core::ScopedSharedState>();
    setupmonitor(scope->state(), programdir());
    passes = std::make_unique<PassScript>(loader());
    scope->state().forms.touch(QStringLiteral("frmPump"));
}

void DriverRig::stopmonitor()
{
    if (!scope)
        return;
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->DriverDisconnect();
    core::detachDriver();
    passes.reset();
    scope.reset();
}

QString DriverRig::folder() const
{
    return datafile(QStringLiteral("avrdude/"));
}

QString DriverRig::datafile(const QString &name) const
{
    return root.filePath(QStringLiteral("BrevokLN2pump/") + name);
}

QString DriverRig::programdir() const
{
    return root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"));
}

void DriverRig::putpackage(int pages)
{
    pumpeeprom = pump->eeprom(0, sim::PumpModel::EepromSize);
    writefile(folder() + QStringLiteral("BrevokPump8_64.pak"),
              package(flashimage(pages, 25, &flashbytes), eepromimage(pumpeeprom, &imagebytes), calibrationlist("8_64")));
    writefile(folder() + QStringLiteral("BrevokPump8_63.sys"), calibrationlist("8_63"));
}

firmware::bootloadform *DriverRig::loader() const
{
    return firmware::bootloadwindow();
}

void DriverRig::upgrade()
{
    auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->upgradefirmwarebutton_Click();
    ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("bootloadform"))) << script.shown.join("|").toStdString();
    loader()->startbutton_Click();
}

QByteArray DriverRig::flash() const
{
    QByteArray bytes;
    pump->withModel([&bytes](sim::PumpModel &m) { bytes = m.chip().flash(); });
    return bytes;
}

QString DriverRig::porttestlog() const
{
    auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
    return log ? log->Text1->toPlainText() : QString();
}

QByteArray DriverRig::eeprom() const
{
    return pump->eeprom(0, sim::PumpModel::EepromSize);
}

} // namespace fwtest
