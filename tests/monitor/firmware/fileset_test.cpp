/*
 * Tests how file names derive from a package name, how a typed answer picks one of several
 * packages, and how FileSetSelector finds, extracts and names a package's files in a temporary
 * folder. Before each test the Selection fixture installs a stepping clock and queued dialogs, and
 * it removes them afterwards, so selections run without real waits or windows. Its hooks append to
 * `shown` in the order the selector calls them, which lets tests check that order. makePackage
 * writes a 240-byte header of six 40-byte slots, each with a little-endian start and length,
 * followed by the entries the slots point to.
 */
#include "dialogs.h"
#include "fileset.h"
#include "modelline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::FileSet;
using firmware::FileSetSelector;
using firmware::TextLog;

TEST(FileSetNames, ComeFromThePackageName)
{
    FileSet set;
    // One package name yields every derived name: the fuse and lock names put PFuseH, PFuseL and
    // PLock where the package name has Pump, and the serial token is the part after Pump.
    firmware::deriveFileNames("BrevokPump8_63.pak", set);
    EXPECT_EQ(QStringList({set.hexfilename, set.eepfilename, set.calibsysfilename, set.fusehfilename,
                           set.fuselfilename, set.lockfilename, set.ThisEEpromfile, set.sernr}),
              QStringList({"BrevokPump8_63.hex", "BrevokPump8_63.eep", "BrevokPump8_63.sys", "BrevokPFuseH8_63.hex",
                           "BrevokPFuseL8_63.hex", "BrevokPLock8_63.hex", "thiseeprom.eep", "8_63"}));
    // With a leading 0 the expected serial keeps only the part after the underscore.
    firmware::deriveFileNames("BrevokPump0_63.pak", set);
    EXPECT_EQ(set.sernr, QStringLiteral("63"));
    firmware::deriveFileNames("BrevokPumpX_YZ.pak", set);   // no digit: the token stays
    EXPECT_EQ(set.sernr, QStringLiteral("63"));
    // The lock name is rebuilt from the kept serial, so it carries "63" with no major digit in
    // front.
    EXPECT_EQ(set.lockfilename, QStringLiteral("BrevokPLock63.hex"));

    // Each pair is the package chosen before and the expected device name; the empty name and the
    // all-lower-case name both fall back to " apparatus ", so the lookup does not ignore letter
    // case.
    struct Device { const char *previous; const char *name; };
    for (const Device d : {Device{"", " apparatus "}, Device{"BrevokPump8_63.pak", "Brevok LN2 pump"},
                           Device{"Brevokcontr1_20.pak", "Brevok J70 controller"},
                           Device{"Pumpcontr.pak", "Brevok J70 controller"}, Device{"brevokpump.pak", " apparatus "}})
        EXPECT_EQ(firmware::deviceNameFor(d.previous), QLatin1String(d.name)) << d.previous;

    // A three-digit version splits into major and minor, so 863 gives 8 and 63; 0 and 1000 fall
    // outside that form and give an empty name.
    EXPECT_EQ(firmware::versionBaseName(863), QStringLiteral("BrevokPump8_63"));
    EXPECT_EQ(firmware::versionBaseName(0), QString());
    EXPECT_EQ(firmware::versionBaseName(1000), QString());
}

