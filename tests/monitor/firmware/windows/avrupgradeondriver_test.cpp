// The AVR programmer window's upgrade in the whole monitor: the real driver polling pumpsim on
// COM1, the real avrdude programming the pump's own chip through stk500sim on COM3 (the pump
// held in reset meanwhile). The driver lets go of its port for the runs and takes it back
// after every way out; a good upgrade leaves the package's images in the chip.

#include "driverrig.h"

#include "firmwarewindows.h"
#include "identitytext.h"
#include "pumpbackups.h"
#include "bootprobe.h"
#include "updatefirmwareform.h"
#include "usbrule.h"

#include "calibrateformbase.h"
#include "firmwareupdateform.h"
#include "pswform.h"
#include "frmpump.h"
#include "hadrelclient.h"
#include "pumpmodel.h"
#include "stk500.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace fwtest {
namespace {

using platform::Answer;

// Fuses and lock bits the package's entries carry.
constexpr quint8 PackageHighFuse = 0xc0;
constexpr quint8 PackageLowFuse = 0xff;
constexpr quint8 PackageLock = 0xef;

class AvrOnDriver : public DriverRig {
protected:
    AvrOnDriver()
    {
        firmware::usbrule::setRuleFolders({rules.path()});
        firmware::usbrule::setStarter([this](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        });
        watch = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("watch")));
        // What stands at each box: the driver on the bus, the lines the pump has heard, Start.
        script.onshow = [this](const QString &text) {
            Seen seen;
            seen.text = text;
            seen.driver = driveronbus();
            seen.portholders = pump ? portholders(pump->devicePath()) : 0;
            seen.pumplines = pump ? int(pump->receivedLines().size()) : 0;
            seen.messages = stk ? stk->messages() : 0;
            // Looked up, never loaded here: a box of the start-up comes before the window.
            auto *w = qobject_cast<firmware::updatefirmwareform *>(
                core::shared().forms.loaded(QStringLiteral("updatefirmwareform")));
            seen.startenabled = w && w->startbutton->isEnabled();
            boxes << seen;
        };
    }
    ~AvrOnDriver() override
    {
        stopmonitor();
        if (stk)
            stk->stop();
        firmware::usbrule::setRuleFolders({});
        firmware::usbrule::setStarter(nullptr);
    }

    // The pump on COM1 switched off, the package of 16 pages and the running version's list,
    // the programmer on COM3 on the pump's chip, whose fuses and lock differ from the package's.
    void arrange()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty()) << "avrdude is not installed";
        ASSERT_NO_FATAL_FAILURE(startpump());
        putpackage(16);
        writefile(folder() + "thispumpcalibr.sys", "an older backup\r\n");
        ASSERT_NO_FATAL_FAILURE(startprogrammer(true));
        ASSERT_TRUE(stk);
        stk->withChip([](sim::AvrChip &c) { c.setFuses(0xe1, 0xd9, 0xff); });
        factoryflash = chipflash();
        startlinked();
    }
    // The STK500 on COM3, its cable on the pump's chip or on a chip of its own.
    void startprogrammer(bool onpump)
    {
        sim::Stk500Sim::Options o;
        o.comNumber = 3;
        if (onpump) {
            o.chip = [this](const std::function<void(sim::AvrChip &)> &f) {
                pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); });
            };
            o.reset = [this](bool held) { pump->setHeldInReset(held); };
        }
        auto programmer = std::make_unique<sim::Stk500Sim>(o);
        ASSERT_TRUE(programmer->start()) << programmer->errorString().toStdString();
        stk = std::move(programmer);
    }
    // "upgrade firmware" with "AVR" ticked, the STK500 on COM3 chosen, then Start (each case
    // calls it, and arrange(), in ASSERT_NO_FATAL_FAILURE: a failed set-up ends the case).
    void upgrade(const QStringList &typed = {})
    {
        auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        calibration->AVRCheck->setChecked(true);
        script.queueInput(QStringLiteral("1"));
        script.queueInput(QStringLiteral("3"));
        // What the upgrade's own input boxes are typed, after the programmer's choice.
        for (const QString &t : typed)
            script.queueInput(t);
        calibration->upgradefirmwarebutton_Click();
        ASSERT_TRUE(core::shared().forms.isVisible(QStringLiteral("updatefirmwareform"))) << shown();
        firmware::programmerwindow()->startbutton_Click();
    }

    bool driveronbus() const
    {
        const QDBusReply<bool> r = watch->interface()->isServiceRegistered(QString::fromLatin1(hadrel::ServiceName));
        return r.isValid() && r.value();
    }
    // Processes other than this one (which holds the simulator's own end) with device open.
    static int portholders(const QString &device)
    {
        int n = 0;
        const QString self = QString::number(QCoreApplication::applicationPid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            pid.toInt(&number);
            if (!number || pid == self)
                continue;
            const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
                if (fd.symLinkTarget() == device) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
    QByteArray chipflash()
    {
        QByteArray f;
        stk->withChip([&f](sim::AvrChip &c) { f = c.flash(); });
        return f;
    }
    QByteArray chipeeprom()
    {
        QByteArray e;
        stk->withChip([&e](sim::AvrChip &c) { e = c.eeprom(); });
        return e;
    }
    std::array<quint8, 3> fuses()
    {
        std::array<quint8, 3> f{};
        stk->withChip([&f](sim::AvrChip &c) { f = {c.highFuse(), c.lowFuse(), c.lockBits()}; });
        return f;
    }
    // An address and a bit the flash image has at 0, which a stuck cell leaves at 1.
    std::pair<int, int> zerobit() const
    {
        for (int a = 0x40; a < flashbytes.size(); ++a) {
            for (int bit = 0; bit < 8; ++bit) {
                if (!(quint8(flashbytes.at(a)) & (1 << bit)))
                    return {a, bit};
            }
        }
        return {-1, 0};
    }
    // The last box holding key, as it stood.
    struct Seen {
        QString text;
        bool driver = false;
        int pumplines = 0;
        int portholders = 0;   // other processes with the pump's port open
        int messages = 0;
        bool startenabled = true;
    };
    Seen at(const QString &key) const
    {
        for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
            if (it->text.contains(key))
                return *it;
        }
        Seen none;
        none.text = QStringLiteral("<no box ") + key + QLatin1Char('>');
        return none;
    }
    std::string shown() const { return script.shown.join(QStringLiteral("\n|")).toStdString(); }
    // The monitor has made its link again and the driver polls the pump on COM1.
    void expectdriverback()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000)) << shown();
        EXPECT_TRUE(driveronbus());
        EXPECT_EQ(portholders(pump->devicePath()), 1);
        const int heard = int(pump->receivedLines().size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pump->receivedLines().size() > heard; }, 10000));
        EXPECT_FALSE(pump->heldInReset());
        EXPECT_FALSE(core::shared().link.blockpumpcommands);
        EXPECT_TRUE(firmware::programmerwindow()->startbutton->isEnabled());
    }

    QTemporaryDir rules;
    QList<QStringList> started;
    std::unique_ptr<QDBusConnection> watch;
    std::unique_ptr<sim::Stk500Sim> stk;
    QList<Seen> boxes;
    QByteArray factoryflash;
};

