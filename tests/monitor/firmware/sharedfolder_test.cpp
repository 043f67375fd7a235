// What monitors on one computer share in the firmware folder: the per-pump markers of
// interrupted upgrades, the pumps' own calibration backups, the lock that lets one monitor at a
// time run a firmware sequence, and the files replaced whole.
#include "filebytes.h"
#include "folderlock.h"
#include "pumpbackups.h"
#include "identitytext.h"
#include "upgrademarkers.h"

#include "replacefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "qtprint.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace mk = firmware::markers;

const QByteArray PumpA = QByteArray::fromHex("4319060042210102");
const QByteArray PumpB = QByteArray::fromHex("4319060043210102");

class Markers : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("upgradeunderway.sys")); }
    QTemporaryDir dir;
};

TEST_F(Markers, EachPumpHasItsOwnLine)
{
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A")).ok());
    ASSERT_TRUE(mk::add(path(), PumpB, QStringLiteral("upgrade of B")).ok());
    // A second add of the same pump keeps the line it has.
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A again")).ok());
    EXPECT_EQ(readFile(path()), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n"
                                "pump 43 19 06 00 43 21 01 02: upgrade of B\r\n");
    const QList<mk::Marker> standing = mk::read(path());
    ASSERT_EQ(standing.size(), 2);
    EXPECT_TRUE(mk::names(standing.at(0), PumpA));
    EXPECT_TRUE(mk::names(standing.at(1), PumpB));

    // B's line goes, A's stays; the file goes with the last line.
    ASSERT_TRUE(mk::remove(path(), PumpB).ok());
    EXPECT_EQ(readFile(path()), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    ASSERT_TRUE(mk::remove(path(), PumpB).ok());
    EXPECT_EQ(readFile(path()), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    ASSERT_TRUE(mk::remove(path(), PumpA).ok());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(mk::read(path()).isEmpty());
}

// A pump whose identity names none (erased or cleared) is every such pump: its line names no pump,
// each upgrade of one adds a line of its own, and only the upgrade that added it takes it away.
TEST_F(Markers, ALineOfAnIdentityThatNamesNoPumpIsTheUpgradesOwn)
{
    const QByteArray erased(8, '\xff');
    mk::UpgradeMark first, second;
    QString why;
    ASSERT_TRUE(first.mark(path(), erased, QStringLiteral("upgrade 1"), &why)) << why.toStdString();
    ASSERT_TRUE(second.mark(path(), erased, QStringLiteral("upgrade 2"), &why)) << why.toStdString();
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A")).ok());
    EXPECT_EQ(readFile(path()), "pump FF FF FF FF FF FF FF FF: upgrade 1\r\n"
                                "pump FF FF FF FF FF FF FF FF: upgrade 2\r\n"
                                "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    const QList<mk::Marker> standing = mk::read(path());
    ASSERT_EQ(standing.size(), 3);
    EXPECT_FALSE(standing.at(0).pump);
    EXPECT_FALSE(mk::names(standing.at(0), erased));
    // Another blank pump programmed whole takes only its own line; so does a remove by identity.
    ASSERT_TRUE(mk::remove(path(), erased).ok());
    ASSERT_TRUE(second.unmark(path(), true).ok());
    EXPECT_EQ(readFile(path()), "pump FF FF FF FF FF FF FF FF: upgrade 1\r\n"
                                "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    // A's upgrade, its line standing from an earlier one, leaves it until A is programmed whole.
    mk::UpgradeMark ofA;
    ASSERT_TRUE(ofA.mark(path(), PumpA, QStringLiteral("upgrade of A again"), &why));
    EXPECT_FALSE(ofA.marked());
    ASSERT_TRUE(ofA.unmark(path(), false).ok());
    EXPECT_EQ(mk::read(path()).size(), 2);
    ASSERT_TRUE(ofA.unmark(path(), true).ok());
    ASSERT_TRUE(first.unmark(path(), false).ok());
    EXPECT_FALSE(QFile::exists(path()));
}

// A marker that names no pump may be any pump's: it stays whatever the pumps' lines do. A file
// that stands empty marks every pump already: nothing is written into it.
struct Unnamed {
    const char *name;
    QByteArray file;
    int withA;          // markers read while pump A's line was added
    QByteArray after;   // the file after pump A's line was added and removed again
    const char *told;   // how a box names it
};
void PrintTo(const Unnamed &c, std::ostream *os) { *os << c.name; }

class UnnamedMarker : public Markers, public ::testing::WithParamInterface<Unnamed> {};

TEST_P(UnnamedMarker, StaysAndNamesNoPump)
{
    const Unnamed &c = GetParam();
    writeFile(path(), c.file);
    const QList<mk::Marker> standing = mk::read(path());
    ASSERT_EQ(standing.size(), 1);
    EXPECT_FALSE(standing.at(0).pump);
    EXPECT_EQ(mk::describe(path(), standing.at(0)), QLatin1String(c.told));
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A")).ok());
    EXPECT_EQ(mk::read(path()).size(), c.withA);
    ASSERT_TRUE(mk::remove(path(), PumpA).ok());
    EXPECT_EQ(readFile(path()), c.after);
    ASSERT_EQ(mk::read(path()).size(), 1);
    EXPECT_FALSE(mk::read(path()).at(0).pump);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnnamedMarker,
    ::testing::Values(Unnamed{"Empty", "", 1, "", "upgradeunderway.sys stands empty, it names no pump"},
                      Unnamed{"BlankLines", "\r\n  \r\n", 1, "\r\n  \r\n", "upgradeunderway.sys stands empty, it names no pump"},
                      Unnamed{"OlderForm", "upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00\r\n", 2,
                              "upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00\r\n",
                              "upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00"},
                      Unnamed{"BadIdentity", "pump 43 19 06 0x 42 21 01 02: upgrade\r\n", 2,
                              "pump 43 19 06 0x 42 21 01 02: upgrade\r\n", "pump 43 19 06 0x 42 21 01 02: upgrade"},
                      Unnamed{"ShortIdentity", "pump 43 19 06 00 42 21 01: upgrade\r\n", 2,
                              "pump 43 19 06 00 42 21 01: upgrade\r\n", "pump 43 19 06 00 42 21 01: upgrade"}),
    [](const ::testing::TestParamInfo<Unnamed> &info) { return std::string(info.param.name); });

// The operator said a pump found in its bootloader is not the pump of a marker that names none:
// that marker goes, the lines of named pumps stay; a file that cannot be read (it may hold such
// lines) is not written.
TEST_F(Markers, AMarkerNamingNoPumpIsRemovedAloneAndNeverAFileThatCannotBeRead)
{
    writeFile(path(), "upgrade of apparatus begun\r\npump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    QList<mk::Marker> standing = mk::read(path());
    ASSERT_EQ(standing.size(), 2);
    // A line that names a pump is not one to remove so.
    ASSERT_TRUE(mk::removeunnamed(path(), standing.at(1)).ok());
    ASSERT_TRUE(mk::removeunnamed(path(), standing.at(0)).ok());
    EXPECT_EQ(readFile(path()), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");

    for (const QByteArray &empty : {QByteArray(), QByteArray("\r\n  \r\n")}) {
        writeFile(path(), empty);
        standing = mk::read(path());
        ASSERT_EQ(standing.size(), 1);
        ASSERT_TRUE(mk::removeunnamed(path(), standing.at(0)).ok());
        EXPECT_FALSE(QFile::exists(path()));
    }

    writeFile(path(), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions()));
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this account reads any file (root)";
    standing = mk::read(path());
    ASSERT_EQ(standing.size(), 1);
    EXPECT_FALSE(mk::removeunnamed(path(), standing.at(0)).ok());
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFile(path()), "pump 43 19 06 00 42 21 01 02: upgrade of A\r\n");
}

// A marker tells nothing of a pump it does not name: the EEPROM of a pump in its bootloader is
// untrusted by a line naming it or naming none, and a pump whose identity names none may be any
// marked pump.
TEST_F(Markers, MayBeOfThePumpThatItNamesOrOfAnyWhenEitherNamesNone)
{
    const struct {
        const char *name;
        QByteArray file;
        QByteArray pump;
        bool mayname;
    } cases[] = {
        {"ItsOwnLine", "pump 43 19 06 00 42 21 01 02: upgrade\r\n", PumpA, true},
        {"AnotherPumpsLine", "pump 43 19 06 00 42 21 01 02: upgrade\r\n", PumpB, false},
        {"ALineNamingNoPump", "upgrade of apparatus begun\r\n", PumpB, true},
        {"AnEmptyFile", "", PumpB, true},
        {"AnotherPumpsLineAndABlankPump", "pump 43 19 06 00 42 21 01 02: upgrade\r\n", QByteArray(8, '\xff'), true},
        {"AnotherPumpsLineAndAPartlyErasedPump", "pump 43 19 06 00 42 21 01 02: upgrade\r\n",
         QByteArray::fromHex("43190600ffffffff"), true},
        {"AHalfIdentitysLineAndANamedPump", "pump 43 19 06 00 FF FF FF FF: upgrade\r\n", PumpB, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), c.file);
        EXPECT_EQ(mk::anymayname(path(), c.pump), c.mayname);
    }
    QFile::remove(path());
    EXPECT_FALSE(mk::anymayname(path(), PumpA));
}

// Each pump's own calibration backup beside thispumpcalibr.sys: made from what was read, replaced
// by a newer read of the same pump, and never removed while a marker names its pump.
class PumpBackups : public Markers {
protected:
    QString folder() const { return dir.path(); }
    QString named() const { return dir.filePath(QStringLiteral("thispumpcalibr.sys")); }
    QString own(const QByteArray &pump) const { return firmware::pumpbackups::path(folder(), pump); }
    static QByteArray backupof(const QByteArray &pump, const QByteArray &sensor)
    {
        QByteArray pairs;
        for (char b : pump)
            pairs += QByteArray(1, b).toHex().toUpper() + ' ';
        return "re 80 8;sernr*" + pairs + "\r\nre 1c0 2;sensor*" + sensor + " \r\n";
    }
};

// Whether eight bytes name a pump is the shared rule (every field production writes well formed);
// what does not, a box says what it is; a model byte that is no letter shows in hexadecimal.
TEST(PumpIdentity, WhatNamesAPumpAndHowItShows)
{
    const struct {
        QByteArray identity;
        bool names;
        const char *told;
    } cases[] = {
        {QByteArray::fromHex("4319060042210102"), true, "C 19 06 00 42 21 01 02"},
        {QByteArray(8, '\xff'), false, "FF FF FF FF FF FF FF FF (erased: it names no pump)"},
        {QByteArray(8, '\0'), false, "00 00 00 00 00 00 00 00 (cleared: it names no pump)"},
        {QByteArray::fromHex("43190600ffffffff"), false, "C 19 06 00 FF FF FF FF (partly erased: it names no pump)"},
        {QByteArray::fromHex("43ffffffffffffff"), false, "C FF FF FF FF FF FF FF (partly erased: it names no pump)"},
        {QByteArray::fromHex("ffffffffffffff01"), false, "FF FF FF FF FF FF FF 01 (partly erased: it names no pump)"},
        {QByteArray::fromHex("00000000000000ff"), false, "00 00 00 00 00 00 00 FF (partly erased: it names no pump)"},
        {QByteArray::fromHex("ffffffffffffff00"), false, "FF FF FF FF FF FF FF 00 (partly erased: it names no pump)"},
        {QByteArray::fromHex("4319130042210102"), false, "C 19 13 00 42 21 01 02 (not as production writes it: it names no pump)"},
        {QByteArray::fromHex("4322120124140a"), false, "C 22 12 01 24 14 0A (no identity record)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(firmware::namespump(c.identity), c.names) << c.told;
        EXPECT_EQ(firmware::identityTold(c.identity), QLatin1String(c.told));
    }
}

// Bytes read may be a pump's identity cut where they read erased: every byte is the pump's or
// 0xFF. A record all erased may be any pump's.
TEST(PumpIdentity, AReadMayBeOfAPumpWhereItAgreesOnEveryByteNotErased)
{
    const struct {
        const char *read;
        bool maybe;
    } cases[] = {
        {"4319060042210102", true},  {"43190600ffffffff", true},  {"43ffffffffffffff", true},
        {"43190600422101ff", true},  {"ffffffffffffffff", true},  {"ff19060042210102", true},
        {"4319060043210102", false}, {"44190600ffffffff", false}, {"0000000000000000", false},
        {"00000000000000ff", false}, {"ffffffffffffff01", false}, {"431906", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(firmware::maybeof(QByteArray::fromHex(c.read), PumpA), c.maybe) << c.read;
}

TEST_F(PumpBackups, NamesAndIdentities)
{
    namespace pb = firmware::pumpbackups;
    EXPECT_EQ(pb::filename(PumpA), QStringLiteral("thispumpcalibr_4319060042210102.sys"));
    const struct {
        const char *text;
        QByteArray identity;   // empty: none
    } serials[] = {
        {"C 19 06 00 42 21 01 02", PumpA},
        {"C 19 06 00 42 21 01 02  ", PumpA},
        {"c 19 06 00 42 21 01 0a", QByteArray::fromHex("631906004221010a")},
        {"\xff FF FF FF FF FF FF FF", QByteArray(8, '\xff')},
        {"  19 06 00 42 21 01 02", QByteArray(" ") + QByteArray::fromHex("19060042210102")},
        {"", {}},
        {"----", {}},
        {"C 19 06 00 42 21 01", {}},
        {"C 19 06 00 4x 21 01 02", {}},
        {"C 19-06 00 42 21 01 02", {}},
    };
    for (const auto &c : serials) {
        const std::optional<QByteArray> got = pb::fromSerialText(QString::fromLatin1(c.text));
        EXPECT_EQ(got.value_or(QByteArray()), c.identity) << c.text;
    }
    writeFile(named(), backupof(PumpB, "01 02"));
    EXPECT_EQ(pb::identityOf(named()), PumpB);
    writeFile(named(), "re 1c0 2;sensor*01 02 \r\n");
    EXPECT_FALSE(pb::identityOf(named()));
    EXPECT_FALSE(pb::namesapump(named()));
    // An erased identity line is read as it stands, and names no pump.
    writeFile(named(), backupof(QByteArray(8, '\xff'), "01 02"));
    EXPECT_EQ(pb::identityOf(named()), QByteArray(8, '\xff'));
    EXPECT_FALSE(pb::namesapump(named()));
}

// Erased cells in a read: beside a backup, a cell that reads 0xFF where the backup holds another
// value; alone, a line that reads 0xFF whole (a pump's own calibration may hold a cell of 0xFF, an
// EEPROM cut erases every cell after it). The identity line is no calibration.
TEST_F(PumpBackups, ErasedCellsOfARead)
{
    namespace pb = firmware::pumpbackups;
    const QString read = dir.filePath(QStringLiteral("read.sys"));
    const QString backup = dir.filePath(QStringLiteral("backup.sys"));
    const struct {
        const char *read;     // the sensor bytes read
        const char *backup;   // its backup's ("": none)
        bool erased;
    } cases[] = {
        {"FF FF", "", true},       {"02 FF", "", false},      {"02 03", "", false},
        {"FF FF", "FF FF", false}, {"02 FF", "02 FF", false}, {"02 FF", "02 03", true},
        {"FF FF", "01 02", true},  {"01 02", "FF FF", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.read) + " / " + c.backup);
        writeFile(read, backupof(QByteArray(8, '\xff'), c.read));
        if (*c.backup)
            writeFile(backup, backupof(PumpA, c.backup));
        else
            QFile::remove(backup);
        const QStringList lines = pb::erasedlines(read, *c.backup ? backup : QString());
        EXPECT_EQ(lines.size(), c.erased ? 1 : 0) << lines.join(QStringLiteral("|")).toStdString();
        if (c.erased) {
            EXPECT_EQ(lines.value(0), QStringLiteral("re 1c0 2;sensor: ") + QString::fromLatin1(c.read));
        }
    }
}

// Which of two files was written last, as far as their times tell; a choice between two
// calibrations keeps the one not chosen under the time it was written.
TEST_F(PumpBackups, WrittenLastAndKeptUnderItsTime)
{
    namespace pb = firmware::pumpbackups;
    const QString older = own(PumpA);
    const QString newer = pb::readapart(folder(), PumpA);
    writeFile(older, backupof(PumpA, "0A 0A"));
    writeFile(newer, backupof(PumpA, "0C 0C"));
    const auto settime = [](const QString &file, const QDateTime &at) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    };
    const QDateTime now = QDateTime::currentDateTime();
    settime(older, now.addSecs(-3600));
    settime(newer, now.addSecs(-60));
    EXPECT_TRUE(pb::writtenafter(newer, older));
    EXPECT_FALSE(pb::writtenafter(older, newer));
    // The same time, or one ahead of the clock, tells nothing.
    settime(newer, now.addSecs(-3600));
    EXPECT_FALSE(pb::writtenafter(newer, older));
    EXPECT_FALSE(pb::writtenafter(older, newer));
    settime(newer, now.addDays(1));
    EXPECT_FALSE(pb::writtenafter(newer, older));

    const QString kept = pb::keepdated(folder(), PumpA, QStringLiteral("backup"), older);
    EXPECT_EQ(kept, QStringLiteral("thispumpcalibr_4319060042210102_backup_")
                        + now.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".sys"));
    EXPECT_EQ(readFile(dir.filePath(kept)), backupof(PumpA, "0A 0A"));
    // No backup of the pump's own, nor one that counts as any pump's.
    EXPECT_EQ(pb::newest(folder(), PumpA).file, older);
    QFile::remove(older);
    EXPECT_FALSE(pb::anyStands(folder()));
}

// Nothing is filed or found under an identity that names no pump (erased, cleared or cut off part
// way): every pump in that state would share it. A file an older monitor filed under one is no
// pump's.
TEST_F(PumpBackups, AnIdentityThatNamesNoPumpHasNoBackupOfItsOwn)
{
    namespace pb = firmware::pumpbackups;
    for (const QByteArray &blank : {QByteArray(8, '\xff'), QByteArray(8, '\0'), QByteArray::fromHex("43190600ffffffff"),
                                    QByteArray::fromHex("43ffffffffffffff"), QByteArray::fromHex("ffffffffffffff01"),
                                    QByteArray::fromHex("00000000000000ff")}) {
        SCOPED_TRACE(blank.toHex().toStdString());
        writeFile(named(), backupof(blank, "0A 0A"));
        QString why;
        EXPECT_FALSE(pb::keep(folder(), blank, named(), &why));
        EXPECT_TRUE(why.startsWith(QStringLiteral("no calibration backup of its own: the identity "))) << why.toStdString();
        EXPECT_FALSE(QFile::exists(own(blank)));
        EXPECT_TRUE(pb::saveNamed(folder()));
        EXPECT_FALSE(QFile::exists(own(blank)));
        writeFile(own(blank), backupof(blank, "0B 0B"));
        EXPECT_FALSE(pb::newest(folder(), blank).file);
        EXPECT_FALSE(pb::writtenOn(folder(), blank, QDate::currentDate()));
        EXPECT_FALSE(pb::anyStands(folder()));
        EXPECT_TRUE(pb::forget(folder(), path(), blank));
        EXPECT_TRUE(QFile::exists(own(blank)));
        QFile::remove(own(blank));
    }
}

TEST_F(PumpBackups, AMarkedPumpsOwnBackupFollowsItsReadsAndStaysWhateverOthersDo)
{
    namespace pb = firmware::pumpbackups;
    // A's own backup, then an upgrade of A begins and does not end.
    writeFile(named(), backupof(PumpA, "0A 0A"));
    ASSERT_TRUE(pb::keep(folder(), PumpA, named()));
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A")).ok());
    EXPECT_EQ(readFile(own(PumpA)), backupof(PumpA, "0A 0A"));

    // A read again through the driver: its newer values are its backup now, the marker or not;
    // the backup is not removed while the marker stands.
    writeFile(named(), backupof(PumpA, "EE EE"));
    EXPECT_TRUE(pb::keep(folder(), PumpA, named()));
    EXPECT_FALSE(pb::forget(folder(), path(), PumpA));
    const QByteArray ofA = readFile(own(PumpA));
    EXPECT_EQ(ofA, backupof(PumpA, "EE EE"));

    // B read, upgraded and its backup removed: A's stays, B gets its own.
    writeFile(named(), backupof(PumpB, "0B 0B"));
    EXPECT_TRUE(pb::keep(folder(), PumpB, named()));
    EXPECT_TRUE(pb::removeNamed(folder()));
    EXPECT_FALSE(QFile::exists(named()));
    EXPECT_EQ(readFile(own(PumpB)), backupof(PumpB, "0B 0B"));
    EXPECT_EQ(readFile(own(PumpA)), ofA);
    EXPECT_TRUE(pb::anyStands(folder()));

    // B again, unmarked: its own backup follows what was read, and may go.
    writeFile(named(), backupof(PumpB, "0C 0C"));
    EXPECT_TRUE(pb::keep(folder(), PumpB, named()));
    EXPECT_EQ(readFile(own(PumpB)), backupof(PumpB, "0C 0C"));
    EXPECT_TRUE(pb::writtenOn(folder(), PumpB, QDate::currentDate()));
    EXPECT_FALSE(pb::writtenOn(folder(), PumpB, QDate::currentDate().addDays(-1)));
    EXPECT_TRUE(pb::forget(folder(), path(), PumpB));
    EXPECT_FALSE(QFile::exists(own(PumpB)));

    // A's marker gone (A finished): its own backup may go too.
    ASSERT_TRUE(mk::remove(path(), PumpA).ok());
    EXPECT_TRUE(pb::forget(folder(), path(), PumpA));
    EXPECT_FALSE(pb::anyStands(folder()));
}

// Where both its own backup and thispumpcalibr.sys name the pump, the one written last holds its
// calibration; another pump's thispumpcalibr.sys is never the pump's.
TEST_F(PumpBackups, TheNewestBackupThatNamesThePumpIsItsCalibration)
{
    namespace pb = firmware::pumpbackups;
    const QDateTime now = QDateTime::currentDateTime();
    // Where the two hold different values and their times do not tell which was read last (the
    // same time, or one ahead of the clock), both are handed out: the own one and its rival.
    const struct {
        const char *name;
        int own;            // its own backup written this many minutes ago; -1: none
        QByteArray named;   // the pump thispumpcalibr.sys names (empty: no such file)
        int namedage;       // minutes ago (negative: ahead of the clock)
        const char *chosen; // "own", "named" or "" for none
        bool rival = false; // thispumpcalibr.sys is handed out as the rival
        bool same = false;  // the two hold the same values
    } cases[] = {
        {"OwnOnly", 10, {}, 0, "own"},
        {"NamedOnly", -1, PumpA, 10, "named"},
        {"NamedNewer", 60, PumpA, 10, "named"},
        {"OwnNewer", 10, PumpA, 60, "own"},
        {"NamedOfAnotherPump", 60, PumpB, 10, "own"},
        {"OnlyAnotherPumpsNamed", -1, PumpB, 10, ""},
        {"Nothing", -1, {}, 0, ""},
        {"SameTime", 10, PumpA, 10, "own", true},
        {"NamedAhead", 60, PumpA, -60, "own", true},
        {"OwnAhead", -60, PumpA, 10, "own", true},
        {"SameTimeSameValues", 10, PumpA, 10, "own", false, true},
    };
    const auto age = [&now](const QString &file, int minutes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-60 * minutes), QFileDevice::FileModificationTime));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(own(PumpA));
        QFile::remove(named());
        if (c.own != -1) {
            writeFile(own(PumpA), backupof(PumpA, "01 01"));
            age(own(PumpA), c.own);
        }
        if (!c.named.isEmpty()) {
            writeFile(named(), backupof(c.named, c.same ? "01 01" : "02 02"));
            age(named(), c.namedage);
        }
        const QString expected = QByteArray(c.chosen) == "own" ? own(PumpA) : QByteArray(c.chosen) == "named" ? named() : QString();
        const pb::Newest found = pb::newest(folder(), PumpA);
        EXPECT_EQ(found.file.value_or(QString()), expected);
        EXPECT_EQ(found.rival.value_or(QString()), c.rival ? named() : QString());
    }
}