TEST(FileSetChoice, TheAnswerChoosesOneOrNone)
{
    // The cases are offered three packages. A leading number is taken even with text after it,
    // fractions round (0.6 to 1, while 1.5 and 2.5 both give 2), and anything outside 1..3, no
    // number at all, or a cancelled dialog (nullopt) gives 0, meaning none.
    struct Case { std::optional<QString> answer; int chosen; };
    const Case cases[] = {
        {"2", 2}, {" 2", 2}, {"2 please", 2}, {"0.6", 1}, {"1.5", 2}, {"2.5", 2}, {"3", 3},
        {"0", 0}, {"", 0}, {std::nullopt, 0}, {"4", 0}, {"3.6", 0}, {"-1", 0}, {"x", 0}, {"-0.4", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firmware::packageChoice(c.answer, 3), c.chosen) << c.answer.value_or("<cancelled>").toStdString();
    // Packages are numbered from 1 in list order, with CRLF line ends and blank lines before the
    // prompt.
    EXPECT_EQ(firmware::packageChoicePrompt({"A.pak", "B.pak", "C.pak"}),
              QStringLiteral("multiple versions detected\r\n\r\n 1  =  A.pak\r\n 2  =  B.pak\r\n 3  =  C.pak\r\n"
                             "\r\n\r\n\r\n      enter number "));
}

// A firmware folder with packages made by the test.
class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Code under test reaches the clock and the dialogs through these platform setters, so the
        // fakes must be in place before any selector is built.
        platform::setClock(&clock);
        platform::setDialogs(&dialogs);
    }
    void TearDown() override
    {
        // Cleared so that no later test uses fakes owned by a fixture that is already destroyed.
        platform::setClock(nullptr);
        platform::setDialogs(nullptr);
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    void write(const QString &name, const QByteArray &data) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        // A missing file reads as "<missing>", so a test can compare absence the same way it
        // compares content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The six entries hold "<tag> hex", "<tag> eep", ... ; an empty list entry makes none.
    void makePackage(const QString &name, const QByteArray &tag, bool withList = true) const
    {
        // Six slots of 40 bytes make up the 240 header bytes; the rest of each slot stays spaces.
        QByteArray header(240, ' ');
        QByteArray data;
        const char *kinds[] = {"hex", "eep", "sys", "fuseh", "fusel", "lock"};
        for (int slot = 0; slot < 6; ++slot) {
            // Slot 2 holds the sys list; withList false gives it a length of 0 but still a valid
            // start.
            const QByteArray entry = slot == 2 && !withList ? QByteArray() : tag + ' ' + kinds[slot];
            // Starts count from 1, so 241 is the first byte after the header. With tag "863", the
            // entry "863 hex" (7 bytes) starts at 241 and "863 eep" starts at 248.
            qToLittleEndian<qint32>(241 + int(data.size()), header.data() + slot * 40 + 30);
            qToLittleEndian<qint32>(int(entry.size()), header.data() + slot * 40 + 34);
            data += entry;
        }
        write(name, header + data);
    }
    // A new selector is built for each call, so anything that lasts from one call to the next
    // lives in set and in the folder.
    FileSetSelector selector() { return FileSetSelector(set, dir.path(), &avr, &boot, hooks); }

    testsupport::SteppingClock clock;
    platform::QueuedDialogs dialogs;
    QTemporaryDir dir;
    FileSet set;
    TextLog avr;
    TextLog boot;
    QStringList shown;
    // The hooks are for the folder shown, a busy line, the busy window closing and the names
    // chosen; the fifth one is left empty.
    FileSetSelector::Hooks hooks{[this](const QString &f) { shown << "folder " + f; },
                                 [this](const QString &l) { shown << "busy " + l; }, [this] { shown << "busy closed"; },
                                 [this](const FileSet &s) { shown << "names " + s.eepfilename; }, {}};
};

