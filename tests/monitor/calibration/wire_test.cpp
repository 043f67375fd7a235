// The calibration window in the whole monitor, against the real driver on a private bus and the
// simulated pump (memory standing still): what its writes send reaches the pump (each write
// twice) and the pump's memory holds it; what the pump answers comes back into the window.
#include "calibrateform.h"
#include "calibrationwindows.h"

#include "monitoronpump.h"
#include "monitorstart.h"
#include "qtprint.h"

#include "frmpump.h"

#include "commands.h"
#include "driverlink.h"
#include "pswform.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "userpassword.h"

#include "driverenums.h"
#include "memorymap.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 20000;

class CalibrationOnPump : public ::testing::Test {
protected:
    void start(char model = 'C', int mode = -1)
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = QStringLiteral("8.63");
        run = std::make_unique<MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        w = window();
        ASSERT_TRUE(w);
    }
    // Shown, as the user reads it: a hidden window's widgets follow its state only when shown.
    calibration::calibrateform *window()
    {
        auto *w = run->state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
        if (w && w->isHidden())
            w->show();
        return w;
    }

    QStringList lines() { return run->pump().receivedLines(); }
    qsizetype count(const QString &line) { return lines().count(line); }
    bool received(const QString &line, qsizetype n = 1)
    {
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // The driver's latest count of a sensor.
    int adc(int sensor)
    {
        core::PumpDriver *d = core::driver();
        const auto v = d ? d->ADC(sensor, rsInt) : core::Expected<QVariant>(core::Error{1, {}});
        return v.ok() ? v->toInt() : -1;
    }
    // The analog word of a sensor set in the pump, until the driver's poll has it.
    bool analog(int address, int sensor, int count)
    {
        QByteArray word(2, '\0');
        word[0] = char(count & 0xff);
        word[1] = char(count >> 8);
        run->pump().setRam(address, word);
        return run->waitfor([&] { return adc(sensor) == count; }, Deadline);
    }
    int ram(int address) { return quint8(run->pump().ram(address, 1).at(0)); }
    int eeprom(int address) { return quint8(run->pump().eeprom(address, 1).at(0)); }
    core::CalibrateformState &cal() { return run->state().calibrateform; }

    std::unique_ptr<MonitorOnPump> run;
    calibration::calibrateform *w = nullptr;
};

TEST_F(CalibrationOnPump, FlowPresetReachesTheEepromAndComesBack)
{
    start('4');   // M23
    // A moved slider holds its item: the decoder leaves it alone.
    w->flowpresetslider->setValue(300);
    const qsizetype reads = count(QStringLiteral("rm 13b 4"));
    core::sendpumpcommandnow(QStringLiteral("rm 13b 4"));
    ASSERT_TRUE(received(QStringLiteral("rm 13b 4"), reads + 1));
    ASSERT_TRUE(received(QStringLiteral("rm 115 b"), count(QStringLiteral("rm 115 b")) + 2));
    EXPECT_EQ(w->flowpresetslider->value(), 300);

    const qsizetype before = count(QStringLiteral("rm 13b 4"));
    w->writeflowpresetbutton->click();
    for (const char *line : {"we 1c6 1", "wm 13d 1", "we 1c7 2c", "wm 13e 2c"})
        ASSERT_TRUE(received(QString::fromLatin1(line), 2)) << line;
    ASSERT_TRUE(received(QStringLiteral("rm 13b 4"), before + 1));
    ASSERT_TRUE(run->waitfor([&] { return w->readflowbutton->text() == QLatin1String("read"); }, Deadline));
    // In the order of the pair, EEPROM first.
    const QStringList l = lines();
    EXPECT_LT(l.indexOf(QStringLiteral("we 1c6 1")), l.indexOf(QStringLiteral("wm 13d 1")));
    EXPECT_LT(l.indexOf(QStringLiteral("wm 13d 1")), l.indexOf(QStringLiteral("we 1c7 2c")));
    EXPECT_EQ(eeprom(0x1c6), 0x01);
    EXPECT_EQ(eeprom(0x1c7), 0x2c);
    EXPECT_EQ(ram(0x13d), 0x01);
    EXPECT_EQ(ram(0x13e), 0x2c);
    EXPECT_EQ(w->flowpresetslider->value(), 300);
    EXPECT_EQ(run->state().refresh.refreshcounters[1], 0);
}

