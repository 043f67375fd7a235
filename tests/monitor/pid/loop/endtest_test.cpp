// The end-of-line test as a machine on the core's state: its start and log header, the
// fill-cycle monitor, readiness notes, the zero-flow lock, the nozzle writes (refused when a box
// holds no byte), the auto adjust, the log's file and the window's opening and closing.

#include "pidloopfixture.h"

#include "endtestform.h"
#include "pswform.h"
#include "recordlayout.h"
#include "scopedlocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace pidtest;

namespace {

class EndTest : public PidLoopTest {
protected:
    EndTest()
    {
        QLocale::setDefault(QLocale::c());
        core::FacsetformState &f = state().facsetform;
        f.NozzEmptybox = QStringLiteral("40");
        f.Nozzmidbox = QStringLiteral("50");
        f.NozzFullbox = QStringLiteral("60");
        state().pump.pumpserialnr = 1234;
        pid().ZeroFlow = 20.25f;
        pid().RunnPress = 88.5f;
        pid().opencounts = 1000;
        pid().closedcounts = 500;
        pid().BoostminTallabel = QStringLiteral("12");
        pid().recminlabel = QStringLiteral("7");
        pid().sens1busylabel = QStringLiteral("0");
        main.setText(QStringLiteral("serialnumberlabel"), QStringLiteral("M26 2024 0042"));
        main.setText(QStringLiteral("levellabel"), QStringLiteral("LN2 level 40cm"));
    }
    core::EndtestformState &et() { return state().endtestform; }
    QString logdir() const { return root.path() + QStringLiteral("/BrevokLN2pump/EndTestLogs"); }
    QStringList logfiles() const { return QDir(logdir()).entryList(QDir::Files, QDir::Name); }
    // The log after its four header lines.
    QString body() { return et().Text1.mid(int(et().logheaderlength)); }
    void run(int n, const char *busy)
    {
        pid().sens1busylabel = QString::fromLatin1(busy);
        for (int i = 0; i < n; ++i)
            pid::pidform1secrun();
    }
    // A nozzle write's pauses pass on the clock, after the tick or click that began it: time
    // runs on until its button shows its caption again (a few seconds at most).
    bool written()
    {
        for (int ms = 0; ms < 5000; ms += 10) {
            if (!et().writenozzvaluesbutton.startsWith(QLatin1Char('-')))
                return true;
            time.advance(10);
            QCoreApplication::processEvents();
        }
        return false;
    }
};

TEST_F(EndTest, TheStartWritesItsHeaderAndTheInjectorsSerial)
{
    const QString file = root.path() + QStringLiteral("/BrevokJ70controller/Injectsernr.txt");
    const struct {
        const char *name;
        const char *contents;   // nullptr: no file
        const char *line, *number;
    } cases[] = {
        {"no file", nullptr, "#J70-2022-\?\?-\?\?-\?\?-\?\?", "000"},
        {"a file", "#J70-2024-05-17-42-09\r\nsecond line\r\n", "#J70-2024-05-17-42-09", "742"},
        {"an empty file", "", "", ""},
    };
    for (const auto &c : cases) {
        QFile::remove(file);
        if (c.contents) {
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        pid::endtestload();
        const QStringList lines = et().Text1.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 5) << c.name;
        EXPECT_EQ(lines[0], QStringLiteral("===========================M26-2024-0042          ") + QLatin1String(c.line)) << c.name;
        EXPECT_EQ(lines[1], QStringLiteral("end test  ================  pump:1234      injector:") + QLatin1String(c.number)
                                + QStringLiteral("   file: --------.txt       10:00  01-01-24"))
            << c.name;
        EXPECT_EQ(lines[2], QStringLiteral("LN2 level 40cm  presscal=")) << c.name;
        EXPECT_EQ(lines[3], QStringLiteral("nozz 40,50,60 now     run ,, now     singl ,, now ")) << c.name;
        EXPECT_EQ(et().injectorserial, QLatin1String(c.number));
    }
    // A recording's name of 12 characters or more shows in the header.
    pid().naamfilebox = QStringLiteral("No24_01_01__10_00.frc");
    pid::endtestload();
    EXPECT_TRUE(et().Text1.contains(QStringLiteral("file: No24_01_01__10_00.frc ")));
    pid().naamfilebox = QStringLiteral("12345678901");
    pid::endtestload();
    EXPECT_TRUE(et().Text1.contains(QStringLiteral("file: --------.txt ")));
}

TEST_F(EndTest, TheFillCycleIsLoggedRunByRun)
{
    pid::endtestload();
    run(3, "0");
    EXPECT_EQ(et().progressec, 3);
    EXPECT_DOUBLE_EQ(et().progressShapewidth, 3 * 6.6);
    run(1, "100");   // a run starts, its first tick counts 1
    EXPECT_EQ(body(), QStringLiteral("20.25 run  1830ms/2685  "));
    EXPECT_EQ(et().LocalRunmode, 1);
    EXPECT_EQ(et().progressec, 1);
    run(59, "100");
    EXPECT_TRUE(body().endsWith(QStringLiteral(" runpr 88.50")));
    EXPECT_EQ(et().LocalRunmode, 2);
    run(40, "100");
    EXPECT_EQ(body().count(QStringLiteral("runpr")), 1);
    run(1, "0");     // the run ends
    EXPECT_TRUE(body().endsWith(QStringLiteral(" || 12s.  20.25  T=0")));
    EXPECT_DOUBLE_EQ(et().progressShapewidth, 0);
    run(299, "0");
    EXPECT_EQ(body().count(QStringLiteral("  ..20.25  T=0")), 2);   // at 150 and 300
    EXPECT_EQ(et().LocalRunmode, 2);
    run(1, "0");
    EXPECT_TRUE(body().endsWith(QStringLiteral("\r\nidle  ")));
    EXPECT_EQ(et().LocalRunmode, 0);
    EXPECT_EQ(et().progressec, 0);
    // Idle: a note every 300 ticks, the bar 6.6 a tick.
    run(301, "0");
    EXPECT_TRUE(body().endsWith(QStringLiteral("idle    ..20.25  T=0")));
    EXPECT_EQ(et().progressec, 1);
    // The next run closes the open line with the recording's minutes first.
    run(1, "100");
    EXPECT_TRUE(body().endsWith(QStringLiteral("T=0  7min.\r\n20.25 run  1830ms/2685  ")));
}

// The log's and labels' two decimals follow the user's number format, without digit grouping;
// counts stay plain whole numbers.
TEST_F(EndTest, TwoDecimalsInTheUsersNumberFormat)
{
    const struct {
        QLocale locale;
        const char *zero, *runpr, *deviation, *large;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "20,25", "88,50", "-1,50", "1234,50"},
        {QLocale(QLocale::French, QLocale::France), "20,25", "88,50", "-1,50", "1234,50"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "20.25", "88.50", "-1.50", "1234.50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        decodertest::ScopedLocale user(c.locale);
        const QString zero = QLatin1String(c.zero), runpr = QLatin1String(c.runpr);
        pid().ZeroFlow = 20.25f;
        pid().RunnPress = 88.5f;
        pid().opencounts = 1000;
        pid().closedcounts = 500;
        pid::endtestload();
        run(1, "100");   // 1830 ms open of 2685: no thousands separator
        EXPECT_EQ(body(), zero + QStringLiteral(" run  1830ms/2685  "));
        run(59, "100");
        EXPECT_TRUE(body().endsWith(QStringLiteral(" runpr ") + runpr)) << body().toStdString();
        EXPECT_EQ(et().runpreslabel, QStringLiteral("runpress = ") + runpr);
        EXPECT_EQ(et().startzeroflowlabel, zero);
        run(1, "0");
        EXPECT_TRUE(body().endsWith(QStringLiteral(" || 12s.  ") + zero + QStringLiteral("  T=0"))) << body().toStdString();

        // The lock's start value and a manual correction's deviation.
        pid::setlockzerofowlcheck(true);
        EXPECT_EQ(et().startzeroflowlabel, zero);
        et().DeviationNU = -1.5f;
        pid::writenozzvaluesbutton_Click();
        ASSERT_TRUE(written());
        EXPECT_TRUE(body().contains(QStringLiteral("deviation=") + QLatin1String(c.deviation) + QStringLiteral("  runpr=") + runpr))
            << body().toStdString();
        pid::setlockzerofowlcheck(false);

        // Above a thousand: still no grouping.
        pid().ZeroFlow = 1234.5f;
        run(1, "0");
        EXPECT_EQ(et().startzeroflowlabel, QLatin1String(c.large));
        pid::endtestterminate();
    }
}

TEST_F(EndTest, ReadinessIsNotedTenTicksAfterThePidStateChanged)
{
    main.setText(QStringLiteral("feedingheightlabel"), QStringLiteral("32cm"));
    main.setText(QStringLiteral("txtPress"), QStringLiteral("45"));
    pid::endtestload();
    pid().PIDnotready = 1;
    run(9, "0");
    EXPECT_EQ(body(), QString());
    run(1, "0");
    EXPECT_EQ(body(), QStringLiteral(" R1 32cm P=45  7min."));
    pid().PIDnotready = 0;
    run(10, "0");
    EXPECT_TRUE(body().contains(QStringLiteral(" R2 32cm P=45  7min.")));
}

TEST_F(EndTest, TheLockAndTheAutoAdjust)
{
    pid::endtestload();
    driver.clear();
    pid::setlockzerofowlcheck(true);
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("wm 2fa 1")});
    EXPECT_EQ(et().startzeroflowlabel, QStringLiteral("20.25"));
    EXPECT_EQ(et().statuslabel, QStringLiteral("waiting for 100 sec run"));
    EXPECT_TRUE(et().statuslabelvisible);

    // A run with its ON time past 98 s starts the auto adjust.
    et().enablecheck = true;
    state().facsetform.onseclabel = QStringLiteral(">125");
    driver.clear();
    run(1, "100");
    EXPECT_TRUE(et().IscalMode);
    EXPECT_EQ(body(), QStringLiteral(" 100sec   7min.\r\nstart adjusting. zeroflow = 20.25  runpr=88.50\r\n"));
    EXPECT_EQ(et().statuslabel, QStringLiteral("autoadjust nozzle calibration"));
    run(99, "100");
    EXPECT_TRUE(driver.writes().isEmpty());
    // The 101st tick ends the period: the first value written in the tick, the others and the
    // read-back after their pauses, then the boost byte 80.
    run(1, "100");
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 36e 28"), QStringLiteral("we 156 28")}));
    ASSERT_TRUE(written());
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 36e 28"), QStringLiteral("we 156 28"), QStringLiteral("wm 305 32"),
                                            QStringLiteral("we 115 32"), QStringLiteral("wm 371 3c"), QStringLiteral("we 159 3c"),
                                            QStringLiteral("wm 2f9 96"), QStringLiteral("wm 397 3"), QStringLiteral("rm 36c 9"),
                                            QStringLiteral("rm 303 6"), QStringLiteral("rm 31a 5"), QStringLiteral("rm 445 1"),
                                            QStringLiteral("rm 760 2"), QStringLiteral("wm 2fa 80")}));
    EXPECT_TRUE(body().contains(QStringLiteral("sec 100 added: 0now = ")));
    EXPECT_EQ(et().lastcorrlabel, QStringLiteral("lastcorr = 0"));
    EXPECT_EQ(et().nozveranderd, 1);
    // Unticking leaves the mode and frees the zero flow.
    driver.clear();
    pid::setlockzerofowlcheck(false);
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("wm 2fa 0")});
    run(1, "100");
    EXPECT_FALSE(et().IscalMode);
}

