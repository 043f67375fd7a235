// The AVR programmer window's upgrade in the monitor, the fake driver in virtual time, the
// avrdude runs answered by the test: the sequence, its questions and its ways out.
#include "upgraderig.h"

#include "calibrateformbase.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "folderlock.h"
#include "intelhex.h"
#include "identitytext.h"
#include "pumpbackups.h"
#include "updatefirmwareform.h"
#include "usbrule.h"
#include "fileowner.h"

#include "bootprobe.h"
#include "sharedstate.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fwtest {
namespace {

using firmware::AvrdudeFiles;
using firmware::AvrdudeRun;
using platform::Answer;

// The connection, the chip's identity, the check read, the chip's identity again (it may have
// been changed on the cable at the last question), the four writes.
const QList<AvrdudeRun> Programming = {AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead,
                                       AvrdudeRun::EepromRead,    AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite,
                                       AvrdudeRun::FusesWrite,    AvrdudeRun::LockWrite};

class AvrUpgrade : public UpgradeRig {
public:
    AvrUpgrade()
    {
        firmware::usbrule::setRuleFolders({rules.path()});
        // A file only root may change stands in for the installer in its system folder.
        firmware::usbrule::setInstallerPath(rootonlyfile());
        firmware::usbrule::setStarter([this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        });
        // The programmer window's log and file box as each box shows.
        script.onshow = [this](const QString &text) {
            if (firmware::updatefirmwareform *w = programmer())
                boxlogs.append({text, w->log().text() + "|files " + w->filebox->toPlainText()});
        };
        putpackage();
        writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
        // The programmer's answers: a good run, unless the test queued another verdict.
        hook = [this](AvrdudeRun run, const AvrdudeFiles &files) {
            runs << run;
            if (run == AvrdudeRun::SignatureRead && connected)
                writefile(folder() + "signatureread.hex", ":030000001E950234\r\n:00000001FF\r\n");
            if (run == AvrdudeRun::EepromRead)
                chipreadback(chip.isEmpty() ? pumpeeprom : chip);
            if (run == AvrdudeRun::EepromWrite)
                programmedeeprom = readfile(folder() + files.eeprom);
            if (whilerunning)
                whilerunning(run);
            return verdicts.value(run).isEmpty() ? 0 : verdicts[run].takeFirst();
        };
    }
    ~AvrUpgrade() override
    {
        firmware::usbrule::setRuleFolders({});
        firmware::usbrule::setInstallerPath(QString());
        firmware::usbrule::setStarter(nullptr);
    }

    static QString rootonlyfile() { return QStandardPaths::findExecutable(QStringLiteral("sh")); }

    firmware::updatefirmwareform *programmer() const { return firmware::programmerwindow(); }

    // The monitor started, "upgrade firmware" with "AVR" ticked, the STK500 on COM3 chosen.
    void open()
    {
        load();
        auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        calibration->AVRCheck->setChecked(true);
        script.queueInput(QStringLiteral("1"));
        script.queueInput(QStringLiteral("3"));
        calibration->upgradefirmwarebutton_Click();
        ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("updatefirmwareform")));
        programmer()->setRunHook(hook);
    }
    void start()
    {
        open();
        programmer()->startbutton_Click();
    }
    QString log() const { return programmer()->log().text(); }
    // The memory of the EEPROM image the last EEPROM write put into the chip.
    QByteArray programmed() const
    {
        firmware::HexImage image;
        firmware::HexError error;
        EXPECT_TRUE(firmware::parseIntelHex(programmedeeprom, firmware::HexMemory::Eeprom, &image, &error))
            << error.text().toStdString();
        return image.bytes;
    }
    // The end steps ran: the windows back, pump commands free, the driver link made again.
    void expectended()
    {
        core::SharedState &s = core::shared();
        EXPECT_FALSE(s.forms.isVisible(QStringLiteral("updatefirmwareform")));
        EXPECT_FALSE(s.link.blockpumpcommands);
        EXPECT_TRUE(main()->isEnabled());
        EXPECT_TRUE(s.forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton->isEnabled());
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_TRUE(programmer()->startbutton->isEnabled());
    }

    QTemporaryDir rules;
    QList<QStringList> started;
    firmware::updatefirmwareform::RunHook hook;
    QList<AvrdudeRun> runs;
    QHash<AvrdudeRun, QList<int>> verdicts;
    bool connected = true;
    QByteArray chip;   // the EEPROM of the chip on the programmer (empty: the pump's)
    QByteArray programmedeeprom;
    std::function<void(AvrdudeRun)> whilerunning;
};

TEST_F(AvrUpgrade, FullUpgradeCarriesTheCalibrationOverAndEndsTheMonitor)
{
    writefile(folder() + "thispumpcalibr.sys", "an older backup\r\n");
    bool startdisabled = false;
    whilerunning = [&](AvrdudeRun) { startdisabled = !programmer()->startbutton->isEnabled(); };
    start();
    EXPECT_EQ(runs, Programming) << log().toStdString();
    EXPECT_TRUE(startdisabled);
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    // The new image with the pump's calibration, read with the running version's list.
    const QByteArray expected = carriedover(imagebytes, pumpeeprom);
    EXPECT_TRUE(programmed().left(expected.size()) == expected);
    EXPECT_EQ(int(driver.writes().count(QStringLiteral("re 1c0 10"))), 1);
    // The new version's list is the running one's now; the backup is gone.
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_64"));
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr.sys"));
    // The first package chosen in this run: the device word is the plain one.
    EXPECT_EQ(script.count(" apparatus  firmware is upgraded, all ready "), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count(" this program must now restart to use new firmware "), 1);
    EXPECT_EQ(script.count("connection to AVR-STK500 is succeeded"), 1);
    const QString end = logat(" this program must now restart");
    EXPECT_TRUE(end.startsWith(" upgrading START\r\n  reading flash  to check connection \r\n    reading identity of the chip   \r\n"
                               "chip on the programmer = C 19 06 00 42 21 01 02\r\n    programming FLASH    \r\n"))
        << end.toStdString();
    EXPECT_TRUE(end.endsWith("|files BrevokPump8_64.eep     ThisVerEEcal.sys  BrevokPump8_64.hex       thiseeprom.eep  "
                             "BrevokPFuseH8_64.hex  BrevokPFuseL8_64.hex  BrevokPLock8_64.hex  "))
        << end.toStdString();
}

struct WayOut {
    const char *name;
    std::function<void(AvrUpgrade &)> arrange;
    QList<AvrdudeRun> runs;   // the runs made
    const char *box;          // a box shown on the way
    const char *logged;       // in the log at the end ("" for nothing)
};
void PrintTo(const WayOut &c, std::ostream *os) { *os << c.name; }

