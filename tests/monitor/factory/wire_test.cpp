// The factory window in the whole monitor, against the real driver on a private bus and the
// simulated pump: what its tools send reaches the pump (each write twice), and the pump's memory
// holds the bytes afterwards.
#include "facsetform.h"
#include "factorywindows.h"

#include "calibrationwindows.h"
#include "pidform.h"
#include "pidregistration.h"
#include "servicewindows.h"

#include "errorform.h"

#include "monitoronpump.h"
#include "monitorstart.h"

#include "frmpump.h"
#include "standinlog.h"

#include "commands.h"
#include "powerup.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "hadrelclient.h"
#include "paths.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

class FactoryOnPump : public ::testing::Test {
protected:
    // The windows besides the factory window: stand-ins, or the real PID and calibration
    // windows (their own handlers: the PID window's reads of the I term, the pump reset).
    enum class Windows { StandIns, Real };

    // The set-up of a case: its failure ends the case (each calls it in ASSERT_NO_FATAL_FAILURE),
    // which would otherwise go on without a monitor or a window.
    void start(char model = 'C', const QString &firmware = QStringLiteral("8.63"), Windows windows = Windows::StandIns,
               const std::function<void(sim::PumpSim &)> &prepare = {})
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.firmware = firmware;
        run = std::make_unique<MonitorOnPump>(options);
        run->windows = [windows](core::WindowRegistry &forms) {
            factory::registerFactoryWindows(forms);
            if (windows == Windows::Real) {
                pid::registerPidWindows(forms);
                calibration::registerCalibrationWindows(forms);
                calibration::registerServiceWindows(forms);
            }
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepare); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        {
            const QMutexLocker lock(&mutex);
            arrivals.clear();   // a case's earlier pump does not count
        }
        clock.start();
        QObject::connect(&run->pump(), &sim::PumpSim::lineReceived, &run->pump(), [this](const QString &line) {
            const QMutexLocker lock(&mutex);
            arrivals << qMakePair(clock.elapsed(), line);
        }, Qt::DirectConnection);
        handedlines.clear();
        run->traffic.onwrite = [this](const QString &line) { handedlines << qMakePair(clock.elapsed(), line); };
        w = run->state().forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
        ASSERT_TRUE(w);
        w->show();   // as the user reads it: a hidden window's widgets follow its state when shown
    }

    QStringList lines() { return run->pump().receivedLines(); }
    qsizetype count(const QString &line) { return lines().count(line); }
    bool received(const QString &line, qsizetype n = 1)
    {
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // The pump's answer to the n-th copy of a line and one driver poll after it have come back.
    bool answered(const QString &line, qsizetype n = 1)
    {
        if (!received(line, n))
            return false;
        const qsizetype polls = count(QStringLiteral("rm 115 b"));
        return received(QStringLiteral("rm 115 b"), polls + 2);
    }
    // When a line last reached the pump (ms since the start), -1 when it did not.
    qint64 arrived(const QString &line)
    {
        const QMutexLocker lock(&mutex);
        qint64 at = -1;
        for (const auto &[t, l] : arrivals) {
            if (l == line)
                at = t;
        }
        return at;
    }
    // When a line first reached the pump: a wait that starts when a write is queued is measured
    // from its first copy, whose delivery does not depend on how soon the second follows.
    qint64 firstarrived(const QString &line)
    {
        const QMutexLocker lock(&mutex);
        for (const auto &[t, l] : arrivals) {
            if (l == line)
                return t;
        }
        return -1;
    }
    // When the monitor first handed a line to the driver (ms since the start), -1 when it did not.
    // A wait that starts there shows at the pump as the time from it to the next line's arrival:
    // the first line may itself reach the pump late.
    qint64 handed(const QString &line) const
    {
        for (const auto &[t, l] : handedlines) {
            if (l == line)
                return t;
        }
        return -1;
    }
    int ram(int address) { return quint8(run->pump().ram(address, 1).at(0)); }
    int eeprom(int address) { return quint8(run->pump().eeprom(address, 1).at(0)); }
    core::FacsetformState &fac() { return run->state().facsetform; }

    // The pump's thread notes every line it receives into arrivals: the pump ends before the
    // list and its mutex do (the monitor still talks to it while it closes down).
    ~FactoryOnPump() override { run.reset(); }

    QElapsedTimer clock;
    QMutex mutex;
    QList<QPair<qint64, QString>> arrivals;
    QList<QPair<qint64, QString>> handedlines;   // what the monitor handed the driver, in order
    std::unique_ptr<MonitorOnPump> run;
    factory::facsetform *w = nullptr;
};

