// Upgrades through the bootloader in the whole monitor against the real driver and pumpsim:
// a full upgrade, an upgrade broken in mid-flash that the next start finishes, and backups of
// another pump refused.
#include "driverrig.h"
#include "upgraderig.h"

#include "braskoform.h"
#include "firmwarewindows.h"
#include "updatefirmwareform.h"
#include "bootloader.h"
#include "bootprobe.h"
#include "pumpbackups.h"
#include "pumpmodel.h"

#include "calibrateformbase.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace fwtest {
namespace {

using platform::Answer;

class UpgradeOnDriver : public DriverRig {
protected:
    // The pump's bootloader requests: all of them (empty), or those of one kind.
    int requests(const QByteArray &kind = QByteArray()) const
    {
        int n = 0;
        pump->withModel([&n, &kind](sim::PumpModel &m) {
            for (const sim::Bootloader::Received &r : m.bootloader().requests())
                n += kind.isEmpty() || r.bytes == kind ? 1 : 0;
        });
        return n;
    }
    // A monitor in a process of its own upgrades the pump and is killed in mid-flash.
    void killinmidflash()
    {
        bus.exportAddress();
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        monitor.start(QStringLiteral(KILLED_MONITOR_PATH), {QStringLiteral("upgrade"), programdir()});
        ASSERT_TRUE(monitor.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests("m") >= 5 || monitor.state() == QProcess::NotRunning; }, 90000));
        ASSERT_EQ(monitor.state(), QProcess::Running);
        ::kill(pid_t(monitor.processId()), SIGKILL);
        ASSERT_TRUE(monitor.waitForFinished(5000));
        ASSERT_TRUE(pump->bootloaderMode());
        ASSERT_TRUE(QFile::exists(core::upgrademarker()));
    }
    // The killed monitor's pump A goes aside (into pumpA), and pump B, a serial number of its own,
    // comes up on COM2, where the driver's search begins, under a monitor started anew.
    // pumpsim's pseudo-terminal keeps the exclusive hold of the killed monitor's port, which a
    // real line drops with its last close: A's line comes back fresh, as a converter plugged in
    // again does.
    void setasideforB(std::unique_ptr<sim::PumpSim> &pumpA)
    {
        sim::PumpSim *a = pump.get();
        const QString line = a->devicePath();
        a->loseDevice(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a->devicePath().isEmpty() && a->devicePath() != line; }, 5000));
        pumpA = std::move(pump);
        startpump(QStringLiteral("R62"), {}, 2);
        pump->setEeprom(0x84, QByteArray(1, '\x44'));
        searchfrom(2);
        startlinked();
    }
    // "upgrade firmware" with "AVR" ticked, the STK500 on COM3 chosen, then Start.
    void avrupgrade()
    {
        auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        calibration->AVRCheck->setChecked(true);
        script.queueInput(QStringLiteral("1"));
        script.queueInput(QStringLiteral("3"));
        calibration->upgradefirmwarebutton_Click();
        ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("updatefirmwareform"))) << script.shown.join("\n|").toStdString();
        firmware::programmerwindow()->startbutton_Click();
    }
    // The bootloader starts again at its 300th 'c' (in page 4) and refuses what follows: the
    // upgrade stops with the pump in its bootloader.
    void resetbootloaderinpagefour()
    {
        sim::BootFault reset;
        reset.kind = sim::BootFaultKind::Reset;
        reset.letter = 'c';
        reset.nth = 300;
        pump->withModel([&reset](sim::PumpModel &m) { m.bootloader().addFault(reset); });
    }
    // A filled calibration list of the test's ranges, as that EEPROM holds them.
    static QByteArray backup(const QByteArray &eeprom)
    {
        QByteArray text;
        for (const auto &[address, count] : CalibrationRanges) {
            text += "re " + QByteArray::number(address, 16) + ' ' + QByteArray::number(count, 16) + ";range*";
            text += eeprom.mid(address, count).toHex(' ').toUpper() + " \r\n";
        }
        return text;
    }
    // A backup file's time of writing set back.
    static void aged(const QString &file, int minutes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutes), QFileDevice::FileModificationTime));
    }
};

TEST_F(UpgradeOnDriver, FullUpgradeWithTheCalibrationCarriedOver)
{
    startpump();
    const QByteArray factory = flash();
    putpackage(224);
    startlinked();
    upgrade();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(flash() == flashbytes.left(0x7000) + factory.mid(0x7000));
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(pump->bootloaderMode());
    // The running version's list read the pump; the new one is the list from now on.
    EXPECT_TRUE(pump->receivedLines().contains(QStringLiteral("re 1c0 10")));
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_64"));
}

TEST_F(UpgradeOnDriver, ResetInMidFlashIsFinishedByTheNextStart)
{
    startpump();
    const QByteArray factory = flash();
    putpackage(16);
    resetbootloaderinpagefour();
    startmonitor();
    // The bootloader starts again in page 4 and refuses what follows: the upgrade stops with
    // the pump in its bootloader; the link made again finds it there and programs it.
    upgrade();
    EXPECT_EQ(script.count("error in bootloader\r\nabort"), 2);
    // The box that ends the upgrade says where the pump waits and what finishes it.
    EXPECT_EQ(script.count("error in bootloader\r\nabort\r\nto go on: check the pump's serial cable and power; the pump waits "
                           "in its bootloader, where the monitor finds it again and offers the upgrade"),
              1)
        << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count("device in bootloader mode detected"), 1);
    EXPECT_EQ(script.count("succesfully upgraded"), 1);
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(flash() == flashbytes.left(16 * 128) + QByteArray(0x7000 - 16 * 128, '\xff') + factory.mid(0x7000));
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(pump->bootloaderMode());
}