const WayOut WayOuts[] = {
    {"NoPackage", [](AvrUpgrade &t) { QFile::remove(t.folder() + "BrevokPump8_64.pak"); },
     {}, "   ERROR, no files found, aborting  \r\nto go on: put the new version's firmware package (BrevokPump<version>.pak) into ",
     "   ERROR, no files found, aborting  "},
    {"FirstQuestionCancelled", [](AvrUpgrade &t) { t.script.answer("are you SURE", {Answer::Cancel}); }, {}, "are you SURE",
     "prepare upgrading this  apparatus  into version 8_64"},
    // A read-out that fails patches nothing (not even the older backup) and takes the image
    // away: the second check stops.
    {"CalibrationReadOutFails",
     [](AvrUpgrade &t) {
         writefile(t.folder() + "thispumpcalibr.sys", "re 80 8;sernr*43 19 06 00 99 21 01 02 \r\n");
         t.pump.unanswered << QStringLiteral("re 1c0 10");
     },
     {},
     "not all 7 files present, aborting", "not all 7 files present, aborting"},
    {"ProgrammerQuestionCancelled", [](AvrUpgrade &t) { t.script.answer("Please make sure that AVRprogrammer", {Answer::Cancel}); },
     {}, "is connected to com3 port,", "to com3 port, and programmer cable is connected to  apparatus "},
    // Another client keeps the driver on the port.
    {"DriverStaysOnThePort", [](AvrUpgrade &t) { t.connections.portfree = false; }, {},
     "closing driver NOT succeeded, Abort\r\nto go on: close the other programs that use the pump driver (another Kaliver, a "
     "program of your own), then start again",
     "new connection NOT succeeded, Abort "},
    {"LastChanceCancelled", [](AvrUpgrade &t) { t.script.answer("(last chance to cancel)", {Answer::Cancel}); },
     {AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead}, "(last chance to cancel)", ""},
    {"FlashReadFailsThenNo",
     [](AvrUpgrade &t) {
         t.verdicts[AvrdudeRun::FlashRead] = {1};
         t.script.answer("or abort(N)", {Answer::No});
         t.script.answer("restart programming ?", {Answer::No});
     },
     {AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead},
     " avrdude has ended; to go on: check the programmer, its cable to the pump and the pump's power \r\nerror in programming, "
     "restart programming ?",
     ""},
    // Ignore goes on writing, but never ends as upgraded.
    {"FlashWriteFailsAndIsIgnored",
     [](AvrUpgrade &t) {
         t.verdicts[AvrdudeRun::FlashWrite] = {1};
         t.script.answer("error in programming", {Answer::Ignore});
         t.script.answer("restart programming ?", {Answer::No});
     },
     {AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashWrite,
      AvrdudeRun::EepromRead, AvrdudeRun::EepromWrite, AvrdudeRun::FusesWrite, AvrdudeRun::LockWrite},
     "error in programming, restart programming ?", "upgrade NOT complete, not programmed: FLASH"},
    {"FuseWriteAbortedThenRestartedOnce",
     [](AvrUpgrade &t) {
         t.verdicts[AvrdudeRun::FusesWrite] = {1, 1};
         t.script.answer("error in programming", {Answer::Abort});
         t.script.answer("restart programming ?", {Answer::Yes, Answer::No});
     },
     {AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead, AvrdudeRun::EepromRead,
      AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite, AvrdudeRun::FusesWrite, AvrdudeRun::SignatureRead,
      AvrdudeRun::EepromRead, AvrdudeRun::FlashRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashWrite,
      AvrdudeRun::EepromWrite, AvrdudeRun::FusesWrite},
     "error in programming, restart programming ?", "    programming fuses    "},
    // No programmer, the USB rule present: avrdude's first error line, the countdown, a new try.
    {"NoConnectionWithTheRuleInPlace",
     [](AvrUpgrade &t) {
         writefile(t.rules.path() + "/60-brevok-avr.rules", "#\n");
         t.connected = false;
         t.whilerunning = [&t](AvrdudeRun) {
             writefile(t.folder() + "logfile.txt", "avrdude: ser_open(): can't open device \"usb\"\r\navrdude: stk500_recv(): programmer is not responding\r\n");
         };
         t.script.answer("check programmer", {Answer::Ok, Answer::Cancel});
     },
     {AvrdudeRun::SignatureRead, AvrdudeRun::SignatureRead}, "check programmer, cable and power", "NOT succeeded"},
};

class AvrWayOut : public AvrUpgrade, public ::testing::WithParamInterface<WayOut> {};

