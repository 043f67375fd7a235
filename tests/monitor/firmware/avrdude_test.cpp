#include "avrdude.h"
#include "comports.h"
#include "dialogs.h"
#include "firmwaresettings.h"
#include "intelhex.h"
#include "pumpsim.h"
#include "stk500.h"

#include "qtprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using firmware::AvrdudeFiles;
using firmware::AvrdudeRun;
using firmware::AvrdudeRunner;
using firmware::TextLog;

// The five file names in the order flash, EEPROM, high fuse, low fuse, lock, as the writes at the
// end of the file use them; the default files of every run here.
const AvrdudeFiles Upgrade{"BrevokPump8_63.hex", "thiseeprom.eep", "BrevokPFuseH8_63.hex", "BrevokPFuseL8_63.hex",
                           "BrevokPLock8_63.hex"};

// A private root with a firmware folder and the monitor's settings.
class Root {
public:
    // The environment variable must be set before any settings are read, so every settings file
    // and folder the code looks up lies under the temporary directory.
    Root()
    {
        qputenv("BREVOK_ROOT", dir.path().toUtf8());
        QDir(dir.path()).mkpath("BrevokLN2pump/avrdude");
        platform::setDialogs(&dialogs);
    }
    // Undoes the constructor so that no test sees another's dialogs or root.
    ~Root()
    {
        platform::setDialogs(nullptr);
        qunsetenv("BREVOK_ROOT");
    }
    QString folder() const { return QDir(dir.path()).filePath("BrevokLN2pump/avrdude"); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name); }
    // Each call opens the settings file afresh and writes it when the QSettings goes out of scope,
    // so a value holds for the next lookup.
    void set(const QString &key, const QString &value) const
    {
        QSettings s(firmware::settings::settingsFile(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    // Gives an empty array when the file is missing or unreadable.
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A file that cannot be opened is skipped without notice.
    void write(const QString &name, const QByteArray &data) const
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
    }

    // Declared before dialogs; both exist before the constructor body runs.
    QTemporaryDir dir;
    platform::QueuedDialogs dialogs;
};

// What a run leaves for the user: the progress line, the log view, whether the view was shown, and
// how many beeps sounded.
struct Judged {
    TextLog progress;
    TextLog view;
    bool viewShown = false;
    int beeps = 0;
};

// The lambdas hold j by reference, so the runner must not outlive the Judged; pauses and showLog
// are copied in, so each runner keeps the choice it was built with.
AvrdudeRunner runner(const Root &root, Judged &j, bool pauses = true, bool showLog = true)
{
    return AvrdudeRunner(root.folder(), {&j.progress, &j.view, [&j] { j.viewShown = true; },
                                         [showLog] { return showLog; }, [pauses] { return pauses; },
                                         [&j] { ++j.beeps; }, {}});
}

// Every row is tried with every kind of run: 7 rows by 8 runs, 56 argument lists. For example
// "stk500 -B 4" on "com3" with FlashWrite gives -c stk500 -B 4 -p m32 -P /dev/ttyFAKE3 -l
// logfile.txt -U flash:w:BrevokPump8_63.hex:i.
TEST(AvrdudeArguments, EveryRunForEveryProgrammer)
{
    Root root;
    // Registers COM3 under a device path, so the rows show that "com3" and "COM3" both become that
    // path while the unregistered com9 is passed on unchanged.
    ASSERT_TRUE(platform::registerComPort(3, "/dev/ttyFAKE3"));
    struct Row { QString programmer; QString port; QStringList head; };
    const Row rows[] = {
        {"stk500 -B 4", "com3", {"-c", "stk500", "-B", "4", "-p", "m32", "-P", "/dev/ttyFAKE3"}},
        {"stk500", "COM3", {"-c", "stk500", "-p", "m32", "-P", "/dev/ttyFAKE3"}},
        {"stk500 -B 4", "com9", {"-c", "stk500", "-B", "4", "-p", "m32", "-P", "com9"}},   // no device
        {"dragon_isp", "usb", {"-c", "dragon_isp", "-p", "m32", "-P", "usb"}},
        {"atmelice_isp -B 4", "usb", {"-c", "atmelice_isp", "-B", "4", "-p", "m32", "-P", "usb"}},
        {"stk600 -B 4", "usb", {"-c", "stk600", "-B", "4", "-p", "m32", "-P", "usb"}},
        {"", "", {"-c", "-p", "m32", "-P", ""}},   // nothing chosen yet
    };
    struct Run { AvrdudeRun run; QStringList rest; };
    const Run runs[] = {
        {AvrdudeRun::SignatureRead, {"-U", "signature:r:signatureread.hex:i"}},
        {AvrdudeRun::FlashRead, {"-U", "flash:r:flashread.hex:i"}},
        {AvrdudeRun::EepromRead, {"-U", "eeprom:r:eepromread.hex:i"}},
        {AvrdudeRun::FlashWrite, {"-U", "flash:w:BrevokPump8_63.hex:i"}},
        {AvrdudeRun::EepromWrite, {"-U", "eeprom:w:thiseeprom.eep:i"}},
        {AvrdudeRun::FusesWrite, {"-U", "hfuse:w:BrevokPFuseH8_63.hex:i", "-U", "lfuse:w:BrevokPFuseL8_63.hex:i"}},
        {AvrdudeRun::LockWrite, {"-U", "lock:w:BrevokPLock8_63.hex:i"}},
        {AvrdudeRun::Everything, {"-U", "flash:w:BrevokPump8_63.hex:i", "-U", "eeprom:w:thiseeprom.eep:i", "-U",
                                  "hfuse:w:BrevokPFuseH8_63.hex:i", "-U", "lfuse:w:BrevokPFuseL8_63.hex:i", "-U",
                                  "lock:w:BrevokPLock8_63.hex:i"}},
    };
    for (const Row &row : rows) {
        for (const Run &run : runs) {
            const QStringList expected = row.head + QStringList{"-l", "logfile.txt"} + run.rest;
            EXPECT_EQ(firmware::avrdudeArguments(run.run, row.programmer, row.port, Upgrade), expected)
                << row.programmer.toStdString() << " " << int(run.run);
        }
    }
    // Production paths with blanks and colons stay one argument each.
    const AvrdudeFiles production{"/r/ximbrel/firmware/version 8:63/BrevokPump8_63.hex", "/r/Brevok LN2pump/avrdude/BraskoEeprom.eep",
                                  "/r/v 1/H.hex", "/r/v 1/L.hex", "/r/v 1/K:1.hex"};
    // The arguments are a list rather than a command line, so a path with blanks or colons needs
    // no quoting.
    EXPECT_EQ(firmware::avrdudeArguments(AvrdudeRun::Everything, "stk500", "usb", production),
              (QStringList{"-c", "stk500", "-p", "m32", "-P", "usb", "-l", "logfile.txt",
                           "-U", "flash:w:/r/ximbrel/firmware/version 8:63/BrevokPump8_63.hex:i",
                           "-U", "eeprom:w:/r/Brevok LN2pump/avrdude/BraskoEeprom.eep:i",
                           "-U", "hfuse:w:/r/v 1/H.hex:i", "-U", "lfuse:w:/r/v 1/L.hex:i", "-U", "lock:w:/r/v 1/K:1.hex:i"}));
    // The lock write names its file both as the full path and as the bare file name.
    EXPECT_EQ(firmware::avrdudeFileNames(AvrdudeRun::LockWrite, production),
              (QStringList{"/r/v 1/K:1.hex", "K:1.hex"}));
}

TEST(AvrdudeArguments, TheProgramIsTheSettingsAndNeverTheFolders)
{
    Root root;
    QString why;
    // With no program in the settings, the program is whatever avrdude is found on PATH.
    EXPECT_EQ(firmware::avrdudeExecutable(&why), QStandardPaths::findExecutable("avrdude"));
    root.set("avrdude/program", "./avrdude");
    // A relative path is refused with its reason, rather than resolved against some folder.
    EXPECT_TRUE(firmware::avrdudeExecutable(&why).isEmpty());
    EXPECT_TRUE(why.contains("absolute path"));
    root.set("avrdude/program", root.file("avrdude"));
    root.write("avrdude", "#!/bin/sh\n");   // not executable
    EXPECT_TRUE(firmware::avrdudeExecutable(&why).isEmpty());
    // A bare name not on PATH is refused as not installed.
    root.set("avrdude/program", "no-such-avrdude");
    EXPECT_TRUE(firmware::avrdudeExecutable(&why).isEmpty());
    EXPECT_TRUE(why.contains("not installed"));

    // The judgement says so at once.
    Judged j;
    // The run fails with 1 before starting anything and shows the reason in a single box.
    EXPECT_EQ(runner(root, j).run(AvrdudeRun::SignatureRead, "stk500", "com1", Upgrade), 1);
    EXPECT_EQ(root.dialogs.shownTexts(), QStringList{"no-such-avrdude is not installed (not found in PATH)"});
}

// The judgement of runs of the stand-in avrdude.
struct FakeCase {
    const char *mode;
    // The run's verdict: 0 for success, 1 for failure.
    int verdict;
    // The texts of the message boxes expected, in order.
    QStringList boxes;
    int beeps;
    const char *progressEnd;   // how the progress line ends
};

// Lets gtest name a failing case by its mode, not by a dump of the struct.
void PrintTo(const FakeCase &c, std::ostream *os)
{
    *os << c.mode;
}

class FakeRun : public ::testing::TestWithParam<FakeCase> {};

TEST_P(FakeRun, IsJudgedByItsLogAndItsExit)
{
    const FakeCase c = GetParam();
    Root root;
    root.set("avrdude/program", FAKE_AVRDUDE_PATH);
    // Eight seconds, which the "hang" case expects in its time-out text.
    root.set("avrdude/timeout", "8");
    qputenv("FAKE_AVRDUDE_MODE", c.mode);
    Judged j;
    // A known start, so each case can tell what the run added to the progress line.
    j.progress.setText("start:");
    QElapsedTimer t;
    t.start();
    const int verdict = runner(root, j).run(AvrdudeRun::FlashWrite, "stk500", "usb", Upgrade);
    // Unset at once, so later tests in the process start without a mode.
    qunsetenv("FAKE_AVRDUDE_MODE");
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(root.dialogs.shownTexts(), c.boxes);
    EXPECT_EQ(j.beeps, c.beeps);
    // In the "nolog" case progressEnd is the start of the line, not its end: at least eleven
    // marks, and no more than twelve marks in all.
    if (QLatin1String(c.mode) == QLatin1String("nolog")) {
        // A mark for each half second without a log, then the time-out after 6 s.
        EXPECT_TRUE(j.progress.text().startsWith(QLatin1String(c.progressEnd))) << j.progress.text().toStdString();
        EXPECT_TRUE(j.progress.text().endsWith("*time out, no logfile.txt found "));
        EXPECT_LE(j.progress.text().count('*'), 12);
    } else {
        EXPECT_TRUE(j.progress.text().endsWith(QLatin1String(c.progressEnd))) << j.progress.text().toStdString();
    }
    EXPECT_TRUE(j.viewShown);
    // Never left running.
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_EQ(root.read("fakeavrdude.args"),
              QByteArray("-c\nstk500\n-p\nm32\n-P\nusb\n-l\nlogfile.txt\n-U\nflash:w:BrevokPump8_63.hex:i\n"));
}

// The text of the box that waits after a good run.
const QString Pause = QStringLiteral(" pause to read, click OK");
// The text of the box after a failed run; in each case below it comes with four beeps.
const QString Error = QStringLiteral("!!!!!!!!! ERROR  !!!!!!!!");

INSTANTIATE_TEST_SUITE_P(
    Modes, FakeRun,
    ::testing::Values(
        FakeCase{"good", 0, {Pause}, 0, "start:**READY\r\n"},
        FakeCase{"capital", 0, {Pause}, 0, "start:**READY\r\n"},    // "Error" is no failure word
        FakeCase{"late", 0, {Pause}, 0, "*****READY\r\n"},          // stars while the log is missing
        FakeCase{"exit1", 1, {Error}, 4, "start:**READY\r\n"},      // a clean log, a failed exit
        FakeCase{"stopmid", 1, {}, 0, "start:"},                    // ended without its closing line
        FakeCase{"errorfirst", 1, {}, 0, "start:"},                 // failed at once, while it still runs
        FakeCase{"tiny", 1, {}, 0, "start:"},                       // under 10 bytes after 4 s
        FakeCase{"longtime", 1, {Error}, 4, "*READY\r\n"},
        FakeCase{"hang", 1, {"time out, avrdude stopped after 8 s "}, 0, "time out, avrdude stopped after 8 s "},
        FakeCase{"nothanksexit", 1, {Error}, 4, "*READY\r\n"},      // still running after its closing line
        FakeCase{"nolog", 1, {"time out, no logfile.txt found "}, 0, "start:***********"}),
    [](const ::testing::TestParamInfo<FakeCase> &i) { return std::string(i.param.mode); });

// Pauses and the log view are both off: the view is filled but not shown, and a good run waits
// four seconds instead of showing a pause box.
TEST(FakeJudgement, CutsTheLogViewAndWaitsWithoutPauses)
{
    Root root;
    root.set("avrdude/program", FAKE_AVRDUDE_PATH);
    // The view is cut to 1600 characters after the good long run and to 2000 after the failed one.
    for (const auto &[mode, verdict, kept] : {std::tuple{"long", 0, 1600}, std::tuple{"longtime", 1, 2000}}) {
        qputenv("FAKE_AVRDUDE_MODE", mode);
        Judged j;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(runner(root, j, false, false).run(AvrdudeRun::FlashWrite, "stk500", "com1", Upgrade), verdict);
        EXPECT_EQ(j.view.text().size(), kept) << mode;
        EXPECT_FALSE(j.viewShown);   // "show logform" unticked: filled, not shown
        if (verdict == 0) {
            EXPECT_GE(t.elapsed(), 4000);   // no pause box: four seconds to read
        }
    }
    // EXPECT, not ASSERT, keeps the loop going after a failure, so this unset is still reached.
    qunsetenv("FAKE_AVRDUDE_MODE");
    // Only the failed run shows a box; the good run without pauses shows none.
    EXPECT_EQ(root.dialogs.shownTexts(), QStringList{Error});
}

TEST(FakeJudgement, OnlyThisRunsLogAndNotItsFileNames)
{
    Root root;
    root.set("avrdude/program", FAKE_AVRDUDE_PATH);
    // A complete, good log of an earlier run must not be taken for this run's.
    root.write("logfile.txt", "avrdude: a\navrdude: b\navrdude: c\navrdude done.  Thank you.\n");
    qputenv("FAKE_AVRDUDE_MODE", "lateerror");
    Judged j;
    EXPECT_EQ(runner(root, j).run(AvrdudeRun::FlashWrite, "stk500", "com1", Upgrade), 1);
    // File names holding "time", "err" and "fail" are no verdict.
    qputenv("FAKE_AVRDUDE_MODE", "good");
    // The words "time", "err" and "fail" inside file names must not turn a good run into a
    // failure.
    const AvrdudeFiles words{"timeout_err_fail.hex", "errors.eep", "failsafe.hex", "lifetime.hex", "terr.hex"};
    for (AvrdudeRun run : {AvrdudeRun::Everything, AvrdudeRun::FusesWrite}) {
        Judged k;
        EXPECT_EQ(runner(root, k).run(run, "stk500", "com1", words), 0) << k.view.text().toStdString();
        // Only the runs that write flash are checked for the hex file's name in the view;
        // FusesWrite is exempt.
        EXPECT_TRUE(k.view.text().contains("timeout_err_fail.hex") || run == AvrdudeRun::FusesWrite);
    }
    qunsetenv("FAKE_AVRDUDE_MODE");
}

// The real avrdude against the STK500 simulator on COM3.
class RealAvrdude : public ::testing::Test {
protected:
    // The member Root is already built here, so the simulator starts under the private root.
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("avrdude").isEmpty()) << "avrdude is not installed";
        sim::Stk500Sim::Options o;
        // COM3, the port that run() uses by default.
        o.comNumber = 3;
        stk = std::make_unique<sim::Stk500Sim>(o);
        ASSERT_TRUE(stk->start()) << stk->errorString().toStdString();
    }
    // Keeps the last log view so that a failing check can print it.
    int run(AvrdudeRun r, const AvrdudeFiles &files = Upgrade, const QString &programmer = "stk500 -B 4",
            const QString &port = "com3")
    {
        Judged j;
        const int verdict = runner(root, j).run(r, programmer, port, files);
        lastLog = j.view.text();
        return verdict;
    }
    // Copies the simulated flash inside withChip, the only access to the chip shown here.
    QByteArray chipFlash()
    {
        QByteArray f;
        stk->withChip([&f](sim::AvrChip &c) { f = c.flash(); });
        return f;
    }

    Root root;
    std::unique_ptr<sim::Stk500Sim> stk;
    QString lastLog;
};

