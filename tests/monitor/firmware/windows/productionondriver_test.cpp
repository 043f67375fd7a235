// Production against the real driver and pumpsim: the production window reading and writing a
// pump, and the programming run with the real avrdude, stk500sim on COM2 programming the chip
// of the pump on COM1 (held in reset meanwhile, restarted from its new EEPROM afterwards).

#include "driverrig.h"

#include "braskoform.h"
#include "firmwarewindows.h"
#include "intelhex.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "bootprobe.h"
#include "calibrateformbase.h"
#include "driverconnection.h"
#include "frmpump.h"
#include "hadrelclient.h"
#include "recordingdriver.h"
#include "firmwareframe.h"
#include "driverlink.h"
#include "pumpmodel.h"
#include "serialport.h"
#include "stk500.h"

#include "qtprint.h"
#include "stallprocess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace fwtest {
namespace {

namespace sb = firmware::serialbook;
using platform::Answer;

const QString lastused = QStringLiteral(
    "ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm cal=91 | "
    "first test pump                #R62-2022-12-01-23-14");

// The main window's connection to the real driver, a recording driver in front of each pump
// object it hands out.
class RecordingConnection : public mainwindow::DriverConnection {
public:
    RecordingConnection(std::unique_ptr<mainwindow::DriverConnection> real, decodertest::Traffic *traffic)
        : m_real(std::move(real)), m_traffic(traffic)
    {
    }
    core::Status create() override { return m_real->create(); }
    core::PumpDriver *kaliver() override
    {
        core::PumpDriver *k = m_real->kaliver();
        if (!k)
            return nullptr;
        if (!m_recording || m_inner != k) {
            m_recording = std::make_unique<decodertest::RecordingDriver>(k, m_traffic);
            m_inner = k;
        }
        return m_recording.get();
    }
    void release() override { m_real->release(); }
    bool waitDriverGone(int ms) override { return m_real->waitDriverGone(ms); }

private:
    std::unique_ptr<mainwindow::DriverConnection> m_real;
    decodertest::Traffic *m_traffic;
    std::unique_ptr<decodertest::RecordingDriver> m_recording;
    core::PumpDriver *m_inner = nullptr;
};

class ProductionOnDriver : public DriverRig {
protected:
    ProductionOnDriver() { putproduction(lastused); }
    // The monitor stops before the traffic it records goes with this fixture: its stop passes
    // events, in which it may still send (a read kept for later, after a stall).
    ~ProductionOnDriver() override { stopmonitor(); }

    // The new pump, the programmer, and a monitor in a process of its own whose production run
    // (killedmonitor's mode) has gone as far as it says.
    void otherrun(QProcess &monitor, const QString &mode, const QByteArray &said)
    {
        startpump(QStringLiteral("new"));
        ASSERT_NO_FATAL_FAILURE(startprogrammer());
        QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
        bus.exportAddress();
        monitor.setProcessChannelMode(QProcess::SeparateChannels);
        monitor.setReadChannel(QProcess::StandardOutput);
        monitor.start(QStringLiteral(KILLED_MONITOR_PATH), {mode, programdir()});
        ASSERT_TRUE(monitor.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.canReadLine() || monitor.state() == QProcess::NotRunning; }, 120000));
        ASSERT_EQ(monitor.readLine().trimmed(), said) << monitor.readAllStandardError().toStdString();
    }
    QString identity()
    {
        core::PumpDriver *d = core::driver();
        if (!d)
            return QString();
        const core::Expected<QVariant> id = d->PumpSerialNumber();
        return id.ok() ? id.value().toString() : QString();
    }
    // The monitor's calls to its driver, recorded from its next start on.
    void recordcalls()
    {
        mainwindow::setDriverConnectionFactory([this] {
            return std::make_unique<RecordingConnection>(
                mainwindow::makeHadrelConnection(bus.connect(QStringLiteral("monitor"))), &traffic);
        });
    }
    // The writes the pump received since its log was cleared, each once (the driver sends
    // every write twice in a row).
    QStringList wirewrites() const
    {
        QStringList sent;
        for (const QString &l : pump->receivedLines()) {
            if ((l.startsWith(QStringLiteral("we ")) || l.startsWith(QStringLiteral("wm "))) && (sent.isEmpty() || sent.last() != l))
                sent << l;
        }
        return sent;
    }
    static QStringList writesof(const QStringList &commands)
    {
        QStringList writes;
        for (const QString &l : commands) {
            if (l.startsWith(QStringLiteral("we ")) || l.startsWith(QStringLiteral("wm ")))
                writes << l;
        }
        return writes;
    }
    static QStringList boxes(firmware::braskoform *w)
    {
        return {w->modelbox->text(),  w->yearbox->text(), w->monthbox->text(),  w->serialHbox->text(),
                w->serialLbox->text(), w->daybox->text(),  w->prsensTbox->text(), w->dewarbox->text()};
    }
    // A next run while line is pending: refused with the line named, nothing sent to the
    // programmer, the line kept, and the pump linked again.
    void expectnextrunrefused(firmware::braskoform *w, const QString &line)
    {
        const int messages = stk->messages();
        w->progpumpbutton_Click();
        EXPECT_EQ(script.count(QStringLiteral("this serial number went to a pump in a production run that did not end:\r\n") + line), 1)
            << qPrintable(script.shown.join("\n|"));
        EXPECT_EQ(stk->messages(), messages);
        EXPECT_EQ(sb::pendingline(), line);
        EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    }
    // A new pump and the production window ready for its run, whose programmer loses the target
    // as the first fuse is programmed, once the EEPROM, the identity in it, was written and
    // verified.
    void losttargetafterverify(firmware::braskoform *&w)
    {
        startpump(QStringLiteral("new"));
        ASSERT_NO_FATAL_FAILURE(startprogrammer());
        stk->setTargetLostAt(0x17);
        QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
        startmonitor();
        w = openproduction();
        ASSERT_TRUE(w);
    }
    QStringList booklines()
    {
        QStringList l;
        sb::readlines(sb::serialnrfile(), &l);
        return l;
    }

    decodertest::Traffic traffic;
};

