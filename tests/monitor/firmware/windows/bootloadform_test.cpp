// The bootload window's upgrade in the monitor, the fake driver and a simulated pump on its
// line, in virtual time.
#include "upgraderig.h"

#include "calibrateformbase.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "folderlock.h"
#include "intelhex.h"

#include "bootprobe.h"
#include "sharedstate.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

using platform::Answer;
using sim::BootFault;
using sim::BootFaultKind;

// The extra entry asks for 16 bytes from 0x1f8, reaching 0x1f8 + 0x10 = 0x208; the carry-over logs
// it as a value that "does not fit in EEprom file", so each attempt fails the same way, and the
// retry tests count on that.
const QByteArray ListWithTooLongLine = calibrationlist("8_64") + "re 1f8 10;does not fit a record\r\n";

// Shared fixture for every test below: the rig supplies the model, line, driver, script and
// folder, and this class adds opening the window, stacked box hooks, a stuck flash bit and the
// checks for leaving the bootloader.
class Bootload : public UpgradeRig {
public:
    // The base class is built before this member, so the model exists here; factoryflash keeps the
    // chip's flash as it was before any step, and later checks compare against it.
    Bootload() : factoryflash(model->chip().flash()) {}

    // The monitor started and the bootload window opened from the calibration window.
    void open()
    {
        // The calibration window must be loaded before its upgrade button can open the bootload
        // window.
        load();
        core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
        // A fatal assertion inside a helper returns only from the helper; the calling test goes on
        // after it.
        ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("bootloadform")));
    }
    // Runs f as a box holding key shows.
    void atbox(const QString &key, std::function<void()> f)
    {
        // The earlier handler is captured by value and called first, so several atbox calls stack
        // and each still sees every box text.
        auto previous = script.onshow;
        script.onshow = [previous, key, f](const QString &text) {
            // f runs while the box is showing, before its answer goes back; that lets a case
            // change the folder mid-question, as the missing-file case does.
            previous(text);
            if (text.contains(key))
                f();
        };
    }
    // The scan starts at 0x40 and has no end bound: it needs the image to hold a zero bit at or
    // after that address. The chosen bit is forced to one on the chip, so the written flash reads
    // back differently from the image and verify fails.
    void stuckflashbit()
    {
        // A bit the image needs cleared, stuck at one: the flash verifies bad.
        for (int a = 0x40;; ++a) {
            for (int bit = 0; bit < 8; ++bit) {
                // The lowest clear bit wins: for an image byte 0xF7 (1111 0111), bits 0 to 2 are
                // set and bit 3 is clear, so bit 3 of that address is stuck.
                if (!(quint8(flashbytes.at(a)) & (1 << bit))) {
                    model->chip().setStuckFlashBit(a, bit);
                    return;
                }
            }
        }
    }
    // Both conditions are needed: the last byte written on the line is 'L', and the model reports
    // that it has left bootloader mode.
    bool leftbootloader() const { return line->written.endsWith('L') && !model->bootloaderMode(); }
    // Counts exact matches among the commands the driver sent, so "re 80 8" and "re 1c0 10" are
    // counted apart.
    int reads(const QString &command) const { return int(driver.writes().count(command)); }

    // Snapshot of the flash taken at construction, before the package or any fault touches the
    // chip.
    const QByteArray factoryflash;
};

// The running version's list (8_63) is put in place so the carry-over reads the pump with it; the
// package brings the 8_64 list.
TEST_F(Bootload, FullUpgradeCarriesTheCalibrationOverAndEndsTheMonitor)
{
    putpackage();
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    upgrade();
    // Joining the shown boxes into the failure message shows where the run stopped.
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    // The image's pages, the rest of the application erased, the boot section as it was.
    EXPECT_TRUE(model->chip().flash()
                == flashbytes.left(6 * 128) + QByteArray(0x7000 - 6 * 128, '\xff') + factoryflash.mid(0x7000));
    // carriedover merges the pump's read calibration into the package's EEPROM image; the chip
    // must hold exactly that.
    EXPECT_TRUE(model->eeprom(0, sim::PumpModel::EepromSize) == carriedover(imagebytes, pumpeeprom));
    EXPECT_TRUE(leftbootloader());
    // The pump was read with the running version's list; the new version's list takes its place.
    EXPECT_EQ(reads("re 1c0 10"), 1);
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_64"));
    // The backup begins with the serial number read back from the pump, in the "re 80 8;sernr*"
    // form.
    EXPECT_TRUE(readfile(folder() + "thispumpcalibr.sys").startsWith("re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n"))
        << readfile(folder() + "thispumpcalibr.sys").toStdString();
    const QString log = logat("must now restart");
    EXPECT_TRUE(log.contains(" apparatus -chip succesfully upgraded\r\n            All ready \r\n")) << log.toStdString();
    // Exactly one success box, so a second pass or a repeated message would fail here.
    EXPECT_EQ(script.count("succesfully upgraded"), 1);
    EXPECT_FALSE(core::shared().link.bootloadermode);
    // After a full upgrade the link is out of bootloader mode and no upgrade marker is left for
    // the next start-up.
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
}