TEST_F(UpgradeOnDriver, MonitorKilledInMidFlashIsFinishedByTheNextStart)
{
    startpump();
    const QByteArray factory = flash();
    putpackage(16);
    ASSERT_NO_FATAL_FAILURE(killinmidflash());
    const QByteArray whole = flashbytes.left(16 * 128) + QByteArray(0x7000 - 16 * 128, '\xff') + factory.mid(0x7000);
    ASSERT_FALSE(flash() == whole);
    const int leftbefore = requests("L");

    // The next start, Cancel: the half-written firmware is not started, and the pump, kept in its
    // bootloader, is asked about once.
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Cancel});
    startmonitor();
    EXPECT_EQ(script.count("pump in bootloader mode detected"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count("an interrupted upgrade: the pump must be programmed"), 1) << script.shown.join("\n|").toStdString();
    // The box names the pump, the marker file and its line.
    EXPECT_EQ(script.count("pump in its bootloader = C 19 06 00 42 21 01 02\r\n"), 1);
    EXPECT_EQ(script.count("upgradeunderway.sys:\r\npump 43 19 06 00 42 21 01 02: upgrade of "), 1);
    EXPECT_EQ(requests("L"), leftbefore);
    EXPECT_TRUE(pump->bootloaderMode());
    EXPECT_FALSE(flash() == whole);
    EXPECT_TRUE(QFile::exists(core::upgrademarker()));
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(exits.isEmpty());
    stopmonitor();

    // The start after it, OK: the pump is programmed with the calibration the killed run read.
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok});
    startmonitor();
    EXPECT_EQ(script.count("device in bootloader mode detected"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(flash() == whole);
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(pump->bootloaderMode());
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
}

// Two pumps on one computer: A left half written in its bootloader on COM1 by a monitor killed
// in mid-flash; then on COM2 an upgrade of B, finished, or begun and stopped before it changed
// anything. A's marker line stays, so that A's next start answered Cancel keeps A in its
// bootloader.
class TwoPumps : public UpgradeOnDriver, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoPumps, AnUpgradeOfAnotherPumpLeavesTheMarkerOfAPumpKilledInMidFlash)
{
    const bool finished = GetParam();
    startpump();
    putpackage(16);
    ASSERT_NO_FATAL_FAILURE(killinmidflash());
    const QByteArray marker = readfile(core::upgrademarker());
    ASSERT_TRUE(marker.startsWith("pump 43 19 06 00 42 21 01 02: upgrade of ")) << marker.toStdString();
    const QByteArray flashA = flash();
    const int leftbefore = requests("L");

    std::unique_ptr<sim::PumpSim> pumpA;
    ASSERT_NO_FATAL_FAILURE(setasideforB(pumpA));
    QString passlog;
    QObject::connect(loader(), &firmware::bootloadform::passwaiting, loader(), [&passlog, this] { passlog = loader()->log().text(); });
    if (!finished) {
        // A pass with every step unticked, then "upgrade NOT complete" answered Cancel.
        passes->steps = {{false, false, false, false, false}};
        passes->maxpasses = 1;
        script.answer(QStringLiteral("upgrade NOT complete"), {Answer::Cancel});
    }
    upgrade();
    EXPECT_EQ(exits, finished ? QList<int>{0} : QList<int>{}) << script.shown.join("\n|").toStdString();
    EXPECT_FALSE(pump->bootloaderMode());
    EXPECT_TRUE(passlog.contains(QStringLiteral("the marker of an interrupted upgrade of another pump stays: ")
                                 + QString::fromLatin1(marker.trimmed())))
        << passlog.toStdString();
    EXPECT_EQ(readfile(core::upgrademarker()), marker);
    stopmonitor();

    // A's start, Cancel: its half-written firmware is not started.
    pump->stop();
    pump = std::move(pumpA);
    searchfrom(1);
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Cancel});
    startmonitor();
    EXPECT_GE(script.count("an interrupted upgrade: the pump must be programmed"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(requests("L"), leftbefore);
    EXPECT_TRUE(pump->bootloaderMode());
    EXPECT_TRUE(flash() == flashA);
    EXPECT_EQ(readfile(core::upgrademarker()), marker);
}

INSTANTIATE_TEST_SUITE_P(Firmware, TwoPumps, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Finished" : "Stopped"; });

// Pump A left half written in its bootloader by a monitor killed in mid-flash; then, on the same
// computer, pump B's start (its daily backup), B's upgrade and a production run, each of which
// replaces or removes thispumpcalibr.sys. A's next start, answered OK, finishes A with the
// calibration read from A.
TEST_F(UpgradeOnDriver, APumpLeftInItsBootloaderIsFinishedWithItsOwnCalibrationAfterOtherWork)
{
    startpump();
    putpackage(16);
    const QByteArray eepromA = pumpeeprom;
    ASSERT_NO_FATAL_FAILURE(killinmidflash());

    // B on COM2: its start backs it up, its upgrade reads it again and finishes.
    std::unique_ptr<sim::PumpSim> pumpA;
    ASSERT_NO_FATAL_FAILURE(setasideforB(pumpA));
    EXPECT_TRUE(readfile(folder() + "thispumpcalibr.sys").startsWith("re 80 8;sernr*43 19 06 00 44 21 01 02 "));
    upgrade();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    stopmonitor();

    // A production run: a new pump through the STK500 on COM3, with a chip of its own. A, found
    // meanwhile by the monitor's new start after the run, is left where it is.
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Cancel});
    putproduction(QStringLiteral("ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm "
                                 "cal=91 | first test pump                #R62-2022-12-01-23-14"));
    ASSERT_NO_FATAL_FAILURE(startprogrammer(3, false));
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    firmware::braskoform *w = openproduction(3);
    ASSERT_TRUE(w);
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed, all ready")), 1) << script.shown.join("\n|").toStdString();
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr.sys"));
    stopmonitor();
    stk->stop();

    // A's start, OK: A is programmed with its own calibration.
    pump->stop();
    pump = std::move(pumpA);
    searchfrom(1);
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok});
    startmonitor();
    EXPECT_EQ(exits, (QList<int>{0, 0})) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, eepromA));
    EXPECT_FALSE(pump->bootloaderMode());
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
}