TEST_F(ProductionOnDriver, ANewPumpIsProgrammedBookedAndConnectedAgain)
{
    startpump(QStringLiteral("new"));
    startprogrammer();
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    ASSERT_FALSE(core::shared().link.nopump);
    ASSERT_TRUE(core::shared().paths.productioncomputer);
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QString line = w->serialstringbox->text();
    w->progpumpbutton_Click();

    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed, all ready")), 1) << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(flash().left(0x800) == prodflash.left(0x800));
    QByteArray expected = prodeeprom;
    expected.replace(0x80, 8, QByteArray::fromHex("4322120124140" "00a"));
    // The special dewar's values go in whatever the dewar: the height box's 51 cm, no volume.
    expected[0x1df] = char(46);
    expected[0x1ce] = 0;
    EXPECT_EQ(eeprom().toHex(), expected.toHex());
    pump->withModel([](sim::PumpModel &m) {
        EXPECT_EQ(quint8(m.chip().highFuse()), 0xd9);
        EXPECT_EQ(quint8(m.chip().lowFuse()), 0xe4);
    });
    EXPECT_EQ(booklines().last(), line);
    EXPECT_EQ(booklines().size(), 3);
    // Programmed whole: the new pump's marker line, which stood while avrdude wrote, is gone.
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    // The monitor is back on the pump and reads its new identity.
    EXPECT_TRUE(QTest::qWaitFor([this] { return identity() == QStringLiteral("C 22 12 01 24 14 00 0A")
                                                || identity() == QStringLiteral("C 22 12 01 24 14 00 0a"); },
                                30000))
        << qPrintable(identity());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
}

// While avrdude writes the pump, the programmer window's Start and its close box do nothing: no
// second sequence nests in the run, the windows stay disabled, the run ends as it would. A port
// search of a driver is refused the programmer's line meanwhile (the monitor holds its lock),
// while avrdude, which takes no lock, has it.
TEST_F(ProductionOnDriver, StartAndTheCloseBoxDoNothingWhileAvrdudeRuns)
{
    startpump(QStringLiteral("new"));
    startprogrammer();
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QString line = w->serialstringbox->text();
    firmware::updatefirmwareform *programmer = firmware::programmerwindow();
    struct {
        bool tried = false;
        bool startenabled = true;
        bool shownafterclose = false;
        bool mainenabled = true;
        bool avrdudetalking = false;
        bool searchrefused = false;
        qint64 holder = 0;
    } during;
    int atstart = -1;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (during.tried || !programmer->log().text().contains(QStringLiteral("programming ALL")))
            return;
        if (atstart < 0)
            atstart = stk->messages();
        if (stk->messages() < atstart + 20)
            return;   // avrdude is not writing yet
        during.tried = true;
        during.avrdudetalking = stk->messages() > atstart;
        platform::SerialPort search;
        search.setComPort(2);
        during.searchrefused = !search.open() && search.error() == platform::SerialError::PermissionDenied;
        during.holder = search.holder();
        during.startenabled = programmer->startbutton->isEnabled();
        programmer->startbutton->click();
        programmer->startbutton_Click();
        programmer->close();
        during.shownafterclose = programmer->isVisible();
        during.mainenabled = mainwindow::frmPump::instance()->isEnabled();
    });
    poke.start(5);
    w->progpumpbutton_Click();
    poke.stop();

    ASSERT_TRUE(during.tried) << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(during.avrdudetalking);
    EXPECT_TRUE(during.searchrefused);
    EXPECT_EQ(during.holder, qint64(::getpid()));
    EXPECT_FALSE(during.startenabled);
    EXPECT_TRUE(during.shownafterclose);
    EXPECT_FALSE(during.mainenabled);
    // One sequence, one avrdude: no upgrade began inside the run (it would have asked again and
    // looked for packages), and the run named its own device.
    EXPECT_EQ(script.count(QStringLiteral("are you SURE to start programming ?")), 1) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(script.count(QStringLiteral("no files found")), 0);
    EXPECT_EQ(script.count(QStringLiteral("Brevok LN2 pump firmware is programmed, all ready ")), 1);
    EXPECT_TRUE(flash().left(0x800) == prodflash.left(0x800));
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_EQ(booklines().last(), line);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    EXPECT_TRUE(programmer->startbutton->isEnabled());
}