TEST_F(AvrOnDriver, FullUpgradeLeavesThePackageInTheChipAndEndsTheMonitor)
{
    ASSERT_NO_FATAL_FAILURE(arrange());
    // With BREVOK_SCREENSHOT_DIR set, the programmer window and its log viewer are saved at the
    // pause after the flash write.
    const QString shots = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
    const auto boxseen = script.onshow;
    bool saved = false;
    script.onshow = [&](const QString &text) {
        boxseen(text);
        if (saved || shots.isEmpty() || !text.contains(QStringLiteral("pause to read"))
            || !firmware::programmerwindow()->log().text().contains(QStringLiteral("programming EEPROM")))
            return;
        saved = true;
        firmware::programmerwindow()->grab().save(shots + QStringLiteral("/avrupgrade-running.png"));
        if (QWidget *viewer = core::shared().forms.loaded(QStringLiteral("updatelogform")))
            viewer->grab().save(shots + QStringLiteral("/avrupgrade-avrdudelog.png"));
    };
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_EQ(exits, QList<int>{0}) << shown();
    // The chip erase before the flash write clears the boot section too.
    EXPECT_TRUE(chipflash() == flashbytes);
    EXPECT_TRUE(chipeeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_EQ(fuses(), (std::array<quint8, 3>{PackageHighFuse, PackageLowFuse, PackageLock}));
    EXPECT_FALSE(pump->heldInReset());
    // The running version's list read the pump through the driver before the hand-off.
    EXPECT_TRUE(pump->receivedLines().contains(QStringLiteral("re 1c0 10")));
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_64"));
    EXPECT_FALSE(QFile::exists(folder() + "thispumpcalibr.sys"));
    EXPECT_EQ(script.count(QStringLiteral(" apparatus  firmware is upgraded, all ready ")), 1) << shown();

    // The driver had left the bus, and with it the port, before the first run, and stayed away
    // through all of them; the pump heard nothing meanwhile. Start stayed disabled.
    const Seen ready = at(QStringLiteral("(last chance to cancel)"));
    const Seen done = at(QStringLiteral("firmware is upgraded"));
    const Seen before = at(QStringLiteral("Please make sure that AVRprogrammer"));
    EXPECT_TRUE(before.driver);
    EXPECT_EQ(before.portholders, 1);
    EXPECT_EQ(ready.portholders, 0);
    EXPECT_EQ(done.portholders, 0);
    EXPECT_FALSE(ready.driver) << ready.text.toStdString();
    EXPECT_FALSE(done.driver) << done.text.toStdString();
    EXPECT_GT(ready.messages, 0);
    EXPECT_GT(done.messages, ready.messages);
    EXPECT_EQ(done.pumplines, ready.pumplines);
    EXPECT_FALSE(ready.startenabled);
    EXPECT_FALSE(done.startenabled);
    EXPECT_TRUE(started.isEmpty());
}

// A worn cell fails the flash write; the operator has it replaced and retries: the next run
// is judged by its own log, and the upgrade finishes.
TEST_F(AvrOnDriver, FlashWriteRetriedAfterAVerifyErrorFinishes)
{
    ASSERT_NO_FATAL_FAILURE(arrange());
    const auto [address, bit] = zerobit();
    stk->withChip([address, bit](sim::AvrChip &c) { c.setStuckFlashBit(address, bit); });
    const auto boxseen = script.onshow;
    script.onshow = [&](const QString &text) {
        boxseen(text);
        if (text.contains(QStringLiteral("error in programming")))
            stk->withChip([](sim::AvrChip &c) { c.setStuckFlashBit(-1, 0); });
    };
    script.answer(QStringLiteral("error in programming"), {Answer::Retry});
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_EQ(script.count(QStringLiteral("error in programming")), 1) << shown();
    EXPECT_EQ(exits, QList<int>{0}) << shown();
    EXPECT_TRUE(chipflash() == flashbytes);
    EXPECT_TRUE(chipeeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_64"));
}

struct WayOut;
class AvrWayOutOnDriver : public AvrOnDriver, public ::testing::WithParamInterface<WayOut> {
public:
    using AvrOnDriver::bus;
    using AvrOnDriver::rules;
    using AvrOnDriver::script;
    using AvrOnDriver::stk;
    using AvrOnDriver::zerobit;
    // Another client of the driver.
    std::unique_ptr<hadrel::Connector> other;
    void stickflashbit()
    {
        const auto [address, bit] = zerobit();
        stk->withChip([address, bit](sim::AvrChip &c) { c.setStuckFlashBit(address, bit); });
    }
};

struct WayOut {
    const char *name;
    std::function<void(AvrWayOutOnDriver &)> arrange;
    const char *box;       // shown on the way
    const char *logged;    // in the window's log at the end
    bool spoke;            // the programmer was spoken to
    bool chipkept;         // flash and EEPROM as they were
    bool eepromwritten;    // the carried-over image reached the chip
};
void PrintTo(const WayOut &c, std::ostream *os) { *os << c.name; }

const WayOut WayOuts[] = {
    // A verify error in the flash write, ignored: the other memories are written, but the
    // upgrade does not count as done and ends in the closing question.
    {"FlashVerifyErrorIgnored",
     [](AvrWayOutOnDriver &t) {
         t.stickflashbit();
         t.script.answer(QStringLiteral("error in programming"), {Answer::Ignore});
         t.script.answer(QStringLiteral("restart programming ?"), {Answer::No});
     },
     "error in programming, restart programming ?", "upgrade NOT complete, not programmed: FLASH", true, false, true},
    // The same error aborted.
    {"FlashVerifyErrorAborted",
     [](AvrWayOutOnDriver &t) {
         t.stickflashbit();
         t.script.answer(QStringLiteral("restart programming ?"), {Answer::No});
     },
     "error in programming, restart programming ?", "    programming FLASH    ", true, false, false},
    // Another client keeps the driver, and the port, for itself: no run is made.
    {"AnotherClientKeepsTheDriver",
     [](AvrWayOutOnDriver &t) {
         t.other = std::make_unique<hadrel::Connector>(t.bus.connect(QStringLiteral("other")));
         t.other->create();
     },
     "closing driver NOT succeeded, Abort", "new connection NOT succeeded, Abort ", false, true, false},
    // Nothing answers on the programmer's cable, the rule for USB programmers in place: the
    // operator gives up at the help's question.
    {"NoTargetOnTheCable",
     [](AvrWayOutOnDriver &t) {
         writefile(t.rules.path() + "/60-brevok-avr.rules", "#\n");
         t.stk->setTargetAnswers(false);
         t.script.answer(QStringLiteral("check programmer"), {Answer::Cancel});
     },
     "check programmer, cable and power", "NOT succeeded", true, true, false},
};

TEST_P(AvrWayOutOnDriver, EndsWithTheDriverBackOnThePumpAndNothingUpgraded)
{
    const WayOut &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange());
    const QByteArray before = chipeeprom();
    c.arrange(*this);
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_GE(script.count(c.box), 1) << shown();
    EXPECT_TRUE(firmware::programmerwindow()->log().text().contains(c.logged))
        << firmware::programmerwindow()->log().text().toStdString();
    EXPECT_EQ(script.count(QStringLiteral("firmware is upgraded")), 0) << shown();
    EXPECT_TRUE(exits.isEmpty());
    // The running version's list stays the list; the backup stays, the pump's own as it was read
    // before. (A pump whose marker line stands, its chip written, is read again as the driver
    // links it: that read goes apart, and with it thispumpcalibr.sys.)
    EXPECT_EQ(readfile(folder() + "ThisVerEEcal.sys"), calibrationlist("8_63"));
    EXPECT_TRUE(readfile(folder() + firmware::pumpbackups::filename(QByteArray::fromHex("4319060042210102")))
                    .contains("re 1c0 10;sensor calibration*" + pumpeeprom.mid(0x1c0, 16).toHex(' ').toUpper()));
    if (!c.eepromwritten) {
        EXPECT_TRUE(QFile::exists(folder() + "thispumpcalibr.sys"));
    }
    EXPECT_EQ(stk->messages() > 0, c.spoke);
    if (c.eepromwritten) {
        EXPECT_TRUE(chipeeprom() == carriedover(imagebytes, pumpeeprom));
    }
    if (c.chipkept) {
        EXPECT_TRUE(chipeeprom() == before);
        EXPECT_TRUE(chipflash() == factoryflash);
    }
    // Where the driver let go, it was away at the box.
    if (c.spoke) {
        EXPECT_FALSE(at(QString::fromLatin1(c.box)).driver);
        EXPECT_EQ(at(QString::fromLatin1(c.box)).portholders, 0);
    }
    if (other)
        other->release();
    expectdriverback();
    EXPECT_TRUE(started.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrWayOutOnDriver, ::testing::ValuesIn(WayOuts),
                         [](const ::testing::TestParamInfo<WayOut> &info) { return std::string(info.param.name); });

// "skip calibr." ticked: the chip's identity alone tells whose backup goes in. Where it cannot (a
// chip whose identity names no pump, or a backup that names none) or where the pump's two backups'
// times do not tell which was read last, a box shows what was read and its answer decides; on
// Cancel nothing is written to the chip, and no marker line is left.
struct ChipBackup {
    const char *name;
    bool blankchip;           // the chip's identity erased
    const char *named;        // thispumpcalibr.sys ("": none)
    const char *ownblank;     // an own backup filed under the erased identity, as older monitors did
    int owntime;              // the pump's own backup: 0 none; 1 the same time as thispumpcalibr.sys; 2 a day ahead
    QStringList box;          // what the box holds, piece by piece
};
void PrintTo(const ChipBackup &c, std::ostream *os) { *os << c.name; }

class AvrChipBackup : public AvrOnDriver, public ::testing::WithParamInterface<ChipBackup> {};

TEST_P(AvrChipBackup, TheBoxShowsWhatWasReadAndCancelWritesNothing)
{
    const ChipBackup &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange());
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    if (c.blankchip)
        pump->setEeprom(0x80, QByteArray(8, '\xff'));
    QFile::remove(folder() + firmware::pumpbackups::filename(pumpA));
    QFile::remove(folder() + "thispumpcalibr.sys");
    if (*c.named)
        writefile(folder() + "thispumpcalibr.sys", c.named);
    if (*c.ownblank)
        writefile(folder() + "thispumpcalibr_FFFFFFFFFFFFFFFF.sys", c.ownblank);
    if (c.owntime) {
        const QString own = folder() + firmware::pumpbackups::filename(pumpA);
        writefile(own, "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 1c0 10;sensor*77 77 77 77 77 77 77 77 77 77 77 77 77 77 77 77 \r\n");
        const QDateTime at = QFileInfo(folder() + "thispumpcalibr.sys").lastModified().addDays(c.owntime == 2 ? 1 : 0);
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
    }
    const QByteArray flashbefore = chipflash();
    const QByteArray eeprombefore = chipeeprom();
    const auto fusesbefore = fuses();
    // The box stands until the operator answers it; the chip as it was meanwhile.
    const QString key = c.box.first();
    QString boxtext;
    bool untouched = false;
    script.holdopen(key);
    script.whileopen = [&](const QString &text) {
        boxtext = text;
        untouched = chipflash() == flashbefore && chipeeprom() == eeprombefore;
        script.closeBox(Answer::Cancel);
    };
    firmware::programmerwindow()->skipcalcheck->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_EQ(script.count(key), 1) << shown();
    for (const QString &piece : c.box)
        EXPECT_TRUE(boxtext.contains(piece)) << piece.toStdString() << "\nin:\n" << boxtext.toStdString();
    EXPECT_TRUE(untouched);
    EXPECT_EQ(script.count(QStringLiteral("start upgrading ??")), 0) << shown();
    EXPECT_TRUE(chipflash() == flashbefore);
    EXPECT_TRUE(chipeeprom() == eeprombefore);
    EXPECT_EQ(fuses(), fusesbefore);
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_TRUE(exits.isEmpty());
    expectdriverback();
}

const QString Written = QStringLiteral("the calibration backup thispumpcalibr.sys, written ");

INSTANTIATE_TEST_SUITE_P(
    Firmware, AvrChipBackup,
    ::testing::Values(
        ChipBackup{"BlankChipAndABlankBackup", true,
                   "re 80 8;sernr*FF FF FF FF FF FF FF FF \r\nre 1c0 10;sensor*AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA \r\n", "", 0,
                   {QStringLiteral("does not tell which pump it belongs to: its identity FF FF FF FF FF FF FF FF (erased: it names "
                                   "no pump)"),
                    Written, QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF FF"),
                    QStringLiteral("identity written into the pump = FF FF FF FF FF FF FF FF (from the backup; it names no "
                                   "pump)")}},
        ChipBackup{"BlankChipAndABackupWithoutIdentity", true, "re 1c0 10;sensor*AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA \r\n",
                   "", 0,
                   {QStringLiteral("does not tell which pump it belongs to: it holds no identity"), Written,
                    QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF FF"),
                    QStringLiteral("identity written into the pump = 19 43 5C 5A 18 7B 5B 58 (from the new EEPROM image "
                                   "thiseeprom.eep; it names no pump)")}},
        // Another blank pump's backup filed under the erased identity is no backup of this chip.
        ChipBackup{"BlankChipAndAnOwnBackupOfTheErasedIdentity", true, "",
                   "re 80 8;sernr*FF FF FF FF FF FF FF FF \r\nre 1c0 10;sensor*AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA \r\n", 0,
                   {QStringLiteral("no calibration backup of this pump, aborting"),
                    QStringLiteral("pump on the programmer = FF FF FF FF FF FF FF FF"),
                    QStringLiteral("a new pump gets its identity and firmware in the production window")}},
        ChipBackup{"TwoBackupsOfTheSameTime", false,
                   "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 1c0 10;sensor*88 88 88 88 88 88 88 88 88 88 88 88 88 88 88 88 \r\n", "", 1,
                   {QStringLiteral("their times do not tell which was read last"), QStringLiteral("Yes: thispumpcalibr_4319060042210102.sys, written "),
                    QStringLiteral("No: thispumpcalibr.sys, written "), QStringLiteral("pump on the programmer = C 19 06 00 42 21 01 02")}},
        ChipBackup{"AnOwnBackupDatedAhead", false,
                   "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\nre 1c0 10;sensor*88 88 88 88 88 88 88 88 88 88 88 88 88 88 88 88 \r\n", "", 2,
                   {QStringLiteral("their times do not tell which was read last"),
                    QStringLiteral("(this time lies in the future)\r\nNo: thispumpcalibr.sys, written ")}}),
    [](const ::testing::TestParamInfo<ChipBackup> &info) { return std::string(info.param.name); });

// The chip's fuses do not keep its EEPROM through a chip erase (high fuse 0xd9), and the flash
// write, which erases the chip first, fails: the pump is left erased, its marker line standing.
// "restart programming ?" Yes: the chip reads blank, which a new pump put on the cable would too,
// and a box asks whether it is the chip read first; a later upgrade instead (No, then Start
// again) finds the blank chip while the line stands and asks whether it is that pump. Either way
// the pump ends with its own calibration and identity.
class AvrErasedChip : public AvrOnDriver, public ::testing::WithParamInterface<bool> {};

TEST_P(AvrErasedChip, EndsWithItsOwnCalibration)
{
    const bool sameupgrade = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange());
    ASSERT_EQ(fuses()[0], 0xd9);
    const auto [address, bit] = zerobit();
    stk->withChip([address, bit](sim::AvrChip &c) { c.setStuckFlashBit(address, bit); });
    const QString again = QStringLiteral("restart programming ?");
    // At the closing question: the chip erased, the line naming the pump.
    QByteArray erased;
    QByteArray marker;
    QString lastchancelog;
    QString readylog;
    const auto boxseen = script.onshow;
    script.onshow = [&](const QString &text) {
        boxseen(text);
        if (text.contains(QStringLiteral("(last chance to cancel)")))
            lastchancelog = firmware::programmerwindow()->log().text();
        if (text.contains(QStringLiteral("firmware is upgraded, all ready")))
            readylog = firmware::programmerwindow()->log().text();
        if (text.contains(again) && erased.isEmpty()) {
            erased = chipeeprom();
            marker = readfile(core::upgrademarker());
            stk->withChip([](sim::AvrChip &c) { c.setStuckFlashBit(-1, 0); });
        }
    };
    script.answer(QStringLiteral("error in programming"), {Answer::Abort});
    script.answer(again, {sameupgrade ? Answer::Yes : Answer::No});
    const QString readfirst = QStringLiteral("is this chip the pump read first, C 19 06 00 42 21 01 02 ?");
    script.answer(readfirst, {Answer::Yes});
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_EQ(erased, QByteArray(sim::AvrChip::EepromSize, '\xff'));
    EXPECT_TRUE(marker.startsWith("pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_64 through the programmer begun "))
        << marker.toStdString();
    const QString whose = QStringLiteral("is this chip that pump, its EEPROM erased?");
    if (!sameupgrade) {
        EXPECT_TRUE(exits.isEmpty()) << shown();
        EXPECT_EQ(readfile(core::upgrademarker()), marker);
        expectdriverback();
        // The next upgrade, by the chip's own backup, once the pump, started afresh, is switched off.
        pump->setPumpOn(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0; }, 30000));
        firmware::programmerwindow()->skipcalcheck->setChecked(true);
        ASSERT_NO_FATAL_FAILURE(upgrade({QStringLiteral("yes")}));
        EXPECT_EQ(script.count(whose), 1) << shown();
        EXPECT_TRUE(script.shown.filter(whose).value(0).contains(QString::fromLatin1(marker.trimmed()))) << shown();
    } else {
        EXPECT_EQ(script.count(whose), 0) << shown();
        EXPECT_EQ(script.count(readfirst), 1) << shown();
        // Asked once the last question is answered, right before the chip is written.
        EXPECT_TRUE(lastchancelog.contains(QStringLiteral("chip on the programmer = FF FF FF FF FF FF FF FF (erased: it names no "
                                                          "pump)\r\nthe chip names no pump: it is asked about before anything is "
                                                          "written\r\n")))
            << lastchancelog.toStdString();
        EXPECT_TRUE(readylog.contains(QStringLiteral("the chip is the chip read first, the operator says: C 19 06 00 "
                                                     "42 21 01 02, its image stays as patched\r\n    programming FLASH")))
            << readylog.toStdString();
    }
    EXPECT_EQ(exits, QList<int>{0}) << shown();
    EXPECT_TRUE(chipflash() == flashbytes);
    EXPECT_TRUE(chipeeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrErasedChip, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "RestartedAtOnce" : "NextUpgradeAsks"; });

