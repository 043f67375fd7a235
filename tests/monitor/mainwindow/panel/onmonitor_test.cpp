// The main window in the whole monitor, against the real driver on a private bus and the
// simulated pump: what a user meets at the start-up and on the screen.
#include "monitoronpump.h"
#include "monitorstart.h"

#include "calibrateform.h"
#include "calibrationwindows.h"
#include "frmpump.h"
#include "modes.h"
#include "panelmodel.h"
#include "panelview.h"
#include "pidregistration.h"
#include "pswform.h"
#include "recordingwindows.h"
#include "servicewindows.h"
#include "userpassword.h"

#include "sharedstate.h"

#include "memorymap.h"
#include "windowplace.h"

#include "clock.h"
#include "driverenums.h"

#include "qtprint.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;
// A whole round of the pump's reads, on a busy machine.
constexpr int RoundDeadline = 40000;

class MonitorWindow : public ::testing::Test {
protected:
    void start(char model, int mode, const QString &firmware = QStringLiteral("8.63"),
               const std::function<void(core::WindowRegistry &)> &windows = {})
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = firmware;
        run = std::make_unique<MonitorOnPump>(options);
        if (windows)
            run->windows = windows;
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
    }

    std::unique_ptr<MonitorOnPump> run;
};

TEST_F(MonitorWindow, OldFirmwareInModeTwentyTwoIsToldOnce)
{
    // An M26 dosing with firmware 8.59: the start-up ends, and the pump is told once, in the
    // gating's one box after the start-up, not again by the panel nor by the layouts that follow.
    start('G', 22, QStringLiteral("8.59"));
    ASSERT_TRUE(run->waitfor([&] { return run->state().link.startupdone && run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    ASSERT_TRUE(run->waitfor([&] { return !run->dialogs.shownTexts().isEmpty(); }, Deadline));
    const QStringList told = {QStringLiteral("this software is NOT compatible with this pump, please abort\r\n"
                                             "you may ONLY use this software to upgrade pump firmware with the AVR programmer ")};
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    // The pump's switch goes to another mode and back: laid out anew, told no more.
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(2)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 2; }, Deadline));
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(22)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    EXPECT_TRUE(run->window()->isVisible());
}

TEST_F(MonitorWindow, GatedRowStaysHiddenThroughAnAlarm)
{
    // An R62 with firmware 7.50, which has no long-pumping alarm time: its row stays hidden
    // while the alarm and the warning come and go, and a click where its "Set" was reaches
    // nothing on the pump's line.
    start('C', 2, QStringLiteral("7.50"));
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 2 && run->state().pump.firmwareversion == 750; },
                             Deadline));
    const panel::PanelModel &m = main->panelmodel();
    QWidget *row = main->panelview()->widget(QStringLiteral("pumptoolongframe"));
    QWidget *set = main->panelview()->widget(QStringLiteral("setlongpumpbutton"));
    ASSERT_TRUE(row && set);
    const QPoint place = set->mapTo(main, set->rect().center());
    const auto clickwhereitwas = [&](const char *when) {
        EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe"))) << when;
        EXPECT_FALSE(row->isVisible()) << when;
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, place);
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, set->mapTo(main, set->rect().center()));
    };
    clickwhereitwas("gated");
    // "pumping was too long" with the dewar nearly empty (status: standby, 0x40, 0x80).
    run->pump().setRam(0x119, QByteArray(1, char(0x80)));
    run->pump().setRam(0x116, QByteArray(1, char(0xd0)));
    ASSERT_TRUE(run->waitfor([&] { return m.visible(QStringLiteral("txtAlarm")) && m.visible(QStringLiteral("txtWarning(0)")); },
                             Deadline));
    clickwhereitwas("alarm and warning");
    run->pump().setRam(0x119, QByteArray(1, char(0)));
    run->pump().setRam(0x116, QByteArray(1, char(0x10)));
    ASSERT_TRUE(run->waitfor([&] { return !m.visible(QStringLiteral("txtAlarm")) && !m.visible(QStringLiteral("txtWarning(0)")); },
                             Deadline));
    clickwhereitwas("alarm over");
    run->waitticks(2);
    const QStringList line = run->pump().receivedLines();
    EXPECT_EQ(line.filter(QRegularExpression(QStringLiteral("^w[em] (1c5|13c) "))), QStringList());
}

