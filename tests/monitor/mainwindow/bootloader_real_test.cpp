// A pump found in its bootloader at start-up: the real driver reports it, the monitor asks,
// takes the port over through the bootloader window's port and either sends the pump back to
// its firmware or goes on towards the upload.
#include "realmonitor.h"

#include "commporttestform.h"
#include "standinlog.h"

#include "bootprobe.h"
#include "pswform.h"
#include "pumpmodel.h"
#include "bootloader.h"
#include "bootloadformbase.h"
#include "hadrelclient.h"

#include "paths.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

namespace mwtest {
namespace {

using mainwindow::frmPump;
using platform::Answer;

const QString Question = QStringLiteral("pump in bootloader mode detected on COM 1\r\n  (Yellow LED burning) \r\n"
                                        "only click OK when you want to upgrade firmware");
const QString DeviceQuestion = QStringLiteral("device in bootloader mode detected on COM 1\r\n  (Yellow LED burning) \r\n"
                                              "only click OK when you want to upgrade firmware");
const QString NoData = QStringLiteral("No data, Kaliver starts without pump");

class Bootloader : public RealMonitorTest {
public:
    sim::PumpSim &bootpump()
    {
        sim::PumpSim &p = pumpon(1, QStringLiteral("boot"));
        EXPECT_TRUE(p.bootloaderMode());
        EXPECT_TRUE(startbus()) << bus.errorString().toStdString();
        return p;
    }
    void writedir() { QDir().mkpath(root.filePath(QStringLiteral("BrevokLN2pump/avrdude"))); }
    QString calibration(const QString &name) const
    {
        return root.filePath(QStringLiteral("BrevokLN2pump/avrdude/") + name);
    }
    void expectnormalstart(const sim::PumpSim &pump)
    {
        // On a loaded machine a late driver may have made the start-up's reading of the pump's
        // parameters give up (its passes are counted, box NoData); the monitor then loads again
        // by itself once the pump talks, which is waited for.
        const core::LinkState &l = core::shared().link;
        EXPECT_TRUE(QTest::qWaitFor([&] { return l.startupdone && !l.nopump && l.pumpinitialised; }, 60000))
            << "no link to the pump after the start-up; its log:\n" << logtext().toStdString();
        EXPECT_FALSE(pump.bootloaderMode());
    }
    // The boxes shown, but for the give-up of a start-up's reading that a reload answered.
    QStringList boxesbutgiveup() const
    {
        QStringList boxes = dialogs.shownTexts();
        boxes.removeAll(NoData);
        return boxes;
    }
};

TEST_F(Bootloader, CancelSendsThePumpBackToItsFirmware)
{
    sim::PumpSim &pump = bootpump();
    dialogs.queueAnswer(Answer::Cancel);
    load();
    ASSERT_GE(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, Question);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    EXPECT_EQ(dialogs.shown()[0].buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(dialogs.shown().size(), 1);
    expectnormalstart(pump);
}

// An upgrade that was interrupted may have left the firmware half written: Cancel does not start
// it, and says why, naming the pump as its bootloader reads it. It is asked about once: the start
// goes on without it.
TEST_F(Bootloader, CancelKeepsThePumpOfAnInterruptedUpgradeInItsBootloader)
{
    writedir();
    QFile marker(core::upgrademarker());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    sim::PumpSim &pump = bootpump();
    dialogs.queueAnswer(Answer::Cancel);
    dialogs.queueAnswer(Answer::Ok);
    dialogs.queueAnswer(Answer::Cancel);
    pump.clearLog();
    load();
    // The box names the marker file, which stands empty (and stays so).
    const QString why = QStringLiteral("an interrupted upgrade: the pump must be programmed\r\n"
                                       "it stays in its bootloader (its firmware may be half written)\r\n"
                                       "pump in its bootloader = its identity could not be read\r\n"
                                       "to go on: start the monitor again and answer OK when it finds the pump in its "
                                       "bootloader: the upgrade programs it with its calibration backup, or, where the marker "
                                       "names no pump and this pump is not its pump, say so and its calibration is read "
                                       "through the bootloader\r\n\r\n")
                      + QDir::toNativeSeparators(core::upgrademarker())
                      + QStringLiteral(":\r\nupgradeunderway.sys stands empty, it names no pump");
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{Question, why}));
    EXPECT_TRUE(pump.bootloaderMode());
    EXPECT_FALSE(pump.receivedLines().contains(QStringLiteral("L")));
    EXPECT_TRUE(QFile::exists(core::upgrademarker()));
    EXPECT_EQ(QFileInfo(core::upgrademarker()).size(), 0);
    EXPECT_TRUE(core::shared().link.startupdone);
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(logtext().contains(QStringLiteral("pump stays in bootloader mode")));
}

// Without any backup and with no marker (the pump's EEPROM untouched) the upload starts: it reads
// the calibration through the bootloader.
TEST_F(Bootloader, UpgradeWithoutCalibrationBackupStartsWhileNoMarkerStands)
{
    writedir();
    QFile workstation(root.filePath(QStringLiteral("BrevokLN2pump/orvekcomputer.sys")));
    ASSERT_TRUE(workstation.open(QIODevice::WriteOnly));
    workstation.close();
    sim::PumpSim &pump = bootpump();
    for (Answer a : {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Cancel})
        dialogs.queueAnswer(a);
    load();
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("bootloadform.startbutton_Click")));
    const QStringList boxes = dialogs.shownTexts();
    ASSERT_GE(boxes.size(), 3);
    EXPECT_EQ(boxes.mid(0, 3), (QStringList{Question, DeviceQuestion,
                                            QStringLiteral("firmware upload through the bootloader is not built yet")}));
    expectnormalstart(pump);
}