TEST_F(Bootload, WrongFolderRefusesAndLeavesTheDriver)
{
    putpackage();
    open();
    // Moving the working directory to the temp folder, away from the package folder, makes Start
    // refuse with "wrong path ".
    QDir::setCurrent(QDir::tempPath());
    loader()->startbutton_Click();
    EXPECT_EQ(script.shown.last(), QStringLiteral("wrong path "));
    // Nothing released and nothing written means the driver kept its connection and no byte went
    // to the pump.
    EXPECT_EQ(connections.released, 0);
    EXPECT_TRUE(line->written.isEmpty());
    EXPECT_TRUE(loader()->startbutton->isVisible());
}

// One way for Start to end before the pump's line is taken; arrange runs with the window already
// open.
struct StopCase {
    const char *name;
    std::function<void(Bootload &)> arrange;   // before Start (the window open)
    const char *logged;                         // in the log at the last box
    const char *box;                            // the last box holds this
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; only the
// name is printed, since the std::function members have no printable form.
void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

// Shared beginning of the box for images that parse but hold nothing usable; the checks use
// contains, so the folder path that follows does not matter.
const char *const NotValid = "image file not valid, nothing programmed, aborting\r\nto go on: put the package of this version, "
                             "as the maker made it, into ";

// Every case keeps the line, flash, EEPROM and marker untouched; only the last box and the log
// text differ.
const StopCase StopCases[] = {
    {"NoLineToThePump",
     [](Bootload &t) {
         // Stopping the rig's master timer and setting nocommshown make the run end with the
         // failed/ABORT log and the retry box, before the line is taken.
         t.stopmastertimer();
         core::shared().services.nocommshown = true;
     }, "...failed......ABORT",
     "sorry, failed, please retry"},
    {"NoPackage", [](Bootload &t) { QFile::remove(t.folder() + "BrevokPump8_64.pak"); writefile(t.folder() + "notes.txt", "x"); },
     "   ERROR, no files found, aborting  ",
     "   ERROR, no files found, aborting  \r\nto go on: put the new version's firmware package (BrevokPump<version>.pak) into "},
    {"QuestionCancelled", [](Bootload &t) { t.script.answer("are you SURE", {Answer::Cancel}); }, "into version 8_64",
     "are you SURE"},
    {"FileMissingAtTheFirstCheck",
     [](Bootload &t) { t.atbox("are you SURE", [&t] { QFile::remove(t.folder() + "BrevokPLock8_64.hex"); }); },
     "not all 7 files present, aborting", "not all 7 files present, aborting"},
    {"CarryOverThatFailsIsTriedFourTimes",
     [](Bootload &t) { t.putpackage(6, [](QByteArray &, QByteArray &, QByteArray &list) { list = ListWithTooLongLine; }); },
     "failed, retry 3\r\n", "not all 7 files present, aborting"},
    {"FlashImageNotValid",
     [](Bootload &t) {
         t.putpackage(6, [](QByteArray &flash, QByteArray &, QByteArray &) {
             const qsizetype third = flash.indexOf(':', flash.indexOf(':', 1) + 1);
             // In a record with 16 data bytes, ':' + 2 length + 4 address + 2 type + 32 data
             // digits take offsets 0 to 40, so offsets 41 and 42 are the checksum; flipping its
             // second digit between '0' and '1' keeps a hex digit but breaks the sum.
             flash[third + 42] = flash.at(third + 42) == '0' ? '1' : '0';   // its checksum
         });
     },
     "BrevokPump8_64.hex: line 3: ", "BrevokPump8_64.hex: line 3: "},
    {"EepromImageNotValid",
     [](Bootload &t) {
         // With the calibration check skipped, the package's EEPROM image is used as it stands, so
         // its own error is what stops the run.
         t.loader()->skipcalcheck->setChecked(true);
         t.putpackage(6, [](QByteArray &, QByteArray &eeprom, QByteArray &) { eeprom.prepend(":020000040001F9\r\n"); });
     },
     "thiseeprom.eep: line 1: ", "thiseeprom.eep: line 1: "},
    // Images that read well and would still program nothing, or no application to start.
    {"FlashImageWithoutData",
     [](Bootload &t) { t.putpackage(6, [](QByteArray &flash, QByteArray &, QByteArray &) { flash = ":00000001FF\r\n"; }); },
     "BrevokPump8_64.hex: holds no data", NotValid},
    {"FlashImageWithoutTheResetVector",
     [](Bootload &t) {
         // Removing everything before the second colon drops the first record, so the data now
         // begin above address 0.
         t.putpackage(6, [](QByteArray &flash, QByteArray &, QByteArray &) { flash.remove(0, flash.indexOf(':', 1)); });
     },
     "BrevokPump8_64.hex: its data do not begin at address 0 (the reset vector)", NotValid},
    {"EepromImageWithoutDataAndCalibrationSkipped",
     [](Bootload &t) {
         t.loader()->skipcalcheck->setChecked(true);
         // ":00000001FF" is the end-of-file record alone, so the file parses but holds no data.
         t.putpackage(6, [](QByteArray &, QByteArray &eeprom, QByteArray &) { eeprom = ":00000001FF\r\n"; });
     },
     "thiseeprom.eep: holds no data", NotValid},
};

// Joins the fixture with the StopCase parameter; each case is a fresh fixture.
class BootloadStop : public Bootload, public ::testing::WithParamInterface<StopCase> {};

TEST_P(BootloadStop, EndsBeforeTheLineIsTaken)
{
    const StopCase &c = GetParam();
    putpackage();
    open();
    c.arrange(*this);
    loader()->startbutton_Click();
    // Asserted first, because last() on an empty list is not allowed.
    ASSERT_FALSE(script.shown.isEmpty());
    EXPECT_TRUE(script.shown.last().contains(QString::fromLatin1(c.box))) << script.shown.last().toStdString();
    const QString log = loader()->log().text();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.toStdString();
    // The driver kept the line; the pump was never switched.
    EXPECT_EQ(connections.released, 0);
    EXPECT_TRUE(line->written.isEmpty());
    EXPECT_TRUE(model->chip().flash() == factoryflash);
    EXPECT_TRUE(model->eeprom(0, sim::PumpModel::EepromSize) == pumpeeprom);
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_EQ(script.count("succesfully upgraded"), 0);
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_FALSE(core::shared().forms.isVisible(QStringLiteral("bootloadform")));
    // isVisibleTo is used because the window itself is hidden by now, and isVisible would then be
    // false for its button as well.
    EXPECT_TRUE(loader()->startbutton->isVisibleTo(loader()));
    EXPECT_TRUE(core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))
                    ->upgradefirmwarebutton->isEnabled());
}