TEST_F(Selection, OnePackageIsTakenWithoutAQuestion)
{
    makePackage("BrevokPump8_63.pak", "863");
    selector().haalfilenamenenextract(0, QString());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(set.pakfilename, QStringLiteral("BrevokPump8_63.pak"));
    EXPECT_EQ(set.eepfilename, QStringLiteral("BrevokPump8_63.eep"));
    // The device name comes from the package chosen before this call, and the fixture's set starts
    // with none.
    EXPECT_EQ(set.devicename, QStringLiteral(" apparatus "));   // from the package chosen before: none
    EXPECT_EQ(read("BrevokPFuseL8_63.hex"), QByteArray("863 fusel"));
    EXPECT_EQ(read("thiseeprom.eep"), QByteArray("863 eep"));
    EXPECT_EQ(avr.text(), QStringLiteral("extracting files from BrevokPump8_63.pak\r\nunpacking:BrevokPump8_63.hex\r\n"
                                         "unpacking:BrevokPump8_63.eep\r\nunpacking:BrevokPump8_63.sys\r\n"
                                         "unpacking:BrevokPFuseH8_63.hex\r\nunpacking:BrevokPFuseL8_63.hex\r\n"
                                         "unpacking:BrevokPLock8_63.hex\r\n"));
    // The names hook fires before the busy window closes.
    EXPECT_EQ(shown, (QStringList{"folder " + dir.path(), "busy extracting file from: BrevokPump8_63.pak",
                                  "names BrevokPump8_63.eep", "busy closed"}));
    // The next selection names the device from this one.
    selector().haalfilenamenenextract(0, QString());
    // The second call sees the package chosen by the first, so it now gets a specific device name.
    EXPECT_EQ(set.devicename, QStringLiteral("Brevok LN2 pump"));
}

TEST_F(Selection, SeveralPackagesAskAndEveryOneIsListed)
{
    // The two-digit numbers keep list order equal to number order, which puts package 31 last.
    for (int i = 1; i <= 31; ++i)
        makePackage(QStringLiteral("BrevokPump8_%1.pak").arg(i, 2, 10, QLatin1Char('0')), QByteArray::number(i));
    // The answer is queued before the call, and the input dialog takes it when it asks.
    dialogs.queueInput(QStringLiteral("31"));
    selector().haalfilenamenenextract(0, QString());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("select .pak file"));
    EXPECT_TRUE(dialogs.shown()[0].text.contains(" 31  =  BrevokPump8_31.pak\r\n"));
    EXPECT_EQ(set.pakfilename, QStringLiteral("BrevokPump8_31.pak"));
    EXPECT_EQ(read("thiseeprom.eep"), QByteArray("31 eep"));

    // Declined: no set.
    dialogs.queueInput(QStringLiteral("32"));
    // With 31 packages, 32 is out of range; the choice is none, and the names from the earlier
    // pick are cleared.
    selector().haalfilenamenenextract(0, QString());
    EXPECT_TRUE(set.pakfilename.isEmpty());
    EXPECT_TRUE(set.eepfilename.isEmpty());
}

TEST_F(Selection, NothingToChoose)
{
    // With nothing found, the log names no package, and only the names and busy-closed hooks fire.
    selector().haalfilenamenenextract(0, QString());   // an empty folder
    EXPECT_TRUE(set.eepfilename.isEmpty());
    EXPECT_EQ(avr.text(), QStringLiteral("extracting files from "));
    EXPECT_EQ(shown, (QStringList{"names ", "busy closed"}));
    write("other.txt", "x");
    // A name left from an earlier call must not survive a selection that finds no package.
    set.eepfilename = "stale.eep";
    selector().haalfilenamenenextract(0, QString());   // files, but no package
    EXPECT_TRUE(set.eepfilename.isEmpty());
    // A package whose slots point outside it.
    write("BrevokPump8_63.pak", QByteArray(100, '\x7f'));
    selector().haalfilenamenenextract(0, QString());
    EXPECT_EQ(set.pakfilename, QStringLiteral("BrevokPump8_63.pak"));
    EXPECT_TRUE(set.eepfilename.isEmpty());
}