// A pump of the probe, R62 in working mode 2, on its own line; serial tells it from the others.
std::unique_ptr<sim::PumpSim> probepump(const QString &firmware, int com, char serial)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.lineTiming = false;
    options.liveValues = false;
    options.changes.model = 'C';
    options.changes.mode = 2;
    options.changes.firmware = firmware;
    options.comNumber = com;
    auto pump = std::make_unique<sim::PumpSim>(options);
    if (!pump->start())
        return nullptr;
    pump->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, serial));
    return pump;
}

TEST_F(MonitorWindow, GateFollowsThePumpOnTheLine)
{
    // The monitor starts on a pump with firmware 8.63; then a pump with 7.50 comes on its line,
    // which has no long-pumping alarm time and no rough regulation: their rows go and stay
    // away, and a click where "Set" was reaches nothing on the 7.50 pump's line. The way back
    // to an 8.63 pump shows them again.
    struct Way {
        const char *name;
        // Puts the 7.50 pump on the monitor's line; returns that pump.
        std::function<sim::PumpSim *()> toolder;
        std::function<void()> back;
    };
    std::unique_ptr<sim::PumpSim> older, newer;
    const auto comport = [&](int port) { run->window()->comportbox->setCurrentIndex(port - 1); };
    const auto replaced = [&](const QString &firmware, char serial) {
        // The first pump's line goes (an unplugged converter); another pump comes up behind COM1.
        run->pump().stop();
        older.reset();
        newer.reset();
        auto pump = probepump(firmware, 1, serial);
        sim::PumpSim *p = pump.get();
        (firmware == QLatin1String("7.50") ? older : newer) = std::move(pump);
        return p;
    };
    const auto cablemoved = [&](const QString &firmware, char serial) {
        // The same line, another pump at its end.
        sim::ProfileChanges changes;
        changes.model = 'C';
        changes.mode = 2;
        changes.firmware = firmware;
        QString error;
        EXPECT_TRUE(run->pump().replacePump(QStringLiteral("R62"), changes, &error)) << error.toStdString();
        run->pump().setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, serial));
        run->pump().clearLog();
        return &run->pump();
    };
    const Way ways[] = {
        {"COM port change",
         [&] {
             older = probepump(QStringLiteral("7.50"), 2, 0x51);
             comport(2);
             return older.get();
         },
         [&] { comport(1); }},
        {"line lost, another pump behind it", [&] { return replaced(QStringLiteral("7.50"), 0x51); },
         [&] {
             older->stop();
             newer = probepump(QStringLiteral("8.63"), 1, 0x52);
         }},
        {"cable moved to another pump", [&] { return cablemoved(QStringLiteral("7.50"), 0x51); },
         [&] { cablemoved(QStringLiteral("8.63"), 0x52); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        older.reset();
        newer.reset();
        run.reset();
        start('C', 2, QStringLiteral("8.63"));
        mainwindow::frmPump *main = run->window();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        const panel::PanelModel &m = main->panelmodel();
        const auto rows = [&] {
            return m.visible(QStringLiteral("pumptoolongframe")) || m.visible(QStringLiteral("regulationlabel1"));
        };
        const auto shownas = [&](int version) {
            return run->state().pump.firmwareversion == version && m.text(QStringLiteral("sfversielabel")).contains(
                       QString::number(version / 100) + QLatin1Char('.') + QString::number(version % 100));
        };
        ASSERT_TRUE(run->waitfor([&] { return shownas(863) && rows(); }, Deadline));
        QWidget *set = main->panelview()->widget(QStringLiteral("setlongpumpbutton"));
        ASSERT_TRUE(set);
        const QPoint place = set->mapTo(main, set->rect().center());
        main->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("45"));

        sim::PumpSim *line = way.toolder();
        ASSERT_TRUE(line);
        // From the moment the monitor learns of the change (or its port change ends) a click
        // where "Set" was finds no row, while the version is not known and after.
        bool learnt = false;
        ASSERT_TRUE(run->waitfor(
            [&] {
                learnt = learnt || run->state().pump.firmwareversion != 863;
                if (learnt && run->state().link.deferredaction == 0) {
                    EXPECT_FALSE(rows()) << "version " << run->state().pump.firmwareversion;
                    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, place);
                }
                return shownas(750);
            },
            Deadline));
        EXPECT_FALSE(rows());
        EXPECT_FALSE(set->isVisible());
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, place);
        ASSERT_TRUE(run->waitticks(2));
        EXPECT_EQ(line->receivedLines().filter(QRegularExpression(QStringLiteral("^w[em] (1c5|13c) "))), QStringList());

        // The way back.
        way.back();
        ASSERT_TRUE(run->waitfor([&] { return shownas(863) && rows(); }, Deadline));
        EXPECT_TRUE(m.visible(QStringLiteral("pumptoolongframe")) && m.visible(QStringLiteral("regulationlabel1")));
        EXPECT_TRUE(set->isVisible());
    }
}