TEST_P(AvrWayOut, EndsWithTheDriverBackAndNothingUpgraded)
{
    const WayOut &c = GetParam();
    c.arrange(*this);
    start();
    EXPECT_EQ(runs, c.runs) << log().toStdString();
    EXPECT_GE(script.count(c.box), 1) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(log().contains(c.logged)) << log().toStdString();
    expectended();
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
    EXPECT_EQ(started.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrWayOut, ::testing::ValuesIn(WayOuts),
                         [](const ::testing::TestParamInfo<WayOut> &info) { return std::string(info.param.name); });

// The chip on the programmer tells whose calibration goes into the image: its identity record is
// read before anything is written. Read through the driver, the pump must be that chip; with
// "skip calibr." the newest backup that names the chip is patched in, and another pump's backup,
// or none, is refused with both identities named and nothing written.
struct ChipCase {
    const char *name;
    bool skip;              // "skip calibr." ticked
    QByteArray chip;        // the chip's identity (empty: the pump's own, 43 19 06 00 42 21 01 02)
    int ownage;             // the chip's own backup, written this many minutes ago (-1: none)
    QByteArray named;       // the pump thispumpcalibr.sys names ("-": a backup naming no pump, empty: none)
    int namedage;
    const char *box;        // the refusal or question ("": the upgrade finishes)
    Answer answer;          // to the question
    const char *carried;    // "own", "named" or "read": whose sensor bytes the image holds
    char namedsensor = '\x0b';   // the sensor bytes thispumpcalibr.sys holds
    const char *typed = nullptr;  // typed into the question, an input box (nullptr: buttons, or nothing typed)
};
void PrintTo(const ChipCase &c, std::ostream *os) { *os << c.name; }

class AvrChip : public AvrUpgrade, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(AvrChip, OnlyTheChipsOwnCalibrationIsWritten)
{
    const ChipCase &c = GetParam();
    const QByteArray pumpid = QByteArray::fromHex("4319060042210102");
    const QByteArray chipid = c.chip.isEmpty() ? pumpid : c.chip;
    chip = pumpeeprom;
    chip.replace(0x80, 8, chipid);
    // Backups: the identity line, and sensor bytes that tell them apart.
    const auto backup = [](const QByteArray &pump, char sensor) {
        QByteArray text;
        if (pump != "-") {
            text += "re 80 8;sernr*";
            for (char b : pump)
                text += QByteArray(1, b).toHex().toUpper() + ' ';
            text += "\r\n";
        }
        return text + "re 1c0 10;sensor calibration*" + QByteArray(16, sensor).toHex(' ').toUpper() + " \r\n";
    };
    const auto aged = [](const QString &file, int minutes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutes), QFileDevice::FileModificationTime));
    };
    const QString own = folder() + firmware::pumpbackups::filename(chipid);
    if (c.ownage >= 0) {
        writefile(own, backup(chipid, '\x0a'));
        aged(own, c.ownage);
    }
    if (!c.named.isEmpty()) {
        writefile(folder() + "thispumpcalibr.sys", backup(c.named, c.namedsensor));
        aged(folder() + "thispumpcalibr.sys", c.namedage);
    }
    if (*c.box && !c.typed)
        script.answer(QString::fromLatin1(c.box), {c.answer});
    open();
    if (c.typed)
        script.queueInput(QString::fromLatin1(c.typed));
    programmer()->skipcalcheck->setChecked(c.skip);
    programmer()->startbutton_Click();
    const bool finished = *c.carried;
    EXPECT_EQ(exits, finished ? QList<int>{0} : QList<int>{}) << script.shown.join("\n|").toStdString();
    if (*c.box) {
        EXPECT_EQ(script.count(QString::fromLatin1(c.box)), 1) << script.shown.join("\n|").toStdString();
    }
    if (!finished) {
        // Nothing but the two reads reached the chip.
        EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead})) << log().toStdString();
        expectended();
        return;
    }
    EXPECT_EQ(runs, Programming) << log().toStdString();
    const QByteArray eeprom = programmed();
    const QByteArray carried = QByteArray(c.carried) == "own" ? QByteArray(16, '\x0a')
                             : QByteArray(c.carried) == "named" ? QByteArray(16, c.namedsensor)
                                                                 : pumpeeprom.mid(0x1c0, 16);
    EXPECT_EQ(eeprom.mid(0x1c0, 16).toHex(), carried.toHex());
    EXPECT_EQ(eeprom.mid(0x80, 8).toHex(), (c.named == "-" ? imagebytes.mid(0x80, 8) : chipid).toHex());
}

const QByteArray AnotherPump = QByteArray::fromHex("4319060099210102");

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrChip,
    ::testing::Values(
        ChipCase{"ReadThroughTheDriver", false, {}, -1, {}, 0, "", Answer::Ok, "read"},
        ChipCase{"ReadThroughTheDriverFromAnotherPump", false, AnotherPump, -1, {}, 0,
                 "calibration read from another pump, aborting\r\n\r\npump on the programmer = C 19 06 00 99 21 01 02\r\n"
                 "calibration read from  = C 19 06 00 42 21 01 02",
                 Answer::Ok, ""},
        ChipCase{"SkippedTakesTheChipsOwnBackup", true, AnotherPump, 60, QByteArray::fromHex("4319060042210102"), 10, "",
                 Answer::Ok, "own"},
        ChipCase{"SkippedTakesTheNewerOfTwoBackupsOfTheChip", true, {}, 60, QByteArray::fromHex("4319060042210102"), 10, "",
                 Answer::Ok, "named"},
        ChipCase{"SkippedKeepsTheChipsNewerOwnBackup", true, {}, 10, QByteArray::fromHex("4319060042210102"), 60, "",
                 Answer::Ok, "own"},
        ChipCase{"SkippedRefusesAnotherPumpsBackup", true, AnotherPump, -1, QByteArray::fromHex("4319060042210102"), 10,
                 "calibration backup of another pump, aborting\r\n\r\npump on the programmer = C 19 06 00 99 21 01 02\r\n"
                 "calibration backup     = C 19 06 00 42 21 01 02",
                 Answer::Ok, ""},
        ChipCase{"SkippedWithoutAnyBackupIsRefused", true, {}, -1, {}, 0,
                 "no calibration backup of this pump, aborting\r\n\r\npump on the programmer = C 19 06 00 42 21 01 02",
                 Answer::Ok, ""},
        ChipCase{"SkippedBackupNamingNoPumpConfirmed", true, {}, -1, "-", 10, "does not tell which pump it belongs to",
                 Answer::Ok, "named"},
        ChipCase{"SkippedBackupNamingNoPumpDeclined", true, {}, -1, "-", 10, "does not tell which pump it belongs to",
                 Answer::Cancel, ""},
        // Erased cells go into no pump by a default answer (Enter, nothing typed): only typed.
        ChipCase{"SkippedErasedBackupNamingNoPumpNotByDefault", true, {}, -1, "-", 10,
                 "it holds erased cells (FF: an erased cell, as an erased or cut EEPROM holds):", Answer::Ok, "", '\xff', ""},
        ChipCase{"SkippedErasedBackupNamingNoPumpTypedIn", true, {}, -1, "-", 10,
                 "it holds erased cells (FF: an erased cell, as an erased or cut EEPROM holds):", Answer::Ok, "named", '\xff',
                 "read"}),
    [](const ::testing::TestParamInfo<ChipCase> &info) { return std::string(info.param.name); });

// An earlier upgrade of this pump was cut after its identity: its marker line stands, and the pump
// runs its firmware on what its EEPROM holds, erased or cut. Read through the driver now, its values
// are kept apart (thispumpcalibr_<identity>_read.sys) and become no backup; before anything is
// written the upgrade shows them beside its own backup, says which was written last, and the
// operator chooses; the one not chosen is kept under its time. A read without erased cells written
// last may be a calibration made since (the line stale): no answer is the default, the choice is
// typed. Without a backup of its own the read goes in only when the operator, shown it, says so,
// and a read with erased cells only when it is typed; the pump then keeps its line.
struct MarkedRead {
    const char *name;
    bool ownbackup;         // the pump's own backup stands, sensor bytes 0A
    char read;              // the sensor bytes the pump answers now
    const char *box;        // the question ("": none)
    Answer answer;          // to it
    const char *typed;      // typed into it (nullptr: a box with buttons, or nothing typed)
    const char *carried;    // "own" or "read": whose sensor bytes the image holds ("": nothing written)
    const char *kept;       // the one not chosen, kept under its time: "backup", "read" ("": none)
};
void PrintTo(const MarkedRead &c, std::ostream *os) { *os << c.name; }

class AvrMarkedRead : public AvrUpgrade, public ::testing::WithParamInterface<MarkedRead> {};

