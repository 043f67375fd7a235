// The daily calibration backup of the monitor's start-up, against the real driver and pumpsim.
#include "driverrig.h"

#include "folderlock.h"
#include "pumpbackups.h"

#include "bootprobe.h"

#include "qtprint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace fwtest {
namespace {

// A list whose second range no other part of the monitor reads.
const QByteArray List = "; calibration of version 8.63\r\n"
                        "re 80 8;sernr\r\n"
                        "re 3e0 10;spare block\r\n"
                        "re 3f0 8;second spare\r\n";

class DailyBackup : public DriverRig {
public:
    using DriverRig::folder;
    int reads(const QString &command) const { return int(pump->receivedLines().count(command)); }
    QString backup() const { return folder() + QStringLiteral("thispumpcalibr.sys"); }
    QString own(const QByteArray &pump) const { return folder() + firmware::pumpbackups::filename(pump); }

    const QByteArray PumpA = QByteArray::fromHex("4319060042210102");
    const QByteArray PumpB = QByteArray::fromHex("4319060043210102");
};

TEST_F(DailyBackup, ReadsOncePerDayUnlessAnotherPumpAnswers)
{
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 1);
    EXPECT_TRUE(readfile(backup()).startsWith("re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 3e0 10;spare block*"));
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), List);
    EXPECT_TRUE(porttestlog().contains("EEprom values  READY")) << porttestlog().toStdString();

    // The same pump the same day: nothing read, the version's list left as it is.
    stopmonitor();
    writefile(folder() + "ThisVerEEcal.sys", "kept");
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 1);
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), "kept");

    // Another pump on the line: its backup is made; the first one keeps its own.
    stopmonitor();
    const QByteArray first = readfile(own(PumpA));
    EXPECT_TRUE(first.startsWith("re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 3e0 10;spare block*"));
    pump->setEeprom(0x84, QByteArray(1, '\x43'));
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 2);
    EXPECT_TRUE(readfile(backup()).startsWith("re 80 8;sernr*43 19 06 00 43 21 01 02 \r\n"));
    EXPECT_EQ(readfile(own(PumpB)), readfile(backup()));
    EXPECT_EQ(readfile(own(PumpA)), first);
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), List);

    // The first pump again the same day: its own backup is today's, nothing is read.
    stopmonitor();
    pump->setEeprom(0x84, QByteArray(1, '\x42'));
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 2);
}

// A pump whose identity names none (erased, as a new pump's, or cleared) is every such pump: no
// backup of its own is filed under it (the log says why), so it is read again at each start of
// the day, as the next such pump on the line must be.
TEST_F(DailyBackup, APumpWhoseIdentityNamesNoneIsReadAtEveryStartAndFiledUnderNoName)
{
    const struct {
        const char *name;
        char fill;
        const char *told;
    } cases[] = {
        {"erased", '\xff', "no calibration backup of its own: the identity FF FF FF FF FF FF FF FF (erased: it names no pump)"},
        {"cleared", '\0', "no calibration backup of its own: the identity 00 00 00 00 00 00 00 00 (cleared: it names no pump)"},
    };
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pump->setEeprom(0x80, QByteArray(8, c.fill));
        const int before = reads("re 3e0 10");
        for (int start = 1; start <= 2; ++start) {
            startmonitor();
            EXPECT_EQ(reads("re 3e0 10"), before + start);
            EXPECT_TRUE(porttestlog().contains(QLatin1String(c.told))) << porttestlog().toStdString();
            stopmonitor();
        }
        EXPECT_TRUE(readfile(backup()).startsWith("re 80 8;sernr*" + QByteArray(8, c.fill).toHex(' ').toUpper() + " \r\n"));
        EXPECT_FALSE(QFile::exists(own(QByteArray(8, c.fill))));
        EXPECT_FALSE(firmware::pumpbackups::anyStands(folder()));
    }
}

// A marker line of an upgrade of this pump stands: that upgrade was cut after the identity, and
// the pump runs its firmware on an erased calibration. What it answers is kept apart (the log says
// why) and becomes no backup; its own backup stays as it was, and it is read again at the next
// start.
TEST_F(DailyBackup, AMarkedPumpsReadIsKeptApartFromItsOwnBackup)
{
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    const QByteArray good = "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 3e0 10;spare block*00 00 \r\n";
    writefile(own(PumpA), good);
    {
        QFile f(own(PumpA));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    pump->setEeprom(0x3e0, QByteArray(16, '\xff'));
    const QByteArray marker = "pump 43 19 06 00 42 21 01 02: upgrade begun\r\n";
    writefile(core::upgrademarker(), marker);
    const QString apart = folder() + "thispumpcalibr_4319060042210102_read.sys";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        startmonitor();
        EXPECT_EQ(reads("re 3e0 10"), start);
        EXPECT_EQ(readfile(own(PumpA)), good);
        EXPECT_FALSE(QFile::exists(backup()));
        EXPECT_TRUE(readfile(apart).startsWith("re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 3e0 10;spare block*FF FF"))
            << readfile(apart).toStdString();
        EXPECT_TRUE(porttestlog().contains("the calibration read is no backup of this pump: upgradeunderway.sys names it"))
            << porttestlog().toStdString();
        stopmonitor();
    }
    // The line stays for the upgrade that wrote it to remove.
    EXPECT_EQ(readfile(core::upgrademarker()), marker);
}