TEST_F(MonitorWindow, TheLongPumpingAlarmComesBackAfterTheInjectorModes)
{
    // Working modes 20 and 22 hide the "alarm after pumping" row; whatever follows in mode 2 (a
    // COM port change to an 8.63 pump, or the pump's own switch turned while it runs) shows it
    // again, and its "Set" writes the time.
    struct Way {
        const char *name;
        char model;
        int mode;
        bool portchange;   // to an R62 on COM2, else the pump's switch to mode 2
    } ways[] = {
        {"COM list from an M26 in mode 22", 'G', 22, true},
        {"COM list from an M20 in mode 20", '1', 20, true},
        {"the M26's switch from 22 to 2", 'G', 22, false},
        {"the M20's switch from 20 to 2", '1', 20, false},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        run.reset();
        start(way.model, way.mode);
        mainwindow::frmPump *main = run->window();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        const panel::PanelModel &m = main->panelmodel();
        const QStringList row = {QStringLiteral("pumptoolonglabel"), QStringLiteral("longpumpbox"),
                                 QStringLiteral("setlongpumpbutton"), QStringLiteral("longpumplabel")};
        const auto rowshown = [&] {
            return m.visible(QStringLiteral("pumptoolongframe"))
                   && std::all_of(row.begin(), row.end(), [&](const QString &n) { return m.visible(n); });
        };
        ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == way.mode && run->state().pump.firmwareversion == 863; },
                                 Deadline));
        EXPECT_FALSE(rowshown());

        std::unique_ptr<sim::PumpSim> other;
        sim::PumpSim *line = &run->pump();
        if (way.portchange) {
            other = probepump(QStringLiteral("8.63"), 2, 0x52);
            ASSERT_TRUE(other);
            line = other.get();
            main->comportbox->setCurrentIndex(1);
        } else {
            run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(2)));
        }
        ASSERT_TRUE(run->waitfor(
            [&] {
                const core::SharedState &st = run->state();
                return st.frmPump.PUMPINGMOODE == 2 && st.pump.firmwareversion == 863 && st.link.deferredaction == 0
                       && !st.link.nopump && rowshown();
            },
            Deadline))
            << "mode " << run->state().frmPump.PUMPINGMOODE;
        QWidget *set = main->panelview()->widget(QStringLiteral("setlongpumpbutton"));
        ASSERT_TRUE(set && set->isVisible());
        ASSERT_TRUE(main->panelview()->widget(QStringLiteral("longpumpbox"))->isVisible());
        main->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("45"));
        line->clearLog();
        QTest::mouseClick(set, Qt::LeftButton);
        EXPECT_TRUE(run->waitfor(
            [&] {
                const QStringList lines = line->receivedLines();
                return lines.contains(QStringLiteral("we 1c5 2d")) && lines.contains(QStringLiteral("wm 13c 2d"));
            },
            Deadline))
            << line->receivedLines().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run->dialogs.shownTexts(), QStringList());
    }
}