TEST_F(FactoryOnPump, FreeAccessReadsAndWritesThePumpsMemory)
{
    ASSERT_NO_FATAL_FAILURE(start());
    run->pump().setRam(0x300, QByteArray(1, char(0x5a)));
    w->adressbox->setText(QStringLiteral("300"));
    w->ramromreadbutton->click();
    ASSERT_TRUE(run->waitfor([&] { return w->databox->text() == QLatin1String("5a"); }, Deadline));
    EXPECT_EQ(w->Decdatalabel->text(), QStringLiteral("90"));

    // RAM: the write twice, then the read-back fills the boxes; the pump holds the byte.
    w->databox->setText(QStringLiteral("A5"));
    fac().databox = w->databox->text();
    w->ramromwritebutton->click();
    ASSERT_TRUE(run->waitfor([&] { return w->databox->text() == QLatin1String("a5"); }, Deadline));
    EXPECT_EQ(count(QStringLiteral("wm 300 a5")), 2);
    EXPECT_EQ(count(QStringLiteral("rm 300")), 1);
    EXPECT_GE(firstarrived(QStringLiteral("rm 300")) - handed(QStringLiteral("wm 300 a5")), 400);
    EXPECT_EQ(ram(0x300), 0xa5);
    EXPECT_EQ(w->Decdatalabel->text(), QStringLiteral("165"));

    // EEPROM likewise.
    w->eepromoption->click();
    w->adressbox->setText(QStringLiteral("3f0"));
    w->databox->setText(QStringLiteral("7e"));
    w->ramromwritebutton->click();
    // The read-back's reply decoded by the monitor (the pump's side alone says nothing of that).
    ASSERT_TRUE(run->waitfor([&] { return w->Decdatalabel->text() == QLatin1String("126"); }, Deadline));
    EXPECT_EQ(w->databox->text(), QStringLiteral("7e"));
    ASSERT_TRUE(answered(QStringLiteral("re 3f0")));
    EXPECT_EQ(count(QStringLiteral("we 3f0 7e")), 2);
    EXPECT_EQ(eeprom(0x3f0), 0x7e);

    // "re 1df 1" is the pump-type read the decoder knows by name: the box keeps "--".
    w->adressbox->setText(QStringLiteral("1df"));
    w->ramromreadbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("re 1df 1")));
    EXPECT_TRUE(run->waitfor([&] { return w->databox->text() == QLatin1String("--"); }, Deadline))
        << w->databox->text().toStdString();

    // A refused address: the monitor hands the driver nothing.
    const auto tenwrites = [&] {
        return std::count_if(handedlines.begin(), handedlines.end(),
                             [](const auto &h) { return h.second.startsWith(QLatin1String("wm 10")); });
    };
    const auto before = tenwrites();
    w->ramoption->click();
    w->adressbox->setText(QStringLiteral("10 5"));
    w->databox->setText(QStringLiteral("ff"));
    w->ramromwritebutton->click();
    EXPECT_EQ(tenwrites(), before);

    // Data of three or four digits, or one, goes out as the byte's two digits.
    w->adressbox->setText(QStringLiteral("301"));
    for (const auto &[typed, sent] : {std::pair{"00ff", "wm 301 ff"}, std::pair{"7", "wm 301 07"}}) {
        QTest::mouseDClick(w->databox, Qt::LeftButton);
        w->databox->selectAll();
        QTest::keyClicks(w->databox, QLatin1String(typed));
        // Counted before the click: its read-back may reach the pump before the click returns.
        const qsizetype reads = count(QStringLiteral("rm 301"));
        w->ramromwritebutton->click();
        ASSERT_TRUE(answered(QStringLiteral("rm 301"), reads + 1)) << typed;
        EXPECT_EQ(count(QLatin1String(sent)), 2) << typed;
    }
    EXPECT_EQ(ram(0x301), 7);
    EXPECT_TRUE(lines().filter(QStringLiteral("wm 301 00")).isEmpty());
}

TEST_F(FactoryOnPump, ThePerSecondReadSendsOnlyAReadOfTheRam)
{
    ASSERT_NO_FATAL_FAILURE(start());
    w->show();
    w->perseccheck->click();
    struct Case {
        const char *typed;
        const char *sent;   // nullptr: nothing
    };
    const Case cases[] = {{"2be 3", "rm 2be 3"}, {"300 2", "rm 300 2"}, {"2be 3\rpof", nullptr}, {"2be 40", nullptr},
                          {"860", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        w->adres35dbox->selectAll();
        QTest::keyClicks(w->adres35dbox, QLatin1String(c.typed));
        const QStringList before = lines();
        // What the monitor hands the driver from here on: a read the window's own timer handed
        // during the last case may still reach the pump after this point.
        const qsizetype handedbefore = handedlines.size();
        w->Timer6_Timer();
        ASSERT_TRUE(answered(QStringLiteral("rm 38b 2"), before.count(QStringLiteral("rm 38b 2")) + 1));
        // The factory tick of the running monitor reads as well: the same line.
        QStringList sent;
        for (const auto &[at, line] : handedlines.mid(handedbefore)) {
            if (line.contains(QRegularExpression(QStringLiteral("^rm (2be|300|860)"))))
                sent << line;
        }
        sent.removeDuplicates();
        EXPECT_EQ(sent, c.sent ? QStringList{QLatin1String(c.sent)} : QStringList());
    }
    EXPECT_EQ(run->pump().ram(0x6c, 1).at(0), char(0));
    EXPECT_TRUE(lines().filter(QStringLiteral("pof")).isEmpty());
}

TEST_F(FactoryOnPump, TheModelWriteAsksThenWritesAndResetsThePump)
{
    ASSERT_NO_FATAL_FAILURE(start());
    mainwindow::standincalls().clear();
    run->dialogs.queueAnswer(platform::Answer::No);
    w->pumpmodelbox->setText(QStringLiteral("9"));
    w->pumpmodelwritebutton->click();
    EXPECT_EQ(w->beeps(), 3);
    run->dialogs.queueAnswer(platform::Answer::Yes);
    w->pumpmodelbox->setText(QStringLiteral("9"));
    w->pumpmodelwritebutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm 6c 39"), 2));
    EXPECT_EQ(count(QStringLiteral("we 80 39")), 2);
    EXPECT_EQ(eeprom(0x80), '9');
    EXPECT_EQ(run->dialogs.shownTexts().count(QStringLiteral("wrong writing may destroy the pump,  are you sure ???")), 2);
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("calibrateform.restartbutton_Click")));
}