TEST_F(RealAvrdude, ReadsTheSignatureAndTheMemories)
{
    EXPECT_EQ(run(AvrdudeRun::SignatureRead), 0) << lastLog.toStdString();
    firmware::HexImage sig;
    QString error;
    ASSERT_TRUE(firmware::readIntelHexFile(root.file("signatureread.hex"), firmware::HexMemory::Eeprom, &sig, &error))
        << error.toStdString();
    // Only the first three bytes read are compared.
    EXPECT_EQ(sig.bytes.left(3), QByteArray("\x1e\x95\x02"));

    EXPECT_EQ(run(AvrdudeRun::FlashRead), 0) << lastLog.toStdString();
    firmware::HexImage flash;
    ASSERT_TRUE(firmware::readIntelHexFile(root.file("flashread.hex"), firmware::HexMemory::Flash, &flash, &error))
        << error.toStdString();
    const QByteArray chip = chipFlash();
    // Every address of the simulated chip is checked: one avrdude read must hold the chip's byte,
    // one it left out must be erased.
    for (int a = 0; a < chip.size(); ++a) {
        if (flash.isWritten(a))
            ASSERT_EQ(flash.bytes[a], chip[a]) << a;
        else
            ASSERT_EQ(quint8(chip[a]), 0xff) << a;   // avrdude leaves out the erased tail
    }
    EXPECT_EQ(run(AvrdudeRun::EepromRead), 0) << lastLog.toStdString();
    // The file must end with the Intel HEX end-of-file record.
    EXPECT_TRUE(root.read("eepromread.hex").endsWith(":00000001FF\n"));
}