// Pump A left half written in its bootloader by a monitor killed in mid-flash, pump B's start on
// the same computer (its backup is thispumpcalibr.sys now), then A recovered with the AVR
// programmer, the monitor without a pump link ("skip calibr." ticked). The programmer reads A's
// identity from the chip first: A's own backup goes into the image, and A's marker line goes
// once the whole chip is written and verified; with no backup of A, B's is refused before
// anything is written, both pumps named.
class AvrRecovery : public UpgradeOnDriver, public ::testing::WithParamInterface<bool> {};

TEST_P(AvrRecovery, APumpLeftInItsBootloaderGetsItsOwnCalibrationOrNone)
{
    const bool ownbackup = GetParam();
    startpump();
    putpackage(16);
    const QByteArray eepromA = pumpeeprom;
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    ASSERT_NO_FATAL_FAILURE(killinmidflash());
    std::unique_ptr<sim::PumpSim> setaside;
    ASSERT_NO_FATAL_FAILURE(setasideforB(setaside));
    ASSERT_TRUE(readfile(folder() + "thispumpcalibr.sys").startsWith("re 80 8;sernr*43 19 06 00 44 21 01 02 "));
    stopmonitor();
    ASSERT_TRUE(QFile::exists(folder() + firmware::pumpbackups::filename(pumpA)));
    if (!ownbackup)
        QFile::remove(folder() + firmware::pumpbackups::filename(pumpA));

    // A back on COM1, the programmer's cable on its chip; the start leaves it in its bootloader.
    pump->stop();
    pump = std::move(setaside);
    searchfrom(1);
    ASSERT_NO_FATAL_FAILURE(startprogrammer(3, true));
    const QByteArray flashbefore = flash();
    const QByteArray eeprombefore = eeprom();
    const QByteArray marker = readfile(core::upgrademarker());
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Cancel});
    startmonitor();
    ASSERT_TRUE(core::shared().link.nopump) << script.shown.join("\n|").toStdString();
    // What the chip holds as each box shows.
    QList<std::pair<QString, QByteArray>> atbox;
    QString lastchancelog;
    script.onshow = [&](const QString &text) {
        atbox.append({text, flash() + eeprom()});
        if (text.contains(QStringLiteral("(last chance to cancel)")))
            lastchancelog = firmware::programmerwindow()->log().text();
    };
    // The refusal stands until the operator closes it, the chip as it was.
    const QString refusal = QStringLiteral("calibration backup of another pump, aborting\r\n\r\n"
                                           "pump on the programmer = C 19 06 00 42 21 01 02\r\n"
                                           "calibration backup     = C 19 06 00 44 21 01 02");
    bool refusedopen = false;
    script.holdopen(refusal);
    script.whileopen = [&](const QString &) {
        refusedopen = flash() == flashbefore && eeprom() == eeprombefore && core::shared().link.nopump;
        script.closeBox(Answer::Ok);
    };
    ASSERT_NO_FATAL_FAILURE(avrupgrade());
    const QString shown = script.shown.join("\n|");
    if (ownbackup) {
        EXPECT_EQ(exits, QList<int>{0}) << shown.toStdString();
        EXPECT_TRUE(eeprom() == carriedover(imagebytes, eepromA));
        EXPECT_TRUE(flash() == flashbytes);
        EXPECT_FALSE(QFile::exists(core::upgrademarker()));
        EXPECT_TRUE(lastchancelog.contains(QStringLiteral("chip on the programmer = C 19 06 00 42 21 01 02\r\n"
                                                          "calibration backup of this pump: ")
                                           + firmware::pumpbackups::filename(pumpA)))
            << lastchancelog.toStdString();
        return;
    }
    EXPECT_EQ(script.count(refusal), 1) << shown.toStdString();
    EXPECT_TRUE(refusedopen);
    EXPECT_EQ(script.count(QStringLiteral("start upgrading ??")), 0);
    for (const auto &[text, chip] : atbox)
        EXPECT_TRUE(chip == flashbefore + eeprombefore) << text.toStdString();
    EXPECT_TRUE(flash() == flashbefore);
    EXPECT_TRUE(eeprom() == eeprombefore);
    EXPECT_EQ(readfile(core::upgrademarker()), marker);
    EXPECT_TRUE(exits.isEmpty());
    // The line goes back to the driver. The programmer let the chip out of reset, and A runs its
    // half-written firmware: the start-up reads it, but with its line standing the read is kept
    // apart and becomes no backup of A; A is not asked about again at this start.
    EXPECT_TRUE(QTest::qWaitFor([this] { return porttestlog().contains(QStringLiteral("the calibration read is no backup of this pump")); },
                                60000))
        << script.shown.join("\n|").toStdString() << "\nits start-up log:\n" << porttestlog().toStdString();
    EXPECT_FALSE(QFile::exists(folder() + firmware::pumpbackups::filename(pumpA)));
    EXPECT_EQ(script.count(QStringLiteral("pump in bootloader mode detected")), 1) << script.shown.join("\n|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrRecovery, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "OwnBackup" : "OnlyAnotherPumpsBackup"; });

// A marker line of this pump stands from an upgrade long done (stale), with an old backup of its
// own. What the pump answers while the line stands is kept apart and never replaces that backup;
// each attempt shows both, and the operator, who knows the line to be stale, takes the values
// read: broken in mid-flash and finished by the next start from the bootloader, the pump gets them.
TEST_F(UpgradeOnDriver, AStaleMarkerLineKeepsNoNewerValuesOutThatTheOperatorChooses)
{
    startpump();
    putpackage(16);
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    writefile(core::upgrademarker(), "pump 43 19 06 00 42 21 01 02: upgrade of Brevok LN2 pump into version 8_63 begun\r\n");
    const QString own = folder() + firmware::pumpbackups::filename(pumpA);
    const QByteArray old = "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n"
                           "re 1c0 10;sensor calibration*00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"
                           "re 1df 1;dewar height*00 \r\n";
    writefile(own, old);
    ASSERT_NO_FATAL_FAILURE(aged(own, 60 * 24 * 30));
    ASSERT_NE(pumpeeprom.mid(0x1c0, 16), QByteArray(16, '\0'));
    const QString differs = QStringLiteral("the calibration read from this pump differs from its backup");
    script.answer(differs, {Answer::No});
    // The backup as each of those boxes stands: never replaced by a read while the line stood.
    int oldatbox = 0;
    script.onshow = [&](const QString &text) { oldatbox += text.contains(differs) && readfile(own) == old ? 1 : 0; };
    resetbootloaderinpagefour();
    startmonitor();
    upgrade();
    EXPECT_EQ(script.count("device in bootloader mode detected"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(differs), 2) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_EQ(oldatbox, 2);
    // The read kept apart went with the line.
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr_4319060042210102_read.sys"));
}

// Killed after it unlocked the bootloader and before the first erase (the last chance box and
// "select and START" are human time): the firmware is whole and no marker stands. The next start
// finds the unlocked bootloader, which takes every byte as a request; while its box stands the
// driver sends it nothing but the port test, and Cancel lets the old firmware run again.
TEST_F(UpgradeOnDriver, MonitorKilledBeforeTheFirstEraseLeavesTheFirmwareToRunAgain)
{
    startpump();
    const QByteArray factory = flash();
    putpackage(16);
    const auto requests = [this] {
        QList<QByteArray> all;
        pump->withModel([&all](sim::PumpModel &m) {
            for (const sim::Bootloader::Received &r : m.bootloader().requests())
                all << r.bytes;
        });
        return all;
    };
    bus.exportAddress();
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(QStringLiteral(KILLED_MONITOR_PATH), {QStringLiteral("unlocked"), programdir()});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += monitor.readAllStandardOutput();
        return said.contains("select and START") || monitor.state() == QProcess::NotRunning;
    }, 90000));
    ASSERT_EQ(monitor.state(), QProcess::Running);
    ::kill(pid_t(monitor.processId()), SIGKILL);
    ASSERT_TRUE(monitor.waitForFinished(5000));
    ASSERT_TRUE(pump->bootloaderMode());
    bool unlocked = false;
    pump->withModel([&unlocked](sim::PumpModel &m) { unlocked = m.bootloader().unlocked(); });
    ASSERT_TRUE(unlocked);
    ASSERT_FALSE(QFile::exists(core::upgrademarker()));
    ASSERT_TRUE(flash() == factory);
    pump->withModel([](sim::PumpModel &m) { m.bootloader().clearRequests(); });

    // The next start: the box stands 10 s, then Cancel.
    bool quiet = false;
    const QList<QByteArray> porttest = {"i"};
    script.onshow = [&](const QString &text) {
        if (text.contains(QStringLiteral("pump in bootloader mode detected")))
            quiet = !QTest::qWaitFor([&] { return requests() != porttest; }, 10000);
    };
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Cancel});
    startmonitor();
    script.onshow = nullptr;
    EXPECT_EQ(script.count("pump in bootloader mode detected"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(quiet) << requests().size();
    EXPECT_EQ(requests().mid(0, 2), (QList<QByteArray>{"i", "L"}));
    EXPECT_TRUE(flash() == factory);
    // "L" taken: the pump runs its firmware, and the start-up made the link to it.
    EXPECT_FALSE(pump->bootloaderMode());
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_TRUE(core::shared().pump.pumpinfostring.contains(QStringLiteral("pump")))
        << core::shared().pump.pumpinfostring.toStdString();
    EXPECT_TRUE(exits.isEmpty());
}

// A pump found in its bootloader with no backup of its own. While no upgrade's marker may be of it
// its EEPROM is untouched: the calibration is read through the bootloader and carried over; a line
// of another pump tells nothing of this one. Once a marker may be of it (its own line, one naming
// no pump, or any for a pump whose identity names none), nothing of the pump can be trusted:
// another pump's backup is refused, and so is a pump without any backup; a backup that names no
// pump is used only when confirmed.
struct BootCalibration {
    const char *name;
    const char *marker;   // the marker file ("": none)
    const char *named;    // thispumpcalibr.sys ("": none)
    const char *box;      // the refusal or question shown ("": none, the upgrade finishes)
    bool blank = false;   // the pump's identity erased, another blank pump's backup filed under it
};
void PrintTo(const BootCalibration &c, std::ostream *os) { *os << c.name; }

class BootloaderPath : public UpgradeOnDriver, public ::testing::WithParamInterface<BootCalibration> {};

TEST_P(BootloaderPath, TakesOnlyThisPumpsCalibration)
{
    const BootCalibration &c = GetParam();
    const QByteArray boot = QByteArray::fromHex("4319060043210102");
    startpump(QStringLiteral("boot"));
    const QByteArray factory = flash();
    putpackage(16);
    if (*c.marker)
        writefile(core::upgrademarker(), c.marker);
    if (*c.named)
        writefile(folder() + "thispumpcalibr.sys", c.named);
    if (c.blank) {
        pump->setEeprom(0x80, QByteArray(8, '\xff'));
        writefile(folder() + "thispumpcalibr_FFFFFFFFFFFFFFFF.sys",
                  "re 80 8;sernr*FF FF FF FF FF FF FF FF \r\nre 1c0 10;sensor calibration*AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA \r\n");
    }
    // Found again after a refusal, the operator lets it go.
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok, Answer::Cancel});
    script.answer(QStringLiteral("does not tell which pump"), {Answer::Cancel});
    startmonitor();
    // On a loaded machine a late driver may have made the start-up go on without the pump; the
    // monitor then loads again by itself once the driver answers, and finds the bootloader then.
    const bool ended = QTest::qWaitFor([&] { return *c.box ? script.count(QString::fromLatin1(c.box)) > 0 : !exits.isEmpty(); }, 60000);
    ASSERT_TRUE(ended) << "the monitor never came to the bootloader's outcome; its boxes:\n|"
                       << script.shown.join("\n|").toStdString() << "\nits start-up log:\n" << porttestlog().toStdString();
    if (!*c.box) {
        EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
        EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
        EXPECT_FALSE(pump->bootloaderMode());
        // The bootloader read the listed ranges; what it read is this pump's own backup now.
        EXPECT_TRUE(readfile(folder() + firmware::pumpbackups::filename(boot)).startsWith("re 80 8;sernr*43 19 06 00 43 21 01 02 \r\n"));
        // Another pump's line stays as it was.
        if (*c.marker) {
            EXPECT_EQ(readfile(core::upgrademarker()), QByteArray(c.marker));
        }
        return;
    }
    EXPECT_EQ(script.count(QString::fromLatin1(c.box)), 1) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(flash() == factory);
    EXPECT_TRUE(pump->bootloaderMode());
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_FALSE(QFile::exists(folder() + firmware::pumpbackups::filename(boot)));
}