TEST_P(AvrMarkedRead, TheReadIsShownBesideTheOwnBackupAndNothingIsLost)
{
    const MarkedRead &c = GetParam();
    const QByteArray pumpid = QByteArray::fromHex("4319060042210102");
    const auto line = [](const char *what, const QByteArray &bytes) {
        return QByteArray(what) + "*" + bytes.toHex(' ').toUpper() + " \r\n";
    };
    const QByteArray ownbackup = line("re 80 8;sernr", pumpid) + line("re 1c0 10;sensor calibration", QByteArray(16, '\x0a'))
                               + line("re 1df 1;dewar height", pumpeeprom.mid(0x1df, 1));
    const QString own = folder() + firmware::pumpbackups::filename(pumpid);
    if (c.ownbackup) {
        writefile(own, ownbackup);
        // Written an hour before the read.
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    writefile(core::upgrademarker(), "pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_64 through the "
                                     "programmer begun 01-02-2023 10:00:00\r\n");
    pump.data[QStringLiteral("re 1c0 10")] = QString::fromLatin1(QByteArray(16, c.read).toHex(' '));
    if (*c.box && !c.typed)
        script.answer(QString::fromLatin1(c.box), {c.answer});
    open();
    if (c.typed)
        script.queueInput(QString::fromLatin1(c.typed));
    programmer()->startbutton_Click();
    if (*c.box) {
        EXPECT_EQ(script.count(QString::fromLatin1(c.box)), 1) << script.shown.join("\n|").toStdString();
    } else {
        EXPECT_EQ(script.count("differs from its backup"), 0) << script.shown.join("\n|").toStdString();
    }
    // The read becomes the pump's backup only when it is chosen beside the backup and holds no
    // erased cells: the calibration the pump runs on, made since.
    const QString apart = folder() + "thispumpcalibr_4319060042210102_read.sys";
    const QByteArray readline = line("re 1c0 10;sensor calibration", QByteArray(16, c.read));
    if (c.ownbackup && QByteArray(c.kept) == "backup" && c.read != '\xff')
        EXPECT_TRUE(readfile(own).contains(readline)) << readfile(own).toStdString();
    else if (c.ownbackup)
        EXPECT_EQ(readfile(own), ownbackup);
    else
        EXPECT_FALSE(QFile::exists(own));
    const QStringList kept = QDir(folder()).entryList({QStringLiteral("thispumpcalibr_4319060042210102_*_*.sys")});
    if (*c.kept) {
        ASSERT_EQ(kept.size(), 1) << qPrintable(kept.join(" "));
        EXPECT_TRUE(kept.first().startsWith(QStringLiteral("thispumpcalibr_4319060042210102_") + c.kept + "_"));
        EXPECT_TRUE(QByteArray(c.kept) == "backup" ? readfile(folder() + kept.first()) == ownbackup
                                                   : readfile(folder() + kept.first()).contains(readline));
    } else {
        EXPECT_TRUE(kept.isEmpty()) << qPrintable(kept.join(" "));
    }
    if (!*c.carried) {
        EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead})) << log().toStdString();
        EXPECT_TRUE(readfile(apart).contains(readline));
        EXPECT_TRUE(QFile::exists(core::upgrademarker()));
        expectended();
        return;
    }
    EXPECT_EQ(runs, Programming) << log().toStdString();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(programmed().mid(0x1c0, 16).toHex(), QByteArray(16, QByteArray(c.carried) == "own" ? '\x0a' : c.read).toHex());
    EXPECT_EQ(programmed().mid(0x80, 8).toHex(), pumpid.toHex());
    if (c.typed && QByteArray(c.typed) == "read") {
        // Erased cells let in: not called ready, and its line stays, so that no read of it
        // becomes its backup; the read stays with it.
        EXPECT_EQ(script.count("firmware is upgraded, all ready"), 0) << script.shown.join("\n|").toStdString();
        EXPECT_EQ(script.count("typed in, no backup of it: NOT ready\r\nits marker line stays"), 1) << script.shown.join("\n|").toStdString();
        EXPECT_TRUE(QFile::exists(core::upgrademarker()));
        EXPECT_TRUE(QFile::exists(apart));
        return;
    }
    // Programmed whole: its line goes, and with it the read kept apart.
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_FALSE(QFile::exists(apart));
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrMarkedRead,
    ::testing::Values(
        MarkedRead{"ErasedReadOwnBackupGoesIn", true, '\xff',
                   "the calibration read from this pump differs from its backup:\r\n\r\npump on the programmer = C 19 06 00 "
                   "42 21 01 02\r\nan upgrade of this pump did not end (upgradeunderway.sys names it): its EEPROM may be "
                   "erased or cut, and what it answered through the driver was kept apart\r\n\r\nYes: its backup "
                   "thispumpcalibr_4319060042210102.sys, written ",
                   Answer::Yes, nullptr, "own", "read"},
        // The line may be stale: shown both, the operator may take the read, which was written
        // last: typed, since no answer may be the default.
        MarkedRead{"NewerReadTypedIn", true, '\x0c',
                   "   type in  1  for its backup thispumpcalibr_4319060042210102.sys, written ", Answer::Ok, "2", "read",
                   "backup"},
        MarkedRead{"NewerReadOwnBackupTypedIn", true, '\x0c', "the read holds no erased cells and its backup was not written "
                                                              "last", Answer::Ok, "1", "own", "read"},
        // Nothing typed, as a box answered by its default: nothing is written, nothing lost.
        MarkedRead{"NewerReadNothingTyped", true, '\x0c', "(written last)\r\n   anything else, or Cancel: nothing is written",
                   Answer::Ok, "", "", ""},
        MarkedRead{"ErasedReadCancelledWritesNothing", true, '\xff',
                   "the calibration read from this pump differs from its backup", Answer::Cancel, nullptr, "", ""},
        MarkedRead{"ReadAsItsBackupAsksNothing", true, '\x0a', "", Answer::Ok, nullptr, "own", ""},
        MarkedRead{"WithoutOwnBackupTheReadShownGoesIn", false, '\x0c', "no calibration backup of this pump\r\n", Answer::Ok,
                   nullptr, "read", ""},
        // An erased read alone goes in by no default answer: the box names the way on.
        MarkedRead{"WithoutOwnBackupAnErasedReadNotTyped", false, '\xff',
                   "the calibration read holds erased cells (FF: an erased cell, as an erased or cut EEPROM holds):\r\nre 1c0 "
                   "10;sensor calibration: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\r\na pump programmed with it runs "
                   "on erased calibration\r\n\r\nto go on: copy its own backup thispumpcalibr_4319060042210102.sys from the "
                   "computer that serviced it",
                   Answer::Ok, "", "", ""},
        MarkedRead{"WithoutOwnBackupAnErasedReadTypedIn", false, '\xff', "   type in  read  to program the pump",
                   Answer::Ok, "read", "read", ""}),
    [](const ::testing::TestParamInfo<MarkedRead> &info) { return std::string(info.param.name); });