// The pump answers the next "i" it gets (the driver's test of a port it switches to), then
// nothing for the next commands: the driver's reply time-out comes between its switch and its
// first poll, and empties its queue.
void timeoutafterthetest(sim::PumpSim &pump)
{
    auto armed = std::make_shared<std::atomic<bool>>(true);
    QObject::connect(
        &pump, &sim::PumpSim::lineReceived, &pump,
        [&pump, armed](const QString &line) {
            if (line == QLatin1String("i") && armed->exchange(false))
                pump.setFault(sim::Fault::NoReply, 40);
        },
        Qt::DirectConnection);
}

TEST_F(MonitorWindow, AComPortChangeReadsTheVersionThroughAReplyTimeOut)
{
    // The COM port list switched from an 8.63 pump to a 7.50 one and back, each time with a
    // reply time-out between the driver's switch and its first poll: each time the version is
    // read and shown, the gate follows it (the long-pumping alarm's row gone on the 7.50 and
    // back on the 8.63), and the temperature preset is written by the path of the version read.
    start('C', 2, QStringLiteral("8.63"), [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); });
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const panel::PanelModel &m = main->panelmodel();
    const auto shownas = [&](int version) {
        return run->state().pump.firmwareversion == version && m.text(QStringLiteral("sfversielabel")).contains(
                   QString::number(version / 100) + QLatin1Char('.') + QString::number(version % 100));
    };
    const auto rows = [&] { return m.visible(QStringLiteral("pumptoolongframe")); };
    ASSERT_TRUE(run->waitfor([&] { return shownas(863) && rows(); }, Deadline));
    auto *cal = run->state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    std::unique_ptr<sim::PumpSim> older = probepump(QStringLiteral("7.50"), 2, 0x51);
    ASSERT_TRUE(older);

    struct Way {
        const char *name;
        int port;
        sim::PumpSim *pump;
        int version;
        bool row;
        int slidermax;
        int preset;             // written through the calibration window
        QStringList written;    // what the pump gets for it
    };
    const Way ways[] = {
        {"to the 7.50 pump", 2, older.get(), 750, false, 255, 200, {"we 1c8 c8", "wm 13f c8"}},
        {"back to the 8.63 pump", 1, &run->pump(), 863, true, 340, 300, {"we 1c9 1", "wm 136 1", "we 1c8 2c", "wm 13f 2c"}},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        timeoutafterthetest(*way.pump);
        way.pump->clearLog();
        main->comportbox->setCurrentIndex(way.port - 1);
        // The pump answers again after the time-out (its test, then 40 commands without a
        // reply), and the version shows.
        const auto answering = [&] {
            const qint64 last = run->state().driverlink.lastreplyat;
            return way.pump->receivedLines().size() > 45 && last >= 0 && platform::clock().monotonicMs() - last < 300;
        };
        ASSERT_TRUE(run->waitfor(
            [&] { return answering() && shownas(way.version) && rows() == way.row && run->state().link.deferredaction == 0; },
            Deadline))
            << "version " << run->state().pump.firmwareversion << " shown as "
            << m.text(QStringLiteral("sfversielabel")).toStdString();
        EXPECT_EQ(cal->temppresetslider->maximum(), way.slidermax);

        way.pump->clearLog();
        cal->temppresetslider->setValue(way.preset);
        cal->writetemppresetbutton->click();
        ASSERT_TRUE(run->waitfor(
            [&] {
                const QStringList lines = way.pump->receivedLines();
                return std::all_of(way.written.begin(), way.written.end(), [&](const QString &w) { return lines.contains(w); });
            },
            Deadline))
            << way.pump->receivedLines().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(way.pump->receivedLines().filter(QRegularExpression(QStringLiteral("^w[em] (1c9|136) "))).isEmpty(),
                  way.version <= 860);
    }
}