TEST_F(FactoryOnPump, TheOverruleListWritesTheModeThePumpThenReports)
{
    ASSERT_NO_FATAL_FAILURE(start('C', QStringLiteral("8.61")));
    ASSERT_TRUE(run->waitfor([&] { return fac().modelistboxvisible; }, Deadline));
    w->modelistbox->setCurrentRow(11);
    w->modelistbox_Click();
    ASSERT_TRUE(received(QStringLiteral("wm 472 b"), 2));
    EXPECT_EQ(ram(0x472), 0x0b);
    ASSERT_TRUE(run->waitfor([&] { return fac().modelabel == QLatin1String("mode = 11 hex:B"); }, Deadline)) << fac().modelabel.toStdString();
    EXPECT_TRUE(run->state().tools.modeoverruleused);
}

TEST_F(FactoryOnPump, NoOverruleListBelow861OrOnAnInjectorPump)
{
    for (const auto &[model, firmware] : {std::pair{'C', "8.60"}, std::pair{'G', "8.61"}}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model, QLatin1String(firmware)));
        ASSERT_TRUE(answered(QStringLiteral("rm 115 b")));
        EXPECT_FALSE(fac().modelistboxvisible);
        w->modelistbox->setCurrentRow(3);
        w->modelistbox_Click();
        if (QLatin1String(firmware) == QLatin1String("8.60")) {
            EXPECT_EQ(lines().filter(QStringLiteral("wm 472")).size(), 0);
        }
        run.reset();
    }
}

TEST_F(FactoryOnPump, ArgonGoesToRamThenEepromAndSwitchesTheTexts)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The start-up fetch filled the box without sending.
    EXPECT_EQ(lines().filter(QStringLiteral("wm 129")).size(), 0);
    const qsizetype rereads = count(QStringLiteral("rm 129 1"));
    w->argonpumpcheck->click();
    ASSERT_TRUE(received(QStringLiteral("we a1 1"), 2));
    EXPECT_EQ(count(QStringLiteral("wm 129 1")), 2);
    EXPECT_GE(firstarrived(QStringLiteral("we a1 1")) - handed(QStringLiteral("wm 129 1")), 400);
    EXPECT_EQ(ram(0x129), 1);
    EXPECT_EQ(eeprom(0xa1), 1);
    EXPECT_EQ(run->state().calibrateform.calmain196button, QStringLiteral("calibrate -186"));
    EXPECT_TRUE(run->window()->windowTitle().startsWith(QStringLiteral("Brevok Monitor Program LAr control systems  ")));
    // The liquid's re-read keeps it; its handling ran once.
    ASSERT_TRUE(answered(QStringLiteral("rm 129 1"), rereads + 1));
    EXPECT_EQ(count(QStringLiteral("wm 129 1")), 2);
    EXPECT_TRUE(w->argonpumpcheck->isChecked());
}

TEST_F(FactoryOnPump, SetPointWriteGoesOutAsClickedAndThePumpReloads)
{
    ASSERT_NO_FATAL_FAILURE(start());
    core::SharedState &s = run->state();
    w->show();
    w->TabStrip1->select(2);
    w->TabStrip1_Click();
    // The user's slider, four quiet runs.
    w->MainSlider->setValue(40);
    for (int i = 0; i < 4; ++i)
        w->Timer6_Timer();
    ASSERT_EQ(fac().BlokSendrmTeller, 4);
    ASSERT_EQ(fac().mainstring, QStringLiteral("we 23 28"));
    // The factory tick runs meanwhile: the page re-synchronises to the pump before the write.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, w, [this] { w->Timer6_Timer(); });
    tick.start(300);
    w->Mainbutton->click();
    tick.stop();
    EXPECT_NE(fac().mainstring, QStringLiteral("we 23 28"));
    ASSERT_TRUE(received(QStringLiteral("wm bd ff"), 2));
    EXPECT_EQ(count(QStringLiteral("we 23 28")), 2);
    EXPECT_EQ(eeprom(0x23), 0x28);
    EXPECT_GT(arrived(QStringLiteral("wm bd ff")), arrived(QStringLiteral("we 23 28")));
    Q_UNUSED(s);
}

TEST_F(FactoryOnPump, GasHeaterValveAndBlockAutoheight)
{
    ASSERT_NO_FATAL_FAILURE(start('7'));
    const qsizetype reads = count(QStringLiteral("rm 473 2"));
    w->gasheaterbox->setText(QStringLiteral("101"));
    w->writegasheaterbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("rm 473 2"), reads + 1));
    EXPECT_EQ(count(QStringLiteral("wm 473 65")), 2);
    EXPECT_EQ(count(QStringLiteral("we 1f2 65")), 2);
    EXPECT_GE(arrived(QStringLiteral("rm 473 2")) - handed(QStringLiteral("we 1f2 65")), 2000);
    EXPECT_EQ(ram(0x473), 0x65);
    EXPECT_EQ(eeprom(0x1f2), 0x65);
    EXPECT_EQ(w->gasheaterbox->text(), QStringLiteral("101"));

    // The valve both ways; the 12 V byte reads back as 12 V and the box stays.
    w->valve12vcheck->setChecked(false);
    fac().valve12vcheck = false;
    for (const auto &[tick, byte] : {std::pair{true, 0xfd}, std::pair{false, 0x8c}}) {
        SCOPED_TRACE(byte);
        w->valve12vcheck->click();
        ASSERT_TRUE(received(QStringLiteral("we 1f3 ") + QString::number(byte, 16), 2));
        EXPECT_EQ(ram(0x474), byte);
        EXPECT_EQ(eeprom(0x1f3), byte);
        const qsizetype before = count(QStringLiteral("rm 473 2"));
        core::sendpumpcommand(QStringLiteral("rm 473 2"));
        ASSERT_TRUE(answered(QStringLiteral("rm 473 2"), before + 1));
        EXPECT_EQ(w->valve12vcheck->isChecked(), tick);
        EXPECT_FALSE(w->valve12vcheck->isHidden());
        EXPECT_EQ(w->valve12vcheck->text(), tick ? QStringLiteral("24V") : QStringLiteral("12V"));
    }
    EXPECT_EQ(lines().filter(QStringLiteral("wm 474")).size(), 4);

    const qsizetype heightreads = count(QStringLiteral("rm 303 6"));
    w->blockhoogverzetCheck->click();
    ASSERT_TRUE(received(QStringLiteral("we 118 1"), 2));
    ASSERT_TRUE(answered(QStringLiteral("rm 303 6"), heightreads + 1));
    EXPECT_EQ(ram(0x308), 1);
    EXPECT_EQ(eeprom(0x118), 1);
    EXPECT_TRUE(w->blockhoogverzetCheck->isChecked());
}