// Each case name becomes the test name, so the names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Firmware, BootloadStop, ::testing::ValuesIn(StopCases),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

TEST_F(Bootload, CarryOverIsRetriedASecondApart)
{
    putpackage(6, [](QByteArray &, QByteArray &, QByteArray &list) { list = ListWithTooLongLine; });
    open();
    // The rig's virtual time, so the one-second gaps cost no real waiting.
    const qint64 start = time.now();
    const int before = reads("re 80 8");
    loader()->startbutton_Click();
    const QString log = logat("not all 7 files");
    // Four attempts in all: the first and three retries, numbered up to "retry 3".
    EXPECT_EQ(log.count("failed, retry "), 3);
    // The image went with the first failure; the pump was read each time.
    EXPECT_EQ(log.count("value in calibr.sys does not fit in EEprom file"), 1);
    // Each of the four attempts reads the pump's serial again.
    EXPECT_EQ(reads("re 80 8") - before, 4);
    // Four attempts have three gaps between them; at least 1000 ms each gives the 3000 ms bound.
    EXPECT_GE(time.now() - start, 3000);
}

TEST_F(Bootload, ReadOutThatFailsKeepsTheOldBackupAndPatchesNothing)
{
    putpackage();
    // An earlier backup with a different serial, to show that a failed read-out leaves it as it
    // was.
    writefile(folder() + "thispumpcalibr.sys", "re 80 8;sernr*43 19 06 00 99 21 01 02 \r\n");
    // The pump model leaves this command unanswered, so the calibration read-out fails and no
    // EEPROM image is made.
    pump.unanswered << QStringLiteral("re 1c0 10");
    open();
    loader()->startbutton_Click();
    // The box names the image that is missing and what to do about it.
    EXPECT_TRUE(script.shown.last().startsWith(QStringLiteral("not all 7 files present, aborting\r\n\r\nmissing in ")))
        << qPrintable(script.shown.last());
    EXPECT_TRUE(script.shown.last().contains(QStringLiteral(": thiseeprom.eep\r\nthe EEPROM image with this pump's calibration "
                                                            "was not made (the log says why): check the pump's serial connection")))
        << qPrintable(script.shown.last());
    EXPECT_EQ(readfile(folder() + "thispumpcalibr.sys"), "re 80 8;sernr*43 19 06 00 99 21 01 02 \r\n");
    EXPECT_FALSE(QFile::exists(folder() + "thiseeprom.eep"));
    // The backup stays in place, so the box about a missing thispumpcalibr.sys must not show.
    EXPECT_EQ(script.count("no thispumpcalibr.sys"), 0);
    EXPECT_TRUE(logat("not all 7").contains("re 1c0 10 failed!! ")) << logat("not all 7").toStdString();
}