const char *const MarkerOfThisPump = "pump 43 19 06 00 43 21 01 02: upgrade of Brevok LN2 pump into version 8_64 begun\r\n";
const char *const MarkerOfAnotherPump = "pump 43 19 06 00 42 21 01 02: upgrade of Brevok LN2 pump into version 8_64 begun\r\n";

INSTANTIATE_TEST_SUITE_P(
    Firmware, BootloaderPath,
    ::testing::Values(
        BootCalibration{"NoMarkerReadsThroughTheBootloader", "", "", ""},
        BootCalibration{"NoMarkerAndAnotherPumpsBackupReadsThroughTheBootloader", "",
                        "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n", ""},
        // Pump B, never touched, with only pump A's line: finished with its own calibration.
        BootCalibration{"OnlyAnotherPumpsMarkerReadsThroughTheBootloader", MarkerOfAnotherPump, "", ""},
        BootCalibration{"MarkerRefusesAnotherPumpsBackup", MarkerOfThisPump, "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n",
                        "calibration backup of another pump, aborting\r\n\r\n"
                        "pump in bootloader  = C 19 06 00 43 21 01 02\r\n"
                        "calibration backup  = C 19 06 00 42 21 01 02"},
        // A pump in its bootloader cannot be read through its serial cable: the way on is its own backup.
        BootCalibration{"MarkerWithoutAnyBackupIsRefused", MarkerOfThisPump, "",
                        "no calibration backup of this pump, aborting\r\n\r\npump in bootloader  = C 19 06 00 43 21 01 02\r\n"
                        "an upgrade did not end, so its EEPROM cannot be trusted: upgradeunderway.sys\r\n\r\nto go on: copy its "
                        "own backup thispumpcalibr_4319060043210102.sys from the computer that serviced it"},
        // A line that names no pump may be any pump's: the upgrade reads which pump it is and asks,
        // naming it; said to be its (the box's first answer), it is refused without a backup.
        BootCalibration{"MarkerNamingNoPumpIsAskedAboutNamingThePump", "upgrade of apparatus into version 8_64 begun\r\n", "",
                        "the marker of an upgrade that did not end names no pump:\r\nupgrade of apparatus into version 8_64 "
                        "begun\r\nit keeps every pump found in its bootloader there, since it may be any pump's\r\n\r\npump in its "
                        "bootloader = C 19 06 00 43 21 01 02"},
        BootCalibration{"MarkerAndABackupWithoutIdentityIsUsedOnlyWhenConfirmed", MarkerOfThisPump,
                        "re 1c0 10;sensor calibration*00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n",
                        "does not tell which pump it belongs to: it holds no identity\r\n\r\n"
                        "pump in bootloader  = C 19 06 00 43 21 01 02\r\n"
                        "identity written into the pump = 19 43 5C 5A 19 7B 5B 58 (from the new EEPROM image thiseeprom.eep; it names "
                        "no pump)"},
        // A blank pump may be any marked pump, another pump's line too: the backup an older
        // monitor filed under the erased identity is another blank pump's as likely as this
        // one's; a blank thispumpcalibr.sys is asked about.
        BootCalibration{"BlankPumpAndABlankBackupAreAskedAbout", MarkerOfAnotherPump,
                        "re 80 8;sernr*FF FF FF FF FF FF FF FF \r\nre 1c0 10;sensor calibration*00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n",
                        "does not tell which pump it belongs to: its identity FF FF FF FF FF FF FF FF (erased: it names no pump)\r\n\r\n"
                        "pump in bootloader  = FF FF FF FF FF FF FF FF (erased: it names no pump)\r\n"
                        "identity written into the pump = FF FF FF FF FF FF FF FF",
                        true}),
    [](const ::testing::TestParamInfo<BootCalibration> &info) { return std::string(info.param.name); });