TEST_F(EndTest, ManualCorrectionWritesTheBoxesStepsHigher)
{
    pid::endtestload();
    for (int i = 0; i < 3; ++i)
        pid::verhoogbutton_Click();
    EXPECT_EQ(et().verhooglabel, QStringLiteral("3"));
    driver.clear();
    pid::writenozzvaluesbutton_Click();
    EXPECT_EQ(et().verhooglabel, QStringLiteral("0"));
    ASSERT_TRUE(written());
    EXPECT_EQ(driver.writes().mid(0, 6), (QStringList{QStringLiteral("wm 36e 2b"), QStringLiteral("we 156 2b"),
                                                      QStringLiteral("wm 305 35"), QStringLiteral("we 115 35"),
                                                      QStringLiteral("wm 371 3f"), QStringLiteral("we 159 3f")}));
    EXPECT_TRUE(body().startsWith(QStringLiteral("sec 0 manual: 3 now was =   deviation=0.00  runpr=88.50")));
    EXPECT_EQ(et().verhooglabel, QStringLiteral("0"));
    EXPECT_EQ(et().lastcorrlabel, QStringLiteral("lastcorr = 3"));
    EXPECT_EQ(et().writenozzvaluesbutton, QStringLiteral("write"));

    // A second click while the writes go on writes nothing more.
    driver.clear();
    pid::writenozzvaluesbutton_Click();
    pid::writenozzvaluesbutton_Click();
    EXPECT_TRUE(body().contains(QStringLiteral("nozzle values not written: the last write is not done yet")));
    ASSERT_TRUE(written());
    EXPECT_EQ(driver.writes().count(QStringLiteral("wm 36e 2b")), 1);
}

