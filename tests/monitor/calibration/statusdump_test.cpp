// The status dump RM19.dat: its 43 lines from the values of one moment, and its writer, which
// the button and the request-file watcher share: whole or not at all, never through a link.
#include "servicewindows.h"
#include "statusdump.h"

#include "corefixture.h"

#include "remotefiles.h"

#include "clock.h"
#include "driverenums.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using calibration::StatusDumpValues;

// A pump as the dump sees it: every value present.
StatusDumpValues values()
{
    // Each field feeds one or more of the 43 lines. The other tests start from this full set and
    // change one field at a time, so any single line they check differs from it in just that
    // field.
    StatusDumpValues v;
    // 0x12 sets bits 1 and 4 only, so the first lines read " 18 ", "hex: 12", "bin: 0001.0010",
    // and YES appears on just those two bit lines.
    v.status = 0x12;
    // With the sleeping flag left at its default, a pumping flag of 1 gives "Pstatus: pumping".
    // The cases below show 0 alone giving "active", 0 with sleeping giving "sleep", and both flags
    // giving "error".
    v.pumpingflag = 1;
    v.mode = 2;
    // Temperatures are given as display texts. The cases show the out-of-table texts "< -200" and
    // "> 125" written as -500 and 500.
    v.maintemp = QStringLiteral("-196");
    v.extratemp = QStringLiteral("-190");
    v.tempwant = QStringLiteral("-191");
    v.tmbtemp = QStringLiteral("21");
    v.vesseltemp = QStringLiteral("-195");
    // Written as a whole number: 212.4 gives "212 mBar".
    v.pressure = 212.4;
    v.heaterpercent = 12.5f;
    v.prepressure = 90;
    v.opvoerhoogteoffset = 40;
    // barpa6 and pressurescale feed "flowwant". A pressurescale of 0 leaves that value empty
    // instead of dividing by it.
    v.barpa6 = 200;
    v.pressurescale = 1;
    v.boostcounts = 20;
    v.flpercentlabel = QStringLiteral("35 %");
    // The timer text "0 - 01:30" is written as "waitmin: 90 min". The short text "--" gives 1
    // minute.
    v.txtTimCur = QStringLiteral("0 - 01:30");
    v.feedingheightlabel = QStringLiteral("H=120 cm.");
    v.serialnumberlabel = QStringLiteral("#M26 20 6 03 12 34 15");
    v.tijdkleinerdan192 = 7;
    v.alarm = 2;
    // 45.5 becomes 46 cm, which agrees with halves going to even, as with the heater.
    v.dewarlevel = 45.5;
    // Written as whole metres unless lengthinquarters is set. Then 6 gives 1.5 and 8 gives 2.
    v.lengthregister = 6;
    v.graphsetpoint = -191;
    // Written with two decimals. The cases show 300 capped at 255.99, while -2.25 passes through
    // unchanged.
    v.flpidgewtotaal = 1.5;
    // A hex text. Three digits fill only "suppvoltL"; four digits, such as "A08C", fill both the
    // low line and the high line.
    v.power = QStringLiteral("317");
    v.presscal = 100;
    v.pressensHcalibration = 77;
    v.presint = 160;
    v.firmwareversion = 863;
    v.recorded = QDateTime(QDate(2026, 12, 3), QTime(9, 5, 7));
    return v;
}

// The dump ends every line, the last included, with CR LF. Splitting therefore leaves an empty
// last element, which is removed and checked. Latin-1 keeps each byte one character. An empty or
// unreadable file yields an empty list.
QStringList linesof(const QByteArray &text)
{
    QStringList l = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
    EXPECT_EQ(l.takeLast(), QString()) << "the last line ends with CR LF";
    return l;
}

// QChar(176) is the degree sign. It is built this way to match the single Latin-1 byte that
// linesof decodes.
QString deg(const char *rest)
{
    return QString(QChar(176)) + QLatin1String(rest);
}