TEST_F(FactoryOnPump, TestButtonsReachThePumpInOrder)
{
    ASSERT_NO_FATAL_FAILURE(start());
    w->presarrresetbutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm 140 10"), 2));
    QStringList sent;
    for (const QString &l : lines()) {
        if ((l.startsWith(QLatin1String("wm 14")) || l.startsWith(QLatin1String("wm ce")) || l.startsWith(QLatin1String("wm 43f")))
            && (sent.isEmpty() || sent.last() != l))
            sent << l;
    }
    EXPECT_EQ(sent, (QStringList{"wm 140 80", "wm 142 80", "wm 144 80", "wm 146 80", "wm 148 80", "wm 14a 80", "wm 14c 80",
                                 "wm 14e 80", "wm ce 0", "wm 43f 1", "wm 140 10"}));
    EXPECT_EQ(ram(0x140), 0x10);
    EXPECT_EQ(ram(0x14e), 0x80);
    w->maxoffbutton->click();
    w->Onminclrbutton->click();
    w->PIDreadibutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm 296 0"), 2));
    EXPECT_EQ(ram(0x363), 0xc8);
    EXPECT_EQ(ram(0x368), 0);
    w->OFFbutton->click();
    ASSERT_TRUE(received(QStringLiteral("pof")));
    ASSERT_TRUE(run->waitfor([&] { return !run->pump().pumpOn(); }, Deadline));
    w->ONbutton->click();
    ASSERT_TRUE(run->waitfor([&] { return run->pump().pumpOn(); }, Deadline));
    w->readfrozenbutton->click();
    ASSERT_TRUE(run->waitfor([&] { return fac().frozenseclabel.startsWith(QLatin1String("frozentest= ")); }, Deadline));
}

TEST_F(FactoryOnPump, PingGoesOutWithTheNextMainTickAndShowsItsTime)
{
    ASSERT_NO_FATAL_FAILURE(start());
    w->pingbutton->click();
    EXPECT_EQ(w->pingbox->text(), QStringLiteral("--"));
    ASSERT_TRUE(received(QStringLiteral("rm 64")));
    ASSERT_TRUE(run->waitfor([&] { return w->pingbox->text() != QLatin1String("--"); }, Deadline));
    bool ok = false;
    const int ms = w->pingbox->text().toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 5000);
    EXPECT_FALSE(run->state().link.pingpending);
}

TEST_F(FactoryOnPump, DriverDebugAndItsMarkerFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    w->debugbutton->click();
    EXPECT_TRUE(fac().driverdebugmode);
    w->loaddriverdebugcheck->click();
    w->loaddriverdebugcheck->click();
    w->loaddriverdebugcheck->click();
    const QString marker = platform::dataFolder() + QStringLiteral("/debugdriver.sys");
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("debugdriver ON\r\n"));
    f.close();
    // The next start switches debug mode on through the window's button.
    mainwindow::standincalls().clear();
    run->window()->Form_Load();
    ASSERT_TRUE(run->state().link.pumpinitialised);
    EXPECT_TRUE(fac().driverdebugmode);
    w->loaddriverdebugcheck->click();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(FactoryOnPump, PowerUpFlagOnTheM20AndTheM24)
{
    for (const char model : {'1', '5'}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model));
        core::SharedState &s = run->state();
        s.calibrateform.CheckM20on = true;
        const qsizetype reads = count(QStringLiteral("rm 9f 1"));
        QPushButton button(QStringLiteral("Powerup = OFF"));
        core::powerupbutton_Click(false, &button);
        EXPECT_EQ(button.text(), QStringLiteral("Powerup = OFF"));
        EXPECT_FALSE(s.calibrateform.CheckM20on);
        EXPECT_FALSE(s.calibrateform.CheckM20off);
        // The read-back ticks the box once item 3 is free (the refresh may hold it a few ticks).
        ASSERT_TRUE(received(QStringLiteral("rm 9f 1"), reads + 1));
        ASSERT_TRUE(run->waitfor([&] { return s.calibrateform.CheckM20off; }, Deadline));
        EXPECT_FALSE(s.calibrateform.CheckM20on);
        EXPECT_EQ(eeprom(0x61), 0);
        EXPECT_EQ(ram(0x9f), 0);
        EXPECT_EQ(count(QStringLiteral("we 061 0")), 2);
        EXPECT_EQ(lines().filter(QStringLiteral("we 062")).size(), model == '5' ? 2 : 0);
        if (model == '5') {
            EXPECT_EQ(eeprom(0x62), 0);
            EXPECT_EQ(ram(0x231), 0);
        }
        // While item 3 is held the read-back ticks nothing.
        s.refresh.refreshcounters[3] = 50;
        const qsizetype heldreads = count(QStringLiteral("rm 9f 1"));
        core::powerupbutton_Click(true, nullptr);
        ASSERT_TRUE(answered(QStringLiteral("rm 9f 1"), heldreads + 1));
        EXPECT_FALSE(s.calibrateform.CheckM20on);
        EXPECT_FALSE(s.calibrateform.CheckM20off);
        EXPECT_EQ(eeprom(0x61), 1);
        run.reset();
    }
}