TEST_F(EndTest, NozzleValuesThatAreNoBytesAreNeverWritten)
{
    const struct {
        const char *empty, *mid, *full;
    } cases[] = {{"---", "50", "60"}, {"40", "256", "60"}, {"40", "50", "-1"}, {"40", "50", "abc"}};
    for (const auto &c : cases) {
        pid::endtestload();
        et().NozzEmptybox = QLatin1String(c.empty);
        et().Nozzmidbox = QLatin1String(c.mid);
        et().NozzFullbox = QLatin1String(c.full);
        et().verhoog = 2;
        driver.clear();
        pid::writenozzvaluesbutton_Click();
        EXPECT_TRUE(driver.writes().isEmpty()) << c.empty << c.mid << c.full;
        EXPECT_EQ(body(), QStringLiteral("nozzle values not written: %1,%2,%3\r\n").arg(QLatin1String(c.empty), QLatin1String(c.mid), QLatin1String(c.full)));
        EXPECT_EQ(et().verhoog, 2);
        EXPECT_EQ(et().lastcorrlabel, QStringLiteral("lastcorr = 0"));
        EXPECT_EQ(et().nozveranderd, 0);
    }
    // "+" leaves a box that was never read as it is.
    et().NozzEmptybox = QStringLiteral("---");
    pid::verhoogbutton_Click();
    EXPECT_EQ(et().NozzEmptybox, QStringLiteral("---"));

    // The auto correction sends nothing either, not even the boost byte.
    pid::endtestload();
    et().NozzEmptybox = QStringLiteral("---");
    et().enablecheck = true;
    pid::setlockzerofowlcheck(true);
    state().facsetform.onseclabel = QStringLiteral("99");
    driver.clear();
    run(101, "100");
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_EQ(et().NozzEmptybox, QStringLiteral("---"));
    EXPECT_EQ(et().nozveranderd, 0);
    EXPECT_TRUE(body().contains(QStringLiteral("nozzle values not written: ---,50,60")));
}

