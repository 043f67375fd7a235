// The production programming run in the monitor on the fake driver and virtual time, avrdude's
// runs answered by a hook: the good run books its line only after the all-in-one run, every
// way out books nothing and writes nothing to the chip before the last chance.

#include "braskoform.h"
#include "firmwarefiles.h"
#include "firmwarewindows.h"
#include "folderlock.h"
#include "../withoutwriteoverride.h"
#include "intelhex.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "mainwindowfixture.h"

#include "sharedstate.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace fwtest {
namespace {

using firmware::AvrdudeRun;
using platform::Answer;
namespace sb = firmware::serialbook;

const QString lastusedline = QStringLiteral(
    "ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm cal=91 | "
    "first test pump                #R62-2022-12-01-23-14");
const QByteArray bookfile = "; the pumps\r\n" + lastusedline.toLatin1() + "\r\n";

class Production : public mwtest::MainWindowTest {
public:
    Production()
    {
        firmware::registerFirmwareWindows(scope.state().forms);
        platform::setDialogs(&script);
        writedata(QStringLiteral("orvekcomputer.sys"), QByteArray());
        writefile(sb::serialnrfile(), bookfile);
        const QString dir = QDir(sb::firmwareroot()).filePath(QStringLiteral("version8_63"));
        writefile(dir + QStringLiteral("/AAversion8_63.hex"), flashimage(4, 7));
        writefile(dir + QStringLiteral("/AAversion8_63.eep"), firmware::emitIntelHex(QByteArray(0x400, '\x11')));
        writefile(dir + QStringLiteral("/AAversiCalibr.sys"), calibrationlist("8_63"));
        writefile(dir + QStringLiteral("/AAversiFuseHfile.hex"), firmware::emitIntelHex(QByteArray(1, '\xc9')));
        writefile(dir + QStringLiteral("/AAversiFuseLfile.hex"), firmware::emitIntelHex(QByteArray(1, '\xef')));
        writefile(dir + QStringLiteral("/AAversiLockfile.hex"), firmware::emitIntelHex(QByteArray(1, '\xcf')));
        writedata(QStringLiteral("avrdude/thispumpcalibr.sys"), "re 80 8;x*43 22 12 01 23 14 00 0A\r\n");
        pump.start();
    }
    ~Production() override
    {
        readonly.reset();
        QFile::setPermissions(QFileInfo(sb::serialnrfile()).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::setDialogs(&dialogs);
    }

    // The monitor started, the production window open with the last used identity and "+1".
    firmware::braskoform *start()
    {
        load();
        brasko = core::shared().forms.touchAs<firmware::braskoform>(QStringLiteral("braskoform"));
        brasko->show();
        brasko->getlastusedbutton_Click();
        brasko->plus1serinr_Click();
        brasko->portcombo->setCurrentText(QStringLiteral("COM2"));
        firmware::updatefirmwareform *w = firmware::programmerwindow();
        w->setRunHook([this](AvrdudeRun run, const firmware::AvrdudeFiles &files) {
            runs << run;
            if (run == AvrdudeRun::SignatureRead) {
                if (!programmer)
                    return 1;
                writefile(datafile(QStringLiteral("avrdude/signatureread.hex")), ":00000001FF\r\n");
                return 0;
            }
            if (run == AvrdudeRun::EepromRead) {
                if (!chipreadable)
                    return 1;
                writefile(datafile(QStringLiteral("avrdude/eepromread.hex")), firmware::emitIntelHex(chipeeprom));
                return 0;
            }
            if (run == AvrdudeRun::Everything) {
                image = readfile(files.eeprom);
                bookedduringrun = readfile(sb::serialnrfile()) != bookfile;
                pendingduringrun = sb::pendingline().value_or(QString());
                written = files;
                if (whileprogramming)
                    whileprogramming();
                return verdict;
            }
            return 0;
        });
        return brasko;
    }
    QByteArray imagebytes(int address, int count) const
    {
        firmware::HexImage h;
        firmware::parseIntelHex(image, firmware::HexMemory::Eeprom, &h, nullptr);
        return h.bytes.mid(address, count);
    }
    // The firmware folder's files and what they hold, its lock file aside.
    QMap<QString, QByteArray> firmwarefiles() const
    {
        QMap<QString, QByteArray> files;
        const QDir dir(datafile(QStringLiteral("avrdude")));
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (name != firmware::FolderLock::lockfilename())
                files.insert(name, readfile(dir.filePath(name)));
        }
        return files;
    }
    void expectnothingbooked(const QByteArray &before)
    {
        EXPECT_EQ(readfile(sb::serialnrfile()), before);
        EXPECT_FALSE(script.shown.join(QStringLiteral("|")).contains(QStringLiteral("firmware is programmed, all ready")));
        EXPECT_FALSE(core::shared().link.blockpumpcommands);
        EXPECT_TRUE(brasko->isVisible());
    }