// The monitor dies after avrdude wrote the pump and before the booking: the identity stands in
// SerialNr.pending, so the next pump cannot get the same serial number; the production window
// asks what became of the pump and books it.
TEST_F(ProductionOnDriver, MonitorKilledBetweenTheProgrammingAndTheBooking)
{
    QProcess monitor;
    ASSERT_NO_FATAL_FAILURE(otherrun(monitor, QStringLiteral("production"), "paused"));
    ::kill(pid_t(monitor.processId()), SIGKILL);
    ASSERT_TRUE(monitor.waitForFinished(5000));

    // The pump holds its new identity; the file does not, the pending file does.
    QString programmed = lastused;
    programmed.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x24"));
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_EQ(booklines().size(), 2);
    const std::optional<QString> pending = sb::pendingline();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->startsWith(programmed.left(programmed.indexOf(QLatin1Char(';')) + 1))) << qPrintable(*pending);

    // The next start: asked later, the serial number stays taken: "+1" from the open line steps
    // over it, and typed in by hand it is refused.
    startmonitor();
    script.answer(QStringLiteral("a production run did not end"), {Answer::Cancel, Answer::Yes});
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.count(QStringLiteral("a production run did not end")) == 1; }, 10000));
    EXPECT_EQ(w->serialLbox->text(), QStringLiteral("0x25"));
    w->serialLbox->setText(QStringLiteral("0x24"));
    const int before = stk->messages();
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("this serial number went to a pump in a production run that did not end")), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(stk->messages(), before);
    EXPECT_EQ(booklines().size(), 2);
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));

    // Opened again, and the pump was programmed: its marker line stands, its run stopped after
    // avrdude had begun, and what follows the identity may be cut; the operator books it as
    // programmed whole. Its line is booked, the next serial is free.
    script.answer(QStringLiteral("its production run stopped after avrdude had begun"), {Answer::No});
    EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    w = openproduction();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.count(QStringLiteral("a production run did not end")) == 2; }, 10000));
    EXPECT_EQ(booklines().size(), 3);
    EXPECT_EQ(booklines().last(), *pending);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    w->plus1serinr_Click();
    EXPECT_EQ(w->serialLbox->text(), QStringLiteral("0x25"));
}

// Two monitors on one computer each start a production run. The second is refused before it
// changes any file of the firmware folder, whose production image the first one's avrdude is
// about to write; the pump then holds the identity that the book gives it.
TEST_F(ProductionOnDriver, ASecondMonitorsRunIsRefusedWhileTheFirstOneRuns)
{
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(otherrun(first, QStringLiteral("lastchance"), "last chance"));

    // The second monitor: the same next serial number, its own run.
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const auto files = [this] {
        QMap<QString, QByteArray> all;
        const QDir dir(folder());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            all.insert(name, readfile(dir.filePath(name)));
        return all;
    };
    const QMap<QString, QByteArray> before = files();
    ASSERT_TRUE(before.contains(QStringLiteral("BraskoEeprom.eep")));
    const int messages = stk->messages();
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("another monitor is programming a pump on this computer")), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(script.count(QStringLiteral("are you SURE")), 0);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(stk->messages(), messages);
    EXPECT_EQ(booklines().size(), 2);
    stopmonitor();

    // The first one programs its pump and books it.
    first.write("go\n");
    ASSERT_TRUE(first.waitForFinished(120000)) << first.readAllStandardError().toStdString();
    EXPECT_EQ(first.exitCode(), 0);
    const QStringList book = booklines();
    ASSERT_EQ(book.size(), 3);
    const QString booked = book.last();
    QByteArray identity(1, booked.at(booked.indexOf(QLatin1Char('\'')) + 1).toLatin1());
    const QStringList fields = booked.left(booked.indexOf(QLatin1Char(';'))).split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 8) << qPrintable(booked);
    for (int k = 1; k < 8; ++k)
        identity += QByteArray::fromHex(fields.at(k).trimmed().mid(2).toLatin1());
    EXPECT_EQ(identity.toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), identity.toHex());
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
}

// avrdude fails once it ran: a flash bit that verifies bad, or the programmer's target taken off
// the cable after the EEPROM, the identity in it, was written and verified. The identity stays
// pending and a box says so; the production window asks what became of the pump as it shows
// again, and until that is answered the next run for that serial number is refused.
// While avrdude writes, the new pump's marker line stands, and a failed run leaves it: a pump whose
// EEPROM write was cut after its identity runs on erased calibration, and the start-up that links
// it again keeps that read apart instead of filing it as the new pump's backup.
struct LateFailure {
    const char *name;
    std::function<void(sim::Stk500Sim &)> fault;
    bool identitywritten;
};
void PrintTo(const LateFailure &c, std::ostream *os) { *os << c.name; }

class ProductionFailsOnceAvrdudeRan : public ProductionOnDriver, public ::testing::WithParamInterface<LateFailure> {};

TEST_P(ProductionFailsOnceAvrdudeRan, TheIdentityStaysPendingAndTheNextRunAsks)
{
    const LateFailure &c = GetParam();
    startpump(QStringLiteral("new"));
    startprogrammer();
    c.fault(*stk);
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    // The list the start-up's calibration backup reads the pump with.
    writefile(folder() + "BrevokPump8_63.sys", "re 80 8;sernr\r\nre 1c0 10;sensor calibration\r\n");
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QString line = w->serialstringbox->text();
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    script.answer(question, {Answer::Cancel});
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed")), 0) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(script.count(QStringLiteral("programming NOT succeeded, but the pump may hold this identity already:\r\n") + line), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(sb::pendingline(), line);
    EXPECT_EQ(booklines().size(), 2);
    if (c.identitywritten) {
        EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    }
    EXPECT_TRUE(w->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count(question) == 1; }, 10000)) << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(readfile(core::upgrademarker()).startsWith("pump 43 22 12 01 24 14 00 0A: production of Brevok LN2 pump begun "))
        << readfile(core::upgrademarker()).toStdString();

    expectnextrunrefused(w, line);
    // Linked again, the pump was read: what it holds is no backup of the new pump.
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr_432212012414000A.sys"));
    if (c.identitywritten) {
        EXPECT_TRUE(readfile(folder() + "thispumpcalibr_432212012414000A_read.sys").startsWith("re 80 8;sernr*43 22 12 01 24 14 00 0A"))
            << porttestlog().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionFailsOnceAvrdudeRan,
    ::testing::Values(
        // A flash bit that stays 1 where the image has a 0.
        LateFailure{"FlashVerifyError", [](sim::Stk500Sim &s) { s.withChip([](sim::AvrChip &c) { c.setStuckFlashBit(0x11, 0); }); },
                    false},
        // Gone as the first fuse is programmed, after the EEPROM's verify.
        LateFailure{"TargetOffAfterTheEepromVerify", [](sim::Stk500Sim &s) { s.setTargetLostAt(0x17); }, true},
        // The EEPROM write stops inside the calibration, its identity whole.
        LateFailure{"EepromWriteCutPastTheIdentity", [](sim::Stk500Sim &s) { s.setEepromCutAt(0x1c4); }, true}),
    [](const ::testing::TestParamInfo<LateFailure> &info) { return std::string(info.param.name); });

