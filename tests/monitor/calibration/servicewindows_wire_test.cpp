// The status dump, the fill-line window and the sensor-delay window in the whole monitor,
// against the real driver on a private bus and the simulated pump: what reaches the pump (the
// driver writes each "wm" and "we" twice), what the pump holds afterwards, and the dump that
// other programs read.
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "opvoerform.h"
#include "sensordelayform.h"
#include "servicewindow.h"
#include "servicewindows.h"
#include "statusdump.h"

#include "monitoronpump.h"
#include "monitorstart.h"
#include "qtprint.h"

#include "driverlink.h"
#include "refreshscheduler.h"
#include "registration.h"
#include "remotefiles.h"
#include "frmpump.h"
#include "sharedstate.h"

#include "driverenums.h"
#include "memorymap.h"
#include "paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

class ServiceOnPump : public ::testing::Test {
protected:
    void start(char model, qint16 mode, const QString &firmware = QStringLiteral("8.63"),
               const std::function<void(sim::PumpSim &)> &prepare = {})
    {
        QLocale::setDefault(QLocale::c());
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = firmware;
        run = std::make_unique<MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) {
            calibration::registerCalibrationWindows(forms);
            calibration::registerServiceWindows(forms);
            core::wireCoreServices();   // the request-file watcher, as the program has it
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepare); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        run->dialogs.clear();
    }

    QStringList lines() { return run->pump().receivedLines(); }
    qsizetype count(const QString &line) { return lines().count(line); }
    bool received(const QString &line, qsizetype n = 1)
    {
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // Each of these reached the pump twice, in this order of first arrival.
    void twice(const QStringList &expected)
    {
        for (const QString &l : expected)
            ASSERT_TRUE(received(l, 2)) << l.toStdString() << "\n" << lines().join(QLatin1Char('\n')).toStdString();
        qsizetype at = -1;
        for (const QString &l : expected) {
            EXPECT_EQ(count(l), 2) << l.toStdString();
            const qsizetype first = lines().indexOf(l);
            EXPECT_GT(first, at) << l.toStdString();
            at = first;
        }
    }
    QStringList writes() { return lines().filter(QRegularExpression(QStringLiteral("^(wm|we|pon|pof)\\b"))); }
    static QStringList dump(const QString &folder)
    {
        QFile f(QDir(folder).filePath(QStringLiteral("RM19.dat")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }
    int ram(int address) { return quint8(run->pump().ram(address, 1).at(0)); }
    int eeprom(int address) { return quint8(run->pump().eeprom(address, 1).at(0)); }
    template <class T>
    T *window(const char *name) { return run->state().forms.touchAs<T>(QString::fromLatin1(name)); }

    std::unique_ptr<MonitorOnPump> run;
};

TEST_F(ServiceOnPump, DumpFromTheButtonAndFromRequests)
{
    // An R62 in working mode 22 keeps metres: its length register goes into the dump unchanged.
    start('C', 22, QStringLiteral("8.63"), [](sim::PumpSim &p) {
        p.setRam(0x11f, QByteArray(1, char(6)));
        // Three sensors outside the Pt100 table: TMB and set point above, vessel below.
        p.setRam(sim::mem::AnalogTMB, QByteArray("\xff\x03", 2));
        p.setRam(sim::mem::TemPreset, QByteArray("\xff\x03", 2));
        p.setRam(sim::mem::AnalogVessel, QByteArray("\x00\x00", 2));
    });
    const QString data = platform::dataFolder();
    const QString program = core::remoteprogramfolder();
    QDir().mkpath(program);
    // The driver has polled the pump's status block.
    ASSERT_TRUE(run->waitfor([&] { return run->state().live.feedinglength == 6; }, Deadline));

    const qsizetype sent = run->traffic.writes.size();
    window<calibration::calibrateform>("calibrateform")->RM19createbutton->click();
    EXPECT_EQ(run->traffic.writes.size(), sent);   // the dump asks the pump nothing
    QStringList l = dump(data);
    // Every line, from the simulated pump's memory standing still: an R62 pumping in working mode
    // 22, its TMB and set point above the Pt100 table and its vessel sensor below it.
    const QString deg = QString(QChar(176)) + QStringLiteral(" C");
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
        QStringLiteral(" mode: 22"),
        QStringLiteral(" MAINtemp: -175") + deg,
        QStringLiteral(" EXTRAtemp: -196") + deg,
        QStringLiteral(" press: 49 mBar"),
        QStringLiteral(" heater: 50 %"),
        QStringLiteral(" flowwant: 101 mBar"),
        QStringLiteral(" boostadd: 0 mBar"),
        QStringLiteral(" flow%: 100 %"),
        QStringLiteral(" coldsec: 0 sec"),
        QStringLiteral(" tempwant: -500") + deg,
        QStringLiteral(" waitmin: 720 min"),
        QStringLiteral(" alarm: --"),
        QStringLiteral(" dewarLN2: 41 cm."),
        QStringLiteral(" H= : 76"),
        QStringLiteral(" L= : 6 meter"),
        QStringLiteral(" tmb: 500") + deg,
        QStringLiteral(" vessel: -500") + deg,
        QStringLiteral(" setpoint: -190") + deg,
        QStringLiteral(" PIDflwant: 0.00"),
        QStringLiteral(" prepress: 22 mBar"),
        QStringLiteral(" suppvoltL: 23.99 Volt"),
        QStringLiteral(" suppvoltH: 0 Volt"),
        QStringLiteral(" presscalL: 50"),
        QStringLiteral(" presscalH: 50"),
        QStringLiteral(" barsteps: 90"),
        QStringLiteral(" serialnr: 42"),
        QStringLiteral(" versionnr: 863"),
        QStringLiteral("   "),
        l.value(41),   // the moment of the dump, below
        QStringLiteral("--------DATAend----------"),
    };
    EXPECT_EQ(l, expected);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ recorded: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(l.value(41))
                    .hasMatch())
        << l.value(41).toStdString();

    // Requests in both folders, answered after an on-time reply; the pump gets no command.
    run->pump().clearLog();
    QFile::remove(QDir(data).filePath(QStringLiteral("RM19.dat")));
    for (const QString &folder : {data, program}) {
        QFile r(QDir(folder).filePath(QStringLiteral("RM19.txt")));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(run->waitfor([&] { return dump(data).size() == 43 && dump(program).size() == 43; }, Deadline));
    EXPECT_FALSE(QFile::exists(QDir(data).filePath(QStringLiteral("RM19.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(program).filePath(QStringLiteral("RM19.txt"))));
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(ServiceOnPump, M26LengthInQuarterMetresThenItsHeight)
{
    start('G', 2);
    core::SharedState &s = run->state();
    auto *w = window<calibration::opvoerform>("opvoerform");   // loaded, never shown
    s.link.deferredaction = 0;
    s.opvoerform.opvoerhoogtebox = QStringLiteral("100");
    w->writeopvoerhoogte_Click();   // the warning box is answered at once
    ASSERT_FALSE(run->dialogs.shownTexts().filter(QStringLiteral("WARNING ")).isEmpty());
    run->pump().clearLog();

    s.opvoerform.afvoerlengtebox = QStringLiteral("1.5");
    w->writeafvoerlengte_Click();
    twice({QStringLiteral("we a6 06"), QStringLiteral("we a7 00"), QStringLiteral("wm 12e 06"), QStringLiteral("wm 12f 00")});
    // The height again, after the length.
    ASSERT_TRUE(received(QStringLiteral("wm cd 00"), 2));
    EXPECT_GT(lines().indexOf(QRegularExpression(QStringLiteral("we 1e .*"))), lines().indexOf(QStringLiteral("wm 12f 00")));
    EXPECT_EQ(eeprom(0xa6), 6);
    EXPECT_EQ(ram(0x12e), 6);
    // The pump reports the new length; the dump shows metres.
    ASSERT_TRUE(run->waitfor([&] {
        const core::Expected<QVariant> reg = core::driver()->PumpRegister(regTMBdiff);
        return reg.ok() && reg.value().toInt() == 6;
    }, Deadline));
    EXPECT_TRUE(calibration::RM19create(platform::dataFolder()));
    EXPECT_EQ(dump(platform::dataFolder()).value(27), QStringLiteral(" L= : 1.5 meter"));
}

TEST_F(ServiceOnPump, R62HeightWritesBothPlaces)
{
    start('C', 2);
    core::SharedState &s = run->state();
    s.link.deferredaction = 2;   // as the factory setup: no warning
    run->pump().clearLog();
    s.opvoerform.opvoerhoogtebox = QStringLiteral("50");
    window<calibration::opvoerform>("opvoerform")->writeopvoerhoogte_Click();
    twice({QStringLiteral("we 1e 18"), QStringLiteral("we 1f 00"), QStringLiteral("wm cc 18"), QStringLiteral("wm cd 00")});
    EXPECT_EQ(eeprom(0x1e), 0x18);
    EXPECT_EQ(ram(0xcc), 0x18);
    EXPECT_TRUE(run->dialogs.shown().isEmpty());

    // A box without a number writes nothing.
    run->pump().clearLog();
    s.opvoerform.opvoerhoogtebox = QStringLiteral("??");
    window<calibration::opvoerform>("opvoerform")->writeopvoerhoogte_Click();
    s.opvoerform.afvoerlengtebox = QStringLiteral("11");
    window<calibration::opvoerform>("opvoerform")->writeafvoerlengte_Click();
    ASSERT_TRUE(received(QStringLiteral("rm 115 b"), 3));
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(ServiceOnPump, SensorDelayAndRate)
{
    start('C', 2);
    auto *w = window<calibration::sensordelayform>("sensordelayform");
    run->pump().clearLog();
    w->tijd192slider->setValue(30);
    w->DecRateSlider->setValue(2);
    w->writetijd192button_Click();
    twice({QStringLiteral("we 7c 1e"), QStringLiteral("wm 217 1e"), QStringLiteral("we 7d 2"), QStringLiteral("wm 218 2")});
    EXPECT_EQ(ram(0x217), 30);
    EXPECT_EQ(eeprom(0x7d), 2);
}

TEST_F(ServiceOnPump, OldFirmwareGetsNoDecreaseRate)
{
    start('C', 2, QStringLiteral("7.50"));
    auto *w = window<calibration::sensordelayform>("sensordelayform");
    const int rate = eeprom(0x7d);
    run->pump().clearLog();
    w->tijd192slider->setValue(40);
    w->writetijd192button_Click();
    twice({QStringLiteral("we 7c 28"), QStringLiteral("wm 217 28")});
    ASSERT_TRUE(received(QStringLiteral("rm 115 b"), 3));
    EXPECT_EQ(lines().filter(QRegularExpression(QStringLiteral("^w[em] (7d|218) "))), QStringList());
    EXPECT_EQ(eeprom(0x7d), rate);
    EXPECT_FALSE(w->DecRateSlider->isVisibleTo(w));
}

TEST_F(ServiceOnPump, SettingsButtonPlacesTheServiceWindowAndOpensTheCalibrationWindow)
{
    start('C', 2);
    auto *service = window<calibration::service>("service");
    mainwindow::frmPump *main = run->window();
    ASSERT_TRUE(main);
    main->move(40, 30);
    service->calibratebutton->click();   // no user password: the gate lets it through at once
    EXPECT_TRUE(service->isVisible());
    EXPECT_EQ(service->pos(), QPoint(main->frameGeometry().right() + 1 + mainwindow::twips(100), main->y()));
    EXPECT_TRUE(run->state().forms.isVisible(QStringLiteral("calibrateform")));
}

// Esc in a box being typed into puts the window away; while it is away the pump's replies bring
// the pump's value for the box (it has left the keys). Opened again, the window shows what was
// typed, the box has the keys and keeps the text through the replies that follow; nothing was
// written.
TEST_F(ServiceOnPump, WhatWasTypedComesBackWithTheWindowAfterEsc)
{
    struct Case {
        const char *window;
        const char *tab;   // the calibration window's page, if any
        const char *box;
        const char *typed;
        qint16 item;       // the refresh item that fills the box
        QString (*shown)(const core::SharedState &);   // what the window puts into it
    };
    const Case cases[] = {
        {"calibrateform", "calibration", "pressenscalbox", "R77", 13,
         [](const core::SharedState &s) { return s.calibrateform.pressenscalbox; }},
        {"opvoerform", nullptr, "afvoerlengtebox", "123", 5, [](const core::SharedState &s) { return s.opvoerform.afvoerlengtebox; }},
        {"opvoerform", nullptr, "opvoerhoogtebox", "321", 4, [](const core::SharedState &s) { return s.opvoerform.opvoerhoogtebox; }},
    };
    start('C', 2);
    core::SharedState &s = run->state();
    // Opened from another window the user works in, as a click there opens it.
    QWidget elsewhere;
    const auto open = [&](QWidget *w) {
        elsewhere.show();
        elsewhere.activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }, Deadline))
            return false;
        w->show();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, Deadline);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        core::Form *w = s.forms.touch(QLatin1String(c.window));
        ASSERT_TRUE(w);
        ASSERT_TRUE(open(w));
        if (c.tab) {
            auto *cal = static_cast<calibration::calibrateform *>(w);
            for (int i = 0; i < cal->TabStrip->count(); ++i) {
                if (cal->TabStrip->tabText(i) == QLatin1String(c.tab))
                    cal->TabStrip->setCurrentIndex(i);
            }
        }
        auto *box = w->findChild<QLineEdit *>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        ASSERT_EQ(box->text(), QLatin1String(c.typed));
        run->pump().clearLog();

        QTest::keyClick(box, Qt::Key_Escape);
        ASSERT_TRUE(w->isHidden());
        // The pump's value, while the window is away.
        core::refreshsoon(c.item);
        ASSERT_TRUE(run->waitfor([&] { return c.shown(s) != QLatin1String(c.typed); }, Deadline));

        ASSERT_TRUE(open(w));
        EXPECT_EQ(box->text(), QLatin1String(c.typed));
        EXPECT_TRUE(box->isModified());
        EXPECT_EQ(QApplication::focusWidget(), box);
        // Kept through the pump's replies once the window is back.
        const qsizetype reads = lines().size();
        core::refreshsoon(c.item);
        ASSERT_TRUE(run->waitfor([&] { return lines().size() > reads + 6; }, Deadline));
        EXPECT_EQ(box->text(), QLatin1String(c.typed));
        EXPECT_EQ(writes(), QStringList());
        w->hide();
    }
}

} // namespace