// thispumpcalibr.sys about to be replaced or removed: the pump it names keeps it as its own
// when it has none of its own yet (a backup made before each pump had one).
TEST_F(PumpBackups, TheNamedBackupIsSavedForItsPumpBeforeItGoes)
{
    namespace pb = firmware::pumpbackups;
    writeFile(named(), backupof(PumpA, "0A 0A"));
    EXPECT_TRUE(pb::removeNamed(folder()));
    EXPECT_FALSE(QFile::exists(named()));
    EXPECT_EQ(readFile(own(PumpA)), backupof(PumpA, "0A 0A"));
    // A newer own backup is not overwritten by an older named one.
    writeFile(named(), backupof(PumpA, "00 00"));
    EXPECT_TRUE(pb::saveNamed(folder()));
    EXPECT_EQ(readFile(own(PumpA)), backupof(PumpA, "0A 0A"));
    // Without an identity line it names no pump: nothing to save.
    writeFile(named(), "re 1c0 2;sensor*01 02 \r\n");
    EXPECT_TRUE(pb::removeNamed(folder()));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{pb::filename(PumpA)});
}

class FolderLock : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("avrdude")); }
    QTemporaryDir dir;
};

TEST_F(FolderLock, TwoHoldersExcludeEachOther)
{
    firmware::FolderLock first(folder());
    firmware::FolderLock second(folder());
    ASSERT_TRUE(first.tryLock());
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.busy());
    first.unlock();
    EXPECT_TRUE(second.tryLock());
    EXPECT_FALSE(second.busy());
}