TEST_F(Bootload, CancelAtTheNewConnectionRestoresTheDriver)
{
    putpackage();
    // Cancel is given at the box shown once the new connection has been made.
    script.answer("new connection succeeded", {Answer::Cancel});
    upgrade();
    EXPECT_EQ(script.shown.last(), QStringLiteral("new connection succeeded"));
    // Two connections made: the first at load and the second after the cancelled upgrade; the
    // driver holds it, and the pump is not in bootloader mode.
    EXPECT_EQ(connections.created, 2);
    EXPECT_TRUE(connections.held);
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_FALSE(model->bootloaderMode());
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(Bootload, AnotherChipLeavesTheBootloaderUntouched)
{
    putpackage();
    // A signature fault makes the bootloader answer with other signature bytes.
    BootFault other;
    other.kind = BootFaultKind::Signature;
    other.signature = QByteArray("\x1e\x95\x0f", 3);
    other.count = -1;
    model->bootloader().addFault(other);
    upgrade();
    EXPECT_TRUE(script.shown.contains(QStringLiteral("ERROR, Abort\r\nto go on: the answers were not those of this pump's "
                                                     "bootloader (data lost or changed on the line): check the serial cable and "
                                                     "its converter (\"test port\" in the main window)")))
        << script.shown.join("\n|").toStdString();
    // The signature bytes are logged in hex without leading zeros, so 0x1e, 0x95, 0x0f appear as
    // "1E 95 F".
    EXPECT_TRUE(logat("ERROR, Abort").contains("getting chip signature :1E 95 F"));
    // The bootloader is still left on the wrong signature, and the flash is never touched.
    EXPECT_TRUE(leftbootloader());
    EXPECT_TRUE(model->chip().flash() == factoryflash);
    EXPECT_EQ(connections.created, 2);
    EXPECT_TRUE(exits.isEmpty());
}

// Drives one upgrade through its passes; each inner list ticks or unticks the five steps of one
// pass, in the order given.
struct PassCase {
    const char *name;
    QList<QList<bool>> steps;                   // per pass: erase, flash, verify, EEPROM, verify
    std::function<void(Bootload &)> arrange;
    bool finished;                               // the upgrade ended the monitor
    bool left;                                   // the bootloader was left
    const char *notcomplete;                     // the "upgrade NOT complete" box holds this
    // Defaults to empty for cases that end with the bootloader left, where it is not checked.
    const char *stays = "";                      // the memories that keep the pump in its bootloader
};
void PrintTo(const PassCase &c, std::ostream *os) { *os << c.name; }

const PassCase PassCases[] = {
    {"EveryStepUntickedIsNotComplete", {{false, false, false, false, false}},
     [](Bootload &t) { t.script.answer("upgrade NOT complete", {Answer::Cancel}); }, false, true,
     "flash not programmed\r\nEEprom not programmed"},
    {"UntickedVerifyNeedsAnotherPass", {{true, true, false, true, true}},
     [](Bootload &t) { t.script.answer("upgrade NOT complete", {Answer::Ok}); }, true, true, "flash not verified"},
    {"EraseOnlyKeepsThePumpInItsBootloader", {{true, false, false, false, false}},
     [](Bootload &t) { t.script.answer("upgrade NOT complete", {Answer::Cancel}); }, false, false,
     "flash not programmed\r\nEEprom not programmed", "flash and EEprom"},
    {"FailedVerifySkippedGoesOnWithTheEeprom", {},
     [](Bootload &t) {
         // The stuck bit fails the flash verify; Cancel at "restart or skip" goes on with the
         // EEPROM, and Cancel at "upgrade NOT complete" stops with the flash unverified.
         t.stuckflashbit();
         t.script.answer("restart or skip", {Answer::Cancel});
         t.script.answer("upgrade NOT complete", {Answer::Cancel});
     },
     false, false, "flash not verified", "flash"},
    // New firmware verified, the EEPROM steps unticked: it must not start on the old version's
    // EEPROM.
    {"FlashOnlyPassKeepsThePumpInItsBootloader", {{true, true, true, false, false}},
     [](Bootload &t) { t.script.answer("upgrade NOT complete", {Answer::Cancel}); }, false, false,
     "EEprom not programmed", "EEprom"},
    {"FullTextPausesTwicePerPass", {},
     [](Bootload &t) { t.loader()->fulltextcheck->setChecked(true); }, true, true, ""},
};

// Joins the fixture with the PassCase parameter.
class BootloadPass : public Bootload, public ::testing::WithParamInterface<PassCase> {};

TEST_P(BootloadPass, FinishesOnlyWhenProgrammedAndVerified)
{
    const PassCase &c = GetParam();
    putpackage();
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    // Set before open, so the rig's passes take the case's ticks from the first pass on; empty
    // steps leave the rig's own ticks.
    passes->steps = c.steps;
    open();
    // arrange runs after open so it can tick boxes in the now-open window.
    c.arrange(*this);
    loader()->startbutton_Click();
    EXPECT_EQ(exits, c.finished ? QList<int>{0} : QList<int>{});
    EXPECT_EQ(leftbootloader(), c.left);
    // An empty notcomplete string skips the box check for cases that finish at once.
    if (*c.notcomplete) {
        EXPECT_TRUE(script.shown.contains(QStringLiteral("upgrade NOT complete\r\n\r\n") + c.notcomplete
                                          + QStringLiteral("\r\n\r\nOK: new pass      Cancel: stop")))
            << script.shown.join("|").toStdString();
    }
    // On a stopped upgrade the running version's list must stay, since the pump still holds that
    // version's EEPROM.
    if (!c.finished) {
        // The list of the version in the pump stays; the driver link is made again.
        EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
        EXPECT_EQ(connections.created, 2);
        EXPECT_FALSE(core::shared().link.nopump);
    }
    // The marker of the upgrade stays exactly while the pump stays in its bootloader.
    EXPECT_EQ(QFile::exists(core::upgrademarker()), !c.left);
    if (!c.left) {
        EXPECT_TRUE(model->bootloaderMode());
        EXPECT_TRUE(loader()->log().text().contains(QString::fromLatin1(c.stays)
                                                    + " not programmed and verified: the pump stays in its bootloader"))
            << loader()->log().text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, BootloadPass, ::testing::ValuesIn(PassCases),
                         [](const ::testing::TestParamInfo<PassCase> &info) { return std::string(info.param.name); });

// The pump takes 100 pages, the image holds 120: cut at the limit it would run with pages
// missing. It is refused before the erase, and the old firmware runs on.
TEST_F(Bootload, ImagePastThePageLimitIsRefusedBeforeTheErase)
{
    // Stored low byte first, this is 0x3200 = 12800 bytes, which is 100 pages of 128.
    model->setEeprom(0x1f0, QByteArray("\x00\x32", 2));   // 100 pages of 128 bytes
    const QByteArray before = model->eeprom(0, sim::PumpModel::EepromSize);
    // 120 pages of image data, pages 0 to 119, past the 100 the pump takes.
    putpackage(120);
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    upgrade();
    const QString refusal = QStringLiteral("BrevokPump8_64.hex does not fit this pump: its data reach page 119, "
                                           "the pump takes pages 0 to 99 only, nothing programmed\r\n\r\nERROR, Abort\r\n"
                                           "to go on: choose the package made for this pump's bootloader and start again; "
                                           "nothing was programmed");
    EXPECT_EQ(script.count(refusal), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(script.count("succesfully upgraded"), 0);
    // The refusal comes before any pass, so the erase never ran.
    EXPECT_EQ(passes->ran, 0);
    EXPECT_TRUE(model->chip().flash() == factoryflash);
    EXPECT_TRUE(model->eeprom(0, sim::PumpModel::EepromSize) == before);
    EXPECT_TRUE(leftbootloader());
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    // The running version's list stays, since nothing was programmed.
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
    EXPECT_TRUE(exits.isEmpty());
}

// A whole-chip image (the application and the bootloader's own pages): the boot section is
// left as the pump has it, and the upgrade finishes, also where the pump's writable page limit
// lies above the boot section (the link set-up takes up to 256 pages).
class BootloadWholeChip : public Bootload, public ::testing::WithParamInterface<int> {};

TEST_P(BootloadWholeChip, LeavesTheBootSectionAsItIs)
{
    // A byte limit: for 224 pages, 224 * 128 = 28672 = 0x7000.
    const int limit = GetParam() * 128;
    // Written low byte first: 0x7000 gives bytes 0x00 then 0x70, and 256 pages give 0x00 then
    // 0x80.
    model->setEeprom(0x1f0, QByteArray(1, char(limit & 0xff)) + char(limit >> 8));
    putpackage(6, [this](QByteArray &flash, QByteArray &, QByteArray &) {
        // Mask of the addresses the emitted hex will hold: the six application pages and 0x7000 to
        // 0x70FF.
        QByteArray written(0x8000, '\0');
        for (int a = 0; a < 6 * 128; ++a)
            written[a] = 1;
        QByteArray bytes = flashbytes;
        for (int a = 0x7000; a < 0x7100; ++a) {
            // Each boot-section byte is set to the low byte of its address, so 0x7000 gets 0x00
            // and 0x70FF gets 0xFF; none of this may reach the chip.
            bytes[a] = char(a);
            written[a] = 1;
        }
        flash = firmware::emitIntelHex(bytes, written);
    });
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    upgrade();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
    EXPECT_TRUE(model->chip().flash()
                == flashbytes.left(6 * 128) + QByteArray(0x7000 - 6 * 128, '\xff') + factoryflash.mid(0x7000));
    // 0x7000 / 128 = 224, the page the log names as the start of the boot section.
    EXPECT_TRUE(logat("must now restart").contains("the image's data in the boot section (page 224 on) stay as they are"))
        << logat("must now restart").toStdString();
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_EQ(script.count("error in bootloader"), 0);
}

// 224 puts the limit exactly at the boot section; 230 and 256 put it above, up to the largest the
// link set-up takes.
INSTANTIATE_TEST_SUITE_P(Firmware, BootloadWholeChip, ::testing::Values(224, 230, 256),
                         [](const ::testing::TestParamInfo<int> &info) { return "Limit" + std::to_string(info.param); });

// The flash verified good, the EEPROM write failing: Cancel must not start the new firmware on
// the old version's EEPROM (the next daily backup would take that for the pump's calibration).
TEST_F(Bootload, EepromThatFailsKeepsTheNewFirmwareFromStarting)
{
    putpackage();
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    BootFault lost;
    // The reply is lost for each 'D' command sent to the bootloader.
    lost.kind = BootFaultKind::ReplyLost;
    lost.letter = 'D';
    lost.count = -1;
    model->bootloader().addFault(lost);
    // A single pass, so the failed EEPROM write is not tried again.
    passes->maxpasses = 1;
    script.answer("restart or skip", {Answer::Cancel});
    script.answer("upgrade NOT complete", {Answer::Cancel});
    upgrade();
    EXPECT_EQ(script.count("upgrade NOT complete\r\n\r\nEEprom not programmed"), 1) << script.shown.join("|").toStdString();
    EXPECT_TRUE(model->chip().flash()
                == flashbytes.left(6 * 128) + QByteArray(0x7000 - 6 * 128, '\xff') + factoryflash.mid(0x7000));
    // The EEPROM does not hold the carried-over image, so it is still the old version's.
    EXPECT_FALSE(model->eeprom(0, sim::PumpModel::EepromSize) == carriedover(imagebytes, pumpeeprom));
    EXPECT_TRUE(model->bootloaderMode());
    // No 'L' was written last, so the new firmware was not started.
    EXPECT_FALSE(line->written.endsWith('L'));
    EXPECT_TRUE(loader()->log().text().contains("EEprom not programmed and verified: the pump stays in its bootloader"))
        << loader()->log().text().toStdString();
    // The marker tells the next start-up; the list of the version in the pump stays.
    EXPECT_TRUE(readfile(core::upgrademarker()).startsWith("pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_64 begun "))
        << readfile(core::upgrademarker()).toStdString();
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
    EXPECT_EQ(script.count("succesfully upgraded"), 0);
    EXPECT_TRUE(exits.isEmpty());
}

// The markers of other pumps' interrupted upgrades stay whatever this upgrade does: a pump
// left half written elsewhere must not be started by the next start-up's Cancel. This pump's
// line goes only when this upgrade wrote it, or has programmed and verified the pump whole.
const QByteArray OtherPump = "pump 43 19 06 00 99 21 01 02: upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00";
// A line without the "pump <serial>:" head, reported as an unknown pump's.
const QByteArray NoPumpNamed = "upgrade of apparatus into version 8_63 begun 01-02-2023 10:00:00";
// Same serial as this pump, from an earlier interrupted upgrade into another version.
const QByteArray ThisPumpBefore = "pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_63 begun 01-02-2023 10:00:00";
// Only the head of the line this run writes; the start time follows it, so it is compared by
// prefix.
const QByteArray ThisRun = "pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_64 begun ";

// One marker file content at Start, the run's ending, and the lines that must remain.
struct MarkerCase {
    const char *name;
    QList<QByteArray> before;                  // the lines standing at Start
    std::function<void(Bootload &)> arrange;
    bool left;                                 // the bootloader left (finished, or nothing half written)
    QList<QByteArray> after;                   // the lines after it; ThisRun: the line this upgrade wrote
};
void PrintTo(const MarkerCase &c, std::ostream *os) { *os << c.name; }

// A pass with every step unticked, then "upgrade NOT complete" answered Cancel.
void stopbeforeanychange(Bootload &t)
{
    // Every step unticked with a single pass: the Cancel ends the run with nothing written, so the
    // bootloader is left.
    t.passes->steps = {{false, false, false, false, false}};
    t.passes->maxpasses = 1;
    t.script.answer("upgrade NOT complete", {Answer::Cancel});
}

const MarkerCase MarkerCases[] = {
    {"FinishedLeavesTheOthers", {OtherPump, NoPumpNamed}, [](Bootload &) {}, true, {OtherPump, NoPumpNamed}},
    {"StoppedBeforeAnyChangeLeavesTheOthers", {OtherPump}, stopbeforeanychange, true, {OtherPump}},
    {"FlashOnlyAddsThisPumpsLine", {OtherPump},
     [](Bootload &t) {
         // Flash steps ticked and EEPROM steps unticked: the pump stays in its bootloader, so this
         // run's marker line is kept.
         t.passes->steps = {{true, true, true, false, false}};
         t.passes->maxpasses = 1;
         t.script.answer("upgrade NOT complete", {Answer::Cancel});
     },
     false, {OtherPump, ThisRun}},
    {"ThisPumpsEarlierLineGoesWhenProgrammedWhole", {ThisPumpBefore, OtherPump}, [](Bootload &) {}, true, {OtherPump}},
    {"ThisPumpsEarlierLineStaysWhenStoppedBeforeAnyChange", {ThisPumpBefore}, stopbeforeanychange, true, {ThisPumpBefore}},
};

// Joins the fixture with the MarkerCase parameter.
class BootloadMarkers : public Bootload, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(BootloadMarkers, OnlyThisPumpsOwnLineGoes)
{
    const MarkerCase &c = GetParam();
    putpackage();
    writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    QByteArray before;
    for (const QByteArray &l : c.before)
        before += l + "\r\n";
    writefile(core::upgrademarker(), before);
    c.arrange(*this);
    QString log;
    // The log is copied each time a pass waits; the last copy is what the checks read, and the
    // lambda holds log by reference for the test's length.
    QObject::connect(loader(), &firmware::bootloadform::passwaiting, loader(), [&log, this] { log = loader()->log().text(); });
    upgrade();
    EXPECT_EQ(leftbootloader(), c.left) << script.shown.join("\n|").toStdString();
    // Splitting CRLF lines on '\n' leaves "\r" on each line and an empty last element:
    // "A\r\nB\r\n" gives "A\r", "B\r", "".
    const QList<QByteArray> after = readfile(core::upgrademarker()).split('\n');
    // Hence one element more than the expected lines.
    ASSERT_EQ(after.size(), c.after.size() + 1) << readfile(core::upgrademarker()).toStdString();
    for (qsizetype i = 0; i < c.after.size(); ++i) {
        // Fixed lines must match whole, with their "\r"; ThisRun only as a prefix, since its time
        // is written at run time.
        const QByteArray want = c.after.at(i) + (c.after.at(i) == ThisRun ? "" : "\r");
        EXPECT_TRUE(c.after.at(i) == ThisRun ? after.at(i).startsWith(want) : after.at(i) == want) << after.at(i).toStdString();
    }
    for (const QByteArray &l : c.before) {
        const QString whose = l == NoPumpNamed ? QStringLiteral("an unknown pump") : QStringLiteral("another pump");
        // This pump's own earlier line is not reported as staying, so no log line is checked for
        // it.
        if (l == ThisPumpBefore)
            continue;
        EXPECT_TRUE(log.contains(QStringLiteral("the marker of an interrupted upgrade of ") + whose + QStringLiteral(" stays: ")
                                 + QString::fromLatin1(l)))
            << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, BootloadMarkers, ::testing::ValuesIn(MarkerCases),
                         [](const ::testing::TestParamInfo<MarkerCase> &info) { return std::string(info.param.name); });

// Start refused, by another monitor's firmware sequence on this computer or by a firmware
// folder that cannot be locked: a box says why, nothing is read, written or sent, the window
// goes and the windows it disabled come back. Once the folder is free, the upgrade runs.
struct Refusal {
    const char *name;
    const char *box;
    // True: a directory is put where the lock file goes, so it cannot be made; false: a second
    // lock holds the folder.
    bool lockfile;   // the folder's lock file cannot be made (else another monitor holds it)
};
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class BootloadRefused : public Bootload, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BootloadRefused, StartIsRefusedAndTheWindowsComeBack)
{
    const Refusal &c = GetParam();
    putpackage();
    open();
    // A second FolderLock on the same folder stands in for another monitor's firmware sequence.
    firmware::FolderLock other(folder());
    const QString lockfile = folder() + firmware::FolderLock::lockfilename();
    if (c.lockfile)
        ASSERT_TRUE(QDir().mkpath(lockfile));
    else
        ASSERT_TRUE(other.tryLock());
    const QStringList before = QDir(folder()).entryList(QDir::Files);
    const int read = reads("re 80 8");
    // The open bootload window keeps the main window disabled; the refusal must enable it again.
    ASSERT_FALSE(main()->isEnabled());
    loader()->startbutton_Click();
    EXPECT_TRUE(script.shown.last().startsWith(QLatin1String(c.box))) << script.shown.join("\n|").toStdString();
    // The same file names as before: no backup, image or lock file was left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), before);
    EXPECT_EQ(connections.released, 0);
    EXPECT_TRUE(line->written.isEmpty());
    EXPECT_EQ(reads("re 80 8"), read);
    EXPECT_FALSE(core::shared().forms.isVisible(QStringLiteral("bootloadform")));
    EXPECT_TRUE(main()->isEnabled());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_TRUE(core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))
                    ->upgradefirmwarebutton->isEnabled());
    other.unlock();
    // Removes the directory of the lock-file case; in the other case nothing is there and rmdir
    // returns false.
    QDir().rmdir(lockfile);
    // The window is reopened from the calibration window, as a user would, before Start is pressed
    // again.
    core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
    loader()->startbutton_Click();
    EXPECT_EQ(exits, QList<int>{0}) << script.shown.join("\n|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Firmware, BootloadRefused,
                         ::testing::Values(Refusal{"AnotherMonitor", "another monitor is programming a pump on this computer", false},
                                           Refusal{"FolderCannotBeLocked", "the firmware folder cannot be locked: ", true}),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(Bootload, FailedVerifySkippedStillProgramsTheEeprom)
{
    putpackage();
    stuckflashbit();
    script.answer("restart or skip", {Answer::Cancel});
    script.answer("upgrade NOT complete", {Answer::Cancel});
    upgrade();
    // The EEPROM still gets the carried-over image after the skipped verify, while the unverified
    // flash keeps the pump in its bootloader.
    EXPECT_TRUE(model->eeprom(0, sim::PumpModel::EepromSize) == carriedover(imagebytes, pumpeeprom));
    EXPECT_TRUE(model->bootloaderMode());
}

TEST_F(Bootload, RestartedPassBeginsFromThePassStartText)
{
    putpackage();
    stuckflashbit();
    // Two passes allowed: Retry at the first verify box starts the second, and Cancel at the
    // second box stops.
    passes->maxpasses = 2;
    script.answer("restart or skip", {Answer::Retry, Answer::Cancel});
    script.answer("upgrade NOT complete", {Answer::Cancel});
    upgrade();
    EXPECT_EQ(passes->ran, 2);
    const QString second = logat("restart or skip");
    // The log checked at the second box covers the second pass only: one erase, and its text
    // starts at the pass-start line.
    EXPECT_EQ(second.count("erasing chip"), 1) << second.toStdString();
    EXPECT_TRUE(second.startsWith("is now in bootloader mode :\r\n")) << second.toStdString();
    EXPECT_EQ(script.count("restart or skip"), 2);
}

TEST_F(Bootload, SkippedCalibrationProgramsThePackageImage)
{
    putpackage();
    open();
    loader()->skipcalcheck->setChecked(true);
    loader()->startbutton_Click();
    EXPECT_EQ(exits, QList<int>{0});
    // With the calibration check skipped, the EEPROM gets the package image byte for byte and the
    // pump's calibration is never read.
    EXPECT_TRUE(model->eeprom(0, sim::PumpModel::EepromSize) == imagebytes);
    EXPECT_EQ(reads("re 1c0 10"), 0);
}

} // namespace
} // namespace fwtest