// The same late failure with the identity written, and the operator says the pump was not
// programmed: the monitor reads the chip on the programmer with avrdude first. The chip holds the
// serial number, so it is not freed (the box shows the chip's identity); the next run for that
// number is refused.
TEST_F(ProductionOnDriver, NotProgrammedIsNotTakenWhileTheChipHoldsTheNumber)
{
    firmware::braskoform *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(losttargetafterverify(w));
    const QString line = w->serialstringbox->text();
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    const QString held = QStringLiteral("the pump on the programmer holds this identity, its serial number is not freed:");
    script.answer(question, {Answer::No});
    script.answer(held, {Answer::Cancel});
    int readsbefore = -1;
    script.onshow = [&](const QString &text) {
        // The target is on the cable again by the time the operator answers.
        if (text.contains(question)) {
            stk->setTargetLostAt(0);
            stk->setTargetAnswers(true);
            readsbefore = stk->messages();
        }
    };
    w->progpumpbutton_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count(held) == 1; }, 60000)) << qPrintable(script.shown.join("\n|"));
    EXPECT_GT(stk->messages(), readsbefore);
    // Its run stopped after avrdude had begun (its marker line stands): the box says what follows
    // the identity may be cut.
    EXPECT_TRUE(script.shown.filter(held).value(0).contains(
        QStringLiteral("pump on the programmer = C 22 12 01 24 14 00 0A\r\n\r\nits production run stopped after avrdude had "
                       "begun: its EEPROM after the identity may be cut (erased calibration)\r\n\r\n")
        + line))
        << qPrintable(script.shown.filter(held).value(0));
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_EQ(sb::pendingline(), line);
    EXPECT_EQ(booklines().size(), 2);

    script.onshow = nullptr;
    expectnextrunrefused(w, line);
}

// The same late failure, the identity written into the first pump; by the time the operator says
// it was not programmed, a new blank pump is on the cable. Its erased identity cannot show that it
// is not the pump of that run: the serial number is only booked or skipped, never freed, and the
// next run gives the blank pump the next number no pump holds. No serial number reaches two pumps.
// The run stopped after avrdude had begun (its marker line stands), so the box of the blank chip
// offers skipping first: Yes skips the number, No books it.
struct BlankOnTheCable {
    const char *name;
    Answer answer;   // at the box of the blank chip
    bool booked;     // the number is booked, else skipped
};
void PrintTo(const BlankOnTheCable &c, std::ostream *os) { *os << c.name; }

class BlankPumpOnTheCable : public ProductionOnDriver, public ::testing::WithParamInterface<BlankOnTheCable> {};