TEST_F(EndTest, EachTestsLogIsKeptInItsOwnFile)
{
    pid::endtestload();
    const QString path = pid::endtestlogpath();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Et24_01_01__10_00.txt"));
    run(1, "100");
    pid::logline(QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(contents(path), recording::encodeAnsi(et().Text1));
    EXPECT_TRUE(contents(path).contains("caf\xe9 \x80\r\n"));

    // The next test of the same minute takes the next free minute; the first stays whole.
    pid::endtestload();
    EXPECT_EQ(logfiles(), (QStringList{QStringLiteral("Et24_01_01__10_00.txt"), QStringLiteral("Et24_01_01__10_01.txt")}));
    // Two loads in a row: the one holding only its header goes.
    pid::endtestload();
    EXPECT_EQ(logfiles().size(), 2);
    pid::endtestterminate();
    EXPECT_EQ(logfiles(), QStringList{QStringLiteral("Et24_01_01__10_00.txt")});
}

TEST_F(EndTest, TheWindowOpensThroughTheGateAndClosingEndsTheTest)
{
    pid::registerEndtestWindow(state().forms);
    EXPECT_FALSE(state().forms.isLoaded(QStringLiteral("endtestform")));
    driver.clear();
    core::rungatefunction(79);
    EXPECT_TRUE(state().forms.isVisible(QStringLiteral("endtestform")));
    EXPECT_EQ(driver.writes().count(QStringLiteral("wm 2fa 0")), 2);   // loaded, then started once more
    EXPECT_EQ(logfiles().size(), 1);
    auto *w = state().forms.touchAs<pid::endtestform>(QStringLiteral("endtestform"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("End test form"));
    EXPECT_EQ(w->size(), QSize(887, 391));

    // The loop runs the test's tick while the window shows.
    pid().sens1busylabel = QStringLiteral("100");
    ticks(1);
    EXPECT_EQ(et().LocalRunmode, 1);
    EXPECT_TRUE(w->Text1->toPlainText().contains(QStringLiteral(" run ")));

    driver.clear();
    w->close();
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("wm 2fa 0")});
    EXPECT_FALSE(state().forms.isVisible(QStringLiteral("endtestform")));
    ticks(1);
    EXPECT_EQ(et().progressec, 1);   // no longer ticking
    EXPECT_EQ(logfiles().size(), 1);
}