TEST(StatusDumpText, FortyThreeLinesInOrder)
{
    // The C locale gives '.' as the decimal point. The German cases below show ',' instead.
    const QByteArray text = calibration::statusdumptext(values(), QLocale::c());
    const QStringList l = linesof(text);
    const QStringList expected = {
        QStringLiteral(" 18  = PumpStatus register, decimal"),
        QStringLiteral("= hex: 12"),
        QStringLiteral("= bin: 0001.0010"),
        QStringLiteral("bit0 =  NO  RS232 busy"),
        QStringLiteral("bit1 =  YES is PUMPING"),
        QStringLiteral("bit2 =  NO  relieve valve closed"),
        QStringLiteral("bit3 =  NO  TMB in heating mode"),
        QStringLiteral("bit4 =  YES pump in ACTIVE mode"),
        QStringLiteral("bit5 =  NO  pump in SLEEP mode"),
        QStringLiteral("bit6 =  NO  LN2 <5 liters left"),
        QStringLiteral("bit7 =  NO  ALARM"),
        QStringLiteral("--------DATAbegin--------"),
        QStringLiteral(" Pstatus: pumping"),
        QStringLiteral(" mode: 2"),
        QStringLiteral(" MAINtemp: -196") + deg(" C"),
        QStringLiteral(" EXTRAtemp: -190") + deg(" C"),
        QStringLiteral(" press: 212 mBar"),
        QStringLiteral(" heater: 12 %"),                 // 12.5: halves to even
        QStringLiteral(" flowwant: 166 mBar"),           // 90 + 0.542888 x (40 + 200 / 1 / 2)
        QStringLiteral(" boostadd: 11 mBar"),
        QStringLiteral(" flow%: 35 %"),
        QStringLiteral(" coldsec: 7 sec"),
        QStringLiteral(" tempwant: -191") + deg(" C"),
        QStringLiteral(" waitmin: 90 min"),
        QStringLiteral(" alarm: empty"),
        QStringLiteral(" dewarLN2: 46 cm."),
        QStringLiteral(" H= : 120"),
        QStringLiteral(" L= : 6 meter"),
        QStringLiteral(" tmb: 21") + deg(" C"),
        QStringLiteral(" vessel: -195") + deg(" C"),
        QStringLiteral(" setpoint: -191") + deg(" C"),
        QStringLiteral(" PIDflwant: 1.50"),
        QStringLiteral(" prepress: 90 mBar"),
        QStringLiteral(" suppvoltL: 23.99 Volt"),        // 0x317: (791 - 616) x 100 / 14.6 + 1200
        QStringLiteral(" suppvoltH: 0 Volt"),
        QStringLiteral(" presscalL: 100"),
        QStringLiteral(" presscalH: 77"),
        QStringLiteral(" barsteps: 60"),
        QStringLiteral(" serialnr: 1234"),
        QStringLiteral(" versionnr: 863"),
        QStringLiteral("   "),
        QStringLiteral(" recorded: 12-03-2026 09:05:07"),
        QStringLiteral("--------DATAend----------"),
    };
    // Comparing whole lists checks the count and the order of the lines, not just their content.
    EXPECT_EQ(l, expected);
    // Single-byte text: the degree sign is the one byte 176.
    EXPECT_EQ(text.count(char(176)), 6);
    // The UTF-8 form of the degree sign must not appear anywhere.
    EXPECT_FALSE(text.contains("\xc2\xb0"));
}