TEST_F(MonitorWindow, APumpReplacedBehindASilentLineGetsNothingGated)
{
    // The cable moved from an 8.63 pump to a 7.50 one on the same line after a gap of 1 to 2 s;
    // "Set" of the long-pumping alarm clicked in the gap, and every 0.2 s from the moment the
    // new pump is on the line until its version shows: none of the writes the 7.50 firmware
    // has no place for reaches it, and no gated row shows while the line is silent.
    for (const int gapms : {1000, 1500, 2000}) {
        SCOPED_TRACE(gapms);
        run.reset();
        start('C', 2, QStringLiteral("8.63"));
        mainwindow::frmPump *main = run->window();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        const panel::PanelModel &m = main->panelmodel();
        const auto row = [&] { return m.visible(QStringLiteral("pumptoolongframe")); };
        ASSERT_TRUE(run->waitfor([&] { return run->state().pump.firmwareversion == 863 && row(); }, Deadline));
        QWidget *set = main->panelview()->widget(QStringLiteral("setlongpumpbutton"));
        ASSERT_TRUE(set);
        const QPoint place = set->mapTo(main, set->rect().center());
        main->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("45"));
        const auto click = [&] { QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, place); };

        // The cable pulled: the line goes silent.
        run->pump().setFault(sim::Fault::NoReply, -1);
        QElapsedTimer gap;
        gap.start();
        bool clicked = false, shownwhilesilent = false;
        ASSERT_TRUE(run->waitfor(
            [&] {
                if (!clicked && gap.elapsed() >= gapms / 2) {
                    clicked = true;
                    click();
                }
                // Noticed a second into the silence, as the driver's time-out has it.
                if (gap.elapsed() > 1500)
                    shownwhilesilent = shownwhilesilent || row();
                return gap.elapsed() >= gapms;
            },
            gapms + 2000));
        EXPECT_TRUE(clicked);
        EXPECT_FALSE(shownwhilesilent);

        // Plugged into the 7.50 pump.
        sim::ProfileChanges changes;
        changes.model = 'C';
        changes.mode = 2;
        changes.firmware = QStringLiteral("7.50");
        QString error;
        ASSERT_TRUE(run->pump().replacePump(QStringLiteral("R62"), changes, &error)) << error.toStdString();
        run->pump().setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, char(0x51)));
        run->pump().clearLog();
        run->pump().setFault(sim::Fault::None);
        QTimer clicks;
        QObject::connect(&clicks, &QTimer::timeout, click);
        clicks.start(200);
        QElapsedTimer after;
        after.start();
        // Its version read, and a few seconds more of clicks.
        EXPECT_TRUE(run->waitfor([&] { return run->state().pump.firmwareversion == 750 && after.elapsed() > 5000; }, Deadline))
            << "version " << run->state().pump.firmwareversion;
        clicks.stop();
        EXPECT_FALSE(row());
        EXPECT_EQ(run->pump().receivedLines().filter(QRegularExpression(QStringLiteral("^w[em] (1c5|13c) "))), QStringList());
    }
}