TEST_F(Bootloader, SpareBackupIsTakenAndTheUploadStarts)
{
    writedir();
    QFile spare(calibration(QStringLiteral("thispumpcalibr.bak")));
    ASSERT_TRUE(spare.open(QIODevice::WriteOnly));
    spare.write("calibration\r\n");
    spare.close();
    QFile marker(root.filePath(QStringLiteral("BrevokLN2pump/orvekcomputer.sys")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    sim::PumpSim &pump = bootpump();
    // Upgrade, confirmed; the stand-in's upload fails and the link is made again, where the
    // pump, still in its bootloader, is sent back to its firmware.
    for (Answer a : {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Cancel})
        dialogs.queueAnswer(a);
    load();
    EXPECT_TRUE(QFile::exists(calibration(QStringLiteral("thispumpcalibr.sys"))));
    EXPECT_TRUE(core::shared().link.bootloadermode);
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("bootloadform.startbutton_Click")));
    const QStringList boxes = dialogs.shownTexts();
    ASSERT_GE(boxes.size(), 4);
    EXPECT_EQ(boxes.mid(0, 2), (QStringList{Question, DeviceQuestion}));
    EXPECT_EQ(boxes[2], QStringLiteral("firmware upload through the bootloader is not built yet"));
    EXPECT_EQ(boxes[3], Question);
    expectnormalstart(pump);
}

TEST_F(Bootloader, ProbeWithoutBootloaderAnswerStartsAgainQuietly)
{
    sim::PumpSim &pump = bootpump();
    dialogs.setHoldOpen(true);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (dialogs.openBoxes() == 0)
            return;
        if (dialogs.openText() == Question)
            pump.setBootloaderMode(false);   // the pump has left its bootloader meanwhile
        dialogs.closeBox(Answer::Ok);
    });
    answer.start(20);
    load();
    expectnormalstart(pump);
    EXPECT_EQ(boxesbutgiveup(), QStringList{Question});
}

TEST_F(Bootloader, RefusedFactoryCodeAbortsTheUpgrade)
{
    writedir();
    QFile backup(calibration(QStringLiteral("thispumpcalibr.sys")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();
    sim::PumpSim &pump = bootpump();
    for (Answer a : {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Cancel})
        dialogs.queueAnswer(a);
    // Esc at the factory code's prompt.
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        auto *prompt = qobject_cast<core::pswform *>(core::shared().forms.loaded(QStringLiteral("pswform")));
        if (prompt && prompt->waiting())
            QTest::keyClick(prompt, Qt::Key_Escape);
    });
    escape.start(20);
    load();
    EXPECT_FALSE(core::shared().password.passwordaccepted);
    EXPECT_FALSE(core::shared().link.bootloadermode);
    const QStringList boxes = dialogs.shownTexts();
    EXPECT_EQ(boxes.mid(0, 2), (QStringList{Question, DeviceQuestion}));
    EXPECT_TRUE(boxes.contains(QStringLiteral("not responding, abort")));
    EXPECT_TRUE(mainwindow::standincalls().filter(QStringLiteral("bootloadform")).isEmpty());
    expectnormalstart(pump);
}

TEST_F(Bootloader, PumpStuckInItsBootloaderLeavesTheMonitorWithoutPump)
{
    sim::PumpSim &pump = bootpump();
    pump.withModel([](sim::PumpModel &m) { m.bootloader().setStuck(true); });
    // Declined twice; it is not asked a third time.
    dialogs.queueAnswer(Answer::Cancel);
    dialogs.queueAnswer(Answer::Cancel);
    load();
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{Question, Question}));
    EXPECT_TRUE(pump.bootloaderMode());
    EXPECT_TRUE(core::shared().link.startupdone);
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(logtext().contains(QStringLiteral("pump stays in bootloader mode")));
}