TEST(StatusDumpText, LinesFollowTheirValues)
{
    // One change to the base values, and the single line it must produce.
    struct Case {
        const char *what;
        std::function<void(StatusDumpValues &)> change;
        // The line number counts from 1, as in the expected table above.
        int line;   // from 1
        QString text;
        // Only the cases that test the decimal separator set a locale. The rest use C.
        QLocale locale = QLocale::c();
    };
    // German writes the decimal comma, as in "1,5" and "14,72".
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {"below the table", [](StatusDumpValues &v) { v.maintemp = QStringLiteral("< -200"); }, 15,
         QStringLiteral(" MAINtemp: -500") + deg(" C")},
        {"above the table", [](StatusDumpValues &v) { v.maintemp = QStringLiteral("> 125"); }, 15,
         QStringLiteral(" MAINtemp: 500") + deg(" C")},
        {"extra above", [](StatusDumpValues &v) { v.extratemp = QStringLiteral("> 125"); }, 16,
         QStringLiteral(" EXTRAtemp: 500") + deg(" C")},
        // Every temperature line marks a reading outside the table alike, never as 0.
        {"set point below", [](StatusDumpValues &v) { v.tempwant = QStringLiteral("< -200"); }, 23,
         QStringLiteral(" tempwant: -500") + deg(" C")},
        {"set point above", [](StatusDumpValues &v) { v.tempwant = QStringLiteral("> 125"); }, 23,
         QStringLiteral(" tempwant: 500") + deg(" C")},
        {"TMB above", [](StatusDumpValues &v) { v.tmbtemp = QStringLiteral("> 125"); }, 29, QStringLiteral(" tmb: 500") + deg(" C")},
        {"vessel below", [](StatusDumpValues &v) { v.vesseltemp = QStringLiteral("< -200"); }, 30,
         QStringLiteral(" vessel: -500") + deg(" C")},
        {"active", [](StatusDumpValues &v) { v.pumpingflag = 0; }, 13, QStringLiteral(" Pstatus: active")},
        {"sleep", [](StatusDumpValues &v) { v.pumpingflag = 0, v.sleepingflag = 1; }, 13, QStringLiteral(" Pstatus: sleep")},
        {"both", [](StatusDumpValues &v) { v.sleepingflag = 1; }, 13, QStringLiteral(" Pstatus: error")},
        {"quarter metres", [](StatusDumpValues &v) { v.lengthinquarters = true; }, 28, QStringLiteral(" L= : 1.5 meter")},
        {"quarter metres, German", [](StatusDumpValues &v) { v.lengthinquarters = true; }, 28,
         QStringLiteral(" L= : 1,5 meter"), german},
        {"whole quarters", [](StatusDumpValues &v) { v.lengthinquarters = true, v.lengthregister = 8; }, 28,
         QStringLiteral(" L= : 2 meter")},
        {"PID flow capped", [](StatusDumpValues &v) { v.flpidgewtotaal = 300; }, 32, QStringLiteral(" PIDflwant: 255.99")},
        {"PID flow, German", [](StatusDumpValues &v) { v.flpidgewtotaal = 300; }, 32, QStringLiteral(" PIDflwant: 255,99"),
         german},
        {"PID flow negative", [](StatusDumpValues &v) { v.flpidgewtotaal = -2.25; }, 32, QStringLiteral(" PIDflwant: -2.25")},
        {"three digits", [](StatusDumpValues &v) { v.power = QStringLiteral("280"); }, 34, QStringLiteral(" suppvoltL: 13.64 Volt")},
        {"three digits: no second", [](StatusDumpValues &v) { v.power = QStringLiteral("280"); }, 35,
         QStringLiteral(" suppvoltH: 0 Volt")},
        {"four digits, low", [](StatusDumpValues &v) { v.power = QStringLiteral("A08C"); }, 34, QStringLiteral(" suppvoltL: 9.28 Volt")},
        {"four digits, high", [](StatusDumpValues &v) { v.power = QStringLiteral("A08C"); }, 35,
         QStringLiteral(" suppvoltH: 14.72 Volt")},
        {"voltage, German", [](StatusDumpValues &v) { v.power = QStringLiteral("A08C"); }, 35,
         QStringLiteral(" suppvoltH: 14,72 Volt"), german},
        {"status 255", [](StatusDumpValues &v) { v.status = 255; }, 2, QStringLiteral("= hex: FF")},
        {"alarm", [](StatusDumpValues &v) { v.status = 0x80; }, 11, QStringLiteral("bit7 =  YES ALARM")},
        {"short timer text", [](StatusDumpValues &v) { v.txtTimCur = QStringLiteral("--"); }, 24, QStringLiteral(" waitmin: 1 min")},
        {"height unknown", [](StatusDumpValues &v) { v.feedingheightlabel = QStringLiteral("H=?? cm."); }, 27,
         QStringLiteral(" H= : 0")},
        // A value that cannot be formed leaves its place empty.
        {"no main reading", [](StatusDumpValues &v) { v.maintemp.reset(); }, 15, QStringLiteral(" MAINtemp: ") + deg(" C")},
        {"no pressure scale", [](StatusDumpValues &v) { v.pressurescale = 0; }, 19, QStringLiteral(" flowwant:  mBar")},
        {"no length", [](StatusDumpValues &v) { v.lengthregister.reset(); }, 28, QStringLiteral(" L= :  meter")},
        {"no supply", [](StatusDumpValues &v) { v.power.reset(); }, 34, QStringLiteral(" suppvoltL:  Volt")},
        {"no pressure count", [](StatusDumpValues &v) { v.presint.reset(); }, 38, QStringLiteral(" barsteps: ")},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the base values, so no change carries over into
        // the next case.
        StatusDumpValues v = values();
        c.change(v);
        const QStringList l = linesof(calibration::statusdumptext(v, c.locale));
        // A wrong count ends the test here, before l[c.line - 1] could index past the end of the
        // list.
        ASSERT_EQ(l.size(), 43) << c.what;
        EXPECT_EQ(l[c.line - 1], c.text) << c.what;
    }
}