// A firmware folder this monitor cannot write: the start-up says why in its log, skips the backup,
// and shows no box, least of all while it holds the folder's lock.
struct Unwritable {
    const char *name;
    std::function<void(DailyBackup &)> arrange;
    const char *logged;
};
void PrintTo(const Unwritable &c, std::ostream *os) { *os << c.name; }

class DailyBackupUnwritable : public DailyBackup, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(DailyBackupUnwritable, LogsWhyAndShowsNoBox)
{
    const Unwritable &c = GetParam();
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    {
        // The lock file stands (made by another account, say), readable.
        firmware::FolderLock made(folder());
        ASSERT_TRUE(made.tryLock());
    }
    c.arrange(*this);
    const auto writable = qScopeGuard([this] {
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (QByteArray(c.name) == "FolderReadOnly" && QFileInfo(folder()).isWritable())
        GTEST_SKIP() << "this account writes any folder (root)";
    int lockedatbox = 0;
    script.onshow = [&](const QString &) {
        firmware::FolderLock probe(folder());
        lockedatbox += probe.tryLock() ? 0 : 1;
    };
    startmonitor();
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_EQ(script.count(QStringLiteral("error in freshstart")), 0) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(lockedatbox, 0);
    EXPECT_EQ(reads("re 3e0 10"), 0);
    EXPECT_FALSE(QFile::exists(backup()));
    EXPECT_TRUE(porttestlog().contains(QString::fromLatin1(c.logged))) << porttestlog().toStdString();
    // Nothing of this monitor's holds the folder.
    firmware::FolderLock after(folder());
    EXPECT_TRUE(after.tryLock());
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, DailyBackupUnwritable,
    ::testing::Values(
        Unwritable{"FolderReadOnly",
                   [](DailyBackup &t) {
                       ASSERT_TRUE(QFile::setPermissions(t.folder(), QFile::ReadOwner | QFile::ExeOwner));
                   },
                   "no calibration backup: the firmware folder cannot be written: Permission denied"},
        Unwritable{"ListCannotBeCopied", [](DailyBackup &t) { ASSERT_TRUE(QDir().mkpath(t.folder() + "ThisVerEEcal.sys")); },
                   "no calibration backup: ThisVerEEcal.sys cannot be written: "}),
    [](const ::testing::TestParamInfo<Unwritable> &info) { return std::string(info.param.name); });

// Another monitor on this computer runs a firmware sequence, which may be reading or patching the
// backup: the start-up leaves the backup and the version's list alone until it ends.
TEST_F(DailyBackup, WaitsForAnotherMonitorsSequence)
{
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    firmware::FolderLock other(folder());
    ASSERT_TRUE(other.tryLock());
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 0);
    EXPECT_FALSE(QFile::exists(backup()));
    EXPECT_FALSE(QFile::exists(folder() + "ThisVerEEcal.sys"));
    EXPECT_TRUE(porttestlog().contains("no calibration backup now: another monitor is programming a pump on this computer"))
        << porttestlog().toStdString();

    stopmonitor();
    other.unlock();
    startmonitor();
    EXPECT_EQ(reads("re 3e0 10"), 1);
    EXPECT_TRUE(readfile(backup()).startsWith("re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n"));
}

TEST_F(DailyBackup, PumpThatStopsAnsweringKeepsTheOlderBackup)
{
    startpump();
    writefile(folder() + "BrevokPump8_63.sys", List);
    writefile(backup(), "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n");
    {
        QFile old(backup());
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    // Silent from the second line on, for as long as the read-out waits.
    QObject::connect(pump.get(), &sim::PumpSim::lineReceived, pump.get(), [this](const QString &line) {
        if (line == QStringLiteral("re 3e0 10"))
            pump->setFault(sim::Fault::NoReply);
    }, Qt::DirectConnection);
    startmonitor();
    pump->setFault(sim::Fault::None);
    const QString log = porttestlog();
    EXPECT_EQ(log.count("EEprom values  FAILED"), 2) << log.toStdString();
    EXPECT_EQ(log.count("ERROR : file  NOT succeeded"), 1);
    EXPECT_EQ(readfile(backup()), "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n");
}

TEST_F(DailyBackup, OnlyThePackageIsUnpackedAndThenRead)
{
    startpump();
    writefile(folder() + "BrevokPump8_63.pak", package(":00000001FF\r\n", ":00000001FF\r\n", List));
    startmonitor();
    EXPECT_EQ(readfile(folder() + "BrevokPump8_63.sys"), List);
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), List);
    EXPECT_EQ(reads("re 3e0 10"), 1);
    EXPECT_TRUE(readfile(backup()).startsWith("re 80 8;sernr*"));
}

TEST_F(DailyBackup, OldFirmwareInModeTwentyTwoStoresItsFixedBytes)
{
    sim::ProfileChanges old;
    old.firmware = QStringLiteral("8.52");
    old.mode = 22;
    startpump(QStringLiteral("R62"), old);
    writefile(folder() + "BrevokPump8_52.sys", "re a6 1;feeding length\r\nre 116 1;pressure height\r\n");
    startmonitor();
    EXPECT_EQ(readfile(backup()), "re a6 1;feeding length*08 \r\nre 116 1;pressure height*00 \r\n");
}

TEST_F(DailyBackup, WithoutPumpNothingIsTouched)
{
    startmonitor();
    EXPECT_TRUE(core::shared().link.nopump);
    EXPECT_TRUE(porttestlog().contains("no serial number ")) << porttestlog().toStdString();
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace fwtest