// Cancel at "pump in bootloader mode detected" sends the pump back to its firmware unless a marker
// may be of it: its identity, read through the bootloader, tells. Another pump's line keeps no
// pump; its own line keeps it in its bootloader, and the box names it and says what finishes it.
// A line naming none may be any pump's: the operator, shown the pump's identity, is asked whether
// it is this pump's; No removes the line and lets the pump go. Whatever is answered, the start asks
// only once.
struct CancelCase {
    const char *name;
    const char *marker;
    Answer unnamed;        // to the question about a line naming no pump (Ok: none)
    bool stays;
    const char *after;     // the marker file then ("": gone)
};
void PrintTo(const CancelCase &c, std::ostream *os) { *os << c.name; }

class BootloaderCancel : public UpgradeOnDriver, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(BootloaderCancel, LeavesItsBootloaderUnlessAMarkerMayBeOfIt)
{
    const CancelCase &c = GetParam();
    startpump(QStringLiteral("boot"));
    const QByteArray factory = flash();
    QDir().mkpath(folder());
    writefile(core::upgrademarker(), c.marker);
    const QString detected = QStringLiteral("pump in bootloader mode detected");
    const QString kept = QStringLiteral("an interrupted upgrade: the pump must be programmed\r\n"
                                        "it stays in its bootloader (its firmware may be half written)\r\n"
                                        "pump in its bootloader = C 19 06 00 43 21 01 02\r\n"
                                        "to go on: start the monitor again and answer OK when it finds the pump in its "
                                        "bootloader: ");
    const QString unnamed = QStringLiteral("was an upgrade of this very pump interrupted on this computer?");
    script.answer(detected, {Answer::Cancel, Answer::Cancel});
    script.answer(unnamed, {c.unnamed});
    startmonitor();
    if (!c.stays) {
        EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 60000)) << script.shown.join("\n|").toStdString();
        EXPECT_FALSE(pump->bootloaderMode());
        EXPECT_EQ(script.count(kept), 0) << script.shown.join("\n|").toStdString();
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.count(kept) > 0; }, 60000)) << script.shown.join("\n|").toStdString();
        EXPECT_TRUE(script.shown.filter(kept).value(0).endsWith(QString::fromLatin1(c.marker).trimmed()))
            << script.shown.filter(kept).value(0).toStdString();
        // Not asked again at this start: it goes on without the pump.
        EXPECT_TRUE(QTest::qWaitFor([] { return core::shared().link.startupdone; }, 60000));
        EXPECT_TRUE(pump->bootloaderMode());
    }
    EXPECT_EQ(script.count(detected), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(unnamed), c.unnamed == Answer::Ok ? 0 : 1) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(flash() == factory);
    if (*c.after) {
        EXPECT_EQ(readfile(core::upgrademarker()), QByteArray(c.after));
    } else {
        EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    }
    EXPECT_TRUE(exits.isEmpty());
}