TEST_F(FactoryOnPump, TheDewarWriteReachesRamAndEepromAndReadsBack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {w->dewaremptyboxR, "10"}, {w->dewaremptyboxS, "11"}, {w->NozzEmptybox, "12"}, {w->dewarmidboxR, "100"},
        {w->dewarmidboxS, "-3"},   {w->Nozzmidbox, "7"},     {w->dewarfullboxR, "200"}, {w->dewarfullboxS, "201"},
        {w->NozzFullbox, "202"},   {w->feedingheihtCorrbox, "-3cm"}, {w->nozzCalbox, "1000"},
    };
    for (const auto &[box, text] : boxes) {
        box->setText(QLatin1String(text));
        emit box->textEdited(box->text());
    }
    const qsizetype reads = count(QStringLiteral("rm 760 2"));
    w->writeemptycalbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("rm 760 2"), reads + 1));
    for (const char *line : {"wm 36c a", "we 154 a", "wm 304 fd", "we 114 fd", "wm 445 fd", "we 165 fd", "wm 760 1f", "we 1a0 1f",
                             "wm 2f9 96", "wm 397 3"})
        EXPECT_EQ(count(QLatin1String(line)), 2) << line;
    struct Byte {
        int ram, eeprom, value;
    };
    for (const Byte &b : {Byte{0x36c, 0x154, 10}, Byte{0x36e, 0x156, 12}, Byte{0x371, 0x159, 202}, Byte{0x303, 0x113, 100},
                          Byte{0x304, 0x114, 0xfd}, Byte{0x305, 0x115, 7}, Byte{0x445, 0x165, 0xfd}, Byte{0x760, 0x1a0, 31}}) {
        EXPECT_EQ(ram(b.ram), b.value) << std::hex << b.ram;
        EXPECT_EQ(eeprom(b.eeprom), b.value) << std::hex << b.eeprom;
    }
    EXPECT_EQ(ram(0x2f9), 150);
    EXPECT_EQ(ram(0x397), 3);
    // The read-back shows what the pump holds.
    ASSERT_TRUE(run->waitfor([&] { return fac().nozzCalbox == QLatin1String("998"); }, Deadline));
    EXPECT_EQ(fac().feedingheihtCorrbox, QStringLiteral("-3cm"));
    EXPECT_EQ(fac().dewarmidboxS, QStringLiteral("253"));
    EXPECT_NE(fac().nozzfactornow, QStringLiteral("--"));

    // A bad box sends nothing.
    const qsizetype writes = lines().filter(QStringLiteral("wm 36c")).size();
    w->dewarfullboxS->setText(QStringLiteral("256"));
    emit w->dewarfullboxS->textEdited(w->dewarfullboxS->text());
    w->writeemptycalbutton->click();
    EXPECT_EQ(run->dialogs.shownTexts().last(), QStringLiteral("error"));
    ASSERT_TRUE(answered(QStringLiteral("rm 115 b"), count(QStringLiteral("rm 115 b")) + 1));
    EXPECT_EQ(lines().filter(QStringLiteral("wm 36c")).size(), writes);
}

TEST_F(FactoryOnPump, NozzleRowsAndTheirEepromSave)
{
    ASSERT_NO_FATAL_FAILURE(start('G'));
    w->show();
    w->TabStrip1->select(4);
    w->TabStrip1_Click();
    w->Ztijdreadoutbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("rm 730 10")));
    w->Toption[3]->click();
    ASSERT_TRUE(received(QStringLiteral("wm 74a 13"), 2));
    EXPECT_EQ(ram(0x74a), 0x13);
    ASSERT_TRUE(received(QStringLiteral("wm 2ad 18"), 2));
    // The status poll every 2 s.
    const qsizetype polls = count(QStringLiteral("rm 740 8"));
    ASSERT_TRUE(received(QStringLiteral("rm 740 8"), polls + 2));
    // Page 1 stops the poll, whose reply would write the paused row's clean value back; the
    // reply of the last poll comes first.
    w->TabStrip1->select(1);
    w->TabStrip1_Click();
    ASSERT_TRUE(answered(QStringLiteral("rm 740 8"), count(QStringLiteral("rm 740 8"))));
    const qsizetype stopped = count(QStringLiteral("rm 740 8"));
    fac().Outbox[3] = QStringLiteral("532");
    w->zsendoutbox(3);
    ASSERT_TRUE(received(QStringLiteral("wm 737 2"), 2));
    EXPECT_EQ(ram(0x736) + 256 * ram(0x737), 532);
    w->zsetineeprombutton->click();
    ASSERT_TRUE(received(QStringLiteral("we 19f ") + QString::number(ram(0x73f), 16), 2));
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(eeprom(0x190 + 2 * r) + 256 * eeprom(0x191 + 2 * r), fac().Outbox[std::size_t(r)].toInt()) << r;
    EXPECT_EQ(count(QStringLiteral("rm 740 8")), stopped);
}