TEST_F(CalibrationOnPump, TemperaturePresetConfirmedByThePump)
{
    start('C', 18);
    w->TabStrip->setCurrentIndex(2);
    w->TabStrip_Click();
    ASSERT_FALSE(w->tempframe->isHidden());
    w->temppresetslider->setValue(40);
    w->writetemppresetbutton->click();
    ASSERT_TRUE(received(QStringLiteral("wm 13f 28"), 2));
    ASSERT_TRUE(run->waitfor([&] { return w->readtempbutton->text() == QLatin1String("read"); }, Deadline));
    EXPECT_EQ(ram(0x13f), 0x28);
    EXPECT_EQ(eeprom(0x1c8), 0x28);
    // The pump's set point in degrees; the slider at its count.
    EXPECT_NE(w->temppresetlabel->text(), QStringLiteral("busy"));
    EXPECT_FALSE(w->temppresetlabel->text().isEmpty());
    EXPECT_EQ(w->temppresetslider->value(), 40);
}

TEST_F(CalibrationOnPump, ValuesNobodyChoseAreNotWritten)
{
    // A pump whose pressure-sensor height calibration reads 0: no last value to be close to.
    start('C', 18);
    const int stored = eeprom(0x116);
    run->pump().setRam(0x306, QByteArray(1, '\0'));
    qint16 item = 13;
    core::readpumpitem(item);
    ASSERT_TRUE(run->waitfor([&] { return cal().pressensHcalibration == 0 && w->pressenscalbox->text() == QLatin1String("0"); }, Deadline))
        << w->pressenscalbox->text().toStdString();
    w->show();
    w->TabStrip->setCurrentIndex(2);
    w->TabStrip_Click();
    // The temperature slider at 0, as the pump reset leaves it: "write in pump" beeps.
    w->temppresetslider->setValue(0);
    const int beeps = w->beeps();
    QTest::mouseClick(w->writetemppresetbutton, Qt::LeftButton);
    EXPECT_EQ(w->beeps(), beeps + 1);
    EXPECT_NE(w->temppresetlabel->text(), QStringLiteral("busy"));
    // The height calibration: 5 is within 10 of nothing known.
    w->TabStrip->setCurrentIndex(6);
    w->TabStrip_Click();
    w->pressenscalbox->selectAll();
    QTest::keyClicks(w->pressenscalbox, QStringLiteral("5"));
    QTest::mouseClick(w->writepresscalbutton, Qt::LeftButton);
    EXPECT_EQ(w->beeps(), beeps + 2);
    // Some polls later the pump has received neither write.
    ASSERT_TRUE(received(QStringLiteral("rm 115 b"), count(QStringLiteral("rm 115 b")) + 3));
    for (const char *head : {"we 1c8", "wm 13f", "we 1c9", "wm 136", "we 116", "wm 306"})
        EXPECT_TRUE(lines().filter(QRegularExpression(QStringLiteral("^") + QLatin1String(head) + QStringLiteral(" "))).isEmpty()) << head;
    EXPECT_EQ(eeprom(0x116), stored);
}

TEST_F(CalibrationOnPump, MainSensorColdCalibrationThenReload)
{
    start();
    ASSERT_TRUE(analog(0x86, snMain, 146));
    w->calmain196button->click();
    ASSERT_TRUE(received(QStringLiteral("we 16 91"), 2));
    ASSERT_TRUE(received(QStringLiteral("we 17 00"), 2));
    ASSERT_TRUE(received(QStringLiteral("wm bd ff"), 2));
    const QStringList l = lines();
    EXPECT_GT(l.indexOf(QStringLiteral("wm bd ff")), l.lastIndexOf(QStringLiteral("we 17 00")));
    EXPECT_EQ(eeprom(0x16), 0x91);
    EXPECT_EQ(eeprom(0x17), 0x00);
}