// The chip's fuses do not keep its EEPROM through the chip erase, and the programmer's EEPROM write
// is cut off inside the identity: the pump holds the first bytes of its identity, the rest erased,
// and its marker line stands. "restart programming ?" Yes finishes it at once, once the operator
// says the chip, which names no pump, is the pump read first.
// No leaves it so: the next start of the monitor, linked to it again, files no backup under what
// it reads, and the next upgrade, read through the serial cable, asks once, right before anything
// is written, whether the chip is the pump of the line (the only one it may be), and finishes it
// with its own calibration and identity.
struct Cut {
    const char *name;
    int at;              // the first EEPROM address the write leaves as it was
    bool sameupgrade;
};
void PrintTo(const Cut &c, std::ostream *os) { *os << c.name; }

class AvrCutIdentity : public AvrOnDriver, public ::testing::WithParamInterface<Cut> {};

TEST_P(AvrCutIdentity, EndsWithItsOwnCalibration)
{
    const Cut &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(arrange());
    ASSERT_EQ(fuses()[0], 0xd9);
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    QByteArray half = pumpA;
    for (int a = c.at; a < 0x88; ++a)
        half[a - 0x80] = '\xff';
    const QString halfbackup = folder() + firmware::pumpbackups::filename(half);
    stk->setEepromCutAt(c.at);
    const QString again = QStringLiteral("restart programming ?");
    QByteArray atquestion;
    QString lastchancelog;
    QString readylog;
    const auto boxseen = script.onshow;
    script.onshow = [&](const QString &text) {
        boxseen(text);
        if (text.contains(again) && atquestion.isEmpty())
            atquestion = chipeeprom().mid(0x80, 8);
        if (text.contains(QStringLiteral("(last chance to cancel)")))
            lastchancelog = firmware::programmerwindow()->log().text();
        if (text.contains(QStringLiteral("firmware is upgraded, all ready")))
            readylog = firmware::programmerwindow()->log().text();
    };
    script.answer(QStringLiteral("error in programming"), {Answer::Abort});
    script.answer(again, {c.sameupgrade ? Answer::Yes : Answer::No});
    const QString whose = QStringLiteral("is this chip that pump, its EEPROM erased?");
    const QString readfirst = QStringLiteral("is this chip the pump read first, C 19 06 00 42 21 01 02 ?");
    script.answer(readfirst, {Answer::Yes});
    ASSERT_NO_FATAL_FAILURE(upgrade());
    EXPECT_EQ(atquestion.toHex(), half.toHex());
    if (!c.sameupgrade) {
        EXPECT_TRUE(exits.isEmpty()) << shown();
        expectdriverback();
        // The next start: the pump runs, its identity cut; the start-up's backup files nothing
        // under it, and says why.
        stopmonitor();
        ASSERT_NO_FATAL_FAILURE(startlinked());
        const QString why = QStringLiteral("no calibration backup of its own: the identity ") + firmware::identityTold(half);
        EXPECT_TRUE(QTest::qWaitFor([&] { return porttestlog().contains(why); }, 30000)) << porttestlog().toStdString();
        EXPECT_FALSE(QFile::exists(halfbackup));
        pump->setPumpOn(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0; }, 30000));
        const int readfirstbefore = script.count(readfirst);
        ASSERT_NO_FATAL_FAILURE(upgrade({QStringLiteral("yes")}));
        EXPECT_EQ(script.count(whose), 1) << shown();
        EXPECT_TRUE(script.shown.filter(whose).value(0).contains(QStringLiteral("pump 43 19 06 00 42 21 01 02: upgrade of "))) << shown();
        // Asked once: not again whether it is the pump read first.
        EXPECT_EQ(script.count(readfirst), readfirstbefore) << shown();
        EXPECT_TRUE(lastchancelog.contains(QStringLiteral("the chip names no pump: which pump it is, it is asked right before "
                                                          "anything is written")))
            << lastchancelog.toStdString();
        EXPECT_TRUE(readylog.contains(QStringLiteral("the calibration read through the serial cable is not used")))
            << readylog.toStdString();
    } else {
        EXPECT_EQ(script.count(whose), 0) << shown();
        // Cut where it reads erased, the chip names no pump: asked about once, before it is written.
        EXPECT_EQ(script.count(readfirst), 1) << shown();
    }
    EXPECT_EQ(exits, QList<int>{0}) << shown();
    EXPECT_TRUE(chipflash() == flashbytes);
    EXPECT_TRUE(chipeeprom() == carriedover(imagebytes, pumpeeprom));
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    EXPECT_FALSE(QFile::exists(halfbackup));
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrCutIdentity,
                         ::testing::Values(Cut{"After0x80NextUpgradeAsks", 0x81, false}, Cut{"After0x83NextUpgradeAsks", 0x84, false},
                                           Cut{"After0x86NextUpgradeAsks", 0x87, false}, Cut{"After0x83RestartedAtOnce", 0x84, true}),
                         [](const ::testing::TestParamInfo<Cut> &info) { return std::string(info.param.name); });