TEST_F(FactoryOnPump, TheExtraAndTemperatureSetPointsGoOutAsClickedAndThePumpReloads)
{
    using factory::facsetform;
    struct Case {
        const char *name;
        char model;             // "2" (M21) shows the temperature page
        QScrollBar *facsetform::*slider;
        QPushButton *facsetform::*button;
        QLineEdit *facsetform::*inpump;
        int value;
        const char *command;
        int eeprom;
    };
    const Case cases[] = {
        {"extra", 'C', &facsetform::ExtraSlider, &facsetform::Extrabutton, &facsetform::extrainpump, 41, "we 22 29", 0x22},
        {"temperature", '2', &facsetform::tempslider, &facsetform::settempstpointbutton, &facsetform::tempoffsetinpump, 33,
         "we 7e 21", 0x7e},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        w->show();
        w->TabStrip1->select(2);
        w->TabStrip1_Click();
        ASSERT_FALSE((w->*c.slider)->parentWidget()->isHidden());
        run->pump().setEeprom(c.eeprom, QByteArray(1, char(c.value + 1)));
        // The user's slider, four quiet runs: the command is ready.
        (w->*c.slider)->setValue(c.value);
        for (int i = 0; i < 4; ++i)
            w->Timer6_Timer();
        const QString command = QLatin1String(c.command);
        ASSERT_EQ(c.model == '2' ? fac().temperatstring : fac().extrastring, command);
        // The factory tick runs on during the click: the fifth quiet run moves the slider back.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, w, [this] { w->Timer6_Timer(); });
        tick.start(300);
        const qint64 clicked = clock.elapsed();
        (w->*c.button)->click();
        tick.stop();
        EXPECT_NE((w->*c.slider)->value(), c.value);
        ASSERT_TRUE(received(QStringLiteral("wm bd ff"), 2));
        EXPECT_EQ(count(command), 2);
        EXPECT_GE(firstarrived(command) - clicked, 2300);   // 25 tenth-second ticks, the first a part of one
        EXPECT_GT(firstarrived(QStringLiteral("wm bd ff")), arrived(command));
        EXPECT_EQ(eeprom(c.eeprom), c.value);
        EXPECT_TRUE((w->*c.button)->text().startsWith(QLatin1String("WRITE ")));
        run.reset();
    }
}

TEST_F(FactoryOnPump, AWriteRightAfterASliderMoveSendsThePositionShown)
{
    using factory::facsetform;
    struct Case {
        const char *name;
        char model;
        QScrollBar *facsetform::*slider;
        QPushButton *facsetform::*button;
        const char *before, *after;   // the commands of 40 and of 50
        int eeprom;
    };
    const Case cases[] = {
        {"main", 'C', &facsetform::MainSlider, &facsetform::Mainbutton, "we 23 28", "we 23 32", 0x23},
        {"extra", 'C', &facsetform::ExtraSlider, &facsetform::Extrabutton, "we 22 28", "we 22 32", 0x22},
        {"temperature", '2', &facsetform::tempslider, &facsetform::settempstpointbutton, "we 7e 28", "we 7e 32", 0x7e},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        w->show();
        w->TabStrip1->select(2);
        w->TabStrip1_Click();
        // 40, one page refresh, then 50 and the click at once: no refresh between.
        (w->*c.slider)->setValue(40);
        w->Timer6_Timer();
        (w->*c.slider)->setValue(50);
        (w->*c.button)->click();
        ASSERT_TRUE(received(QStringLiteral("wm bd ff"), 2));
        EXPECT_EQ(count(QLatin1String(c.after)), 2);
        EXPECT_EQ(count(QLatin1String(c.before)), 0);
        EXPECT_EQ(eeprom(c.eeprom), 50);
        run.reset();
    }
}

TEST_F(FactoryOnPump, ResetOverruleResetsThePumpAndTheModeIsThePumpsOwnAgain)
{
    ASSERT_NO_FATAL_FAILURE(start('C', QStringLiteral("8.61"), Windows::Real));
    ASSERT_TRUE(run->waitfor([&] { return fac().modelistboxvisible && fac().modelabel.startsWith(QLatin1String("mode = ")); },
                             Deadline));
    const QString own = fac().modelabel;
    ASSERT_NE(own, QStringLiteral("mode = 11 hex:B"));
    w->modelistbox->setCurrentRow(11);
    w->modelistbox_Click();
    ASSERT_TRUE(run->waitfor([&] { return fac().modelabel == QLatin1String("mode = 11 hex:B"); }, Deadline));
    EXPECT_EQ(ram(0x472), 0x0b);

    w->resetbutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm 6c 0")));
    // The overrule lived in RAM: after the reset and the reload the pump reports its own mode.
    ASSERT_TRUE(run->waitfor(
        [&] {
            const core::SharedState &s = run->state();
            return s.link.deferredaction == 0 && s.link.pumpinitialised && ram(0x472) == 0xff && fac().modelabel == own;
        },
        Deadline))
        << fac().modelabel.toStdString() << " " << ram(0x472);
    EXPECT_EQ(lines().filter(QStringLiteral("wm 472")).size(), 2);
}

TEST_F(FactoryOnPump, ViewErrorsShowsTheDecodersErrorLog)
{
    ASSERT_NO_FATAL_FAILURE(start());
    auto *errors = run->state().forms.touchAs<mainwindow::Errorform>(QStringLiteral("Errorform"));
    ASSERT_TRUE(errors);
    // A logged error shows the window; the user closes it.
    mainwindow::logdecodererror(13, QStringLiteral("rm 36c 9"), QStringLiteral("0a 0b"));
    ASSERT_TRUE(errors->isVisible());
    errors->hide();
    w->errformviewbutton->click();
    EXPECT_TRUE(errors->isVisible());
    const QString log = errors->ERRdisplay->toPlainText();
    EXPECT_TRUE(log.contains(QLatin1String("getdata, err:13     rm 36c 9"))) << log.toStdString();
}