// The writer on the fake driver: the button's folder and the watcher's.
class StatusDumpWriter : public coretest::CoreTest {
protected:
    // The writer reads its values from the shared state and the fake driver rather than from a
    // StatusDumpValues.
    StatusDumpWriter()
    {
        // The root is set before the two folders are asked for. The destructor unsets it so that
        // it does not reach other tests.
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        // With the C locale, the button's dump writes "1.5" and "23.99" with a point.
        QLocale::setDefault(QLocale::c());
        data = core::remotedatafolder();
        program = core::remoteprogramfolder();
        QDir().mkpath(data);
        QDir().mkpath(program);
        link();
        // These readings are the ones the first writer test finds on the MAINtemp and suppvoltL
        // lines.
        driver.adc[{snMain, rsTemprature}] = QStringLiteral("-196");
        driver.adc[{snPower, rsHex}] = QStringLiteral("317");
        // The value 6 here is the length register. An M26 above 8.52 turns it into 1.5 metres.
        driver.registers[regTMBdiff] = 6;
        state().frmPump.ISM26 = true;
        state().pump.firmwareversion = 863;
        // Warnings are collected so that each test can check which texts were raised, and how
        // many.
        state().services.remotewarning = [this](const QString &t) { warnings << t; };
        calibration::registerServiceWindows(state().forms);
    }
    ~StatusDumpWriter() override { qunsetenv("BREVOK_ROOT"); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Both the button and the watcher write to the same name in whichever folder they are given.
    static QString dump(const QString &folder) { return QDir(folder).filePath(QStringLiteral("RM19.dat")); }
    static QStringList entries(const QString &folder)
    {
        // Hidden and system entries are included, so a leftover temporary file would show up
        // whatever its name.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // A failed ASSERT inside this void helper returns only from put. The calling test goes on.
    static void put(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir root;
    QString data, program;
    QStringList warnings;
};

TEST_F(StatusDumpWriter, ButtonAndRequestsWriteTheSameDumpAndSendNothing)
{
    // The button's path writes straight into the data folder.
    ASSERT_TRUE(calibration::RM19create(data));
    const QStringList button = linesof(read(dump(data)));
    ASSERT_EQ(button.size(), 43);
    EXPECT_EQ(button[14], QStringLiteral(" MAINtemp: -196") + deg(" C"));
    EXPECT_EQ(button[27], QStringLiteral(" L= : 1.5 meter"));   // an M26 above 8.52 in mode 255
    EXPECT_EQ(button[33], QStringLiteral(" suppvoltL: 23.99 Volt"));

    // A request file counts whatever it holds: the empty one and the one holding "x" both lead to
    // a dump.
    put(QDir(data).filePath(QStringLiteral("RM19.txt")), "");
    put(QDir(program).filePath(QStringLiteral("RM19.txt")), "x");
    // The button's dump is removed, so the data folder's dump checked below can only have come
    // from the watcher.
    QFile::remove(dump(data));
    core::checkremotefiles();
    for (const QString &folder : {data, program}) {
        EXPECT_EQ(linesof(read(dump(folder))).size(), 43) << folder.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("RM19.txt"))));
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("RM19.dat")}) << "no temporary file left";
    }
    // Making a dump only reads values and never writes to the pump.
    EXPECT_TRUE(driver.writes().isEmpty());
    // Two request files together raise a single warning.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("rm19 command received ")});
    // The flag is found cleared once the requests have been handled.
    EXPECT_FALSE(state().tools.rm19fromfile);
}