// A later attempt on another chip than the one whose calibration went into the image is refused.
TEST_F(AvrUpgrade, AnotherChipAtALaterAttemptIsRefused)
{
    verdicts[AvrdudeRun::FlashRead] = {1};
    script.answer("or abort(N)", {Answer::Yes});
    whilerunning = [this](AvrdudeRun run) {
        if (run == AvrdudeRun::FlashRead) {
            chip = pumpeeprom;
            chip.replace(0x80, 8, AnotherPump);
        }
    };
    start();
    EXPECT_EQ(script.count("another chip on the programmer, aborting\r\n\r\npump on the programmer = C 19 06 00 99 21 01 02\r\n"
                           "calibration in image   = C 19 06 00 42 21 01 02"),
              1)
        << script.shown.join("\n|").toStdString();
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead,
                                       AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead}));
    expectended();
}

// A later attempt of the same upgrade ("restart programming ?" Yes) reads the chip again. A chip
// that names no pump, blank or cut where it reads erased (the EEPROM write stopped inside the
// identity, after the run's chip erase), holds nothing to tell it from another pump left so by an
// earlier run and put on the cable: once the last question is answered, right before anything is
// written, a box asks, and only Yes writes. A chip that names another pump, or one that names no
// pump while this upgrade has written nothing yet, is another chip.
struct Later {
    const char *name;
    bool writebegun;      // the first attempt ends in the EEPROM write (else in the flash read)
    const char *chip;     // the chip's identity at the second attempt
    Answer answer;        // to the question about the chip (Ok: no question)
    bool finished;
};
void PrintTo(const Later &c, std::ostream *os) { *os << c.name; }

class AvrLaterAttempt : public AvrUpgrade, public ::testing::WithParamInterface<Later> {};

TEST_P(AvrLaterAttempt, TakesOnlyTheChipReadFirst)
{
    const Later &c = GetParam();
    const QByteArray pumpid = QByteArray::fromHex("4319060042210102");
    const AvrdudeRun failing = c.writebegun ? AvrdudeRun::EepromWrite : AvrdudeRun::FlashRead;
    verdicts[failing] = {1};
    script.answer("error in programming", {Answer::Abort});
    script.answer("restart programming ?", {Answer::Yes});
    script.answer("or abort(N)", {Answer::Yes});
    const QString blankquestion = QStringLiteral("is this chip the pump read first");
    script.answer(blankquestion, {c.answer});
    whilerunning = [&](AvrdudeRun run) {
        if (run == failing) {
            chip = pumpeeprom;
            chip.replace(0x80, 8, QByteArray::fromHex(c.chip));
        }
    };
    start();
    const QList<AvrdudeRun> first = c.writebegun ? QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead,
                                                                      AvrdudeRun::FlashRead, AvrdudeRun::EepromRead,
                                                                      AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite}
                                                 : QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead,
                                                                      AvrdudeRun::FlashRead};
    EXPECT_EQ(script.count(blankquestion), c.answer == Answer::Ok ? 0 : 1) << script.shown.join("\n|").toStdString();
    if (!c.finished) {
        // Refused at once, or asked about after the last question and the check read.
        const QList<AvrdudeRun> second = c.answer == Answer::Ok
                                           ? QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead}
                                           : QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead,
                                                               AvrdudeRun::FlashRead, AvrdudeRun::EepromRead};
        EXPECT_EQ(runs, first + second) << log().toStdString();
        if (c.answer != Answer::Cancel) {
            EXPECT_EQ(script.count("another chip on the programmer, aborting\r\n\r\npump on the programmer = "
                                   + firmware::identityTold(QByteArray::fromHex(c.chip))),
                      1)
                << script.shown.join("\n|").toStdString();
        }
        expectended();
        // The chip read first may be erased: its line stays once a write began.
        EXPECT_EQ(QFile::exists(core::upgrademarker()), c.writebegun);
        return;
    }
    EXPECT_EQ(runs, first + Programming) << log().toStdString();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    const QByteArray expected = carriedover(imagebytes, pumpeeprom);
    EXPECT_TRUE(programmed().left(expected.size()) == expected);
    EXPECT_EQ(programmed().mid(0x80, 8).toHex(), pumpid.toHex());
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    // Nothing is filed under what the cut chip reads.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("thispumpcalibr_*.sys")}),
              QStringList{firmware::pumpbackups::filename(pumpid)});
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrLaterAttempt,
    ::testing::Values(Later{"CutAfter0x80", true, "43ffffffffffffff", Answer::Yes, true},
                      Later{"CutAfter0x83", true, "43190600ffffffff", Answer::Yes, true},
                      Later{"CutAfter0x86", true, "43190600422101ff", Answer::Yes, true},
                      // Another pump cut by an earlier run reads as this one cut: it is asked about.
                      Later{"AnotherPumpCutEarlierIsAsked", true, "43ffffffffffffff", Answer::No, false},
                      Later{"BlankSaidToBeIt", true, "ffffffffffffffff", Answer::Yes, true},
                      Later{"BlankSaidToBeAnother", true, "ffffffffffffffff", Answer::No, false},
                      Later{"BlankQuestionCancelled", true, "ffffffffffffffff", Answer::Cancel, false},
                      Later{"ErasedCellsBetween", true, "43190600ff2101ff", Answer::Yes, true},
                      Later{"CutOfAnotherModel", true, "44190600ffffffff", Answer::No, false},
                      Later{"CutButNothingWrittenYet", false, "43190600ffffffff", Answer::Ok, false},
                      Later{"BlankButNothingWrittenYet", false, "ffffffffffffffff", Answer::Ok, false}),
    [](const ::testing::TestParamInfo<Later> &info) { return std::string(info.param.name); });