    ScriptedDialogs script;
    firmware::braskoform *brasko = nullptr;
    QList<AvrdudeRun> runs;
    bool programmer = true;
    bool chipreadable = true;
    QByteArray chipeeprom = QByteArray(0x400, '\xff');   // the chip on the programmer: erased
    int verdict = 0;
    QByteArray image;
    bool bookedduringrun = false;
    QString pendingduringrun;
    std::function<void()> whileprogramming;
    firmware::AvrdudeFiles written;
    std::unique_ptr<QLockFile> otherbooking;         // another monitor's booking
    std::unique_ptr<firmware::FolderLock> othersequence;   // another monitor's firmware sequence
    std::unique_ptr<WithoutWriteOverride> readonly;  // folder permissions hold
};

TEST_F(Production, GoodRunBooksItsLineAfterTheProgramming)
{
    start();
    brasko->dewarcombo->setCurrentIndex(15);
    brasko->dewarcombo_Click();
    brasko->specialdewarCMbox->setText(QStringLiteral("58"));
    for (int i = 0; i < 32; ++i)
        brasko->specdewartextPLUSbutton_Click();
    const QString line = brasko->serialstringbox->text();
    brasko->progpumpbutton_Click();

    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::Everything}));
    EXPECT_FALSE(bookedduringrun);
    // While the programmer wrote the pump its identity stood pending; booked, it is gone.
    EXPECT_EQ(pendingduringrun, line);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_TRUE(written.hex.endsWith(QStringLiteral("version8_63/AAversion8_63.hex")));
    EXPECT_TRUE(written.eeprom.endsWith(QStringLiteral("avrdude/BraskoEeprom.eep")));
    EXPECT_TRUE(written.fuseH.endsWith(QStringLiteral("AAversiFuseHfile.hex")));
    // The identity, the special dewar's height value and its volume went into the image.
    EXPECT_EQ(imagebytes(0x80, 8), QByteArray::fromHex("4322120124140" "00f"));
    EXPECT_EQ(imagebytes(0x1df, 1), QByteArray::fromHex("37"));
    EXPECT_EQ(imagebytes(0x1ce, 1), QByteArray::fromHex("24"));
    EXPECT_EQ(imagebytes(0x88, 8), QByteArray(8, '\x11'));

    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastusedline, line}));
    EXPECT_EQ(script.count(QStringLiteral("Brevok LN2 pump firmware is programmed, all ready ")), 1);
    EXPECT_FALSE(QFile::exists(datafile(QStringLiteral("avrdude/thispumpcalibr.sys"))));
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_FALSE(firmware::programmerwindow()->isVisible());
    EXPECT_TRUE(waitfor([] { return !core::shared().link.nopump; }));
}

TEST_F(Production, ABookingThatFailsAfterAGoodRunKeepsTheIdentityPending)
{
    start();
    const QString line = brasko->serialstringbox->text();
    // The pending file is written before the programming; the booking after it fails.
    bool failing = false;
    sb::setwriter([&failing](QIODevice &out, const QByteArray &data) { return !failing && out.write(data) == data.size(); });
    whileprogramming = [&failing] { failing = true; };
    brasko->progpumpbutton_Click();
    sb::setwriter(nullptr);
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::Everything}));
    EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed, all ready")), 0);
    EXPECT_EQ(script.count(QStringLiteral("it waits in SerialNr.pending, the production window books it when it opens again:\r\n") + line), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(sb::pendingline(), line);
    EXPECT_TRUE(waitfor([] { return !core::shared().link.nopump; }));
}

// A monitor that died between the programming and the booking left its pump's identity pending:
// the production window shows it and asks what became of the pump.
struct PendingCase {
    const char *name;
    Answer answer;
    bool booked;        // SerialNr.inc took the line
    bool stayspending;  // SerialNr.pending still holds it
};
// A chip that shows it does not hold the serial number: an identity that names a pump but is not
// of the production window's form (serial bytes no decimal digits, as an older bench wrote them).
const QByteArray OldBench = QByteArray::fromHex("4a1403012c110205");
// Chips that cannot show it: identities cut off part way or nearly blank, which name no pump.
const QByteArray HalfWritten = QByteArray::fromHex("43221201ffffffff");
void PrintTo(const PendingCase &c, std::ostream *os) { *os << c.name; }