TEST_F(StatusDumpWriter, LengthInQuarterMetresByModelAndFirmwareNotByMode)
{
    // The length register holds 6: quarter metres only on an M26 above 8.52, whatever the mode.
    const struct {
        const char *what;
        bool m26;
        qint16 firmware, mode;
        QString line;
    } cases[] = {
        {"M26 8.63", true, 863, 255, QStringLiteral(" L= : 1.5 meter")},
        {"M26 8.63 in mode 22", true, 863, 22, QStringLiteral(" L= : 1.5 meter")},
        {"M26 8.52", true, 852, 255, QStringLiteral(" L= : 6 meter")},
        {"R62 in mode 22", false, 863, 22, QStringLiteral(" L= : 6 meter")},
        {"R62 in mode 2", false, 863, 2, QStringLiteral(" L= : 6 meter")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        state().frmPump.ISM26 = c.m26;
        state().pump.firmwareversion = c.firmware;
        state().frmPump.PUMPINGMOODE = c.mode;
        // Each case rewrites the same file, so the line read back belongs to that case alone.
        ASSERT_TRUE(calibration::RM19create(data));
        const QStringList lines = linesof(read(dump(data)));
        ASSERT_EQ(lines.size(), 43);
        EXPECT_EQ(lines[27], c.line);
    }
}

TEST_F(StatusDumpWriter, PlantedLinkIsReplacedNeverFollowed)
{
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("important.cfg"));
    put(target, "keep me");
    // The dump's name is made a link to a file outside the data folder before the request is
    // handled.
    ASSERT_TRUE(QFile::link(target, dump(data)));
    put(QDir(data).filePath(QStringLiteral("RM19.txt")), "");
    core::checkremotefiles();
    // The link's target still holds its old content, so nothing was written through the link.
    EXPECT_EQ(read(target), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(dump(data)).isSymLink());
    EXPECT_EQ(linesof(read(dump(data))).size(), 43);

    // A dangling link likewise.
    QFile::remove(dump(data));
    // A link to a name that does not exist yet: writing through it would create new.cfg.
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).filePath(QStringLiteral("new.cfg")), dump(data)));
    ASSERT_TRUE(calibration::RM19create(data));
    EXPECT_FALSE(QFileInfo::exists(QDir(elsewhere.path()).filePath(QStringLiteral("new.cfg"))));
    EXPECT_FALSE(QFileInfo(dump(data)).isSymLink());
}

TEST_F(StatusDumpWriter, DumpThatCannotBeWrittenLeavesTheOldOneAndSaysSo)
{
    // A folder that is not there.
    const QString missing = QDir(root.path()).filePath(QStringLiteral("gone"));
    // A missing folder is reported as a failure and is not created.
    EXPECT_FALSE(calibration::RM19create(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(warnings, QStringList{QStringLiteral("RM19.dat not written")});

    // Something under the name that a file cannot replace: it stays, nothing is left beside it.
    warnings.clear();
    // A non-empty directory under the dump's name, which a file cannot replace.
    ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("RM19.dat/inside")));
    EXPECT_FALSE(calibration::RM19create(data));
    EXPECT_TRUE(QFileInfo(dump(data)).isDir());
    // No temporary file is left beside it after the failure.
    EXPECT_EQ(entries(data), QStringList{QStringLiteral("RM19.dat")});
    EXPECT_EQ(warnings, QStringList{QStringLiteral("RM19.dat not written")});
    QDir(dump(data)).removeRecursively();

    // A folder the monitor may not write into (only where permissions bind the test's user).
    if (::geteuid() != 0) {
        put(dump(data), "old dump\r\n");
        // With read and search but no write permission, no file can be created in the folder. The
        // old dump must stay as it was.
        ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_FALSE(calibration::RM19create(data));
        // Write permission is given back so that the temporary folder can be removed afterwards.
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(read(dump(data)), QByteArray("old dump\r\n"));
    }
    EXPECT_TRUE(driver.writes().isEmpty());
}

TEST_F(StatusDumpWriter, ReaderNeverSeesAPartialDump)
{
    ASSERT_TRUE(calibration::RM19create(data));
    const QString path = dump(data);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, partial{0};
    // The reader keeps opening and reading the dump while the main thread rewrites it.
    std::thread reader([&] {
        while (!done.load()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;   // never happens: the name always stands for a whole file
            const QByteArray text = f.readAll();
            ++reads;
            // A whole dump has exactly 43 CR LF pairs and ends with the end marker.
            if (text.count("\r\n") != 43 || !text.endsWith("--------DATAend----------\r\n"))
                ++partial;
        }
    });
    for (int i = 0; i < 100; ++i) {
        // A different status on each pass makes every dump differ from the one before.
        state().live.pumpstatusregister = qint16(i);
        ASSERT_TRUE(calibration::RM19create(data));
    }
    done = true;
    reader.join();
    // At least one read is needed, or the absence of partial reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(entries(data), QStringList{QStringLiteral("RM19.dat")});
    // The last pass wrote status 99, so the file holds the last dump written.
    EXPECT_EQ(linesof(read(path))[0], QStringLiteral(" 99  = PumpStatus register, decimal"));
}

} // namespace