// No answer about a chip that names no pump outlasts a box: at "error in programming" the cable
// may have been put on another pump left blank just so, which is asked about again before the
// retry writes anything.
TEST_F(AvrUpgrade, ANamelessChipIsAskedAboutAgainAfterEveryBox)
{
    QByteArray blank = pumpeeprom;
    blank.replace(0x80, 8, QByteArray(8, '\xff'));
    // The first attempt's EEPROM write fails on the chip its flash write erased; in the second one
    // the flash write fails, and at that box the cable goes onto a new pump.
    verdicts[AvrdudeRun::EepromWrite] = {1};
    verdicts[AvrdudeRun::FlashWrite] = {0, 1};
    script.answer("error in programming", {Answer::Abort, Answer::Retry});
    script.answer("restart programming ?", {Answer::Yes});
    const QString question = QStringLiteral("is this chip the pump read first");
    script.answer(question, {Answer::Yes, Answer::No});
    whilerunning = [&](AvrdudeRun run) {
        if (run == AvrdudeRun::EepromWrite || run == AvrdudeRun::FlashWrite)
            chip = blank;
    };
    start();
    EXPECT_EQ(script.count(question), 2) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count("another chip on the programmer, aborting"), 1) << script.shown.join("\n|").toStdString();
    // Nothing was written after the second answer.
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead,
                                       AvrdudeRun::EepromRead, AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite,
                                       AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead,
                                       AvrdudeRun::EepromRead, AvrdudeRun::FlashWrite, AvrdudeRun::EepromRead}))
        << log().toStdString();
    expectended();
}

// A later upgrade that finds a chip whose identity names no pump asks about each marker line of a
// pump that the chip may be: one that agrees with every byte of the chip not erased. "yes" typed
// gives it that pump's own backup and identity; a line of another pump is not asked about.
struct Marked {
    const char *name;
    const char *chip;
    QStringList asked;     // the marker lines asked about, in order (each typed "no" but the last, "yes")
    const char *refusal;   // the box when no line is taken ("": the upgrade finishes)
};
void PrintTo(const Marked &c, std::ostream *os) { *os << c.name; }

class AvrMarkedChip : public AvrUpgrade, public ::testing::WithParamInterface<Marked> {};

TEST_P(AvrMarkedChip, AsksOnlyAboutTheLinesOfPumpsTheChipMayBe)
{
    const Marked &c = GetParam();
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    const QString lineA = QStringLiteral("pump 43 19 06 00 42 21 01 02: upgrade of A begun");
    const QString lineB = QStringLiteral("pump 45 20 01 00 77 21 01 02: upgrade of B begun");
    writefile(core::upgrademarker(), (lineB + "\r\n" + lineA + "\r\n").toLatin1());
    writefile(folder() + firmware::pumpbackups::filename(pumpA),
              "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 1c0 10;sensor calibration*" + QByteArray(16, '\x0a').toHex(' ').toUpper()
                  + " \r\n");
    writefile(folder() + "thispumpcalibr.sys", "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n");
    // A's backup beside it holds its identity alone and is older: A's own is its calibration. (The
    // two written a moment apart would otherwise be told apart by that moment: on a loaded
    // machine the newer, thispumpcalibr.sys, won.)
    {
        QFile older(folder() + "thispumpcalibr.sys");
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    chip = pumpeeprom;
    chip.replace(0x80, 8, QByteArray::fromHex(c.chip));
    const QString whose = QStringLiteral("is this chip that pump, its EEPROM erased?");
    open();
    for (int i = 0; i < c.asked.size(); ++i)
        script.queueInput(i + 1 < c.asked.size() || *c.refusal ? QStringLiteral("no") : QStringLiteral("yes"));
    programmer()->skipcalcheck->setChecked(true);
    programmer()->startbutton_Click();
    const QStringList asked = script.shown.filter(whose);
    ASSERT_EQ(asked.size(), c.asked.size()) << script.shown.join("\n|").toStdString();
    for (int i = 0; i < asked.size(); ++i)
        EXPECT_TRUE(asked.at(i).contains(c.asked.at(i))) << asked.at(i).toStdString();
    if (*c.refusal) {
        EXPECT_EQ(script.count(QString::fromLatin1(c.refusal)), 1) << script.shown.join("\n|").toStdString();
        EXPECT_TRUE(exits.isEmpty());
        return;
    }
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(programmed().mid(0x80, 8).toHex(), pumpA.toHex());
    EXPECT_EQ(programmed().mid(0x1c0, 16), QByteArray(16, '\x0a'));
    // A's line goes with its upgrade; B's stays.
    EXPECT_EQ(readfile(core::upgrademarker()), (lineB + "\r\n").toLatin1());
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrMarkedChip,
    ::testing::Values(Marked{"PartlyErasedIsAskedOnlyAboutThePumpItMayBe", "43190600ffffffff",
                             {QStringLiteral("pump 43 19 06 00 42 21 01 02: upgrade of A begun")}, ""},
                      Marked{"BlankIsAskedAboutEveryLine", "ffffffffffffffff",
                             {QStringLiteral("pump 45 20 01 00 77 21 01 02: upgrade of B begun"),
                              QStringLiteral("pump 43 19 06 00 42 21 01 02: upgrade of A begun")},
                             ""},
                      // Cells that are no erased ones and no pump's tell it from every marked pump.
                      Marked{"ClearedCellsAreNoMarkedPump", "00000000000000ff", {},
                             "calibration backup of another pump, aborting\r\n\r\npump on the programmer = 00 00 00 00 00 00 00 "
                             "FF (partly erased: it names no pump)"}),
    [](const ::testing::TestParamInfo<Marked> &info) { return std::string(info.param.name); });

// Whether an erased chip is a marked pump is typed, never taken by a default answer: a line stands
// until its pump is upgraded here whole, also once production gave that pump another serial number,
// and a chip of it cut where it reads erased then is that pump no more. Nothing typed, anything
// else or Cancel writes nothing and the line stays; "no" leaves a chip that names no pump without
// a backup of its own: refused.
struct NotThatPump {
    const char *name;
    std::optional<QString> typed;   // none: Cancel
    const char *said;               // in the log or a box
};
void PrintTo(const NotThatPump &c, std::ostream *os) { *os << c.name; }

class AvrMarkedChipNotSaid : public AvrUpgrade, public ::testing::WithParamInterface<NotThatPump> {};

TEST_P(AvrMarkedChipNotSaid, WritesNoIdentityIntoTheChip)
{
    const NotThatPump &c = GetParam();
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    const QString lineA = QStringLiteral("pump 43 19 06 00 42 21 01 02: upgrade of A begun");
    writefile(core::upgrademarker(), (lineA + "\r\n").toLatin1());
    writefile(folder() + firmware::pumpbackups::filename(pumpA),
              "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 1c0 10;sensor calibration*" + QByteArray(16, '\x0a').toHex(' ').toUpper()
                  + " \r\n");
    // The pump A was, since given C 22 12 01 23 14 00 0A by production, its identity cut at 0x81.
    chip = pumpeeprom;
    chip.replace(0x80, 8, QByteArray::fromHex("43ffffffffffffff"));
    open();
    script.queueInput(c.typed);
    programmer()->skipcalcheck->setChecked(true);
    programmer()->startbutton_Click();
    const QString all = script.shown.join("\n|") + "\n|" + log();
    EXPECT_EQ(script.count(QStringLiteral("is this chip that pump, its EEPROM erased?")), 1) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromLatin1(c.said))) << all.toStdString();
    EXPECT_FALSE(runs.contains(AvrdudeRun::FlashWrite)) << log().toStdString();
    EXPECT_FALSE(runs.contains(AvrdudeRun::EepromWrite)) << log().toStdString();
    EXPECT_EQ(readfile(core::upgrademarker()), (lineA + "\r\n").toLatin1());
    expectended();
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrMarkedChipNotSaid,
    ::testing::Values(NotThatPump{"NothingTyped", QString(), "which pump the chip is, not said: nothing written"},
                      NotThatPump{"AnythingElseTyped", QStringLiteral("y"), "which pump the chip is, not said: nothing written"},
                      NotThatPump{"Cancelled", std::nullopt, "which pump the chip is, not said: nothing written"},
                      NotThatPump{"NoTyped", QStringLiteral("no"), "no calibration backup of this pump, aborting"}),
    [](const ::testing::TestParamInfo<NotThatPump> &info) { return std::string(info.param.name); });