class ProductionPending : public Production, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(ProductionPending, TheWindowAsksWhatBecameOfThePump)
{
    const PendingCase &k = GetParam();
    QString pending = lastusedline;
    pending.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x24")).replace(QStringLiteral("-01-23-14"), QStringLiteral("-01-24-14"));
    writefile(sb::pendingfile(), pending.toLatin1() + "\r\n");
    script.answer(QStringLiteral("a production run did not end"), {k.answer});
    // Not programmed: the chip on the programmer does not hold the number, and the operator
    // confirms it is that run's pump.
    chipeeprom.replace(0x80, 8, OldBench);
    script.answer(QStringLiteral("is this the pump of the production run that did not end?"), {Answer::Yes});
    start();
    ASSERT_TRUE(waitfor([this] { return script.count(QStringLiteral("a production run did not end")) > 0; }));
    EXPECT_EQ(script.count(QStringLiteral("a production run did not end")), 1);
    EXPECT_TRUE(script.shown.last().contains(pending)) << qPrintable(script.shown.last());
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    if (k.booked) {
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastusedline, pending}));
        // The window goes on from the booked identity.
        EXPECT_EQ(brasko->serialLbox->text(), QStringLiteral("0x24"));
    } else {
        EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
    }
    EXPECT_EQ(QFile::exists(sb::pendingfile()), k.stayspending);
    if (!k.stayspending)
        return;
    // Left pending, the serial number stays taken: "+1" from the open line steps over it, and
    // typed in by hand it is refused.
    EXPECT_EQ(brasko->serialLbox->text(), QStringLiteral("0x25"));
    brasko->serialLbox->setText(QStringLiteral("0x24"));
    brasko->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("this serial number went to a pump in a production run that did not end:\r\n") + pending), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
    EXPECT_EQ(sb::pendingline(), pending);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductionPending,
                         ::testing::Values(PendingCase{"ProgrammedIsBooked", Answer::Yes, true, false},
                                           PendingCase{"NotProgrammedIsDropped", Answer::No, false, false},
                                           PendingCase{"AskAgainLaterKeepsTheSerialTaken", Answer::Cancel, false, true}),
                         [](const ::testing::TestParamInfo<PendingCase> &info) { return std::string(info.param.name); });

// The pump was not programmed, the operator says: the chip on the programmer is read first, and
// the serial number is free again only when the chip does not hold it and the operator confirms,
// shown its identity, that it is the pump of that run. A chip that holds it keeps it taken (or
// books it); one that cannot be read, whose identity names no pump (erased, as after the run's
// own chip erase, cut off part way by its EEPROM write, nearly blank, or a new pump put on the
// cable meanwhile) or that holds another production identity leaves only booking or skipping
// it. No box stands while this monitor holds the firmware folder.
enum class Chip {
    Erased, HalfWritten, ModelOnly, DewarOnly, ClearedButLast, OldBench, AnotherPump, HoldsIt, Mixed, MixedOwnSerial, Booked,
    Unreadable, FolderBusy
};
enum class Outcome { Freed, Pending, Booked, Skipped, SkippedWithTheChips };
struct NotProgrammed {
    const char *name;
    Chip chip;
    const char *box;     // the box after "No" ("": none)
    Answer answer;       // its answer
    Outcome outcome;
    int boxes = 1;       // boxes after "No" (a second one answered Yes)
};
void PrintTo(const NotProgrammed &c, std::ostream *os) { *os << c.name; }

class ProductionNotProgrammed : public Production, public ::testing::WithParamInterface<NotProgrammed> {};