// A monitor killed while it holds the lock leaves nothing held.
TEST_F(FolderLock, AKilledHolderLeavesItFree)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        firmware::FolderLock held(folder());
        const char ok = held.tryLock() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
    firmware::FolderLock mine(folder());
    EXPECT_FALSE(mine.tryLock());
    EXPECT_TRUE(mine.busy());
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(mine.tryLock()) << mine.error().toStdString();
}

// avrdude and the other programs the monitor starts do not keep the lock after the monitor
// gave it up.
TEST_F(FolderLock, ProgramsStartedMeanwhileDoNotInheritIt)
{
    firmware::FolderLock held(folder());
    ASSERT_TRUE(held.tryLock());
    QProcess program;
    program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(program.waitForStarted());
    held.unlock();
    firmware::FolderLock next(folder());
    EXPECT_TRUE(next.tryLock());
    program.kill();
    program.waitForFinished();
}

// The lock file of a folder shared with another account, which this one may read but not write:
// the lock holds all the same.
TEST_F(FolderLock, ALockFileThisAccountMayNotWriteStillLocks)
{
    {
        firmware::FolderLock made(folder());
        ASSERT_TRUE(made.tryLock());
    }
    const QString file = QDir(folder()).filePath(firmware::FolderLock::lockfilename());
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (QFileInfo(file).isWritable())
        GTEST_SKIP() << "this account may write any file (root)";
    firmware::FolderLock first(folder());
    firmware::FolderLock second(folder());
    EXPECT_TRUE(first.tryLock()) << first.error().toStdString();
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.busy());
}