TEST_P(BlankPumpOnTheCable, NoSerialNumberReachesTwoPumps)
{
    const BlankOnTheCable &c = GetParam();
    firmware::braskoform *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(losttargetafterverify(w));
    const QString line = w->serialstringbox->text();
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    const QString blank = QStringLiteral("its identity names no pump");
    script.answer(question, {Answer::No});
    // The first pump goes aside with what the run wrote into it; a blank one takes its place.
    QByteArray first;
    script.onshow = [&](const QString &text) {
        if (!text.contains(question) || !first.isEmpty())
            return;
        first = eeprom();
        stk->setTargetLostAt(0);
        stk->setTargetAnswers(true);
        pump->setEeprom(0, QByteArray(sim::PumpModel::EepromSize, '\xff'));
    };
    // The box stands until it is answered; meanwhile the number is neither freed nor booked.
    QString shown;
    bool undecided = false;
    script.holdopen(blank);
    script.whileopen = [&](const QString &text) {
        shown = text;
        undecided = sb::pendingline() == line && booklines().size() == 2;
        script.closeBox(c.answer);
    };
    w->progpumpbutton_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count(blank) == 1; }, 60000)) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(first.mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_TRUE(shown.contains(QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF FF"))) << qPrintable(shown);
    EXPECT_TRUE(undecided);
    EXPECT_EQ(script.count(QStringLiteral("is this the pump of the production run that did not end?")), 0);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    const QStringList afterbox = booklines();
    ASSERT_EQ(afterbox.size(), 3) << qPrintable(afterbox.join("\n"));
    if (c.booked)
        EXPECT_EQ(afterbox.last(), line);
    else
        EXPECT_EQ(afterbox.at(1), QStringLiteral("; skipped, not known to be in a pump: ") + line.mid(10));
    script.onshow = nullptr;

    // The blank pump's own run: "+1" gives the next number no pump holds.
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    w = openproduction();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->serialLbox->text(), QStringLiteral("0x25"));
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed, all ready")), 1) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201251400" "0a"));
    // Every serial number the book holds, once: 0x23, 0x24 (booked or skipped), 0x25.
    QStringList serials;
    for (const QString &l : booklines()) {
        if (sb::isbookedline(l) || sb::isskippedline(l))
            serials << firmware::identity::boxesfromopenline(l.mid(l.indexOf(QStringLiteral(".DB")))).serialL;
    }
    EXPECT_EQ(serials.size(), 3) << qPrintable(booklines().join("\n"));
    EXPECT_EQ(QSet<QString>(serials.begin(), serials.end()).size(), 3) << qPrintable(booklines().join("\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, BlankPumpOnTheCable,
                         ::testing::Values(BlankOnTheCable{"NumberBooked", Answer::No, true},
                                           BlankOnTheCable{"NumberSkipped", Answer::Yes, false}),
                         [](const ::testing::TestParamInfo<BlankOnTheCable> &info) { return std::string(info.param.name); });

// A production run whose EEPROM write is cut right after the identity (0x88), on a chip whose
// fuses do not keep its EEPROM through the chip erase: the new pump holds its identity whole and
// erased calibration, and its marker line stands. The production window asks what became of it;
// the chip holds the identity, but what follows it may be cut, so the number is booked or skipped,
// skipping first. Booked, the pump is upgraded next through the programmer: its read, all erased,
// is shown alone and goes in by no default answer, and the box names the way that works, the
// production window. Typed in, the pump is programmed but not called ready and keeps its line:
// the next start files no backup of it from what it answers.
enum class CutThen { Skipped, BookedUpgradeByDefault, BookedUpgradeTypedIn };
struct CutCase {
    const char *name;
    CutThen then;
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class ProductionCutAfterTheIdentity : public ProductionOnDriver, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ProductionCutAfterTheIdentity, NoErasedPumpIsCalledReadyOrBackedUp)
{
    const CutCase &c = GetParam();
    startpump(QStringLiteral("new"));
    ASSERT_NO_FATAL_FAILURE(startprogrammer());
    stk->withChip([](sim::AvrChip &chip) { chip.setFuses(0xe1, 0xd9, 0xff); });
    stk->setEepromCutAt(0x88);
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    // The package of the next upgrade, and the list the start-up reads the pump with.
    putpackage(16);
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QString line = w->serialstringbox->text();
    const QByteArray id = QByteArray::fromHex("432212012414000a");
    const QString question = QStringLiteral("this identity went to a pump, but it is not in SerialNr.inc");
    const QString cutbox = QStringLiteral("its production run stopped after avrdude had begun: its EEPROM after the identity may "
                                          "be cut (erased calibration)");
    script.answer(question, {Answer::No});
    // The box stands until it is answered; nothing is decided meanwhile.
    QString shown;
    bool undecided = false;
    script.holdopen(cutbox);
    script.whileopen = [&](const QString &text) {
        shown = text;
        undecided = sb::pendingline() == line && booklines().size() == 2;
        script.closeBox(c.then == CutThen::Skipped ? Answer::Yes : Answer::No);
    };
    w->progpumpbutton_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.count(cutbox) == 1; }, 60000)) << qPrintable(script.shown.join("\n|"));
    EXPECT_TRUE(undecided);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("the pump on the programmer holds this identity, its serial number is not "
                                                "freed:\r\n\r\npump on the programmer = C 22 12 01 24 14 00 0A\r\n\r\n")
                                 + cutbox + QStringLiteral("\r\n\r\n") + line))
        << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Yes: skip the number, it goes into SerialNr.inc as skipped; to go on: program "
                                              "this pump again")))
        << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("No: it was programmed whole, book it in SerialNr.inc"))) << qPrintable(shown);
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), id.toHex());
    EXPECT_EQ(eeprom().mid(0x1c0, 16), QByteArray(16, '\xff'));
    EXPECT_EQ(eeprom().mid(0x1df, 1), QByteArray(1, '\xff'));
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
    const QStringList book = booklines();
    ASSERT_EQ(book.size(), 3) << qPrintable(book.join("\n"));
    if (c.then == CutThen::Skipped) {
        EXPECT_EQ(book.at(1), QStringLiteral("; skipped, not known to be in a pump: ") + line.mid(10));
        return;
    }
    EXPECT_EQ(book.last(), line);

    // Linked again, the pump was read: what it holds is kept apart, and the start said once that a
    // line stands for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder() + "thispumpcalibr_432212012414000A_read.sys"); }, 30000))
        << porttestlog().toStdString();
    EXPECT_EQ(script.notices.filter(QStringLiteral("upgradeunderway.sys holds a line for this pump:\r\npump 43 22 12 01 24 "
                                                   "14 00 0A: production of Brevok LN2 pump begun "))
                  .size(),
              1)
        << qPrintable(script.notices.join("\n|"));

    // Upgraded through the programmer: the read alone, erased, goes in by no default answer.
    pump->setPumpOn(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0; }, 30000));
    const QByteArray before = eeprom();
    auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->AVRCheck->setChecked(true);
    script.queueInput(QStringLiteral("1"));
    script.queueInput(QStringLiteral("2"));
    if (c.then == CutThen::BookedUpgradeTypedIn)
        script.queueInput(QStringLiteral("read"));
    calibration->upgradefirmwarebutton_Click();
    ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("updatefirmwareform"))) << qPrintable(script.shown.join("\n|"));
    firmware::programmerwindow()->pausecheck->setChecked(false);
    firmware::programmerwindow()->startbutton_Click();
    const QString prompt = QStringLiteral("   type in  read  to program the pump with the calibration read all the same");
    ASSERT_EQ(script.count(prompt), 1) << qPrintable(script.shown.join("\n|"));
    const QString typed = script.shown.filter(prompt).value(0);
    EXPECT_TRUE(typed.contains(QStringLiteral("re 1c0 10;sensor calibration: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF")))
        << qPrintable(typed);
    EXPECT_TRUE(typed.contains(QStringLiteral("to go on: production made this pump on this computer (pump 43 22 12 01 24 14 "
                                              "00 0A: production of Brevok LN2 pump begun ")))
        << qPrintable(typed);
    EXPECT_TRUE(typed.contains(QStringLiteral("program it again in the production window"))) << qPrintable(typed);
    EXPECT_EQ(script.count(QStringLiteral("firmware is upgraded, all ready")), 0) << qPrintable(script.shown.join("\n|"));
    if (c.then == CutThen::BookedUpgradeByDefault) {
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_TRUE(eeprom() == before);
        ASSERT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    } else {
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_EQ(script.count(QStringLiteral("firmware is upgraded, but its calibration is the read typed in, no backup of "
                                              "it: NOT ready\r\nits marker line stays")),
                  1)
            << qPrintable(script.shown.join("\n|"));
        EXPECT_EQ(eeprom().mid(0x1c0, 16), QByteArray(16, '\xff'));
    }
    EXPECT_TRUE(readfile(core::upgrademarker()).startsWith("pump 43 22 12 01 24 14 00 0A: production of "));

    // The next start reads it again: what it answers, the erased read let in or not, becomes no
    // backup of it.
    stopmonitor();
    exits.clear();
    ASSERT_NO_FATAL_FAILURE(startlinked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return porttestlog().contains(QStringLiteral("EEprom values  READY")); }, 30000))
        << porttestlog().toStdString();
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr_432212012414000A.sys"));
    EXPECT_TRUE(readfile(folder() + "thispumpcalibr_432212012414000A_read.sys").contains("re 1c0 10;sensor calibration*FF FF"));
}