TEST_F(RealAvrdude, WritesEachMemoryAndTheChipHoldsTheImages)
{
    // A 32 KiB flash image, erased except for the first 0x1800 bytes, each a*7+3 kept to a byte:
    // address 1 holds 10, address 40 holds 283 & 0xff = 27. The mask marks only those bytes as
    // written.
    QByteArray flash(0x8000, '\xff');
    QByteArray written(0x8000, '\0');
    for (int a = 0; a < 0x1800; ++a) {
        flash[a] = char(a * 7 + 3);
        written[a] = 1;
    }
    QByteArray ee(0x400, '\0');
    // 0xff minus the address, kept to a byte, so the pattern repeats every 256 bytes: address
    // 0x100 holds 0xff again.
    for (int a = 0; a < ee.size(); ++a)
        ee[a] = char(0xff - a);
    root.write(Upgrade.hex, firmware::emitIntelHex(flash, written));
    root.write(Upgrade.eeprom, firmware::emitIntelHex(ee));
    root.write(Upgrade.fuseH, firmware::emitIntelHex(QByteArray("\xd9")));
    root.write(Upgrade.fuseL, firmware::emitIntelHex(QByteArray("\xe4")));
    root.write(Upgrade.lock, firmware::emitIntelHex(QByteArray("\xcf")));
    for (AvrdudeRun r : {AvrdudeRun::FlashWrite, AvrdudeRun::EepromWrite, AvrdudeRun::FusesWrite, AvrdudeRun::LockWrite})
        EXPECT_EQ(run(r), 0) << int(r) << lastLog.toStdString();
    stk->withChip([&](sim::AvrChip &c) {
        EXPECT_EQ(c.flash().left(0x1800), flash.left(0x1800));
        // The 0x100 bytes just after the image must stay erased: only marked bytes are written.
        EXPECT_EQ(c.flash().mid(0x1800, 0x100), QByteArray(0x100, '\xff'));
        EXPECT_EQ(c.eeprom(), ee);
        EXPECT_EQ(c.highFuse(), 0xd9);
        EXPECT_EQ(c.lowFuse(), 0xe4);
        EXPECT_EQ(c.lockBits(), 0xcf);
    });
    // All in one run, as production does it.
    stk->withChip([](sim::AvrChip &c) { c.setFuses(0xff, 0xd9, 0xff); });
    EXPECT_EQ(run(AvrdudeRun::Everything), 0) << lastLog.toStdString();
    stk->withChip([&](sim::AvrChip &c) {
        EXPECT_EQ(c.flash().left(0x1800), flash.left(0x1800));
        EXPECT_EQ(c.lockBits(), 0xcf);
    });
}