const char *const MarkerNamingNoPump = "upgrade of apparatus into version 8_64 begun\r\n";

INSTANTIATE_TEST_SUITE_P(
    Firmware, BootloaderCancel,
    ::testing::Values(CancelCase{"AnotherPumpsLine", MarkerOfAnotherPump, Answer::Ok, false, MarkerOfAnotherPump},
                      CancelCase{"ItsOwnLine", MarkerOfThisPump, Answer::Ok, true, MarkerOfThisPump},
                      CancelCase{"ALineNamingNoPumpSaidToBeIts", MarkerNamingNoPump, Answer::Yes, true, MarkerNamingNoPump},
                      CancelCase{"ALineNamingNoPumpAnsweredLater", MarkerNamingNoPump, Answer::Cancel, true, MarkerNamingNoPump},
                      CancelCase{"ALineNamingNoPumpNotItsGoes", MarkerNamingNoPump, Answer::No, false, ""},
                      CancelCase{"ALineNamingNoPumpNotItsGoesAloneBesideAnotherPumpsLine",
                                 "upgrade of apparatus into version 8_64 begun\r\npump 43 19 06 00 42 21 01 02: upgrade of "
                                 "Brevok LN2 pump into version 8_64 begun\r\n",
                                 Answer::No, false, MarkerOfAnotherPump}),
    [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

// Found in its bootloader with a line naming no pump standing, the pump is said at the upgrade's
// question not to be that line's: the line goes, no marker is left that may be of it, and its
// calibration is read through its bootloader.
TEST_F(UpgradeOnDriver, ALineNamingNoPumpThatIsNotThisPumpsGoesAndThePumpIsFinished)
{
    startpump(QStringLiteral("boot"));
    putpackage(16);
    writefile(core::upgrademarker(), MarkerNamingNoPump);
    const QString unnamed = QStringLiteral("was an upgrade of this very pump interrupted on this computer?");
    script.answer(unnamed, {Answer::No});
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok, Answer::Cancel});
    startmonitor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 60000)) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(unnamed), 1);
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(pump->bootloaderMode());
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
}