TEST_P(ProductionNotProgrammed, FreesTheNumberOnlyForTheConfirmedPumpThatDoesNotHoldIt)
{
    const NotProgrammed &k = GetParam();
    QString pending = lastusedline;
    pending.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x24")).replace(QStringLiteral("-01-23-14"), QStringLiteral("-01-24-14"));
    writefile(sb::pendingfile(), pending.toLatin1() + "\r\n");
    const QMap<Chip, QByteArray> identities = {{Chip::HalfWritten, HalfWritten},
                                                {Chip::ModelOnly, QByteArray::fromHex("43ffffffffffffff")},
                                                {Chip::DewarOnly, QByteArray::fromHex("ffffffffffffff01")},
                                                {Chip::ClearedButLast, QByteArray::fromHex("00000000000000ff")},
                                                {Chip::OldBench, OldBench},
                                                {Chip::AnotherPump, QByteArray::fromHex("4321050017030002")},
                                                {Chip::HoldsIt, QByteArray::fromHex("432212012414000a")},
                                                {Chip::Mixed, QByteArray::fromHex("4322120124140002")},
                                                {Chip::MixedOwnSerial, QByteArray::fromHex("4322120142210102")},
                                                {Chip::Booked, QByteArray::fromHex("432212012314000a")}};
    if (identities.contains(k.chip))
        chipeeprom.replace(0x80, 8, identities.value(k.chip));
    chipreadable = k.chip != Chip::Unreadable;
    if (k.chip == Chip::FolderBusy) {
        othersequence = std::make_unique<firmware::FolderLock>(datafile(QStringLiteral("avrdude")));
        ASSERT_TRUE(othersequence->tryLock());
    }
    const QString question = QStringLiteral("a production run did not end");
    script.answer(question, {Answer::No});
    // Every box: the firmware folder is free while it stands (another monitor could take it).
    int lockedatbox = 0;
    script.onshow = [&](const QString &) {
        firmware::FolderLock probe(datafile(QStringLiteral("avrdude")));
        lockedatbox += k.chip != Chip::FolderBusy && !probe.tryLock() ? 1 : 0;
    };
    // The box after "No" stays open until it is answered; meanwhile nothing is decided.
    bool undecided = false;
    QString boxshown;
    if (*k.box) {
        script.holdopen(QString::fromLatin1(k.box));
        script.whileopen = [&](const QString &text) {
            firmware::FolderLock probe(datafile(QStringLiteral("avrdude")));
            lockedatbox += k.chip != Chip::FolderBusy && !probe.tryLock() ? 1 : 0;
            undecided = sb::pendingline() == pending && readfile(sb::serialnrfile()) == bookfile;
            boxshown = text;
            script.closeBox(k.answer);
        };
    }
    start();
    ASSERT_TRUE(waitfor([&] { return script.count(question) > 0 && (!*k.box || script.count(QString::fromLatin1(k.box)) > 0); }))
        << qPrintable(script.shown.join("\n|"));
    ASSERT_TRUE(waitfor([&] { return runs.contains(AvrdudeRun::EepromRead) || k.chip == Chip::FolderBusy; }));
    EXPECT_EQ(runs.count(AvrdudeRun::EepromRead), k.chip == Chip::FolderBusy ? 0 : 1);
    const qsizetype asked = script.shown.indexOf(script.shown.filter(question).value(0));
    EXPECT_EQ(script.shown.size() - asked - 1, *k.box ? k.boxes : 0) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(lockedatbox, 0);
    EXPECT_EQ(undecided, *k.box != '\0');
    // The box shows the identity read from the chip, as hexadecimal digits where it is no letter.
    const QMap<Chip, QString> told = {{Chip::Erased, QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF FF")},
                                      {Chip::HalfWritten, QStringLiteral("pump on the programmer = C 22 12 01 FF FF FF FF")},
                                      {Chip::ModelOnly, QStringLiteral("pump on the programmer = C FF FF FF FF FF FF FF")},
                                      {Chip::DewarOnly, QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF 01")},
                                      {Chip::ClearedButLast, QStringLiteral("pump on the programmer = 00 00 00 00 00 00 00 FF")},
                                      {Chip::OldBench, QStringLiteral("pump on the programmer = J 14 03 01 2C 11 02 05")},
                                      {Chip::AnotherPump, QStringLiteral("pump on the programmer = C 21 05 00 17 03 00 02")},
                                      {Chip::HoldsIt, QStringLiteral("pump on the programmer = C 22 12 01 24 14 00 0A")},
                                      {Chip::Mixed, QStringLiteral("pump on the programmer = C 22 12 01 24 14 00 02")},
                                      {Chip::MixedOwnSerial, QStringLiteral("pump on the programmer = C 22 12 01 42 21 01 02")},
                                      {Chip::Booked, QStringLiteral("pump on the programmer = C 22 12 01 23 14 00 0A")}};
    if (told.contains(k.chip)) {
        EXPECT_TRUE(boxshown.contains(told.value(k.chip))) << qPrintable(boxshown);
    }
    if (k.chip == Chip::FolderBusy) {
        EXPECT_TRUE(script.shown.last().contains(QStringLiteral("another monitor is programming a pump on this computer")))
            << qPrintable(script.shown.last());
    }
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    switch (k.outcome) {
    case Outcome::Freed:
        EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
        EXPECT_FALSE(QFile::exists(sb::pendingfile()));
        break;
    case Outcome::Pending:
        EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
        EXPECT_EQ(sb::pendingline(), pending);
        break;
    case Outcome::Booked:
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastusedline, pending}));
        EXPECT_FALSE(QFile::exists(sb::pendingfile()));
        break;
    case Outcome::Skipped:
        // Marked so that no reader takes it for a pump's line: it does not begin as one.
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"),
                                      QStringLiteral("; skipped, not known to be in a pump: ") + pending.mid(10), lastusedline}));
        EXPECT_FALSE(lines.at(1).contains(QStringLiteral("ESerialL")));
        EXPECT_FALSE(QFile::exists(sb::pendingfile()));
        break;
    case Outcome::SkippedWithTheChips:
        // The number the mix reads as, which this book never gave, is skipped with it.
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"),
                                      QStringLiteral("; skipped, not known to be in a pump: ") + pending.mid(10),
                                      QStringLiteral("; skipped, not known to be in a pump: .DB  'C',0x22,0x12,0x01,0x42,0x21,0x01,"
                                                     "0x02;"),
                                      lastusedline}));
        EXPECT_FALSE(QFile::exists(sb::pendingfile()));
        break;
    }
    if (k.outcome == Outcome::Freed || k.outcome == Outcome::Booked)
        return;
    // Kept or skipped, the number is given to no other pump: "+1" from the open line steps over
    // it, and typed in by hand it is refused.
    othersequence.reset();
    brasko->getlastusedbutton_Click();
    brasko->plus1serinr_Click();
    EXPECT_EQ(brasko->serialLbox->text(), QStringLiteral("0x25"));
    brasko->serialLbox->setText(QStringLiteral("0x24"));
    runs.clear();
    brasko->progpumpbutton_Click();
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(script.count(k.outcome != Outcome::Pending ? QStringLiteral("this serial number is already in SerialNr.inc:")
                                                         : QStringLiteral("this serial number went to a pump in a production run that did not end:")),
              1)
        << qPrintable(script.shown.join("\n|"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionNotProgrammed,
    ::testing::Values(NotProgrammed{"ConfirmedChipWithoutItFreesTheNumber", Chip::OldBench,
                                    "is this the pump of the production run that did not end?", Answer::Yes, Outcome::Freed},
                      NotProgrammed{"ChipSaidNotToBeThePumpLeavesBookingOrSkipping", Chip::OldBench,
                                    "is this the pump of the production run that did not end?", Answer::No, Outcome::Booked, 2},
                      // Cut off part way or nearly blank, an identity names no pump: it may be that
                      // run's own pump, and the number is never freed for it.
                      NotProgrammed{"HalfWrittenChipIsNotFreedButSkipped", Chip::HalfWritten, "its identity names no pump",
                                    Answer::No, Outcome::Skipped},
                      NotProgrammed{"ModelOnlyChipIsNotFreedButBooked", Chip::ModelOnly, "its identity names no pump", Answer::Yes,
                                    Outcome::Booked},
                      NotProgrammed{"DewarOnlyChipIsAskedAgain", Chip::DewarOnly, "its identity names no pump", Answer::Cancel,
                                    Outcome::Pending},
                      NotProgrammed{"ClearedButTheLastChipIsNotFreedButSkipped", Chip::ClearedButLast,
                                    "its identity names no pump", Answer::No, Outcome::Skipped},
                      NotProgrammed{"ErasedChipIsNotFreedButSkipped", Chip::Erased, "its identity names no pump", Answer::No,
                                    Outcome::Skipped},
                      NotProgrammed{"ErasedChipIsAskedAgain", Chip::Erased, "its identity names no pump", Answer::Cancel,
                                    Outcome::Pending},
                      NotProgrammed{"AnotherProductionIdentityIsNotFreedButBooked", Chip::AnotherPump,
                                    "it holds another production identity", Answer::Yes, Outcome::Booked},
                      NotProgrammed{"ChipHoldingItKeepsItTaken", Chip::HoldsIt, "the pump on the programmer holds this identity",
                                    Answer::Cancel, Outcome::Pending},
                      NotProgrammed{"ChipHoldingItIsBooked", Chip::HoldsIt, "the pump on the programmer holds this identity",
                                    Answer::Ok, Outcome::Booked},
                      // Its serial number with the dewar code it held before: the EEPROM write was
                      // cut past the serial number. Judged on all eight bytes, the mix is not booked.
                      NotProgrammed{"MixedIdentityIsSkipped", Chip::Mixed, "holds a mix of this identity and another", Answer::Ok,
                                    Outcome::Skipped},
                      NotProgrammed{"MixedIdentityIsAskedAgain", Chip::Mixed, "holds a mix of this identity and another",
                                    Answer::Cancel, Outcome::Pending},
                      // Cut past serial high: this identity's first bytes, and the serial number
                      // 0142 of what the chip held, which this book never gave: both are skipped.
                      NotProgrammed{"MixedIdentityOfANumberNeverGivenSkipsBoth", Chip::MixedOwnSerial,
                                    "holds a mix of this identity and another", Answer::Ok, Outcome::SkippedWithTheChips},
                      // The pump booked before it, made in the same month, begins as this identity
                      // does: it is that pump whole, no mix.
                      NotProgrammed{"APumpTheBookHoldsIsNoMix", Chip::Booked, "it holds another production identity", Answer::Yes,
                                    Outcome::Booked},
                      NotProgrammed{"UnreadableChipIsBooked", Chip::Unreadable, "the pump on the programmer cannot be read",
                                    Answer::Yes, Outcome::Booked},
                      NotProgrammed{"UnreadableChipSkipsTheNumber", Chip::Unreadable, "the pump on the programmer cannot be read",
                                    Answer::No, Outcome::Skipped},
                      NotProgrammed{"UnreadableChipIsAskedAgain", Chip::Unreadable, "the pump on the programmer cannot be read",
                                    Answer::Cancel, Outcome::Pending},
                      NotProgrammed{"FolderOfAnotherMonitorsSequenceCountsAsUnreadable", Chip::FolderBusy,
                                    "the pump on the programmer cannot be read", Answer::No, Outcome::Skipped}),
    [](const ::testing::TestParamInfo<NotProgrammed> &info) { return std::string(info.param.name); });

// The run stopped after avrdude had begun: its new pump's marker line stands, and the pump may hold
// the identity with its EEPROM after it cut. Whatever the operator says first and whatever the chip
// shows, booking the number is offered beside skipping it, with the cut named, and skipping comes
// first: a box answered by its default books no pump with erased calibration.
struct CutPending {
    const char *name;
    Answer first;          // to "was the pump programmed with it?"
    bool chipholdsit;      // else the chip reads erased
    const char *head;      // the book-or-skip box begins so
    Answer answer;         // to it
    Outcome outcome;
};
void PrintTo(const CutPending &c, std::ostream *os) { *os << c.name; }

class ProductionCutPending : public Production, public ::testing::WithParamInterface<CutPending> {};

TEST_P(ProductionCutPending, OffersSkippingFirst)
{
    const CutPending &k = GetParam();
    QString pending = lastusedline;
    pending.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x24")).replace(QStringLiteral("-01-23-14"), QStringLiteral("-01-24-14"));
    writefile(sb::pendingfile(), pending.toLatin1() + "\r\n");
    writedata(QStringLiteral("avrdude/upgradeunderway.sys"),
              "pump 43 22 12 01 24 14 00 0A: production of Brevok LN2 pump begun 14-12-2022 10:00:00\r\n");
    if (k.chipholdsit)
        chipeeprom.replace(0x80, 8, QByteArray::fromHex("432212012414000a"));
    const QString question = QStringLiteral("a production run did not end");
    script.answer(question, {k.first});
    const QString cut = QStringLiteral("its production run stopped after avrdude had begun: its EEPROM after the identity may be "
                                       "cut (erased calibration)");
    script.answer(cut, {k.answer});
    start();
    ASSERT_TRUE(waitfor([&] { return script.count(cut) > 0; })) << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(script.shown.filter(question).value(0).contains(
        QStringLiteral("the run stopped after avrdude had begun: the pump's EEPROM after the identity may be cut")));
    const QString box = script.shown.filter(cut).value(0);
    EXPECT_TRUE(box.startsWith(QString::fromLatin1(k.head))) << qPrintable(box);
    EXPECT_TRUE(box.contains(cut + QStringLiteral("\r\n\r\n") + pending + QStringLiteral("\r\n\r\nYes: skip the number")))
        << qPrintable(box);
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    if (k.outcome == Outcome::Skipped)
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"),
                                      QStringLiteral("; skipped, not known to be in a pump: ") + pending.mid(10), lastusedline}));
    else
        EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastusedline, pending}));
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionCutPending,
    ::testing::Values(
        CutPending{"ChipHoldsItNotProgrammedSaidSkippedByDefault", Answer::No, true,
                   "the pump on the programmer holds this identity, its serial number is not freed:\r\n\r\npump on the "
                   "programmer = C 22 12 01 24 14 00 0A",
                   Answer::Yes, Outcome::Skipped},
        CutPending{"ChipHoldsItProgrammedSaidSkippedByDefault", Answer::Yes, true,
                   "the pump on the programmer holds this identity", Answer::Yes, Outcome::Skipped},
        CutPending{"ProgrammedSaidErasedChipSkippedByDefault", Answer::Yes, false,
                   "the pump was programmed with it, you say:\r\n\r\npump on the programmer = FF FF FF FF FF FF FF FF",
                   Answer::Yes, Outcome::Skipped},
        CutPending{"ErasedChipSkippedByDefault", Answer::No, false,
                   "the pump on the programmer does not hold this serial number, but it may still be the pump of that run: its "
                   "identity names no pump",
                   Answer::Yes, Outcome::Skipped},
        CutPending{"ChipHoldsItBookedAsProgrammedWhole", Answer::No, true, "the pump on the programmer holds this identity",
                   Answer::No, Outcome::Booked}),
    [](const ::testing::TestParamInfo<CutPending> &info) { return std::string(info.param.name); });