INSTANTIATE_TEST_SUITE_P(Table, ProductionCutAfterTheIdentity,
                         ::testing::Values(CutCase{"NumberSkipped", CutThen::Skipped},
                                           CutCase{"BookedUpgradeAnsweredByDefault", CutThen::BookedUpgradeByDefault},
                                           CutCase{"BookedUpgradeErasedTypedIn", CutThen::BookedUpgradeTypedIn}),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// The avrdude processes that run in a folder, by their working folder.
QList<pid_t> avrdudesin(const QString &folder)
{
    QList<pid_t> found;
    const QString wanted = QDir(folder).canonicalPath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        // "pid (comm) state ...": a zombie has ended.
        const qsizetype close = fields.lastIndexOf(')');
        if (!fields.contains("(avrdude)") || close < 0 || fields.mid(close + 2, 1) == "Z")
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() == wanted)
            found << pid;
    }
    return found;
}

// A monitor killed while its avrdude writes the pump: avrdude ends with it within a second, so
// that no second run, which the freed locks let start, meets it still writing.
TEST_F(ProductionOnDriver, AvrdudeEndsWithAMonitorKilledDuringItsRun)
{
    QProcess monitor;
    ASSERT_NO_FATAL_FAILURE(otherrun(monitor, QStringLiteral("lastchance"), "last chance"));
    // Slow answers: the run is caught in its middle.
    stk->setAnswerDelay(50);
    const int before = stk->messages();
    monitor.write("go\n");
    QList<pid_t> running;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        running = avrdudesin(folder());
        return (!running.isEmpty() && stk->messages() > before + 10) || monitor.state() == QProcess::NotRunning;
    }, 60000)) << monitor.readAllStandardError().toStdString();
    ASSERT_EQ(monitor.state(), QProcess::Running) << monitor.readAllStandardError().toStdString();
    ASSERT_EQ(running.size(), 1);
    ::kill(pid_t(monitor.processId()), SIGKILL);
    ASSERT_TRUE(monitor.waitForFinished(5000));
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return avrdudesin(folder()).isEmpty(); }, 1000))
        << "avrdude still runs after " << since.elapsed() << " ms";
    const int after = stk->messages();
    EXPECT_FALSE(QTest::qWaitFor([&] { return stk->messages() > after; }, 500));
}

// A monitor without a pump link, started while another monitor's avrdude writes a pump, has its
// production run refused. It leaves the driver alone, as it found it: no driver is started whose
// port search would reach for the programmer's device in the middle of avrdude's run, and the
// other run ends with the pump programmed.
TEST_F(ProductionOnDriver, ARunRefusedDuringAnotherMonitorsAvrdudeRunStartsNoDriver)
{
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(otherrun(first, QStringLiteral("lastchance"), "last chance"));
    // Slow answers: this monitor starts and is refused while avrdude is in the middle of its run.
    stk->setAnswerDelay(150);
    const int before = stk->messages();
    first.write("go\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stk->messages() > before + 5 || first.state() == QProcess::NotRunning; }, 60000))
        << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    // Its start-up finds no pump: the pump's chip is held in reset, the programmer's line held.
    startmonitor();
    ASSERT_TRUE(core::shared().link.nopump) << qPrintable(script.shown.join("\n|"));
    QDBusConnection watching = bus.connect(QStringLiteral("watch"));
    QDBusServiceWatcher watcher(QString::fromLatin1(hadrel::ServiceName), watching,
                                QDBusServiceWatcher::WatchForRegistration);
    int drivers = 0;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { ++drivers; });
    const auto driveronbus = [&] {
        const QDBusReply<bool> r = watching.interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName));
        return r.isValid() && r.value();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !driveronbus(); }, 10000));

    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    ASSERT_LT(stk->messages(), before + 400) << "avrdude's run ended before the refusal was tried";
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("another monitor is programming a pump on this computer")), 1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_FALSE(driveronbus());

    // The other run goes on undisturbed to its end; meanwhile no driver came up.
    stk->setAnswerDelay(0);
    ASSERT_TRUE(first.waitForFinished(120000)) << first.readAllStandardError().toStdString();
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(drivers, 0);
    EXPECT_EQ(eeprom().mid(0x80, 8).toHex(), QByteArray("43221201241400" "0a"));
    EXPECT_EQ(booklines().size(), 3);
    EXPECT_FALSE(QFile::exists(sb::pendingfile()));
}