// A pump found in its bootloader whose own backup and thispumpcalibr.sys both name it, with other
// values: the one written last goes in, and the box before the first erase names it. Where their
// times do not tell (the same time, or one dated ahead of the clock), a box shows both with their
// times and the operator's choice goes in.
struct Newest {
    const char *name;
    bool namedholdsnew;   // thispumpcalibr.sys holds the pump's values, its own backup older ones
    int ownminutes;       // the own backup's time against thispumpcalibr.sys's
    Answer answer;        // at the box of the two (Ok: none is shown)
    QStringList box;      // the box that names the backup taken, piece by piece
};
void PrintTo(const Newest &c, std::ostream *os) { *os << c.name; }

class BootNewest : public UpgradeOnDriver, public ::testing::WithParamInterface<Newest> {};

TEST_P(BootNewest, TheNewerOfThePumpsTwoBackupsGoesInOrTheOperatorChooses)
{
    const Newest &c = GetParam();
    const QByteArray boot = QByteArray::fromHex("4319060043210102");
    startpump(QStringLiteral("boot"));
    putpackage(16);
    writefile(core::upgrademarker(), "pump 43 19 06 00 43 21 01 02: upgrade of Brevok LN2 pump into version 8_64 begun\r\n");
    QByteArray older = pumpeeprom;
    older.replace(0x1c0, 16, QByteArray(16, '\x77'));
    const QString own = folder() + firmware::pumpbackups::filename(boot);
    const QString named = folder() + "thispumpcalibr.sys";
    writefile(c.namedholdsnew ? named : own, backup(pumpeeprom));
    writefile(c.namedholdsnew ? own : named, backup(older));
    const QDateTime at = QDateTime::currentDateTime().addSecs(-3600);
    for (const auto &[file, time] : {std::pair{named, at}, std::pair{own, at.addSecs(60 * c.ownminutes)}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const QString two = QStringLiteral("their times do not tell which was read last");
    script.answer(two, {c.answer});
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok, Answer::Cancel});
    startmonitor();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_EQ(script.count(two), c.answer == Answer::Ok ? 0 : 1) << script.shown.join("\n|").toStdString();
    const QStringList shown = script.shown.filter(c.box.first());
    ASSERT_EQ(shown.size(), 1) << script.shown.join("\n|").toStdString();
    for (const QString &piece : c.box)
        EXPECT_TRUE(shown.first().contains(piece)) << piece.toStdString() << "\nin:\n" << shown.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, BootNewest,
    ::testing::Values(Newest{"NamedNewer", true, -60, Answer::Ok, {"calibration backup of this pump: thispumpcalibr.sys, written "}},
                      Newest{"OwnNewer", false, 60, Answer::Ok,
                             {"calibration backup of this pump: thispumpcalibr_4319060043210102.sys, written "}},
                      // The box shows both with their times; Yes takes the pump's own, No thispumpcalibr.sys.
                      Newest{"TheSameTime", false, 0, Answer::Yes,
                             {"their times do not tell which was read last", "Yes: thispumpcalibr_4319060043210102.sys, written ",
                              "No: thispumpcalibr.sys, written ", "pump in bootloader  = C 19 06 00 43 21 01 02"}},
                      Newest{"OwnDatedAhead", true, 60 * 48, Answer::No,
                             {"their times do not tell which was read last",
                              "(this time lies in the future)\r\nNo: thispumpcalibr.sys, written "}}),
    [](const ::testing::TestParamInfo<Newest> &info) { return std::string(info.param.name); });

// A pump found in its bootloader with no backup and no marker: its calibration is read through the
// bootloader, which cannot tell its version, so the ranges after the list's first version header
// are not read. Before the first erase a box names them: OK goes on with the new image's values
// there, Cancel changes nothing and leaves the pump in its bootloader.
class BootloaderRead : public UpgradeOnDriver, public ::testing::WithParamInterface<bool> {};