TEST_F(RealAvrdude, FailuresAreJudgedFailed)
{
    // One erased-free block of 0x100 zero bytes, enough for the flash write case.
    QByteArray flash(0x100, '\x00');
    root.write(Upgrade.hex, firmware::emitIntelHex(flash));
    struct Case {
        const char *name;
        std::function<void()> prepare;
        AvrdudeRun run;
        QString programmer;
        QString port;
    };
    // The prepare steps change the simulator for good, so order matters: the second case restores
    // the signature the first one changed, and the last turns back on the target answers the third
    // one turned off.
    const Case cases[] = {
        {"another signature", [this] { stk->withChip([](sim::AvrChip &c) { c.setSignature("\x1e\x95\x03"); }); },
         AvrdudeRun::SignatureRead, "stk500 -B 4", "com3"},
        {"a verify error", [this] { stk->withChip([](sim::AvrChip &c) { c.setSignature("\x1e\x95\x02"); c.setStuckFlashBit(0x42, 5); }); },
         AvrdudeRun::FlashWrite, "stk500 -B 4", "com3"},
        {"no target on the cable", [this] { stk->setTargetAnswers(false); }, AvrdudeRun::SignatureRead, "stk500 -B 4", "com3"},
        {"no programmer on the port", [] {}, AvrdudeRun::SignatureRead, "stk500 -B 4", "com7"},
        {"USB programmer", [] {}, AvrdudeRun::SignatureRead, "dragon_isp", "usb"},
        // The programmer falls silent in the middle of the run: avrdude's time-outs fail it
        // (and the judgement stops it, rather than wait for all its retries).
        {"silence in mid-run", [this] { stk->setTargetAnswers(true); stk->setSilentFrom(stk->messages() + 12); },
         AvrdudeRun::FlashRead, "stk500 -B 4", "com3"},
    };
    for (const Case &c : cases) {
        // Runs before the case's avrdude run, on the simulator shared by all cases.
        c.prepare();
        EXPECT_EQ(run(c.run, Upgrade, c.programmer, c.port), 1) << c.name << "\n" << lastLog.toStdString();
    }
}

} // namespace
