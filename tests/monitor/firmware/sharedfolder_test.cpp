// What monitors on one computer share in the firmware folder: the per-pump markers of
// interrupted upgrades, and the lock that lets one monitor at a time run a firmware sequence.
#include "filebytes.h"
#include "folderlock.h"
#include "upgrademarkers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "qtprint.h"

#include <csignal>
#include <gtest/gtest.h>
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

// A marker that names no pump may be any pump's: it stays whatever the pumps' lines do.
struct Unnamed {
    const char *name;
    QByteArray file;
    QByteArray after;   // the file after pump A's line was added and removed again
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
    ASSERT_TRUE(mk::add(path(), PumpA, QStringLiteral("upgrade of A")).ok());
    EXPECT_EQ(mk::read(path()).size(), 2);
    ASSERT_TRUE(mk::remove(path(), PumpA).ok());
    EXPECT_EQ(readFile(path()), c.after);
    ASSERT_EQ(mk::read(path()).size(), 1);
    EXPECT_FALSE(mk::read(path()).at(0).pump);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnnamedMarker,
    ::testing::Values(Unnamed{"Empty", "", "(empty)\r\n"},
                      Unnamed{"OlderForm", "upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00\r\n",
                              "upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00\r\n"},
                      Unnamed{"BadIdentity", "pump 43 19 06 0x 42 21 01 02: upgrade\r\n",
                              "pump 43 19 06 0x 42 21 01 02: upgrade\r\n"},
                      Unnamed{"ShortIdentity", "pump 43 19 06 00 42 21 01: upgrade\r\n",
                              "pump 43 19 06 00 42 21 01: upgrade\r\n"}),
    [](const ::testing::TestParamInfo<Unnamed> &info) { return std::string(info.param.name); });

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

TEST_F(FolderLock, ALockFileThatCannotBeMadeIsAnErrorNotBusy)
{
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/elsewhere"), QDir(folder()).filePath(firmware::FolderLock::lockfilename())));
    firmware::FolderLock lock(folder());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.error().isEmpty());
}

} // namespace