// A line of an upgrade of the pump stands, but it is stale: that upgrade ended elsewhere, and the
// pump was calibrated since (as the factory setup does, which leaves a marked pump's own backup as
// it was). The next start says once that a line stands for the pump shown, and keeps what it reads
// apart. The upgrade shows the backup beside the read and which was written last; the read,
// without erased cells and the newer, is chosen by no default answer: nothing typed writes
// nothing and loses neither; "2" programs the read, which becomes the pump's own backup, and keeps
// the backup not chosen under its time.
class AvrStaleLine : public AvrOnDriver, public ::testing::WithParamInterface<const char *> {};

TEST_P(AvrStaleLine, TheNewerCalibrationIsNeverLost)
{
    const QString typed = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(arrange());
    const QByteArray pumpA = QByteArray::fromHex("4319060042210102");
    const QString own = folder() + firmware::pumpbackups::filename(pumpA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(own); }, 30000)) << porttestlog().toStdString();
    // Yesterday's backup; a line that names the pump; the pump calibrated since.
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    const QByteArray backup = readfile(own);
    writefile(core::upgrademarker(), "pump 43 19 06 00 42 21 01 02: upgrade of apparatus into version 8_64 through the "
                                     "programmer begun 01-02-2023 10:00:00\r\n");
    QByteArray calibrated(16, '\0');
    for (int i = 0; i < 16; ++i)
        calibrated[i] = char(0x31 + i);
    pump->setEeprom(0x1c0, calibrated);
    stopmonitor();
    ASSERT_NO_FATAL_FAILURE(startlinked());
    const QString apart = folder() + "thispumpcalibr_4319060042210102_read.sys";
    EXPECT_TRUE(QTest::qWaitFor([&] { return porttestlog().contains(QStringLiteral("EEprom values  READY")); }, 30000))
        << porttestlog().toStdString();
    const QString said = QStringLiteral("upgradeunderway.sys holds a line for this pump:\r\npump 43 19 06 00 42 21 01 02: upgrade "
                                        "of apparatus into version 8_64 through the programmer begun 01-02-2023 10:00:00");
    EXPECT_EQ(script.notices.filter(said).size(), 1) << qPrintable(script.notices.join("\n|"));
    EXPECT_EQ(readfile(own), backup);

    pump->setPumpOn(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0; }, 30000));
    ASSERT_NO_FATAL_FAILURE(upgrade({typed}));
    const QString prompt = QStringLiteral("the read holds no erased cells and its backup was not written last");
    ASSERT_EQ(script.count(prompt), 1) << shown();
    const QString choice = script.shown.filter(prompt).value(0);
    EXPECT_TRUE(choice.contains(QStringLiteral("   type in  1  for its backup thispumpcalibr_4319060042210102.sys, written ")))
        << qPrintable(choice);
    EXPECT_TRUE(choice.contains(QStringLiteral("   type in  2  for the read thispumpcalibr_4319060042210102_read.sys, written ")))
        << qPrintable(choice);
    EXPECT_TRUE(choice.contains(QStringLiteral(" (written last)\r\n   anything else, or Cancel: nothing is written"))) << qPrintable(choice);
    EXPECT_EQ(script.count(QStringLiteral("differs from its backup:\r\n\r\npump on the programmer = C 19 06 00 42 21 01 02")), 1)
        << shown();
    EXPECT_EQ(chipeeprom().mid(0x1c0, 16), calibrated);
    if (typed != QLatin1String("2")) {
        // Nothing written, nothing lost: the pump holds the calibration made since, the backup
        // stays, the read stays apart, the line stands.
        EXPECT_EQ(script.count(QStringLiteral("firmware is upgraded")), 0) << shown();
        EXPECT_TRUE(exits.isEmpty());
        EXPECT_EQ(readfile(own), backup);
        EXPECT_TRUE(readfile(apart).contains("re 1c0 10;sensor calibration*" + calibrated.toHex(' ').toUpper()));
        EXPECT_TRUE(QFile::exists(core::upgrademarker()));
        expectdriverback();
        // Linked again in the same run: said once, not again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return porttestlog().contains(QStringLiteral("EEprom values  READY")); }, 30000));
        EXPECT_EQ(script.notices.filter(said).size(), 1) << qPrintable(script.notices.join("\n|"));
        return;
    }
    EXPECT_EQ(exits, QList<int>{0}) << shown();
    EXPECT_EQ(script.count(QStringLiteral("firmware is upgraded, all ready")), 1) << shown();
    EXPECT_FALSE(QFile::exists(core::upgrademarker()));
    const QStringList kept = QDir(folder()).entryList({QStringLiteral("thispumpcalibr_4319060042210102_backup_*.sys")});
    ASSERT_EQ(kept.size(), 1) << shown();
    EXPECT_EQ(readfile(folder() + kept.first()), backup);
    // The calibration made since is the pump's own backup now: a later upgrade with "skip
    // calibr.", or one after a cut, gives the pump it, not the older one.
    EXPECT_TRUE(readfile(own).contains("re 1c0 10;sensor calibration*" + calibrated.toHex(' ').toUpper())) << readfile(own).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Firmware, AvrStaleLine, ::testing::Values("", "2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "TheReadTypedIn" : "NothingTyped");
                         });