// Left pending and deferred ("ask again"), an identity stops every production run: a run for
// the next serial number would write its own line over it and remove the file at its end, and
// the pump that has the deferred number would be recorded nowhere. Once answered, runs go.
TEST_F(Production, ADeferredPendingIdentityStopsTheNextRunUntilAnswered)
{
    QString pending = lastusedline;
    pending.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x24")).replace(QStringLiteral("-01-23-14"), QStringLiteral("-01-24-14"));
    const QByteArray pendingfile = pending.toLatin1() + "\r\n";
    writefile(sb::pendingfile(), pendingfile);
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    script.answer(question, {Answer::Cancel, Answer::Yes});
    start();
    ASSERT_TRUE(waitfor([&] { return script.count(question) == 1; }));
    // "+1" from the open line stepped over the pending number.
    ASSERT_EQ(brasko->serialLbox->text(), QStringLiteral("0x25"));
    brasko->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("a production run did not end: open the production window again to say what "
                                          "became of that pump\r\n\r\n")
                           + pending),
              1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
    EXPECT_EQ(readfile(sb::pendingfile()), pendingfile);
    EXPECT_TRUE(brasko->isVisible());

    // The window opened again, the pump said to be programmed: its line is booked, and the
    // window goes on from it.
    core::shared().forms.unload(QStringLiteral("braskoform"));
    brasko = core::shared().forms.touchAs<firmware::braskoform>(QStringLiteral("braskoform"));
    brasko->show();
    ASSERT_TRUE(waitfor([&] { return script.count(question) == 2; }));
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    ASSERT_EQ(brasko->serialLbox->text(), QStringLiteral("0x24"));
    brasko->plus1serinr_Click();
    brasko->portcombo->setCurrentText(QStringLiteral("COM2"));
    const QString line = brasko->serialstringbox->text();
    ASSERT_TRUE(line.contains(QStringLiteral("0x01,0x25"))) << qPrintable(line);
    brasko->progpumpbutton_Click();
    // The chip on the programmer was read at the answer (it holds no mix of two identities), then
    // the run.
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::EepromRead, AvrdudeRun::SignatureRead, AvrdudeRun::Everything}))
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(pendingduringrun, line);
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastusedline, QStringLiteral("; ") + pending, line}));
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
}