TEST_F(FactoryOnPump, ViewPidScreenShowsTheExtendedPidWindowWithItsValues)
{
    ASSERT_NO_FATAL_FAILURE(start('C', QStringLiteral("8.63"), Windows::Real));
    auto *pid = run->state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
    ASSERT_TRUE(pid);
    struct Case {
        bool extend, values;   // the boxes as the user left them
    };
    // Ticked boxes stay ticked: the button never switches a view off.
    for (const Case &c : {Case{false, false}, Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "extend " << c.extend << " values " << c.values);
        pid->hide();
        if (pid->showvaluesbutton->isChecked() != c.values)
            pid->showvaluesbutton->click();
        if (pid->extendcheck->isChecked() != c.extend)
            pid->extendcheck->click();
        w->PIDscreenbutton->click();
        EXPECT_TRUE(pid->isVisible());
        EXPECT_TRUE(pid->extendcheck->isChecked());
        EXPECT_TRUE(pid->showvaluesbutton->isChecked());
        EXPECT_TRUE(run->state().PIDform.showvaluesbutton);
        EXPECT_GE(pid->width(), 15750 / 15);
    }
}

TEST_F(FactoryOnPump, APingNoMainLoopSendsIsDroppedAfterFiveSecondsAndRepliesCountAgain)
{
    ASSERT_NO_FATAL_FAILURE(start());
    core::SharedState &s = run->state();
    run->pump().setRam(0x300, QByteArray(1, char(0x5a)));
    // The ticks held as the factory setup holds them: no main loop sends the ping.
    s.link.blocktickevent = true;
    s.scheduler.maintickon = false;
    QElapsedTimer pending;
    w->pingbutton->click();
    pending.start();
    EXPECT_EQ(w->pingbox->text(), QStringLiteral("--"));
    EXPECT_TRUE(s.link.pingpending);
    // Meanwhile the decoder drops every reply: a free read's box keeps "--".
    w->adressbox->setText(QStringLiteral("300"));
    w->ramromreadbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("rm 300 1")));
    EXPECT_EQ(w->databox->text(), QStringLiteral("--"));
    ASSERT_TRUE(run->waitfor([&] { return !s.link.pingpending; }, Deadline));
    EXPECT_GE(pending.elapsed(), 4700);   // a coarse timer may fire 5 % early
    EXPECT_EQ(count(QStringLiteral("rm 64")), 0);
    EXPECT_EQ(w->pingbox->text(), QStringLiteral("--"));
    // Replies count again.
    w->ramromreadbutton->click();
    ASSERT_TRUE(run->waitfor([&] { return w->databox->text() == QLatin1String("5a"); }, Deadline));

    // With the ticks back the next ping goes out with the main tick and shows its time.
    s.link.blocktickevent = false;
    s.scheduler.maintickon = true;
    w->pingbutton->click();
    ASSERT_TRUE(received(QStringLiteral("rm 64")));
    ASSERT_TRUE(run->waitfor([&] { return w->pingbox->text() != QLatin1String("--"); }, Deadline));
    EXPECT_FALSE(s.link.pingpending);
}

TEST_F(FactoryOnPump, TheMinus196CountGoesToEepromAndRamThenThePumpReloads)
{
    ASSERT_NO_FATAL_FAILURE(start('2'));
    w->show();
    w->TabStrip1->select(2);
    w->TabStrip1_Click();
    ASSERT_FALSE(w->tempsetpointframe->isHidden());
    run->pump().setEeprom(0x16, QByteArray(1, char(0x70)));
    run->pump().setRam(0xf4, QByteArray(1, char(0x70)));
    // Below 120 and above one byte: "wrong value", nothing sent.
    for (const char *text : {"119", "256"}) {
        SCOPED_TRACE(text);
        run->dialogs.clear();
        w->cal_196box->setText(QLatin1String(text));
        w->write_196calbutton->click();
        EXPECT_EQ(run->dialogs.shownTexts(), QStringList{QStringLiteral("wrong value")});
    }
    w->cal_196box->setText(QStringLiteral("120"));
    w->write_196calbutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm bd ff"), 2));
    EXPECT_EQ(count(QStringLiteral("we 16 78")), 2);
    EXPECT_EQ(count(QStringLiteral("wm f4 78")), 2);
    EXPECT_LT(arrived(QStringLiteral("we 16 78")), firstarrived(QStringLiteral("wm f4 78")));
    EXPECT_LT(arrived(QStringLiteral("wm f4 78")), firstarrived(QStringLiteral("wm bd ff")));
    EXPECT_EQ(lines().filter(QStringLiteral("we 16 ")).size(), 2);
    EXPECT_EQ(lines().filter(QStringLiteral("wm f4 ")).size(), 2);
    EXPECT_EQ(eeprom(0x16), 120);
    EXPECT_EQ(ram(0xf4), 120);
}