TEST_F(EndTest, ARestartedTestLeavesTheAutoAdjustAndLogsItsStartAgain)
{
    pid::registerEndtestWindow(state().forms);
    core::rungatefunction(79);
    auto *w = state().forms.touchAs<pid::endtestform>(QStringLiteral("endtestform"));
    ASSERT_NE(w, nullptr);
    state().facsetform.onseclabel = QStringLiteral(">125");
    pid().sens1busylabel = QStringLiteral("100");
    w->lockzerofowlcheck->click();
    ticks(1);
    ASSERT_TRUE(et().IscalMode);
    ASSERT_TRUE(w->Text1->toPlainText().contains(QStringLiteral("start adjusting. zeroflow = ")));
    // "restart" starts a new test; the lock ticked again before the next tick.
    w->restartbutton->click();
    EXPECT_FALSE(et().IscalMode);
    EXPECT_FALSE(w->lockzerofowlcheck->isChecked());
    w->lockzerofowlcheck->click();
    ticks(1);
    EXPECT_TRUE(et().IscalMode);
    EXPECT_TRUE(w->Text1->toPlainText().contains(QStringLiteral("start adjusting. zeroflow = ")))
        << w->Text1->toPlainText().toStdString();
    EXPECT_EQ(logfiles().size(), 2);
}

TEST_F(EndTest, RecordOnAProductionComputerShowsTheTest)
{
    pid::registerEndtestWindow(state().forms);
    state().paths.productioncomputer = true;
    pid::recordbutton_Click();
    EXPECT_TRUE(state().forms.isVisible(QStringLiteral("endtestform")));
    EXPECT_TRUE(et().Text1.contains(QStringLiteral("file: No24_01_01__10_00.frc")));
}

} // namespace