// avrdude ran and failed (a fuse or lock-bit verify, a lost programmer): the EEPROM, and the
// identity in it, may be written. The identity stays pending, a box says so, the production
// window comes back and asks what became of the pump; until answered, its serial number is
// refused to the next run.
TEST_F(Production, AFailureOnceAvrdudeRanKeepsTheIdentityPending)
{
    start();
    verdict = 1;
    const QString line = brasko->serialstringbox->text();
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    script.answer(question, {Answer::Cancel, Answer::No});
    brasko->progpumpbutton_Click();
    EXPECT_EQ(runs, (QList<AvrdudeRun>{AvrdudeRun::SignatureRead, AvrdudeRun::Everything}));
    EXPECT_EQ(script.count(QStringLiteral("programming NOT succeeded, but the pump may hold this identity already:\r\n") + line), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(sb::pendingline(), line);
    EXPECT_EQ(readfile(sb::serialnrfile()), bookfile);
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_TRUE(brasko->isVisible());
    ASSERT_TRUE(waitfor([&] { return script.count(question) == 1; }));

    // Asked later: the next run for that number is refused and programs nothing.
    runs.clear();
    brasko->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("this serial number went to a pump in a production run that did not end:\r\n") + line), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(runs.isEmpty());

    // Opened again, the pump said not to hold it; but the chip on the programmer is erased, as
    // the run's own chip erase leaves it, and cannot show it: the number is skipped, not freed.
    // (The run stopped after avrdude had begun: skipping is the box's first answer.)
    script.answer(QStringLiteral("its identity names no pump"), {Answer::Yes});
    core::shared().forms.unload(QStringLiteral("braskoform"));
    brasko = core::shared().forms.touchAs<firmware::braskoform>(QStringLiteral("braskoform"));
    brasko->show();
    ASSERT_TRUE(waitfor([&] { return script.count(question) == 2 && !QFile::exists(sb::pendingfile()); }));
    EXPECT_EQ(script.count(QStringLiteral("its identity names no pump")), 1) << qPrintable(script.shown.join("\n|"));
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; skipped, not known to be in a pump: ") + line.mid(10),
                                  lastusedline}));
    EXPECT_TRUE(waitfor([] { return !core::shared().link.nopump; }));
}

