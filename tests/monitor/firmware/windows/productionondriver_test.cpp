// Production against the real driver and pumpsim: the production window reading and writing a
// pump, and the programming run with the real avrdude, stk500sim on COM2 programming the chip
// of the pump on COM1 (held in reset meanwhile, restarted from its new EEPROM afterwards).

#include "driverrig.h"

#include "braskoform.h"
#include "firmwarewindows.h"
#include "intelhex.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "calibrateformbase.h"
#include "firmwareframe.h"
#include "driverlink.h"
#include "pumpmodel.h"
#include "stk500.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

namespace fwtest {
namespace {

namespace sb = firmware::serialbook;

const QString lastused = QStringLiteral(
    "ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm cal=91 | "
    "first test pump                #R62-2022-12-01-23-14");

class ProductionOnDriver : public DriverRig {
protected:
    ProductionOnDriver()
    {
        writefile(sb::serialnrfile(), "; the pumps\r\n" + lastused.toLatin1() + "\r\n");
        const QString dir = QDir(sb::firmwareroot()).filePath(QStringLiteral("version8_63"));
        flashbytes = QByteArray(0x8000, '\xff');
        QByteArray written(0x8000, '\0');
        for (int a = 0; a < 0x800; ++a) {
            flashbytes[a] = char(a * 5 + 1);
            written[a] = 1;
        }
        eepromimage = QByteArray(0x400, '\0');
        for (int a = 0; a < eepromimage.size(); ++a)
            eepromimage[a] = char(a * 3);
        writefile(dir + QStringLiteral("/AAversion8_63.hex"), firmware::emitIntelHex(flashbytes, written));
        writefile(dir + QStringLiteral("/AAversion8_63.eep"), firmware::emitIntelHex(eepromimage));
        writefile(dir + QStringLiteral("/AAversiCalibr.sys"), calibrationlist("8_63"));
        writefile(dir + QStringLiteral("/AAversiFuseHfile.hex"), firmware::emitIntelHex(QByteArray("\xd9")));
        writefile(dir + QStringLiteral("/AAversiFuseLfile.hex"), firmware::emitIntelHex(QByteArray("\xe4")));
        writefile(dir + QStringLiteral("/AAversiLockfile.hex"), firmware::emitIntelHex(QByteArray("\xcf")));
    }
    ~ProductionOnDriver() override
    {
        stopmonitor();
        if (stk)
            stk->stop();
    }

    void startprogrammer()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty()) << "avrdude is not installed";
        sim::Stk500Sim::Options o;
        o.comNumber = 2;
        o.chip = [this](const std::function<void(sim::AvrChip &)> &f) { pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); }); };
        o.reset = [this](bool held) { pump->setHeldInReset(held); };
        stk = std::make_unique<sim::Stk500Sim>(o);
        ASSERT_TRUE(stk->start()) << stk->errorString().toStdString();
    }
    // "program new pump" in the calibration window, the last used identity, "+1", COM2.
    firmware::braskoform *openproduction()
    {
        core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        mainwindow::firmwareframe::opennewpumpwindow();
        auto *w = qobject_cast<firmware::braskoform *>(core::shared().forms.loaded(QStringLiteral("braskoform")));
        EXPECT_TRUE(w && w->isVisible());
        if (!w)
            return nullptr;
        w->getlastusedbutton_Click();
        w->plus1serinr_Click();
        w->portcombo->setCurrentText(QStringLiteral("COM2"));
        firmware::programmerwindow()->pausecheck->setChecked(false);
        return w;
    }
    QString identity()
    {
        core::PumpDriver *d = core::driver();
        if (!d)
            return QString();
        const core::Expected<QVariant> id = d->PumpSerialNumber();
        return id.ok() ? id.value().toString() : QString();
    }
    QStringList booklines()
    {
        QStringList l;
        sb::readlines(sb::serialnrfile(), &l);
        return l;
    }

    std::unique_ptr<sim::Stk500Sim> stk;
    QByteArray flashbytes;
    QByteArray eepromimage;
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
    EXPECT_TRUE(flash().left(0x800) == flashbytes.left(0x800));
    QByteArray expected = eepromimage;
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
    // The monitor is back on the pump and reads its new identity.
    EXPECT_TRUE(QTest::qWaitFor([this] { return identity() == QStringLiteral("C 22 12 01 24 14 00 0A")
                                                || identity() == QStringLiteral("C 22 12 01 24 14 00 0a"); },
                                30000))
        << qPrintable(identity());
    EXPECT_FALSE(core::shared().link.blockpumpcommands);
}

TEST_F(ProductionOnDriver, AVerifyErrorBooksNothing)
{
    startpump(QStringLiteral("new"));
    startprogrammer();
    // A flash bit that stays 1 where the image has a 0.
    stk->withChip([](sim::AvrChip &c) { c.setStuckFlashBit(0x11, 0); });
    QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    w->progpumpbutton_Click();
    EXPECT_EQ(script.count(QStringLiteral("firmware is programmed")), 0) << qPrintable(script.shown.join("\n|"));
    EXPECT_EQ(booklines().size(), 2);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return !core::shared().link.nopump; }, 30000));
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

TEST_F(ProductionOnDriver, ReadAndWriteDirectOnTheWire)
{
    startpump(QStringLiteral("R62"));
    startmonitor();
    firmware::braskoform *w = openproduction();
    ASSERT_TRUE(w);
    w->readthispumpbutton_Click();
    EXPECT_EQ(w->modelbox->text(), QStringLiteral("'C'"));
    const QString read = identity();
    EXPECT_EQ(w->dewarbox->text(), QStringLiteral("0x") + read.mid(20, 2).toLower());
    EXPECT_EQ(w->versionCombo->currentText(), QStringLiteral("version8_63"));

    w->dewarcombo->setCurrentIndex(15);
    w->dewarcombo_Click();
    w->specialdewarCMbox->setText(QStringLiteral("58"));
    for (int i = 0; i < 32; ++i)
        w->specdewartextPLUSbutton_Click();
    pump->clearLog();
    w->specialdewarwritebutton_Click();
    // The driver sends every write twice in a row: each is counted once.
    QStringList sent;
    for (const QString &l : pump->receivedLines()) {
        if ((l.startsWith(QStringLiteral("we ")) || l.startsWith(QStringLiteral("wm "))) && (sent.isEmpty() || sent.last() != l))
            sent << l;
    }
    EXPECT_EQ(sent, QStringList({QStringLiteral("we 87 0f"), QStringLiteral("we 1df 37"), QStringLiteral("wm 341 24"),
                                 QStringLiteral("we 1ce 24"), QStringLiteral("wm 411 3")}));
    EXPECT_EQ(pump->eeprom(0x87, 1), QByteArray("\x0f"));
    EXPECT_EQ(pump->eeprom(0x1df, 1), QByteArray("\x37"));
    EXPECT_EQ(pump->eeprom(0x1ce, 1), QByteArray("\x24"));
    EXPECT_TRUE(QTest::qWaitFor([] { return core::shared().pump.dewartype == 15; }, 10000));
}

} // namespace
} // namespace fwtest