// Which list the upgrade reads: the running version's own, whenever it is there.
TEST_F(Selection, TheRunningVersionsListBecomesThisVerEEcal)
{
    // Each case sets up the folder for one upgrade from the running version to the 8_63 package
    // and gives what ThisVerEEcal.sys and the calibration name must be afterwards.
    struct Case {
        const char *name;
        int version;
        QByteArray thisVerBefore;     // empty: none
        bool ownList;                 // BrevokPump8_62.sys in the folder
        bool ownPackage;              // BrevokPump8_62.pak in the folder
        QByteArray thisVerAfter;      // empty: none
        const char *calibsys;
    };
    const Case cases[] = {
        {"old copy replaced by the own list", 862, "from 8.55", true, false, "862 own", "ThisVerEEcal.sys"},
        {"made from the own list", 862, "", true, false, "862 own", "ThisVerEEcal.sys"},
        {"made from the own package", 862, "", false, true, "862 sys", "ThisVerEEcal.sys"},
        {"nothing of the version", 862, "", false, false, "", "BrevokPump8_63.sys"},
        {"no version, copy kept", 0, "from 8.55", true, false, "from 8.55", "ThisVerEEcal.sys"},
    };
    for (const Case &c : cases) {
        QTemporaryDir fresh;
        // After the swap, the fixture's dir is a new empty folder, and the folder of the previous
        // case is deleted when fresh goes out of scope.
        dir.swap(fresh);
        // Set, logs and dialogs are reset as well, so nothing from an earlier case reaches the
        // checks of the next.
        set = FileSet();
        avr.setText(QString());
        boot.setText(QString());
        dialogs.clear();
        makePackage("BrevokPump8_63.pak", "863");
        if (!c.thisVerBefore.isEmpty())
            write("ThisVerEEcal.sys", c.thisVerBefore);
        if (c.ownList)
            write("BrevokPump8_62.sys", "862 own");
        if (c.ownPackage) {
            makePackage("BrevokPump8_62.pak", "862");
            // The 8_62 package comes first in the list, so answer 2 picks the 8_63 target.
            dialogs.queueInput(QStringLiteral("2"));   // the target among the two packages
        }
        selector().haalfilenamenEEN(c.version);
        EXPECT_EQ(read("ThisVerEEcal.sys"), c.thisVerAfter.isEmpty() ? QByteArray("<missing>") : c.thisVerAfter) << c.name;
        EXPECT_EQ(set.calibsysfilename, QLatin1String(c.calibsys)) << c.name;
        EXPECT_EQ(set.newcalibsysfilename, QStringLiteral("BrevokPump8_63.sys")) << c.name;
        EXPECT_EQ(set.eepfilename, QStringLiteral("BrevokPump8_63.eep")) << c.name;
        EXPECT_EQ(read("thiseeprom.eep"), QByteArray("863 eep")) << c.name;
        // Both logs must name the copy exactly when the calibration list used is ThisVerEEcal.sys.
        const bool usesCopy = QLatin1String(c.calibsys) == QLatin1String("ThisVerEEcal.sys");
        EXPECT_EQ(avr.text().endsWith("using eepromdata from ThisVerEEcal.sys   \r\n"), usesCopy) << c.name;
        EXPECT_EQ(boot.text().endsWith("using eepromdata ThisVerEEcal.sys   \r\n"), usesCopy) << c.name;
    }
    // A list of another letter case is not the version's list.
    QTemporaryDir fresh;
    dir.swap(fresh);
    set = FileSet();
    makePackage("BrevokPump8_63.pak", "863");
    // Only the exact name of the running version counts, so this file does not become the copy.
    write("brevokpump8_62.sys", "wrong case");
    selector().haalfilenamenEEN(862);
    EXPECT_EQ(read("ThisVerEEcal.sys"), QByteArray("<missing>"));
    EXPECT_EQ(set.calibsysfilename, QStringLiteral("BrevokPump8_63.sys"));
}

TEST_F(Selection, APackageWithoutItsListLeavesNoListToCopy)
{
    // This package has an empty sys entry.
    makePackage("BrevokPump8_63.pak", "863", false);
    set.newcalibsysfilename = "BrevokPump8_50.sys";   // from an earlier preparation of this run
    write("BrevokPump8_50.sys", "old");
    // Version 0 gives no own list, so newcalibsysfilename must come from this package, not from
    // the name set before.
    selector().haalfilenamenEEN(0);
    // The entry is there but empty: a list of nothing is still the package's list.
    EXPECT_EQ(set.newcalibsysfilename, QStringLiteral("BrevokPump8_63.sys"));
    // The earlier list file is left as it was.
    EXPECT_EQ(read("BrevokPump8_50.sys"), QByteArray("old"));
}

} // namespace