TEST_F(FolderLock, ALockFileThatCannotBeMadeIsAnErrorNotBusy)
{
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/elsewhere"), QDir(folder()).filePath(firmware::FolderLock::lockfilename())));
    firmware::FolderLock lock(folder());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.error().isEmpty());
}

// A file replaced whole keeps the permissions it had (a shared folder's group write, say), as far
// as the mode the writer allows; the umask narrows only a new file.
TEST(ReplacedFile, KeepsItsPermissionsWithinTheWritersMode)
{
    QTemporaryDir dir;
    struct Umask {
        mode_t was = ::umask(022);
        ~Umask() { ::umask(was); }
    } narrowing;
    const struct {
        const char *name;
        int before;     // -1: no file yet
        mode_t mode;
        int after;
    } cases[] = {
        {"NewFile", -1, 0666, 0644},
        {"GroupWritable", 0664, 0666, 0664},
        {"ReadOnly", 0444, 0666, 0444},
        {"SecretNarrowed", 0644, 0600, 0600},
        {"SecretKept", 0600, 0600, 0600},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString path = dir.filePath(name);
        if (c.before >= 0) {
            writeFile(path, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        ASSERT_TRUE(core::replacefile(dir.path(), name, "new", c.mode).ok()) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), c.after) << c.name;
        EXPECT_EQ(readFile(path), "new") << c.name;
    }
}

} // namespace