// Another client keeps the driver, so the port never comes free: whatever the answer, the probe
// ends in "error in bootloader" without opening the port, twice, and the monitor goes on without
// a pump.
class BootloaderWhileDriverKept : public ::testing::TestWithParam<Answer> {};

struct BootloaderHarness : Bootloader {
    void TestBody() override {}
};

TEST_P(BootloaderWhileDriverKept, EndsInTheErrorWithoutOpeningThePort)
{
    BootloaderHarness t;
    sim::PumpSim &pump = t.bootpump();
    hadrel::Connector other(t.otherclient());
    ASSERT_TRUE(other.tryCreate().ok());
    for (int pass = 0; pass < 2; ++pass) {
        t.dialogs.queueAnswer(GetParam());
        t.dialogs.queueAnswer(Answer::Ok);
    }
    pump.clearLog();
    t.load();
    const QString error = QStringLiteral("error in bootloader\r\nto go on: close the other programs that use the pump's serial "
                                         "port (another Kaliver, another client of the pump driver), then start the monitor "
                                         "again; the pump waits in its bootloader");
    EXPECT_EQ(t.dialogs.shownTexts(), (QStringList{Question, error, Question, error}));
    // The bootloader window's port was never tried while the driver held it (an attempt
    // would leave its error), and neither "L" nor the probe's "i" reached the pump: it is still
    // in its bootloader and was never asked as a device.
    auto *loader = qobject_cast<mainwindow::BootloadformBase *>(core::shared().forms.loaded(QStringLiteral("bootloadform")));
    ASSERT_TRUE(loader);
    EXPECT_FALSE(loader->MSComm1.isOpen());
    EXPECT_EQ(loader->MSComm1.error(), platform::SerialError::None) << loader->MSComm1.errorString().toStdString();
    EXPECT_TRUE(pump.bootloaderMode());
    EXPECT_FALSE(pump.receivedLines().contains(QStringLiteral("L")));
    EXPECT_TRUE(core::shared().link.startupdone);
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_FALSE(core::shared().link.bootloadermode);
    EXPECT_TRUE(t.logtext().contains(QStringLiteral("pump stays in bootloader mode")));
    EXPECT_EQ(t.exits, QList<int>());
    other.release();
}

INSTANTIATE_TEST_SUITE_P(Bootloader, BootloaderWhileDriverKept, ::testing::Values(Answer::Cancel, Answer::Ok),
                         [](const ::testing::TestParamInfo<Answer> &info) {
                             return std::string(info.param == Answer::Ok ? "Upgrade" : "BackToFirmware");
                         });

// No backup of any pump, a marker line standing: the start-up does not refuse the pump, whose
// identity it cannot know before the upload has the line; the upload starts, reads which pump it
// is through the bootloader and decides (a line that names no pump it asks about).
struct MarkerCase {
    const char *name;
    const char *marker;
};
void PrintTo(const MarkerCase &c, std::ostream *os) { *os << c.name; }

class BootloaderWithoutBackup : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(BootloaderWithoutBackup, StartsTheUploadWhichReadsWhichPumpItIs)
{
    const MarkerCase &c = GetParam();
    BootloaderHarness t;
    t.writedir();
    QFile marker(core::upgrademarker());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(c.marker);
    marker.close();
    // An in-house computer: the gate fills in the factory code itself.
    QFile workstation(t.root.filePath(QStringLiteral("BrevokLN2pump/orvekcomputer.sys")));
    ASSERT_TRUE(workstation.open(QIODevice::WriteOnly));
    workstation.close();
    t.bootpump();
    // Found again after the stand-in's upload, the pump is let go each time: the marker keeps it in
    // its bootloader, and the box saying so is read.
    for (Answer a : {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Cancel, Answer::Ok, Answer::Cancel, Answer::Ok, Answer::Cancel,
                     Answer::Ok})
        t.dialogs.queueAnswer(a);
    t.load();
    const QStringList boxes = t.dialogs.shownTexts();
    ASSERT_GE(boxes.size(), 3);
    EXPECT_EQ(boxes.mid(0, 3), (QStringList{Question, DeviceQuestion,
                                            QStringLiteral("firmware upload through the bootloader is not built yet")}));
    EXPECT_FALSE(mainwindow::standincalls().filter(QStringLiteral("bootloadform")).isEmpty());
    EXPECT_FALSE(boxes.join(QLatin1Char('|')).contains(QStringLiteral("bootloading programming not possible")));
}

INSTANTIATE_TEST_SUITE_P(Bootloader, BootloaderWithoutBackup,
                         ::testing::Values(MarkerCase{"LineNamingNoPump", "upgrade of apparatus into version 8_64 begun\r\n"},
                                           MarkerCase{"LineOfANamedPump", "pump 43 19 06 00 42 21 01 02: upgrade begun\r\n"}),
                         [](const ::testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace mwtest
