#include "filebytes.h"
#include "serialbook.h"
#include "withoutwriteoverride.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

namespace sb = firmware::serialbook;

QString openline(const char *high, const char *low, const char *rest = "_____ x")
{
    return QStringLiteral("ESerialL: .DB  'C',0x22,0x12,%1,%2,0x14,0x00,0x0a;%3")
        .arg(QLatin1String(high), QLatin1String(low), QLatin1String(rest));
}

class SerialBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        // LF line ends and a tab-indented open line, as an editor may leave the file.
        original = "; serial numbers of the pumps\n"
                   "; ESerialL: .DB  'A',0x21,0x05,0x00,0x07,0x03,0x00,0x01;_____ an old one\n"
                   "\t" + openline("0x01", "0x22").toLatin1() + "\n"
                   "        .ENDM\n";
        writeFile(sb::serialnrfile(), original);
    }
    void TearDown() override
    {
        sb::setwriter(nullptr);
        qunsetenv("BREVOK_ROOT");
    }

    QStringList lines() const
    {
        QStringList l;
        sb::readlines(sb::serialnrfile(), &l);
        return l;
    }

    QTemporaryDir root;
    QByteArray original;
};

TEST_F(SerialBook, TwoBookingsLeaveTwoCommentsTheNewestAboveTheOpenLine)
{
    ASSERT_EQ(sb::firstopenline(lines()), openline("0x01", "0x22"));
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    ASSERT_EQ(b.book(openline("0x01", "0x23"), QStringLiteral("0x01"), QStringLiteral("0x23")).status, sb::Status::Booked);
    EXPECT_EQ(readFile(sb::serialnrbackup()), original);
    const QByteArray afterFirst = readFile(sb::serialnrfile());
    ASSERT_EQ(b.book(openline("0x01", "0x24"), QStringLiteral("0x01"), QStringLiteral("0x24")).status, sb::Status::Booked);
    EXPECT_EQ(readFile(sb::serialnrbackup()), afterFirst);

    const QStringList expected = {
        QStringLiteral("; serial numbers of the pumps"),
        QStringLiteral("; ESerialL: .DB  'A',0x21,0x05,0x00,0x07,0x03,0x00,0x01;_____ an old one"),
        QStringLiteral("; \t") + openline("0x01", "0x22"),   // the indentation kept behind "; "
        QStringLiteral("; ") + openline("0x01", "0x23"),
        openline("0x01", "0x24"),
        QStringLiteral("        .ENDM"),
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_TRUE(readFile(sb::serialnrfile()).endsWith("ENDM\r\n"));
    EXPECT_EQ(readFile(sb::serialnrfile()).count("\r\n"), 6);
}

TEST_F(SerialBook, EveryFurtherOpenLineIsCountedAndReplacedToo)
{
    writeFile(sb::serialnrfile(), openline("0x01", "0x01").toLatin1() + "\r\n" + openline("0x01", "0x02").toLatin1() + "\r\n");
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    const sb::Outcome o = b.book(openline("0x01", "0x03"), QStringLiteral("0x01"), QStringLiteral("0x03"));
    EXPECT_EQ(o.status, sb::Status::Booked);
    EXPECT_EQ(o.doubles, 1);
    EXPECT_EQ(lines().size(), 4);
    EXPECT_EQ(lines().count(openline("0x01", "0x03")), 2);
}

TEST_F(SerialBook, RefusalsLeaveTheFileAsItWas)
{
    struct Case {
        const char *name;
        QByteArray file;   // empty: no file
        const char *high, *low;
        sb::Status status;
        const char *detail;
    } cases[] = {
        {"no open line", "; only comments\r\n", "0x05", "0x00", sb::Status::NoOpenLine, ""},
        {"no file", "", "0x05", "0x00", sb::Status::NoOpenLine, ""},
        {"the open line's serial", original, "0x01", "0x22", sb::Status::Clash, "0x01,0x22"},
        {"a commented line's serial", original, "0x00", "0x07", sb::Status::Clash, "'A',0x21"},
        {"upper case digits", original, "0X01", "0X22", sb::Status::Clash, "0x01,0x22"},
    };
    for (const Case &k : cases) {
        QFile::remove(sb::serialnrfile());
        QFile::remove(sb::serialnrbackup());
        if (!k.file.isEmpty())
            writeFile(sb::serialnrfile(), k.file);
        sb::Booking b;
        ASSERT_TRUE(b.lock(1000));
        const sb::Outcome o = b.book(openline(k.high, k.low), QString::fromLatin1(k.high), QString::fromLatin1(k.low));
        EXPECT_EQ(o.status, k.status) << k.name;
        EXPECT_TRUE(o.detail.contains(QLatin1String(k.detail))) << k.name << ": " << qPrintable(o.detail);
        EXPECT_EQ(readFile(sb::serialnrfile()), k.file) << k.name;
        EXPECT_EQ(QFile::exists(sb::serialnrfile()), !k.file.isEmpty()) << k.name;
        EXPECT_FALSE(QFile::exists(sb::serialnrbackup())) << k.name;
        if (k.status == sb::Status::NoOpenLine) {
            EXPECT_EQ(o.message(), QStringLiteral("no open string found in SerialNr.inc"));
        }
    }
}

TEST_F(SerialBook, AWriteThatFailsMidwayLeavesTheFileWhole)
{
    sb::setwriter([](QIODevice &out, const QByteArray &data) {
        out.write(data.left(data.size() / 2));
        return false;
    });
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    const sb::Outcome o = b.book(openline("0x01", "0x23"), QStringLiteral("0x01"), QStringLiteral("0x23"));
    EXPECT_EQ(o.status, sb::Status::Unwritable);
    EXPECT_FALSE(o.message().isEmpty());
    EXPECT_EQ(readFile(sb::serialnrfile()), original);
    EXPECT_EQ(QDir(QFileInfo(sb::serialnrfile()).absolutePath()).entryList({QStringLiteral("SerialNr.inc*")}, QDir::Files),
              QStringList{QStringLiteral("SerialNr.inc")});
}

// A folder that takes no new file takes no lock file either: that is a write error, not another
// monitor's booking.
TEST_F(SerialBook, AFolderThatTakesNoFileIsUnwritableNotLocked)
{
    const QString folder = QFileInfo(sb::serialnrfile()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        const fwtest::WithoutWriteOverride readonly;
        sb::Booking b;
        EXPECT_FALSE(b.lock(50));
        EXPECT_EQ(b.lockfailure().status, sb::Status::Unwritable);
        EXPECT_TRUE(b.lockfailure().message().startsWith(QStringLiteral("SerialNr.inc cannot be written")));
    }
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(readFile(sb::serialnrfile()), original);
}

TEST_F(SerialBook, TheLockKeepsASecondBookingOut)
{
    sb::Booking first;
    ASSERT_TRUE(first.lock(1000));
    sb::Booking second;
    EXPECT_FALSE(second.lock(50));
    EXPECT_EQ(second.lockfailure().status, sb::Status::Locked);
    // A lock that stays (its monitor died on another computer) is named, to be removed by hand.
    EXPECT_TRUE(second.lockfailure().message().endsWith(QStringLiteral("the lock is stale: remove ") + sb::lockfilepath()))
        << qPrintable(second.lockfailure().message());
    EXPECT_EQ(second.book(openline("0x01", "0x23"), QStringLiteral("0x01"), QStringLiteral("0x23")).status, sb::Status::Locked);
    first.unlock();
    EXPECT_TRUE(second.lock(1000));
}

// A production run's identity stands pending from before the programming until its booking: no
// other booking takes its serial number meanwhile, and its own booking takes it over.
TEST_F(SerialBook, APendingIdentityCountsUntilItsOwnBooking)
{
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    const QString line = openline("0x01", "0x23");
    ASSERT_TRUE(b.putpending(line, nullptr));
    EXPECT_EQ(sb::pendingline(), line);
    const sb::Outcome other = b.book(openline("0x01", "0x23", "_____ another pump"), QStringLiteral("0x01"), QStringLiteral("0x23"));
    EXPECT_EQ(other.status, sb::Status::Pending);
    EXPECT_EQ(other.detail, line);
    EXPECT_TRUE(other.message().startsWith(QStringLiteral("this serial number went to a pump in a production run that did not end")));
    EXPECT_EQ(readFile(sb::serialnrfile()), original);
    EXPECT_EQ(b.book(line, QStringLiteral("0x01"), QStringLiteral("0x23")).status, sb::Status::Booked);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_EQ(lines().count(line), 1);
}

// One left behind by a monitor that died: booked when its pump was programmed (once, also when
// the monitor died right after the booking), or dropped.
TEST_F(SerialBook, ALeftoverPendingIdentityIsBookedOnceOrDropped)
{
    const QString line = openline("0x01", "0x23");
    struct Case {
        const char *name;
        bool bookedbefore;   // the monitor died after the booking, before the pending file went
        bool book;           // the pump was programmed: book it; else drop it
        int count;           // times SerialNr.inc holds the line after
    } cases[] = {
        {"programmed", false, true, 1},
        {"booked before the monitor died", true, true, 1},
        {"not programmed", false, false, 0},
    };
    for (const Case &k : cases) {
        writeFile(sb::serialnrfile(), original);
        sb::Booking b;
        ASSERT_TRUE(b.lock(1000));
        if (k.bookedbefore) {
            ASSERT_EQ(b.book(line, QStringLiteral("0x01"), QStringLiteral("0x23")).status, sb::Status::Booked);
        }
        writeFile(sb::pendingfile(), line.toLatin1() + "\r\n");
        const QByteArray before = readFile(sb::serialnrfile());
        if (k.book) {
            EXPECT_EQ(b.bookpending().status, sb::Status::Booked) << k.name;
        } else {
            b.droppending(line);
        }
        EXPECT_FALSE(QFile::exists(sb::pendingfile())) << k.name;
        EXPECT_EQ(lines().count(line), k.count) << k.name;
        if (k.bookedbefore || !k.book) {
            EXPECT_EQ(readFile(sb::serialnrfile()), before) << k.name;
        }
    }
}

// One left behind whose pump nobody has answered for: no production run starts, nothing of
// another run takes its place or removes it, and the run goes once it was answered for.
TEST_F(SerialBook, ALeftoverPendingIdentityStopsEveryOtherRunAndOutlivesIt)
{
    const QString left = openline("0x01", "0x24");
    const QString next = openline("0x01", "0x25");
    writeFile(sb::pendingfile(), left.toLatin1() + "\r\n");
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    const sb::Outcome refused = b.checkrun(QStringLiteral("0x01"), QStringLiteral("0x25"));
    EXPECT_EQ(refused.status, sb::Status::Unresolved);
    EXPECT_EQ(refused.detail, left);
    EXPECT_TRUE(refused.message().startsWith(
        QStringLiteral("a production run did not end: open the production window again to say what became of that pump")));
    // A run for its own serial number hears that this one is taken.
    EXPECT_EQ(b.checkrun(QStringLiteral("0x01"), QStringLiteral("0x24")).status, sb::Status::Pending);
    // Booking by hand still checks only the serial number.
    EXPECT_EQ(b.check(QStringLiteral("0x01"), QStringLiteral("0x25")).status, sb::Status::Booked);
    // Whatever another run does, the file keeps it.
    QString error;
    EXPECT_FALSE(b.putpending(next, &error));
    EXPECT_TRUE(error.contains(left)) << qPrintable(error);
    b.droppending(next);
    EXPECT_EQ(readFile(sb::pendingfile()), left.toLatin1() + "\r\n");
    // The window's check before a run: refused while no run holds the lock; while one does,
    // the pending line is that run's own.
    b.unlock();
    EXPECT_EQ(sb::pendingrefusal(QStringLiteral("0x01"), QStringLiteral("0x25"))->status, sb::Status::Unresolved);
    ASSERT_TRUE(b.lock(1000));
    EXPECT_FALSE(sb::pendingrefusal(QStringLiteral("0x01"), QStringLiteral("0x25")).has_value());

    // Answered (its pump was not programmed): the run goes, and its own line comes and goes.
    b.droppending(left);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_EQ(b.checkrun(QStringLiteral("0x01"), QStringLiteral("0x25")).status, sb::Status::Booked);
    ASSERT_TRUE(b.putpending(next, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(sb::pendingfile()), next.toLatin1() + "\r\n");
    b.droppending(next);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_EQ(readFile(sb::serialnrfile()), original);
}

// A skipped number stands in the file in a form of its own, which no reader counting the
// commented identity lines as pumps takes for one, and counts as taken like every booked one (so
// does one an older monitor wrote as a commented line); "+1" steps over every number taken, the
// pending one too, and stops at 9999.
TEST_F(SerialBook, SkippedAndBookedNumbersAreSteppedOver)
{
    const QString skipped = openline("0x01", "0x24");
    writeFile(sb::pendingfile(), skipped.toLatin1() + "\r\n");
    sb::Booking b;
    ASSERT_TRUE(b.lock(1000));
    ASSERT_EQ(b.skippending().status, sb::Status::Booked);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    const QStringList after = lines();
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after.at(2), QStringLiteral("; skipped, not known to be in a pump: .DB  'C',0x22,0x12,0x01,0x24,0x14,0x00,0x0a;_____ x"));
    EXPECT_TRUE(sb::isskippedline(after.at(2)));
    EXPECT_FALSE(sb::isbookedline(after.at(2)));
    EXPECT_EQ(after.filter(QStringLiteral("ESerialL:")).size(), 2);
    EXPECT_EQ(b.check(QStringLiteral("0x01"), QStringLiteral("0x24")).status, sb::Status::Clash);
    b.unlock();

    // An older monitor's skipped line, a booked number further on and one pending.
    writeFile(sb::serialnrfile(), readFile(sb::serialnrfile()) + "; " + openline("0x01", "0x25").toLatin1() + "  ; skipped: not known to be in a pump\n"
                                      + "; " + openline("0x01", "0x26").toLatin1() + "\n"
                                      + "; skipped, not known to be in a pump: .DB  'C',0x22,0x12,0x01,0x28,0x14,0x00,0x0a;\n");
    writeFile(sb::pendingfile(), openline("0x01", "0x27").toLatin1() + "\r\n");
    const struct {
        const char *high, *low, *nexthigh, *nextlow;
    } steps[] = {
        {"0x01", "0x22", "0x01", "0x23"},
        {"0x01", "0x23", "0x01", "0x29"},
        {"0x01", "0x99", "0x02", "0x00"},
        {"0x99", "0x99", "0x99", "0x99"},
    };
    for (const auto &c : steps) {
        QString high = QLatin1String(c.high), low = QLatin1String(c.low);
        sb::nextfreeserial(high, low);
        EXPECT_EQ(high + low, QLatin1String(c.nexthigh) + QLatin1String(c.nextlow)) << c.high << c.low;
    }
    QFile::remove(sb::pendingfile());
}

TEST_F(SerialBook, TwoProcessesBookingAtOnceLoseNoLine)
{
    QProcess a, b;
    a.start(QStringLiteral(SERIAL_BOOKER_PATH), {QStringLiteral("300"), QStringLiteral("25")});
    b.start(QStringLiteral(SERIAL_BOOKER_PATH), {QStringLiteral("500"), QStringLiteral("25")});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const QStringList l = lines();
    int open = 0;
    for (const QString &line : l)
        open += sb::isopenline(line) ? 1 : 0;
    EXPECT_EQ(open, 1);
    for (int serial : {300, 324, 500, 524}) {
        const QString pair = QStringLiteral("0x12,0x%1,0x%2,0x14").arg(serial / 100, 2, 10, QLatin1Char('0')).arg(serial % 100, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(l.filter(pair).size(), 1) << qPrintable(pair);
    }
    EXPECT_EQ(l.size(), 4 + 50);
}

TEST_F(SerialBook, RememberedPort)
{
    EXPECT_FALSE(sb::proglistport());
    ASSERT_TRUE(sb::saveproglist(3, 2, -1, 36, nullptr));
    EXPECT_EQ(readFile(sb::proglistfile()), QByteArray("3\r\n2\r\n-1\r\n36\r\n"));
    EXPECT_EQ(sb::proglistport(), 3);
}

TEST_F(SerialBook, VersionFolders)
{
    const QString folder = QDir(sb::firmwareroot()).filePath(QStringLiteral("version8_63"));
    for (const char *name : {"AAversion8_63.hex", "AAversion8_63.eep", "AAversiCalibr.sys", "AAversiFuseLfile.hex",
                             "AAversiFuseHfile.hex", "AAversiLockfile.hex", "Xversion8_63.hex"})
        writeFile(QDir(folder).filePath(QLatin1String(name)), ":00000001FF\r\n");
    writeFile(QDir(sb::firmwareroot()).filePath(QStringLiteral("version7_40/BBversion7_40.hex")), ":00000001FF\r\n");
    QDir().mkpath(QDir(sb::firmwareroot()).filePath(QStringLiteral("other")));

    EXPECT_EQ(sb::versionfolders(), QStringList({QStringLiteral("version7_40"), QStringLiteral("version8_63")}));

    const sb::VersionFiles full = sb::versionfiles(QStringLiteral("version8_63"));
    EXPECT_EQ(full.versionpart, QStringLiteral("8_63"));
    EXPECT_EQ(full.progversion, 863);
    EXPECT_EQ(full.missing, 0);
    EXPECT_EQ(full.set.hexfilename, QDir(folder).filePath(QStringLiteral("AAversion8_63.hex")));
    EXPECT_EQ(full.set.fusehfilename, QDir(folder).filePath(QStringLiteral("AAversiFuseHfile.hex")));
    EXPECT_EQ(full.set.ThisEEpromfile, QStringLiteral("thiseeprom.eep"));
    EXPECT_EQ(full.filebox, QStringLiteral("AAversion8_63.hex\r\nAAversion8_63.eep\r\nAAversiCalibr.sys\r\n"
                                           "AAversiFuseLfile.hex\r\nAAversiFuseHfile.hex\r\nAAversiLockfile.hex\r\n"));

    const sb::VersionFiles part = sb::versionfiles(QStringLiteral("version7_40"));
    EXPECT_EQ(part.progversion, 740);
    EXPECT_EQ(part.missing, 5);
    EXPECT_EQ(part.filebox, QStringLiteral("BBversion7_40.hex\r\n") + QStringLiteral("missing file\r\n").repeated(5));
    EXPECT_EQ(QStringList({part.set.eepfilename, part.set.calibsysfilename, part.set.fusehfilename, part.set.fuselfilename,
                           part.set.lockfilename}),
              QStringList({QStringLiteral("dumeep"), QStringLiteral("dumsys"), QStringLiteral("dumFuseH500.hex"),
                           QStringLiteral("dumFuseL500.hex"), QStringLiteral("dumLock500.hex")}));

    EXPECT_EQ(sb::versionpartof(QStringLiteral("version")), QString());
    EXPECT_EQ(sb::versionnumberof(QString()), 0);
}

} // namespace