TEST_F(AvrUpgrade, RetriedWriteAndAMissingNewListStillFinish)
{
    verdicts[AvrdudeRun::EepromWrite] = {1};
    script.answer("error in programming", {Answer::Retry});
    // The chosen package's list is gone before the end: nothing to copy, the upgrade still ends.
    whilerunning = [this](AvrdudeRun run) {
        if (run == AvrdudeRun::LockWrite)
            QFile::remove(folder() + "BrevokPump8_64.sys");
    };
    start();
    // Before the retry the chip is read again: the cable may have been moved at the question.
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead, AvrdudeRun::FlashRead,
                                       AvrdudeRun::EepromRead, AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite,
                                       AvrdudeRun::EepromRead, AvrdudeRun::EepromWrite, AvrdudeRun::FusesWrite,
                                       AvrdudeRun::LockWrite}));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_FALSE(QFile::exists(folder() + "ThisVerEEcal.sys"));
    EXPECT_EQ(script.count("unknown ERROR"), 0);
}

// The new version's list cannot be copied at the end: the old list stays whole (it is replaced
// in one step, never removed first), and the sequence ends through its error.
TEST_F(AvrUpgrade, ANewListThatCannotBeCopiedLeavesTheOldOne)
{
    whilerunning = [this](AvrdudeRun run) {
        if (run == AvrdudeRun::LockWrite)
            QFile::setPermissions(folder() + "BrevokPump8_64.sys", QFileDevice::Permissions());
    };
    start();
    if (QFileInfo(folder() + "BrevokPump8_64.sys").isReadable())
        GTEST_SKIP() << "this account reads any file (root)";
    EXPECT_EQ(script.count("unknown ERROR\r\nno file created\r\nto go on: the pump is programmed, but ThisVerEEcal.sys could not "
                           "be replaced: make "),
              1)
        << script.shown.join("\n|").toStdString();
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
    EXPECT_TRUE(exits.isEmpty());
}

// Start refused, by another monitor's firmware sequence or by a firmware folder that cannot be
// locked, in a monitor without a pump link: a box says why, the windows come back, and no
// driver link is made (this Start took none down).
class AvrRefused : public AvrUpgrade, public ::testing::WithParamInterface<bool> {};

TEST_P(AvrRefused, StartIsRefusedAndTheWindowsComeBack)
{
    const bool lockfile = GetParam();
    open();
    firmware::FolderLock other(folder());
    if (lockfile)
        ASSERT_TRUE(QDir().mkpath(folder() + firmware::FolderLock::lockfilename()));
    else
        ASSERT_TRUE(other.tryLock());
    core::shared().link.nopump = true;
    const int created = connections.created;
    programmer()->startbutton_Click();
    EXPECT_TRUE(script.shown.last().startsWith(lockfile ? QStringLiteral("the firmware folder cannot be locked: ")
                                                        : QStringLiteral("another monitor is programming a pump on this computer")))
        << script.shown.join("\n|").toStdString();
    // And what to do about it.
    EXPECT_TRUE(script.shown.last().contains(lockfile ? QStringLiteral("\r\nto go on: make ")
                                                      : QStringLiteral("\r\nto go on: let that monitor finish")))
        << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(runs.isEmpty());
    expectended();
    EXPECT_EQ(connections.created, created);
    EXPECT_FALSE(log().contains(QStringLiteral("restoring driver"))) << log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrRefused, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "FolderCannotBeLocked" : "AnotherMonitor"; });

TEST_F(AvrUpgrade, SecondStartWhileRunningDoesNothing)
{
    script.answer("(last chance to cancel)", {Answer::Cancel});
    int nested = 0;
    whilerunning = [&](AvrdudeRun) {
        programmer()->startbutton->click();
        programmer()->startbutton_Click();
        ++nested;
    };
    start();
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::EepromRead}));
    expectended();
}

// No programmer answers and the USB rule is missing: the installer is started through pkexec,
// without arguments, then the countdown and a new attempt.
TEST_F(AvrUpgrade, MissingUsbRuleStartsItsInstaller)
{
    connected = false;
    script.answer("installing ready??", {Answer::Ok, Answer::Cancel});
    start();
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::SignatureRead}));
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started.at(0), (QStringList{"pkexec", firmware::usbrule::installerPath()}));
    EXPECT_EQ(script.count("installing Atmel Jungo drivers ?? "), 2);
    EXPECT_TRUE(log().startsWith("now installing : driver-atmel-bundle-7.0.888.exe \r\n")) << log().toStdString();
    expectended();
}

// pkexec runs the installer as root: one that is missing, or that another user may change, is
// not started, and the log says so and how to install the rule by hand.
class AvrRuleInstaller : public AvrUpgrade {
public:
    void expectrefused(const QString &installer, const QString &logged)
    {
        firmware::usbrule::setInstallerPath(installer);
        connected = false;
        script.answer("installing ready??", {Answer::Cancel});
        start();
        EXPECT_TRUE(started.isEmpty());
        EXPECT_TRUE(log().contains(logged)) << log().toStdString();
        // The rule by hand, with its sum; nothing for root to run that a user may change.
        EXPECT_TRUE(log().contains("as administrator put these lines into /etc/udev/rules.d/60-brevok-avr.rules"))
            << log().toStdString();
        EXPECT_TRUE(log().contains(firmware::usbrule::ruleSha256()));
        EXPECT_FALSE(log().contains("sudo")) << log().toStdString();
        expectended();
    }
};