TEST_F(ProductionOnDriver, NoProgrammerOnThePort)
{
    startpump(QStringLiteral("new"));
    startprogrammer();
    stk->setTargetAnswers(false);
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QByteArray before = flash();
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("abort ")), 1) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(booklines().size(), 2);
    EXPECT_TRUE(flash() == before);
    EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
}

// Another client keeps the driver: the run gives up before the programmer is spoken to.
TEST_F(ProductionOnDriver, ADriverThatStaysOnThePortStopsTheRunBeforeTheProgrammer)
{
    startpump(QStringLiteral("new"));
    startprogrammer();
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    ASSERT_FALSE(core::shared().link.nopump);
    hadrel::Connector other(bus.connect(QStringLiteral("other")));
    const hadrel::Status held = other.tryCreate();
    ASSERT_TRUE(held.ok()) << held.text.toStdString();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    const QByteArray before = flash();
    const QByteArray eepromBefore = eeprom();
    w->progpumpbutton_Click();

    EXPECT_EQ(script.count(QStringLiteral("closing driver NOT succeeded, Abort\r\nto go on: close the other programs that use the "
                                          "pump driver (another Kaliver, a program of your own), then start again")),
              1)
        << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(script.count(QStringLiteral("last chance")), 0);
    EXPECT_EQ(stk->messages(), 0);
    EXPECT_TRUE(flash() == before);
    EXPECT_TRUE(eeprom() == eepromBefore);
    EXPECT_EQ(booklines().size(), 2);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    // The monitor takes the pump up again through the driver that stayed.
    EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
    other.release();
}

TEST_F(ProductionOnDriver, ReadThisPumpOnAnEmptyIdentityAndWriteDirectRefused)
{
    startpump(QStringLiteral("new"));
    recordcalls();
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    w->readthispumpbutton_Click();
    EXPECT_EQ(boxes(w), QStringList({QStringLiteral("'\u00ff'"), QStringLiteral("0xff"), QStringLiteral("0xff"), QStringLiteral("0xff"),
                                     QStringLiteral("0xff"), QStringLiteral("0xff"), QStringLiteral("0xff"), QStringLiteral("0xff")}))
        << qPrintable(identity());
    script.shown.clear();
    traffic.writes.clear();
    pump->clearLog();
    core::shared().link.blockpumpcommands = false;
    w->specialdewarwritebutton_Click();
    EXPECT_EQ(script.shown.size(), 1);
    EXPECT_TRUE(script.shown.value(0).startsWith(QStringLiteral("dewar is not valid"))) << qPrintable(script.shown.join("|"));
    EXPECT_EQ(wirewrites(), QStringList());
    EXPECT_EQ(traffic.writes, QStringList());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
    EXPECT_EQ(pump->eeprom(0x80, 8), QByteArray(8, '\xff'));
}

// The test program stopped for 13 s right after it asked the driver for the pump's information
// text in the start-up's parameter fetch, while the driver runs on (the simulated pump, in this
// process, stops answering with it): the call times out, the monitor links the pump again and
// the window reads it. What the monitor sends as it is stopped at the end (its read kept for
// later) must find the rig that records it still there.
TEST_F(ProductionOnDriver, ReadThisPumpAfterTheProgramStalledInTheStartUp)
{
    startpump(QStringLiteral("new"));
    recordcalls();
    bool stalled = false;
    traffic.onwrite = [&](const QString &) {
        if (stalled || !porttestlog().contains(QStringLiteral("getting parameters")))
            return;
        stalled = true;
        testsupport::stallprocessin(10, 13);
    };
    startlinked();
    traffic.onwrite = nullptr;
    ASSERT_TRUE(stalled) << qPrintable(porttestlog());
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    w->readthispumpbutton_Click();
    QStringList blank(8, QStringLiteral("0xff"));
    blank[0] = QStringLiteral("'\u00ff'");
    EXPECT_EQ(boxes(w), blank) << qPrintable(identity());
}

// "write direct in this pump" after "read this pump": the monitor's writes exactly, what of them
// reaches the pump, its EEPROM after, item 14's counters and the command block as it was.
struct DirectWrite {
    const char *name;
    const char *profile;
    int version;            // the pump's firmware, as the window takes it
    int dewar;              // the dewar entry chosen
    const char *height;     // typed into the height box; nullptr: as read
    int volumeclicks;       // "+1" on the volume from "special"
    bool blocked;           // the command block before
    QStringList writes;     // the monitor's commands, its reads included
    QList<std::pair<int, quint8>> eeprom;
    QList<qint16> counters; // item 14 at each of the first writes (we, wm)
};
void PrintTo(const DirectWrite &c, std::ostream *os) { *os << c.name; }

const QStringList rereads = {QStringLiteral("rm a2 1"), QStringLiteral("rm 303 6"), QStringLiteral("rm c0 10"),
                             QStringLiteral("rm c0 10"), QStringLiteral("re 80 8")};

class DirectWriteOnDriver : public ProductionOnDriver, public ::testing::WithParamInterface<DirectWrite> {};