// A monitor without a pump link makes none when its run ends without taking one down: a driver
// started then would search the ports, the programmer's among them.
struct Linkless {
    const char *name;
    std::function<void(Production &)> setup;
    const char *box;
};
void PrintTo(const Linkless &c, std::ostream *os) { *os << c.name; }

class ProductionWithoutLink : public Production, public ::testing::WithParamInterface<Linkless> {};

TEST_P(ProductionWithoutLink, StartsNoDriver)
{
    start();
    GetParam().setup(*this);
    core::shared().link.nopump = true;
    const int created = connections.created;
    brasko->progpumpbutton_Click();
    EXPECT_GE(script.count(QString::fromLatin1(GetParam().box)), 1) << qPrintable(script.shown.join(QStringLiteral("\n|")));
    EXPECT_EQ(connections.created, created);
    EXPECT_FALSE(firmware::programmerwindow()->log().text().contains(QStringLiteral("restoring driver")));
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(main()->isEnabled());
    EXPECT_TRUE(brasko->isVisible());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionWithoutLink,
    ::testing::Values(Linkless{"RefusedByAnotherMonitor",
                               [](Production &p) {
                                   p.othersequence = std::make_unique<firmware::FolderLock>(p.datafile(QStringLiteral("avrdude")));
                                   ASSERT_TRUE(p.othersequence->tryLock());
                               },
                               "another monitor is programming a pump on this computer"},
                      Linkless{"RefusedByAFolderThatCannotBeLocked",
                               [](Production &p) {
                                   ASSERT_TRUE(QDir().mkpath(p.datafile(QStringLiteral("avrdude/")
                                                                        + firmware::FolderLock::lockfilename())));
                               },
                               "the firmware folder cannot be locked"},
                      Linkless{"CancelAtSure", [](Production &p) { p.script.answer(QStringLiteral("are you SURE"), {Answer::Cancel}); },
                               "are you SURE"}),
    [](const ::testing::TestParamInfo<Linkless> &info) { return std::string(info.param.name); });

struct Failure {
    const char *name;
    std::function<void(Production &)> setup;
    const char *box;                       // a box holding this is shown
    QList<AvrdudeRun> runs;                // the runs made
    bool untouched = false;                // refused before any file of the firmware folder changed
};

void PrintTo(const Failure &f, std::ostream *os)
{
    *os << f.name;
}