TEST_F(CalibrationOnPump, PressureZeroAndHeightCalibration)
{
    start();
    ASSERT_TRUE(analog(0x88, snPresINT, 30));
    w->calibratepressurebutton->click();
    for (const char *line : {"we 1c 1d", "we 1d 0", "wm c9 0", "wm c8 1d"})
        ASSERT_TRUE(received(QString::fromLatin1(line), 2)) << line;
    EXPECT_TRUE(count(QStringLiteral("re 10 10")) >= 1);
    EXPECT_EQ(eeprom(0x1c), 0x1d);
    EXPECT_EQ(ram(0xc8), 0x1d);

    // The height calibration: the pump's value comes back into the box.
    ASSERT_TRUE(run->waitfor([&] { return cal().pressensHcalibration != 0; }, Deadline));
    const int last = cal().pressensHcalibration;
    w->pressenscalbox->setText(QString::number(last + 4));
    w->writepresscalbutton->click();
    const QString hex = QString::number(last + 4, 16);
    ASSERT_TRUE(received(QStringLiteral("we 116 ") + hex, 2));
    ASSERT_TRUE(received(QStringLiteral("wm 306 ") + hex, 2));
    ASSERT_TRUE(run->waitfor([&] { return w->pressenscalbox->text() == QString::number(last + 4); }, Deadline));
    EXPECT_EQ(eeprom(0x116), last + 4);
    EXPECT_EQ(cal().pressensHcalibration, last + 4);
}

TEST_F(CalibrationOnPump, ServiceSettingsOpensTheWindowAtTheMainWindowsCentre)
{
    start();
    mainwindow::frmPump *main = run->window();
    ASSERT_TRUE(main);
    main->Servicebutton_Click();
    ASSERT_FALSE(w->isHidden());
    const QRect g = main->frameGeometry();
    EXPECT_EQ(w->pos(), QPoint(g.x() + g.width() / 2, g.y() + g.height() / 2));
    w->close();
    ASSERT_TRUE(w->isHidden());

    // With a user password the gate asks for it first.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("ab12")));
    QTimer::singleShot(0, [this] {
        auto *gate = run->state().forms.touchAs<core::pswform>(QStringLiteral("pswform"));
        gate->pswbox->setText(QStringLiteral("ab12"));
        gate->enterbutton_Click();
    });
    main->Servicebutton_Click();
    EXPECT_FALSE(w->isHidden());
}

TEST_F(CalibrationOnPump, ModePageShowsThePumpsModeWithoutATabClick)
{
    start('C', 14);
    mainwindow::frmPump *main = run->window();
    ASSERT_TRUE(main);
    main->show();
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 14; }, Deadline));
    // "service settings" opens the window on its mode page as the start-up built it.
    QTest::mouseClick(main->Servicebutton, Qt::LeftButton);
    ASSERT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->currmodelabel->text(), QStringLiteral("14 ( switch=E)"));
    // The pump's switch moves on: the window, rebuilt for the new mode, shows it at once.
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(15)));
    ASSERT_TRUE(run->waitfor([&] { return window()->currmodelabel->text() == QLatin1String("15 ( switch=F)"); }, Deadline))
        << window()->currmodelabel->text().toStdString();
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(CalibrationOnPump, ResetRestartsTheMonitorAndBringsTheWindowBack)
{
    start();
    w->show();
    w->temppresetslider->setValue(30);
    const qsizetype hellos = count(QStringLiteral("i"));
    w->restartbutton->click();
    EXPECT_FALSE(w->restartbutton->isEnabled());
    // No preset is known until the pump answers again.
    EXPECT_EQ(w->temppresetslider->value(), 0);
    ASSERT_TRUE(received(QStringLiteral("wm 6c 0")));
    ASSERT_TRUE(received(QStringLiteral("i"), hellos + 1));
    // The reload: deferred action 99 runs the start-up again, which ends with the window shown.
    ASSERT_TRUE(run->waitfor([&] { return run->state().link.deferredaction == 0 && run->state().link.startupdone; }, 60000));
    calibration::calibrateform *again = window();
    ASSERT_TRUE(run->waitfor([&] { return !again->isHidden(); }, Deadline));
    EXPECT_TRUE(again->restartbutton->isEnabled());
    EXPECT_EQ(again->restartbutton->text(), QStringLiteral("RESET "));
    // The pump's own preset comes back.
    const int preset = ram(0x136) * 256 + ram(0x13f);
    EXPECT_TRUE(run->waitfor([&] { return again->temppresetslider->value() == preset; }, Deadline)) << preset;
}

} // namespace