TEST_P(DirectWriteOnDriver, ExactlyTheseCommands)
{
    const DirectWrite &k = GetParam();
    startpump(QLatin1String(k.profile));
    recordcalls();
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    EXPECT_EQ(core::shared().refresh.refreshcounters[14], 50);
    qint16 atread = -1;
    traffic.onidentity = [&atread] {
        if (atread < 0)
            atread = core::shared().refresh.refreshcounters[14];
    };
    w->readthispumpbutton_Click();
    traffic.onidentity = nullptr;
    EXPECT_EQ(atread, 0);
    const QString read = identity();
    EXPECT_EQ(w->modelbox->text(), QStringLiteral("'") + read.left(1) + QStringLiteral("'"));
    EXPECT_EQ(w->dewarbox->text(), QStringLiteral("0x") + read.mid(20, 2).toLower());
    // The only version folder stays chosen when the pump's version has none.
    EXPECT_EQ(w->PROGVersieNummer, k.version);
    EXPECT_EQ(w->versionCombo->currentText(), QStringLiteral("version8_63"));

    w->dewarcombo->setCurrentIndex(k.dewar);
    w->dewarcombo_Click();
    if (k.height)
        w->specialdewarCMbox->setText(QLatin1String(k.height));
    for (int i = 0; i < k.volumeclicks; ++i)
        w->specdewartextPLUSbutton_Click();
    QList<qint16> counters;
    traffic.writes.clear();
    // At each write: the round robin's reads may come between them.
    traffic.onwrite = [&counters](const QString &command) {
        if (command.startsWith(QStringLiteral("we ")) || command.startsWith(QStringLiteral("wm ")))
            counters << core::shared().refresh.refreshcounters[14];
    };
    pump->clearLog();
    core::shared().link.blockpumpcommands = k.blocked;
    w->specialdewarwritebutton_Click();
    traffic.onwrite = nullptr;

    // The writes exactly; the reads in order, with the round robin's reads (paced by the
    // driver's polls) between them.
    EXPECT_EQ(writesof(traffic.writes), writesof(k.writes));
    qsizetype next = 0;
    for (const QString &l : traffic.writes) {
        if (next < k.writes.size() && l == k.writes.at(next))
            ++next;
    }
    EXPECT_EQ(next, k.writes.size()) << qPrintable(traffic.writes.join(QStringLiteral(", ")));
    EXPECT_EQ(wirewrites(), writesof(k.writes));
    EXPECT_EQ(counters.mid(0, k.counters.size()), k.counters);
    for (const auto &[address, value] : k.eeprom)
        EXPECT_EQ(quint8(pump->eeprom(address, 1).at(0)), value) << std::hex << address;
    EXPECT_EQ(core::shared().link.blockpumpcommands, k.blocked);
    EXPECT_EQ(w->specialdewarwritebutton->text(), QStringLiteral("write direct in this pump"));
    const int dewar = k.dewar;
    EXPECT_TRUE(QTest::qWaitFor([dewar] { return core::shared().pump.dewartype == dewar; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectWriteOnDriver,
    ::testing::Values(
        DirectWrite{"DewarAOn863", "R62", 863, 10, nullptr, 0, false,
                    QStringList{QStringLiteral("we 87 0a"), QStringLiteral("re 80 8"), QStringLiteral("wm 411 3")} + rereads,
                    {{0x87, 0x0a}}, {2}},
        DirectWrite{"SpecialDewarOn863", "R62", 863, 15, "58", 32, true,
                    QStringList{QStringLiteral("we 87 0f"), QStringLiteral("we 1df 37"), QStringLiteral("wm 341 24"),
                                QStringLiteral("we 1ce 24"), QStringLiteral("re 80 8"), QStringLiteral("wm 411 3")}
                        + rereads,
                    {{0x87, 0x0f}, {0x1df, 0x37}, {0x1ce, 0x24}}, {2, 5}},
        // 7.40 knows no volume and no "wm 411".
        DirectWrite{"SpecialDewarOnAnR60With740", "R60", 740, 15, "22", 0, false,
                    QStringList{QStringLiteral("we 87 0f"), QStringLiteral("we 1df 6"), QStringLiteral("re 80 8")} + rereads,
                    {{0x87, 0x0f}, {0x1df, 0x06}}, {2, 5}}),
    [](const ::testing::TestParamInfo<DirectWrite> &info) { return std::string(info.param.name); });

// A special dewar the pump cannot take: a box, nothing written, the command block as it was.
struct Refusal {
    const char *name;
    const char *profile;
    const char *height;
    int volumeclicks;
    const char *box;
};
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class DirectWriteRefused : public ProductionOnDriver, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DirectWriteRefused, NothingReachesThePump)
{
    const Refusal &k = GetParam();
    startpump(QLatin1String(k.profile));
    recordcalls();
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    w->readthispumpbutton_Click();
    w->dewarcombo->setCurrentIndex(15);
    w->dewarcombo_Click();
    w->specialdewarCMbox->setText(QLatin1String(k.height));
    for (int i = 0; i < k.volumeclicks; ++i)
        w->specdewartextPLUSbutton_Click();
    const QByteArray before = eeprom();
    script.shown.clear();
    traffic.writes.clear();
    pump->clearLog();
    core::shared().link.blockpumpcommands = true;
    w->specialdewarwritebutton_Click();
    EXPECT_EQ(script.shown, QStringList{QLatin1String(k.box)});
    EXPECT_EQ(traffic.writes, QStringList());
    EXPECT_EQ(wirewrites(), QStringList());
    EXPECT_TRUE(core::shared().link.blockpumpcommands);
    core::shared().link.blockpumpcommands = false;
    EXPECT_TRUE(eeprom() == before);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectWriteRefused,
                         ::testing::Values(Refusal{"TwentyOneCmGivesFour", "R62", "21", 5, "cm special dewar is not set"},
                                           Refusal{"NoVolumeOn863", "R62", "58", 0, "liters special dewar is not set"},
                                           Refusal{"TooHighForAByteOn740", "R60", "250", 0, "cm special dewar is too high"}),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
} // namespace fwtest