// A chip whose identity names no pump (a new pump) on the programmer, the pump on the serial cable
// read: refused, and not sent to "skip calibr." and its own backup, which a chip that names no pump
// has not.
TEST_F(AvrOnDriver, ANamelessChipBesideTheReadPumpIsRefusedWithAWayThatWorks)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty()) << "avrdude is not installed";
    ASSERT_NO_FATAL_FAILURE(startpump());
    putpackage(16);
    ASSERT_NO_FATAL_FAILURE(startprogrammer(false));
    ASSERT_TRUE(stk);
    stk->withChip([](sim::AvrChip &c) { c.eeprom() = QByteArray(sim::AvrChip::EepromSize, '\xff'); });
    startlinked();
    const QString refusal = QStringLiteral("calibration read from another pump, aborting\r\n\r\npump on the programmer = FF "
                                           "FF FF FF FF FF FF FF (erased: it names no pump)\r\ncalibration read from  = C 19 06 "
                                           "00 42 21 01 02");
    ASSERT_NO_FATAL_FAILURE(upgrade());
    ASSERT_EQ(script.count(refusal), 1) << shown();
    const QString text = script.shown.filter(refusal).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("to go on: put the programmer's cable on the pump connected by its serial cable "
                                             "and start again; this chip's identity names no pump, so it has no backup of its "
                                             "own")))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("skip calibr."))) << qPrintable(text);
    expectdriverback();
}