// What the main and the calibration window show of a pump's model: every control's visibility,
// place and text (the animations and the live counters apart), the calibration window's
// controls' visibility and their captions.
QMap<QString, QString> modelview(MonitorOnPump &run)
{
    static const QRegularExpression live(
        QStringLiteral("^(Shape7\\(|risingln2\\(|combusylabel|nocommlabel|TxtPumpOnTime|txtTimCur|injlevellabel|notreadylabel)"));
    QMap<QString, QString> view;
    for (const panel::Control &c : run.window()->panelmodel().controls()) {
        if (!live.match(c.name).hasMatch())
            view[c.name] = QStringLiteral("%1 %2,%3 %4x%5 %6").arg(c.visible).arg(c.left).arg(c.top).arg(c.width).arg(c.height).arg(c.text);
    }
    // "datalog", and the PID window's dosing controls.
    view[QStringLiteral("autorecordcheck value")] = QString::number(run.window()->panelmodel().value(QStringLiteral("autorecordcheck")));
    for (bool core::PIDformState::*control : panel::DosingControls)
        view[QStringLiteral("PIDform dosing")] += QString::number(run.state().PIDform.*control);
    QWidget *cal = run.state().forms.touch(QStringLiteral("calibrateform"));
    for (QWidget *w : cal->findChildren<QWidget *>()) {
        // Qt's own parts (a scroll bar's container shows with its window).
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString caption;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            caption = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            caption = g->title();
        else if (w->objectName() == QLatin1String("thispumpkanmodeslabel") || w->objectName() == QLatin1String("calllabel"))
            caption = qobject_cast<QLabel *>(w)->text();
        view[QStringLiteral("calibrateform.") + w->objectName()] = QStringLiteral("%1 %2").arg(!w->isHidden()).arg(caption);
    }
    return view;
}

// Tells when the pressure bars' scale is the linked pump's own. The monitor sets it at an identity
// reply from what it has read of the pump by then, and the option bits and the boost it takes in
// come after the start-up: a view is whole once an identity reply came after them. The boost is
// read in the dosing mode only (the PID window's reads).
class ScaleSettled {
public:
    ScaleSettled(core::SharedState &s, int mode) : m_seen(std::make_shared<Seen>())
    {
        m_seen->boostread = mode == 22;
        auto decode = s.hooks.GetData;
        s.hooks.GetData = [decode, seen = m_seen](qint32 &kind, QString &command, QString &buffer) {
            const qint32 replyclass = kind;
            const QString sent = command;
            if (decode)
                decode(kind, command, buffer);
            if (sent == QLatin1String("rm 214 6"))
                seen->options = true;
            else if (sent == QLatin1String("rm 104 4"))
                seen->boost = true;
            else if (replyclass == prcPumpSerial && seen->options && (seen->boost || !seen->boostread))
                seen->settled = true;
        };
    }
    // From now on: another pump on the line.
    void restart(int mode)
    {
        *m_seen = {};
        m_seen->boostread = mode == 22;
    }
    bool settled() const { return m_seen->settled; }

private:
    struct Seen {
        bool boostread = false, options = false, boost = false, settled = false;
    };
    std::shared_ptr<Seen> m_seen;
};

TEST_F(MonitorWindow, AComPortChangeOntoAnotherModelLeavesNothingOfTheLastModel)
{
    // The COM port list goes from an R62 to an M20, back, to an L31, back, to an M23, back, all
    // in the same working mode: after each change the windows show what a monitor started on
    // that pump shows (its description, the picture's model parts, the calibration pages).
    const auto windows = [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); };
    const char models[] = {'1', 'J', '4', 'C'};
    QMap<char, QMap<QString, QString>> fresh;
    for (const char model : models) {
        run.reset();
        start(model, 2, QStringLiteral("8.63"), windows);
        const ScaleSettled scale(run->state(), 2);
        ASSERT_TRUE(run->waitfor([&] { return scale.settled(); }, RoundDeadline));
        ASSERT_TRUE(run->waitticks(4));
        fresh[model] = modelview(*run);
    }
    run.reset();
    start('C', 2, QStringLiteral("8.63"), windows);
    ScaleSettled scale(run->state(), 2);
    std::vector<std::unique_ptr<sim::PumpSim>> others;
    for (int port = 2; port <= 4; ++port) {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = models[port - 2];
        options.changes.mode = 2;
        options.changes.firmware = QStringLiteral("8.63");
        options.comNumber = port;
        others.push_back(std::make_unique<sim::PumpSim>(options));
        ASSERT_TRUE(others.back()->start());
    }
    mainwindow::frmPump *main = run->window();
    for (const int port : {2, 1, 3, 1, 4, 1}) {
        const char model = port == 1 ? 'C' : models[port - 2];
        SCOPED_TRACE(std::string("to COM") + std::to_string(port) + " (" + model + ")");
        scale.restart(2);
        main->comportbox->setCurrentIndex(port - 1);
        ASSERT_TRUE(run->waitfor(
            [&] {
                const core::SharedState &st = run->state();
                return st.pump.serialletter == QString(QLatin1Char(model)) && st.pump.firmwareversion == 863
                       && st.link.deferredaction == 0 && scale.settled();
            },
            RoundDeadline));
        ASSERT_TRUE(run->waitticks(4));
        const QMap<QString, QString> now = modelview(*run);
        for (auto it = fresh[model].constBegin(); it != fresh[model].constEnd(); ++it)
            EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
    }
}


