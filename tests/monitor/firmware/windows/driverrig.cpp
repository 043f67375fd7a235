/*
 * Builds the world the firmware window tests run in: a temporary root the monitor finds through
 * BREVOK_ROOT, the test's dialog script, a bus that each monitor's driver connection is made on, a
 * simulated pump, and on request a simulated STK500 programmer. Tests call startpump before
 * startmonitor; startmonitor stops any running monitor and builds a fresh shared state, so
 * stopping and starting again acts as a new start of the monitor. The path helpers hang every file
 * off the root, and putpackage and putproduction write the firmware files the windows read. The
 * destructor stops the monitor first, then clears the hooks that capture this rig, and only then
 * stops the bus and the pump.
 */
#include "driverrig.h"

#include "monitorwindows.h"
#include "upgraderig.h"

#include "braskoform.h"
#include "firmwarewindows.h"
#include "intelhex.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "calibrateformbase.h"
#include "commporttestform.h"
#include "driverconnection.h"
#include "firmwareframe.h"
#include "frmpump.h"
#include "pumpmodel.h"

#include "driverlink.h"

#include "dialogs.h"
#include "linelocks.h"
#include "monitorstart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>

namespace fwtest {

DriverRig::DriverRig()
{
    // Set before any monitor exists so every path the monitor builds lands under the temporary
    // root.
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    platform::setDialogs(&script);
    writefile(datafile(QStringLiteral("orvekcomputer.sys")), QByteArray());
    writefile(programdir() + QStringLiteral("/KV_systemspecs.sys"), "Switch position 1  (1) straight pumping\r\n----------\r\n");
    writefile(programdir() + QStringLiteral("/kaliver"), QByteArray());
    EXPECT_TRUE(bus.start()) << bus.errorString().toStdString();
    // The factory captures this rig, which is why the destructor clears it before the rig goes.
    mainwindow::setDriverConnectionFactory(
        [this] { return mainwindow::makeHadrelConnection(bus.connect(QStringLiteral("monitor"))); });
    // A program end is only recorded in exits, so the test process keeps running.
    mainwindow::setProgramEnd([this](int code) { exits << code; });
}

DriverRig::~DriverRig()
{
    // The monitor goes first, while the bus and pump it talks to still run.
    stopmonitor();
    if (stk)
        stk->stop();
    mainwindow::setDriverConnectionFactory({});
    mainwindow::setProgramEnd({});
    platform::setDialogs(nullptr);
    bus.stop();
    if (pump) {
        testsupport::removeDeadLineLocks(pump->devicePath());
        pump->stop();
    }
    // Opening the developer window makes the firmware folder current, so the working directory is
    // moved out of the root before the root goes.
    QDir::setCurrent(QDir::tempPath());
    qunsetenv("BREVOK_ROOT");
}

void DriverRig::startpump(const QString &profile, const sim::ProfileChanges &changes, int com)
{
    // A second call replaces the running pump with one built from the new profile and changes.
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
    // Writes a 12-byte Breport.sys whose first byte is com − 1 and whose other bytes are zero,
    // e.g. com 3 gives 02 followed by eleven zero bytes.
    QByteArray record(12, '\0');
    record[0] = char(com - 1);
    writefile(datafile(QStringLiteral("Breport.sys")), record);
}

void DriverRig::startmonitor()
{
    // Each start begins from a fresh shared state, so nothing carries over from an earlier start.
    stopmonitor();
    scope = std::make_unique<core::ScopedSharedState>();
    setupmonitor(scope->state(), programdir());
    passes = std::make_unique<PassScript>(loader());
    scope->state().forms.touch(QStringLiteral("frmPump"));
}

void DriverRig::stopmonitor()
{
    // With no monitor running this does nothing, so the destructor and startmonitor can always
    // call it.
    if (!scope)
        return;
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->DriverDisconnect();
    // The driver is disconnected and detached before the pass script and shared state are
    // destroyed, the reverse of the order startmonitor made them.
    core::detachDriver();
    passes.reset();
    scope.reset();
}

void DriverRig::startlinked()
{
    // Hands startmonitor and porttestlog to the shared start helper as its load and log hooks;
    // load always reports success.
    testsupport::startmonitor({.load = [this](QString *) {
                                   startmonitor();
                                   return true;
                               },
                               .log = [this] { return porttestlog(); }});
}

QString DriverRig::folder() const
{
    // Ends in a slash so callers append file names directly, as in folder() + "thiseeprom.eep".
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
    // The package's EEPROM image is built from the pump's whole EEPROM as it stands now.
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
    // Empty when the port test form was never loaded.
    auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
    return log ? log->Text1->toPlainText() : QString();
}

QByteArray DriverRig::eeprom() const
{
    return pump->eeprom(0, sim::PumpModel::EepromSize);
}

void DriverRig::putproduction(const QString &lastused)
{
    namespace sb = firmware::serialbook;
    writefile(sb::serialnrfile(), "; the pumps\r\n" + lastused.toLatin1() + "\r\n");
    const QString dir = QDir(sb::firmwareroot()).filePath(QStringLiteral("version8_63"));
    // 32 KiB of FF, with the first 0x800 bytes set to a*5+1 truncated to a byte (address 0x33
    // gives 256, stored as 00); only those bytes are marked written, so only they are emitted.
    prodflash = QByteArray(0x8000, '\xff');
    QByteArray written(0x8000, '\0');
    for (int a = 0; a < 0x800; ++a) {
        prodflash[a] = char(a * 5 + 1);
        written[a] = 1;
    }
    prodeeprom = QByteArray(0x400, '\0');
    // 1 KiB whose byte a is a*3 truncated, e.g. a = 100 gives 300, stored as 0x2C.
    for (int a = 0; a < prodeeprom.size(); ++a)
        prodeeprom[a] = char(a * 3);
    writefile(dir + QStringLiteral("/AAversion8_63.hex"), firmware::emitIntelHex(prodflash, written));
    writefile(dir + QStringLiteral("/AAversion8_63.eep"), firmware::emitIntelHex(prodeeprom));
    writefile(dir + QStringLiteral("/AAversiCalibr.sys"), calibrationlist("8_63"));
    writefile(dir + QStringLiteral("/AAversiFuseHfile.hex"), firmware::emitIntelHex(QByteArray("\xd9")));
    writefile(dir + QStringLiteral("/AAversiFuseLfile.hex"), firmware::emitIntelHex(QByteArray("\xe4")));
    writefile(dir + QStringLiteral("/AAversiLockfile.hex"), firmware::emitIntelHex(QByteArray("\xcf")));
}

void DriverRig::startprogrammer(int com, bool pumpschip)
{
    // Fails the helper when avrdude is not on the PATH.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty()) << "avrdude is not installed";
    sim::Stk500Sim::Options o;
    o.comNumber = com;
    if (pumpschip) {
        // With pumpschip, the programmer acts on the pump's own chip model and holds the pump in
        // reset, so what it programs is what the pump then holds.
        o.chip = [this](const std::function<void(sim::AvrChip &)> &f) { pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); }); };
        o.reset = [this](bool held) { pump->setHeldInReset(held); };
    }
    stk = std::make_unique<sim::Stk500Sim>(o);
    ASSERT_TRUE(stk->start()) << stk->errorString().toStdString();
}

firmware::braskoform *DriverRig::openproduction(int com)
{
    // Loads the calibration form before the new pump window is opened.
    core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    mainwindow::firmwareframe::opennewpumpwindow();
    auto *w = qobject_cast<firmware::braskoform *>(core::shared().forms.loaded(QStringLiteral("braskoform")));
    EXPECT_TRUE(w && w->isVisible());
    if (!w)
        return nullptr;
    w->getlastusedbutton_Click();
    w->plus1serinr_Click();
    w->portcombo->setCurrentText(QStringLiteral("COM") + QString::number(com));
    firmware::programmerwindow()->pausecheck->setChecked(false);
    return w;
}

} // namespace fwtest