class ProductionFailure : public Production, public ::testing::WithParamInterface<Failure> {};

TEST_P(ProductionFailure, BooksNothing)
{
    start();
    GetParam().setup(*this);
    const QByteArray before = readfile(sb::serialnrfile());
    const QMap<QString, QByteArray> folder = firmwarefiles();
    brasko->progpumpbutton_Click();
    EXPECT_GE(script.count(QString::fromLatin1(GetParam().box)), 1) << qPrintable(script.shown.join(QStringLiteral("\n|")));
    EXPECT_EQ(runs, GetParam().runs);
    if (GetParam().untouched) {
        EXPECT_EQ(firmwarefiles(), folder);
    }
    expectnothingbooked(before);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_TRUE(QFile::exists(datafile(QStringLiteral("avrdude/thispumpcalibr.sys"))));
    EXPECT_TRUE(waitfor([] { return !core::shared().link.nopump; }));
}

const QList<AvrdudeRun> signatureonly = {AvrdudeRun::SignatureRead};

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionFailure,
    ::testing::Values(
        // Each refusal says what to do next.
        Failure{"NoProgrammer", [](Production &p) { p.programmer = false; },
                "abort \r\nto go on: the programmer AVR-STK500 on COM2 did not answer: check it, its cable to the pump and the "
                "pump's power, then \"put in file and in pump\" again; nothing was written to the pump",
                signatureonly},
        Failure{"NoOpenLine", [](Production &) { writefile(sb::serialnrfile(), "; the pumps\r\n"); },
                "no open string found in SerialNr.inc", {}, true},
        Failure{"AnotherMonitorsSequence",
                [](Production &p) {
                    p.othersequence = std::make_unique<firmware::FolderLock>(p.datafile(QStringLiteral("avrdude")));
                    ASSERT_TRUE(p.othersequence->tryLock());
                },
                "another monitor is programming a pump on this computer\r\nto go on: let that monitor finish its upgrade or "
                "production run, or close it, then start again; nothing was changed here",
                {}, true},
        // The image changed after the patch (another program, a second monitor of an older
        // kind): what avrdude would write is not what the book would say.
        Failure{"AnotherIdentityInTheImage",
                [](Production &p) {
                    p.script.onshow = [&p](const QString &text) {
                        if (!text.contains(QStringLiteral("last chance")))
                            return;
                        QByteArray eeprom(0x400, '\x11');
                        eeprom.replace(0x80, 8, QByteArray::fromHex("43221201251400" "0a"));
                        writefile(p.datafile(QStringLiteral("avrdude/BraskoEeprom.eep")), firmware::emitIntelHex(eeprom));
                    };
                },
                "BraskoEeprom.eep holds the identity C 22 12 01 25 14 00 0A, SerialNr.inc would book C 22 12 01 24 14 00 0A"
                "\r\nnothing programmed, nothing booked\r\nto go on: check the identity boxes of the production window",
                signatureonly},
        // Another monitor books meanwhile: the run waits for it, then gives up before programming.
        Failure{"SerialNrIncLocked",
                [](Production &p) {
                    p.otherbooking = std::make_unique<QLockFile>(sb::lockfilepath());
                    ASSERT_TRUE(p.otherbooking->tryLock(0));
                },
                "SerialNr.inc is in use by another monitor", {}, true},
        Failure{"SerialNrIncFolderReadOnly",
                [](Production &p) {
                    ASSERT_TRUE(QFile::setPermissions(QFileInfo(sb::serialnrfile()).absolutePath(),
                                                      QFile::ReadOwner | QFile::ExeOwner));
                    p.readonly = std::make_unique<WithoutWriteOverride>();
                },
                "SerialNr.inc cannot be written", {}, true},
        Failure{"DuplicateSerial", [](Production &p) { p.brasko->min1serinum_Click(); }, "already in SerialNr.inc", {}, true},
        Failure{"MissingFuseFile",
                [](Production &p) {
                    QFile::remove(QDir(sb::firmwareroot()).filePath(QStringLiteral("version8_63/AAversiFuseHfile.hex")));
                    (void)p;
                },
                "dumFuseH500.hexmissing, aborting", {}},
        Failure{"InvalidField", [](Production &p) { p.brasko->serialLbox->setText(QStringLiteral("0x1;0")); },
                "serialL is not valid", {}, true},
        Failure{"NoPort", [](Production &p) { p.brasko->portcombo->setCurrentIndex(0); }, "no programmer port chosen", {}, true},
        Failure{"CancelAtSure", [](Production &p) { p.script.answer(QStringLiteral("are you SURE"), {Answer::Cancel}); },
                "are you SURE", {}},
        Failure{"CancelAtProgrammer",
                [](Production &p) { p.script.answer(QStringLiteral("is connected to COM2"), {Answer::Cancel}); },
                "is connected to COM2", {}},
        Failure{"CancelAtLastChance",
                [](Production &p) { p.script.answer(QStringLiteral("last chance"), {Answer::Cancel}); }, "last chance",
                signatureonly}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

} // namespace
} // namespace fwtest