TEST_F(MonitorWindow, ATourOfModelsAndModesLeavesNothingOfTheLastPump)
{
    // Through the COM port list, with the calibration window open: an R62 in working mode 2, an
    // M20 in mode 20, an M26 in mode 22 (whose "datalog" starts a recording by itself), back to
    // the R62. After each change the windows show what a monitor started on that pump shows
    // (the rows of its mode, "datalog", the PID window's dosing controls, the calibration
    // pages), the windows stand where they stood, and no recording of the last pump goes on.
    const auto windows = [](core::WindowRegistry &forms) {
        calibration::registerCalibrationWindows(forms);
        pid::registerPidWindows(forms);
    };
    struct Stop {
        int port;
        char model;
        int mode;
    };
    const Stop tour[] = {{2, '1', 20}, {3, 'G', 22}, {1, 'C', 2}};
    QMap<char, QMap<QString, QString>> fresh;
    for (const Stop &stop : tour) {
        run.reset();
        start(stop.model, stop.mode, QStringLiteral("8.63"), windows);
        const ScaleSettled scale(run->state(), stop.mode);
        ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == stop.mode && scale.settled(); }, RoundDeadline));
        ASSERT_TRUE(run->waitticks(4));
        fresh[stop.model] = modelview(*run);
    }
    run.reset();
    start('C', 2, QStringLiteral("8.63"), windows);
    std::vector<std::unique_ptr<sim::PumpSim>> others;
    for (const Stop &stop : tour) {
        if (stop.port == 1)
            continue;
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = stop.model;
        options.changes.mode = stop.mode;
        options.changes.firmware = QStringLiteral("8.63");
        options.comNumber = stop.port;
        others.push_back(std::make_unique<sim::PumpSim>(options));
        ASSERT_TRUE(others.back()->start());
    }
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QWidget *cal = run->state().forms.touch(QStringLiteral("calibrateform"));
    cal->move(640, 420);
    cal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cal));
    const QPoint mainplace = main->pos(), calplace = cal->pos();
    bool recorded = false;
    for (const Stop &stop : tour) {
        SCOPED_TRACE(std::string("to COM") + std::to_string(stop.port) + " (" + stop.model + ")");
        main->comportbox->setCurrentIndex(stop.port - 1);
        ASSERT_TRUE(run->waitfor(
            [&] {
                const core::SharedState &st = run->state();
                return st.pump.serialletter == QString(QLatin1Char(stop.model)) && st.pump.firmwareversion == 863
                       && st.frmPump.PUMPINGMOODE == stop.mode && st.link.deferredaction == 0;
            },
            Deadline));
        // The values the pump's polls and the refresh read again come within their rounds.
        const QMap<QString, QString> &expected = fresh[stop.model];
        const auto differs = [&] {
            const QMap<QString, QString> now = modelview(*run);
            QStringList names;
            for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
                if (now.value(it.key()) != it.value())
                    names << it.key() + QStringLiteral(": ") + now.value(it.key()) + QStringLiteral(" (fresh: ") + it.value()
                                 + QLatin1Char(')');
            }
            return names;
        };
        run->waitfor([&] { return differs().isEmpty(); }, Deadline);
        EXPECT_EQ(differs(), QStringList());
        EXPECT_EQ(main->pos(), mainplace);
        EXPECT_EQ(cal->pos(), calplace);
        EXPECT_TRUE(cal->isVisible());
        if (stop.mode == 22) {
            // The injector pump's "datalog" records it.
            recorded = run->waitfor([&] { return run->state().PIDform.pidrecording; }, Deadline);
        } else {
            EXPECT_FALSE(run->state().PIDform.pidrecording);
        }
    }
    EXPECT_TRUE(recorded);
}