// The bytes an Intel HEX dump of the developer window shows, by address.
QMap<int, quint8> dumpedbytes(const QString &dump)
{
    QMap<int, quint8> bytes;
    int address = 0;
    bool data = false;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        if (line.size() < 13)
            continue;
        if (line.at(0) != QLatin1Char(' ')) {
            address = line.mid(3, 4).toInt(nullptr, 16);
            data = line.mid(8, 2) == QLatin1String("00");
        }
        if (!data)
            continue;
        for (const QString &cell : line.mid(13, 48).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            bytes[address++] = quint8(cell.toInt(nullptr, 16));
    }
    return bytes;
}

// The developer window's read-backs with the real avrdude while the driver keeps the pump:
// the file avrdude wrote itself (its own record length, LF line ends) is listed, and "read"
// dumps it without a box, byte for byte the chip's.
TEST_F(AvrOnDriver, DeveloperReadBacksDumpWhatAvrdudeReadFromTheChip)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty()) << "avrdude is not installed";
    ASSERT_NO_FATAL_FAILURE(startpump());
    putpackage(16);
    ASSERT_NO_FATAL_FAILURE(startprogrammer(false));
    ASSERT_TRUE(stk);
    QByteArray flash(sim::AvrChip::FlashSize, '\xff');
    for (int a = 0; a < 0x300; ++a)
        flash[a] = char(a * 7 + 3);
    QByteArray eeprom(sim::AvrChip::EepromSize, '\0');
    for (int a = 0; a < eeprom.size(); ++a)
        eeprom[a] = char(a * 3 + 1);
    stk->withChip([&](sim::AvrChip &c) {
        c.flash() = flash;
        c.eeprom() = eeprom;
    });
    startlinked();
    // The programmer as the upgrade's choice leaves it; the developer window through its gate.
    core::shared().production.avrprogrammer = QStringLiteral("stk500 -B 4");
    core::shared().production.avrport = QStringLiteral("com3");
    core::rungatefunction(89);
    firmware::firmwareupdateform *w = firmware::developerwindow();
    ASSERT_TRUE(w && w->isVisible());

    struct Case {
        const char *name;
        QPushButton *button;
        QString file;
        QByteArray memory;
        int least;   // bytes the read-back holds at least (avrdude leaves out an erased tail)
    };
    const Case cases[] = {
        {"flash", w->readflasbutton, QStringLiteral("flashread.hex"), flash, 0x300},
        {"EEPROM", w->readeeprombutton, QStringLiteral("eepromread.hex"), eeprom, int(eeprom.size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        // A run whose log stays under 10 bytes for 4 s counts as failed without a word (a
        // programmer slow to answer on a loaded machine): it leaves no file and no box, and the
        // user clicks again.
        QByteArray written;
        QDeadlineTimer deadline(60000);
        do {
            c.button->click();
            EXPECT_FALSE(core::shared().link.blockpumpcommands);
            written = readfile(folder() + c.file);
        } while (!QFile::exists(folder() + c.file) && script.shown.isEmpty() && !deadline.hasExpired());
        EXPECT_TRUE(written.endsWith(":00000001FF\n"))
            << written.right(40).toStdString() << "\nthe window's log:\n"
            << firmware::programmerwindow()->log().text().toStdString() << "\navrdude's log:\n"
            << core::shared().production.updatelog.text.toStdString() << "\nboxes:\n|" << shown();
        QStringList listed;
        for (int i = 0; i < w->File1->count(); ++i)
            listed << w->File1->item(i)->text();
        const int row = int(listed.indexOf(c.file));
        ASSERT_GE(row, 0) << listed.join(' ').toStdString();
        w->File1->setCurrentRow(row);
        w->filereadbutton->click();
        EXPECT_EQ(script.count(QStringLiteral("checksum invalid")), 0) << shown();
        const QMap<int, quint8> bytes = dumpedbytes(w->calibrbox->toPlainText());
        EXPECT_GE(bytes.size(), c.least);
        int differing = 0;
        for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
            differing += it.key() >= c.memory.size() || quint8(c.memory.at(it.key())) != it.value() ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
    // The driver kept the pump all along.
    EXPECT_FALSE(core::shared().link.nopump);
    EXPECT_TRUE(driveronbus());
}

} // namespace
} // namespace fwtest