TEST_F(AvrRuleInstaller, AMissingOneIsNotStarted)
{
    expectrefused(rules.path() + "/none/brevok-avr-rule-install", "rule installer not found: ");
}

TEST_F(AvrRuleInstaller, OneInAFolderOthersMayWriteIsNotStarted)
{
    const QString f = rules.path() + "/brevok-avr-rule-install";
    writefile(f, "#!/bin/sh\n");
    QFile::setPermissions(rules.path(), QFile::permissions(rules.path()) | QFile::WriteOther);
    expectrefused(f, "may be changed by users other than root");
}

// The by-hand advice names no file below the home or the program folder, nor one that a user
// other than root may change: it runs with sudo only the installer in its system folder while
// root alone may change it; otherwise it gives the rule's lines and sum.
TEST(UsbRuleInstaller, ByHandNamesNothingAUserMayChange)
{
    QTemporaryDir d;
    const QString own = d.filePath("brevok-avr-rule-install");
    writefile(own, "#!/bin/sh\n");
    const auto restore = qScopeGuard([] { firmware::usbrule::setInstallerPath(QString()); });
    struct Case {
        const char *what;
        QString installer;
        bool runs;   // the advice is to run it with sudo
    };
    const Case cases[] = {
        {"a copy the user owns", own, false},
        {"a copy beside the program", QDir(QCoreApplication::applicationDirPath()).filePath("brevok-avr-rule-install"), false},
        {"none at all", d.filePath("missing"), false},
        {"one only root may change", AvrUpgrade::rootonlyfile(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        firmware::usbrule::setInstallerPath(c.installer);
        const QStringList lines = firmware::usbrule::byHand();
        const QString text = lines.join('\n');
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith("as administrator"));
        for (const QString &below : {QDir::homePath(), QCoreApplication::applicationDirPath(), d.path()})
            EXPECT_FALSE(text.contains(below + "/")) << text.toStdString();
        for (const QString &l : lines) {
            if (!l.contains("sudo"))
                continue;
            const QString named = l.section('"', 1, 1);
            QString why;
            EXPECT_TRUE(firmware::usbrule::rootOnly(named, &why)) << l.toStdString() << ": " << why.toStdString();
        }
        EXPECT_EQ(text.contains("sudo"), c.runs);
        if (!c.runs) {
            EXPECT_TRUE(text.contains(firmware::usbrule::ruleSha256()));
            EXPECT_TRUE(text.endsWith(QString::fromUtf8(firmware::usbrule::ruleText()).trimmed()));
        }
    }
    // The sum is the rule's, as sha256sum gives it.
    EXPECT_EQ(firmware::usbrule::ruleSha256(),
              QString::fromLatin1(QCryptographicHash::hash(firmware::usbrule::ruleText(), QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(firmware::usbrule::ruleText().contains("ATTR{idVendor}==\"03eb\""));
}

// The rule installer runs as root: it takes no arguments at all.
TEST(UsbRuleInstaller, TheScriptRefusesArguments)
{
    QProcess p;
    p.start("sh", {BREVOK_RULE_SCRIPT, "--target", "/tmp"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("usage:"));
}

// Run as root, the rule installer copies only a rule that no other user may change, in folders
// no other user may change: the programs it would then run stand in as recorders.
TEST(UsbRuleInstaller, AsRootARuleOthersMayChangeIsNotInstalled)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rule installer runs as root only";
    QTemporaryDir d;
    if (!platform::onlyRootMayChange(d.path()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    const QString folder = d.filePath("libexec"), script = folder + "/brevok-avr-rule-install";
    const QString rule = folder + "/60-brevok-avr.rules", ran = d.filePath("ran");
    // Every program the installer runs, first in the caller's PATH, records that it ran and does
    // nothing else: the installer runs the system's own.
    for (const char *name : {"install", "udevadm", "readlink", "dirname", "id", "stat", "mv", "cat"}) {
        writefile(d.filePath(QString("bin/") + name), "#!/bin/sh\necho \"$0 $*\" >>'" + ran.toUtf8() + "'\nexit 1\n");
        QFile::setPermissions(d.filePath(QString("bin/") + name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct Case {
        const char *what;
        std::function<bool()> spoil;
        QString named;   // what the refusal names
    };
    const auto mode = [](const QString &p, mode_t m) { return ::chmod(QFile::encodeName(p).constData(), m) == 0; };
    const Case cases[] = {
        {"a rule its group may write", [&] { return mode(rule, 0664); }, rule + " may be changed"},
        {"a rule of another user", [&] { return ::chown(QFile::encodeName(rule).constData(), 65534, 65534) == 0; },
         rule + " may be changed"},
        {"a folder every user may write", [&] { return mode(folder, 0777); }, folder + " may be changed"},
        {"the rule a link to a copy of root's",
         [&] { return QFile::rename(rule, d.filePath("copy")) && QFile::link(d.filePath("copy"), rule); },
         rule + " not found (or a symbolic link)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QFile::remove(d.filePath("copy"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(mode(folder, 0755));
        ASSERT_TRUE(QFile::copy(BREVOK_RULE_SCRIPT, script));
        ASSERT_TRUE(QFile::copy(QFileInfo(BREVOK_RULE_SCRIPT).path() + "/60-brevok-avr.rules", rule));
        ASSERT_TRUE(mode(script, 0755) && mode(rule, 0644));
        ASSERT_TRUE(c.spoil());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", d.filePath("bin") + ":/usr/bin:/bin");
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {script});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ran)) << QString::fromLocal8Bit(readfile(ran)).toStdString();
    }
}

TEST(UsbRuleInstaller, OnlyAFileRootAloneMayChangeCounts)
{
    QTemporaryDir d;
    const QString own = d.filePath("installer");
    writefile(own, "#!/bin/sh\n");
    QFile::link(AvrUpgrade::rootonlyfile(), d.filePath("link"));
    QString why;
    EXPECT_TRUE(firmware::usbrule::rootOnly(AvrUpgrade::rootonlyfile(), &why)) << why.toStdString();
    // The temporary folder lies in one that every user may write.
    EXPECT_FALSE(firmware::usbrule::rootOnly(own, &why));
    EXPECT_FALSE(firmware::usbrule::rootOnly(d.filePath("link"), &why));
    EXPECT_FALSE(firmware::usbrule::rootOnly(d.filePath("missing"), &why));
    EXPECT_FALSE(firmware::usbrule::rootOnly("relative", &why));
}

TEST_F(AvrUpgrade, CancelAtTheInstallerQuestionStartsNothing)
{
    connected = false;
    script.answer("installing Atmel Jungo drivers", {Answer::Cancel});
    start();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(log().contains("---please install now---"));
    expectended();
}

} // namespace
} // namespace fwtest