TEST_F(MonitorWindow, WindowsOpenInsideTheScreen)
{
    // As the program does: every window shown stays on the screen (1600 x 1200 here).
    platform::keepwindowsonscreen();
    // The dosing pump, whose PID window is the widest.
    start('G', 22, QStringLiteral("8.63"), [](core::WindowRegistry &forms) {
        recording::registerRecordingWindows(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        calibration::registerServiceWindows(forms);
    });
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    const QRect screen = main->screen()->availableGeometry();
    ASSERT_GE(screen.width(), 1600);
    // Clear of the driver's status window at the screen's top left (its bottom at 1300 twips).
    EXPECT_EQ(main->pos(), QPoint(20, 1400 / 15));
    core::WindowRegistry &forms = run->state().forms;
    const auto opened = [&](const char *button, const char *window) -> QWidget * {
        QTest::mouseClick(main->panelview()->widget(QLatin1String(button)), Qt::LeftButton);
        QWidget *w = forms.loaded(QLatin1String(window));
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        QTest::qWait(0);   // the second look, once it stands with its frame
        return w;
    };
    for (const auto &[button, window] : {std::pair{"showdatabutton", "GraphicsForm2"}, std::pair{"editTDbutton", "PIDform"},
                                         std::pair{"Servicebutton", "calibrateform"}}) {
        QWidget *w = opened(button, window);
        ASSERT_TRUE(w) << window;
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << window << " at " << w->frameGeometry().x() << ","
                                                         << w->frameGeometry().y() << " " << w->width() << "x" << w->height();
    }
    // The PID window widened by its boxes stays on the screen as well.
    QWidget *pidwindow = forms.loaded(QStringLiteral("PIDform"));
    for (const auto &[box, width] : {std::pair{"showvaluesbutton", 10520 / 15}, std::pair{"extendcheck", 17230 / 15}}) {
        auto *b = pidwindow->findChild<QAbstractButton *>(QLatin1String(box));
        ASSERT_TRUE(b && b->isVisible()) << box;
        // The dosing mode ticks "show values" by itself, maybe just as the user clicks: a click
        // that met the program's own tick unticked it, and the user clicks again.
        ASSERT_TRUE(run->waitfor([&] {
            if (!b->isChecked())
                QTest::mouseClick(b, Qt::LeftButton);
            return b->isChecked();
        }, Deadline)) << box;
        EXPECT_EQ(pidwindow->width(), width) << box;
        EXPECT_TRUE(screen.contains(pidwindow->frameGeometry())) << box << ": " << pidwindow->frameGeometry().x();
    }
    QWidget *service = forms.loaded(QStringLiteral("service"));
    ASSERT_TRUE(service && service->isVisible());
    EXPECT_TRUE(screen.contains(service->frameGeometry()));

    // The password prompt of a caller that gave no place opens beside the pointer.
    forms.loaded(QStringLiteral("calibrateform"))->hide();
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("ab12")));
    run->state().password.pswformleft = run->state().password.pswformtop = 0;
    QCursor::setPos(700, 500);
    QPoint prompt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *gate = qobject_cast<core::pswform *>(forms.loaded(QStringLiteral("pswform")));
        if (!gate || !gate->waiting())
            return;
        watch.stop();
        prompt = gate->pos();
        QTest::keyClick(gate->pswbox, Qt::Key_Escape);
    });
    watch.start(1);
    QTest::mouseClick(main->Servicebutton, Qt::LeftButton);
    EXPECT_EQ(prompt, QPoint(700 + 67, 500 - 70));   // 1000 twips right, 1050 above
}

} // namespace