TEST_F(FactoryOnPump, OlderFirmwareEndsTheDewarWriteAtTheFieldItLacks)
{
    struct Case {
        const char *firmware;
        bool correction;   // the firmware shows the feeding-height correction
    };
    for (const Case &c : {Case{"8.61", false}, Case{"8.62", true}}) {
        SCOPED_TRACE(c.firmware);
        ASSERT_NO_FATAL_FAILURE(start('C', QLatin1String(c.firmware)));
        run->pump().setRam(0x445, QByteArray(1, char(0xfe)));
        run->pump().setEeprom(0x165, QByteArray(1, char(0xfe)));
        // What the pump shows: the correction from 8.62 on, the nozzle calibration not before 8.63.
        w->reademptycalbutton->click();
        ASSERT_TRUE(answered(QStringLiteral("rm 760 2")));
        EXPECT_EQ(fac().feedingheihtCorrbox, c.correction ? QStringLiteral("-2cm") : QStringLiteral("--"));
        EXPECT_EQ(fac().nozzCalbox, QStringLiteral("--"));
        const std::pair<QLineEdit *, const char *> boxes[] = {
            {w->dewaremptyboxR, "10"}, {w->dewaremptyboxS, "11"}, {w->NozzEmptybox, "12"},
            {w->dewarmidboxR, "100"},  {w->dewarmidboxS, "-3"},   {w->Nozzmidbox, "7"},
            {w->dewarfullboxR, "200"}, {w->dewarfullboxS, "201"}, {w->NozzFullbox, "202"},
        };
        for (const auto &[box, text] : boxes) {
            box->setText(QLatin1String(text));
            emit box->textEdited(box->text());
        }
        // The read that follows a whole write; its "rm 445 1" is not one the timed reads send
        // (they send "rm 760 2" whenever the window is shown).
        const qsizetype reads = count(QStringLiteral("rm 445 1"));
        run->dialogs.clear();
        w->writeemptycalbutton->click();
        EXPECT_EQ(run->dialogs.shownTexts(), QStringList{QStringLiteral("error")});
        // The values before the missing field, RAM before EEPROM, each twice; nothing after it.
        QStringList want{"wm 36c a", "we 154 a", "wm 36d b", "we 155 b", "wm 36e c", "we 156 c", "wm 36f c8", "we 157 c8",
                         "wm 370 c9", "we 158 c9", "wm 371 ca", "we 159 ca", "wm 303 64", "we 113 64", "wm 304 fd",
                         "we 114 fd", "wm 305 7", "we 115 7"};
        if (c.correction)
            want << QStringLiteral("wm 445 fe") << QStringLiteral("we 165 fe");
        ASSERT_TRUE(received(want.last(), 2));
        ASSERT_TRUE(answered(QStringLiteral("rm 115 b"), count(QStringLiteral("rm 115 b")) + 1));
        QStringList writes;
        for (const QString &l : lines().mid(lines().indexOf(want.first()))) {
            if (l.startsWith(QLatin1String("wm ")) || l.startsWith(QLatin1String("we ")))
                writes << l;
        }
        QStringList twice;
        for (const QString &l : want)
            twice << l << l;
        EXPECT_EQ(writes, twice);
        EXPECT_EQ(count(QStringLiteral("rm 445 1")), reads) << "the write ended at the error, without its read";
        EXPECT_EQ(ram(0x36c), 10);
        EXPECT_EQ(eeprom(0x159), 202);
        EXPECT_EQ(ram(0x304), 0xfd);
        EXPECT_EQ(eeprom(0x115), 7);
        run.reset();
    }
}

TEST_F(FactoryOnPump, AutomaticEditingFollowsAnITermOf10AtEveryStatusPoll)
{
    // The pump's PID I term reads 10; row 3 of the out times holds 500.
    ASSERT_NO_FATAL_FAILURE(start('C', QStringLiteral("8.63"), Windows::Real, [](sim::PumpSim &p) {
        p.setRam(0x222, QByteArray("\x0a\x00", 2));
        p.setRam(0x736, QByteArray("\xf4\x01", 2));
    }));
    w->show();
    w->TabStrip1->select(4);
    w->TabStrip1_Click();
    w->Ztijdreadoutbutton->click();
    ASSERT_TRUE(answered(QStringLiteral("rm 730 10")));
    ASSERT_EQ(w->Outbox[3]->text(), QStringLiteral("500"));
    // The PID window's reads bring the I term.
    ASSERT_TRUE(run->waitfor([&] { return fac().IfacNU == 10; }, Deadline));

    // Row 3 from nothing: paused; the next status reply starts the row and writes 500 again.
    w->Toption[3]->click();
    ASSERT_TRUE(received(QStringLiteral("wm 74a 13"), 2));
    ASSERT_TRUE(received(QStringLiteral("wm 736 f4"), 2));
    EXPECT_EQ(w->Toption[3]->text(), QStringLiteral("pause"));
    EXPECT_EQ(ram(0x74a), 0x13);

    // A press: automatic editing; each status poll adds I x F = 1 and writes the row.
    const qsizetype start = lines().size();
    QTest::mousePress(w->Toption[3], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(w->Toption[3], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w->Toption[3]->text(), QStringLiteral("autoEDIT"));
    ASSERT_TRUE(received(QStringLiteral("wm 74a 3"), 2));
    EXPECT_EQ(ram(0x74a), 3);
    ASSERT_TRUE(received(QStringLiteral("wm 736 14"), 2));
    // The row writes after the press, each after a status poll of its own.
    QStringList sequence;
    for (const QString &l : lines().mid(start)) {
        if ((l == QLatin1String("rm 740 8") || l.startsWith(QLatin1String("wm 736 "))) && (sequence.isEmpty() || sequence.last() != l))
            sequence << l;
    }
    const qsizetype first = sequence.indexOf(QStringLiteral("wm 736 13"));
    ASSERT_GT(first, 0) << sequence.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sequence.mid(first - 1, 4), (QStringList{"rm 740 8", "wm 736 13", "rm 740 8", "wm 736 14"}))
        << sequence.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sequence.mid(0, first).filter(QStringLiteral("wm 736")), QStringList());
    EXPECT_EQ(ram(0x737), 2);
    ASSERT_TRUE(run->waitfor([&] { return fac().Outbox[3].toDouble() >= 532; }, Deadline));
    // The clean value stays I x F x L = 30 below.
    EXPECT_NEAR(w->greenbox->text().toDouble(), fac().Outbox[3].toDouble() - 30, 0.01);
}

} // namespace