TEST_P(BootloaderRead, NamesTheRangesItCannotCarryOverBeforeTheFirstErase)
{
    const bool ok = GetParam();
    startpump(QStringLiteral("boot"));
    const QByteArray factory = flash();
    putpackage(16);
    const QByteArray before = eeprom();
    writefile(folder() + "ThisVerEEcal.sys", "; calibration of version 8_63\r\n"
                                             "re 80 8;sernr\r\n"
                                             "862 ranges from version 8.62 on\r\n"
                                             "re 1c0 10;sensor calibration\r\n"
                                             "re 1df 1;dewar height\r\n");
    const QString box = QStringLiteral("these ranges cannot be carried over; they get the new firmware's values:\r\n"
                                       "re 1c0 10;sensor calibration\r\nre 1df 1;dewar height");
    const QString detected = QStringLiteral("pump in bootloader mode detected");
    script.answer(detected, {Answer::Ok, Answer::Cancel});
    // The box stands until the operator answers it.
    script.holdopen(QStringLiteral("cannot be carried over"));
    script.whileopen = [&](const QString &) { script.closeBox(ok ? Answer::Ok : Answer::Cancel); };
    // The pump as the box stands, and as it is found again after Cancel.
    struct At {
        bool bootloader = false;
        int erases = -1;
        bool untouched = false;
        bool nobackup = false;
    } atbox, again;
    script.onshow = [&](const QString &text) {
        At *at = text.contains(box) ? &atbox : text.contains(detected) && script.count(detected) == 2 ? &again : nullptr;
        if (!at)
            return;
        at->bootloader = pump->bootloaderMode();
        at->erases = requests("e");
        at->untouched = flash() == factory && eeprom() == before;
        at->nobackup = !QFile::exists(folder() + "thispumpcalibr.sys") && !firmware::pumpbackups::anyStands(folder());
    };
    startmonitor();
    EXPECT_EQ(script.count(box), 1) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(atbox.bootloader);
    EXPECT_EQ(atbox.erases, 0);
    EXPECT_TRUE(atbox.untouched);
    if (ok) {
        EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
        QByteArray expected = imagebytes;
        expected.replace(0x80, 8, before.mid(0x80, 8));
        EXPECT_TRUE(eeprom() == expected);
        return;
    }
    // Cancel: nothing read, nothing written; found again in its bootloader, untouched. (Let go
    // then, its firmware runs again, and the start-up backs it up.)
    EXPECT_TRUE(again.bootloader) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(again.erases, 0);
    EXPECT_TRUE(again.untouched);
    EXPECT_TRUE(again.nobackup);
    EXPECT_TRUE(flash() == factory);
    EXPECT_TRUE(eeprom() == before);
    EXPECT_TRUE(exits.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Firmware, BootloaderRead, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Ok" : "Cancel"; });

// A pump whose line stands and that has no backup of its own (a production run cut after its
// identity left it so), found in its bootloader: what it answered through the driver while its
// line stood, kept apart, is shown alone and goes in at OK. A read with erased cells goes in only
// typed, never by a default answer; typed in, the pump is not called ready and keeps its line, so
// that no read of it becomes its backup.
struct MarkedBootRead {
    const char *name;
    bool erased;         // the read's sensor calibration reads FF whole, as a cut EEPROM's
    const char *typed;   // typed into the question (nullptr: OK of a box with buttons)
};
void PrintTo(const MarkedBootRead &c, std::ostream *os) { *os << c.name; }

class BootloaderMarkedRead : public UpgradeOnDriver, public ::testing::WithParamInterface<MarkedBootRead> {};

TEST_P(BootloaderMarkedRead, GoesInOnlyAsConfirmed)
{
    const MarkedBootRead &c = GetParam();
    startpump(QStringLiteral("boot"));
    const QByteArray factory = flash();
    const QByteArray before = eeprom();
    putpackage(16);
    writefile(core::upgrademarker(), MarkerOfThisPump);
    QByteArray read = pumpeeprom;
    if (c.erased)
        read.replace(0x1c0, 16, QByteArray(16, '\xff'));
    writefile(folder() + "thispumpcalibr_4319060043210102_read.sys", backup(read));
    const QString shown = QStringLiteral("no calibration backup of this pump\r\n\r\npump in bootloader  = C 19 06 00 43 21 01 02");
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok, Answer::Cancel});
    if (c.typed)
        script.queueInput(QString::fromLatin1(c.typed));
    startmonitor();
    const bool programmed = !c.typed || QByteArray(c.typed) == "read";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return programmed ? !exits.isEmpty()
                              : loader()->log().text().contains(QStringLiteral("calibration not confirmed: nothing written"));
        },
        60000))
        << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(shown), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(QStringLiteral("type in  read  to program the pump with the calibration read all the same")), c.erased ? 1 : 0)
        << script.shown.join("\n|").toStdString();
    if (!programmed) {
        EXPECT_TRUE(flash() == factory);
        EXPECT_TRUE(eeprom() == before);
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_TRUE(QFile::exists(core::upgrademarker()));
        return;
    }
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(eeprom() == carriedover(imagebytes, read));
    const int notready = script.count(QStringLiteral("its calibration is the read typed in, no backup of it: NOT ready"));
    EXPECT_EQ(notready, c.erased ? 1 : 0) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(QStringLiteral("All ready")), c.erased ? 0 : 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(QFile::exists(core::upgrademarker()), c.erased);
}

INSTANTIATE_TEST_SUITE_P(Firmware, BootloaderMarkedRead,
                         ::testing::Values(MarkedBootRead{"ReadGoesInAtOk", false, nullptr},
                                           MarkedBootRead{"ErasedReadNothingTyped", true, ""},
                                           MarkedBootRead{"ErasedReadTypedIn", true, "read"}),
                         [](const ::testing::TestParamInfo<MarkedBootRead> &info) { return std::string(info.param.name); });

// Another pump's backup only: the start-up lets the upgrade begin, which finds none of this pump
// and refuses, naming the marker.
TEST_F(UpgradeOnDriver, MarkerWithOnlyAnotherPumpsOwnBackupIsRefused)
{
    startpump(QStringLiteral("boot"));
    const QByteArray factory = flash();
    putpackage(16);
    writefile(core::upgrademarker(), "pump 43 19 06 00 43 21 01 02: upgrade begun\r\n");
    writefile(folder() + firmware::pumpbackups::filename(QByteArray::fromHex("4319060042210102")),
              "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n");
    script.answer(QStringLiteral("pump in bootloader mode detected"), {Answer::Ok, Answer::Cancel});
    startmonitor();
    EXPECT_EQ(script.count(QStringLiteral("no calibration backup of this pump, aborting\r\n\r\npump in bootloader  = C 19 06 00 43 21 01 02")), 1)
        << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(flash() == factory);
    EXPECT_TRUE(exits.isEmpty());
}

} // namespace
} // namespace fwtest
